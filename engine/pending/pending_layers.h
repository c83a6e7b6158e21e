// Stand-ins for the operations of layers that are not written yet: the catalogue layers
// beyond the Tycho stars, the solar system, the information texts, the star names and the
// telescope. Each keeps the name and arguments its layer will have and does nothing (or
// answers "nothing found"); the layer's own file replaces it by deleting the stand-in here.
#pragma once

#include <cstdio>

#include "catalogs/sky_tiling.h"

struct ChartState;
struct Projection;

// ---- solar system ----

// ---- telescope ----


// ---- used by the decorations and the animation step (until their layers land) ----

// ---- operations the action dispatcher calls whose layers are not in this build yet ----
// The answer of every stand-in below that returns a number: its layer is not built yet.
constexpr int kLayerNotBuilt = -29999;
// Orbital elements and asteroids.
