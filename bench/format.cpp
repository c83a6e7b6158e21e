// Speed of the angle and right-ascension formatters and of the angle parser, and of the
// catalogue extracts' fixed-point numbers beside printf writing the same text.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "engine/core/format.h"
#include "platform/fixed_format.h"
#include "ephemkit/constants.h"

namespace {

// The value moves in each pass, so the formatter meets changing digits and not one repeated text.
void BM_format_ra_seconds(benchmark::State& state) {
    char out[kFormatTextSize];
    double ra = -82.5514166;
    for (auto _ : state) {
        format_ra(out, ra, 0x8e, kArcsecToRad);
        benchmark::DoNotOptimize(out);
        ra -= 1e-3;
    }
}
BENCHMARK(BM_format_ra_seconds);

// The start value and step are those of the benchmark above; only the format code differs, so the
// two times compare the two forms.
void BM_format_ra_degrees(benchmark::State& state) {
    char out[kFormatTextSize];
    double ra = -82.5514166;
    for (auto _ : state) {
        format_ra(out, ra, 0x20, kArcsecToRad);
        benchmark::DoNotOptimize(out);
        ra -= 1e-3;
    }
}
BENCHMARK(BM_format_ra_degrees);

// The angle starts negative and rises by 1e-4, passing zero after about 234,000 passes, so a long
// run formats both signs.
void BM_format_angle_seconds(benchmark::State& state) {
    char out[kFormatTextSize];
    double dec = -23.4392;
    for (auto _ : state) {
        format_angle(out, dec, 0x8e, kArcsecToRad);
        benchmark::DoNotOptimize(out);
        dec += 1e-4;
    }
}
BENCHMARK(BM_format_angle_seconds);

// It runs through the same angles as the benchmark above, with format code 0.
void BM_format_angle_decimal(benchmark::State& state) {
    char out[kFormatTextSize];
    double dec = -23.4392;
    for (auto _ : state) {
        format_angle(out, dec, 0, kArcsecToRad);
        benchmark::DoNotOptimize(out);
        dec += 1e-4;
    }
}
BENCHMARK(BM_format_angle_decimal);

// The text is the same in every pass, so the time is for this one form: a sign, degrees, minutes
// and decimal seconds.
void BM_parse_angle(benchmark::State& state) {
    double v;
    int format;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_angle("-23 26'21.4", 1, &v, &format));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_parse_angle);

// A UCAC position as the extracts write it: "%12.8lf %12.8lf " of whole milliarcseconds
// in degrees, through printf and through put_fixed.
void BM_position_printf(benchmark::State& state) {
    char out[64];
    int32_t mas = 123456789;
    for (auto _ : state) {
        // The first pass writes 34.29355250 and -72.85322375, each padded to 12 columns and
        // followed by a space, which makes the 26 bytes counted below.
        std::snprintf(out, sizeof out, "%12.8lf %12.8lf ", mas * (1.0 / 3600000.0), mas * (1.0 / 7200000.0) - 90.0);
        benchmark::DoNotOptimize(out);
        mas += 7919;
    }
    state.SetBytesProcessed(state.iterations() * 26);
}
BENCHMARK(BM_position_printf);

void BM_position_put_fixed(benchmark::State& state) {
    char out[700];
    int32_t mas = 123456789;
    for (auto _ : state) {
        // put_fixed returns the position after its text, so the space and the second number are
        // written straight on from there.
        char* p = fixed_format::put_fixed(out, mas * (1.0 / 3600000.0), 12, 8);
        *p++ = ' ';
        p = fixed_format::put_fixed(p, mas * (1.0 / 7200000.0) - 90.0, 12, 8);
        *p++ = ' ';
        benchmark::DoNotOptimize(out);
        mas += 7919;
    }
    // The count per pass matches the printf benchmark's, so the two byte rates can be compared
    // directly.
    state.SetBytesProcessed(state.iterations() * 26);
}
BENCHMARK(BM_position_put_fixed);

} // namespace
