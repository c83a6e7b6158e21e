// Speed of the angle and right-ascension formatters and of the angle parser.
#include <benchmark/benchmark.h>

#include "engine/core/format.h"

namespace {

constexpr double kArcsecond = 4.84813681109536e-06;

void BM_format_ra_seconds(benchmark::State& state) {
    char out[kFormatTextSize];
    double ra = -82.5514166;
    for (auto _ : state) {
        format_ra(out, ra, 0x8e, kArcsecond);
        benchmark::DoNotOptimize(out);
        ra -= 1e-3;
    }
}
BENCHMARK(BM_format_ra_seconds);

void BM_format_ra_degrees(benchmark::State& state) {
    char out[kFormatTextSize];
    double ra = -82.5514166;
    for (auto _ : state) {
        format_ra(out, ra, 0x20, kArcsecond);
        benchmark::DoNotOptimize(out);
        ra -= 1e-3;
    }
}
BENCHMARK(BM_format_ra_degrees);

void BM_format_angle_seconds(benchmark::State& state) {
    char out[kFormatTextSize];
    double dec = -23.4392;
    for (auto _ : state) {
        format_angle(out, dec, 0x8e, kArcsecond);
        benchmark::DoNotOptimize(out);
        dec += 1e-4;
    }
}
BENCHMARK(BM_format_angle_seconds);

void BM_format_angle_decimal(benchmark::State& state) {
    char out[kFormatTextSize];
    double dec = -23.4392;
    for (auto _ : state) {
        format_angle(out, dec, 0, kArcsecond);
        benchmark::DoNotOptimize(out);
        dec += 1e-4;
    }
}
BENCHMARK(BM_format_angle_decimal);

void BM_parse_angle(benchmark::State& state) {
    double v;
    int format;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_angle("-23 26'21.4", 1, &v, &format));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_parse_angle);

} // namespace
