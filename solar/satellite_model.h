// The satellite orbit models behind one pair of calls: the program's own near-earth SGP4
// and the deep-space model of liborbkit.so, which takes the sets whose period is 225
// minutes or more when the library is installed. Callers use init_satellite_model and
// propagate_satellite only.
//
// Output of every propagation: position in km and velocity in km per minute, geocentric in
// the true equator and mean equinox of the element set's date (TEME).
#pragma once

#include "solar/tle_elements.h"

// The work record of one element set in use: the model in charge keeps its initialised
// values in the first 105 doubles; the last double marks the model (1.0 the library, 0.0
// the own model). Its owner allocates it; init_satellite_model fills it.
struct SatelliteModelState {
    double work[105];
    double model_marker;
};
static_assert(sizeof(SatelliteModelState) == 848);

// Chooses the model for the element set and initialises it. A set that gives no orbit
// (mean motion not positive, eccentricity outside 0..1) is marked so that every
// propagation of it fails.
void init_satellite_model(SatelliteModelState* state, const TleElements& elements);

// Position and velocity at `minutes` after the element epoch. Returns 0; -1 when the orbit
// has left the ellipse, -2 when drag has turned the semi-major axis negative, -3 for a set
// that gives no orbit, both with zero vectors; -4 when the perigee lies under the Earth's
// surface (vectors still given); the library's own negative status for its sets.
int propagate_satellite(double minutes, const TleElements& elements, SatelliteModelState* state,
                        double position[3], double velocity[3]);

// The own near-earth model (also used for deep-space sets when the library is missing).
void sgp4_init(SatelliteModelState* state, const TleElements& elements);
int sgp4_propagate(double minutes, const TleElements& elements, SatelliteModelState* state,
                   double position[3], double velocity[3]);

// The deep-space library: its absolute path (empty: the installed liborbkit.so). Setting it
// forgets the library bound so far, so that the next deep-space set loads it afresh.
void set_orbkit_path(const char* path);
// 1 after the library failed (missing or without its exports) in this run, else 0. The first
// failure is said in the debug log.
int orbkit_failed();
// True for a deep-space set whose positions come from the near-earth model because the
// library failed: its information says so.
bool deep_space_model_missing(const TleElements& elements);
