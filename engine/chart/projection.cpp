// Sky projection: the 17 projection types forward and inverse (one small pair per type in a
// table by type number, the shared steps around them in project_point and unproject_point),
// the linear whole-Earth mode, the far-side and seam rules, the sky bounding box and the
// integer position helpers.
//
// Conventions in and out of every routine here: sky positions (RA, dec) in radians with RA
// = minus the right ascension (east longitude on the Earth map); chart-plane (x, y) in
// pixels with y upwards from the lower-left corner.
#include "engine/chart/projection.h"

#include <cmath>

#include "engine/chart/chart_state.h"
#include "engine/chart/projection_trig.h"
#include "ephemkit/constants.h"

namespace {

using projection_trig::fast_atan2;
using projection_trig::fast_cos;
using projection_trig::fast_exp;
using projection_trig::fast_log;
using projection_trig::fast_sin;
using projection_trig::fast_sincos;

// Cylindrical types hold the latitude this far (1e-9) inside the poles.
constexpr double kPoleHold = kHalfPi - 1e-9;
// Step limits of the iterative inverses; well-behaved map points converge in a handful.
constexpr int kWinkelMaxSteps = 60;
constexpr int kPolyconicMaxSteps = 200;

// wrap_angle with its common case inline: within three half-turns one exact subtraction
// gives the same result as the remainder form.
inline double wrap_near(double a) {
    if (a >= -kPi && a <= kPi) return a;
    if (a > kPi && a <= 3 * kPi) return a - kTwoPi;
    if (a < -kPi && a >= -3 * kPi) return a + kTwoPi;
    return wrap_angle(a);
}

double clamp_unit(double v) {
    return v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v);
}

// Library longitude/latitude (lon = -RA) rotated by m (reverse: by its transpose).
// In: engine (RA, dec); out: engine (RA, dec) in the matrix's frame.
inline void rotate_position(const double (*m)[3], double out[2], const double in[2], int reverse) {
    double sb, cb, sl, cl;
    projection_trig::fast_sincos_pair(in[1], -in[0], &sb, &cb, &sl, &cl);
    const double v0 = cb * cl, v1 = cb * sl, v2 = sb;
    double w0, w1, w2;
    if (!reverse) {
        w0 = m[0][0] * v0 + m[0][1] * v1 + m[0][2] * v2;
        w1 = m[1][0] * v0 + m[1][1] * v1 + m[1][2] * v2;
        w2 = m[2][0] * v0 + m[2][1] * v1 + m[2][2] * v2;
    } else {
        w0 = m[0][0] * v0 + m[1][0] * v1 + m[2][0] * v2;
        w1 = m[0][1] * v0 + m[1][1] * v1 + m[2][1] * v2;
        w2 = m[0][2] * v0 + m[1][2] * v1 + m[2][2] * v2;
    }
    const double r = std::sqrt(w0 * w0 + w1 * w1);
    if (r == 0.0) [[unlikely]] {
        out[0] = 0.0;
        out[1] = fast_atan2(w2, r);
        return;
    }
    double lon, lat;
    projection_trig::fast_atan2_pair(w1, w0, w2, r, &lon, &lat);
    out[0] = -lon;
    out[1] = lat;
}

// Values and slopes of a smooth function at evenly spaced nodes, for cubic Hermite
// interpolation: between two nodes the error is below h^4 / 384 times the fourth derivative.
template <int Steps>
struct HermiteTable {
    double value[Steps + 1];
    double slope[Steps + 1]; // derivative times the node spacing
    // At u in node spacings from the first node (0 <= u <= Steps).
    double at(double u) const {
        int i = static_cast<int>(u);
        if (i >= Steps) i = Steps - 1;
        const double s = u - i, s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * value[i] + (s3 - 2 * s2 + s) * slope[i] +
               (3 * s2 - 2 * s3) * value[i + 1] + (s3 - s2) * slope[i + 1];
    }
};

// The Mollweide auxiliary angle t of 2t + sin 2t = pi sin phi for 0 <= phi <= kMollweideEdge,
// solved to the last place at start-up, slope pi cos phi / (4 cos^2 t); from it one Newton
// step finishes where the series start needed three.
constexpr double kMollweideEdge = 1.4707963267948965; // pi/2 - 0.1
constexpr int kMollweideSteps = 512;
struct MollweideTable : HermiteTable<kMollweideSteps> {
    MollweideTable() {
        for (int i = 0; i <= kMollweideSteps; ++i) {
            const double phi = kMollweideEdge * i / kMollweideSteps;
            const double c = kPi * std::sin(phi);
            double t = phi * (kPi / 4);
            for (int step = 0; step < 100; ++step) {
                const double d = (2 * t + std::sin(2 * t) - c) / (2 + 2 * std::cos(2 * t));
                t -= d;
                if (std::fabs(d) < 1e-17) break;
            }
            const double ct = std::cos(t);
            value[i] = t;
            slope[i] = kPi * std::cos(phi) / (4 * ct * ct) * (kMollweideEdge / kMollweideSteps);
            const double den = std::cos(2 * t) + 1.0000001;
            step_scale.value[i] = 1 / den;
            step_scale.slope[i] = 2 * std::sin(2 * t) / (den * den) * slope[i];
        }
    }
    // 1 / (cos 2t + 1.0000001), the scale of the first Newton step, beside t, so that the
    // division leaves the dependent chain: the step is below 3e-10 and the scale within a
    // relative 7e-8 (both worst next to the edge), so the step moves by less than 2e-17,
    // below the last place of t.
    HermiteTable<kMollweideSteps> step_scale;
};
const MollweideTable kMollweide;

// acos(d) / sqrt(1 - d^2) for 0 <= d <= 1 (1 at d = 1), slope (d f - 1) / (1 - d^2), which
// tends to -1/3: an angle over its sine from its cosine, without a square root and
// divisions (the Winkel tripel's alpha / sin alpha, the azimuthal-equidistant c / sin c).
constexpr int kAngleOverSineSteps = 1024;
struct AngleOverSineTable : HermiteTable<kAngleOverSineSteps> {
    AngleOverSineTable() {
        for (int i = 0; i <= kAngleOverSineSteps; ++i) {
            const long double d = static_cast<long double>(i) / kAngleOverSineSteps;
            const long double f = i == kAngleOverSineSteps ? 1.0L : std::acos(d) / std::sqrt(1 - d * d);
            const long double df = i == kAngleOverSineSteps ? -1.0L / 3 : (d * f - 1) / (1 - d * d);
            value[i] = static_cast<double>(f);
            slope[i] = static_cast<double>(df / kAngleOverSineSteps);
        }
    }
};
const AngleOverSineTable kAngleOverSine;

