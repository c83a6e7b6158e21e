// The information text of a body of the body table (the Sun, a planet, the Moon, a planetary
// satellite): magnitude, place and distance, the theory behind it, phase and elongation,
// apparent diameter, the axis and the central meridian of each rotation system, and the
// body's own lines (the Red Spot, librations, Carrington rotation, Galilean satellite
// events, a satellite table's descriptive text); and the helpers the Moon tables, the sky
// summary and the tables generator share with it.
//
// Times are Julian dates (UT unless said otherwise); positions engine pairs (minus the right
// ascension, declination) in radians; texts in the program's 8-bit character set.
#pragma once

#include <cstddef>
#include <string>

struct ChartState;
struct BodyState;

// The whole text for the chart's found body (kind 10000, number 0..172). Returns 0.
int print_planet_remarks(ChartState* chart);
// The body-state block: place, distance, theory, heliocentric place, phase and elongation.
// Also used for the current comet or asteroid.
void print_planet_data(ChartState* chart, const BodyState& s);
// The heliocentric, observer and observer-relative vectors (AU, J2000 equatorial and
// ecliptic); printed by print_planet_data when the setting SHOW_STATE is not empty.
void print_state_vectors(ChartState* chart, const BodyState& s);
// The line that says the Moon stands in the Earth's shadow (which part and how deep, from the
// body table as last computed), with its line end; "" while the Moon is in full light.
std::string moon_shadow_line();
// One line with an apparent diameter given in radians (seconds, minutes or degrees of arc).
void print_apparent_diameter(double angle);

// The Great Red Spot's System II longitude (degrees) at jd from "text\grs_lon.txt": linear
// between the two records around jd, the newest record after the table, the oldest before
// it; NaN without a record (a missing file is reported once, until forget_grs_longitudes).
double grs_longitude(double jd);
// Forgets the records read (tests; a replaced file).
void forget_grs_longitudes();

// The Galilean satellite events of "vsop\ejevent.dat" later than jd and up to jd + span
// days, each with its link and the altitudes of Jupiter and the Sun. 0, or -1 when the file
// cannot be opened.
int list_galilean_events(ChartState* chart, double jd, double span);

// Bit 0: the Sun's morning and evening twilights of the chart's date; bit 1: the four
// equinoxes and solstices around the chart time. Returns 0.
int print_twilights_and_seasons(ChartState* chart, int flags);

// The chart number a link opens for an object at position (J2000 engine pair) at jd: 3
// (a geocentric chart, or the object below the horizon), 4 (above it), 5 (above 10 degrees).
// horizon, when not null, receives (azimuth from the south through the west, altitude);
// zero for a geocentric chart.
int chart_number_for_link(const double position[2], ChartState* chart, double jd, double horizon[2]);

// "hh:mm:ss" of the time of day of jd (rounded to the second) into out (9 bytes at least).
void format_time_of_day(double jd, char* out);

// The Carrington rotation in progress at jd (UT): its number, and its start in *start.
long carrington_rotation(double jd, double* start);

// The central-meridian longitude (degrees, 0..360 except the Earth and the Moon) of a body
// from the unit direction o from the body to the observer in the body's axes, and whether
// the body turns retrograde: planets and their satellites count west longitudes (which grow
// as the body turns), the Sun, the Moon, the Earth and retrograde rotators east longitudes.
double central_meridian_longitude(int body, const double o[3], bool retrograde);
