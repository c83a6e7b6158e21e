// Delta T (TT - UT1) and TT - UTC. Delta T: the polynomials of Espenak and Meeus (NASA
// Five Millennium Canon, 2006) before 1955, yearly values from the Astronomical Almanac and
// the IERS from 1955 to 2026, then a prediction that bends smoothly from the last value
// into the long-term parabola -20 + 32 u^2 (Morrison and Stephenson 2004) by 2150. The
// "DELTA_T=" setting can replace it. TT - UTC: 32.184 s plus TAI - UTC from ERFA.
#include "ephemkit/ephemkit.h"

#include <erfa.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "ephemkit/constants.h"

namespace {

// Delta T in seconds at the start of each year 1955.0 .. 2026.0.
constexpr int kFirstYear = 1955;
constexpr double kYearly[] = {
    31.07, 31.35, 31.68, 32.18, 32.68, 33.15, 33.59, 34.00, 34.47, 35.03, // 1955
    35.73, 36.54, 37.43, 38.29, 39.20, 40.18, 41.17, 42.23, 43.37, 44.49, // 1965
    45.48, 46.46, 47.52, 48.53, 49.59, 50.54, 51.38, 52.17, 52.96, 53.79, // 1975
    54.34, 54.87, 55.32, 55.82, 56.30, 56.86, 57.57, 58.31, 59.12, 59.98, // 1985
    60.78, 61.63, 62.29, 62.97, 63.47, 63.83, 64.09, 64.30, 64.47, 64.57, // 1995
    64.69, 64.85, 65.15, 65.46, 65.78, 66.07, 66.32, 66.60, 66.91, 67.28, // 2005
    67.64, 68.10, 68.59, 68.97, 69.22, 69.36, 69.36, 69.29, 69.20, 69.18, // 2015
    69.13, 69.10};                                                        // 2025
constexpr int kYearCount = sizeof kYearly / sizeof kYearly[0];
constexpr double kLastYear = kFirstYear + kYearCount - 1;
constexpr double kJoinYear = 2150.0; // the prediction meets the parabola here

double parabola(double y) {
    double u = (y - 1820.0) / 100.0;
    return -20.0 + 32.0 * u * u;
}

// Espenak and Meeus, valid up to 1955 here.
double historic(double y) {
    if (y < -500.0) return parabola(y);
    if (y < 500.0) {
        double u = y / 100.0;
        return 10583.6 +
               u * (-1014.41 +
                    u * (33.78311 + u * (-5.952053 +
                                         u * (-0.1798452 + u * (0.022174192 + u * 0.0090316521)))));
    }
    if (y < 1600.0) {
        double u = (y - 1000.0) / 100.0;
        return 1574.2 +
               u * (-556.01 +
                    u * (71.23472 + u * (0.319781 + u * (-0.8503463 +
                                                         u * (-0.005050998 + u * 0.0083572073)))));
    }
    if (y < 1700.0) {
        double t = y - 1600.0;
        return 120.0 + t * (-0.9808 + t * (-0.01532 + t / 7129.0));
    }
    if (y < 1800.0) {
        double t = y - 1700.0;
        return 8.83 + t * (0.1603 + t * (-0.0059285 + t * (0.00013336 - t / 1174000.0)));
    }
    if (y < 1860.0) {
        double t = y - 1800.0;
        return 13.72 +
               t * (-0.332447 +
                    t * (0.0068612 +
                         t * (0.0041116 +
                              t * (-0.00037436 + t * (0.0000121272 +
                                                      t * (-0.0000001699 + t * 0.000000000875))))));
    }
    if (y < 1900.0) {
        double t = y - 1860.0;
        return 7.62 + t * (0.5737 +
                           t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 + t / 233174.0))));
    }
    if (y < 1920.0) {
        double t = y - 1900.0;
        return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 - t * 0.000197)));
    }
    if (y < 1941.0) {
        double t = y - 1920.0;
        return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
    }
    double t = y - 1950.0;
    return 29.07 + t * (0.407 + t * (-1.0 / 233.0 + t / 2547.0));
}

