// Coordinate grids: a full redraw of a 1920 x 1080 chart with two grids (the J2000 equatorial
// grid with its automatic step and an ecliptic grid with edge ticks and labels), and the pick
// pass over the same chart. The device context only counts what it is asked to draw, so the
// figures are the engine's own work.
#include "layers/grids.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "bench/counting_dc.h"
#include "platform/gdi.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// A 1920 x 1080 chart 45 degrees wide on a fresh working folder, with two grids.
ChartState* open_chart(int* slot) {
    static std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_grids_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    set_working_folder(home);
    // Without a data tree the catalogue layers report missing files; keep that off the timing.
    set_message_box_handler([](const std::string&, const std::string&, int) { return ANSWER_OK; });
    *slot = api_create_chart();
    if (*slot < 0) return nullptr;
    ChartState* chart = chart_at(*slot);
    set_chart_size(chart, 1920, 1080);
    set_zoom_level(chart, 3, 0);
    chart->projection.centre_ra = -83.8 * kPi / 180;
    chart->projection.centre_dec = 5.0 * kPi / 180;
    chart->catalogue_bits = kCatalogueLayersAfterShading; // the grids, before any catalogue layer
    chart->abort_callback = nullptr;
    for (GridSpec& g : chart->grids)
        g.kind = 0;
    chart->grids[0] = GridSpec{100000, 100000, 2000.0, 130.0, 'J', 0, 2, 1, 0x808080};
    chart->grids[1] = GridSpec{500000, 500000, 2000.0, 130.0, 'J', 1, 3, 0, 0x00C0C0};
    chart->edge_label_bits = 15;
    return chart;
}

void grid_chart_redraw(benchmark::State& state) {
    int slot = -1;
    ChartState* chart = open_chart(&slot);
    if (!chart) {
        state.SkipWithError("no chart");
        return;
    }
    CountingDc dc;
    for (auto _ : state)
        api_redraw(slot, &dc);
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(dc.lines) / state.iterations());
    state.counters["labels"] =
        benchmark::Counter(static_cast<double>(dc.texts) / state.iterations());
    api_free_chart(slot);
    api_shutdown();
}

// The grid layer alone, as the redraw driver calls it after preparing the projection.
void grid_layer_only(benchmark::State& state) {
    int slot = -1;
    ChartState* chart = open_chart(&slot);
    if (!chart) {
        state.SkipWithError("no chart");
        return;
    }
    CountingDc dc;
    api_redraw(slot, &dc);
    chart->surface->dc = &dc;
    Projection& p = chart->projection;
    prepare_projection(&p);
    const double a[2] = {p.box_ra_min, p.box_dec_min}, b[2] = {p.box_ra_max, p.box_dec_max};
    int lo[2], hi[2];
    radec_to_units(lo, a);
    radec_to_units(hi, b);
    const int box_lo[2] = {std::min(lo[0], hi[0]), std::min(lo[1], hi[1])};
    const int box_hi[2] = {std::max(lo[0], hi[0]), std::max(lo[1], hi[1])};
    dc.lines = 0;
    for (auto _ : state)
        draw_grids(chart, box_lo, box_hi);
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(dc.lines) / state.iterations());
    chart->surface->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
}

void grid_chart_pick(benchmark::State& state) {
    int slot = -1;
    ChartState* chart = open_chart(&slot);
    if (!chart) {
        state.SkipWithError("no chart");
        return;
    }
    CountingDc dc;
    api_redraw(slot, &dc);
    for (auto _ : state) {
        chart->found = FoundObject{};
        chart->found.cursor_x = 700;
        chart->found.cursor_y = 400;
        chart->pick_floor = 0.0;
        chart->pass_mode = Pass::kPick;
        redraw_chart(chart);
        chart->pass_mode = Pass::kDraw;
    }
    api_free_chart(slot);
    api_shutdown();
}

BENCHMARK(grid_chart_redraw)->Unit(benchmark::kMillisecond);
BENCHMARK(grid_layer_only)->Unit(benchmark::kMillisecond);
BENCHMARK(grid_chart_pick)->Unit(benchmark::kMillisecond);

} // namespace
