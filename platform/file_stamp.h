// What tells one state of a file from another without reading it: device, inode, size and
// the change times. Readers that keep what they parsed from a file compare the stamp of the
// file they open now with the one they kept, and parse again only when it differs.
#pragma once

#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>

struct FileStamp {
    bool known = false;   // false: no stamp could be taken; it equals no other stamp
    bool settled = false; // the file was last changed well before the stamp was taken
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified {};
    struct timespec changed {}; // the inode's change time: any write, rename or utime moves it
};

// The stamp of the file behind an open stream (fstat); an unknown stamp when that fails.
FileStamp file_stamp(FILE* stream);
// The stamp of `info` taken at the real time `now`. A file modified or changed within the
// last tenth of a second, or later than `now`, is not settled: a second write inside the same
// clock tick of the file system can leave every field as it was.
FileStamp file_stamp_at(const struct stat& info, const struct timespec& now);
// True when what was kept under `kept` still stands for the file whose stamp is `now`: both
// known, `kept` settled, and every field equal.
bool file_unchanged(const FileStamp& kept, const FileStamp& now);
// True when both stamps are known and every field is equal (settled or not): the same state
// of the same file as far as a stamp can tell.
bool same_file_stamp(const FileStamp& a, const FileStamp& b);
// The stamp of the file a program path names (opened through open_path); unknown when it
// cannot be opened.
FileStamp file_stamp_of_path(const char* win_path);
