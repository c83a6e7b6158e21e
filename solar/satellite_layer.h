// The satellite layer of the chart: every element set of the chart's cache drawn at the
// chart time (and at the previous time of a clock step), in its shadow state, with its
// label; in a pick pass the nearest satellite becomes the found object and the current one.
#pragma once

#include "solar/satellite_model.h"
#include "solar/satellite_state.h"
#include "solar/tle_cache.h"
#include "solar/tle_elements.h"

struct ChartState;

// Draws (or picks) the satellites of the element file's cache at jd and, when non-zero,
// previous_jd. Returns 0, or -1 when the cache cannot be opened.
int draw_satellites(ChartState* chart, const char* tle_file, double jd, double previous_jd);

// The symbol (or star dot) of a satellite at pixel (x, y), rows downwards, and its label when
// a record is given.
void draw_satellite_symbol(ChartState* chart, const TleRecord* record, int x, int y, int in_shadow,
                           double magnitude);
