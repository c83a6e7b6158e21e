// ephemkit: the program's astronomy library. Vectors and rotation matrices, the coordinate
// frames of the sky (horizon, equator, ecliptic, galactic, supergalactic), body orientation,
// precession, nutation and sidereal time (on ERFA), refraction, Delta T and leap seconds,
// calendars, date texts, and the truncated planetary series block.
//
// Conventions used by every routine below (each routine repeats what it takes and gives):
// - Angles are radians, times are Julian dates (UT unless a routine says otherwise), T is
//   Julian centuries of 36525 days from J2000.0 (JD 2451545.0).
// - An "engine pair" is a sky position double[2] whose element 0 is MINUS the right ascension
//   (or minus the longitude of another frame) and element 1 the declination (latitude).
// - A "plain pair" is (longitude, latitude) with the longitude counted the ordinary way:
//   the unit vector is (cos lat cos lon, cos lat sin lon, sin lat).
// - Vectors are double[3]; matrices are double[3][3] stored by rows.
// - A matrix "M with rows = axes of frame B in frame A" maps A coordinates to B coordinates
//   by v_B = M v_A (`rotate_by_matrix`) and back by v_A = transpose(M) v_B
//   (`matrix_times_vector`). All frame matrices of this library have that form.
// - Site longitudes are engine longitudes: MINUS the east longitude (west positive).
#pragma once

#include <cstddef>

// ---------------------------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------------------------

// acos with its argument clamped into -1..1 (rounding never gives NaN). Result 0..pi.
double arc_cosine(double x);
// asin with its argument clamped into -1..1. Result -pi/2..pi/2.
double arc_sine(double x);

// Angular distance from engine pair `from` to engine pair `to` (element 0 = minus RA).
// Returns the distance in radians (0..pi), or -1 when an input is not finite. The position
// angle of `to` as seen from `from`, counted from north through east (increasing true RA),
// 0..2 pi, goes to *position_angle when that is not null (0 when the points coincide).
double angular_separation(const double from[2], const double to[2], double* position_angle);

// out = transpose(m) * in. With m's rows the axes of frame B given in frame A, this takes
// B coordinates to A coordinates (out = in[0] row0 + in[1] row1 + in[2] row2).
// out may be the same array as in.
void matrix_times_vector(const double m[3][3], const double in[3], double out[3]);

// out = m * in (out[i] = row i . in): A coordinates to B coordinates for a matrix whose rows
// are the axes of B in A. out may be the same array as in.
void rotate_by_matrix(const double m[3][3], const double in[3], double out[3]);

// Transposes the rotation matrix in place (its inverse).
void invert_rotation_matrix(double m[3][3]);

// Unit vector of a plain pair: (cos lat cos lon, cos lat sin lon, sin lat).
void unit_vector_from_angles(double lon, double lat, double out[3]);

// Converts a plain pair through matrix m: reverse 0 applies m (rotate_by_matrix sense,
// A -> B), reverse 1 applies transpose(m) (B -> A). in and out are plain pairs (longitude
// counted the ordinary way, result longitude atan2(y, x) in -pi..pi; 0 at the poles).
// A null matrix copies the pair. out may be the same array as in.
void transform_by_matrix(const double m[3][3], double out[2], const double in[2], int reverse);

// Turns vector v in place by +angle about coordinate axis `axis` (0 x, 1 y, 2 z), right-handed
// (an active rotation): for axis 0, y' = y cos a - z sin a, z' = y sin a + z cos a. So
// rotate_about_axis(v, +obliquity, 0) takes ecliptic coordinates to equatorial ones.
void rotate_about_axis(double v[3], double angle, int axis);

// Turns the pair of vectors (a, b) in their plane by angle: a' = a cos t - b sin t,
// b' = b cos t + a sin t. Applied to two rows of a frame matrix it turns the frame's axes
// (for the rows y, z of an equatorial frame, angle -obliquity gives the ecliptic axes).
void rotate_vector_pair(double a[3], double b[3], double angle);

// The position at angular distance `distance` from engine pair `centre` along position angle
// `angle` (from north through east). out is an engine pair; out may be centre.
// offset_position(angular_separation(c, p, &pa) ... pa) gives p back.
void offset_position(double out[2], const double centre[2], double distance, double angle);

