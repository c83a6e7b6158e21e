// The planet layer: every body of the solar system drawn as a plain disc or symbol on a
// 1920 x 1080 chart of the installed data, table computation included.
#include "counting_dc.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "solar/body_table.h"
#include "solar/planet_discs.h"
#include "solar/planet_maps.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

void every_body_as_plain_discs(benchmark::State& state) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_planets_" + std::to_string(getpid()));
    set_working_folder(home);
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_data_roots("");
    release_config_store();
    const int slot = api_create_chart();
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 1920, 1080);
    chart->observer_body = 3;
    chart->geocentric = 1;
    chart->class_bits[4] = 1 | 4;
    // An all-sky chart: every planet and the satellites whose primaries show a disc.
    Projection& p = chart->projection;
    p.type = kProjStereographic;
    p.centre_ra = 0.0;
    p.centre_dec = 0.0;
    p.scale = 1080 / 3.0;
    prepare_projection(&p);
    for (unsigned char& bits : planet_map_choice) bits = kNoMapKind;  // plain discs
    CountingDc dc;
    DrawSurface* s = chart->surface;
    s->dc = &dc;
    s->width = 1920;
    s->height = 1080;
    double jd = 2460000.0;
    for (auto _ : state) {
        draw_planets(chart, jd, 0);
        jd += 0.001;  // a new time each pass: the whole table is computed again
        place_label(s, nullptr, 0, 0, 0, 0, 0);
    }
    int drawn = 0;
    for (int n = 0; n < kBodyTableSize; ++n) drawn += body_state(n)->drawn ? 1 : 0;
    state.counters["bodies_drawn"] = drawn;
    state.counters["lines_per_pass"] = static_cast<double>(dc.lines) / static_cast<double>(state.iterations());
    s->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
    std::filesystem::remove_all(home);
}

BENCHMARK(every_body_as_plain_discs)->Unit(benchmark::kMillisecond);

}  // namespace
