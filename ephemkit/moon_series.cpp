// The short lunar series: the truncated ELP-2000/82 theory of Meeus's "Astronomical
// Algorithms" (chapter 47), its 60 longitude-and-distance terms and 60 latitude terms kept in
// section kind 3 of the series block "vsop\vsop.bin" (built by tools/kit-vsop.py from
// kstars-data's moonLR.dat and moonB.dat). About 10" in longitude and 4" in latitude; the
// values are geometric, geocentric, of the mean ecliptic and equinox of date.
//
// Section layout (little-endian): uint32 longitude-distance term count, uint32 latitude term
// count, then the longitude-distance terms {int8 D, M, M', F; int32 sum l in 1e-6 degree;
// int32 sum r in metres}, then the latitude terms {int8 D, M, M', F; int32 sum b in 1e-6
// degree}.
#include <cmath>
#include <cstdint>

#include "ephemkit/ephemkit.h"
#include "ephemkit/series_block.h"
#include "ephemkit/constants.h"

namespace {

using ephemkit_block::get;

constexpr uint32_t kLrSize = 12, kBSize = 8;

// Work vector slots (radians, except E).
enum { kLp, kD, kM, kMp, kF, kE, kA1, kA2, kA3 };

double reduce_degrees(double d) {
    d = std::fmod(d, 360.0);
    return d < 0.0 ? d + 360.0 : d;
}

// The two term tables of the block, or false when the section is missing or too small.
bool moon_tables(const void* block, const unsigned char** lr, uint32_t* lr_count,
                 const unsigned char** b, uint32_t* b_count) {
    uint32_t off, size;
    if (!ephemkit_block::find_section(block, 3, &off, &size) || size < 8) return false;
    const auto* base = static_cast<const unsigned char*>(block) + off;
    uint32_t nlr = get<uint32_t>(base), nb = get<uint32_t>(base + 4);
    if (nlr > (size - 8) / kLrSize || nb > (size - 8 - nlr * kLrSize) / kBSize) return false;
    *lr = base + 8;
    *lr_count = nlr;
    *b = base + 8 + nlr * kLrSize;
    *b_count = nb;
    return true;
}

// The argument D d + M m + M' mp + F f of a term and its eccentricity factor.
double term_argument(const unsigned char* p, const double* w, double* factor) {
    int d = static_cast<int8_t>(p[0]), m = static_cast<int8_t>(p[1]);
    int mp = static_cast<int8_t>(p[2]), f = static_cast<int8_t>(p[3]);
    *factor = m == 0 ? 1.0 : (m == 1 || m == -1 ? w[kE] : w[kE] * w[kE]);
    return d * w[kD] + m * w[kM] + mp * w[kMp] + f * w[kF];
}

uint32_t limit(uint32_t count, int truncation) {
    return truncation > 0 && count > static_cast<uint32_t>(truncation) ? truncation : count;
}

} // namespace

int moon_series_evaluate(const void* block, double t, double work[kMoonWorkSize]) {
    for (int i = 0; i < kMoonWorkSize; ++i) work[i] = 0.0;
    const unsigned char *lr, *b;
    uint32_t nlr, nb;
    if (!std::isfinite(t) || !moon_tables(block, &lr, &nlr, &b, &nb)) return -1;
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    work[kLp] = reduce_degrees(218.3164477 + 481267.88123421 * t - 0.0015786 * t2 +
                               t3 / 538841.0 - t4 / 65194000.0) * kDegToRad;
    work[kD] = reduce_degrees(297.8501921 + 445267.1114034 * t - 0.0018819 * t2 +
                              t3 / 545868.0 - t4 / 113065000.0) * kDegToRad;
    work[kM] = reduce_degrees(357.5291092 + 35999.0502909 * t - 0.0001536 * t2 +
                              t3 / 24490000.0) * kDegToRad;
    work[kMp] = reduce_degrees(134.9633964 + 477198.8675055 * t + 0.0087414 * t2 +
                               t3 / 69699.0 - t4 / 14712000.0) * kDegToRad;
    work[kF] = reduce_degrees(93.2720950 + 483202.0175233 * t - 0.0036539 * t2 -
                              t3 / 3526000.0 + t4 / 863310000.0) * kDegToRad;
    work[kE] = 1.0 - 0.002516 * t - 0.0000074 * t2;
    work[kA1] = reduce_degrees(119.75 + 131.849 * t) * kDegToRad;
    work[kA2] = reduce_degrees(53.09 + 479264.290 * t) * kDegToRad;
    work[kA3] = reduce_degrees(313.45 + 481266.484 * t) * kDegToRad;
    return 0;
}

double moon_series_latitude(const void* block, const double work[kMoonWorkSize], int truncation) {
    const unsigned char *lr, *b;
    uint32_t nlr, nb;
    if (!moon_tables(block, &lr, &nlr, &b, &nb)) return 0.0;
    double sum = 0.0;
    for (uint32_t i = 0, n = limit(nb, truncation); i < n; ++i) {
        const unsigned char* p = b + i * kBSize;
        double factor, arg = term_argument(p, work, &factor);
        sum += get<int32_t>(p + 4) * factor * std::sin(arg);
    }
    const double lp = work[kLp], f = work[kF], mp = work[kMp], a1 = work[kA1];
    sum += -2235.0 * std::sin(lp) + 382.0 * std::sin(work[kA3]) + 175.0 * std::sin(a1 - f) +
           175.0 * std::sin(a1 + f) + 127.0 * std::sin(lp - mp) - 115.0 * std::sin(lp + mp);
    return sum * 1e-6;
}

int moon_series_longitude_distance(const void* block, const double work[kMoonWorkSize],
                                   double* longitude, double* distance, int truncation) {
    *longitude = *distance = 0.0;
    const unsigned char *lr, *b;
    uint32_t nlr, nb;
    if (!moon_tables(block, &lr, &nlr, &b, &nb)) return -1;
    double sl = 0.0, sr = 0.0;
    for (uint32_t i = 0, n = limit(nlr, truncation); i < n; ++i) {
        const unsigned char* p = lr + i * kLrSize;
        double factor, arg = term_argument(p, work, &factor);
        sl += get<int32_t>(p + 4) * factor * std::sin(arg);
        sr += get<int32_t>(p + 8) * factor * std::cos(arg);
    }
    sl += 3958.0 * std::sin(work[kA1]) + 1962.0 * std::sin(work[kLp] - work[kF]) +
          318.0 * std::sin(work[kA2]);
    *longitude = reduce_degrees(work[kLp] / kDegToRad + sl * 1e-6);
    *distance = 385000.56 + sr * 1e-3;
    return 0;
}