// Mollweide auxiliary point of latitude phi and longitude difference l: x = l cos t,
// y = sin t with 2t + sin 2t = pi sin phi (unscaled; the type constants normalise it).
void mollweide_point(double phi, double l, double* x, double* y) {
    const double c = kHalfPi * fast_sin(phi);
    double t;
    double step_scale = 0.0; // 0: divide
    const double aphi = std::fabs(phi);
    if (aphi <= kMollweideEdge) {
        const double u = aphi * (kMollweideSteps / kMollweideEdge);
        t = kMollweide.at(u);
        step_scale = kMollweide.step_scale.at(u);
        if (phi < 0) t = -t;
    } else {
        const double g = kHalfPi - aphi;
        t = kHalfPi - std::cbrt(g * g * 1.1780972450961724);
        if (phi < 0) t = -t;
    }
    // Each Newton step needs sin 2t and cos 2t, taken from sin t and cos t; after the last
    // (|d| <= 1e-7) sin t and cos t follow to first order, good to d^2 / 2.
    double st, ct;
    fast_sincos(t, &st, &ct);
    for (int step = 0; step < 60; ++step) {
        const double f = t + st * ct - c;
        const double d = step_scale != 0.0 ? f * step_scale : f / (ct * ct - st * st + 1.0000001);
        step_scale = 0.0;
        t -= d;
        if (std::fabs(d) <= 1e-7) {
            const double s_new = st - d * ct;
            ct += d * st;
            st = s_new;
            break;
        }
        fast_sincos(t, &st, &ct);
    }
    *x = l * ct;
    *y = st;
}

// Winkel tripel (standard parallel acos(2/pi)) of longitude difference l and latitude phi.
[[gnu::always_inline]] inline void winkel_point(double l, double phi, double* x, double* y) {
    *x = 0.383022 * l;
    if (phi == 0.0 && l == 0.0) {
        *x = 0.0;
        *y = 0.0;
        return;
    }
    if (std::fabs(phi) > kHalfPi) {
        *y = phi;
        return;
    }
    double sp, cp;
    fast_sincos(phi, &sp, &cp);
    if (std::fabs(l) <= kPi) {
        double sh, ch;
        fast_sincos(l / 2, &sh, &ch);
        const double d = clamp_unit(cp * ch); // 0 <= d <= 1 here
        if (1 - d * d == 0.0) { // only at the centre itself
            *y = phi;
            return;
        }
        // alpha / sin alpha with alpha = acos d
        const double a = kAngleOverSine.at(d * kAngleOverSineSteps);
        *x = 0.383022 * l + a * cp * sh;
        *y = (phi + a * sp) / 2;
    } else {
        *x = 0.383022 * l + (l < 0 ? -kHalfPi : kHalfPi) * cp;
        *y = phi / 2 + (kPi / 4) * sp;
    }
}

// Inverse Winkel tripel by Newton steps on numerical derivatives. Returns 0, or -1 when
// the iteration does not settle within the step limit (the last estimate is kept).
int winkel_inverse(double u, double v, double* l_out, double* phi_out) {
    double phi = v * (1 + 0.01864 * u * u * (v * v - 2.4674011002723395));
    double l = 1.132475 * u / (1 - 0.229487 * v * phi);
    int status = -1;
    for (int step = 0; step < kWinkelMaxSteps; ++step) {
        double x0, y0, x1, y1, x2, y2;
        winkel_point(l, phi, &x0, &y0);
        winkel_point(l + 0.0001, phi, &x1, &y1);
        winkel_point(l, phi + 0.0001, &x2, &y2);
        const double ex = x0 - u, ey = y0 - v;
        const double dx1 = x1 - x0, dy1 = y1 - y0, dx2 = x2 - x0, dy2 = y2 - y0;
        const double det = dy1 * dx2 - dx1 * dy2;
        if (det == 0.0 || !std::isfinite(det)) break;
        const double a = 0.0001 * (ex * dy2 - ey * dx2) / det;
        const double b = 0.0001 * (ey * dx1 - ex * dy1) / det;
        l += a;
        phi += b;
        if (!std::isfinite(l) || !std::isfinite(phi)) break;
        if (a * a + b * b <= 1e-20) {
            status = 0;
            break;
        }
    }
    // A point off the map settles on the formula's extension beyond the poles or the seam:
    // no sky position answers it.
    if (std::fabs(phi) > kHalfPi + 1e-9 || std::fabs(l) > kPi + 1e-9) status = -1;
    *l_out = l;
    *phi_out = phi;
    return status;
}

// Residual of a trial latitude for the inverse polyconic; zero at the wanted latitude.
double polyconic_residual(double u, double v, double phi) {
    if (phi == 0.0) return v;
    const double cot = 1.0 / std::tan(phi);
    const double a = cot + phi - v;
    const double r = std::sqrt(u * u + a * a);
    return phi > 0 ? cot - r : cot + r;
}

// Inverse polyconic: bisection while the bracket is wide, then secant steps. Returns 0, or
// -1 when it does not settle within the step limit (the last estimate is kept).
int polyconic_inverse(double u, double v, double* l_out, double* dec_out) {
    if (v == 0.0) {
        *l_out = u;
        *dec_out = 0.0;
        return std::fabs(u) > kPi + 1e-9 ? -1 : 0;
    }
    double lo, hi;
    if (v > 0) {
        lo = 0.0;
        hi = v < kHalfPi ? v : kHalfPi;
    } else {
        lo = v > -kHalfPi ? v : -kHalfPi;
        hi = 0.0;
    }
    double f_lo = polyconic_residual(u, v, lo), f_hi = polyconic_residual(u, v, hi);
    double w = 1.0;
    int counter = 20;
    double dec = lo;
    int status = -1;
    for (int step = 0; step < kPolyconicMaxSteps; ++step) {
        const double trial = (w > 0.1) ? (lo + hi) / 2 : (f_hi * lo - f_lo * hi) / (f_hi - f_lo);
        if (!std::isfinite(trial)) break;
        const double f = polyconic_residual(u, v, trial);
        if (w > 0.1 ? f > 0 : (counter & 1) != 0) {
            lo = trial;
            f_lo = f;
        } else {
            hi = trial;
            f_hi = f;
        }
        --counter;
        w = std::fabs(lo - hi);
        dec = trial;
        if (!(w > 1e-9)) {
            status = std::isfinite(w) ? 0 : -1;
            break;
        }
    }
    const double a = 1.0 / std::tan(dec) + dec - v;
    double l;
    if (dec > 0)
        l = std::atan2(u, a) / std::sin(dec);
    else if (dec < 0)
        l = std::atan2(-u, -a) / std::sin(dec);
    else
        l = u;
    // Off the map the search still closes its bracket, on a latitude that does not give the
    // point back; check the answer by projecting it forward.
    if (status == 0) {
        const double e = l * std::sin(dec);
        const double cot = dec == 0.0 ? 0.0 : 1.0 / std::tan(dec);
        const double x = dec == 0.0 ? l : cot * std::sin(e);
        const double y = dec == 0.0 ? dec : dec + cot * (1 - std::cos(e));
        if (std::fabs(l) > kPi + 1e-9 || std::fabs(x - u) > 1e-7 || std::fabs(y - v) > 1e-7)
            status = -1;
    }
    *l_out = l;
    *dec_out = dec;
    return status;
}