// out = a x b. out may be a or b.
void cross_product(double out[3], const double a[3], const double b[3]);

// ---------------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------------

// Orientation of a body at Julian date jd (UT; the body models use TDB = UT + Delta T).
// m gets the rotation matrix whose rows are the body's axes in J2000 equatorial coordinates:
// row 0 towards the prime meridian on the equator, row 1 ninety degrees east of it, row 2
// the north pole of rotation. So v_body = m v_J2000 (`rotate_by_matrix`).
// body: 0 Sun, 1..9 Mercury..Pluto (3 the Earth), 10 the Moon, satellites by the body-table
// number (see ephemkit/body_rotation.cpp for the list). system: 0 the body's standard
// meridian (Earth: the Greenwich meridian of date, apparent sidereal time and true pole),
// 1 and 2 System I and II where a body has them (Jupiter, Saturn), 2 for Venus the
// four-day rotation of its cloud tops; systems a body does not have fall back to 0.
// Returns 0, or -1 for a body without a rotation model (m is then the identity).
int body_orientation_matrix(int body, int system, double jd, double m[3][3]);

// Horizon to equatorial for a site. in: (azimuth counted from north through east, altitude);
// this is equatorial_to_horizon's azimuth plus pi. jd: UT. site_longitude: engine longitude
// (minus east longitude); site_latitude: geodetic latitude. out: engine pair of date
// (minus the apparent right ascension, declination). out may be in.
void horizon_to_equatorial(double out[2], const double in[2], double jd, double site_longitude,
                           double site_latitude);

// Equatorial to horizon for a site. in: engine pair of date (minus RA, dec). jd: UT.
// out: (azimuth counted from south through west in -pi..pi, altitude): an object due west
// has +pi/2. This is the azimuth convention of the whole program; the engine's
// equatorial_to_altaz gives the same. Add pi to out[0] for the form horizon_to_equatorial
// takes. out may be in.
void equatorial_to_horizon(double out[2], const double in[2], double jd, double site_longitude,
                           double site_latitude);

// The parallactic angle (radians) at a site of latitude phi of a target of declination dec
// seen at altitude alt and azimuth (counted from the south through the west, as
// equatorial_to_horizon gives it): the angle at the target between the directions to the
// pole and to the zenith, negative east of the meridian (where the sine of the azimuth is
// negative); 0 in the zenith or at a pole.
double parallactic_angle(double phi, double dec, double alt, double azimuth);

// Galactic coordinates (frame 3 of the charts) to J2000 equatorial. Takes the galactic
// LATITUDE first, then the longitude (plain sense); gives the true RA (not negated, 0..2 pi)
// and the declination.
void frame_to_equatorial(double lat, double lon, double* ra, double* dec);
// J2000 equatorial to galactic. Takes the true RA and the declination; gives the galactic
// LATITUDE first, then the longitude (0..2 pi).
void equatorial_to_frame(double ra, double dec, double* lat, double* lon);
// The same two for the supergalactic frame (frame 4 of the charts).
void second_frame_to_equatorial(double lat, double lon, double* ra, double* dec);
void equatorial_to_second_frame(double ra, double dec, double* lat, double* lon);
// The nine doubles (by rows) of the J2000-equatorial to galactic (frame 3) and supergalactic
// (frame 4) matrices: rows are the frame's axes in J2000 equatorial coordinates, so
// v_frame = M v_J2000.
const double* grid_frame3_matrix();
const double* grid_frame4_matrix();

// Greenwich apparent sidereal angle at UT Julian date jd, radians 0..2 pi (IAU 2000B
// nutation). Local sidereal angle = this minus the engine site longitude.
double sidereal_angle(double jd);

// Mean obliquity of the ecliptic (IAU 2006) at T (Julian centuries of TT from J2000), in
// radians; with flags bit 0 set the true obliquity (mean plus the nutation in obliquity).
double mean_obliquity(double t, int flags = 0);

// Nutation (IAU 2000B) at T (Julian centuries of TT from J2000): nutation in longitude and in
// obliquity in ARCSECONDS to *dpsi and *deps (either may be null). Returns dpsi.
double nutation(double t, double* dpsi = nullptr, double* deps = nullptr);

