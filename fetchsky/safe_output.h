// Writing a file without ever destroying the one already there: everything goes to a scratch
// file beside the target (a copy of the target first when appending), which is flushed,
// synced and checked, then renamed over the target. A failure leaves the target as it was.
#pragma once

#include <cstdio>
#include <filesystem>

struct ScratchFile {
    std::filesystem::path target;
    std::filesystem::path scratch;
    FILE* file = nullptr;
};

// Opens the scratch file for `target`; with `append` it starts as a copy of the target (when
// there is one). False when the folder cannot be written or the copy fails.
bool open_scratch(ScratchFile& out, const std::filesystem::path& target, bool append);
// Flushes, syncs and closes the scratch file and renames it over the target. False (and the
// scratch file removed) when any step fails.
bool commit_scratch(ScratchFile& out);
// Closes and removes the scratch file; the target is untouched.
void discard_scratch(ScratchFile& out);
