// The object search on the installed data tree: warm hits by common name, by Messier number
// and by Hipparcos number, and a name that nothing knows (every step of the search tried).
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_state.h"
#include "info/object_search.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "ephemkit/constants.h"

namespace {

struct SearchChart {
    int slot = -1;
    ChartState* chart = nullptr;
    bool open() {
        static std::filesystem::path home =
            std::filesystem::temp_directory_path() / ("porla_bench_search_" + std::to_string(getpid()));
        setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
        set_working_folder(home);
        slot = api_create_chart();
        if (slot < 0) return false;
        chart = chart_at(slot);
        chart->site_latitude = 48.137 * kDegToRad;
        chart->site_longitude = -11.575 * kDegToRad;
        chart->observer_body = 3;
        chart->chart_jd = 2461056.25;
        return std::filesystem::exists(std::string(PORLA_BENCH_DATA_DIR) + "/hipp/lg_tycho.lmp");
    }
    ~SearchChart() {
        if (slot >= 0) api_free_chart(slot);
    }
};

void search(benchmark::State& state, const char* text, bool hit) {
    SearchChart c;
    if (!c.open()) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    double pos[2];
    find_object_by_name(c.chart, text, pos);  // warm: files opened, blocks cached
    for (auto _ : state) {
        const int r = find_object_by_name(c.chart, text, pos);
        if ((r == 0) != hit) {
            state.SkipWithError("unexpected search result");
            return;
        }
        benchmark::DoNotOptimize(pos);
    }
}

void BM_SearchCommonName(benchmark::State& s) { search(s, "Betelgeuse", true); }
void BM_SearchMessier(benchmark::State& s) { search(s, "M 31", true); }
void BM_SearchHipparcos(benchmark::State& s) { search(s, "HIP 27989", true); }
void BM_SearchMiss(benchmark::State& s) { search(s, "Nowhere Particular", false); }
// A short word and a number go on to the double-star codes as well.
void BM_SearchShortMiss(benchmark::State& s) { search(s, "Qq 1917", false); }

}  // namespace

BENCHMARK(BM_SearchCommonName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchMessier)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchHipparcos)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchShortMiss)->Unit(benchmark::kMicrosecond);