// Precesses an engine pair (minus RA, dec) of the mean equator and equinox of Julian epoch
// year from_year to that of to_year (IAU 2006 precession; the mean J2000 frame is taken as the
// ICRS, ERFA's 23 mas frame bias left out so that equal years give the identity). out[0] stays
// within pi of in[0]. out may be in.
void precess_position(double out[2], const double in[2], double from_year, double to_year);

// The precession matrix from Julian epoch year from_year to to_year: rows are the mean
// equator-and-equinox axes of to_year given in from_year coordinates, so
// v_to = m v_from (`rotate_by_matrix`) and v_from = transpose(m) v_to.
void precession_matrix(double m[3][3], double from_year, double to_year);

// Atmospheric refraction to ADD to a geometric (airless) altitude to get the observed one,
// radians. altitude: geometric altitude (radians). wavelength: micrometres (0.574 for the
// eye). height: metres above sea level (used for the pressure when pressure <= 0). humidity:
// relative, 0..1 (values above 1 are taken as percent). temperature: kelvin. pressure: hPa
// (millibar). The site longitude and latitude are accepted for the callers and not needed.
// ERFA's A tan z + B tan^3 z model above 15 degrees, joined to Saemundsson's formula below.
double refraction_correction(double longitude, double latitude, double altitude, double wavelength,
                             double height, double humidity, double temperature, double pressure);

// ---------------------------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------------------------

// Delta T = TT - UT1 in seconds at Julian date jd (UT): long-term historical polynomials,
// yearly observed values since 1955, and a prediction beyond; the DELTA_T setting (below)
// overrides it.
double delta_t(double jd);

// TT - UTC in seconds at Julian date jd (UTC): 32.184 s plus TAI - UTC from ERFA's
// leap-second table; before 1960, where UTC is undefined, Delta T (so UTC is UT).
double time_scale_offset(double jd);

// The text of the "DELTA_T=" setting, or null for none (the built-in model). Forms:
//   "66.5"                  a fixed Delta T in seconds for every date;
//   "2020 69.4 2030 72"     pairs of (year, seconds), in increasing years, separated by
//                           blanks, commas, ';' or ':'; between the first and the last year
//                           Delta T is interpolated linearly, outside them the model holds.
// The text ends at its zero, a line end, or after 4096 characters; a text that does not read
// restores the model. At most 64 pairs are used.
void set_delta_t_text(const char* text);

// Calendars: 0 Gregorian (proleptic), 1 Julian (proleptic), 6 Julian before 1582 October 15
// and Gregorian from then on; for day numbers also 2 Hebrew (months 1 Nisan .. 7 Tishri ..
// 12 Adar or Adar I, 13 Adar II), 3 Islamic (civil tabular), 4 French Republican (Romme's
// leap rule; month 13 = the complementary days), 5 Persian (astronomical with an equinox
// source, see set_march_equinox_source; else the 2820-year arithmetic cycle) and
// 7 Chinese (from the table of set_chinese_calendar_data). The splits of Julian dates and
// format_jd take them all; parse_date_text reads dates of 0, 1 and 6 only.

// The March equinox of a Gregorian year as a TT Julian date, or 0 where the source has none.
// The engine sets its own (from its planetary series); with it the Persian calendar (5)
// begins each year on the day of the first apparent noon at Tehran's meridian (52.5 E, days
// of UTC+3:30) after the equinox; without it, and for years it gives 0, the 2820-year cycle
// serves. Setting a source (or null) forgets the years computed from the last one.
using MarchEquinoxSource = double (*)(long year);
void set_march_equinox_source(MarchEquinoxSource source);

// The instant (a UT Julian date) of the first apparent noon at Tehran's meridian after the
// March equinox of Gregorian year `year`, which fixes the Persian new year's day; 0 where
// the equinox source gives no equinox (or none is set).
double persian_new_year_noon(long year);

// The day number (the Julian day number, i.e. the JD at noon) of a date. Months outside 1..12
// carry into the years (month 13 is January of the next year, month 0 December of the year
// before) and days outside the month carry on (day 0 is the last day of the month before).
// Years are astronomical (0 = 1 BC), clamped to +-1e9. Unknown calendars count as Gregorian.
long day_number_from_date(int day, int month, long year, int calendar);

