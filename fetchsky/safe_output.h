// Writing a file without ever destroying the one already there: everything goes to a scratch
// file beside the target (a copy of the target first when appending), which is flushed,
// synced and checked, then renamed over the target. A failure leaves the target as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

struct ScratchFile {
    std::filesystem::path target;
    std::filesystem::path scratch;
    FILE* file = nullptr;
    // The bytes (from the start of the file) whose writing to the disk has been started.
    std::uint64_t written_back = 0;
};

// Opens the scratch file for `target`; with `append` it starts as a copy of the target (when
// there is one). False when the folder cannot be written or the copy fails.
bool open_scratch(ScratchFile& out, const std::filesystem::path& target, bool append);
// Writes n bytes at the end of the scratch file, past the stream's buffer, and starts the
// disk's writing of each whole MiB behind them, so that the sync at the commit finds little
// left to wait for. False when the write fails.
bool write_scratch(ScratchFile& out, const char* data, std::size_t n);
// The parts one after another at the end of the scratch file, in as few system calls as the
// kernel takes them, with the same start of the disk's writing. False when a write fails.
bool write_scratch_parts(ScratchFile& out, const std::string_view* parts, std::size_t count);
// Flushes, syncs and closes the scratch file and renames it over the target. False (and the
// scratch file removed) when any step fails.
bool commit_scratch(ScratchFile& out);
// Closes and removes the scratch file; the target is untouched.
void discard_scratch(ScratchFile& out);
