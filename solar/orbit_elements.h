// Orbital elements of comets, asteroids and other small bodies: the one-line element format
// of "comets.dat" and the lists in its form, osculating-element tables in the Horizons text
// form, the B1950 to J2000 change of elements, validity windows, the heliocentric position of
// an element set, the magnitude laws, and the one current small body of the process.
//
// Conventions: element angles radians (degrees in files), distances AU, times JD of TT.
// BodyState positions are J2000 equatorial AU; ra is minus the right ascension.
#pragma once

#include <cstddef>

#include <cstdio>

#include "ephemkit/orbits.h"
#include "solar/body_table.h"

struct ChartState;

constexpr int kCentreCount = 15;
// Mass of centre body n (0..14) over the Sun's; 0 for other numbers.
double centre_mass_factor(int centre);

// Fills e from one element line; jd (TT) picks the record of an '@' table line. The epoch is
// the date at column 42, or, on a line without a mean anomaly (whose date is the time of
// perihelion), the date of an "Epoch: " field after column kValidityColumn ("Epoch: 2008 9
// 19.0", TT) where it gives one. Returns 0, or
// -1 when the line cannot give elements: a table that cannot be opened or holds no record, a
// table name that climbs out of its folder, a centre outside 0..14, or values no orbit has
// (q not above zero, e outside 0..100, i outside 0..180 degrees, H or an angle no number, a
// month outside 1..12 or a year outside -2000..6000).
int parse_comet_line(const char* line, OrbitElements* e, double jd);

// Turns inclination, node and argument of perihelion from the B1950 to the J2000 equinox.
void b1950_to_j2000_elements(OrbitElements* e);

// 1 when jd lies in the line's "Range: " window (from column kValidityColumn) or the line
// has none; a line of at most kValidityColumn characters has none.
constexpr size_t kValidityColumn = 150;
int in_validity_range(const char* line, double jd);
// The line's window as in_validity_range reads it: 1 with the bounds (Julian dates, TT; a jd
// is inside when from < jd <= to; +-1e20 for an open end or no window), 0 for a window that
// cannot be read (no jd is inside it).
int validity_window(const char* line, double* from, double* to);

// The place of a comet, an asteroid or another body from elements whose epoch lies more than
// this many days from the date is approximate: the planets' pull moves it by arcminutes in a
// year and by degrees in a few.
constexpr double kApproximateElementsDays = 365.25;
// Years (signed: the date minus the epoch) between jd and e's epoch when the set, of any
// kind, is farther from jd than kApproximateElementsDays, else 0.
double elements_age_years(const OrbitElements& e, double jd);

// Heliocentric position of e at jd (TT) into state (longitude and latitude of the ecliptic
// vector relative to the centre, radius, J2000 equatorial position). The centre body's
// position is read from the body table, which the caller has computed for jd. Returns 0.
int orbit_equatorial_position(const OrbitElements* e, double jd, BodyState* state);
// orbit_equatorial_position without the ecliptic longitude and latitude (left as they were):
// the radius and the J2000 equatorial position only, for the many places that need no more.
int orbit_equatorial_vector(const OrbitElements* e, double jd, BodyState* state);

// Rotates an engine pair (minus longitude, latitude) about the x axis by angle into out:
// +obliquity takes ecliptic pairs to equatorial ones.
void rotate_polar_about_x(double out[2], const double in[2], double angle);

// Magnitude of e at the place of state (r = state radius, delta = state distance); 99 for an
// object without magnitude or when r or delta is 0.
double minor_body_magnitude(const OrbitElements* e, const BodyState* state);
// minor_body_magnitude for the Sun-body distance r, the observer-body distance delta and the
// observer-Sun distance sun_distance (AU; 0: no phase), without the body table: what threads
// computing many places at once call.
double minor_body_magnitude_at(const OrbitElements* e, double r, double delta, double sun_distance);

// ---- the current small body ----
OrbitElements& current_orbit_elements();
BodyState& current_orbit_state();
// The name of the current small body (empty when none), set by whoever loads it.
char* current_orbit_name_buffer();
void set_current_orbit_name(const char* name);

// The body table for the chart at jd (UT): the Sun and the home body computed (the caller
// computes the centre body of an element set that has one), the observer vector (AU, J2000, from the home body's centre) into
// observer; returns the home body's heliocentric position.
const double* prepare_small_body_places(ChartState* chart, double jd, double observer[3]);
// Heliocentric state and observer-relative place of e for the chart at jd (UT), light time
// included, through the body table's observer and home body: fills state. Returns 0.
int small_body_apparent_place(ChartState* chart, const OrbitElements* e, double jd, BodyState* state);

// Place (minus RA, dec) of the current small body for the chart at jd (UT) into out; 0, or -1
// without one.
int current_small_body_position(ChartState* chart, double jd, double out[2]);
// The current small body's name (null when none), magnitude and centre body.
const char* current_orbit_name();
double current_orbit_magnitude();
int current_orbit_centre();
