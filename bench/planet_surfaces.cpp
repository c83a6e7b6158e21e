// Textured discs: a full-frame Moon on a 1920 x 1080 raster, mesh, map sampling, light and the
// row cache included; the row cache's peak size.
#include "engine/chart/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/engine_startup.h"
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

namespace {

void full_frame_textured_moon(benchmark::State& state) {
    gdi_ensure_gui_application();
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_surfaces_" + std::to_string(getpid()));
    set_working_folder(home);
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_data_roots("");
    release_config_store();
    const int slot = api_create_chart();
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 1920, 1080);
    chart->observer_body = 3;
    chart->geocentric = 1;
    chart->class_bits[4] = 1;
    const double jd = 2459981.27;  // full Moon
    double pos[2];
    apparent_body_position(chart, kMoonBody, jd, pos);
    Projection& p = chart->projection;
    p.type = kProjGnomonic;
    p.centre_ra = pos[0];
    p.centre_dec = pos[1];
    p.scale = 1920 / (0.5 * M_PI / 180.0);  // the disc fills the chart's height
    prepare_projection(&p);
    QtDeviceContext dc(1920, 1080);
    DrawSurface* s = chart->surface;
    s->dc = &dc;
    s->width = 1920;
    s->height = 1080;
    s->colour_count = 256;
    draw_planets(chart, jd, 0);  // the table and the map's first read
    for (auto _ : state) draw_textured_disc(chart, kMoonBody);
    state.counters["disc_radius_px"] = body_state(kMoonBody)->disc_radius;
    state.counters["row_cache_MiB"] = textured_disc_cache_peak_bytes() / 1048576.0;
    s->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
    std::filesystem::remove_all(home);
}

BENCHMARK(full_frame_textured_moon)->Unit(benchmark::kMillisecond);

}  // namespace
