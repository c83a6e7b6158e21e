// The Galilean satellites of Jupiter. Io and Europa: the lower-accuracy theory of Meeus's
// "Astronomical Algorithms" (chapter 44): mean longitudes counted from the direction of the
// Earth as seen from Jupiter, the largest perturbations, and circular radii, placed in
// Jupiter's equator plane around the pole of the body-orientation model, so the result is a
// planet-centred vector rather than Meeus's apparent X and Y. Ganymede and Callisto, which
// that theory leaves 0.07 and 0.11 Jupiter radii off, move on the precessing ellipses of
// JPL's mean orbital elements (epoch 1997 Jan 16.0 TT, local Laplace planes; JPL Solar
// System Dynamics, "Planetary Satellite Mean Orbital Parameters"), within 0.02 radii of JPL's
// satellite ephemerides over 2005-2015; the Laplace resonance keeps Io and Europa off such
// ellipses. Against JPL's ephemerides: Io within 0.03, Europa 0.08 radii.
#include <cmath>

#include "ephemkit/ephemkit.h"
#include "ephemkit/satellite_ellipse.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

double sind(double d) {
    return std::sin(d * kDeg);
}
double cosd(double d) {
    return std::cos(d * kDeg);
}

constexpr double kJupiterRadiusKm = 0.0004773506311964917 * 149597870.691; // the output unit

// JPL's mean elements of Ganymede and Callisto: a e w M i node n (the rate of the mean
// longitude, degrees a day), periods of pericentre and node in years, the Laplace pole.
SatelliteEllipse mean_ellipse(int number, double a, double e, double w, double m, double i,
                              double node, double n, double w_years, double node_years,
                              double pole_ra, double pole_dec) {
    const double w_rate = 360.0 / (w_years * 365.25), node_rate = -360.0 / (node_years * 365.25);
    return {number, 2450464.5, a, e, i, node, w, m, n - w_rate - node_rate, w_rate, node_rate,
            pole_ra, pole_dec};
}
const SatelliteEllipse kOuterMoons[2] = {
    mean_ellipse(503, 1070400.0, 0.0013, 192.417, 317.540, 0.177, 63.552, 50.3176072, 63.549,
                 132.654, 268.168, 64.543),
    mean_ellipse(504, 1882700.0, 0.0074, 52.643, 181.408, 0.192, 298.848, 21.5710728, 205.75,
                 338.82, 268.639, 64.749),
};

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

    // Mean longitudes of Io and Europa from the Earth's direction (Ganymede's for Europa's
    // perturbation), and the largest perturbations.
    double u[2] = {163.8069 + 203.4058646 * d + psi - b, 358.4140 + 101.2916335 * d + psi - b};
    const double u3 = 5.7176 + 50.2345180 * d + psi - b;
    const double d12 = 2 * (u[0] - u[1]), d23 = 2 * (u[1] - u3);
    u[0] += 0.473 * sind(d12);
    u[1] += 1.065 * sind(d23);
    const double r[2] = {5.9054 - 0.0244 * cosd(d12), 9.3966 - 0.0882 * cosd(d23)};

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
    for (int i = 0; i < 2; ++i) {
        const double cu = cosd(u[i]), su = sind(u[i]);
        for (int c = 0; c < 3; ++c) out[i][c] = r[i] * (cu * e[c] + su * q[c]);
    }
    // Ganymede and Callisto: J2000 equator -> equator of date -> ecliptic of date.
    for (int i = 2; i < 4; ++i) {
        double v[3];
        satellite_ellipse_position(kOuterMoons[i - 2], td, v);
        rotate_by_matrix(p, v, out[i]);
        rotate_about_axis(out[i], -mean_obliquity(t), 0);
        for (double& x : out[i]) x /= kJupiterRadiusKm;
    }
    return 0;
}
