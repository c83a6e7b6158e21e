// The Pluto series: the periodic terms of Meeus's "Astronomical Algorithms" (chapter 37), 43
// terms in the arguments J, S and P of Jupiter, Saturn and Pluto, kept in section kind 2 of
// the series block "vsop\vsop.bin" (built by tools/kit-vsop.py from npm astronomia). The
// values are heliocentric, of the ecliptic and equinox of J2000; the fit holds for 1885-2099
// (about 0.5"); outside it the series degrade (2,000" in 1800), and the extended form
// carries the orbit on from the nearer end of the fit as a barycentric two-body ellipse.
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
#include "ephemkit/constants.h"

namespace {
using ephemkit_block::get;
constexpr uint32_t kHeader = 8 + 10 * 8, kTerm = 4 + 6 * 8;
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
    const double j = (c[4] + c[5] * t) * kDegToRad, s = (c[6] + c[7] * t) * kDegToRad,
                 pl = (c[8] + c[9] * t) * kDegToRad;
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
    out[0] = std::fmod((l + c[0] + c[1] * t) * kDegToRad, 2.0 * kPi);
    if (out[0] < 0.0) out[0] += 2.0 * kPi;
    out[1] = (b + c[2]) * kDegToRad;
    out[2] = r + c[3];
    return 0;
}

namespace {

// The fit of the series holds over 1885-2099 (Julian centuries from J2000).
constexpr double kFitStart = -1.15, kFitEnd = 0.99;
// GM of the Sun (AU^3 / day^2, Gaussian) and the planets' masses in solar masses (DE405's).
constexpr double kSunGm = 0.00029591220828559115;
constexpr double kGiantMasses[4] = {1.0 / 1047.3486, 1.0 / 3497.898, 1.0 / 22902.98,
                                    1.0 / 19412.24}; // Jupiter .. Neptune
constexpr double kAllMasses = 1.0 / 6023600.0 + 1.0 / 408523.71 + 1.0 / 328900.5614 +
                              1.0 / 3098708.0 + 1.0 / 1047.3486 + 1.0 / 3497.898 +
                              1.0 / 22902.98 + 1.0 / 19412.24 + 1.0 / 1.35e8;

void to_vector(double lon, double lat, double r, double v[3]) {
    v[0] = r * std::cos(lat) * std::cos(lon);
    v[1] = r * std::cos(lat) * std::sin(lon);
    v[2] = r * std::sin(lat);
}

// The Sun relative to the barycentre of the Sun and the giant planets at T (AU, ecliptic and
// equinox of J2000), from the truncated VSOP87B series of the block.
void sun_from_barycentre(const void* block, double t, double out[3]) {
    double sum[3] = {0.0, 0.0, 0.0}, total = 1.0;
    for (int i = 0; i < 4; ++i) {
        const int body = 5 + i;
        double p[3];
        to_vector(vsop_coordinate(block, body, 3, t, 0), vsop_coordinate(block, body, 4, t, 0),
                  vsop_coordinate(block, body, 5, t, 0), p);
        for (int k = 0; k < 3; ++k) sum[k] += kGiantMasses[i] * p[k];
        total += kGiantMasses[i];
    }
    for (int k = 0; k < 3; ++k) out[k] = -sum[k] / total;
}

// The barycentric position of Pluto from the series at T (AU, ecliptic of J2000).
bool barycentric_from_series(const void* block, double t, int truncation, double out[3]) {
    double s[3], sun[3];
    if (pluto_position(block, s, t, truncation) != 0) return false;
    to_vector(s[0], s[1], s[2], out);
    sun_from_barycentre(block, t, sun);
    for (int k = 0; k < 3; ++k) out[k] += sun[k];
    return true;
}

// Position after dt days on the two-body ellipse of gravitational parameter gm through the
// state (r, v) (AU, AU / day); false when the state is not on an ellipse.
bool two_body_position(const double r[3], const double v[3], double gm, double dt, double out[3]) {
    const double rr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double a = 1.0 / (2.0 / rr - vv / gm);
    if (!(a > 0.0) || !std::isfinite(a)) return false;
    const double h[3] = {r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2],
                         r[0] * v[1] - r[1] * v[0]};
    const double hh = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    double ev[3]; // eccentricity vector: (v x h) / gm - r / |r|
    const double vxh[3] = {v[1] * h[2] - v[2] * h[1], v[2] * h[0] - v[0] * h[2],
                           v[0] * h[1] - v[1] * h[0]};
    for (int k = 0; k < 3; ++k) ev[k] = vxh[k] / gm - r[k] / rr;
    const double e = std::sqrt(ev[0] * ev[0] + ev[1] * ev[1] + ev[2] * ev[2]);
    if (!(e > 1e-8 && e < 1.0)) return false;
    double p[3], q[3]; // towards perihelion, and 90 degrees on in the direction of motion
    for (int k = 0; k < 3; ++k) p[k] = ev[k] / e;
    q[0] = (h[1] * p[2] - h[2] * p[1]) / hh;
    q[1] = (h[2] * p[0] - h[0] * p[2]) / hh;
    q[2] = (h[0] * p[1] - h[1] * p[0]) / hh;
    const double rv = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
    const double e0 = std::atan2(rv / std::sqrt(gm * a), 1.0 - rr / a); // e sin E, e cos E
    const double m = e0 - e * std::sin(e0) + std::sqrt(gm / (a * a * a)) * dt;
    double ea = m;
    for (int i = 0; i < 30; ++i) {
        const double d = (ea - e * std::sin(ea) - m) / (1.0 - e * std::cos(ea));
        ea -= d;
        if (std::fabs(d) < 1e-15) break;
    }
    const double x = a * (std::cos(ea) - e), y = a * std::sqrt(1.0 - e * e) * std::sin(ea);
    for (int k = 0; k < 3; ++k) out[k] = x * p[k] + y * q[k];
    return true;
}

} // namespace

int pluto_position_extended(const void* block, double out[3], double t, int truncation) {
    if (!std::isfinite(t) || (t >= kFitStart && t <= kFitEnd))
        return pluto_position(block, out, t, truncation);
    out[0] = out[1] = out[2] = 0.0;
    // The barycentric orbit osculating at the nearer end of the fit: the Sun's motion about
    // the barycentre (mostly Jupiter's pull, 0.01 AU) would otherwise enter the heliocentric
    // elements as a 2,000" error within a century.
    const double edge = t < kFitStart ? kFitStart : kFitEnd;
    const double h = 0.5 / kDaysPerJulianCentury; // half a day
    double r[3], before[3], after[3];
    if (!barycentric_from_series(block, edge, truncation, r) ||
        !barycentric_from_series(block, edge - h, truncation, before) ||
        !barycentric_from_series(block, edge + h, truncation, after))
        return -1;
    double v[3], p[3], sun[3];
    for (int k = 0; k < 3; ++k) v[k] = (after[k] - before[k]) / 1.0; // AU per day
    if (!two_body_position(r, v, kSunGm * (1.0 + kAllMasses), (t - edge) * kDaysPerJulianCentury, p))
        return -1;
    sun_from_barycentre(block, t, sun);
    for (int k = 0; k < 3; ++k) p[k] -= sun[k];
    const double radius = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    out[0] = std::atan2(p[1], p[0]);
    if (out[0] < 0.0) out[0] += 2.0 * kPi;
    out[1] = std::asin(p[2] / radius);
    out[2] = radius;
    return 1;
}
