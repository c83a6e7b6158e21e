// The short description of a picked object that the view shows right after a pick: what it
// is, its designations and magnitude, its altitude and azimuth, rise, transit and set; and
// the pick exchange file "showpick.txt" for other programs (the cursor's and the object's
// positions, "OBJECT=" and the description).
#pragma once

#include <cstddef>

struct ChartState;

// The size of the description block, terminator included.
constexpr size_t kPickTextSize = 400;

// Fills out (kPickTextSize bytes) from the chart's found object and writes "showpick.txt".
// Returns 0.
int describe_picked_object(ChartState* chart, char* out);
