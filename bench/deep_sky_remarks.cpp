// The galaxy record look-up on the installed data tree: the number index searched and the
// record read from the crunched galaxy file, for a galaxy near the start of the index, one
// in the middle and one of the last numbers; and the whole information text of the
// Andromeda galaxy (PGC, NGC/IC and the cross index).
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "info/galaxy_remarks.h"
#include "engine/chart/object_kind.h"
#include "info/object_remarks.h"
#include "platform/paths.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "ephemkit/constants.h"

namespace {

struct GalaxyChart {
    int slot = -1;
    ChartState* chart = nullptr;
    bool open() {
        static std::filesystem::path home =
            std::filesystem::temp_directory_path() / ("porla_bench_galaxy_" + std::to_string(getpid()));
        setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
        set_working_folder(home);
        slot = api_create_chart();
        if (slot < 0) return false;
        chart = chart_at(slot);
        chart->chart_jd = 2461056.25;
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        engine_state.data_edition = 8;
        return std::filesystem::exists(std::string(PORLA_BENCH_DATA_DIR) + "/pgc/comp_pgc.dat");
    }
    ~GalaxyChart() {
        if (slot >= 0) api_free_chart(slot);
    }
};

void pgc_lookup(benchmark::State& state, long pgc) {
    GalaxyChart c;
    if (!c.open()) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    char record[kPgcRecordBuffer];
    double position[2];
    for (auto _ : state) {
        if (lookup_pgc_record(pgc, record, position) != 0) {
            state.SkipWithError("no such galaxy record");
            return;
        }
        benchmark::DoNotOptimize(position);
    }
}

void BM_PgcLookupPgc2557(benchmark::State& state) { pgc_lookup(state, 2557); }
void BM_PgcLookupPgc41361(benchmark::State& state) { pgc_lookup(state, 41361); }
void BM_PgcLookupPgc5098414(benchmark::State& state) { pgc_lookup(state, 5098414); }

void BM_AndromedaRemarks(benchmark::State& state) {
    GalaxyChart c;
    if (!c.open()) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    for (auto _ : state) {
        c.chart->found = FoundObject{};
        c.chart->found.kind = kKindGalaxy;
        c.chart->found.ids[0] = 2557;
        c.chart->found.ra = -10.6847 * kDegToRad;
        c.chart->found.dec = 41.2690 * kDegToRad;
        forget_last_remarks();
        benchmark::DoNotOptimize(api_write_object_info(c.slot));
    }
}

}  // namespace

BENCHMARK(BM_PgcLookupPgc2557)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgcLookupPgc41361)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PgcLookupPgc5098414)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AndromedaRemarks)->Unit(benchmark::kMicrosecond);
