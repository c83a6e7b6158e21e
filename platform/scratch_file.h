// Scratch files of the files that are rewritten whole, for porla8 and fetchsky2 alike.
//
// A scratch file gets a new name in the folder of the file it will replace,
// "<name>.<tag>-XXXXXX" with six random letters and digits, made with
// O_CREAT|O_EXCL|O_NOFOLLOW: a name that is already there (a file, a folder, a symbolic link)
// is never written through, and two processes never share one. The file is held with an
// advisory lock (flock) for as long as its descriptor stays open, which is until it has been
// renamed over its target; a scratch name that nobody holds belongs to a process that died,
// and the next start removes it.
#pragma once

#include <filesystem>

// The tags of the two programs' scratch names.
inline constexpr char kRewriteScratchTag[] = "new";  // porla8's rewritten files
inline constexpr char kDownloadScratchTag[] = "part"; // fetchsky2's downloads and conversions

// Creates and locks a scratch file for `target` and returns its descriptor (open for writing,
// close-on-exec), with its path in `scratch`; -1 with errno set when none can be made. The
// file takes the permissions of `target` when that is there, else 0666 less the umask.
int create_scratch_file(const std::filesystem::path& target, const char* tag,
                        std::filesystem::path& scratch);

// Puts the scratch file in place of `target` (a rename, which replaces a symbolic link at
// `target` itself, never what it names). Call it while the descriptor is still open, so that
// the scratch file stays locked until it has its final name. False with errno on failure.
bool replace_with_scratch(const std::filesystem::path& scratch, const std::filesystem::path& target);

// True when `name` (a bare file name) has the form of a scratch name of either program.
bool is_scratch_name(const std::string& name);

// Removes the scratch files under `folder` and its subfolders to `depth` levels that no live
// process holds (symbolic links to folders are not entered). Returns how many went.
int remove_stale_scratch_files(const std::filesystem::path& folder, int depth = 2);