// Inverse Mollweide of the unscaled auxiliary point (p, q).
void mollweide_inverse(double p, double q, double* dec, double* l) {
    if (q >= 1) {
        *dec = kHalfPi;
        *l = 0;
    } else if (q <= -1) {
        *dec = -kHalfPi;
        *l = 0;
    } else {
        const double t = std::asin(q);
        *dec = std::asin(clamp_unit((t + std::sin(t) * std::cos(t)) * 0.6366197723675814));
        *l = p / std::cos(t);
    }
}

// ---- one forward and one inverse per projection type ----------------------------------------
//
// A forward takes the sky position after the frame rotations (radians, RA = minus the right
// ascension) and gives the chart-plane point in units of the scale, before the chart's
// rotation and offset; it sets *status to -1 for a point on the far side and leaves it
// otherwise. The azimuthal types may get the sines and cosines of the latitude and of
// L = RA - rot_centre_ra ready made (`turned`, else null), from the matrix path of
// project_point. An inverse takes the point in the same units (mirroring
// undone) and gives RA and dec before the frame rotations; 0, or -1 for a point off the map.

// Sines and cosines of the latitude (sp, cp) and of L (sl, cl) for the azimuthal types.
struct Turned {
    double sp, cp, sl, cl;
};

// A chart-plane point in units of the scale.
struct Plane {
    double x, y;
};

// The direction terms of the azimuthal types about the chart centre.
struct Azimuth {
    double x0, y0, cosc;
};

[[gnu::always_inline]] inline Azimuth azimuth_of(Projection* p, const double pos[2], const Turned* turned) {
    Turned t;
    if (turned) {
        t = *turned;
    } else {
        double l = pos[0] - p->rot_centre_ra;
        if (p->mirrored) l = -l;
        if (p->type == kProjHammer) {
            const double full = wrap_near(pos[0] - p->rot_centre_ra);
            if (full - p->last_longitude > kPi || full - p->last_longitude < -kPi) p->wrapped = 1;
            p->last_longitude = full;
            l = wrap_near(l) / 2;
        }
        fast_sincos(pos[1], &t.sp, &t.cp);
        fast_sincos(l, &t.sl, &t.cl);
    }
    const double n = p->sin_dec0, c0 = p->cos_dec0;
    return {t.cp * t.sl, t.sp * c0 - t.cp * n * t.cl, t.sp * n + t.cp * c0 * t.cl};
}

[[gnu::always_inline]] inline Plane orthographic_forward(Projection* p, const double pos[2], const Turned* t, int* status) {
    const Azimuth a = azimuth_of(p, pos, t);
    if (a.cosc < -0.02) *status = -1;
    const double k = 1.0;
    return {k * a.x0, k * a.y0};
}

[[gnu::always_inline]] inline Plane gnomonic_forward(Projection* p, const double pos[2], const Turned* t, int* status) {
    const Azimuth a = azimuth_of(p, pos, t);
    if (a.cosc < -0.02) *status = -1;
    const double k = a.cosc > 0.25 ? 1.0 / a.cosc : 4.0 / std::sqrt(1 - a.cosc * a.cosc);
    return {k * a.x0, k * a.y0};
}

[[gnu::always_inline]] inline Plane stereographic_forward(Projection* p, const double pos[2], const Turned* t, int* status) {
    const Azimuth a = azimuth_of(p, pos, t);
    const double cosc = a.cosc;
    if (cosc < -0.6) *status = -1;
    const double k =
        cosc >= -0.9 ? 2.0 / (1 + cosc) : 20.0 * std::sqrt(0.19 / (1.00001 - cosc * cosc));
    return {k * a.x0, k * a.y0};
}

[[gnu::always_inline]] inline Plane azimuthal_equidistant_forward(Projection* p, const double pos[2], const Turned* t, int*) {
    const Azimuth a = azimuth_of(p, pos, t);
    const double cosc = a.cosc;
    // k = c / sin c with c = atan2(r, cos c): on the near side from the table of cos c;
    // beyond, the reciprocals run beside the square root so that one division stays on the
    // dependent chain.
    double k;
    const double r2 = a.x0 * a.x0 + a.y0 * a.y0;
    if (r2 == 0.0) {
        k = 1.0;
    } else if (cosc >= 0.0) {
        k = kAngleOverSine.at(std::fmin(cosc, 1.0) * kAngleOverSineSteps);
    } else {
        const double inv_cosc = 1.0 / cosc;
        const double r = std::sqrt(r2);
        const double inv_r = 1.0 / r;
        const double c = (cosc > 0 && r <= cosc) ? projection_trig::atan_ratio(r, cosc, inv_cosc)
                                                 : fast_atan2(r, cosc);
        k = c * inv_r;
    }
    return {k * a.x0, k * a.y0};
}

Plane hammer_forward(Projection* p, const double pos[2], const Turned* t, int* status) {
    const Azimuth a = azimuth_of(p, pos, t);
    if (a.cosc < -0.02) *status = -1;
    const double s = a.x0 * a.x0 + a.y0 * a.y0;
    const double k = s == 0.0 ? a.cosc : std::sqrt(2 * (1 - a.cosc) / s);
    return {2 * a.x0 * k, a.y0 * k};
}

// The longitude from the central meridian, within half a turn, and the seam it may cross.
inline double map_longitude(const Projection* p, const double pos[2]) {
    double l = wrap_near(pos[0] - p->rot_centre_ra);
    if (p->mirrored) l = -l;
    return l;
}

inline void note_seam(Projection* p, double l) {
    if (l - p->last_longitude > kPi || l - p->last_longitude < -kPi) p->wrapped = 1;
    p->last_longitude = l;
}

