// Chart engine figures: start-up plus the first chart creation on the installed data, the
// engine parameter accessors, the packed-record decompressor, and a chart's own memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/core/crunch.h"
#include "engine/core/heap.h"
#include "engine/chart/params.h"
#include "platform/paths.h"
#include "engine/chart/param_numbers.h"

namespace {

// A scratch working folder: a fresh install, as on a user's first start.
void use_scratch_folder() {
    static std::filesystem::path folder;
    if (folder.empty()) {
        folder = std::filesystem::temp_directory_path() /
                 ("porla_bench_chart_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        set_working_folder(folder);
    }
}

void BM_StartupAndFirstChart(benchmark::State& state) {
    use_scratch_folder();
    long long chart_bytes = 0;
    for (auto _ : state) {
        long long before = heap_live_bytes();
        int slot = api_create_chart();
        if (slot < 0) {
            state.SkipWithError("chart creation failed: is the data tree staged?");
            return;
        }
        state.PauseTiming();
        chart_bytes = heap_live_bytes() - before;
        api_free_chart(slot);
        api_shutdown();
        state.ResumeTiming();
    }
    state.counters["chart_and_engine_bytes"] = double(chart_bytes);
}
BENCHMARK(BM_StartupAndFirstChart)->Unit(benchmark::kMillisecond);

// A chart's own memory: a second chart after the engine is up.
void BM_ChartMemory(benchmark::State& state) {
    use_scratch_folder();
    int first = api_create_chart();
    long long bytes = 0;
    for (auto _ : state) {
        long long before = heap_live_bytes();
        int slot = api_create_chart();
        bytes = heap_live_bytes() - before;
        api_free_chart(slot);
    }
    state.counters["chart_bytes"] = double(bytes);
    api_free_chart(first);
    api_shutdown();
}
BENCHMARK(BM_ChartMemory)->Unit(benchmark::kMicrosecond);

void BM_ParamAccess(benchmark::State& state) {
    use_scratch_folder();
    int slot = api_create_chart();
    int n = kParamFeatureBits;
    for (auto _ : state) {
        benchmark::DoNotOptimize(api_get_param_int(slot, n));
        benchmark::DoNotOptimize(api_set_param_int(slot, n, 5));
        benchmark::DoNotOptimize(api_get_param_double(slot, kParamChartJd));
        benchmark::DoNotOptimize(api_set_param_double(slot, kParamChartJd, 2451545.0));
        benchmark::DoNotOptimize(api_get_param_int(slot, kParamNightTint)); // a surface field
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 5);
    api_free_chart(slot);
    api_shutdown();
}
BENCHMARK(BM_ParamAccess);

void BM_Uncrunch(benchmark::State& state) {
    // Fixed-column catalogue text: numbers, blanks, names.
    std::mt19937 rng(3);
    std::string text;
    while (text.size() < (1u << 20)) {
        char line[128];
        snprintf(line, sizeof line,
                 "HD %6u  %02u %02u %05.2f -%02u %02u %04.1f  %5.2f %-10s     K0III\n",
                 unsigned(rng() % 999999), unsigned(rng() % 24), unsigned(rng() % 60),
                 (rng() % 6000) / 100.0, unsigned(rng() % 90), unsigned(rng() % 60),
                 (rng() % 600) / 10.0, (rng() % 1200) / 100.0, "name");
        text += line;
    }
    int mode = int(state.range(0));
    std::vector<uint8_t> packed = crunch(text, mode);
    std::vector<uint8_t> out(text.size());
    for (auto _ : state) {
        int n = uncrunch(out.data(), packed.data(), int(packed.size()), int(out.size()), mode);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["ratio"] = double(packed.size()) / double(text.size());
}
BENCHMARK(BM_Uncrunch)->Arg(0)->Arg(1);

} // namespace
