// Small-body orbits: completion of an element record, the position for every eccentricity,
// the packed asteroid record and designation normal forms. See orbits.h for conventions.
#include "ephemkit/orbits.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "ephemkit/constants.h"

namespace {

constexpr double kNearParabolic = 0.02;

// Stumpff functions C(z) and S(z), with series near z = 0 where the closed forms cancel.
void stumpff(double z, double* c, double* s) {
    if (z > 1e-3) {
        const double w = std::sqrt(z);
        *c = (1.0 - std::cos(w)) / z;
        *s = (w - std::sin(w)) / (w * z);
    } else if (z < -1e-3) {
        const double w = std::sqrt(-z);
        *c = (std::cosh(w) - 1.0) / -z;
        *s = (std::sinh(w) - w) / (w * -z);
    } else {
        *c = 0.5 - z / 24.0 + z * z / 720.0 - z * z * z / 40320.0;
        *s = 1.0 / 6.0 - z / 120.0 + z * z / 5040.0 - z * z * z / 362880.0;
    }
}

// In-plane coordinates (xi along the perihelion, eta along the motion) dt days after
// perihelion, by universal variables. alpha = 1 / a (negative for hyperbolas).
void universal_in_plane(double q, double e, double gm, double alpha, double dt, double* xi, double* eta) {
    const double sqrt_gm = std::sqrt(gm);
    // Parabolic estimate of chi from Barker's equation, good near e = 1.
    const double w = 3.0 * std::sqrt(gm / (2.0 * q * q * q)) * dt;
    const double y = std::cbrt(w / 2.0 + std::sqrt(w * w / 4.0 + 1.0));
    double chi = std::sqrt(2.0 * q) * (y - 1.0 / y);
    // On an ellipse, within half a period of perihelion, chi is the eccentric anomaly's change
    // times sqrt(a): at most pi sqrt(a). Newton's steps are held to that range; from the
    // parabolic estimate of a long ellipse far from perihelion they ran past a revolution,
    // where the Stumpff functions turn, and on to a NaN (e = 0.9999999, a = 999 AU).
    const double chi_limit = alpha > 0.0 ? kPi / std::sqrt(alpha) : HUGE_VAL;
    chi = std::clamp(chi, -chi_limit, chi_limit);
    for (int k = 0; k < 60; ++k) {
        double c, s;
        const double z = alpha * chi * chi;
        stumpff(z, &c, &s);
        const double f = e * chi * chi * chi * s + q * chi - sqrt_gm * dt;
        const double r = e * chi * chi * c + q;
        const double step = f / r;
        const double next = std::clamp(chi - step, -chi_limit, chi_limit);
        const double moved = next - chi;
        chi = next;
        if (std::fabs(moved) <= 1e-13 * (1.0 + std::fabs(chi))) break;
    }
    double c, s;
    stumpff(alpha * chi * chi, &c, &s);
    const double f = 1.0 - chi * chi / q * c;
    const double g = dt - chi * chi * chi * s / sqrt_gm;
    const double v_peri = std::sqrt(gm * (1.0 + e) / q);
    *xi = q * f;
    *eta = v_peri * g;
}

} // namespace

int complete_orbit_elements(OrbitElements* e, double gm) {
    std::memset(e->derived, 0, sizeof e->derived);
    e->semi_major_axis = e->days_per_radian = e->derived_last = 0.0;
    const double q = e->perihelion_distance, ecc = e->eccentricity;
    if (!(q > 0.0) || !(ecc >= 0.0) || !(gm > 0.0)) return -1;
    const double co = std::cos(e->ascending_node), so = std::sin(e->ascending_node);
    const double cw = std::cos(e->arg_perihelion), sw = std::sin(e->arg_perihelion);
    const double ci = std::cos(e->inclination), si = std::sin(e->inclination);
    double* d = e->derived;
    d[0] = cw * co - sw * so * ci;
    d[1] = cw * so + sw * co * ci;
    d[2] = sw * si;
    d[3] = -sw * co - cw * so * ci;
    d[4] = -sw * so + cw * co * ci;
    d[5] = cw * si;
    d[6] = gm;
    d[7] = std::fabs(1.0 - ecc);
    d[8] = std::sqrt(gm * (1.0 + ecc) / q);
    if (ecc == 1.0) {
        e->days_per_radian = std::sqrt(2.0 * q * q * q / gm);
    } else {
        const double a = q / (1.0 - ecc);
        e->semi_major_axis = a;
        e->days_per_radian = std::sqrt(std::fabs(a * a * a) / gm);
        if (ecc < 1.0) e->derived_last = kTwoPi * e->days_per_radian;
    }
    return 0;
}

