// The debug log: time-stamped lines appended to the file named by the configuration key
// DEBUG_FILENAME (nothing when it is unset), and the same for a given log file.
#pragma once

int debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 0, or -1 when the file cannot be opened.
int log_to_file(const char* file_name, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
