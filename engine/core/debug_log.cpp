// The debug log and the general time-stamped log writer.
#include "engine/core/debug_log.h"

#include <cstdarg>
#include <cstdio>

#include "engine/core/config.h"
#include "ephemkit/ephemkit.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

// Log lines carry the date and time with English month names, whatever language is set.
constexpr int kLogTimeFlags = 0x20020;

// Writes "<date and time>  " and the message to an open stream.
void write_entry(FILE* f, const char* format, va_list args) {
    char stamp[kFormatJdSize];
    std::fprintf(f, "%s  ", format_jd(stamp, julian_date_now(), kLogTimeFlags));
    std::vfprintf(f, format, args);
}

int log_v(const char* file_name, const char* format, va_list args) {
    if (!file_name || !*file_name) return -1;
    FILE* f = open_path(file_name, "a");
    if (!f) return -1;
    write_entry(f, format, args);
    std::fclose(f);
    return 0;
}

} // namespace

int debug_log(const char* format, ...) {
    const char* name = get_config("DEBUG_FILENAME");
    if (!name || !*name) return 0;
    va_list args;
    va_start(args, format);
    log_v(name, format, args);
    va_end(args);
    return 0;
}

int log_to_file(const char* file_name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = log_v(file_name, format, args);
    va_end(args);
    return result;
}