// The conic types: radius rho and angle t about the cone's apex.
inline Plane conic_point(double rho, double t) {
    double st, ct;
    fast_sincos(t, &st, &ct);
    return {rho * st, -rho * ct};
}

Plane equidistant_conic_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = pos[1];
    const double n = p->sin_dec0;
    note_seam(p, l);
    if (n == 0.0) return {l, phi};
    return conic_point(p->cos_dec0 / n + p->rot_centre_dec - phi, n * l);
}

Plane lambert_conformal_conic_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = pos[1];
    const double n = p->sin_dec0;
    note_seam(p, l);
    if (n == 0.0) return {l, phi};
    double sp, cp;
    fast_sincos(phi, &sp, &cp);
    const double iso = sp >= 0 ? fast_log((1 + sp) / cp) : -fast_log((1 - sp) / cp);
    return conic_point(p->type_const_b * fast_exp(-n * iso), n * l);
}

Plane albers_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = pos[1];
    const double n = p->sin_dec0;
    note_seam(p, l);
    if (n == 0.0) return {l, phi};
    double rho = std::sqrt((p->type_const_a - fast_sin(phi)) * p->type_const_b);
    if (n < 0) rho = -rho;
    return conic_point(rho, n * l);
}

Plane polyconic_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = pos[1];
    note_seam(p, l);
    double sp, cp;
    fast_sincos(phi, &sp, &cp);
    if (sp == 0.0) return {l, phi};
    double se, ce;
    fast_sincos(l * sp, &se, &ce);
    const double cot = cp / sp;
    return {cot * se, phi + cot * (1 - ce)};
}

Plane bonne_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = pos[1];
    const double n = p->sin_dec0;
    note_seam(p, l);
    if (n == 0.0) return {l, phi};
    const double rho = p->cos_dec0 / n + p->rot_centre_dec - phi;
    return conic_point(rho, rho != 0.0 ? l * fast_cos(phi) / rho : n * l);
}

// The cylindrical and pseudo-cylindrical types other than the plate carree hold the latitude
// just inside the poles.
inline double held_latitude(double phi) {
    if (phi > kPoleHold) phi = kPoleHold;
    if (phi < -kPoleHold) phi = -kPoleHold;
    return phi;
}

// ln((1 + sin phi) / cos phi), written so that the held southern pole does not round
// 1 + sin phi to zero.
inline double mercator_y(double sp, double cp) {
    return sp >= 0 ? fast_log((1 + sp) / cp) : -fast_log((1 - sp) / cp);
}

Plane equirectangular_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos);
    note_seam(p, l);
    return {p->cos_dec0 * l, pos[1]};
}

Plane sinusoidal_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = held_latitude(pos[1]);
    note_seam(p, l);
    double sp, cp;
    fast_sincos(phi, &sp, &cp);
    return {cp * l, phi};
}

Plane mercator_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = held_latitude(pos[1]);
    note_seam(p, l);
    double sp, cp;
    fast_sincos(phi, &sp, &cp);
    return {p->cos_dec0 * l, p->type_const_b * mercator_y(sp, cp)};
}

Plane miller_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = held_latitude(pos[1] * 0.8);
    note_seam(p, l);
    double sp, cp;
    fast_sincos(phi, &sp, &cp);
    return {p->cos_dec0 * l, p->type_const_b * mercator_y(sp, cp) * 1.25};
}

Plane cylindrical_equal_area_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos), phi = held_latitude(pos[1]);
    note_seam(p, l);
    double sp, cp;
    fast_sincos(phi, &sp, &cp);
    return {p->cos_dec0 * l, sp / p->cos_dec0};
}

Plane mollweide_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos);
    note_seam(p, l);
    double x, y;
    mollweide_point(held_latitude(pos[1]), l, &x, &y);
    return {x / p->type_const_a, y / p->type_const_b};
}

Plane winkel_tripel_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos);
    note_seam(p, l);
    double x, y;
    winkel_point(l, held_latitude(pos[1]), &x, &y);
    return {x, y};
}

// A type number outside the table: the plate carree's longitude with the latitude held.
Plane other_forward(Projection* p, const double pos[2], const Turned*, int*) {
    const double l = map_longitude(p, pos);
    note_seam(p, l);
    return {p->cos_dec0 * l, held_latitude(pos[1])};
}

// The azimuthal inverses: the radial factor k of the point (u, v) gives the direction
// (bx, by, bz) about the chart centre; `far` says the point lies on the far hemisphere.
int azimuth_inverse(const Projection* p, double uu, double v, double k, bool far, double* ra,
                    double* dec) {
    int status = 0;
    const double n = p->sin_dec0, c0 = p->cos_dec0;
    const double bx = k * uu, by = k * v;
    double rad = 1 - bx * bx - by * by;
    if (rad < 0) {
        rad = 0;
        status = -1;
    }
    double bz = std::sqrt(rad);
    if (far) bz = -bz;
    *dec = std::asin(clamp_unit(by * c0 + bz * n));
    const double t = by * n - bz * c0;
    *ra = (bx == 0.0 && t == 0.0) ? p->rot_centre_ra : p->rot_centre_ra + std::atan2(bx, -t);
    return status;
}

int orthographic_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    return azimuth_inverse(p, u, v, 1.0, false, ra, dec);
}

int gnomonic_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    return azimuth_inverse(p, u, v, 1.0 / std::sqrt(1 + (u * u + v * v)), false, ra, dec);
}

int stereographic_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    const double k = 4.0 / ((u * u + v * v) + 4);
    return azimuth_inverse(p, u, v, k, k < 0.5, ra, dec);
}

int azimuthal_equidistant_inverse(const Projection* p, double u, double v, double* ra,
                                  double* dec) {
    const double r2 = u * u + v * v;
    const double r = std::sqrt(r2);
    const double k = r2 == 0.0 ? 1.0 : std::sin(r) / r;
    return azimuth_inverse(p, u, v, k, k < 0.6366197723675814, ra, dec);
}

int hammer_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    const double uu = u / 2;
    const double r2 = uu * uu + v * v;
    double k = 1.0;
    if (r2 != 0.0) {
        double w = 1 - r2 / 2;
        if (w < -1) w = -1;
        k = std::sqrt((1 - w * w) / r2);
    }
    const int status = azimuth_inverse(p, uu, v, k, false, ra, dec);
    *ra = 2 * *ra - p->rot_centre_ra;
    return status;
}

// Mercator and Miller latitude from y over the type's constant.
double mercator_latitude(double vv, double b) {
    const double e = std::exp(2 * vv / b);
    return std::isinf(e) ? kHalfPi : std::asin(clamp_unit((e - 1) / (e + 1)));
}

