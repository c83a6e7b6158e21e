// Inline sine/cosine and arc tangent for the projection's per-point paths. The library
// routines cost more than the rest of a projection together; these run on a short
// reduction and fixed series, to within a few units in the last place. Arguments outside
// their fast range (huge, infinite, NaN, both atan2 arguments zero) go to the library.
//
// Conventions: radians in and out; fast_atan2 has std::atan2's quadrants (-pi..pi).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include "ephemkit/constants.h"
#endif

namespace projection_trig {

// pi/2 split into two 33-bit parts (the remainder, 2.02e-21, is dropped).
constexpr double kPio2Hi = 1.5707963267341256;
constexpr double kPio2Mid = 6.077100506303966e-11;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kRoundMagic = 6755399441055744.0; // 1.5 x 2^52: rounds to an integer

// sin and cos at multiples of pi/256 (one turn), filled once at start-up.
struct SinCosEntry {
    double sin, cos;
};
constexpr int kSinCosSteps = 512;
extern SinCosEntry kSinCosTable[kSinCosSteps]; // written only by its static initialiser

// pi/256 split as pi/2 above, scaled by 1/128 (exact); for |x| < 2000 the step counts stay
// below 2^18, so k times the high part is exact, and k times the dropped remainder of the
// split stays below 1e-17.
constexpr double kStepHi = kPio2Hi / 128;
constexpr double kStepMid = kPio2Mid / 128;
constexpr double kStepsPerRadian = 81.48733086305042; // 256 / pi

// sin x = sin a cos b + cos a sin b with a the nearest table angle and |b| <= pi/512, where
// b - b^3/6 + b^5/120 and 1 - b^2/2 + b^4/24 are exact to 1e-17. No branch on the quadrant.
inline void fast_sincos(double x, double* s, double* c) {
    if (!(std::fabs(x) < 2000.0)) {
        *s = std::sin(x);
        *c = std::cos(x);
        return;
    }
    const double kd = (x * kStepsPerRadian + kRoundMagic) - kRoundMagic;
    const SinCosEntry& e = kSinCosTable[static_cast<int64_t>(kd) & (kSinCosSteps - 1)];
    const double b = (x - kd * kStepHi) - kd * kStepMid;
    const double z = b * b;
    const double sb = b + b * z * (-1.0 / 6 + z * (1.0 / 120));
    const double cb_minus_1 = z * (-0.5 + z * (1.0 / 24));
    *s = e.sin + (e.sin * cb_minus_1 + e.cos * sb);
    *c = e.cos + (e.cos * cb_minus_1 - e.sin * sb);
}

inline double fast_sin(double x) {
    double s, c;
    fast_sincos(x, &s, &c);
    return s;
}

inline double fast_cos(double x) {
    double s, c;
    fast_sincos(x, &s, &c);
    return c;
}

// atan(i / 32), i = 0..32, filled once at start-up.
extern double kAtanTable[33]; // written only by its static initialiser

// atan(t) for 0 <= t <= 1: from the nearest 1/32, atan(t) = atan(c) + atan(u) with
// u = (t - c) / (1 + t c), |u| <= 1/64, and four terms of the odd series of atan(u).
inline double atan_unit(double t) {
    const int i = static_cast<int>(t * 32 + 0.5);
    const double c = i * 0.03125;
    const double u = (t - c) / (1 + t * c);
    const double z = u * u;
    return kAtanTable[i] + (u + u * z * (-1.0 / 3 + z * (1.0 / 5 - z * (1.0 / 7))));
}

// atan(y / x) for 0 <= y <= x, x > 0, given 1 / x (which callers compute while y is still
// on its way): the table angle comes from an approximate ratio and the remainder from
// u = (y - c x) / (x + c y), one division on the dependent chain.
inline double atan_ratio(double y, double x, double inv_x) {
    const int i = static_cast<int>(y * inv_x * 32 + 0.5);
    const double c = i * 0.03125;
    const double u = (y - c * x) / (x + c * y);
    const double z = u * u;
    return kAtanTable[i] + (u + u * z * (-1.0 / 3 + z * (1.0 / 5 - z * (1.0 / 7))));
}

// The quadrant steps are taken by selects on sign masks, not branches: the points of a
// chart fall on both sides of the diagonal at random, and a mispredicted branch costs more
// than the whole series. Same results as the branching form, bit for bit.
inline double fast_atan2(double y, double x) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (!(ax < 1e300 && ay < 1e300) || (ax == 0.0 && ay == 0.0)) [[unlikely]]
        return std::atan2(y, x);
    const double num = ay <= ax ? ay : ax, den = ay <= ax ? ax : ay;
    const uint64_t swapped = -static_cast<uint64_t>(ay > ax);
    const uint64_t west = -static_cast<uint64_t>(x < 0);
    const uint64_t south = -static_cast<uint64_t>(y < 0);
    constexpr uint64_t kSign = 0x8000000000000000ull;
    // a, or pi/2 - a when the ratio was turned over: pi/2 + (-a) is the same sum.
    double a = atan_unit(num / den);
    a = std::bit_cast<double>(std::bit_cast<uint64_t>(kHalfPi) & swapped) +
        std::bit_cast<double>(std::bit_cast<uint64_t>(a) ^ (swapped & kSign));
    a = std::bit_cast<double>(std::bit_cast<uint64_t>(kPi) & west) +
        std::bit_cast<double>(std::bit_cast<uint64_t>(a) ^ (west & kSign));
    return std::bit_cast<double>(std::bit_cast<uint64_t>(a) ^ (south & kSign));
}

