// Small-body benchmarks: elliptic Kepler solutions on one core, filter-expression evaluation,
// and the merge of 1,000 element lines into a comet file of 4,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/heap.h"
#include "ephemkit/orbits.h"
#include "engine/core/filter_expression.h"
#include "platform/paths.h"
#include "solar/element_merge.h"

namespace {

void BM_EllipticKepler(benchmark::State& state) {
    OrbitElements e{};
    e.perihelion_distance = 2.5;
    e.eccentricity = 0.2;
    e.inclination = 0.2;
    e.arg_perihelion = 1.0;
    e.ascending_node = 2.0;
    complete_orbit_elements(&e, kGaussGm);
    double t = 2451545.0, p[4];
    for (auto _ : state) {
        orbit_position(&e, t, p);
        benchmark::DoNotOptimize(p);
        t += 3.7;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EllipticKepler);

void BM_FilterEvaluation(benchmark::State& state) {
    int n = 0;
    FilterToken* f = parse_filter_expression("q<1.3 | Q>5.2 & i>10", &n);
    double v[9] = {2.5, 0.1, 12.0, 2.25, 2.75, 3.95, 1.0, 10.0, 5.0};
    for (auto _ : state) {
        v[2] += 1e-9;
        benchmark::DoNotOptimize(evaluate_filter_expression(f, n, v));
    }
    TRACKED_FREE(f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterEvaluation);

std::string element(int k, double q) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "C/%04d A%d (Bench)", 1900 + k / 20, k % 20 + 1);
    std::string s = buf;
    s.resize(42, ' ');
    std::snprintf(buf, sizeof buf, " 1.00000  1 %4d", 1900 + k / 20);
    s += buf;
    s.resize(72, ' ');
    std::snprintf(buf, sizeof buf, "%9.6f   %10.8f %9.5f   %9.5f   %9.5f    2000.0    7.5  4.0\n", q, 0.99, 10.0, 20.0, 30.0);
    return s + buf;
}

void BM_Merge1000Into4000(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "porla_bench_merge";
    std::filesystem::create_directories(folder);
    set_working_folder(folder);
    std::string target = "4000\n", source;
    for (int k = 0; k < 4000; ++k) target += element(k, 1.0);
    for (int k = 3500; k < 4500; ++k) source += element(k, 1.5);
    std::ofstream(folder / "new.txt") << source;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(folder / "comets.dat") << target;
        state.ResumeTiming();
        benchmark::DoNotOptimize(merge_element_file("comets.dat", "new.txt"));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Merge1000Into4000)->Unit(benchmark::kMillisecond);

} // namespace