int equirectangular_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    *dec = v;
    *ra = p->rot_centre_ra + u / p->cos_dec0;
    return 0;
}

int sinusoidal_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    *dec = v;
    *ra = p->rot_centre_ra + u / std::cos(v);
    return 0;
}

int mercator_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    *dec = mercator_latitude(v, p->type_const_b);
    *ra = p->rot_centre_ra + u / p->cos_dec0;
    return 0;
}

int miller_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    *dec = mercator_latitude(0.8 * v, p->type_const_b) * 1.25;
    *ra = p->rot_centre_ra + u / p->cos_dec0;
    return 0;
}

int cylindrical_equal_area_inverse(const Projection* p, double u, double v, double* ra,
                                   double* dec) {
    *dec = std::asin(clamp_unit(p->cos_dec0 * v));
    *ra = p->rot_centre_ra + u / p->cos_dec0;
    return 0;
}

int mollweide_inverse_point(const Projection* p, double u, double v, double* ra, double* dec) {
    double l;
    mollweide_inverse(p->type_const_a * u, p->type_const_b * v, dec, &l);
    *ra = p->rot_centre_ra + l;
    return 0;
}

int winkel_tripel_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    double l;
    const int status = winkel_inverse(u, v, &l, dec) != 0 ? -1 : 0;
    *ra = p->rot_centre_ra + l;
    return status;
}

int polyconic_inverse_point(const Projection* p, double u, double v, double* ra, double* dec) {
    double l;
    const int status = polyconic_inverse(u, v, &l, dec) != 0 ? -1 : 0;
    *ra = p->rot_centre_ra + l;
    return status;
}

// The conic inverses: the apex angle t and radius rho of the point, the latitude from rho
// (per type), and the longitude t / m (m = n; Bonne's from the latitude's parallel).
int conic_inverse(const Projection* p, double u, double v,
                  double (*latitude)(const Projection*, double rho), double* ra, double* dec) {
    const double n = p->sin_dec0;
    if (n == 0.0) {
        *dec = v;
        *ra = p->rot_centre_ra + u;
        return 0;
    }
    double t = std::atan2(u, -v);
    const double rho = std::sqrt(u * u + v * v);
    if (n < 0) t += (t > 0) ? -kPi : kPi;
    *dec = latitude(p, rho);
    double m = n;
    if (p->type == kProjBonne && rho != 0.0) {
        m = std::cos(*dec) / rho;
        if (n < 0) m = -m;
    }
    *ra = p->rot_centre_ra + t / m;
    return 0;
}

double equidistant_latitude(const Projection* p, double rho) {
    const double n = p->sin_dec0, c0 = p->cos_dec0, phi0 = p->rot_centre_dec;
    return n > 0 ? c0 / n + phi0 - rho : c0 / n + phi0 + rho;
}

double lambert_latitude(const Projection* p, double rho) {
    const double e = std::pow(std::fabs(p->type_const_b) / rho, 2 / p->sin_dec0);
    return std::isinf(e) ? kHalfPi : std::asin(clamp_unit((e - 1) / (e + 1)));
}

double albers_latitude(const Projection* p, double rho) {
    return std::asin(clamp_unit(p->type_const_a - rho * rho / p->type_const_b));
}

int equidistant_conic_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    return conic_inverse(p, u, v, equidistant_latitude, ra, dec);
}

int lambert_conformal_conic_inverse(const Projection* p, double u, double v, double* ra,
                                    double* dec) {
    return conic_inverse(p, u, v, lambert_latitude, ra, dec);
}

int albers_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    return conic_inverse(p, u, v, albers_latitude, ra, dec);
}

int bonne_inverse(const Projection* p, double u, double v, double* ra, double* dec) {
    return conic_inverse(p, u, v, equidistant_latitude, ra, dec);
}

struct ProjectionPair {
    Plane (*forward)(Projection* p, const double pos[2], const Turned* turned, int* status);
    int (*inverse)(const Projection* p, double u, double v, double* ra, double* dec);
};

// By type number; entry 0 serves a type number outside the table.
const ProjectionPair kProjectionPairs[] = {
    {other_forward, equidistant_conic_inverse},
    {equirectangular_forward, equirectangular_inverse},               // kProjEquirectangular
    {orthographic_forward, orthographic_inverse},                     // kProjOrthographic
    {gnomonic_forward, gnomonic_inverse},                             // kProjGnomonic
    {stereographic_forward, stereographic_inverse},                   // kProjStereographic
    {azimuthal_equidistant_forward, azimuthal_equidistant_inverse},   // kProjAzimuthalEquidistant
    {sinusoidal_forward, sinusoidal_inverse},                         // kProjSinusoidal
    {mercator_forward, mercator_inverse},                             // kProjMercator
    {mollweide_forward, mollweide_inverse_point},                     // kProjMollweide
    {hammer_forward, hammer_inverse},                                 // kProjHammer
    {miller_forward, miller_inverse},                                 // kProjMiller
    {cylindrical_equal_area_forward, cylindrical_equal_area_inverse}, // kProjCylindricalEqualArea
    {equidistant_conic_forward, equidistant_conic_inverse},           // kProjEquidistantConic
    {lambert_conformal_conic_forward,
     lambert_conformal_conic_inverse},              // kProjLambertConformalConic
    {albers_forward, albers_inverse},               // kProjAlbers
    {polyconic_forward, polyconic_inverse_point},   // kProjPolyconic
    {bonne_forward, bonne_inverse},                 // kProjBonne
    {winkel_tripel_forward, winkel_tripel_inverse}, // kProjWinkelTripel
};

inline const ProjectionPair& pair_of(int type) {
    return kProjectionPairs[type >= kProjEquirectangular && type <= kProjectionTypeCount ? type : 0];
}

} // namespace

double wrap_angle(double a) {
    // Within three half-turns the single subtraction is exact and equals the remainder form.
    if (a >= -kPi && a <= kPi) return a;
    if (a > kPi && a <= 3 * kPi) return a - kTwoPi;
    if (a < -kPi && a >= -3 * kPi) return a + kTwoPi;
    double r = std::fmod(a, kTwoPi);
    if (r > kPi)
        r -= kTwoPi;
    else if (r < -kPi)
        r += kTwoPi;
    return r;
}

double angle_next_to(double a, double b) {
    return b + wrap_angle(a - b);
}

