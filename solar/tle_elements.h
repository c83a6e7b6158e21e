// Two-line element sets: the element record, the line checksum, the parser of a line 1 and a
// line 2, and the test that sends long-period orbits to the deep-space model.
//
// Units of the parsed record: angles in radians, the mean motion in radians per minute, its
// first and second derivatives in radians per minute squared and cubed, B* per Earth radius,
// the epoch a Julian date in the element sets' own time scale (UTC as published).
#pragma once

#include <cstdint>

struct TleElements {
    double epoch;
    double ndot;  // the TLE's half-derivative value, radians per minute squared
    double nddot; // the TLE's sixth-derivative value, radians per minute cubed
    double bstar;
    double inclination;
    double raan;
    double eccentricity;
    double arg_perigee;
    double mean_anomaly;
    double mean_motion;
    int32_t norad_number;
    int32_t element_number;
    int32_t revolution_number;
    char classification;
    char ephemeris_type;
    char designator[9];
};

// Checksum test of one element line (columns counted from 0). Returns 0 when the digit at
// column 68 matches the sum of columns 0-67 (digits count their value, '-' counts 1) modulo
// 10, 1..9 the difference, -1 when the line does not start with '1' or '2' and a blank, -2
// for a character outside ' '..'z' in columns 0-67 (or a line shorter than 69 characters),
// -3 for text after column 68.
int tle_line_checksum(const char* line);

// An assumed-decimal exponent field of 8 characters (" 12345-4" is 0.12345e-4). A blank at
// the second character gives 0.
double parse_tle_exponent(const char* field);

// Parses line 1 and line 2 into out. Returns 0..3 when parsed (bit 0: line 1's checksum digit
// does not match, bit 1: line 2's), -104 when the lines do not start with '1' and '2',
// -101..-103 for line 1's checksum errors -1..-3, -1..-3 for line 2's, -105 for values no
// element set holds (inclination outside 0..180 degrees, day of the year outside 1..366.99,
// |B*| above 1, mean motion not above zero). Lines must be cut to
// their 69 element columns by callers that read files carrying more.
int parse_tle(const char* line1, const char* line2, TleElements* out);

// 1 when the orbital period (from the un-Kozai'd mean motion) is 225 minutes or more, 0 when
// less, -1 for a mean motion that is not positive or an eccentricity outside 0..1.
int is_deep_space(const TleElements& elements);

// The Brouwer mean motion (radians per minute) and semi-major axis (Earth radii) recovered
// from the element set's Kozai mean motion with the WGS-72 J2 term. False for elements that
// give no orbit (mean motion not positive, eccentricity outside 0..1).
bool brouwer_mean_motion(const TleElements& elements, double* mean_motion, double* semi_major);
