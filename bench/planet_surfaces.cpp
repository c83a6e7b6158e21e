// Textured discs: a full-frame Moon on a 1920 x 1080 raster, mesh, map sampling, light and the
// row cache included; the row cache's peak size; Saturn with its rings across the frame, the
// globe alone and the globe with the shaded rings (the difference is the ring shading). Wall
// time: a large disc is filled by several threads.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "solar/body_table.h"
#include "solar/planet_discs.h"
#include "solar/planet_maps.h"
#include "solar/textured_disc.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include "ephemkit/constants.h"

namespace {

// A 1920 x 1080 chart centred on body at jd, field_deg wide, drawing into dc.
struct FullFrame {
    std::filesystem::path home;
    int slot = -1;
    ChartState* chart = nullptr;
    QtDeviceContext dc{1920, 1080};
    FullFrame(int body, double jd, double field_deg) {
        gdi_ensure_gui_application();
        home = std::filesystem::temp_directory_path() / ("porla_bench_surfaces_" + std::to_string(getpid()));
        set_working_folder(home);
        setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
        set_data_roots("");
        release_config_store();
        slot = api_create_chart();
        chart = chart_at(slot);
        set_chart_size(chart, 1920, 1080);
        chart->observer_body = 3;
        chart->geocentric = 1;
        chart->class_bits[4] = 1;
        double pos[2];
        apparent_body_position(chart, body, jd, pos);
        Projection& p = chart->projection;
        p.type = kProjGnomonic;
        p.centre_ra = pos[0];
        p.centre_dec = pos[1];
        p.scale = 1920 / (field_deg * kPi / 180.0);
        prepare_projection(&p);
        DrawSurface* s = chart->surface;
        s->dc = &dc;
        s->width = 1920;
        s->height = 1080;
        s->colour_count = 256;
        draw_planets(chart, jd, 0);  // the table and the map's first read
    }
    ~FullFrame() {
        chart->surface->dc = nullptr;
        api_free_chart(slot);
        api_shutdown();
        std::filesystem::remove_all(home);
    }
};

void full_frame_textured_moon(benchmark::State& state) {
    FullFrame frame(kMoonBody, 2459981.27, 0.5);  // full Moon; the disc fills the chart's height
    for (auto _ : state) draw_textured_disc(frame.chart, kMoonBody);
    state.counters["disc_radius_px"] = body_state(kMoonBody)->disc_radius;
    state.counters["row_cache_MiB"] = textured_disc_cache_peak_bytes() / 1048576.0;
}

// Saturn near quadrature (2004-10-10), the outer ring edge across most of the frame's width.
constexpr double kSaturnJd = 2453288.5, kSaturnField = 0.013;

void full_frame_saturn_globe(benchmark::State& state) {
    FullFrame frame(6, kSaturnJd, kSaturnField);
    for (auto _ : state) draw_textured_disc(frame.chart, 6);
    state.counters["disc_radius_px"] = body_state(6)->disc_radius;
}

void full_frame_saturn_with_rings(benchmark::State& state) {
    FullFrame frame(6, kSaturnJd, kSaturnField);
    for (auto _ : state) draw_planets(frame.chart, kSaturnJd, 0);
    state.counters["disc_radius_px"] = body_state(6)->disc_radius;
}

BENCHMARK(full_frame_textured_moon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(full_frame_saturn_globe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(full_frame_saturn_with_rings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
