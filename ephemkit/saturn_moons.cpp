// The eight major satellites of Saturn (Mimas, Enceladus, Tethys, Dione, Rhea, Titan, Hyperion,
// Iapetus): Dourneau's theory as Meeus's "Astronomical Algorithms" (chapter 46) gives it. Each
// satellite's longitude, orbital inclination and node on Saturn's equator and its radius come
// from mean elements and the largest perturbations; the orbit is then laid into the ecliptic
// and equinox of B1950 through Saturn's equator of that frame (inclination 28.0817 degrees,
// node 168.8112 degrees) and precessed to the ecliptic of date. Meeus's last steps, which turn
// the vector into apparent X and Y across the line of sight, are the chart's own business.
#include <cmath>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

// The theory's radii are in Saturn's equatorial radius.
constexpr double kSaturnRadiusAu = 60268.0 / kAuKm;
// B1950.0 as a Julian date and as a Julian epoch year.
constexpr double kB1950 = 2433282.4235;

double sind(double d) {
    return std::sin(d * kDegToRad);
}
double cosd(double d) {
    return std::cos(d * kDegToRad);
}
double atan2d(double y, double x) {
    return std::atan2(y, x) / kDegToRad;
}

// The time arguments and the slowly moving angles every satellite shares (degrees).
struct SaturnArguments {
    double t1, t2, t4, t5, t6, t7, t8, t9, t10, t11;
    double w0, w1, w2, w3, w4, w5, w6, w7, w8;
    double s1, c1;
    double e1;
};

SaturnArguments saturn_arguments(double td) {
    SaturnArguments a;
    a.t1 = td - 2411093.0;
    a.t2 = a.t1 / 365.25;
    const double t3 = (td - 2433282.423) / 365.25 + 1950.0;
    a.t4 = td - 2411368.0;
    a.t5 = a.t4 / 365.25;
    a.t6 = td - 2415020.0;
    a.t7 = a.t6 / kDaysPerJulianCentury;
    a.t8 = a.t6 / 365.25;
    a.t9 = (td - 2442000.5) / 365.25;
    a.t10 = td - 2409786.0;
    a.t11 = a.t10 / kDaysPerJulianCentury;
    a.w0 = 5.095 * (t3 - 1866.39);
    a.w1 = 74.4 + 32.39 * a.t2;
    a.w2 = 134.3 + 92.62 * a.t2;
    a.w3 = 42.0 - 0.5118 * a.t5;
    a.w4 = 276.59 + 0.5118 * a.t5;
    a.w5 = 267.2635 + 1222.1136 * a.t7;
    a.w6 = 175.4762 + 1221.5515 * a.t7;
    a.w7 = 2.4891 + 0.002435 * a.t7;
    a.w8 = 113.35 - 0.2597 * a.t7;
    a.s1 = sind(28.0817);
    a.c1 = cosd(28.0817);
    a.e1 = 0.05589 - 0.000346 * a.t7;
    return a;
}

// A satellite's place in its orbit: longitude along the orbit lambda, inclination gamma and
// node omega on Saturn's B1950 equator (degrees), radius r (Saturn radii).
struct OrbitPlace {
    double lambda, gamma, omega, r;
};

// The outer satellites' elements are referred to the B1950 ecliptic: mean longitude, the
// longitude of the pericentre, the node and inclination on the ecliptic (degrees), the
// eccentricity and the semi-major axis (Saturn radii). This solves the equation of the centre
// and refers the orbit to Saturn's equator as the inner satellites' are.
OrbitPlace place_from_ecliptic_elements(const SaturnArguments& s, double e, double mean_longitude,
                                       double pericentre, double node, double inclination,
                                       double axis) {
    const double m = (mean_longitude - pericentre) * kDegToRad;
    const double e2 = e * e, e3 = e2 * e, e4 = e3 * e, e5 = e4 * e;
    const double c = ((2.0 * e - 0.25 * e3 + 0.0520833333 * e5) * std::sin(m) +
                      (1.25 * e2 - 0.458333333 * e4) * std::sin(2.0 * m) +
                      (1.083333333 * e3 - 0.671875 * e5) * std::sin(3.0 * m) +
                      1.072917 * e4 * std::sin(4.0 * m) + 1.142708 * e5 * std::sin(5.0 * m)) /
                     kDegToRad;
    OrbitPlace p;
    p.r = axis * (1.0 - e2) / (1.0 + e * std::cos(m + c * kDegToRad));
    const double g = node - 168.8112;
    const double a1 = sind(inclination) * sind(g);
    const double a2 = s.c1 * sind(inclination) * cosd(g) - s.s1 * cosd(inclination);
    p.gamma = std::asin(std::hypot(a1, a2)) / kDegToRad;
    const double u = atan2d(a1, a2);
    p.omega = 168.8112 + u;
    const double h = s.c1 * sind(inclination) - s.s1 * cosd(inclination) * cosd(g);
    const double psi = atan2d(s.s1 * sind(g), h);
    p.lambda = mean_longitude + c + u - g - psi;
    return p;
}

