// Data paths and file helpers: the data-root list, the open rules (user folder, working
// folder, "cache\", then each data root), local copies of data files, copying, whole-file
// and line helpers, directory enumeration and unique short names.
//
// Paths are the program's own Windows-style texts ("text\porla.dat", "!:\ucac3\z001.uc3");
// platform/paths maps them under the working folder. Root "@" is the working folder.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// ---- data roots ----
// Sets the ';'-separated data-root list (engine start-up; root 0 is normally the installed
// data folder). A root is a folder, a drive text such as "a:\", or "@" (the working folder).
void set_data_roots(const char* roots);
const char* data_roots();
// 0 and root i with a final backslash in `out` ("" for "@"); non-zero when there is no root i.
int data_root(std::string& out, int i);
// Fills `out` with the roots of every disc drive ("a:\;b:\", letters in drive-list order); 0.
int scan_cdrom_drives(std::string& out);

// ---- open rules ----
// A mode beginning with '!' reports a missing file (message box "%s not found").
FILE* open_user_file(const char* name); // "user\" + name, then name ("rb")
FILE* open_local_copy(const char* path, const char* mode);
void fetch_to_local(const char* path);
// Mode "[!][c<N>]mode": N = 1 (default) user folder, bare name, path, roots; N = 0 roots only;
// other N the path and the roots. With 'c' the mode becomes "rb".
FILE* open_data_file(const char* path, const char* mode);
// The program paths that open_data_file tries for `path` with variant N, in its order.
std::vector<std::string> data_file_places(const char* path, long variant);
FILE* open_cached(const char* path, const char* mode);
FILE* open_for_write(const char* path);
// The write-permission message for a program path that could not be written: a box the first
// time a name fails in a run, the debug log after that.
void report_unwritable_file(const char* path);
// A run starts again for the messages given once a run, these and those of refused or
// oversized files (engine shutdown; tests).
void forget_file_reports();
// "%s not found": the debug log at every miss, a box the first time a name is missed in a run.
void report_missing_file(const char* path);
// The refused-file handler of the program (platform/paths): a box naming a file that is no
// regular file, once per name in a session, since a redraw asks again and again.
void report_refused_file(const std::string& path);
// The part of a path the local-copy and cache rules use as the file's name.
std::string bare_name(const char* path);

// ---- bounded reads ----
// Appends the stream to `out` up to `limit` bytes; false when it holds more (the rest is not
// read) or a read failed.
bool read_bounded(FILE* stream, std::string& out, size_t limit);
// A box naming a file that holds more than any real file of its kind (with the limit in
// MB), once per name in a session.
void report_oversized_file(const char* path, size_t limit);
// Caps of the files that are read or listed whole, each far above any real file of its kind:
// the name lists and the overlay list (the largest real one, a comet list, is about 1 MB), one
// overlay's points (the boundaries are 90 KB), and a file loaded whole into memory.
constexpr size_t kListFileLimit = size_t(64) << 20;
constexpr size_t kOverlayFileLimit = size_t(256) << 20;
constexpr size_t kWholeFileLimit = size_t(256) << 20;
// True when the open stream's file holds more than `limit` bytes; the file is then reported by
// `name` (report_oversized_file). A reader reads no more than `limit` of it, a writer leaves it.
bool file_over_limit(FILE* stream, const char* name, size_t limit);

// ---- file helpers ----
// 0, -1 source missing, -2 destination not writable.
int copy_file(const char* destination, const char* source);
// Bit 0 comet elements, bit 1 the JPL ephemeris, bit 2 compressed UCAC3 on a data root.
int probe_data_sets();
void purge_cache();

// ---- lines ----
int trim_right(char* text);
char* read_trimmed_line(char* buffer, int size, FILE* stream);
int copy_text_line(char* destination, int size, const char* source);

// ---- whole files ----
// A must-succeed block of the file's length plus one (zero-terminated), opened by the
// local-copy rule; null with *out_length 0 when missing. A file past kWholeFileLimit gives its
// first kWholeFileLimit bytes and is reported. Free it with TRACKED_FREE.
char* load_whole_file(const char* path, long* out_length);
// The same from an open stream (`name` for the report), which it closes.
char* load_whole_stream(FILE* f, const char* name, long* out_length);
// Writes through a scratch file renamed over the old one; 0 written, -1 nothing changed.
int save_whole_file(const char* path, const void* buffer, size_t size);
// Copies the buffer to the stream through the largest block available; items written.
size_t write_in_chunks(const void* buffer, size_t item_size, size_t count, FILE* stream);

// ---- files rewritten whole ----
// A rewrite goes to a scratch file of its own (platform/scratch_file.h) beside the file
// itself, or beside the file a symbolic link names so that the link goes on naming the new
// text; it takes the old file's permissions, is flushed and checked, and is renamed over it.
// A failure at any step (a full disc among them) leaves the old file as it was. A link of
// another user, or one that ends at another user's file, is not written through (refused
// with report_foreign_link).
struct FileRewrite {
    std::string target;  // the real path of the file replaced
    std::string scratch; // the real path of the scratch file
    FILE* stream = nullptr;
};
// Opens the scratch stream ("wb") for a program path; null when it cannot be made, with the
// write-permission message unless `quiet`.
FILE* begin_rewrite(FileRewrite& rewrite, const char* path, bool quiet = false);
// Checks every write, the flush and the close, then renames; 0, or -1 with the scratch file
// removed and the old file kept.
int finish_rewrite(FileRewrite& rewrite);
// Closes and removes the scratch file; the old file stays.
void abandon_rewrite(FileRewrite& rewrite);
// The cause (an errno value) of this thread's last rewrite that failed since its
// begin_rewrite; 0 when none failed. A full disc whose cause the stream lost is ENOSPC.
int rewrite_error();
// Says once per name in a run that the program path could not be written, with its cause:
// the write-permission message for a permission, else the system's words for the cause.
void report_write_failure(const char* path, int error);
// A box naming a link of another user (or one to another user's file) that a rewrite would
// have followed; once per name in a run.
void report_foreign_link(const std::string& path);

// ---- directory enumeration ----
constexpr unsigned FILE_ATTRIBUTE_DIRECTORY_BIT = 0x10;
constexpr unsigned FILE_ATTRIBUTE_NORMAL_BIT = 0x80;
struct FindEntry {
    unsigned attributes;     // FILE_ATTRIBUTE_DIRECTORY_BIT for folders, else NORMAL
    long long creation_time; // seconds since 1970 (the write time: Linux keeps no creation time)
    long long access_time;
    long long write_time;
    long long size;
    char name[260];
};
struct FindHandle;
FindHandle* find_first_file(const char* pattern, FindEntry* out);
int find_next_file(FindHandle* handle, FindEntry* out); // 0, non-zero at the end
void find_close(FindHandle* handle);

// ---- names ----
// `buffer` holds a name whose extension (from its first '.') is kept; it receives the first
// short name built from `name` that does not open for reading. Returns the names tried.
int unique_short_name(const char* name, char* buffer, size_t size);
// Case-insensitive comparison of two texts: negative, 0, positive.
int compare_texts_nocase(const char* a, const char* b);
