// Drawing the Tycho stars of the installed data tree: an all-sky 1920 x 1080 chart with every
// star drawn, and a chart 5 degrees wide, through the engine's redraw on the Qt device context.
// Each is timed from its second redraw on: the first reads the files and decodes the blocks
// (the start-up's work), and left in the loop it was a cold redraw spread over the others.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/zoom.h"
#include "engine/core/heap.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// One chart on a fresh working folder over the installed data; null when it has no stars.
ChartState* open_chart(int* slot) {
    static std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_chart_" + std::to_string(getpid()));
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_working_folder(home);
    gdi_ensure_gui_application();
    *slot = api_create_chart();
    if (*slot < 0) return nullptr;
    ChartState* chart = chart_at(*slot);
    set_chart_size(chart, 1920, 1080);
    return std::filesystem::exists(std::string(PORLA_BENCH_DATA_DIR) + "/hipp/lg_tycho.lmp") ? chart : nullptr;
}

void draw_chart(benchmark::State& state, double zoom, int faint_x10) {
    int slot = -1;
    ChartState* chart = open_chart(&slot);
    if (!chart) {
        state.SkipWithError("the installed data tree has no Tycho stars (run make data)");
        return;
    }
    set_zoom_level(chart, zoom, 0);
    chart->faint_limit_x10 = faint_x10;
    chart->catalogue_bits |= kCatalogueLayersAfterShading;
    chart->projection.centre_ra = -83.8 * kPi / 180;
    chart->projection.centre_dec = 5.0 * kPi / 180;
    QtDeviceContext dc(1920, 1080);
    api_redraw(slot, &dc); // the first redraw opens the files and fills the caches
    for (auto _ : state) api_redraw(slot, &dc);
    // What the heap check at the end of each redraw walks.
    state.counters["live_blocks"] = static_cast<double>(heap_live_blocks());
    api_free_chart(slot);
    api_shutdown();
}

void all_sky_chart(benchmark::State& state) { draw_chart(state, 1.0, 130); }
void five_degree_chart(benchmark::State& state) { draw_chart(state, 6.2, 130); }

BENCHMARK(all_sky_chart)->Unit(benchmark::kMillisecond);
BENCHMARK(five_degree_chart)->Unit(benchmark::kMillisecond);

}  // namespace
