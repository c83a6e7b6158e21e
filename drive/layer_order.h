// The order of the layers as data. Each row names a layer, or a step of the redraw that has
// its place among the layers, with the passes it takes part in and the chart settings that
// switch it on; the redraw driver walks the rows of each stage in table order, in the
// drawing, pick and list passes alike, and knows no layer by name. Adding a layer is adding
// a row at its place.
#pragma once

#include <span>

#include "catalogs/sky_tiling.h"

struct ChartState;

// The three stages of a redraw: the fixed sky (drawn again, shifted, for a chart across RA 0),
// the moving solar-system objects (sky charts only, after the bodies are computed), and what
// is drawn over everything.
enum class LayerStage { FixedSky, Moving, Finish };

// The passes a row takes part in, as bits.
enum LayerPasses : unsigned {
    kInDrawingPass = 1,
    kInPickPass = 2,
    kInListPass = 4,
    kInEveryPass = kInDrawingPass | kInPickPass | kInListPass,
};

// The charts a row is drawn on, as bits.
enum LayerCharts : unsigned {
    kOnSkyChart = 1,
    kOnEarthMap = 2,
    kOnEveryChart = kOnSkyChart | kOnEarthMap,
};

// What the rows of one redraw share.
struct LayerRun {
    ChartState* chart = nullptr;
    // The projection's sky box in 1e-5 degree with the true right ascension, lower values
    // first, as corners and as (RA, dec) pairs.
    SkyCorner lo{}, hi{};
    int box_lo[2] = {0, 0}, box_hi[2] = {0, 0};
    const char* ground = "";   // the configuration key GROUND_DRAWING as the fixed sky began
    bool clock_xor = false;    // clock mode draws the moving objects in XOR
    bool faint_done = false;   // the GSC layer drew the faint stars: no Tycho levels
    int own_faint_limit = 0;   // the chart's own faint limit (tenths of a magnitude)
};

struct LayerRow {
    const char* name;
    LayerStage stage;
    unsigned passes; // LayerPasses
    unsigned charts; // LayerCharts
    // Drawn in the first pass only, not again in the shifted pass of a chart across RA 0.
    bool first_pass_only;
    // Needs the catalogue switch of the layers after shading, outlines and images: without
    // it the fixed sky ends at the first such row (and no shifted pass follows).
    bool after_shading;
    // Skipped once the abort test answers non-zero (asked before the settings).
    bool asks_abort;
    // Drawn in XOR, and its texts too, while clock mode draws the moving objects so.
    bool xor_in_clock_mode;
    // The field-width window of layer_width_windows the field must lie in, -1 for none.
    int width_window;
    // The chart settings that switch the row on; null for none.
    bool (*wanted)(const LayerRun& run);
    void (*draw)(LayerRun& run);
};

// Every row, stage by stage, in the order of drawing.
std::span<const LayerRow> layer_order();

// The pass the chart is in, as one of the LayerPasses bits.
unsigned current_pass(const ChartState* chart);

// The row takes part in this pass of this chart (the abort test and its settings included).
bool row_takes_part(const LayerRow& row, const LayerRun& run);
