// The display rate of a fresh install: its default chart at 1920 x 1080 with every layer the
// installed data feeds (stars, deep sky, Milky Way, constellation figures, planets, comets,
// asteroids, satellites, two grids with labels, legend, horizon) redrawn at three fields (all
// sky, 60 and 5 degrees), a pick pass on each, the all-sky Tycho stars alone, and the peak
// memory of the process with every layer on (counter peak_MB). A field of 1 degree is timed
// beside a clear of the same image (what the redraw costs beyond the memory it fills), and
// once more with the overlays drawn record by record, as before they were culled by the field.
#include "bench/fresh_chart.h"
#include "catalogs/constellation_overlays.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

double peak_resident_mb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    return kb / 1024.0;
}

int open_or_skip(benchmark::State& state, double width) {
    return fresh_chart::open_chart_or_skip(state, PORLA_BENCH_DATA_DIR, width);
}

void redraw(benchmark::State& state, double width) {
    const int slot = open_or_skip(state, width);
    if (slot < 0) return;
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc); // the first redraw opens the files and fills the caches
    for (auto _ : state) api_redraw(slot, &dc);
    state.counters["peak_MB"] = peak_resident_mb();
    fresh_chart::close_chart(slot);
}

void pick(benchmark::State& state, double width) {
    const int slot = open_or_skip(state, width);
    if (slot < 0) return;
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc);
    const double cursor[2] = {fresh_chart::kWidth / 2 + 211, fresh_chart::kHeight / 2 - 97};
    char text[4096];
    for (auto _ : state) api_identify_object(slot, cursor, 0, text, 0);
    fresh_chart::close_chart(slot);
}

// The all-sky chart with the Tycho stars alone: every other layer, grid and decoration off.
void all_sky_tycho_alone(benchmark::State& state) {
    const int slot = open_or_skip(state, fresh_chart::kAllSky);
    if (slot < 0) return;
    ChartState* chart = chart_at(slot);
    for (int& bits : chart->class_bits) bits = 0;
    for (GridSpec& g : chart->grids) g.kind = 0;
    chart->deep_sky_bits = 0;
    chart->feature_bits = 0;
    chart->faint_limit_x10 = 130;
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc);
    for (auto _ : state) api_redraw(slot, &dc);
    fresh_chart::close_chart(slot);
}

void field_1(benchmark::State& state) { redraw(state, 1.0); }

void field_1_every_overlay_record(benchmark::State& state) {
    set_overlay_culling(false);
    redraw(state, 1.0);
    set_overlay_culling(true);
}

// The fill that starts every redraw, on an image of the chart's size.
void image_clear(benchmark::State& state) {
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    for (auto _ : state) {
        dc.pattern_fill(0, 0, fresh_chart::kWidth, fresh_chart::kHeight, GDI_BLACKNESS);
        benchmark::ClobberMemory();
    }
}

void all_sky(benchmark::State& state) { redraw(state, fresh_chart::kAllSky); }
void field_60(benchmark::State& state) { redraw(state, fresh_chart::kWide); }
void field_5(benchmark::State& state) { redraw(state, fresh_chart::kNarrow); }
void pick_all_sky(benchmark::State& state) { pick(state, fresh_chart::kAllSky); }
void pick_60(benchmark::State& state) { pick(state, fresh_chart::kWide); }
void pick_5(benchmark::State& state) { pick(state, fresh_chart::kNarrow); }

BENCHMARK(all_sky)->Unit(benchmark::kMillisecond);
BENCHMARK(field_1)->Unit(benchmark::kMicrosecond);
BENCHMARK(field_1_every_overlay_record)->Unit(benchmark::kMicrosecond);
BENCHMARK(image_clear)->Unit(benchmark::kMicrosecond);
BENCHMARK(field_60)->Unit(benchmark::kMillisecond);
BENCHMARK(field_5)->Unit(benchmark::kMillisecond);
BENCHMARK(all_sky_tycho_alone)->Unit(benchmark::kMillisecond);
BENCHMARK(pick_all_sky)->Unit(benchmark::kMillisecond);
BENCHMARK(pick_60)->Unit(benchmark::kMillisecond);
BENCHMARK(pick_5)->Unit(benchmark::kMillisecond);

} // namespace
