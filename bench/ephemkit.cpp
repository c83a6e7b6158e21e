// Speed of the astronomy library's hot operations: the precession matrix and nutation for
// one date (a chart redraw and every apparent place need both), Delta T, and date texts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ephemkit/ephemkit.h"

namespace {

// The start epoch stays at 2000 and the date moves 1e-7 year, about 3 seconds, in each pass, so no
// call gets the same arguments as the one before it.
void BM_PrecessionMatrixPlusNutation(benchmark::State& state) {
    double year = 2024.37;
    for (auto _ : state) {
        double m[3][3], dpsi, deps;
        precession_matrix(m, 2000.0, year);
        // Nutation takes centuries from 2000 where the matrix takes years: the first pass sends
        // 0.2437 for 2024.37.
        nutation((year - 2000.0) / 100.0, &dpsi, &deps);
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(dpsi);
        benchmark::DoNotOptimize(deps);
        year += 1e-7;
    }
}
BENCHMARK(BM_PrecessionMatrixPlusNutation);

// Neither epoch is 2000 here, unlike the benchmark above; only the start year moves.
void BM_PrecessionMatrixBetweenTwoYears(benchmark::State& state) {
    double year = 1875.0;
    for (auto _ : state) {
        double m[3][3];
        precession_matrix(m, year, 2031.5);
        benchmark::DoNotOptimize(m);
        year += 1e-7;
    }
}
BENCHMARK(BM_PrecessionMatrixBetweenTwoYears);

void BM_DeltaT(benchmark::State& state) {
    double jd = 2460000.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(delta_t(jd));
        jd += 0.37;
        // Steps of 0.37 day pass the upper limit after about 27,000 calls; from then on each sweep
        // covers 70,000 days, 1858 to 2050, in about 189,000 calls.
        if (jd > 2470000.0) jd = 2400000.5;
    }
}
BENCHMARK(BM_DeltaT);

void BM_SiderealAngle(benchmark::State& state) {
    double jd = 2460000.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sidereal_angle(jd));
        jd += 0.001;
    }
}
BENCHMARK(BM_SiderealAngle);

void BM_FormatJd(benchmark::State& state) {
    char buf[kFormatJdSize];
    double jd = 2452002.710345;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_jd(buf, jd, 0x20));
        jd += 0.001;
    }
}
BENCHMARK(BM_FormatJd);

void BM_ParseDateText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(parse_date_text(2451545.0, "21 Mar 2001 05:02:53.5", 0, nullptr));
}
BENCHMARK(BM_ParseDateText);

// The staged data tree sits beside bin/ in the build folder.
std::vector<unsigned char> load_vsop_block() {
    char exe[4096];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string dir(exe, static_cast<size_t>(n));
    dir = dir.substr(0, dir.rfind('/'));
    std::ifstream f(dir + "/../share/porla8/vsop/vsop.bin", std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), {});
}

void BM_VsopCoordinate(benchmark::State& state) {
    // The library may enter this function many times, for each body and while it settles the
    // iteration count; being static, the block is read from disk once.
    static const std::vector<unsigned char> block = load_vsop_block();
    // An unreadable link or a missing file comes back as an empty block, so this one size check
    // covers those and a file cut short.
    if (block.size() != static_cast<size_t>(kVsopBlockSize)) {
        state.SkipWithError("vsop/vsop.bin not built (data kit)");
        return;
    }
    double t = 0.25;
    int body = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vsop_coordinate(block.data(), body, 0, t, 0));
        t += 1e-6;
    }
}
BENCHMARK(BM_VsopCoordinate)->Arg(3)->Arg(5)->Arg(6)->Arg(1);

} // namespace