// The day numbers of calendars 2..5 take months 1..13 (other months count as Gregorian).

// The date of a day number (clamped to +-4e11) in a calendar. Returns 0, or -1 for an
// unknown calendar or a Chinese date without a table or outside it (day, month and year are
// then 0). Chinese months count 1..13 through the year, the leap month taking its own
// number (chinese_leap_month tells which); the Chinese year counts 2697 BC as year 1, so
// (year - 1) mod 10 is the stem and (year - 1) mod 12 the branch of the year.
int calendar_date_from_day(long day_number, int* day, int* month, long* year, int calendar);

// The Chinese calendar table ("text\chi_cal.dat", layout in ephemkit/chinese_calendar.cpp).
// The caller keeps the bytes alive while it is set; null clears it. Returns 0, or -1 when
// the bytes are not such a table (the table is then cleared).
int set_chinese_calendar_data(const void* data, size_t size);
// The number (2..13, counted through the year as calendar 7 counts) of the leap month of the
// Chinese year holding day_number, 0 when that year has none or lies outside the table.
int chinese_leap_month(long day_number);

// Splits a Julian date into year, month and the day with its fraction (1.0 = the first of the
// month at 0 h). Returns 0, or -1 for an unknown calendar (Gregorian is then used) or
// for a JD that is not finite or beyond +-1e9 days (the outputs are then 0).
int jd_to_year_month_day(double jd, long* year, int* month, double* day, int calendar);

// Splits a Julian date into year, month, day, hour, minute and seconds (0 <= seconds < 60,
// rounded to the microsecond and carried). Returns as jd_to_year_month_day.
int jd_to_date_time(double jd, long* year, int* month, int* day, int* hour, int* minute,
                    double* seconds, int calendar);

// format_jd writes at most this many bytes, its ending zero included.
constexpr int kFormatJdSize = 64;

// Writes the date and time of Julian date jd into out (which must hold kFormatJdSize bytes)
// and returns out. The flags word:
//   bits 0-3   calendar (as above);
//   bits 4-7   n, the decimals of the last time field (seconds, minutes or hours), or of the
//              day in the day-with-fraction form; at most 9;
//   bits 8-10  the form: 0 date hh:mm:ss, 1 date hh:mm, 2 date hh (h with n decimals),
//              3 the date with the day as a number with n decimals, 4 the date only;
//   bits 11-12 the order of day, month and year: 0 D M Y, 1 Y D M, 2 M D Y, 3 Y M D;
//   bit 13     (0x2000) the month as a number instead of its name;
//   bit 14     (0x4000) the time of day only (forms 3 and 4 then give hh:mm:ss);
//   bit 15     (0x8000) the ISO form yyyy-mm-dd (order and month-name bits ignored);
//   bit 16     (0x10000) two-digit years;
//   bit 17     (0x20000) English month names whatever names are set (for log files).
// Fields: the day "%02d", the month as the first three characters of its name or "%02d", the
// year with at least four digits ("-0500" for 501 BC), the time fields two digits each; so
// the columns of a flags word never move (hours at 12, minutes at 15, seconds at 18 for 0). Flags 0
// give for example "21 Mar 2001 05:02:53". Time fields are rounded at the last decimal shown and
// the rounding carries into the date. A JD that is not finite or beyond +-1e9 days gives "?".
char* format_jd(char* out, double jd, int flags);

