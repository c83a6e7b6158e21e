// libFuzzer harness for the angle, time and arc parsers and the formatters they feed:
// any byte string, read as a zero-terminated text, must parse without reading or writing
// outside it, and whatever value comes out must format within the output size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    char out[kFormatTextSize];
    double v = 0;
    int status = 0, format = 0;
    for (int flags : {0, 1, 2, 4, 6}) {
        double d = parse_sexagesimal(s, &status, flags);
        format_angle_flags(out, d, flags * 4 + 1, 4.8e-6, flags & 1);
        if (strlen(out) >= kFormatTextSize) abort();
    }
    for (int is_signed : {0, 1}) {
        if (parse_angle(s, is_signed, &v, &format) == 0) {
            format_ra(out, -15.0 * v, 0x8e, 4.8e-6);
            format_angle(out, v, 0x8e, 4.8e-7);
            if (strlen(out) >= kFormatTextSize) abort();
        }
    }
    if (parse_hms(s, &v) == 0) format_time_span(out, v * 3600.0);
    format_arc(out, parse_arc(s) / 3600.0);
    return 0;
}