// clamp_coord inline, for the per-point loops of this file.
[[gnu::always_inline]] static inline int clamp_coord_inline(double v) {
    if (v > 32767) return 32767;
    if (v < -32767) return -32767;
    if (v != v) return 0; // NaN: nothing drawable, keep it harmless
    return static_cast<int>(v);
}

int clamp_coord(double v) { return clamp_coord_inline(v); }

// Engine RA (minus the right ascension) -> units of 1e-5 degree holding the right ascension
// itself: 36000000 - RA units. The value is not reduced into one turn, since sky boxes run
// past 0 and 2 pi.
void radec_to_units(int out[2], const double in[2]) {
    out[0] = 36000000 - static_cast<int>(in[0] * 5729577.951308233);
    out[1] = static_cast<int>(in[1] * 5729577.951308233);
}

// Units of 1e-5 degree (right ascension) -> engine RA (minus the right ascension), dec.
void units_to_radec(double out[2], const int in[2]) {
    out[0] = (36000000 - in[0]) * 1.7453292519943294e-07;
    out[1] = in[1] * 1.7453292519943294e-07;
}

void convert_by_matrix(const double (*m)[3], double out[2], const double in[2], int reverse) {
    if (!m) {
        out[0] = in[0];
        out[1] = in[1];
        return;
    }
    rotate_position(m, out, in, reverse);
}

int set_second_rotation(Projection* p, const double m[3][3]) {
    if (m) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p->chart_matrix_copy[i][j] = m[i][j];
        p->chart_matrix = p->chart_matrix_copy;
    } else {
        p->chart_matrix = nullptr;
    }
    return 0;
}

namespace {

using ForwardStep = Plane (*)(Projection*, const double*, const Turned*, int*);

// The type's forward step from the table; a batch of one type names its step instead, so
// that the compiler can put it in the loop.
Plane forward_of_type(Projection* p, const double pos[2], const Turned* t, int* status) {
    return pair_of(p->type).forward(p, pos, t, status);
}

// The direction terms of the azimuthal types (2..5) for a position with a frame or chart
// matrix: the sines and cosines of the converted position, from the turned unit vector
// instead of through the angles; `kept` gives the position's own when not null.
inline void turned_by_matrices(const Projection* p, const double in[2], const PointTrig* kept, Turned* turned) {
    double sb, cb, slon, clon;
    if (kept) {
        sb = kept->sin_dec;
        cb = kept->cos_dec;
        slon = kept->sin_lon;
        clon = kept->cos_lon;
    } else {
        fast_sincos(in[1], &sb, &cb);
        fast_sincos(-in[0], &slon, &clon);
    }
    double v[3] = {cb * clon, cb * slon, sb};
    auto turn = [&v](const double(*m)[3]) {
        const double w0 = m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2];
        const double w1 = m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2];
        const double w2 = m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2];
        v[0] = w0;
        v[1] = w1;
        v[2] = w2;
    };
    if (p->frame_matrix) turn(p->frame_matrix);
    if (p->chart_matrix) turn(p->chart_matrix);
    turned->cp = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    turned->sp = v[2];
    slon = 0.0;
    clon = 1.0;
    if (turned->cp > 0) {
        const double inv = 1.0 / turned->cp;
        slon = v[1] * inv;
        clon = v[0] * inv;
    }
    // L = RA - rot_centre_ra with RA = minus the turned longitude.
    turned->sl = -(slon * p->cos_rot_centre_ra + clon * p->sin_rot_centre_ra);
    turned->cl = clon * p->cos_rot_centre_ra - slon * p->sin_rot_centre_ra;
    if (p->mirrored) turned->sl = -turned->sl;
}

// The direction terms without a matrix, as azimuth_of forms them from the position, with the
// declination's sine and cosine kept.
inline void turned_of_kept(const Projection* p, const double in[2], const PointTrig& kept, Turned* turned) {
    double l = in[0] - p->rot_centre_ra;
    if (p->mirrored) l = -l;
    turned->sp = kept.sin_dec;
    turned->cp = kept.cos_dec;
    fast_sincos(l, &turned->sl, &turned->cl);
}

// turned_of_kept of n points, two at a time (the pair routine gives each lane's sine and
// cosine to the bit).
inline void turned_of_kept_run(const Projection* p, int n, const KeptPoint* points, Turned* turned) {
    int i = 0;
    for (; i + 1 < n; i += 2) {
        double l0 = points[i].pos[0] - p->rot_centre_ra, l1 = points[i + 1].pos[0] - p->rot_centre_ra;
        if (p->mirrored) {
            l0 = -l0;
            l1 = -l1;
        }
        Turned& a = turned[i];
        Turned& b = turned[i + 1];
        a.sp = points[i].trig.sin_dec;
        a.cp = points[i].trig.cos_dec;
        b.sp = points[i + 1].trig.sin_dec;
        b.cp = points[i + 1].trig.cos_dec;
        projection_trig::fast_sincos_pair(l0, l1, &a.sl, &a.cl, &b.sl, &b.cl);
    }
    if (i < n) turned_of_kept(p, points[i].pos, points[i].trig, &turned[i]);
}

// The chart-plane point of a forward step's result.
inline void place_on_chart(const Projection* p, const Plane& plane, double out[2]) {
    double x = plane.x, y = plane.y;
    x *= p->scale;
    y *= p->scale;
    if (p->rotation != 0.0) {
        const double xr = x * p->cos_rot + y * p->sin_rot;
        y = y * p->cos_rot - x * p->sin_rot;
        x = xr;
    }
    out[0] = x + p->offset_x;
    out[1] = y + p->offset_y;
}

// project_point, with the sines and cosines of the position taken from `kept` when given
// (point_trig's values of the same position: the same numbers, so the same result).
template <ForwardStep Forward = forward_of_type>
inline int project_with(Projection* p, double out[2], const double in[2], const PointTrig* kept) {
    p->wrapped = 0;
    if (p->linear_scale != 0.0) {
        out[0] = in[0] / p->linear_scale + p->view_x1 / 2;
        out[1] = p->view_y1 / 2 + 1.2 * in[1] / p->linear_scale;
        return 0;
    }
    const int type = p->type;
    double pos[2] = {in[0], in[1]};
    Turned turned;
    const Turned* have = nullptr;
    const bool azimuthal = is_azimuthal_type(type);
    if (p->frame_matrix || p->chart_matrix) {
        if (azimuthal) {
            turned_by_matrices(p, in, kept, &turned);
            have = &turned;
        } else {
            if (p->frame_matrix) rotate_position(p->frame_matrix, pos, pos, 0);
            if (p->chart_matrix) rotate_position(p->chart_matrix, pos, pos, 0);
        }
    } else if (kept && azimuthal) {
        turned_of_kept(p, in, *kept, &turned);
        have = &turned;
    }
    int status = 0;
    place_on_chart(p, Forward(p, pos, have, &status), out);
    return status;
}

