// The daylight sky of a 1920 x 1080 chart: the horizon layer's pass 0, from the sky-brightness
// model through the adaptive triangles to the shaded rows (handed to a recording device that
// only keeps them). Also the model alone at one point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "engine/draw/draw_surface.h"
#include "engine/chart/frames.h"
#include "layers/horizon.h"
#include "engine/chart/projection.h"
#include "engine/testing/recording_dc.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

// The Sun and the Moon come from the body table: the engine is started once over the
// installed data.
void start_engine_once() {
    static bool started = false;
    if (started) return;
    started = true;
    const auto home = std::filesystem::temp_directory_path() / ("porla_bench_daylight_" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    set_working_folder(home);
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_data_roots("");
    api_create_chart();
}

struct DaylightChart {
    std::unique_ptr<ChartState> chart{(start_engine_once(), new ChartState{})};
    DrawSurface surface{};
    RecordingDc dc;
    explicit DaylightChart(double jd) {
        set_draw_surface_defaults(&surface);
        surface.width = dc.w = 1920;
        surface.height = dc.h = 1080;
        surface.colour_count = 256;
        surface.rgb_direct = 1;
        surface.display_mode = 4;
        surface.dc = &dc;
        ChartState& c = *chart;
        c.surface = &surface;
        c.width_px = 1920;
        c.height_px = 1080;
        c.observer_body = 3;
        c.chart_jd = jd;
        c.site_latitude = 45 * kDegToRad;
        c.temperature = 10;
        c.grids[6].system = 2;
        // A wide stereographic view centred 30 degrees above the southern horizon.
        const double pos[2] = {0, 30 * kDegToRad};
        double eq[2];
        convert_frame(&c, eq, pos, -2);
        Projection& p = c.projection;
        p.type = kProjStereographic;
        p.centre_ra = eq[0];
        p.centre_dec = eq[1];
        p.scale = 1920 / (120 * kDegToRad);
        p.view_x1 = 1920;
        p.view_y1 = 1080;
        p.centre_x = 960;
        p.centre_y = 540;
        prepare_projection(&p);
    }
};

void BM_DaylightSkyRedraw(benchmark::State& state) {
    // Greenwich noon of 2000 January 1 (the Sun 22 degrees up), and an hour after sunset.
    DaylightChart d(state.range(0) == 0 ? 2451545.0 : 2451545.25);
    for (auto _ : state) {
        draw_horizon(d.chart.get(), 0);
        benchmark::DoNotOptimize(d.dc.rows.size());
        d.dc.rows.clear();
    }
}
BENCHMARK(BM_DaylightSkyRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SkyBrightnessPoint(benchmark::State& state) {
    SkyBrightness r{};
    r.sun_zenith = 50 * kDegToRad;
    r.moon_zenith = 120 * kDegToRad;
    r.moon_phase_angle = 1.0;
    r.site_height = 500;
    r.site_latitude = 45 * kDegToRad;
    r.humidity = 0.5;
    r.year = 2020.5;
    prepare_sky_brightness(&r);
    r.zenith = 30 * kDegToRad;
    r.moon_distance = 100 * kDegToRad;
    r.sun_distance = 60 * kDegToRad;
    for (auto _ : state) {
        compute_sky_brightness(&r);
        benchmark::DoNotOptimize(r.brightness[2]);
    }
}
BENCHMARK(BM_SkyBrightnessPoint);

} // namespace