// Cubic Hermite from the last tabulated value (with the slope of the last five years) to the
// parabola's value and slope at the join year.
double predicted(double y) {
    if (y >= kJoinYear) return parabola(y);
    const double y0 = kLastYear, y1 = kJoinYear, h = y1 - y0;
    const double v0 = kYearly[kYearCount - 1];
    const double s0 = (kYearly[kYearCount - 1] - kYearly[kYearCount - 6]) / 5.0;
    const double v1 = parabola(y1), s1 = 64.0 * (y1 - 1820.0) / 10000.0;
    double x = (y - y0) / h, x2 = x * x, x3 = x2 * x;
    return (2 * x3 - 3 * x2 + 1) * v0 + (x3 - 2 * x2 + x) * h * s0 + (-2 * x3 + 3 * x2) * v1 +
           (x3 - x2) * h * s1;
}

double model(double y) {
    if (y < kFirstYear) return historic(y);
    if (y >= kLastYear) return predicted(y);
    double f = y - kFirstYear;
    int i = static_cast<int>(f);
    f -= i;
    return kYearly[i] + f * (kYearly[i + 1] - kYearly[i]);
}

// The DELTA_T setting: none, a fixed value, or a table of (year, seconds).
constexpr int kMaxPairs = 64;
struct Override {
    int kind = 0; // 0 none, 1 fixed, 2 table
    double fixed = 0.0;
    int count = 0;
    double year[kMaxPairs];
    double value[kMaxPairs];
};
Override g_override;

} // namespace

double delta_t(double jd) {
    double y = 2000.0 + (jd - kJ2000) / 365.25;
    const Override& o = g_override;
    if (o.kind == 1) return o.fixed;
    if (o.kind == 2 && y >= o.year[0] && y <= o.year[o.count - 1]) {
        int lo = 0, hi = o.count - 1;
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (o.year[mid] <= y)
                lo = mid;
            else
                hi = mid;
        }
        double span = o.year[hi] - o.year[lo];
        double f = span > 0.0 ? (y - o.year[lo]) / span : 0.0;
        return o.value[lo] + f * (o.value[hi] - o.value[lo]);
    }
    if (!std::isfinite(y)) return 0.0;
    return model(y);
}

double time_scale_offset(double jd) {
    if (!(jd >= 2436934.5) || !(jd < 1e8)) return delta_t(jd); // before 1960: UTC is UT
    int iy, im, id;
    double fd, dat;
    if (eraJd2cal(jd, 0.0, &iy, &im, &id, &fd) != 0) return delta_t(jd);
    if (eraDat(iy, im, id, fd, &dat) < 0) return delta_t(jd);
    return 32.184 + dat;
}

void set_delta_t_text(const char* text) {
    Override o;
    if (text) {
        char buf[4097];
        size_t n = 0;
        while (n < 4096 && text[n] && text[n] != '\r' && text[n] != '\n') {
            buf[n] = text[n];
            ++n;
        }
        buf[n] = 0;
        double nums[2 * kMaxPairs];
        int count = 0;
        bool ok = true;
        const char* p = buf;
        for (;;) {
            while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';' || *p == ':')
                ++p;
            if (!*p) break;
            char* end;
            double v = std::strtod(p, &end);
            if (end == p || !std::isfinite(v)) {
                ok = false;
                break;
            }
            p = end;
            if (count < 2 * kMaxPairs) nums[count++] = v;
        }
        // Delta T is some 28 hours at 4000 BC and grows with the square of the time: a
        // setting of years is no Delta T, and would carry every body's time out of its
        // theory (far enough, into values no theory can give).
        constexpr double kLargestSeconds = 1e8;
        for (int i = count == 1 ? 0 : 1; ok && i < count; i += count == 1 ? 1 : 2)
            if (std::fabs(nums[i]) > kLargestSeconds) ok = false;
        if (ok && count == 1) {
            o.kind = 1;
            o.fixed = nums[0];
        } else if (ok && count >= 4 && count % 2 == 0) {
            o.kind = 2;
            o.count = count / 2;
            for (int i = 0; i < o.count; ++i) {
                o.year[i] = nums[2 * i];
                o.value[i] = nums[2 * i + 1];
                if (i > 0 && !(o.year[i] > o.year[i - 1])) o.kind = 0;
            }
        }
    }
    g_override = o;
}
