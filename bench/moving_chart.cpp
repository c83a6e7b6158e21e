// The chart as a user moves it: the all-sky Tycho stars alone at 1920 x 1080 and the 1-degree
// field with every layer, each redrawn unchanged, panned 0.2 degree in right ascension at each
// redraw, cycled through three views (one redraw each, in turn), and stepped one minute of
// chart time at each redraw. The clear of the same image stands beside them: the 1-degree
// figures are read as what the redraw costs beyond it.
#include "bench/fresh_chart.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

enum class Motion { unchanged, pan, three_views, time_step };

int open_or_skip(benchmark::State& state, double width) {
    return fresh_chart::open_chart_or_skip(state, PORLA_BENCH_DATA_DIR, width);
}

// Every other layer, grid and decoration off, the stars to magnitude 13.
void tycho_alone(ChartState* chart) {
    for (int& bits : chart->class_bits) bits = 0;
    for (GridSpec& g : chart->grids) g.kind = 0;
    chart->deep_sky_bits = 0;
    chart->feature_bits = 0;
    chart->faint_limit_x10 = 130;
}

// Redraws with the chart moved before each redraw as `motion` says. The first redraw opens the
// files and fills the caches and is not timed.
void moving_redraw(benchmark::State& state, double width, bool stars_alone, Motion motion) {
    const int slot = open_or_skip(state, width);
    if (slot < 0) return;
    ChartState* chart = chart_at(slot);
    if (stars_alone) tycho_alone(chart);
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc);
    if (!stars_alone) {
        // The files that the first redraw writes (the current comet list, the satellite cache)
        // are kept in memory only once they have settled, a tenth of a second after their last
        // change: until then every redraw reads them again. A chart a user moves has long
        // been drawn: wait, and redraw once more untimed.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        api_redraw(slot, &dc);
    }
    // Three views a user might flip between: Orion, the Pleiades and Sirius (engine RA is
    // negated; the redraw keeps it in 0..2 pi).
    const double views[3][2] = {{-83.8, 5.0}, {-56.9, 24.1}, {-101.3, -16.7}};
    const double start_ra = chart->projection.centre_ra;
    long n = 0;
    for (auto _ : state) {
        switch (motion) {
        case Motion::unchanged:
            break;
        case Motion::pan:
            chart->projection.centre_ra = start_ra - 0.2 * kDegToRad * static_cast<double>(++n % 1800);
            break;
        case Motion::three_views: {
            const double* v = views[++n % 3];
            chart->projection.centre_ra = v[0] * kDegToRad;
            chart->projection.centre_dec = v[1] * kDegToRad;
            break;
        }
        case Motion::time_step:
            chart->chart_jd = fresh_chart::kChartJd + static_cast<double>(++n % 1440) / 1440.0;
            break;
        }
        api_redraw(slot, &dc);
    }
    fresh_chart::close_chart(slot);
}

void tycho_all_sky_unchanged(benchmark::State& s) { moving_redraw(s, fresh_chart::kAllSky, true, Motion::unchanged); }
void tycho_all_sky_panned(benchmark::State& s) { moving_redraw(s, fresh_chart::kAllSky, true, Motion::pan); }
void tycho_all_sky_three_views(benchmark::State& s) { moving_redraw(s, fresh_chart::kAllSky, true, Motion::three_views); }
void tycho_all_sky_time_stepped(benchmark::State& s) { moving_redraw(s, fresh_chart::kAllSky, true, Motion::time_step); }
void field_1_unchanged(benchmark::State& s) { moving_redraw(s, 1.0, false, Motion::unchanged); }
void field_1_panned(benchmark::State& s) { moving_redraw(s, 1.0, false, Motion::pan); }
void field_1_three_views(benchmark::State& s) { moving_redraw(s, 1.0, false, Motion::three_views); }
void field_1_time_stepped(benchmark::State& s) { moving_redraw(s, 1.0, false, Motion::time_step); }

// The fill that starts every redraw, on an image of the chart's size.
void image_clear(benchmark::State& state) {
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    for (auto _ : state) {
        dc.pattern_fill(0, 0, fresh_chart::kWidth, fresh_chart::kHeight, GDI_BLACKNESS);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(tycho_all_sky_unchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(tycho_all_sky_panned)->Unit(benchmark::kMillisecond);
BENCHMARK(tycho_all_sky_three_views)->Unit(benchmark::kMillisecond);
BENCHMARK(tycho_all_sky_time_stepped)->Unit(benchmark::kMillisecond);
// A fixed number of redraws: the pan then crosses the same 120 degrees of sky (and the time
// steps the same ten hours) whatever the speed of the build, so two builds time the same work.
constexpr benchmark::IterationCount kField1Redraws = 600;
BENCHMARK(field_1_unchanged)->Unit(benchmark::kMicrosecond)->Iterations(kField1Redraws);
BENCHMARK(field_1_panned)->Unit(benchmark::kMicrosecond)->Iterations(kField1Redraws);
BENCHMARK(field_1_three_views)->Unit(benchmark::kMicrosecond)->Iterations(kField1Redraws);
BENCHMARK(field_1_time_stepped)->Unit(benchmark::kMicrosecond)->Iterations(kField1Redraws);
BENCHMARK(image_clear)->Unit(benchmark::kMicrosecond);

} // namespace
