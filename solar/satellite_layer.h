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

// One satellite at the times of `times` (ending with 0), whose observer vectors (Earth
// radii, J2000) are `observers`, propagated from a copy of `model` (the set's initialised
// model) or, when null, from a model initialised here; `kept`, given only with a model whose
// propagation depends on the time alone, holds the set's last propagation (see
// satellite_state). Returns 1 when a pick pass chose it.
int draw_one_satellite(ChartState* chart, const TleRecord& record, const TleElements& elements,
                       const double* times, const double (*observers)[3],
                       const SatelliteModelState* model = nullptr, SatellitePropagation* kept = nullptr);

// The symbol (or star dot) of a satellite at pixel (x, y), rows downwards, and its label when
// a record is given.
void draw_satellite_symbol(ChartState* chart, const TleRecord* record, int x, int y, int in_shadow,
                           double magnitude);
