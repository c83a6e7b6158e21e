// The asteroid layer's kept state over a converted MPCORB set ("mpcorb.ast" with its name
// file "astnames.dat"), so that a chart costs what it can show rather than what the file
// holds:
//  - per version of the set, each asteroid's least magnitude for an observer on the Earth
//    (from H and G of its name line and the nearest the Earth's orbit comes to its own), so
//    that what the magnitude limit hides is ruled out before any orbit is solved; what is
//    left are the candidates, read once per set version and limit;
//  - the zone index of a 50-day window, read from "mpcorb.lim" when that is built; until it
//    is (one thread behind the chart builds and writes it, once per set version and window)
//    the words of the candidates are computed as the pass asks for them;
//  - the places of the candidates at the chart's moment with a bound on each one's motion:
//    a pan or zoom at the same moment projects kept places, and a step in time computes again
//    only those that can have come into the field. The places of a new moment are computed
//    on all cores, each asteroid alone, so that the list is the same on any thread count.
// Every word and place is computed as the layer's own pass computes it, so that the chart
// draws the same asteroids at the same pixels.
//
// Positions are J2000 engine pairs (minus the RA, the dec) in radians; times are TT Julian
// dates; distances AU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ephemkit/orbits.h"

struct ChartState;

// H and G of a raw name-file line as the layer reads them (its line end and the trailer
// handled as the name-line reader does): 99 and 0 without a magnitude.
void name_file_line_magnitudes(const char* raw_line, double* h, double* g);

// An asteroid the magnitude limit leaves: its index in the set (from 0), its record, and H
// and G of its name line in hundredths (kInexactMagnitude when the text is not a number of
// at most two decimals: the line is read again where the magnitude is wanted).
struct AsteroidCandidate {
    int32_t index;
    AsteroidRecord record;
    int16_t h100, g100;
};
constexpr int16_t kInexactMagnitude = -32768;
// H and G of a candidate as the name line gives them (h 99 without one); false when they must
// be read from the line.
bool candidate_magnitudes(const AsteroidCandidate& c, double* h, double* g);

// The candidates of the open MPCORB set (the chart's epoch, engine parameter 111) for a limit
// in tenths of a magnitude (999 or more: none) and an Earth observer (or for any other
// observer, every asteroid), in set order; null when the set cannot be read or when more than
// max_count would be left (the caller then walks the set itself).
const std::vector<AsteroidCandidate>* asteroid_candidates(ChartState* chart, int limit, bool earth_observer,
                                                           long max_count);

// The zone-index inputs of the window key = (integer TT) / 50: the Earth at 50 key, + 25 and
// + 50 days (heliocentric, J2000 ecliptic axes) and the Sun's distance the magnitudes use.
struct ZoneWindow {
    long key = -1;
    double earth[3][3] = {};
    double sun_distance = 0.0;
};
// The zone word of one asteroid of the MPCORB set with epoch mpcorb_epoch for the window.
uint32_t asteroid_zone_word(const AsteroidRecord& r, double h, double g, const ZoneWindow& window, long mpcorb_epoch);
// The zone word of the extremes an asteroid's geocentric J2000 ecliptic latitude and
// longitude reach over a window (radians; the longitudes unwrapped, lon_min at most lon_max)
// and its magnitude byte (tenths of the brightest magnitude, 0..255).
uint32_t zone_word_of_extremes(double lat_max, double lat_min, double lon_max, double lon_min, int magnitude_byte);

// Readies the zone words of the candidates for the chart's window at td: read from
// "mpcorb.lim" when it holds that window, else computed one by one as candidate_zone_word
// asks (and "mpcorb.lim" built behind the chart). False when the set cannot give them. The
// chart's body table is used (and left changed) for the Earth's places: call it before the
// pass takes its places.
bool prepare_candidate_zone_words(ChartState* chart, double td, const std::vector<AsteroidCandidate>& candidates);
// The zone word of candidates[i], after prepare_candidate_zone_words.
uint32_t candidate_zone_word(ChartState* chart, const std::vector<AsteroidCandidate>& candidates, size_t i);
// The whole zone index of the window for the slow walk, once it is in memory (read or built
// behind the chart), else null; zone_word_or_compute gives one asteroid's word meanwhile.
const std::vector<uint32_t>* whole_zone_index(ChartState* chart, double td);
uint32_t zone_word_or_compute(ChartState* chart, double td, long index, const AsteroidRecord& r, double h, double g);

// The place of one candidate at one moment: before light time and apparent, with what the
// layer's tests read.
struct CandidatePlace {
    double ra, dec;      // the apparent place
    float to_ra1, to_dec1; // the geometric place (no light time) minus the apparent one
    double distance;     // from the observer
    float dir[3];        // unit vector of the apparent place, J2000 equatorial (true RA)
    float speed;         // the most the asteroid can move, AU / day (its perihelion speed)
    int16_t magnitude10; // int(10 m), 32767 without a magnitude, kInexactMagnitude when the
                         // magnitudes must be read from the name line
    int8_t state;        // 0 not computed, 1 placed, -1 no orbit
};

// The field a chart can show, as a cap on the sky: centre (unit vector, J2000 equatorial,
// true RA) and radius (radians) that hold every direction projected within margin pixels of
// the chart; radius pi when the projection gives no such cap.
struct FieldCap {
    double centre[3] = {1, 0, 0};
    double radius = 3.2;
    double cos_radius = -1.0, sin_radius = 0.0;
};
FieldCap chart_field_cap(ChartState* chart, double margin);

// What a step in time and the field test read of a kept place, packed close: the apparent
// direction (as in CandidatePlace), the speed bound, and the distance a little short (-1: no
// place).
struct PlaceBound {
    float dir[3];
    float speed;
    float distance;
};

// The places of the candidates at one moment: every candidate's (all[i] for candidates[i],
// with all_bounds[i]), or those of the candidates some[j] (ascending) only, the others unable
// to be in the field.
struct CandidatePlaces {
    const std::vector<CandidatePlace>* all;
    const std::vector<uint32_t>* some;
    const std::vector<CandidatePlace>* some_places;
    const std::vector<PlaceBound>* all_bounds;
};
// The places of the candidates at td for the observer at home + observer (AU, J2000
// equatorial, heliocentric), sun_distance the observer's distance from the Sun. Kept places
// of the same moment are given again; after a step in time only the candidates whose bound
// reaches the cap are computed. Valid until the next call.
CandidatePlaces candidate_places(const std::vector<AsteroidCandidate>& candidates, long mpcorb_epoch,
                                                    double td, const double home[3], const double observer[3],
                                                    double sun_distance, const FieldCap& cap);

// Runs body(first, last) over [0, n) in contiguous slices on the threads a computation of
// places takes (one, when n is small).
void in_asteroid_slices(size_t n, const std::function<void(size_t, size_t)>& body);

// Forgets everything kept (the set changed or the engine stops); waits for the thread that
// builds the zone index.
void release_asteroid_places();

// Switches the kept state off (every pass then walks the whole set, as a test's reference).
void use_asteroid_places(bool on);
bool asteroid_places_in_use();
// The most threads a computation of places or words takes (0: one a core, up to 16).
void set_asteroid_place_threads(int n);
// Waits for the zone index being built behind the chart and writes it.
void finish_asteroid_zone_index();
