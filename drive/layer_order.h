// The order of the layers as data. Each row names a layer, or a step of the redraw that has
// its place among the layers, with the passes it takes part in and the chart settings that
// switch it on; the redraw driver walks the rows of each stage in table order, in the
// drawing, pick and list passes alike, and the animation step walks the moving rows that
// can step; neither knows a layer by name. Adding a layer is adding a row at its place.
#pragma once

#include <span>

#include "catalogs/sky_tiling.h"
#include "engine/chart/chart_state.h"

// The three stages of a redraw: the fixed sky (drawn again, shifted, for a chart across RA 0),
// the moving solar-system objects (sky charts only, after the bodies are computed), and what
// is drawn over everything.
enum class LayerStage { FixedSky, Moving, Finish };

// The passes a row takes part in: a set of Pass values, one bit each.
constexpr unsigned pass_bit(Pass pass) { return 1u << static_cast<int>(pass); }
template <class... P>
constexpr unsigned in_passes(P... passes) {
    return (pass_bit(passes) | ...);
}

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
    // The animation step: the chart time before and after it, JD (UT).
    double step_from_jd = 0.0, step_to_jd = 0.0;
};

struct LayerRow {
    const char* name;
    LayerStage stage;
    unsigned passes; // in_passes(...)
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
    // The animation step of a moving row: erases its old picture and draws the new one in
    // exclusive-or; null for the rows that the step leaves alone.
    void (*step)(LayerRun& run);
};

// Every row, stage by stage, in the order of drawing.
std::span<const LayerRow> layer_order();

// The row takes part in this pass of this chart (the abort test and its settings included).
bool row_takes_part(const LayerRow& row, const LayerRun& run);

// The animation step's part of the row: it has a step and its settings switch it on (the step
// asks neither the pass, the chart kind nor the abort test).
bool row_steps(const LayerRow& row, const LayerRun& run);
