// The selected pair: the last two objects the user selected (ChartState's selection_kind,
// selection_number and selection_position, [0] the previous and [1] the current one), where
// each is at a time, how far apart they are, when they come closest, the search period
// between such events and the size of each object.
//
// Conventions: times are Julian dates (UT); positions are engine pairs (minus the right
// ascension, the declination; radians, J2000, as the body table gives them); distances AU.
#pragma once

struct ChartState;

// Motion classes of an object kind.
enum MotionClass : int {
    kMotionUnknown = -1,
    kMotionFixed = 0,      // stars, deep-sky objects, catalogue records
    kMotionBody = 1,       // the body table (kind 10000)
    kMotionSmallBody = 2,  // asteroids, comets, artificial satellites
};

// The motion class of an object kind (kMotionUnknown for a kind the pair search does not know).
int object_motion_class(int kind);

// A closest approach of the pair.
struct ClosestApproach {
    double separation_squared; // radians squared, at the found time
    double jd;                 // the found time (UT)
    double ra, dec;            // mean engine pair of the two objects at that time
    double distance[2];        // of the previous [0] and the current [1] object, AU
};

// Where object (kind, number) is at jd for the chart's observer: 10000 body `number`,
// 10013 the current artificial satellite, 10007 the current comet, 10004 asteroid `number`.
// position is overwritten only when the object could be computed; *distance (may be null)
// gets its distance in AU, 10000 AU for a kind that does not move. Returns 0, or -1 for a
// fixed or unknown kind and for an object that cannot be computed (a satellite that does not
// propagate, an asteroid without elements).
int object_position(ChartState* chart, double jd, int kind, int number, double position[2],
                    double* distance);

// Both objects at jd: positions start as the stored selection positions and are then
// computed by object_position; distances (may be null) get both distances. *value (may be
// null) by mode: 0 the squared angular separation (radians squared); 1 the right ascension
// of the previous minus that of the current object, reduced to -pi..pi; 2 the same for the
// ecliptic longitudes (J2000 obliquity). Returns the separation (radians) for mode 0, the
// value for modes 1 and 2, and mode - 2 for any other mode (nothing computed).
double pair_separation(ChartState* chart, double jd, double positions[2][2], double distances[2],
                       double* value, int mode);

// The distance between the two objects at jd in AU from their distances and separation; 0
// when either distance is 0 or above 9000 AU (an object that does not move).
double pair_distance(ChartState* chart, double jd);

// Refines jd to the time of least separation by linear motion steps (at most 100 rounds,
// until a correction is at most one second) and fills *out. Returns 0 converged, 1 not
// converged within the rounds, -1 when the pair does not move relative to each other or a
// position cannot be computed (out is then untouched).
int refine_closest_approach(ChartState* chart, double jd, ClosestApproach* out);
// The time the last refinement reached (converged or not); 0 before any.
double last_refined_approach_jd();

// Walks from jd forward (backwards when `backwards` is non-zero) to the next minimum of the
// separation and finds the least separation between the samples either side of it by a
// golden-section search to a second; fills *out. Returns 0, or -1 when the walk finds no
// minimum within its bound, the samples do not curve (a pair at a constant separation), a
// position cannot be computed or the chart's abort callback fires.
int find_closest_approach(ChartState* chart, double jd, ClosestApproach* out, int backwards);

// 1 unless either class is unknown, both are small bodies or satellites, both are fixed, or
// both are the same body; else 0.
int pair_is_searchable(ChartState* chart);

// Days between successive events of the pair when observed from the Earth: the Sun with
// Venus 583.9213611, with Mercury 115.8774771, the Moon with the Sun 29.5, the Moon with any
// other object 27.3; 0 for every other pair, a pair that is not searchable or another
// observer body.
double synodic_search_period(ChartState* chart);

// Radius of an object in AU: a body's equatorial radius; an asteroid's from its measured
// diameter in "asteroid\magetal.dat" or else from the absolute magnitude of the current
// element record; a comet 5 km (from H when the current record is not a comet's); 0 for
// every other kind.
double object_radius_au(int kind, int number);
