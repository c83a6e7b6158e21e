// The deep-space satellite model: SGP4 with the lunar and solar perturbations and the
// resonance integrator of the 12-hour and 24-hour orbits (Hoots and Roehrich 1980, with the
// corrections of Vallado et al. 2006, in their "improved" operation mode: the Greenwich
// sidereal angle of the epoch from the IAU 1982 formula).
#pragma once

#include "solar/satellite_model.h"
#include "solar/tle_elements.h"

// Fills the first 840 bytes of the work record from the element set.
void deep_space_model_init(SatelliteModelState* state, const TleElements& elements);

// Position (km) and velocity (km per minute) in TEME at `minutes` after the epoch. Status 0;
// -1 the eccentricity left the ellipse, -2 the semi-major axis or mean motion failed, -3 a
// set that gives no orbit or whose perturbed eccentricity left 0..1, -4 perigee under the
// surface (vectors still given). The resonance integrator's progress is kept in the record.
int deep_space_model_propagate(double minutes, const TleElements& elements, SatelliteModelState* state,
                               double position[3], double velocity[3]);
