// Dispatch cost of the action dispatcher: a simple toggle (its work is one exclusive-or)
// goes through every range test of the dispatch order before it reaches its single action.
#include <benchmark/benchmark.h>

#include <cstring>

#include "commands/actions.h"
#include "engine/chart/chart_state.h"

namespace {

void BM_DispatchSimpleToggle(benchmark::State& state) {
    static ChartState chart; // a bare record: the toggle touches nothing else
    std::memset(&chart, 0, sizeof chart);
    char text[kActionTextSize] = "";
    for (auto _ : state) {
        benchmark::DoNotOptimize(do_action(&chart, 2041, text)); // cursor readout bit
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DispatchSimpleToggle);

void BM_DispatchRangeToggle(benchmark::State& state) {
    static ChartState chart;
    std::memset(&chart, 0, sizeof chart);
    char text[kActionTextSize] = "";
    for (auto _ : state) {
        benchmark::DoNotOptimize(do_action(&chart, 2461, text)); // a misc bit of the ranges
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DispatchRangeToggle);

} // namespace
