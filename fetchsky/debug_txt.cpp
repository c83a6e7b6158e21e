// "debug.txt", the downloader's append-only log.
#include "fetchsky/debug_txt.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Held for the whole of each function below, so a log line is never interleaved with another and
// the file cannot be closed halfway through a write.
std::mutex log_mutex;
FILE* log_file = nullptr;

} // namespace

void open_debug_txt(const std::filesystem::path& file) {
    std::lock_guard lock(log_mutex);
    // Reopening drops the earlier file first; if the new open fails, logging goes silent.
    if (log_file) std::fclose(log_file);
    log_file = std::fopen(file.c_str(), "ab");
    if (log_file) std::setvbuf(log_file, nullptr, _IONBF, 0);
}

void close_debug_txt() {
    std::lock_guard lock(log_mutex);
    if (log_file) std::fclose(log_file);
    log_file = nullptr;
}

void debug_txt(const char* format, ...) {
    std::lock_guard lock(log_mutex);
    if (!log_file) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(log_file, format, args);
    va_end(args);
}
