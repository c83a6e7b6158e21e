// Small-body benchmarks: elliptic Kepler solutions on one core, filter-expression evaluation,
// the merge of 1,000 element lines into a comet file of 4,000, and one asteroid's orbit
// integrated over four years among the kit's DE405 planets and three large asteroids (what
// the data kit's asteroid builder does for each of its orbits).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "ephemkit/orbit_integration.h"
#include "ephemkit/orbits.h"
#include "engine/core/filter_expression.h"
#include "platform/paths.h"
#include "solar/element_merge.h"
#include "solar/jpl_ephemeris.h"

namespace {

void BM_EllipticKepler(benchmark::State& state) {
    OrbitElements e{};
    e.perihelion_distance = 2.5;
    e.eccentricity = 0.2;
    e.inclination = 0.2;
    e.arg_perihelion = 1.0;
    e.ascending_node = 2.0;
    // Completes the elements before orbit_position uses them. The semi-major axis is 2.5 / (1 -
    // 0.2) = 3.125, a period of about 2018 days, so steps of 3.7 days give some 545 different
    // places in a revolution.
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

// Tabulates the attracting bodies once, then times the integration of one orbit through that
// table.
void BM_IntegratedOrbitFourYears(benchmark::State& state) {
    const std::string path = std::string(PORLA_BENCH_DATA_DIR) + "/jpl_eph/jpl_eph.422";
    JplEphemeris* jpl = std::filesystem::exists(path) ? jpl_open(path.c_str()) : nullptr;
    if (!jpl) {
        state.SkipWithError("the data kit has no DE405 file");
        return;
    }
    // The Sun, the planets (the Earth with the Moon) and Pluto from the file, and Ceres, Pallas
    // and Vesta on their two-body orbits about the barycentre, once a day for four years.
    const double start = 2459800.5;
    // The integration runs from start + 1 to start + 1462. Daily nodes 0 to 1464 cover that with
    // one day to spare before it and two after.
    const int nodes = 1465;
    const EllipseElements large[3] = {
        {2.7666, 0.0786, 0.1848, 1.4009, 1.2834, 5.8351},
        {2.7695, 0.2300, 0.6096, 3.0180, 5.4253, 5.4994},
        {2.3620, 0.0884, 0.1246, 1.8116, 2.6399, 1.0679},
    };
    // The order here must match the body index of node_state: the ten bodies of the file first,
    // then the three asteroids from index 10. The file's bodies are given as Sun-to-body mass
    // ratios and divide, the asteroids as fractions of the Sun's mass and multiply.
    std::vector<double> gm;
    for (double r : kDe405SunOverBody) gm.push_back(kGaussGm / r);
    for (double m : kLargeAsteroidMasses) gm.push_back(kGaussGm * m);
    TabulatedBodies field(start, 1.0, nodes, gm);
    for (int k = 0; k < nodes; ++k) {
        for (int b = 0; b < 10; ++b)
            jpl_pleph(jpl, start + k, kDe405Bodies[b], kJplBarycentre, field.node_state(k, b), 1);
        for (int j = 0; j < 3; ++j) {
            EllipseElements el = large[j];
            // Each node starts from a fresh copy of the elements and adds k days of mean motion,
            // the square root of GM / a^3. For a = 2.7666 that is about 0.00374 radians a day.
            el.mean_anomaly += k * std::sqrt(kGaussGm / (el.a * el.a * el.a));
            ellipse_state(el, kGaussGm, field.node_state(k, 10 + j));
        }
    }
    // The table now holds every state needed, so the timed loop reads no file.
    jpl_close(jpl);
    const EllipseElements juno = {2.6704, 0.2568, 0.2268, 2.9644, 4.3250, 5.3516};
    IntegrationCounts counts;
    for (auto _ : state) {
        double s[6];
        // The starting state is computed anew in each iteration, so that all of them integrate the
        // same four years.
        ellipse_state(juno, kGaussGm, s);
        integrate_bodies(field, 1, nullptr, s, start + 1, start + 1 + 1461, 1e-12, &counts);
        benchmark::DoNotOptimize(s);
    }
    // The counts are kept across the iterations, so the division gives the steps of one orbit.
    state.counters["steps"] = static_cast<double>(counts.steps) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntegratedOrbitFourYears)->Unit(benchmark::kMillisecond);

// The expression is parsed once; only its evaluation is timed.
void BM_FilterEvaluation(benchmark::State& state) {
    int n = 0;
    FilterToken* f = parse_filter_expression("q<1.3 | Q>5.2 & i>10", &n);
    // The values agree as one orbit: 2.5 with eccentricity 0.1 gives 2.5 x 0.9 = 2.25 and 2.5 x
    // 1.1 = 2.75, and 2.5 to the power 1.5 is 3.95.
    double v[9] = {2.5, 0.1, 12.0, 2.25, 2.75, 3.95, 1.0, 10.0, 5.0};
    for (auto _ : state) {
        // A tiny change to the input keeps the evaluations from being identical.
        v[2] += 1e-9;
        benchmark::DoNotOptimize(evaluate_filter_expression(f, n, v));
    }
    // The token array belongs to the caller and is released through the tracked heap.
    TRACKED_FREE(f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterEvaluation);

// Builds one fixed-width comet line. Twenty designations go to each year, so every k has its own:
// 3500 gives "C/2075 A1 (Bench)". The padding to 42 and 72 characters keeps the later fields in
// their columns whatever the length of the name.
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
    // The target file opens with a line holding its number of entries.
    std::string target = "4000\n", source;
    for (int k = 0; k < 4000; ++k) target += element(k, 1.0);
    // Entries 3500 to 3999 are already in the target with another perihelion distance (1.0 against
    // 1.5), and 4000 to 4499 are new, so the merge meets 500 of each kind.
    for (int k = 3500; k < 4500; ++k) source += element(k, 1.5);
    std::ofstream(folder / "new.txt") << source;
    for (auto _ : state) {
        state.PauseTiming();
        // The merge works on this file, so it is restored before each iteration with the timer
        // stopped. The temporary stream closes at the end of the statement, before the merge opens
        // the file.
        std::ofstream(folder / "comets.dat") << target;
        state.ResumeTiming();
        benchmark::DoNotOptimize(merge_element_file("comets.dat", "new.txt"));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Merge1000Into4000)->Unit(benchmark::kMillisecond);

} // namespace