int orbit_position(const OrbitElements* e, double jd, double out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0;
    const double* d = e->derived;
    const double gm = d[6];
    if (!(gm > 0.0)) return -1;
    const double q = e->perihelion_distance, ecc = e->eccentricity;
    double dt = jd - e->perihelion_time;
    double xi = 0.0, eta = 0.0;
    if (ecc == 1.0) {
        // Barker's equation s^3 + 3 s = W with s = tan(v / 2), solved in closed form.
        const double w = 3.0 * std::sqrt(gm / (2.0 * q * q * q)) * dt;
        const double y = std::cbrt(w / 2.0 + std::sqrt(w * w / 4.0 + 1.0));
        const double s = y - 1.0 / y;
        xi = q * (1.0 - s * s);
        eta = 2.0 * q * s;
    } else if (std::fabs(ecc - 1.0) < kNearParabolic) {
        if (ecc < 1.0) {
            const double period = e->derived_last;
            dt = std::remainder(dt, period); // within half a period of perihelion
        }
        universal_in_plane(q, ecc, gm, (1.0 - ecc) / q, dt, &xi, &eta);
    } else if (ecc < 1.0) {
        const double a = e->semi_major_axis;
        const double m = std::remainder(dt / e->days_per_radian, kTwoPi);
        double big_e = ecc < 0.8 ? m : (m < 0 ? -kPi : kPi);
        double sin_e = std::sin(big_e), cos_e = std::cos(big_e);
        for (int k = 0; k < 50; ++k) {
            const double step = (big_e - ecc * sin_e - m) / (1.0 - ecc * cos_e);
            big_e -= step;
            if (std::fabs(step) < 1e-14) {
                // The last step is too small for its square to show: the sine and cosine of
                // the new E follow from those of the one before without another evaluation.
                const double c = cos_e + step * sin_e, s = sin_e - step * cos_e;
                cos_e = c;
                sin_e = s;
                break;
            }
            sin_e = std::sin(big_e);
            cos_e = std::cos(big_e);
        }
        xi = a * (cos_e - ecc);
        eta = a * std::sqrt(1.0 - ecc * ecc) * sin_e;
    } else {
        const double a = -e->semi_major_axis; // positive
        const double m = dt / e->days_per_radian;
        double h = std::asinh(m / ecc);
        for (int k = 0; k < 80; ++k) {
            const double step = (ecc * std::sinh(h) - h - m) / (ecc * std::cosh(h) - 1.0);
            h -= step;
            if (std::fabs(step) < 1e-14 * (1.0 + std::fabs(h))) break;
        }
        xi = a * (ecc - std::cosh(h));
        eta = a * std::sqrt(ecc * ecc - 1.0) * std::sinh(h);
    }
    for (int k = 0; k < 3; ++k) out[k] = xi * d[k] + eta * d[3 + k];
    out[3] = std::sqrt(xi * xi + eta * eta);
    return 0;
}

double decode_semi_major_axis(uint32_t code) {
    const double x = code * 1e-8;
    if (code <= 2100000000u) return x;
    if (code <= 3150000000u) return 4.0 * x - 63.0;
    return 63.0 / (4.0 - x / 10.5);
}

uint32_t encode_semi_major_axis(double a) {
    double c = a;
    if (a > 63.0)
        c = 31.5 + 10.5 * (1.0 - 63.0 / a);
    else if (a > 21.0)
        c = 21.0 + (a - 21.0) / 4.0;
    if (!(c > 0.0)) return 0;
    const double v = c * 1e8;
    return v >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(v);
}

int unpack_asteroid_record(OrbitElements* out, const AsteroidRecord* r, double epoch_jd) {
    std::memset(out, 0, sizeof *out);
    constexpr double kE7 = kDegToRad * 1e-7; // 1e-7 degree in radians
    const double a = decode_semi_major_axis(static_cast<uint32_t>(r->axis_code));
    const double ecc = r->ecc_e8 * 1e-8;
    out->kind = 1;
    out->epoch = epoch_jd;
    out->eccentricity = ecc;
    out->perihelion_distance = a * (1.0 - ecc);
    out->inclination = static_cast<uint32_t>(r->incl_e7) * kE7;
    out->ascending_node = static_cast<uint32_t>(r->node_e7) * kE7;
    out->arg_perihelion = static_cast<uint32_t>(r->peri_e7) * kE7;
    if (!(a > 0.0) || !(ecc >= 0.0) || ecc >= 1.0) return -1;
    if (complete_orbit_elements(out, kGaussGm) != 0) return -1;
    double m = static_cast<uint32_t>(r->mean_anomaly_e7) * kE7;
    if (m > kPi) m -= kTwoPi;
    out->perihelion_time = epoch_jd - m * out->days_per_radian;
    return 0;
}

int normalize_designation(const char* text, char* out) {
    out[0] = 0;
    if (!text) return 0;
    while (*text == ' ') ++text;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // Numbered periodic comet: digits, 'P' or 'D' (and an optional "-X" fragment), then '/'
    // or the end of the designation.
    size_t n = 0;
    while (std::isdigit(p[n])) ++n;
    if (n > 0 && n < 6 && (p[n] == 'P' || p[n] == 'D') && (p[n + 1] == '/' || p[n + 1] == 0 || p[n + 1] == ' ' || p[n + 1] == '-')) {
        std::memcpy(out, text, n + 1);
        out[n + 1] = 0;
        return 1;
    }
    // Provisional comet designation: "C/", "P/", "D/", "X/", "A/", "I/", a year, a blank, a
    // half-month letter with its number (and a fragment letter "-B").
    if (std::strchr("CPDXAI", p[0]) && p[0] && p[1] == '/' && std::isdigit(p[2]) && std::isdigit(p[3]) &&
        std::isdigit(p[4]) && std::isdigit(p[5]) && p[6] == ' ' && std::isupper(p[7])) {
        size_t end = 8;
        if (std::isupper(p[end])) ++end; // an old-style second letter
        while (std::isdigit(p[end])) ++end;
        if (p[end] == '-' && std::isupper(p[end + 1])) end += 2;
        if (end > 23) return 0;
        std::memcpy(out, text, end);
        out[end] = 0;
        return 1;
    }
    return 0;
}
