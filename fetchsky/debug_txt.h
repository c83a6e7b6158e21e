// The downloader's plain log "debug.txt": opened once for appending and unbuffered, so that
// every line is on disc even when the program is killed. Before it is opened (and in tests
// that do not open it) logging does nothing.
#pragma once

#include <filesystem>

void open_debug_txt(const std::filesystem::path& file);
void close_debug_txt();
void debug_txt(const char* format, ...) __attribute__((format(printf, 1, 2)));