// Reads a date and time text and returns the Julian date it names, or 0 when it does not read.
// base_jd gives the date when the text holds only a time of day, and the origin of a relative
// text. flags: the format word of format_jd (its calendar and its day-month-year order settle
// numeric dates). *is_ut (may be null) is set to 1 when the text named an absolute time scale
// ("JD ...", "MJD ...", a trailing "UT", "UTC" or "Z"), else 0. Forms:
//   "JD 2451545.25", "MJD 51544.5"                 a Julian or modified Julian date;
//   "2001-03-21", "2001-03-21T05:02:53.5"          ISO dates, also with a blank before the time;
//   "21 Mar 2001 5:02", "March 21 2001 5h02m", "2001 3 21 05:02:53"
//                                                  free order: a month name fixes the month, a
//                                                  number above 31, with a sign or with three
//                                                  or more digits is the year, otherwise the
//                                                  order of the flags; the day may carry a
//                                                  fraction;
//   "5:02", "05:02:53.5", "17h30"                  a time of day on the date of base_jd;
//   "+3d", "-12h", "+30m", "-10s", "+2y"           an offset from base_jd (days, hours,
//                                                  minutes, seconds, Julian years).
// Month names are the names set through month_name and the English ones, matched on at least
// three letters ignoring case.
double parse_date_text(double base_jd, const char* text, int flags, int* is_ut);

// Month names: month_name(m) gives the name of month m (0..13; others give ""). With a
// non-null new_name the name is first replaced by a copy of it (at most kMonthNameSize - 1
// bytes kept). Names start as the English three-letter abbreviations; 0 and 13 start empty.
constexpr int kMonthNameSize = 32;
const char* month_name(int month, const char* new_name = nullptr);

// ---------------------------------------------------------------------------------------------
// Planetary series
// ---------------------------------------------------------------------------------------------

// Size of the truncated series block "vsop\vsop.bin" as the engine loads it.
constexpr int kVsopBlockSize = 60874;

// One heliocentric coordinate of a planet from the truncated VSOP87B series in block (the
// 60874 bytes of "vsop\vsop.bin"): body 1..8 (Mercury..Neptune, 3 the Earth), coordinate 0
// ecliptic longitude (radians, 0..2 pi), 1 latitude (radians), 2 radius (AU), all of the
// ecliptic and mean equinox of date (the J2000 series turned by IAU 2006 precession);
// coordinates 3, 4, 5 give the same three in the series' own frame, the ecliptic and equinox
// of J2000. T in Julian centuries of TDB from J2000. truncation: 0 uses every term in the
// block; n > 0 uses at most n terms (the largest) of each series. Returns 0 for a null or
// foreign block or a body or coordinate outside the table.
double vsop_coordinate(const void* block, int body, int coordinate, double t, int truncation);
// Tells the series that a block is freed: the values kept from it (for the same block, body,
// time and truncation asked again) are not taken for a block loaded later at the same address.
void forget_series_block_values();

// The Pluto series (section kind 2 of the series block): heliocentric ecliptic longitude,
// latitude (radians) and radius (AU) of the ecliptic and equinox of J2000 into out at T
// (Julian centuries of TDB from J2000). truncation: 0 every term, n > 0 at most n terms.
// Returns 0, or -1 without the section (out is then zero).
int pluto_position(const void* block, double out[3], double t, int truncation);
// Pluto at any time: inside the series' fit (1885-2099) pluto_position's values, returning
// 0; outside it the two-body orbit about the barycentre of the Sun and the planets through
// the series' state at the nearer end of the fit (the Sun's offset from the barycentre from
// the giant planets of the truncated VSOP87B series), returning 1: the values are then not
// exact, about 15" in 1800 and 40" in 2200 against DE431. Same frame, units and arguments
// as pluto_position; -1 without the sections.
int pluto_position_extended(const void* block, double out[3], double t, int truncation);

// The short lunar series (section kind 3 of the series block; Meeus's truncated ELP-2000/82):
// geometric geocentric Moon of the mean ecliptic and equinox of date.
// moon_series_evaluate fills the work vector (kMoonWorkSize doubles: the fundamental
// arguments, radians) for T in Julian centuries of TDB from J2000; 0, or -1 without the
// section (work is then zero). The other two read it: the latitude in DEGREES; the longitude
// in DEGREES (0..360) and the distance in KILOMETRES (0 and -1 without the section).
// truncation: 0 every term, n > 0 at most the n largest terms of each table.
constexpr int kMoonWorkSize = 9;
int moon_series_evaluate(const void* block, double t, double work[kMoonWorkSize]);
double moon_series_latitude(const void* block, const double work[kMoonWorkSize], int truncation);
int moon_series_longitude_distance(const void* block, const double work[kMoonWorkSize],
                                   double* longitude, double* distance, int truncation);

