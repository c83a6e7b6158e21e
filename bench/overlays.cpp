// The constellation overlays of the installed data tree: boundaries, figures and names drawn
// over a whole-sky 1920 x 1080 chart on the Qt device context, the constellation look-up at
// random places, and a user track of 100,000 points drawn over a chart.
#include "catalogs/constellation_lookup.h"
#include "catalogs/constellation_overlays.h"
#include "catalogs/user_overlays.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>
#include "ephemkit/constants.h"

namespace {

bool have_overlays() {
    return std::filesystem::exists(std::string(PORLA_BENCH_DATA_DIR) + "/text/constbnd.ove");
}

void all_sky_overlays(benchmark::State& state) {
    if (!have_overlays()) {
        state.SkipWithError("the installed data tree has no overlays (run make data)");
        return;
    }
    static std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_overlays_" + std::to_string(getpid()));
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_working_folder(home);
    gdi_ensure_gui_application();
    const int slot = api_create_chart();
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 1920, 1080);
    set_zoom_level(chart, 1.0, 0);
    chart->projection.centre_ra = -83.8 * kPi / 180;
    chart->projection.centre_dec = 5.0 * kPi / 180;
    QtDeviceContext dc(1920, 1080);
    chart->surface->dc = &dc;
    prepare_projection(&chart->projection);
    fixed_frame_matrix(chart);
    for (auto _ : state) {
        for (const char* name : {"constbnd", "constlin", "constlab"}) draw_ove_file(chart, name);
        benchmark::ClobberMemory();
    }
    chart->surface->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
}

void constellation_look_up(benchmark::State& state) {
    if (!have_overlays()) {
        state.SkipWithError("the installed data tree has no overlays (run make data)");
        return;
    }
    set_data_roots(PORLA_BENCH_DATA_DIR);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double positions[256][2];
    for (auto& p : positions) {
        p[0] = -2 * kPi * u(random);
        p[1] = std::asin(2 * u(random) - 1);
    }
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(constellation_at(positions[i++ & 255]));
    while (load_ove_file(nullptr)) {
    }
}

// A track winding round the sky ten times, 100,000 points, on a 1920 x 1080 chart 60 degrees wide.
void user_track(benchmark::State& state) {
    static std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_track_" + std::to_string(getpid()));
    set_working_folder(home);
    set_data_roots("@");
    gdi_ensure_gui_application();
    const int slot = api_create_chart();
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 1920, 1080);
    set_zoom_level(chart, 3.0, 0);
    chart->projection.centre_ra = -83.8 * kPi / 180;
    chart->projection.centre_dec = 5.0 * kPi / 180;
    QtDeviceContext dc(1920, 1080);
    chart->surface->dc = &dc;
    prepare_projection(&chart->projection);
    static double points[100000][2];
    for (int i = 0; i < 100000; ++i) {
        points[i][0] = -2 * kPi * 10 * i / 100000.0;
        points[i][1] = 0.5 * std::sin(i * 0.001);
    }
    std::filesystem::remove(home / "track.uov");
    append_uov_track("track.uov", 0x00FFFF, 100000, points, 24, 2451545.0, 1.0 / 24, 0, "track");
    for (auto _ : state) draw_uov_file(chart, "track.uov");
    chart->surface->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
}

BENCHMARK(all_sky_overlays)->Unit(benchmark::kMillisecond);
BENCHMARK(constellation_look_up)->Unit(benchmark::kMicrosecond);
BENCHMARK(user_track)->Unit(benchmark::kMillisecond);

}  // namespace