OrbitPlace mimas(const SaturnArguments& s) {
    const double l = 127.64 + 381.994497 * s.t1 - 43.57 * sind(s.w0) - 0.720 * sind(3.0 * s.w0) -
                     0.02144 * sind(5.0 * s.w0);
    const double m = l - (106.1 + 365.549 * s.t2);
    const double c = 2.18287 * sind(m) + 0.025988 * sind(2.0 * m) + 0.00043 * sind(3.0 * m);
    return {l + c, 1.563, 54.5 - 365.072 * s.t2, 3.06879 / (1.0 + 0.01905 * cosd(m + c))};
}

OrbitPlace enceladus(const SaturnArguments& s) {
    const double l = 200.317 + 262.7319002 * s.t1 + 0.25667 * sind(s.w1) + 0.20883 * sind(s.w2);
    const double m = l - (309.107 + 123.44121 * s.t2);
    const double c = 0.55577 * sind(m) + 0.00168 * sind(2.0 * m);
    return {l + c, 0.0262, 348.0 - 151.95 * s.t2, 3.94118 / (1.0 + 0.00485 * cosd(m + c))};
}

OrbitPlace tethys(const SaturnArguments& s) {
    const double l = 285.306 + 190.69791226 * s.t1 + 2.063 * sind(s.w0) +
                     0.03409 * sind(3.0 * s.w0) + 0.001015 * sind(5.0 * s.w0);
    return {l, 1.0976, 111.33 - 72.2441 * s.t2, 4.880998};
}

OrbitPlace dione(const SaturnArguments& s) {
    const double l = 254.712 + 131.53493193 * s.t1 - 0.0215 * sind(s.w1) - 0.01733 * sind(s.w2);
    const double m = l - (174.8 + 30.820 * s.t2);
    const double c = 0.24717 * sind(m) + 0.00033 * sind(2.0 * m);
    return {l + c, 0.0139, 232.0 - 30.27 * s.t2, 6.24871 / (1.0 + 0.002157 * cosd(m + c))};
}

OrbitPlace rhea(const SaturnArguments& s) {
    const double p1 = 342.7 + 10.057 * s.t2;
    const double a1 = 0.000265 * sind(p1) + 0.001 * sind(s.w4);
    const double a2 = 0.000265 * cosd(p1) + 0.001 * cosd(s.w4);
    const double e = std::hypot(a1, a2);
    const double pericentre = atan2d(a1, a2);
    const double n = 345.0 - 10.057 * s.t2;
    const double mean_longitude = 359.244 + 79.6900472 * s.t1 + 0.086754 * sind(n);
    const double inclination = 28.0362 + 0.346898 * cosd(n) + 0.01930 * cosd(s.w3);
    const double node = 168.8034 + 0.736936 * sind(n) + 0.041 * sind(s.w3);
    return place_from_ecliptic_elements(s, e, mean_longitude, pericentre, node, inclination,
                                        8.725924);
}

