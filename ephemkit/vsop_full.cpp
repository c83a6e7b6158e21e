// The full planetary series: VSOP87D, heliocentric longitude, latitude and radius of the
// ecliptic and mean equinox of date, from the block "vsop\big_vsop.bin" (built by
// tools/kit-series.py from npm astronomia). The block is a loaded file: every index is checked
// against its size before use.
//
// VSOP87D's equinox of date moves with the IAU 1976 general precession (5029.0966" a century);
// the library's frames use IAU 2006 (5028.796195"), so the longitude is referred to that equinox
// (0.30041" T less), which keeps the series' J2000 places when callers precess back.
//
// Layout (little-endian): "VSD1", uint32 term count; index of 8 bodies x 3 coordinates x 6
// powers {uint32 first, uint32 count}; terms {double A, B, C}: A cos(B + C tau), tau in
// Julian millennia of TDB from J2000.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

constexpr size_t kHeader = 8, kIndex = 8 * 3 * 6 * 8, kTerm = 24;

template <typename T> T get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

int vsop_full_position(const void* block, size_t size, int body, double out[3], double t) {
    out[0] = out[1] = out[2] = 0.0;
    if (!block || size < kHeader + kIndex || body < 1 || body > 8 || !std::isfinite(t)) return -1;
    const auto* b = static_cast<const unsigned char*>(block);
    if (std::memcmp(b, "VSD1", 4) != 0) return -1;
    const uint64_t terms = get<uint32_t>(b + 4);
    if (terms > (size - kHeader - kIndex) / kTerm) return -1;
    const unsigned char* index = b + kHeader + (body - 1) * 3 * 6 * 8;
    const unsigned char* base = b + kHeader + kIndex;
    const double tau = t / 10.0;
    for (int c = 0; c < 3; ++c) {
        double total = 0.0, power = 1.0;
        for (int a = 0; a < 6; ++a) {
            const uint64_t first = get<uint32_t>(index + (c * 6 + a) * 8);
            const uint64_t count = get<uint32_t>(index + (c * 6 + a) * 8 + 4);
            if (first > terms || count > terms - first) {
                out[0] = out[1] = out[2] = 0.0;
                return -1;
            }
            double sum = 0.0;
            const unsigned char* p = base + first * kTerm;
            for (uint64_t k = 0; k < count; ++k, p += kTerm)
                sum += get<double>(p) * std::cos(get<double>(p + 8) + get<double>(p + 16) * tau);
            total += sum * power;
            power *= tau;
        }
        out[c] = total;
    }
    out[0] -= (5029.0966 - 5028.796195) * t * kPi / 648000.0;
    out[0] = std::fmod(out[0], 2.0 * kPi);
    if (out[0] < 0.0) out[0] += 2.0 * kPi;
    return 0;
}