// ---------------------------------------------------------------------------------------------
// Variable-star designations (ephemkit/variable_names.cpp)
// ---------------------------------------------------------------------------------------------

// Room for the longest designation and its terminating zero ("V" and ten digits).
constexpr int kVariableDesignationSize = 12;
// The designation of a variable star from its number within its constellation: 1..9 give
// R..Z, 10..54 RR..ZZ, 55..334 AA..QZ (J never used), 335 and above "V335" and on. out holds
// kVariableDesignationSize bytes. Returns 0, or -1 (empty text) for a number below 1.
int variable_star_designation(char* out, int number);

// The full planetary series (VSOP87D) from the loaded block "vsop\big_vsop.bin" of size bytes:
// heliocentric ecliptic longitude (0..2 pi), latitude (radians) and radius (AU) of the
// ecliptic and mean equinox of date (VSOP87's own dynamical frame, the equinox moved by this
// library's IAU 2006 precession rather than VSOP87D's IAU 1976 one; the FK5 correction is the
// caller's) of body 1..8 (Mercury..Neptune, 3 the Earth) at T (Julian centuries of TDB from
// J2000) into out. Returns 0, or -1 for a foreign block or body (out is then zero).
int vsop_full_position(const void* block, size_t size, int body, double out[3], double t);

// The same series prepared once for fast evaluation (the terms copied into arrays the
// vector unit sums): vsop_full_prepare copies what it needs from the block, which the caller
// may free afterwards; null for a foreign block or no memory. vsop_full_evaluate gives
// vsop_full_position's values to rounding (within 1e-12 AU of the series summed exactly over
// 1000..3000, where the plain double sum strays up to 1.3e-11 AU) for body 1..8 at T
// (Julian centuries of TDB from J2000); -1 (out zero) for no series, a body outside 1..8 or
// one whose index in the block was damaged. A prepared series is read only: any number of
// threads may evaluate it at once. vsop_full_release frees it (null is allowed).
struct VsopFullSeries;
VsopFullSeries* vsop_full_prepare(const void* block, size_t size);
int vsop_full_evaluate(const VsopFullSeries* series, int body, double out[3], double t);
void vsop_full_release(VsopFullSeries* series);

// The full lunar theory (ELP/MPP02 fitted to DE405) from the loaded block "vsop\elp82.dat" of
// size bytes: the geocentric Moon in KILOMETRES, rectangular, of the inertial ecliptic and
// equinox of J2000, at T (Julian centuries of TDB from J2000) into out. Returns 0, or -1 for
// a foreign block (out is then zero).
int elp82_moon_position(const void* block, size_t size, double t, double out[3]);

// The Galilean satellites (Io, Europa, Ganymede, Callisto) at td (TDB Julian date), geometric,
// Jupiter-centred, rectangular, of the ecliptic and mean equinox of date, in units of
// Jupiter's equatorial radius (times 0.0004773506311964917 gives AU), into out[0..3].
// All four on the precessing ellipses of JPL's mean elements (ephemkit/galilean.cpp: within
// 0.003, 0.015, 0.03 and 0.015 radii of JPL's satellite ephemerides over 2000-2030). Returns
// 0, or -1 for a date that is not finite (out is then zero).
int galilean_moons(double td, double out[4][3]);

// The eight major satellites of Saturn (satellite 0 Mimas, 1 Enceladus, 2 Tethys, 3 Dione,
// 4 Rhea, 5 Titan, 6 Hyperion, 7 Iapetus) at td (TDB Julian date, already corrected for the
// light time from Saturn), geometric, Saturn-centred, rectangular, of the ecliptic and mean
// equinox of date, in AU, into out. Dourneau's theory as Meeus gives it; against JPL's
// satellite ephemerides over 1950-2050 Mimas to Rhea are within 0.035 Saturn radius, Titan
// 0.08, Hyperion 0.45 and Iapetus 0.21 at worst (0.26 and 0.17 median). Returns 0, or
// -1 for another satellite number or a date that is not finite (out is then zero).
int saturn_moon_position(double td, double out[3], int satellite);

