// The deep-sky layers of the installed data tree on the Qt device context at 1920 x 1080:
// every variable star, galaxy and other deep-sky object of the large block file over a chart
// 60 degrees wide (the dense Virgo field and the Sagittarius Milky Way), and the Milky Way
// fill of an all-sky chart.
#include "catalogs/nebula_outlines.h"
#include "catalogs/variable_layer.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

struct BenchChart {
    int slot = -1;
    ChartState* chart = nullptr;
    QtDeviceContext dc{1920, 1080};
    // A chart over the installed data, centred on (ra, dec) degrees, `width` degrees wide.
    bool open(double ra, double dec, double width) {
        static std::filesystem::path home =
            std::filesystem::temp_directory_path() / ("porla_bench_deep_sky_" + std::to_string(getpid()));
        setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
        set_working_folder(home);
        gdi_ensure_gui_application();
        slot = api_create_chart();
        if (slot < 0) return false;
        chart = chart_at(slot);
        set_chart_size(chart, 1920, 1080);
        set_zoom_level(chart, 1.0 + std::log2(360.0 / width), 0);
        chart->projection.centre_ra = (360.0 - ra) * kDegToRad;  // the redraw keeps it in 0..2 pi
        chart->projection.centre_dec = dec * kDegToRad;
        prepare_projection(&chart->projection);
        chart->surface->dc = &dc;
        chart->surface->background = 0;
        chart->surface->contrast = 0xFFFFFF;
        chart->faint_limit_x10 = 200;
        chart->bright_limit = -100;
        // Every class shown, no labels: the layer handles every record of the field.
        for (int i = 0; i < kClassCount; ++i) chart->class_bits[i] = 1 | 8 | 16;
        return std::filesystem::exists(std::string(PORLA_BENCH_DATA_DIR) + "/variable/variable.lmp");
    }
    ~BenchChart() {
        if (slot >= 0) {
            chart->surface->dc = nullptr;
            api_free_chart(slot);
            api_shutdown();
        }
    }
};

void every_object(benchmark::State& state, double ra, double dec) {
    BenchChart b;
    if (!b.open(ra, dec, 60.0)) {
        state.SkipWithError("the installed data tree has no deep-sky blocks (run make data)");
        return;
    }
    const Projection& p = b.chart->projection;
    const double box_a[2] = {p.box_ra_min, p.box_dec_min}, box_b[2] = {p.box_ra_max, p.box_dec_max};
    int a[2], c[2];
    radec_to_units(a, box_a);
    radec_to_units(c, box_b);
    const SkyCorner lo{std::min(a[0], c[0]), std::min(a[1], c[1])}, hi{std::max(a[0], c[0]), std::max(a[1], c[1])};
    int result = 0;
    for (auto _ : state) {
        result = draw_variable_and_deep_sky(b.chart, lo, hi, true);
        b.dc.flush();
    }
    if (result != 0) {
        std::fprintf(stderr, "result %d box %d %d %d %d\n", result, lo.ra, lo.dec, hi.ra, hi.dec);
        state.SkipWithError("the layer found no blocks");
    }
}

void sixty_degrees_virgo(benchmark::State& state) { every_object(state, 187.0, 12.0); }
void sixty_degrees_sagittarius(benchmark::State& state) { every_object(state, 270.0, -28.0); }

void milky_way_all_sky(benchmark::State& state) {
    BenchChart b;
    if (!b.open(266.4, -29.0, 360.0)) {
        state.SkipWithError("the installed data tree has no deep-sky blocks (run make data)");
        return;
    }
    b.chart->deep_sky_bits = kDeepSkyShading;
    for (auto _ : state) {
        draw_nebula_outlines(b.chart, 1);
        b.dc.flush();
    }
}

BENCHMARK(sixty_degrees_virgo)->Unit(benchmark::kMillisecond);
BENCHMARK(sixty_degrees_sagittarius)->Unit(benchmark::kMillisecond);
BENCHMARK(milky_way_all_sky)->Unit(benchmark::kMillisecond);

}  // namespace
