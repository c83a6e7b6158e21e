// User catalogues (".tdf") and user overlays (".uov") of 1e4 to 1e7 objects, drawn on a
// 1920 x 1080 chart at fields of 360, 20 and 1 degree. The catalogues are sorted 40-byte
// records and free text lines; the overlays are polylines of 100 points each, scattered evenly
// over the sky, each within half a degree. The files are written once in the set-up; 1e7
// objects (0.4 GB of records each) are left out unless PORLA_BENCH_HUGE is set. Counter
// field_deg: the chart's field width.
#include "catalogs/tdf_layer.h"
#include "catalogs/user_overlays.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "bench/scratch_home.h"
#include "platform/qt/gdi_qt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "ephemkit/constants.h"

namespace {

std::filesystem::path bench_home() {
    return bench_scratch_home("large");
}

// `count` objects spread evenly over the sky, one per line, in order of increasing right
// ascension; each line padded to `line_size` bytes with its end, or free when 0.
void write_catalogue(const std::filesystem::path& file, long count, int line_size) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    const long rows = std::max(1L, static_cast<long>(std::sqrt(count / 2.0)));
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    for (long i = 0; i < count; ++i) {
        const double ra = 24.0 * static_cast<double>(i) / static_cast<double>(count);
        const double dec = -89.0 + 178.0 * static_cast<double>((i * 7919) % rows) / static_cast<double>(rows);
        const int h = static_cast<int>(ra);
        char line[64];
        int n = std::snprintf(line, sizeof line, "%02d %07.4f %+08.4f o%ld", h, (ra - h) * 60, dec, i);
        if (line_size) {
            while (n < line_size - 1)
                line[n++] = ' ';
        }
        line[n++] = '\n';
        std::fwrite(line, 1, static_cast<size_t>(n), f);
    }
    std::fclose(f);
}

// `count` points as polylines of 100, each a small circle of 0.4 degree round a centre; the
// centres are spread evenly over the sky (a Fibonacci lattice).
void write_overlay(const std::string& name, long count) {
    const long items = std::max(1L, count / 100);
    double points[100][2];
    for (long k = 0; k < items; ++k) {
        const double z = 1.0 - (2.0 * static_cast<double>(k) + 1.0) / static_cast<double>(items);
        const double dec = std::asin(z);
        const double ra = std::fmod(static_cast<double>(k) * 2.399963229728653, 2 * kPi);
        for (int p = 0; p < 100; ++p) {
            const double a = 2 * kPi * p / 99.0, r = 0.4 * kDegToRad;
            points[p][0] = -(ra + r * std::cos(a) / std::max(0.05, std::cos(dec)));
            points[p][1] = dec + r * std::sin(a);
        }
        append_uov_track(name.c_str(), 0x00FFFF, 100, points, -1, 0.0, 0.0, 0, "");
    }
}

struct Chart {
    int slot;
    ChartState* chart;
    QtDeviceContext dc{1920, 1080};
    explicit Chart(double width) {
        gdi_ensure_gui_application();
        slot = api_create_chart();
        chart = chart_at(slot);
        set_chart_size(chart, 1920, 1080);
        set_zoom_level(chart, 1.0 + std::log2(360.0 / width), 0);
        chart->field_width = field_width_of_level(chart, chart->zoom_level); // as the redraw sets it
        chart->projection.centre_ra = 2 * kPi - 80.0 * kPi / 180;
        chart->projection.centre_dec = 10.0 * kPi / 180;
        chart->surface->dc = &dc;
        chart->abort_callback = nullptr;
        prepare_projection(&chart->projection);
    }
    ~Chart() {
        chart->surface->dc = nullptr;
        api_free_chart(slot);
        api_shutdown();
    }
};

// Args: the object count and the field width in degrees.
void catalogue(benchmark::State& state, bool sorted_records) {
    const long count = state.range(0);
    const auto home = bench_home();
    const std::string stem = (sorted_records ? "rec" : "txt") + std::to_string(count);
    if (!std::filesystem::exists(home / (stem + ".txt")))
        write_catalogue(home / (stem + ".txt"), count, sorted_records ? 40 : 0);
    std::ofstream(home / (stem + ".tdf"))
        << "file " << stem << ".txt\nra h 1 2\nra m 4 7\nde d 12 8\ntext 21 10\n"
        << (sorted_records ? "line size 40\nsort 1\ntype 1\n" : "type 8\n") << "shown 1\nend\n";
    Chart c(static_cast<double>(state.range(1)));
    const std::string name = stem + ".tdf";
    draw_tdf_file(c.chart, name.c_str()); // the first draw may read the file or build what is kept
    for (auto _ : state)
        benchmark::DoNotOptimize(draw_tdf_file(c.chart, name.c_str()));
    state.counters["field_deg"] = c.chart->field_width;
}

void overlay(benchmark::State& state) {
    const long count = state.range(0);
    const auto home = bench_home();
    const std::string name = "pts" + std::to_string(count) + ".uov";
    if (!std::filesystem::exists(home / name)) write_overlay(name, count);
    Chart c(static_cast<double>(state.range(1)));
    draw_uov_file(c.chart, name.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(draw_uov_file(c.chart, name.c_str()));
    state.counters["field_deg"] = c.chart->field_width;
}

void sorted_records(benchmark::State& state) { catalogue(state, true); }
void text_lines(benchmark::State& state) { catalogue(state, false); }

void sizes(benchmark::internal::Benchmark* b) {
    const bool huge = std::getenv("PORLA_BENCH_HUGE") != nullptr;
    for (long count : {10000L, 100000L, 1000000L, 10000000L}) {
        if (count == 10000000L && !huge) continue;
        for (long field : {360L, 20L, 1L})
            b->Args({count, field});
    }
    b->ArgNames({"objects", "field"});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(sorted_records)->Apply(sizes);
BENCHMARK(text_lines)->Apply(sizes);
BENCHMARK(overlay)->Apply(sizes);

} // namespace