// The planetary satellites of the kit's orbit list (ephemkit/natural_satellites.cpp).
// load_natural_satellite_orbits takes the text of "vsop\nat_sats.dat" (size bytes; its layout
// in tools/kit-natural-satellites.py) in place of any list loaded before; returns the number
// of orbits, or -1 when it holds none.
int load_natural_satellite_orbits(const char* text, size_t size);
// The satellite number (planet x 100 + satellite, 801 Triton) at td (TDB Julian date):
// planet-centred, geometric, rectangular, of the equator and equinox of J2000, in KILOMETRES,
// into out, from the satellite's orbit of the epoch nearest td when the list has several.
// Returns 0, or -1 when the list has no orbit of that number or td is not finite (out is then
// zero).
int natural_satellite_position(double td, int number, double out[3]);
// Triton as natural_satellite_position gives it, in AU. Returns 0 or -1 likewise.
int neptune_moon_position(double td, double out[3]);

// ---------------------------------------------------------------------------------------------
// The ordinals of the original library's operations, kept for reference only.
// ---------------------------------------------------------------------------------------------
struct EphemkitOrdinal {
    int ordinal;
    const char* name;
};
extern const EphemkitOrdinal kEphemkitOrdinals[];
extern const int kEphemkitOrdinalCount;
// The name of an ordinal, or null.
const char* ephemkit_ordinal_name(int ordinal);

// ---------------------------------------------------------------------------------------------
// Sky brightness (ephemkit/sky_brightness.cpp)
// ---------------------------------------------------------------------------------------------

// The record shared with the callers of the sky-brightness model: inputs from its start,
// results at fixed byte offsets (436 and 484), bands in the order U, B, V, R, I. Angles
// radians, height metres, temperature degrees Celsius, humidity relative (0..1, or percent
// when above 1). The layout binds (4-byte packing puts the results where the callers read).
#pragma pack(push, 4)
struct SkyBrightness {
    // Inputs of the time and place (prepare_sky_brightness).
    double moon_zenith;      // zenith distance of the Moon
    double sun_zenith;       // zenith distance of the Sun
    double moon_phase_angle; // angle between the Moon and the point opposite the Sun (0 = full)
    double site_height;
    double site_latitude;
    double temperature;
    double humidity;
    double year;           // 2000 + (JD - 2451545) / 365.25
    double month_fraction; // frac(12 year)
    // Inputs of the sky point (compute_sky_brightness).
    double zenith;        // zenith distance of the point
    double moon_distance; // angular distance of the point from the Moon
    double sun_distance;  // from the Sun
    // Prepared by prepare_sky_brightness.
    int band_count;
    double extinction[5]; // magnitudes per air mass: Rayleigh + aerosol + ozone + water
    double k_rayleigh[5], k_aerosol[5], k_ozone[5], k_water[5];
    double night_zenith[5];      // dark-sky brightness at the zenith above the air (solar cycle in)
    double moon_surface[5];      // moonlight per unit of the scattering function
    double moon_transmission[5]; // 10^(-0.4 k X) along the Moon's line of sight
    double point_airmass;        // of the last point
    double sun_altitude_degrees;
    // Results of compute_sky_brightness at byte 436 and 484.
    double magnitude[5];       // surface brightness, magnitudes per square arcsecond
    double limiting_magnitude; // naked-eye limiting stellar magnitude (sky_brightness_step)
    double brightness[5];      // brightness in the model's units: 10^(-0.4 (magnitude - zero point))
    double sun_transmission[5]; // 10^(-0.4 k X) along the Sun's line of sight
    double point_extinction[5]; // magnitudes of extinction towards the point
};
#pragma pack(pop)

// Fills the prepared part of r from its inputs of the time and place. Returns 0.
int prepare_sky_brightness(SkyBrightness* r);
// Sky brightness at the point r->zenith, r->moon_distance, r->sun_distance into
// r->brightness and r->magnitude (all five bands). Returns 0.
int compute_sky_brightness(SkyBrightness* r);
// The naked-eye limiting magnitude at the point from the computed V brightness and the
// extinction towards it, into r->limiting_magnitude; returns it.
double sky_brightness_step(SkyBrightness* r);
// r->limiting_magnitude.
double sky_brightness_value(const SkyBrightness* r);
