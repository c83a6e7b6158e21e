// The body table: one engine-wide table of 173 solar-system bodies (the Sun 0, Mercury to
// Pluto 1-9, the Moon 10, planetary satellites 11-172), each computed from the best source
// available (a JPL DE file, the library's series, satellite tables, circular orbits), with
// light time, the observer's place and the observer-relative direction; the whole table for a
// redraw with disc sizes, the field test and the body that fills the view.
//
// Conventions: positions are AU in the equatorial frame of J2000; angles radians; the stored
// right ascension is MINUS atan2(y, x) of the observer vector (the engine's sky pairs); chart
// times are UT Julian dates, the theories run on TD = UT + Delta T.
#pragma once

#include <cstdint>
#include <cstdio>

struct ChartState;
struct Projection;

constexpr int kBodyTableSize = 173;
constexpr int kMoonBody = 10;

struct BodyState {
    // Relative to the body's primary (the Sun for planets): ecliptic longitude and latitude of
    // date (of J2000 for the J2000-referred sources), radius AU; after the primary is added,
    // radius is the distance from the Sun.
    double longitude, latitude, radius;
    double observer_vector[3]; // from the observer, AU, J2000 equatorial
    double distance;           // from the observer, AU (the light-time distance of the next pass)
    double position[3];        // heliocentric, AU, J2000 equatorial
    double computed_jd;        // the chart time (UT) this record holds
    double ra, dec;            // ra = minus atan2(y, x) of the observer vector; 0, 0 at distance 0
    double screen_x, screen_y; // disc centre in pixels (y from the top), set by the planet drawing
    double disc_radius;        // pixels, 0 when not computed
    int32_t number;            // 0..172
    int32_t pass;              // 1 or 2
    int32_t drawn;             // the planet drawing placed the body in the field
    int32_t not_exact;         // a satellite table failed or was extrapolated; Pluto outside its series
    int32_t source;            // BodySource or the DE number of the JPL file; 0 no position
};

// Where a position came from (a positive number is the DE number of the JPL file used).
enum BodySource {
    kSourceSun = 1,
    kSourceTruncatedSeries = -1,
    kSourceFullSeries = -2,
    kSourcePs1996 = -3,
    kSourceShortLunar = -4,
    kSourceElp = -5,
    kSourceGalilean = -6,
    kSourceSaturnMoons = -7,
    kSourceCircularOrbit = -8,
    kSourceNaturalSatellite = -9,
    kSourceSatelliteTable = -10,
    kSourcePluto = -11,
};

// Bytes of one record (the engine allocates the table at start-up).
unsigned long body_record_size();
// The record of body n (0..172) in the engine's table, or null before start-up or for n
// outside the table.
BodyState* body_state(int n);

// ---- fixed data of the bodies ----
// The primary: 0 for the Sun and the planets, 3 for the Moon, code / 1000 (or / 10000 for
// five-digit codes) for the satellites; -1 outside 0..172.
int body_primary(int body);
// 0 for bodies 0-10, else the satellite code (5001 the first satellite of Jupiter).
int body_satellite_code(int body);
// The JPL-style satellite number of a code (the listed pairs, else code % 1000 + code / 1000
// x 100; 0 for five-digit codes).
int jpl_satellite_id(int code);
// Equatorial radius in metres (0 outside the table).
double body_equatorial_radius_m(int body);
// Flattening of bodies 0-8; 0 for the others.
double body_flattening(int body);
// Radius in km of the region around body 0-9 in which its satellites can lie; 0 otherwise.
double satellite_system_extent_km(int body);

// ---- computing ----
// Fills the record of body for the chart time jd (UT) at pass 1 or 2. Returns 0.
int compute_body_position(ChartState* chart, int body, double jd, int pass);
// The observer relative to the centre of the observer body (engine parameter 56) at jd (UT),
// AU, J2000 equatorial: the site on the body's surface (or the centre with parameter 102, or
// the position on an orbit), plus the chart's view offset advanced to jd. Returns 0.
int observer_position(ChartState* chart, double jd, double out[3]);
// Observer vector, distance, RA and dec of a record seen from home + observer (AU, J2000).
void observer_relative_position(BodyState* record, const double home[3], const double observer[3]);
// RA (minus the right ascension) and dec of body for the chart's observer at jd (UT), both
// passes done, into out. Returns 0.
int apparent_body_position(ChartState* chart, int body, double jd, double out[2]);
// The whole table for a redraw at jd (UT), with disc radii for the bodies that can meet the
// field. Returns 0.
int compute_all_bodies(ChartState* chart, double jd);
// 1 when a disc of angular radius margin (radians) around ra_dec (engine pair) can meet the
// projection's sky box, else 0.
int body_in_field(const double ra_dec[2], const Projection* projection, double margin);
// The body whose drawn disc overlaps the chart's pixels when exactly one does (or the picked
// body or planet feature's body); -1 for none or several.
int body_in_view(ChartState* chart);
// Opens "jsats\%d.b32" for reading (working folder, then the cache-aware open by the bare
// name, then by the name with its folder); null when absent.
FILE* open_satellite_table(int number);

// ---- accessors of the table ----
// Distance of body from the chart's observer as last computed (AU).
double body_observer_distance(ChartState* chart, int body);
// Heliocentric J2000 equatorial position of body as last computed (AU).
void body_heliocentric_position(ChartState* chart, int body, double out[3]);
// The observer's heliocentric position (observer body plus the observer offset) at the
// chart time, AU, J2000 equatorial; the observer body is computed for that time when the
// table does not hold it. False only without a table (before engine start-up).
bool observer_heliocentric_position(const ChartState* chart, double out[3]);

// Clears the pass and computed JD of every body, so that the next computation starts afresh
// (a new observer body changes every light time).
void forget_body_times();

// ---- module state ----
// Closes the JPL files and forgets the tier failure marks, the satellite tables found
// missing and the satellite caches (engine shutdown; tests).
void reset_body_sources();