OrbitPlace titan(const SaturnArguments& s) {
    const double l = 261.1582 + 22.57697855 * s.t4 + 0.074025 * sind(s.w3);
    const double i1 = 27.45141 + 0.295999 * cosd(s.w3);
    const double node1 = 168.66925 + 0.628808 * sind(s.w3);
    const double a1 = sind(s.w7) * sind(node1 - s.w8);
    const double a2 = cosd(s.w7) * sind(i1) - sind(s.w7) * cosd(i1) * cosd(node1 - s.w8);
    const double g0 = 102.8623;
    const double psi = atan2d(a1, a2);
    const double sh = std::hypot(a1, a2);
    double g = s.w4 - node1 - psi;
    double pericentre1 = 0.0;
    for (int k = 0; k < 3; ++k) {
        pericentre1 = s.w4 + 0.37515 * (sind(2.0 * g) - sind(2.0 * g0));
        g = pericentre1 - node1 - psi;
    }
    const double e1 = 0.029092 + 0.00019048 * (cosd(2.0 * g) - cosd(2.0 * g0));
    const double q = 2.0 * (s.w5 - pericentre1);
    const double b1 = sind(i1) * sind(node1 - s.w8);
    const double b2 = cosd(s.w7) * sind(i1) * cosd(node1 - s.w8) - sind(s.w7) * cosd(i1);
    const double theta = atan2d(b1, b2) + s.w8;
    const double e = e1 + 0.002778797 * e1 * cosd(q);
    const double pericentre = pericentre1 + 0.159215 * sind(q);
    const double u = 2.0 * s.w5 - 2.0 * theta + psi;
    const double h = 0.9375 * e1 * e1 * sind(q) + 0.1875 * sh * sh * sind(2.0 * (s.w5 - theta));
    const double mean_longitude =
        l - 0.254744 * (s.e1 * sind(s.w6) + 0.75 * s.e1 * s.e1 * sind(2.0 * s.w6) + h);
    const double inclination = i1 + 0.031843 * sh * cosd(u);
    const double node = node1 + 0.031843 * sh * sind(u) / sind(i1);
    return place_from_ecliptic_elements(s, e, mean_longitude, pericentre, node, inclination,
                                        20.216193);
}

OrbitPlace hyperion(const SaturnArguments& s) {
    const double eta = 92.39 + 0.5621071 * s.t6;
    const double zeta = 148.19 - 19.18 * s.t8;
    const double theta = 184.8 - 35.41 * s.t9;
    const double theta1 = theta - 7.5;
    const double as = 176.0 + 12.22 * s.t8;
    const double bs = 8.0 + 24.44 * s.t8;
    const double cs = bs + 5.0;
    const double pericentre0 = 69.898 - 18.67088 * s.t8;
    const double phi = 2.0 * (pericentre0 - s.w5);
    const double chi = 94.9 - 2.292 * s.t8;
    const double axis = 24.50601 - 0.08686 * cosd(eta) - 0.00166 * cosd(zeta + eta) +
                        0.00175 * cosd(zeta - eta);
    const double e = 0.103458 - 0.004099 * cosd(eta) - 0.000167 * cosd(zeta + eta) +
                     0.000235 * cosd(zeta - eta) + 0.02303 * cosd(zeta) - 0.00212 * cosd(2.0 * zeta) +
                     0.000151 * cosd(3.0 * zeta) + 0.00013 * cosd(phi);
    const double pericentre = pericentre0 + 0.15648 * sind(chi) - 0.4457 * sind(eta) -
                              0.2657 * sind(zeta + eta) - 0.3573 * sind(zeta - eta) -
                              12.872 * sind(zeta) + 1.668 * sind(2.0 * zeta) -
                              0.2419 * sind(3.0 * zeta) - 0.07 * sind(phi);
    const double mean_longitude =
        177.047 + 16.91993829 * s.t6 + 0.15648 * sind(chi) + 9.142 * sind(eta) +
        0.007 * sind(2.0 * eta) - 0.014 * sind(3.0 * eta) + 0.2275 * sind(zeta + eta) +
        0.2112 * sind(zeta - eta) - 0.26 * sind(zeta) - 0.0098 * sind(2.0 * zeta) -
        0.013 * sind(as) + 0.017 * sind(bs) - 0.0303 * sind(phi);
    const double inclination = 27.3347 + 0.643486 * cosd(chi) + 0.315 * cosd(s.w3) +
                               0.018 * cosd(theta) - 0.018 * cosd(cs);
    const double node = 168.6812 + 1.40136 * cosd(chi) + 0.68599 * sind(s.w3) -
                        0.0392 * sind(cs) + 0.0366 * sind(theta1);
    return place_from_ecliptic_elements(s, e, mean_longitude, pericentre, node, inclination,
                                        axis);
}

