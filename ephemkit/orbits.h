// Orbits of small bodies: the element record of a comet or asteroid, its completion (axis,
// mean motion, orbital-plane vectors), the position on the orbit at a time for every
// eccentricity, the packed binary asteroid record and the normal form of designations.
//
// Conventions: angles radians, distances AU, times Julian dates of dynamical time (TT),
// positions in J2000 ecliptic axes relative to the orbit's centre body. The gravitational
// parameter is in AU^3 / day^2 (the Sun's is kGaussGm).
#pragma once

#include <cstdint>

// k^2, the Sun's gravitational parameter in AU^3 / day^2 (Gaussian constant squared).
constexpr double kGaussGm = 0.00029591220828559115;

// One small body's elements. The library's completion fills `derived`, `semi_major_axis`,
// `days_per_radian` and `derived_last`; the record is laid out in this order with no gaps.
struct OrbitElements {
    double perihelion_time;     // JD (TT)
    double perihelion_distance; // q, AU
    double eccentricity;
    double inclination;    // J2000 ecliptic
    double arg_perihelion; // J2000
    double ascending_node; // J2000
    double epoch;          // JD (TT)
    double derived[10];    // P vector (3), Q vector (3), gm, |1 - e|, velocity at perihelion, 0
    double semi_major_axis;  // AU; negative for hyperbolas, 0 for a parabola
    double days_per_radian;  // 1 / mean motion (for a parabola sqrt(2 q^3 / gm))
    double derived_last;     // the period in days for an ellipse, else 0
    double abs_mag;          // H or M1; 99 = no magnitude
    double slope;            // G or K
    int32_t kind;            // 0 comet, 1 asteroid, 2 other object
    int32_t centre;          // body number the orbit is relative to
};

// A packed asteroid record of the binary element sets: six little-endian int32 (the angles
// and the mean anomaly are read as unsigned).
struct AsteroidRecord {
    int32_t mean_anomaly_e7; // 1e-7 degree
    int32_t axis_code;       // compressed semi-major axis, 1e-8 (see decode_semi_major_axis)
    int32_t ecc_e8;          // 1e-8
    int32_t node_e7;         // 1e-7 degree
    int32_t peri_e7;         // 1e-7 degree
    int32_t incl_e7;         // 1e-7 degree
};
static_assert(sizeof(AsteroidRecord) == 24, "asteroid records are 24 bytes in files");

// Fills the derived fields of e from its q, e and angles, for the centre's gravitational
// parameter gm (AU^3 / day^2). Returns 0, or -1 when q <= 0, e < 0 or gm <= 0 (the derived
// fields are then zero and the position is the origin).
int complete_orbit_elements(OrbitElements* e, double gm);

// Position at jd (TT) of a completed record: out[0..2] x, y, z in AU relative to the centre
// body, J2000 ecliptic axes; out[3] the distance. Ellipses solve Kepler's equation by Newton,
// hyperbolas e sinh H - H by Newton, a parabola Barker's equation in closed form, and orbits
// with |e - 1| < 0.02 use universal variables. Returns 0, or -1 for an uncompleted record
// (out zero).
int orbit_position(const OrbitElements* e, double jd, double out[4]);

// Semi-major axis in AU of the compressed code of an asteroid record (read as unsigned).
double decode_semi_major_axis(uint32_t code);
// The code of a semi-major axis in AU (the inverse of decode_semi_major_axis).
uint32_t encode_semi_major_axis(double a);

// An asteroid record at the set's epoch (JD, TT) into a cleared, completed element record
// about the Sun (kind 1, magnitudes 0). Returns 0, or -1 for an unusable record.
int unpack_asteroid_record(OrbitElements* out, const AsteroidRecord* record, double epoch_jd);

// The normal form of a comet designation at the start of text: "1P/Halley" gives "1P",
// "C/2020 F3 (NEOWISE)" gives "C/2020 F3", "P/2010 A2 (LINEAR)" "P/2010 A2". Returns 1 with
// the form in out (at least 24 bytes), else 0 with out empty.
int normalize_designation(const char* text, char* out);
