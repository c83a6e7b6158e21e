// Inline sine/cosine and arc tangent for the projection's per-point paths. The library
// routines cost more than the rest of a projection together; these run on a short
// reduction and fixed series, to within a few units in the last place. Arguments outside
// their fast range (huge, infinite, NaN, both atan2 arguments zero) go to the library.
//
// Conventions: radians in and out; fast_atan2 has std::atan2's quadrants (-pi..pi).
#pragma once

#include <cmath>
#include <cstdint>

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

inline double fast_atan2(double y, double x) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (!(ax < 1e300 && ay < 1e300) || (ax == 0.0 && ay == 0.0)) return std::atan2(y, x);
    double a;
    if (ay <= ax)
        a = atan_unit(ay / ax);
    else
        a = 1.5707963267948966 - atan_unit(ax / ay);
    if (x < 0) a = 3.141592653589793 - a;
    return y < 0 ? -a : a;
}

} // namespace projection_trig