// ln 2 split as fdlibm does: the high part has 32 significant bits, so k times it is exact
// for |k| < 2^21.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

// 1 / c and ln c (high and low parts) at c = 1 + i / 256, filled once at start-up.
struct LogEntry {
    double inv_c, log_c_hi, log_c_lo;
};
constexpr int kLogSteps = 256;
extern LogEntry kLogTable[kLogSteps]; // written only by its static initialiser

// ln x for 1 <= x < 2^1023 (the conformal types take the logarithm of (1 + |sin|) / cos),
// within about one unit in the last place of the library: x = 2^e m, m in [1, 2), c the
// table value at or below m, r = (m - c) / c < 1/256 from the exact difference m - c, and
// seven terms of ln(1 + r) paired to shorten the chain. No branch on the argument (the
// library's near-1 path is one the chart's points take at random). Other arguments, where
// the sum would cancel, and NaN go to the library.
inline double fast_log(double x) {
    if (!(x >= 1.0 && x < 0x1p1023)) [[unlikely]]
        return std::log(x);
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const double e = static_cast<double>(static_cast<int>(bits >> 52) - 1023);
    const int i = static_cast<int>((bits >> 44) & (kLogSteps - 1));
    const double m =
        std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const LogEntry& t = kLogTable[i];
    const double r = (m - (1.0 + i * (1.0 / kLogSteps))) * t.inv_c;
    const double r2 = r * r;
    const double small = r2 * (-0.5 + r * (1.0 / 3)) +
                         (r2 * r2) * ((-0.25 + r * 0.2) + r2 * (-1.0 / 6 + r * (1.0 / 7)));
    return (e * kLn2Hi + t.log_c_hi) + ((r + small) + (e * kLn2Lo + t.log_c_lo));
}

// 2^(j / 256), j = 0..255, filled once at start-up.
constexpr int kExpSteps = 256;
extern double kExpTable[kExpSteps]; // written only by its static initialiser

// e^x for |x| < 700, within about one unit in the last place of the library: x = k ln2/256
// + r with |r| <= ln2/512, e^x = 2^(k div 256) 2^((k mod 256)/256) e^r, five terms of
// e^r - 1. Other arguments (and NaN) go to the library.
inline double fast_exp(double x) {
    if (!(std::fabs(x) < 700.0)) [[unlikely]]
        return std::exp(x);
    constexpr double kStepsPerLn2 = 369.3299304675746; // 256 / ln 2
    const double kd = (x * kStepsPerLn2 + kRoundMagic) - kRoundMagic;
    const int64_t k = static_cast<int64_t>(kd);
    const double r = (x - kd * (kLn2Hi / kExpSteps)) - kd * (kLn2Lo / kExpSteps);
    const double r2 = r * r;
    const double em1 = r + (r2 * (0.5 + r * (1.0 / 6)) + (r2 * r2) * (1.0 / 24 + r * (1.0 / 120)));
    const double t = kExpTable[k & (kExpSteps - 1)];
    const double scale = std::bit_cast<double>(static_cast<uint64_t>((k >> 8) + 1023) << 52);
    return (t + t * em1) * scale;
}

