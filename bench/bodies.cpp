// Speed of the solar-system sources: one JPL position inside the buffered record (the target
// is a million calls a second), one position of the full planetary series (20,000 a second;
// 100,000 once the series is prepared) and the whole body table for a redraw (under a
// millisecond), on the installed data kit.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "solar/body_table.h"
#include "solar/jpl_ephemeris.h"

namespace {

const std::string kData = PORLA_BENCH_DATA_DIR;

// Positions within one 32-day record of DE405: the record is read once, then every call
// evaluates the Chebyshev series of the Moon, the Earth-Moon barycentre and the Sun.
void BM_JplPositionInsideTheRecord(benchmark::State& state) {
    JplEphemeris* h = jpl_open((kData + "/jpl_eph/jpl_eph.422").c_str());
    if (!h) {
        state.SkipWithError("no DE405 in the data kit");
        return;
    }
    double jd = 2451545.0, out[6];
    const int targets[4] = {5, 10, 2, 6};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(jpl_pleph(h, jd, targets[i & 3], 11, out, 0));
        benchmark::DoNotOptimize(out);
        jd += 1e-5;
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    jpl_close(h);
}
BENCHMARK(BM_JplPositionInsideTheRecord);

// One heliocentric position (longitude, latitude, radius) of the full series, the eight
// planets in turn.
void BM_FullSeriesPosition(benchmark::State& state) {
    std::ifstream f(kData + "/vsop/big_vsop.bin", std::ios::binary);
    std::vector<unsigned char> block((std::istreambuf_iterator<char>(f)), {});
    if (block.empty()) {
        state.SkipWithError("no full series in the data kit");
        return;
    }
    double t = 0.2, out[3];
    int body = 1;
    for (auto _ : state) {
        vsop_full_position(block.data(), block.size(), body, out, t);
        benchmark::DoNotOptimize(out);
        body = body % 8 + 1;
        t += 1e-7;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullSeriesPosition);

// The same positions from the series prepared once (the terms in arrays the vector unit sums),
// as the body table evaluates it; beside the plain sum above in the same run.
void BM_FullSeriesPrepared(benchmark::State& state) {
    std::ifstream f(kData + "/vsop/big_vsop.bin", std::ios::binary);
    std::vector<unsigned char> block((std::istreambuf_iterator<char>(f)), {});
    VsopFullSeries* series = vsop_full_prepare(block.data(), block.size());
    if (!series) {
        state.SkipWithError("no full series in the data kit");
        return;
    }
    double t = 0.2, out[3];
    int body = 1;
    for (auto _ : state) {
        vsop_full_evaluate(series, body, out, t);
        benchmark::DoNotOptimize(out);
        body = body % 8 + 1;
        t += 1e-7;
    }
    state.SetItemsProcessed(state.iterations());
    vsop_full_release(series);
}
BENCHMARK(BM_FullSeriesPrepared);

// compute_all_bodies for a new time, as a redraw asks it, with the JPL export (first argument
// 1) or the series alone (0), on a chart of the whole sky (second argument 0) or close on
// Jupiter (1), where every satellite of Jupiter is worked out as well.
void BM_ComputeAllBodies(benchmark::State& state) {
    const auto home = std::filesystem::temp_directory_path() / ("porla_bench_bodies_" + std::to_string(getpid()));
    set_working_folder(home);
    setenv("PORLA8_DATA", kData.c_str(), 1);
    set_data_roots("");
    release_config_store();
    if (state.range(0) == 0) set_config("JPL_EPH", "n");
    const int slot = api_create_chart();
    if (slot < 0) {
        state.SkipWithError("no chart");
        return;
    }
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 1000, 800);
    set_zoom_level(chart, 1, 0);
    prepare_projection(&chart->projection);
    if (state.range(1)) {
        // Close on Jupiter, so that its satellites are worked out too (the case of all bodies).
        double jupiter[2];
        apparent_body_position(chart, 5, 2460000.5, jupiter);
        chart->projection.centre_ra = jupiter[0];
        chart->projection.centre_dec = jupiter[1];
        set_zoom_level(chart, 12, 0);
        prepare_projection(&chart->projection);
    }
    double jd = 2460000.5;
    for (auto _ : state) {
        compute_all_bodies(chart, jd);
        jd += 0.001;
    }
    state.SetItemsProcessed(state.iterations());
    api_free_chart(slot);
    api_shutdown();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_ComputeAllBodies)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMicrosecond);

} // namespace
