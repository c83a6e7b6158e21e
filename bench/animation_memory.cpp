// The memory of a long animation: the fresh install's all-sky chart with every layer on,
// redrawn with its time an hour later each time, as the animation steps it. The resident
// size of the process is reported before the first timed redraw (rss_start_MB), after the
// first tenth of the redraws (rss_tenth_MB, after 3,000 of the 30,000) and at the end
// (rss_end_MB): a cache that is not capped or a leak shows as growth between the last two.
// PORLA_ANIMATION_REDRAWS sets another number of redraws (for a quick look or a heap profile).
#include "bench/fresh_chart.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

double resident_mb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

void hourly_animation(benchmark::State& state) {
    const int slot = fresh_chart::open_chart_or_skip(state, PORLA_BENCH_DATA_DIR, fresh_chart::kAllSky);
    if (slot < 0) return;
    ChartState* chart = chart_at(slot);
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc); // the files opened and the caches filled
    const long redraws = state.range(0);
    double start = 0, tenth = 0;
    for (auto _ : state) {
        start = resident_mb();
        for (long n = 1; n <= redraws; ++n) {
            chart->chart_jd = fresh_chart::kChartJd + static_cast<double>(n) / 24.0;
            api_redraw(slot, &dc);
            if (n == redraws / 10) tenth = resident_mb();
        }
    }
    state.counters["redraws"] = static_cast<double>(redraws);
    state.counters["rss_start_MB"] = start;
    state.counters["rss_tenth_MB"] = tenth;
    state.counters["rss_end_MB"] = resident_mb();
    fresh_chart::close_chart(slot);
}
long redraw_count() {
    const char* v = std::getenv("PORLA_ANIMATION_REDRAWS");
    const long n = v ? std::atol(v) : 0;
    return n > 0 ? n : 30000;
}
BENCHMARK(hourly_animation)->Unit(benchmark::kSecond)->Iterations(1)->Arg(redraw_count());

} // namespace