OrbitPlace iapetus(const SaturnArguments& s) {
    const double l_titan = 261.1582 + 22.57697855 * s.t4;
    const double pericentre_sun = 91.796 + 0.562 * s.t7;
    const double psi = 4.367 - 0.195 * s.t7;
    const double theta = 146.819 - 3.198 * s.t7;
    const double phi = 60.470 + 1.521 * s.t7;
    const double big_phi = 205.055 - 2.091 * s.t7;
    const double e1 = 0.028298 + 0.001156 * s.t11;
    const double pericentre0 = 352.91 + 11.71 * s.t11;
    const double mu = 76.3852 + 4.53795125 * s.t10;
    const double t11 = s.t11;
    const double i1 = 18.4602 - 0.9518 * t11 - 0.072 * t11 * t11 + 0.0054 * t11 * t11 * t11;
    const double node1 = 143.198 - 3.919 * t11 + 0.116 * t11 * t11 + 0.008 * t11 * t11 * t11;
    const double l = mu - pericentre0;
    const double g = pericentre0 - node1 - psi;
    const double g1 = pericentre0 - node1 - phi;
    const double ls = s.w5 - pericentre_sun;
    const double gs = pericentre_sun - theta;
    const double lt = l_titan - s.w4;
    const double gt = s.w4 - big_phi;
    const double u1 = 2.0 * (l + g - ls - gs);
    const double u2 = l + g1 - lt - gt;
    const double u3 = l + 2.0 * (g - ls - gs);
    const double u4 = lt + gt - g1;
    const double u5 = 2.0 * (ls + gs);
    const double axis = 58.935028 + 0.004638 * cosd(u1) + 0.058222 * cosd(u2);
    const double e = e1 - 0.0014097 * cosd(g1 - gt) + 0.0003733 * cosd(u5 - 2.0 * g) +
                     0.000118 * cosd(u3) + 0.0002408 * cosd(l) + 0.0002849 * cosd(l + u2) +
                     0.000619 * cosd(u4);
    const double w = 0.08077 * sind(g1 - gt) + 0.02139 * sind(u5 - 2.0 * g) - 0.00676 * sind(u3) +
                     0.0138 * sind(l) + 0.01632 * sind(l + u2) + 0.03547 * sind(u4);
    const double pericentre = pericentre0 + w / e1;
    const double mean_longitude = mu - 0.04299 * sind(u2) - 0.00789 * sind(u1) - 0.06312 * sind(ls) -
                                  0.00295 * sind(2.0 * ls) - 0.02231 * sind(u5) +
                                  0.0065 * sind(u5 + psi);
    const double inclination = i1 + 0.04204 * cosd(u5 + psi) +
                               0.00235 * cosd(l + g1 + lt + gt + phi) + 0.0036 * cosd(u2 + phi);
    const double w1 = 0.04204 * sind(u5 + psi) + 0.00235 * sind(l + g1 + lt + gt + phi) +
                      0.00358 * sind(u2 + phi);
    const double node = node1 + w1 / sind(i1);
    return place_from_ecliptic_elements(s, e, mean_longitude, pericentre, node, inclination,
                                        axis);
}

} // namespace

int saturn_moon_position(double td, double out[3], int satellite) {
    out[0] = out[1] = out[2] = 0.0;
    if (!std::isfinite(td) || satellite < 0 || satellite > 7) return -1;
    const SaturnArguments s = saturn_arguments(td);
    using Theory = OrbitPlace (*)(const SaturnArguments&);
    static constexpr Theory kTheories[8] = {mimas, enceladus, tethys, dione,
                                            rhea,  titan,     hyperion, iapetus};
    const OrbitPlace p = kTheories[satellite](s);

    // In Saturn's B1950 equator, x towards the node of that equator on the ecliptic.
    const double u = p.lambda - p.omega, w = p.omega - 168.8112;
    const double x = p.r * (cosd(u) * cosd(w) - sind(u) * cosd(p.gamma) * sind(w));
    const double y = p.r * (sind(u) * cosd(w) * cosd(p.gamma) + cosd(u) * sind(w));
    const double z = p.r * sind(u) * sind(p.gamma);
    // Into the B1950 ecliptic: about x by the equator's inclination, about z by its node.
    double v[3] = {x, s.c1 * y - s.s1 * z, s.s1 * y + s.c1 * z};
    rotate_about_axis(v, 168.8112 * kDegToRad, 2);
    for (double& c : v) c *= kSaturnRadiusAu;

    // B1950 ecliptic -> B1950 equator -> equator of date -> ecliptic of date.
    const double t_b1950 = (kB1950 - kJ2000) / kDaysPerJulianCentury, t = (td - kJ2000) / kDaysPerJulianCentury;
    rotate_about_axis(v, mean_obliquity(t_b1950), 0);
    double m[3][3];
    precession_matrix(m, 2000.0 + 100.0 * t_b1950, 2000.0 + 100.0 * t);
    rotate_by_matrix(m, v, out);
    rotate_about_axis(out, -mean_obliquity(t), 0);
    return 0;
}
