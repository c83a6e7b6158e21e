// Fuzzes the date readers of the astronomy library: parse_date_text with every format word,
// the DELTA_T setting, and format_jd on whatever date the reader produced.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ephemkit/ephemkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int flags;
    std::memcpy(&flags, data, sizeof flags);
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4); // zero-ended copy
    int is_ut = 0;
    double jd = parse_date_text(2451545.0, text.c_str(), flags, &is_ut);
    char out[kFormatJdSize + 1];
    out[kFormatJdSize] = 0x5a;
    format_jd(out, jd, flags);
    if (out[kFormatJdSize] != 0x5a || std::strlen(out) >= kFormatJdSize) __builtin_trap();
    set_delta_t_text(text.c_str());
    (void)delta_t(jd);
    set_delta_t_text(nullptr);
    return 0;
}
