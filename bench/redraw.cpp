// Redraw speed before any catalogue layer draws: a 1920 x 1080 chart with an equatorial
// line grid, an ecliptic tick-and-label grid and the decorations (border, cross-hair, three
// field circles, a CCD frame with a guider chip and its pixel grid) drawn on the Qt device
// context, and the pick pass over the same chart.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "layers/decorations.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// A chart on a fresh working folder over an empty data tree, with its grids and decorations.
int open_chart() {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_redraw_" + std::to_string(getpid()));
    // The data root: the data tree built beside the program (bin/../share/porla8) when there
    // is one, as an installation has it (a missing text table would be searched for at every
    // text), else an empty root.
    std::error_code ec;
    const std::filesystem::path built =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() /
        "share/porla8";
    const bool have_built = !ec && std::filesystem::exists(built / "text/strings.dat");
    const std::filesystem::path root = have_built ? built : home / "root";
    if (!have_built) {
        std::filesystem::create_directories(root / "asteroid");
        std::ofstream(root / "asteroid/cometg.dat") << "0000 Comet\n";
    }
    std::filesystem::create_directories(home / "data");
    std::ofstream(home / "startup.mar")
        << "998 created 2461000.5 702 [bench]\n18 drive    " << root.string() << "\n";
    setenv("PORLA8_DATA", (have_built ? built : home / "data").c_str(), 1);
    set_working_folder(home);
    gdi_ensure_gui_application();
    const int slot = api_create_chart();
    if (slot < 0) return -1;
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, kW, kH);
    set_zoom_level(chart, 5, 0);
    chart->projection.type = kProjStereographic;
    chart->projection.centre_ra = -83.8 * kDegToRad;
    chart->projection.centre_dec = 5.0 * kDegToRad;
    chart->catalogue_bits = kCatalogueLayersAfterShading;
    chart->faint_limit_x10 = 60;
    for (int k = 0; k < kClassCount; ++k)
        chart->class_bits[k] = 0;
    for (GridSpec& g : chart->grids)
        g.kind = 0;
    GridSpec& equatorial = chart->grids[0];
    equatorial.kind = 2; // lines
    equatorial.system = 0;
    equatorial.auto_step = 1;
    equatorial.pixel_spacing = 130.0;
    equatorial.colour = 0x808080;
    GridSpec& ecliptic = chart->grids[1];
    ecliptic.kind = 3; // ticks and labels
    ecliptic.system = 1;
    ecliptic.auto_step = 1;
    ecliptic.pixel_spacing = 130.0;
    ecliptic.colour = 0x00C0C0;
    chart->feature_bits = kFeatureBorder | kFeatureCrossHair;    // border, cross-hair
    chart->misc_bits = kMiscCcdFrames | kMiscCcdPixelGrid; // CCD frame with its pixel grid
    chart->field_circle_count = 3;
    chart->field_circle_diameters[0] = 1.0;
    chart->field_circle_diameters[1] = 2.0;
    chart->field_circle_diameters[2] = 4.0;
    chart->ccd_frame_flags = 1;
    chart->ccd_field_size[0] = 1.5;
    chart->ccd_field_size[1] = 1.0;
    chart->ccd_columns = 3000;
    chart->ccd_rows = 2000;
    chart->ccd_grid_columns = 250;
    chart->ccd_grid_rows = 250;
    set_config("GUIDER_CHIP", "0.7,0,0.2,0.2,640,480");
    return slot;
}

void close_chart(int slot) {
    api_free_chart(slot);
    api_shutdown();
}

void full_redraw(benchmark::State& state) {
    const int slot = open_chart();
    if (slot < 0) {
        state.SkipWithError("no chart");
        return;
    }
    QtDeviceContext dc(kW, kH);
    for (auto _ : state)
        api_redraw(slot, &dc);
    close_chart(slot);
}

void pick_pass(benchmark::State& state) {
    const int slot = open_chart();
    if (slot < 0) {
        state.SkipWithError("no chart");
        return;
    }
    QtDeviceContext dc(kW, kH);
    api_redraw(slot, &dc); // the steps and the frame are in place as after a drawing pass
    const double cursor[2] = {kW / 2 + 211, kH / 2 - 97};
    char text[400];
    for (auto _ : state)
        api_identify_object(slot, cursor, 0, text, 0);
    close_chart(slot);
}

// The same chart with both grids as plain lines (no edge labels in outline text).
void full_redraw_line_grids(benchmark::State& state) {
    const int slot = open_chart();
    if (slot < 0) {
        state.SkipWithError("no chart");
        return;
    }
    chart_at(slot)->grids[1].kind = 2;
    QtDeviceContext dc(kW, kH);
    for (auto _ : state)
        api_redraw(slot, &dc);
    close_chart(slot);
}

// The decorations alone, drawn over the finished chart.
void decorations_only(benchmark::State& state) {
    const int slot = open_chart();
    if (slot < 0) {
        state.SkipWithError("no chart");
        return;
    }
    QtDeviceContext dc(kW, kH);
    api_redraw(slot, &dc);
    ChartState* chart = chart_at(slot);
    chart->surface->dc = &dc;
    for (auto _ : state)
        draw_decorations(chart);
    chart->surface->dc = nullptr;
    close_chart(slot);
}

BENCHMARK(full_redraw)->Unit(benchmark::kMillisecond);
BENCHMARK(pick_pass)->Unit(benchmark::kMillisecond);
BENCHMARK(full_redraw_line_grids)->Unit(benchmark::kMillisecond);
BENCHMARK(decorations_only)->Unit(benchmark::kMicrosecond);

} // namespace