// project_kept_points for an azimuthal type whose forward step is Forward: the direction
// terms of a run of points first, then their steps, so that the points of a run overlap in
// the processor instead of each waiting on its own chain of sine, division and scale.
#if defined(__SSE2__)
// stereographic_forward and place_on_chart of two points in the two lanes of an SSE2
// register: the same operations in the same order per lane, so each result is the one-at-a-
// time step's to the bit. False (nothing written) when either point lies where the step
// takes its far-side branch.
inline bool stereographic_pair(const Projection* p, const Turned* t, double* xy, int* status) {
    const __m128d sp = _mm_set_pd(t[1].sp, t[0].sp), cp = _mm_set_pd(t[1].cp, t[0].cp);
    const __m128d sl = _mm_set_pd(t[1].sl, t[0].sl), cl = _mm_set_pd(t[1].cl, t[0].cl);
    const __m128d n = _mm_set1_pd(p->sin_dec0), c0 = _mm_set1_pd(p->cos_dec0);
    const __m128d cosc = _mm_add_pd(_mm_mul_pd(sp, n), _mm_mul_pd(_mm_mul_pd(cp, c0), cl));
    if (_mm_movemask_pd(_mm_cmpge_pd(cosc, _mm_set1_pd(-0.9))) != 3) return false;
    const __m128d x0 = _mm_mul_pd(cp, sl);
    const __m128d y0 = _mm_sub_pd(_mm_mul_pd(sp, c0), _mm_mul_pd(_mm_mul_pd(cp, n), cl));
    const __m128d k = _mm_div_pd(_mm_set1_pd(2.0), _mm_add_pd(_mm_set1_pd(1.0), cosc));
    const __m128d scale = _mm_set1_pd(p->scale);
    __m128d x = _mm_mul_pd(_mm_mul_pd(k, x0), scale);
    __m128d y = _mm_mul_pd(_mm_mul_pd(k, y0), scale);
    if (p->rotation != 0.0) {
        const __m128d cr = _mm_set1_pd(p->cos_rot), sr = _mm_set1_pd(p->sin_rot);
        const __m128d xr = _mm_add_pd(_mm_mul_pd(x, cr), _mm_mul_pd(y, sr));
        y = _mm_sub_pd(_mm_mul_pd(y, cr), _mm_mul_pd(x, sr));
        x = xr;
    }
    x = _mm_add_pd(x, _mm_set1_pd(p->offset_x));
    y = _mm_add_pd(y, _mm_set1_pd(p->offset_y));
    _mm_storeu_pd(xy, _mm_unpacklo_pd(x, y));
    _mm_storeu_pd(xy + 2, _mm_unpackhi_pd(x, y));
    const int far = _mm_movemask_pd(_mm_cmplt_pd(cosc, _mm_set1_pd(-0.6)));
    status[0] = (far & 1) ? -1 : 0;
    status[1] = (far & 2) ? -1 : 0;
    return true;
}
#endif

template <ForwardStep Forward>
void project_kept_run(Projection* p, int n, const KeptPoint* points, double* xy, int* status) {
    constexpr int kRun = 64;
    Turned turned[kRun];
    const bool matrices = p->frame_matrix || p->chart_matrix;
    for (int first = 0; first < n; first += kRun) {
        const int m = n - first < kRun ? n - first : kRun;
        const KeptPoint* run = points + first;
        if (matrices)
            for (int i = 0; i < m; ++i) turned_by_matrices(p, run[i].pos, &run[i].trig, &turned[i]);
        else
            turned_of_kept_run(p, m, run, turned);
        int i = 0;
#if defined(__SSE2__)
        if constexpr (Forward == stereographic_forward)
            for (; i + 1 < m; i += 2)
                if (!stereographic_pair(p, &turned[i], xy + 2 * (first + i), status + first + i)) break;
#endif
        for (; i < m; ++i) {
            int st = 0;
            const Plane plane = Forward(p, run[i].pos, &turned[i], &st);
            place_on_chart(p, plane, xy + 2 * (first + i));
            status[first + i] = st;
        }
    }
    p->wrapped = 0;
}

} // namespace

int project_point(Projection* p, double out[2], const double in[2]) {
    return project_with(p, out, in, nullptr);
}

void point_trig(const double in[2], PointTrig* out) {
    fast_sincos(in[1], &out->sin_dec, &out->cos_dec);
    fast_sincos(-in[0], &out->sin_lon, &out->cos_lon);
}

int project_point_trig(Projection* p, double out[2], const double in[2], const PointTrig& trig) {
    return project_with(p, out, in, &trig);
}

int unproject_point(const Projection* p, double out[2], const double in[2]) {
    if (p->linear_scale != 0.0) {
        out[0] = (in[0] - p->view_x1 / 2) * p->linear_scale;
        out[1] = (in[1] - p->view_y1 / 2) * p->linear_scale * 0.8333333333333334;
        return 0;
    }
    double u = in[0] - p->offset_x, v = in[1] - p->offset_y;
    if (p->rotation != 0.0) {
        const double ur = u * p->cos_rot - v * p->sin_rot;
        v = v * p->cos_rot + u * p->sin_rot;
        u = ur;
    }
    u /= p->scale;
    v /= p->scale;
    if (p->mirrored) u = -u;
    double pos[2];
    const int status = pair_of(p->type).inverse(p, u, v, &pos[0], &pos[1]);
    if (p->chart_matrix) rotate_position(p->chart_matrix, pos, pos, 1);
    if (p->frame_matrix) rotate_position(p->frame_matrix, pos, pos, 1);
    if (p->chart_matrix || p->frame_matrix) pos[0] = angle_next_to(pos[0], p->centre_ra);
    out[0] = pos[0];
    out[1] = pos[1];
    return status;
}

