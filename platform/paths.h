// Windows-style paths on Linux: the engine names its files as the Windows program did
// ("text\porla.dat", "cache\prev3", "!:\data\x.dat", "d:\ucac3\z001.uc3"). This layer turns
// such a path into a real one under the working folder, finds a name case-insensitively when
// the exact case is missing, and opens, removes and renames files through that mapping.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The per-user working folder (the program folder of the Windows program): $PORLA8_HOME,
// else $XDG_DATA_HOME/porla8, else ~/.local/share/porla8. Created on first use, mode 0700,
// with every folder above it that has to be created.
const std::filesystem::path& working_folder();
// Points the working folder elsewhere (tests, the -w style overrides); creates it as above.
void set_working_folder(const std::filesystem::path& folder);

// The installed, read-only data tree (data root 0): the first of installed_data_folders()
// that holds a text folder, else the last of them.
std::filesystem::path installed_data_folder();
// Where the installed data tree is looked for, in order: $PORLA8_DATA alone when it is set;
// else the tree beside the program (<prefix>/bin/porla8 -> <prefix>/share/porla8), so that a
// moved or copied build finds its own, then the tree the build staged.
std::vector<std::filesystem::path> installed_data_folders();

// Maps a program path to a real path. In order:
//  - an absolute Linux path ("/x/y") stays as it is;
//  - "!:\rest" (the program's placeholder drive) and "<letter>:\rest" map to the disc drive
//    of that letter when there is one (platform/drives: a, b, c, ... in mount order), else to
//    "rest" under the working folder;
//  - anything else is relative to the working folder.
// When the exact name does not exist, each missing component is looked up case-insensitively
// in its folder; the result names the existing entry, or the exact spelling when none matches.
// Names that a folder was scanned for in vain are remembered until the folder changes (its
// modification time); forget_missing_names drops all of them (set_working_folder and setting
// the data roots do).
std::filesystem::path resolve_path(std::string_view win_path);
void forget_missing_names();

// The folders' listings are kept in memory while the kernel reports no change in them, so
// that a look-up costs no system call; each look-up first reads the reports queued since the
// last one. Look-ups made in one thread while a batch is alive (an open rule trying several
// places for one name) read them once; a change made through this layer in the meantime is
// still seen by the next look-up.
class PathLookupBatch {
  public:
    PathLookupBatch();
    ~PathLookupBatch();
    PathLookupBatch(const PathLookupBatch&) = delete;
    PathLookupBatch& operator=(const PathLookupBatch&) = delete;
};
// While a batch is alive in this thread, a number that stays as long as the look-ups' view of
// the disc does (the reports read for the batch, no change made through this layer since); 0
// outside a batch. An answer worked out from look-ups may be given again while it stays.
std::uint64_t path_lookup_serial();
// Suspends this thread's batches while it lives: a message box shown from inside one runs the
// event loop, whose look-ups must each see the changes made meanwhile.
class PathLookupPause {
  public:
    PathLookupPause();
    ~PathLookupPause();
    PathLookupPause(const PathLookupPause&) = delete;
    PathLookupPause& operator=(const PathLookupPause&) = delete;

  private:
    int depth_;
};

// A number that changes whenever the file at the real path `path` may have changed
// (created, removed, renamed, written, its folder or one above it replaced). 0 when it
// cannot be told or the file is not there: then nothing read from it may be kept.
std::uint64_t path_version(const std::filesystem::path& path);

// What the kept listings tell of a program path without looking at the disc: 1 every part of
// it is there (in its spelling or another case; no symbolic link on the way), 0 it is not
// there, -1 they cannot tell.
int path_known_state(std::string_view win_path);

// True when a relative path climbs out of the folder it is taken under ("..\..\etc").
bool path_leaves_root(std::string_view relative_win_path);

// fopen on the mapped path. Modes are the C library's ("rb", "wb", "a", ...). A mode that
// reads ("r", "rb", "r+b") opens regular files only: a device, FIFO or socket that a setting,
// a list or a command line names would never end (or never open), so it is refused (null,
// errno EINVAL) and its name goes to the refused-file handler. No open waits: a mode that
// writes fails at once on a FIFO that nobody reads. A mode that writes does not follow a
// symbolic link of another user, nor one to another user's file (null, errno EACCES).
FILE* open_path(std::string_view win_path, const char* mode);
// The same rule on a Linux path that is already mapped.
FILE* open_regular_file(const std::filesystem::path& path, const char* mode);
// Told the Linux path of every file refused for not being a regular file; without a handler
// the name goes to standard error. Returns the old handler; an empty one restores the default.
using RefusedFileHandler = std::function<void(const std::string& path)>;
RefusedFileHandler set_refused_file_handler(RefusedFileHandler handler);
bool path_exists(std::string_view win_path);
bool path_is_folder(std::string_view win_path);
// Size in bytes, or -1 when the file is missing.
long long path_file_size(std::string_view win_path);
// 0 on success, -1 on failure (errno set), as the C library's remove and rename.
int remove_path(std::string_view win_path);
int rename_path(std::string_view from, std::string_view to);
// Creates one folder (0 created or already there, -1 failure); make_folders creates every
// folder along the path.
int make_folder(std::string_view win_path);
int make_folders(std::string_view win_path);
int remove_folder(std::string_view win_path);

// One entry of a folder listing.
struct PathEntry {
    std::string name;  // the bare name as it is on disc
    bool is_folder = false;
    long long size = 0;
    long long write_time = 0;  // seconds since 1970
};
// Lists the entries of the folder part of `pattern` whose names match its last part with
// Windows wildcard rules ('*' and '?', case-insensitive; "*.*" matches every name).
std::vector<PathEntry> list_matching(std::string_view win_pattern);
// Windows wildcard match of one name, case-insensitive.
bool wildcard_match(std::string_view pattern, std::string_view name);
