// The Galilean satellites of Jupiter: the lower-accuracy theory of Meeus's "Astronomical
// Algorithms" (chapter 44): mean longitudes counted from the direction of the Earth as seen
// from Jupiter, the largest perturbations, and circular radii. The satellites are placed in
// Jupiter's equator plane around the pole of the body-orientation model, so the result is a
// planet-centred vector rather than Meeus's apparent X and Y. Within 0.4 Jupiter radii of the
// high-accuracy theory, 0.1 across the line of sight.
#include <cmath>

#include "ephemkit/ephemkit.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

double sind(double d) {
    return std::sin(d * kDeg);
}
double cosd(double d) {
    return std::cos(d * kDeg);
}

} // namespace

int galilean_moons(double td, double out[4][3]) {
    for (int i = 0; i < 4; ++i) out[i][0] = out[i][1] = out[i][2] = 0.0;
    if (!std::isfinite(td)) return -1;
    const double d = td - 2451545.0;
    const double v = 172.74 + 0.00111588 * d;
    const double m = 357.529 + 0.9856003 * d;
    const double n = 20.020 + 0.0830853 * d + 0.329 * sind(v);
    const double j = 66.115 + 0.9025179 * d - 0.329 * sind(v);
    const double a = 1.915 * sind(m) + 0.020 * sind(2 * m);
    const double b = 5.555 * sind(n) + 0.168 * sind(2 * n);
    const double k = j + a - b;
    const double r_earth = 1.00014 - 0.01671 * cosd(m) - 0.00014 * cosd(2 * m);
    const double r_jup = 5.20872 - 0.25208 * cosd(n) - 0.00611 * cosd(2 * n);
    const double delta = std::sqrt(r_jup * r_jup + r_earth * r_earth - 2 * r_jup * r_earth * cosd(k));
    const double psi = std::asin(r_earth / delta * sind(k)) / kDeg; // Sun-Jupiter-Earth angle
    const double lambda = 34.35 + 0.083091 * d + 0.329 * sind(v) + b; // Jupiter, heliocentric

    // Mean longitudes from the Earth's direction, and the largest perturbations.
    double u[4] = {163.8069 + 203.4058646 * d + psi - b, 358.4140 + 101.2916335 * d + psi - b,
                   5.7176 + 50.2345180 * d + psi - b, 224.8092 + 21.4879800 * d + psi - b};
    const double g = 331.18 + 50.310482 * d, h = 87.45 + 21.569231 * d;
    const double d12 = 2 * (u[0] - u[1]), d23 = 2 * (u[1] - u[2]);
    u[0] += 0.473 * sind(d12);
    u[1] += 1.065 * sind(d23);
    u[2] += 0.165 * sind(g);
    u[3] += 0.843 * sind(h);
    const double r[4] = {5.9054 - 0.0244 * cosd(d12), 9.3966 - 0.0882 * cosd(d23),
                         14.9883 - 0.0216 * cosd(g), 26.3627 - 0.1939 * cosd(h)};

    // Directions in the ecliptic and equinox of date: Jupiter's pole (from its orientation
    // model, J2000 equatorial) and the Earth seen from Jupiter, in the plane of the ecliptic.
    const double t = d / 36525.0;
    double pm[3][3], pole[3], p[3][3];
    body_orientation_matrix(5, 0, td - delta_t(td) / 86400.0, pm);
    precession_matrix(p, 2000.0, 2000.0 + 100.0 * t);
    rotate_by_matrix(p, pm[2], pole);
    rotate_about_axis(pole, -mean_obliquity(t), 0);
    const double earth_lon = (lambda + 180.0 - psi) * kDeg;
    double e[3] = {std::cos(earth_lon), std::sin(earth_lon), 0.0};
    const double along = e[0] * pole[0] + e[1] * pole[1] + e[2] * pole[2];
    for (int c = 0; c < 3; ++c) e[c] -= along * pole[c];
    const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    for (double& x : e) x /= len;
    double q[3];
    cross_product(q, pole, e); // 90 degrees on in the prograde sense
    for (int i = 0; i < 4; ++i) {
        const double cu = cosd(u[i]), su = sind(u[i]);
        for (int c = 0; c < 3; ++c) out[i][c] = r[i] * (cu * e[c] + su * q[c]);
    }
    return 0;
}