// Fills box_ra_min .. box_dec_max from the current view (called by prepare_projection).
static void compute_sky_box(Projection* p) {
    double pos[2];
    const double corner[2] = {p->view_x0, p->view_y0};
    unproject_point(p, pos, corner);
    p->box_ra_min = p->box_ra_max = pos[0];
    p->box_dec_min = p->box_dec_max = pos[1];
    for (int i = 0; i <= 6; ++i) {
        for (int j = 0; j <= 6; ++j) {
            const double xy[2] = {p->view_x0 + (p->view_x1 - p->view_x0) * i / 6,
                                  p->view_y0 + (p->view_y1 - p->view_y0) * j / 6};
            unproject_point(p, pos, xy);
            if (pos[0] > p->box_ra_max) p->box_ra_max = pos[0];
            if (pos[0] < p->box_ra_min) p->box_ra_min = pos[0];
            if (pos[1] > p->box_dec_max) p->box_dec_max = pos[1];
            if (pos[1] < p->box_dec_min) p->box_dec_min = pos[1];
        }
    }
    for (int pole = 0; pole < 2; ++pole) {
        const double sky[2] = {0.0, pole == 0 ? -kHalfPi : kHalfPi};
        double xy[2];
        if (project_point(p, xy, sky) == 0 && xy[0] > p->view_x0 && xy[0] < p->view_x1 &&
            xy[1] > p->view_y0 && xy[1] < p->view_y1) {
            if (pole == 0)
                p->box_dec_min = -kHalfPi;
            else
                p->box_dec_max = kHalfPi;
            p->box_ra_min = p->centre_ra - kPi;
            p->box_ra_max = p->centre_ra + kPi;
        }
    }
    if (p->box_ra_max - p->box_ra_min > 5.497787143782138) {
        p->box_ra_min = p->centre_ra - kPi;
        p->box_ra_max = p->centre_ra + kPi;
    }
}

int prepare_projection(Projection* p) {
    p->last_longitude = 0.0;
    if (p->linear_scale != 0.0) {
        p->box_ra_min = -kPi;
        p->box_ra_max = kPi;
        p->box_dec_min = -kHalfPi;
        p->box_dec_max = kHalfPi;
        return 0;
    }
    double centre[2] = {p->centre_ra, p->centre_dec};
    convert_by_matrix(p->chart_matrix, centre, centre, 0);
    p->rot_centre_ra = centre[0];
    p->rot_centre_dec = centre[1];
    p->sin_rot_centre_ra = std::sin(p->rot_centre_ra);
    p->cos_rot_centre_ra = std::cos(p->rot_centre_ra);
    if (p->type == kProjHammer) {
        p->cos_dec0 = 1.0;
        p->sin_dec0 = 0.0;
    } else {
        p->cos_dec0 = std::cos(p->rot_centre_dec);
        p->sin_dec0 = std::sin(p->rot_centre_dec);
    }
    p->cos_rot = std::cos(p->rotation);
    p->sin_rot = std::sin(p->rotation);
    if (p->mirrored) p->sin_rot = -p->sin_rot;
    const double n = p->sin_dec0, c0 = p->cos_dec0, phi0 = p->rot_centre_dec;
    switch (p->type) {
    case kProjMercator:
        p->type_const_b = c0;
        break;
    case kProjMollweide: {
        double x1, y1, x2, y2;
        mollweide_point(phi0, 1e-5, &x1, &y1);
        mollweide_point(phi0 + 1e-5, 0.0, &x2, &y2);
        p->type_const_a = x1 / (c0 * 1e-5);
        p->type_const_b = (y2 - y1) * 99999.99999999999;
        // A chart centred exactly on a pole has no finite across-scale; keep the
        // unscaled Mollweide there rather than dividing by zero.
        if (!std::isfinite(p->type_const_a) || p->type_const_a == 0.0) p->type_const_a = 1.0;
        if (!std::isfinite(p->type_const_b) || p->type_const_b == 0.0) p->type_const_b = 1.0;
        break;
    }
    case kProjMiller:
        p->type_const_b = std::cos(0.8 * phi0);
        break;
    case kProjLambertConformalConic:
        if (n != 0.0) p->type_const_b = (c0 / n) * std::pow((1 + n) / c0, n);
        break;
    case kProjAlbers:
        if (n != 0.0) {
            p->type_const_a = n + c0 * c0 / (2 * n);
            p->type_const_b = 2 / n;
        }
        break;
    default:
        break;
    }
    p->offset_x = 0.0;
    p->offset_y = 0.0;
    const double(*frame)[3] = p->frame_matrix;
    p->frame_matrix = nullptr;
    double xy[2];
    const double c[2] = {p->centre_ra, p->centre_dec};
    project_point(p, xy, c);
    p->frame_matrix = frame;
    p->offset_x = p->centre_x - xy[0];
    p->offset_y = p->centre_y - xy[1];
    compute_sky_box(p);
    return 0;
}

int sky_to_pixel(ChartState* chart, const double pos[2], int* px, int* py) {
    double xy[2];
    const int status = project_point(&chart->projection, xy, pos);
    *px = clamp_coord_inline(xy[0]);
    *py = clamp_coord_inline(chart->height_px - xy[1]);
    return status;
}

void project_kept_points(Projection* p, int n, const KeptPoint* points, double* xy, int* status) {
    switch (p->linear_scale != 0.0 ? 0 : p->type) {
    case kProjOrthographic: project_kept_run<orthographic_forward>(p, n, points, xy, status); break;
    case kProjGnomonic: project_kept_run<gnomonic_forward>(p, n, points, xy, status); break;
    case kProjStereographic: project_kept_run<stereographic_forward>(p, n, points, xy, status); break;
    case kProjAzimuthalEquidistant: project_kept_run<azimuthal_equidistant_forward>(p, n, points, xy, status); break;
    default:
        for (int i = 0; i < n; ++i) status[i] = project_with(p, xy + 2 * i, points[i].pos, &points[i].trig);
        break;
    }
}

void keep_point(const double pos[2], KeptPoint* out) {
    out->pos[0] = pos[0];
    out->pos[1] = pos[1];
    point_trig(pos, &out->trig);
}

void sky_to_pixels_kept(ChartState* chart, int n, const KeptPoint* points, int* px, int* py, int* status) {
    constexpr int kRun = 256;
    double xy[2 * kRun];
    const double height = chart->height_px;
    for (int first = 0; first < n; first += kRun) {
        const int m = n - first < kRun ? n - first : kRun;
        project_kept_points(&chart->projection, m, points + first, xy, status + first);
        for (int i = 0; i < m; ++i) {
            px[first + i] = clamp_coord_inline(xy[2 * i]);
            py[first + i] = clamp_coord_inline(height - xy[2 * i + 1]);
        }
    }
}

int sky_to_pixel_trig(ChartState* chart, const double pos[2], const PointTrig& trig, int* px, int* py) {
    double xy[2];
    const int status = project_point_trig(&chart->projection, xy, pos, trig);
    *px = clamp_coord_inline(xy[0]);
    *py = clamp_coord_inline(chart->height_px - xy[1]);
    return status;
}
