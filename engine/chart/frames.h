// The astronomical frame of a chart: its epoch, the coordinate frames a chart can be drawn
// in (0 equatorial, 1 horizon, 2 ecliptic, 3 and 4 the library's fixed frames) and the
// rotation matrices between them, conversion of positions between frames, mean and apparent
// place (precession, nutation, annual aberration) and back, altitude and azimuth, the
// altitude of the visible horizon and the lunation number.
//
// Conventions: angles in radians, times as Julian dates; positions are engine pairs whose
// first element is minus the right ascension (minus the longitude in the other frames)
// unless a routine says otherwise; matrices are 3x3 by rows, acting on column vectors of
// true (right-handed) longitude and latitude.
#pragma once

struct ChartState;

// Epoch year of the chart: of date ('A', 'D'), Besselian ('B') or Julian ('J'), either case.
double chart_epoch_year(const ChartState* chart);
double besselian_to_julian_year(double besselian_year);

// Equatorial J2000 to the mean ecliptic of date.
void ecliptic_matrix(double m[3][3], double jd);
// The observer's horizon frame at jd (rows: the frame's axes; middle column negated so that
// engine positions come out with the azimuth convention of the charts).
void horizon_matrix(const ChartState* chart, double jd, double m[3][3]);

// Until the body table lands: where horizon_matrix gets the Earth's observer vector for an
// observer on a satellite. The source returns 0 and fills v, or non-zero when it has none.
using EarthVectorSource = int (*)(const ChartState* chart, double jd, double v[3]);
void set_earth_vector_source(EarthVectorSource source);

// Positive types convert an equatorial position (engine pair) into a frame, negative types
// back: 1 copy, 2 horizon, 3 ecliptic of the chart epoch, 4 and 5 the library's fixed
// frames. The longitude of every result lies in 0..2 pi. Returns 0, or -1 for a type
// outside -5..5 or 0 (out is then untouched).
int convert_frame(const ChartState* chart, double out[2], const double in[2], int type);

// The chart's centre in frame `mode` (0 the engine pair as stored, 1..5 as convert_frame).
// 0, or -1 for no chart or a mode outside 0..5.
int centre_in_frame(const ChartState* chart, double out[2], int mode);
// Centres the chart on a position given in frame 1..5 (as convert_frame); returns
// convert_frame's result (on -1 the position is taken as it is).
int set_centre_from_frame(ChartState* chart, const double position[2], int frame);

// Mean place of date from J2000 (when j2000 is given; it is also stored in mean), then the
// apparent place (nutation and annual aberration) into apparent when asked for and the
// observer is on the Earth (chart null counts as the Earth). Engine pairs in and out.
void apparent_place(const ChartState* chart, double apparent[2], double mean[2],
                    const double j2000[2], double jd);
// The apparent-place step alone: mean place of date (engine pair) to apparent with the
// nutation dpsi, deps (arcseconds) and the mean obliquity e0 (radians) of jd.
void apparent_from_mean(double apparent[2], const double mean[2], double dpsi, double deps,
                        double e0, double jd);
// One inverse step of apparent_place: out = 2 apparent - apparent_place(apparent).
void mean_from_apparent(const ChartState* chart, double out[2], const double apparent[2],
                        double jd);
// Annual aberration of the ecliptic position ecl = (true longitude, latitude) of date:
// out = (dL, dB) in radians. Returns 1 - k sin(S - L) cos B.
double annual_aberration(double jd, const double ecl[2], double out[2]);

// (azimuth, altitude) of an equatorial position of date (engine pair: minus RA, dec) at the
// chart's site. Azimuth convention of the whole program: counted from the south, positive
// through the west, in -pi..pi, the same as the library's equatorial_to_horizon (an object
// due west has +pi/2, due east -pi/2). The hour angle goes to *hour_angle when asked for,
// negated like the right ascension: RA minus local sidereal time, positive east of the
// meridian, in -pi..pi.
void equatorial_to_altaz(const double pos[2], double out[2], const ChartState* chart, double jd,
                         double* hour_angle);
// The same from a negated hour angle h (positive east), declination and site latitude.
void hour_angle_to_altaz(double h, double dec, double* alt, double* az, double lat);

// Altitude of the visible horizon: USER_HORIZON (degrees) when set, else refraction and the
// dip of the site height.
double horizon_altitude(const ChartState* chart);
// Tests: forget the USER_HORIZON value read once per process.
void reset_user_horizon_cache();

// Lunations since the new moon of 2000 January 6 (not rounded).
double lunation_number(double jd);

// The longitude (reduced to -pi..pi) and latitude of pos in degrees, each through
// format_angle_flags with mode and tolerance (0 for the longitude, 1 for the latitude),
// separated by one blank. out holds at least 2 x 64 bytes.
void format_coord_pair(char* out, const double pos[2], int mode, double tolerance);
