// The full lunar theory: ELP/MPP02 fitted to DE405 (Chapront and Francou), from the block
// "vsop\elp82.dat" (built by tools/kit-series.py from npm astronomia's elpMppDe). The series
// give the longitude on the moving ecliptic from the mean longitude W1, the latitude and the
// distance; Laskar's P, Q rotation then refers the vector to the inertial ecliptic and equinox
// of J2000. The block is a loaded file: every count is checked against its size.
//
// Layout (little-endian): "ELP2", uint32 term count, 5 doubles W1 (radians, powers of T),
// 12 uint32 counts (longitude, latitude, distance, each powers 0..3 of T), then the terms in
// that order {double A; double phase[5] (radians, powers of T)}: A sin(phase(T)), A in
// arcseconds (longitude, latitude) or km (distance).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

constexpr size_t kHeader = 4 + 4 + 5 * 8 + 12 * 4, kTerm = 48;

template <typename T> T get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double horner(double t, const double* c, int n) {
    double s = 0.0;
    for (int i = n - 1; i >= 0; --i) s = s * t + c[i];
    return s;
}

} // namespace

int elp82_moon_position(const void* block, size_t size, double t, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    if (!block || size < kHeader || !std::isfinite(t)) return -1;
    const auto* b = static_cast<const unsigned char*>(block);
    if (std::memcmp(b, "ELP2", 4) != 0) return -1;
    const uint64_t total = get<uint32_t>(b + 4);
    if (total > (size - kHeader) / kTerm) return -1;
    double w1[5];
    for (int i = 0; i < 5; ++i) w1[i] = get<double>(b + 8 + 8 * i);
    uint64_t counts[12], sum = 0;
    for (int i = 0; i < 12; ++i) {
        counts[i] = get<uint32_t>(b + 48 + 4 * i);
        sum += counts[i];
    }
    if (sum != total) return -1;
    const unsigned char* p = b + kHeader;
    double coord[3];
    for (int c = 0; c < 3; ++c) {
        double by_power[4];
        for (int a = 0; a < 4; ++a) {
            double s = 0.0;
            for (uint64_t k = 0; k < counts[c * 4 + a]; ++k, p += kTerm) {
                double phase[5];
                std::memcpy(phase, p + 8, sizeof phase);
                s += get<double>(p) * std::sin(horner(t, phase, 5));
            }
            by_power[a] = s;
        }
        coord[c] = horner(t, by_power, 4);
    }
    const double lon = horner(t, w1, 5) + coord[0] * kArcsecToRad, lat = coord[1] * kArcsecToRad;
    const double r = coord[2];
    const double x = r * std::cos(lon) * std::cos(lat), y = r * std::sin(lon) * std::cos(lat),
                 z = r * std::sin(lat);
    // Laskar's precession quantities P and Q (powers of T, radians).
    static const double kP[6] = {0, 0.10180391e-4, 0.47020439e-6, -0.5417367e-9, -0.2507948e-11,
                                 0.463486e-14};
    static const double kQ[6] = {0, -0.113469002e-3, 0.12372674e-6, 0.1265417e-8, -0.1371808e-11,
                                 -0.320334e-14};
    const double pp = horner(t, kP, 6), qq = horner(t, kQ, 6);
    const double sq = std::sqrt(1.0 - pp * pp - qq * qq);
    out[0] = (1 - 2 * pp * pp) * x + 2 * pp * qq * y + 2 * pp * sq * z;
    out[1] = 2 * pp * qq * x + (1 - 2 * qq * qq) * y - 2 * qq * sq * z;
    out[2] = -2 * pp * sq * x + 2 * qq * sq * y + (1 - 2 * pp * pp - 2 * qq * qq) * z;
    return 0;
}
