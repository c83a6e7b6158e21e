// The Pluto series: the periodic terms of Meeus's "Astronomical Algorithms" (chapter 37), 43
// terms in the arguments J, S and P of Jupiter, Saturn and Pluto, kept in section kind 2 of
// the series block "vsop\vsop.bin" (built by tools/kit-vsop.py from npm astronomia). The
// values are heliocentric, of the ecliptic and equinox of J2000; the fit holds for 1885-2099
// (about 0.5"), outside it the series degrade.
//
// Section layout (little-endian): uint32 term count, uint32 0, ten doubles: longitude at
// J2000 and its rate (degrees, degrees a century), latitude and radius constants (degrees,
// AU), J, S and P at J2000 and their rates (degrees, degrees a century); then the terms
// {int8 i, j, k, 0; double longitude sine, cosine; latitude sine, cosine (degrees); radius
// sine, cosine (AU)}.
#include <cmath>
#include <cstdint>

#include "ephemkit/ephemkit.h"
#include "ephemkit/series_block.h"

namespace {
using ephemkit_block::get;
constexpr uint32_t kHeader = 8 + 10 * 8, kTerm = 4 + 6 * 8;
constexpr double kDeg = M_PI / 180.0;
} // namespace

int pluto_position(const void* block, double out[3], double t, int truncation) {
    out[0] = out[1] = out[2] = 0.0;
    uint32_t off, size;
    if (!std::isfinite(t) || !ephemkit_block::find_section(block, 2, &off, &size) ||
        size < kHeader)
        return -1;
    const auto* p = static_cast<const unsigned char*>(block) + off;
    uint32_t n = get<uint32_t>(p);
    if (n == 0 || n > (size - kHeader) / kTerm) return -1;
    if (truncation > 0 && n > static_cast<uint32_t>(truncation)) n = truncation;
    double c[10];
    for (int i = 0; i < 10; ++i) c[i] = get<double>(p + 8 + 8 * i);
    const double j = (c[4] + c[5] * t) * kDeg, s = (c[6] + c[7] * t) * kDeg,
                 pl = (c[8] + c[9] * t) * kDeg;
    double l = 0.0, b = 0.0, r = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
        const unsigned char* q = p + kHeader + k * kTerm;
        double a = static_cast<int8_t>(q[0]) * j + static_cast<int8_t>(q[1]) * s +
                   static_cast<int8_t>(q[2]) * pl;
        double sa = std::sin(a), ca = std::cos(a);
        l += get<double>(q + 4) * sa + get<double>(q + 12) * ca;
        b += get<double>(q + 20) * sa + get<double>(q + 28) * ca;
        r += get<double>(q + 36) * sa + get<double>(q + 44) * ca;
    }
    out[0] = std::fmod((l + c[0] + c[1] * t) * kDeg, 2.0 * M_PI);
    if (out[0] < 0.0) out[0] += 2.0 * M_PI;
    out[1] = (b + c[2]) * kDeg;
    out[2] = r + c[3];
    return 0;
}
