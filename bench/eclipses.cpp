// Eclipses with the installed data kit: the search for the next solar eclipse from 2017
// August 1 (it finds the total eclipse of August 21), and the shading of the eclipse zones
// on a 1920 x 1080 Earth map of the whole world (rows handed to a counting device).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "counting_dc.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "solar/eclipses.h"
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace {

// A chart over the installed data with the Sun and the Moon selected; null without the kit.
ChartState* eclipse_chart() {
    static ChartState* chart = nullptr;
    if (chart) return chart;
    if (!std::filesystem::exists(std::string(PORLA_BENCH_DATA_DIR) + "/vsop/vsop.bin")) return nullptr;
    const auto home = std::filesystem::temp_directory_path() / ("porla_bench_eclipses_" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_working_folder(home);
    const int slot = api_create_chart();
    if (slot < 0) return nullptr;
    chart = chart_at(slot);
    set_chart_size(chart, 1920, 1080);
    chart->observer_body = 3;
    chart->selection_kind[0] = chart->selection_kind[1] = kKindBody;
    chart->selection_number[0] = 0;
    chart->selection_number[1] = 10;
    return chart;
}

void BM_NextSolarEclipse(benchmark::State& state) {
    ChartState* chart = eclipse_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    for (auto _ : state) {
        chart->chart_jd = 2457966.5; // 2017 August 1
        if (find_next_eclipse(chart, 1) != 0) state.SkipWithError("no eclipse found");
        benchmark::DoNotOptimize(chart->chart_jd);
    }
}
BENCHMARK(BM_NextSolarEclipse)->Unit(benchmark::kMillisecond);

void BM_EclipseMapShading(benchmark::State& state) {
    ChartState* chart = eclipse_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    if (compute_eclipse_elements(chart, 2457987.25, 0) != 0) {
        state.SkipWithError("no elements");
        return;
    }
    CountingDc dc;
    chart->surface->dc = &dc;
    chart->surface->width = 1920;
    chart->surface->height = 1080;
    chart->earth_map = 1;
    chart->chart_jd = chart->besselian->t0;
    chart->projection.type = kProjEquirectangular;
    chart->projection.linear_scale = 2 * kPi / 1920;
    prepare_projection(&chart->projection);
    for (auto _ : state) draw_eclipse_path(chart);
    chart->surface->dc = nullptr;
}
BENCHMARK(BM_EclipseMapShading)->Unit(benchmark::kMillisecond);

} // namespace
