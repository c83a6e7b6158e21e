// What the chart needs of an element set at a time: the observer's and the satellite's
// geocentric vectors, the topocentric vector with its range and sky position, the Sun's
// direction, the Earth's shadow, the lit fraction and brightness term, and the sub-satellite
// point. Vectors are J2000 equatorial in Earth radii (6378.135 km); the sky position is an
// engine pair (minus the right ascension, the declination), J2000.
#pragma once

#include "solar/satellite_model.h"
#include "solar/tle_elements.h"

struct ChartState;

// Flag bits of satellite_state and the values they fill (indexes of SatelliteState::v).
enum SatelliteStateFlags : unsigned {
    SAT_OBSERVER = 1,      // 0-2 observer position
    SAT_INIT = 2,          // initialise the orbit model in the work record
    SAT_PROPAGATE = 4,     // 3-5 position, 6-8 velocity (Earth radii per minute)
    SAT_TOPOCENTRIC = 8,   // 9-11 observer-to-satellite vector, 12 range
    SAT_SKY = 16,          // 13 minus the right ascension, 14 declination
    SAT_SUN = 32,          // 15-17 Sun unit vector
    SAT_SHADOW = 64,       // 18 1.0 in the Earth's shadow
    SAT_LIT = 128,         // 19 lit fraction seen by the observer
    SAT_MAGNITUDE = 256,   // 20 magnitude term, added to the standard magnitude
    SAT_SUBPOINT = 512,    // 21 height above the ellipsoid, 22 east longitude 0..2 pi,
                           // 23 geocentric latitude, 24 distance from the Earth's centre
                           // (with SAT_PROPAGATE in the same call)
    SAT_ABOVE = 1024,      // 25 observer . topocentric (positive above the horizon plane)
    SAT_ALL = 2047,
};

struct SatelliteState {
    double v[26];
};

constexpr double kEarthRadiusKm = 6378.135;
constexpr double kAuInEarthRadii = 23454.798415367502;
constexpr double kEarthRadiusInAu = 0.00004263519908765464;

// A set's propagation kept for the next call at the same time from the epoch: valid only for
// a model whose propagation depends on nothing but the time, the set and its initialised
// record (the own near-earth model), and only with the record it was made with.
struct SatellitePropagation {
    bool known = false;
    double minutes = 0.0; // from the element epoch
    int status = 0;
    double position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0}; // km and km per minute, TEME
};

// Computes the values of the flags for the set (the current satellite when null) at Julian
// date jd (UT; 0 leaves the observer at the Earth's centre). Without a work record a
// temporary one is used, which the flags must then initialise. Values of flags not asked for
// are left as they were, except that without an observer its vector is zero. With `kept`,
// a propagation at the time it holds is taken from it and any other is put into it. Returns
// the propagation status: 0, -1 when jd is more than 3650 days from the epoch (zero
// vectors), or the model's negative status.
int satellite_state(ChartState* chart, double jd, const TleElements* elements, unsigned flags,
                    SatelliteModelState* work, SatelliteState* out, SatellitePropagation* kept = nullptr);

// True when satellite_state of the set at jd (UT) with `kept` takes its propagation from `kept`
// or makes none (jd too far from the epoch): its work record is then left unread.
bool propagation_needs_no_model(double jd, const TleElements& e, const SatellitePropagation& kept);

// The observer's geocentric position at jd in Earth radii, J2000; zeros for a jd of 0.
void observer_vector(ChartState* chart, double jd, double out[3]);

// Right ascension and declination (engine pair, J2000) of the current satellite at jd:
// 0, or -1 when it cannot be propagated.
int satellite_sky_position(ChartState* chart, double jd, double out[2]);

// 1 when a satellite at `position` (Earth radii) is in the cylindrical shadow of the
// flattened Earth for the Sun direction `sun` (unit vector, same frame), else 0.
int satellite_in_shadow(const double position[3], const double sun[3]);

// Low-precision unit vector towards the Sun at jd, equatorial; j2000 non-zero for the J2000
// equinox, else the equinox of date.
void sun_unit_vector(double jd, double out[3], int j2000);
