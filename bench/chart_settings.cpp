// Chart-settings files: writing a full file (through its scratch file and rename) and
// reading it back with both passes, on a chart that fills every optional line (eclipse
// elements, field circles, captions, a stored place).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "drive/chart_settings.h"
#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/heap.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"

namespace {

ChartState* bench_chart() {
    static ChartState* chart = nullptr;
    if (chart) return chart;
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("porla_bench_settings_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    set_working_folder(folder);
    set_data_roots("@");
    // A configuration file as every install has one (without it each clock reading looks
    // for the file again).
    std::filesystem::create_directories(folder / "text");
    std::FILE* config = std::fopen((folder / "text" / "porla.dat").c_str(), "w");
    if (config) {
        std::fputs("TOFFSET=0\n", config);
        std::fclose(config);
    }
    chart = static_cast<ChartState*>(MUST_CALLOC(sizeof(ChartState)));
    chart->surface = static_cast<DrawSurface*>(MUST_CALLOC(sizeof(DrawSurface)));
    set_draw_surface_defaults(chart->surface);
    chart->width_px = 800;
    chart->height_px = 600;
    chart->zoom_level = 5;
    chart->zoom_keeps_limits = 1;
    for (int level = 0; level < kZoomLevelCount; ++level)
        chart->zoom_widths[level] = int(1296000000u >> level);
    chart->earth_map = 1;
    chart->besselian =
        reinterpret_cast<BesselianElements*>(MUST_CALLOC(kEclipseElementDoubles * sizeof(double)));
    double* e = reinterpret_cast<double*>(chart->besselian);
    for (int i = 0; i < kEclipseElementDoubles; ++i)
        e[i] = 0.1 * i;
    e[32] = 2460600.5;
    chart->field_circle_count = kFieldCircleCount;
    for (int i = 0; i < kFieldCircleCount; ++i)
        chart->field_circle_diameters[i] = 0.25 * (i + 1);
    for (int i = 0; i < 3; ++i) {
        chart->caption_lines[i] = static_cast<char*>(MUST_CALLOC(32));
        std::strcpy(chart->caption_lines[i], "A caption line of the chart");
    }
    chart->tle_file_name = static_cast<char*>(MUST_CALLOC(16));
    std::strcpy(chart->tle_file_name, "bright.tle");
    std::strcpy(chart->stored_position_name, "Greenwich");
    std::strcpy(chart->zone_name, "UT");
    std::strcpy(chart->second_zone_name, "CET");
    chart->projection.type = kProjStereographic;
    chart->reply_wait_s = 15;
    chart->gsc_ppm = 150;
    chart->planet_contrast = 10.0;
    return chart;
}

void BM_WriteChartSettings(benchmark::State& state) {
    ChartState* chart = bench_chart();
    for (auto _ : state)
        benchmark::DoNotOptimize(write_chart_settings(chart, "bench", "Benchmark chart"));
    state.counters["bytes"] = double(format_chart_settings(chart, "Benchmark chart").size());
}
BENCHMARK(BM_WriteChartSettings)->Unit(benchmark::kMicrosecond);

void BM_ReadChartSettings(benchmark::State& state) {
    ChartState* chart = bench_chart();
    if (write_chart_settings(chart, "bench", "Benchmark chart") != 0) {
        state.SkipWithError("cannot write the file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(read_chart_settings(chart, "bench"));
}
BENCHMARK(BM_ReadChartSettings)->Unit(benchmark::kMicrosecond);

void BM_FormatChartSettings(benchmark::State& state) {
    ChartState* chart = bench_chart();
    for (auto _ : state)
        benchmark::DoNotOptimize(format_chart_settings(chart, "Benchmark chart"));
}
BENCHMARK(BM_FormatChartSettings)->Unit(benchmark::kMicrosecond);

} // namespace
