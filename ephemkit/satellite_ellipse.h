// Internal to the library: a satellite's precessing Kepler ellipse around its planet, the one
// motion that the kit's orbit list (natural_satellites.cpp) and the outer Galilean satellites
// (galilean.cpp) share.
#pragma once

// The ellipse lies in the plane whose pole is (pole_ra, pole_dec) in the ICRF, its node
// counted from that plane's ascending node on the ICRF equator. Degrees, days, km; at time
// td (TDB Julian date), with dt = td - epoch, the mean anomaly is mean_anomaly + n dt, the
// argument of pericentre arg_pericentre + pericentre_rate dt, the node node + node_rate dt.
struct SatelliteEllipse {
    int number;
    double epoch, a, e, i, node, arg_pericentre, mean_anomaly, n;
    double pericentre_rate, node_rate, pole_ra, pole_dec;
};

// The planet-centred position at td: geometric, rectangular, J2000 equatorial, km, into out.
void satellite_ellipse_position(const SatelliteEllipse& o, double td, double out[3]);
