// The Galilean satellites of Jupiter on the precessing ellipses of JPL's mean orbital elements
// (epoch 1997 Jan 16.0 TT, local Laplace planes; JPL Solar System Dynamics, "Planetary
// Satellite Mean Orbital Parameters"). Io's and Europa's eccentricities are forced by the
// Laplace resonance: their pericentres follow the conjunctions with the next satellite out and
// so regress, at 2 n2 - n1 = 2 n3 - n2 = 0.7395 degrees a day, and the tabled precession
// periods of their arguments of pericentre (1.625 and 1.394 years) are periods of regression
// (with the nodes' regression they give that rate back); the pericentres of Ganymede and
// Callisto advance. So placed, against JPL's satellite ephemerides over 2000-2030: Io within
// 0.003, Europa 0.015, Ganymede 0.03 and Callisto 0.015 Jupiter radii (Meeus's lower-accuracy
// theory, which this replaces for Io and Europa, left Europa 0.08 off).
#include <cmath>

#include "ephemkit/ephemkit.h"
#include "ephemkit/satellite_ellipse.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kJupiterRadiusKm = 0.0004773506311964917 * kAuKm; // the output unit

// JPL's mean elements: a (km) e w M i node (degrees), n (the rate of the mean longitude,
// degrees a day), the precession periods of the argument of pericentre and of the node in
// years, the Laplace pole (ICRF degrees). w_years > 0 is an advancing argument of pericentre,
// < 0 a regressing one; the node always regresses.
SatelliteEllipse mean_ellipse(int number, double a, double e, double w, double m, double i,
                              double node, double n, double w_years, double node_years,
                              double pole_ra, double pole_dec) {
    const double w_rate = 360.0 / (w_years * 365.25), node_rate = -360.0 / (node_years * 365.25);
    return {number, 2450464.5, a, e, i, node, w, m, n - w_rate - node_rate, w_rate, node_rate,
            pole_ra, pole_dec};
}
const SatelliteEllipse kMoons[4] = {
    mean_ellipse(501, 421800.0, 0.0041, 84.129, 342.021, 0.036, 43.977, 203.4889583, -1.625,
                 7.420, 268.057, 64.495),
    mean_ellipse(502, 671100.0, 0.0094, 88.970, 171.016, 0.466, 219.106, 101.3747242, -1.394,
                 30.184, 268.084, 64.506),
    mean_ellipse(503, 1070400.0, 0.0013, 192.417, 317.540, 0.177, 63.552, 50.3176072, 63.549,
                 132.654, 268.168, 64.543),
    mean_ellipse(504, 1882700.0, 0.0074, 52.643, 181.408, 0.192, 298.848, 21.5710728, 205.75,
                 338.82, 268.639, 64.749),
};

} // namespace

int galilean_moons(double td, double out[4][3]) {
    for (int i = 0; i < 4; ++i) out[i][0] = out[i][1] = out[i][2] = 0.0;
    if (!std::isfinite(td)) return -1;
    // J2000 equator -> equator of date -> ecliptic of date.
    const double t = (td - kJ2000) / kDaysPerJulianCentury;
    double p[3][3];
    precession_matrix(p, 2000.0, 2000.0 + 100.0 * t);
    for (int i = 0; i < 4; ++i) {
        double v[3];
        satellite_ellipse_position(kMoons[i], td, v);
        rotate_by_matrix(p, v, out[i]);
        rotate_about_axis(out[i], -mean_obliquity(t), 0);
        for (double& x : out[i]) x /= kJupiterRadiusKm;
    }
    return 0;
}