#if defined(__SSE2__)
// Two of the routines above at once, in the two lanes of an SSE2 register: the same
// operations in the same order per lane, so each result equals the one-at-a-time call bit
// for bit. A chart position turned by a matrix needs two sines and cosines and two arc
// tangents; side by side they cost about as much as one.
inline void fast_sincos_pair(double x0, double x1, double* s0, double* c0, double* s1,
                             double* c1) {
    if (!(std::fabs(x0) < 2000.0 && std::fabs(x1) < 2000.0)) [[unlikely]] {
        fast_sincos(x0, s0, c0);
        fast_sincos(x1, s1, c1);
        return;
    }
    const __m128d x = _mm_set_pd(x1, x0);
    const __m128d magic = _mm_set1_pd(kRoundMagic);
    const __m128d kd =
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kStepsPerRadian)), magic), magic);
    const SinCosEntry& e0 =
        kSinCosTable[static_cast<int64_t>(_mm_cvtsd_f64(kd)) & (kSinCosSteps - 1)];
    const SinCosEntry& e1 =
        kSinCosTable[static_cast<int64_t>(_mm_cvtsd_f64(_mm_unpackhi_pd(kd, kd))) &
                     (kSinCosSteps - 1)];
    const __m128d es = _mm_set_pd(e1.sin, e0.sin), ec = _mm_set_pd(e1.cos, e0.cos);
    const __m128d b = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kStepHi))),
                                 _mm_mul_pd(kd, _mm_set1_pd(kStepMid)));
    const __m128d z = _mm_mul_pd(b, b);
    const __m128d sb = _mm_add_pd(
        b, _mm_mul_pd(_mm_mul_pd(b, z),
                      _mm_add_pd(_mm_set1_pd(-1.0 / 6), _mm_mul_pd(z, _mm_set1_pd(1.0 / 120)))));
    const __m128d cb_minus_1 =
        _mm_mul_pd(z, _mm_add_pd(_mm_set1_pd(-0.5), _mm_mul_pd(z, _mm_set1_pd(1.0 / 24))));
    const __m128d s = _mm_add_pd(es, _mm_add_pd(_mm_mul_pd(es, cb_minus_1), _mm_mul_pd(ec, sb)));
    const __m128d c = _mm_add_pd(ec, _mm_sub_pd(_mm_mul_pd(ec, cb_minus_1), _mm_mul_pd(es, sb)));
    *s0 = _mm_cvtsd_f64(s);
    *s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(s, s));
    *c0 = _mm_cvtsd_f64(c);
    *c1 = _mm_cvtsd_f64(_mm_unpackhi_pd(c, c));
}

inline void fast_atan2_pair(double y0, double x0, double y1, double x1, double* a0,
                            double* a1) {
    const double ax0 = std::fabs(x0), ay0 = std::fabs(y0), ax1 = std::fabs(x1),
                 ay1 = std::fabs(y1);
    if (!(ax0 < 1e300 && ay0 < 1e300 && ax1 < 1e300 && ay1 < 1e300) ||
        (ax0 == 0.0 && ay0 == 0.0) || (ax1 == 0.0 && ay1 == 0.0)) [[unlikely]] {
        *a0 = fast_atan2(y0, x0);
        *a1 = fast_atan2(y1, x1);
        return;
    }
    const __m128d ax = _mm_set_pd(ax1, ax0), ay = _mm_set_pd(ay1, ay0);
    const __m128d swapped = _mm_cmpgt_pd(ay, ax);
    const __m128d num = _mm_min_pd(ay, ax), den = _mm_max_pd(ay, ax);
    // atan_unit on both lanes
    const __m128d t = _mm_div_pd(num, den);
    const __m128i ii = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(t, _mm_set1_pd(32.0)),
                                                   _mm_set1_pd(0.5)));
    const __m128d c = _mm_mul_pd(_mm_cvtepi32_pd(ii), _mm_set1_pd(0.03125));
    const __m128d u = _mm_div_pd(_mm_sub_pd(t, c), _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(t, c)));
    const __m128d z = _mm_mul_pd(u, u);
    const __m128d series = _mm_add_pd(
        u, _mm_mul_pd(_mm_mul_pd(u, z),
                      _mm_add_pd(_mm_set1_pd(-1.0 / 3),
                                 _mm_mul_pd(z, _mm_sub_pd(_mm_set1_pd(1.0 / 5),
                                                          _mm_mul_pd(z, _mm_set1_pd(1.0 / 7)))))));
    const int i0 = _mm_cvtsi128_si32(ii), i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(ii, 1));
    __m128d a = _mm_add_pd(_mm_set_pd(kAtanTable[i1], kAtanTable[i0]), series);
    const __m128d sign = _mm_set1_pd(-0.0);
    // pi/2 + (-a) where the ratio was turned over, pi + (-a) west of the axis, then the sign.
    a = _mm_add_pd(_mm_and_pd(swapped, _mm_set1_pd(kHalfPi)),
                   _mm_xor_pd(a, _mm_and_pd(swapped, sign)));
    const __m128d west = _mm_cmplt_pd(_mm_set_pd(x1, x0), _mm_setzero_pd());
    a = _mm_add_pd(_mm_and_pd(west, _mm_set1_pd(kPi)),
                   _mm_xor_pd(a, _mm_and_pd(west, sign)));
    const __m128d south = _mm_cmplt_pd(_mm_set_pd(y1, y0), _mm_setzero_pd());
    a = _mm_xor_pd(a, _mm_and_pd(south, sign));
    *a0 = _mm_cvtsd_f64(a);
    *a1 = _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
}
#else
inline void fast_sincos_pair(double x0, double x1, double* s0, double* c0, double* s1,
                             double* c1) {
    fast_sincos(x0, s0, c0);
    fast_sincos(x1, s1, c1);
}
inline void fast_atan2_pair(double y0, double x0, double y1, double x1, double* a0,
                            double* a1) {
    *a0 = fast_atan2(y0, x0);
    *a1 = fast_atan2(y1, x1);
}
#endif

} // namespace projection_trig
