// The track of a comet or asteroid on the chart: where the body stood over the last days
// (engine parameter 152), drawn in strokes that fade into the background towards the past.
#pragma once

#include "ephemkit/orbits.h"

struct ChartState;

// Draws the track of e over the `track_days` days before jd (UT) in the colour, fading to the
// surface background: td_offset is TT - UT in days, light_days the light time of the body's
// place at jd. The body table is left at jd. Nothing without a surface, a track length or a
// period (days_per_radian not positive).
void draw_small_body_track(ChartState* chart, const OrbitElements& e, double jd, double td_offset, double light_days,
                           int colour);
