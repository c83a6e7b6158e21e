// User catalogues: the catalogue list over 200 definition files, a 1-degree field over a
// million sorted fixed-length records, a wide field over 100,000 text lines, and a PGC
// identification found among 200,000 records.
#include "catalogs/record_lookups.h"
#include "catalogs/tdf_definitions.h"
#include "catalogs/tdf_layer.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "bench/catalogue_lines.h"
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
#include "ephemkit/constants.h"

namespace {

// Generates catalogue files in a scratch folder and times the list, draw and look-up calls on
// them. Writing the data, the definitions and the chart set-up come before the timed loop, so they
// stay out of the figures. The two drawing benchmarks fill their data through write_sorted, set up
// a Chart and call draw_tdf_file on it directly instead of redrawing the whole chart. The
// identification benchmark needs no chart and asks only for records it wrote itself.
std::filesystem::path bench_home() {
    return bench_scratch_home("usercat");
}

// Objects spread evenly over the sky, one per line, in order of increasing right ascension.
void write_sorted(const std::filesystem::path& file, long count, int line_size) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    // A million objects give 707 declination rows. The factor 7919 shares no divisor with 707, so
    // neighbours in right ascension land on scattered rows and every row is used. The product i *
    // 7919 reaches about 7.9e9, which needs a 64-bit long; a count below 2 would make rows zero.
    const long rows = static_cast<long>(std::sqrt(count / 2.0));
    for (long i = 0; i < count; ++i) {
        const double ra = 24.0 * i / count;
        const double dec = -89.0 + 178.0 * ((i * 7919) % rows) / rows;
        write_catalogue_line(f, ra, dec, i, line_size);
    }
    std::fclose(f);
}

// A chart ready for drawing a layer without api_redraw: the constructor does by hand the set-up
// the layer needs, pointing the surface at its own dc and preparing the projection once centre and
// type are set.
struct Chart {
    int slot;
    ChartState* chart;
    QtDeviceContext dc{1000, 750};
    explicit Chart(double field_zoom) {
        gdi_ensure_gui_application();
        slot = api_create_chart();
        chart = chart_at(slot);
        set_chart_size(chart, 1000, 750);
        set_zoom_level(chart, field_zoom, 0);
        chart->projection.centre_ra = 2 * kPi - 80.0 * kPi / 180;
        chart->projection.centre_dec = 10.0 * kPi / 180;
        chart->projection.type = kProjGnomonic;
        chart->surface->dc = &dc;
        chart->abort_callback = nullptr;
        prepare_projection(&chart->projection);
    }
    ~Chart() {
        // The surface holds a bare pointer to the member dc, so it is cleared before the chart is
        // freed and dc is destroyed.
        chart->surface->dc = nullptr;
        api_free_chart(slot);
        api_shutdown();
    }
};

void catalogue_list_of_200_files(benchmark::State& state) {
    const auto home = bench_home();
    std::ofstream(home / "d.txt") << "x\n";
    for (int i = 0; i < 200; ++i)
        std::ofstream(home / ("c" + std::to_string(i) + ".tdf"))
            << "title Catalogue " << i << "\nfile d.txt\nra h 1 2\nde d 4 3\nshown 1\nend\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(build_tdf_list("tdf_list.dat", "*.tdf", 0, 0));
}

void one_degree_of_a_million_sorted_records(benchmark::State& state) {
    const auto home = bench_home();
    // The benchmark library may call this function several times while it settles the iteration
    // count, so the large file is written only when absent.
    if (!std::filesystem::exists(home / "million.txt")) write_sorted(home / "million.txt", 1000000, 40);
    // The line size here must equal the 40 passed to write_sorted, and "sort 1" relies on its
    // ascending right ascensions.
    std::ofstream(home / "million.tdf") << "file million.txt\nra h 1 2\nra m 4 7\nde d 12 8\ntext 21 10\n"
                                           "line size 40\nsort 1\ntype 1\nshown 1\nend\n";
    Chart c(12); // about a degree wide
    c.chart->field_width = 1.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(draw_tdf_file(c.chart, "million.tdf"));
    state.counters["field_deg"] = c.chart->field_width;
}

void wide_field_over_100000_text_lines(benchmark::State& state) {
    const auto home = bench_home();
    if (!std::filesystem::exists(home / "lines.txt")) write_sorted(home / "lines.txt", 100000, 0);
    std::ofstream(home / "lines.tdf") << "file lines.txt\nra h 1 2\nra m 4 7\nde d 12 8\ntext 21 10\n"
                                         "type 8\nshown 1\nend\n";
    Chart c(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(draw_tdf_file(c.chart, "lines.tdf"));
}

void pgc_identification_among_200000(benchmark::State& state) {
    const auto home = bench_home();
    std::filesystem::create_directories(home / "pgc");
    if (!std::filesystem::exists(home / "pgc" / "idrom.dat")) {
        // Every value fits its six columns, so each record is 26 bytes with its line end. Record
        // 65000 holds 3 and 5000 in its first two fields.
        std::FILE* f = std::fopen((home / "pgc" / "idrom.dat").c_str(), "wb");
        for (long i = 0; i < 200000; ++i)
            std::fprintf(f, "%6ld%6ld%6d%6ld\r\n", 1 + i / 30000, i % 30000, 0, i);
        std::fclose(f);
    }
    long n = 0;
    char out[64];
    for (auto _ : state) {
        // Scatters the look-ups: 0, 13, 102960 and so on. The last asks for the pair 4 and 12960,
        // split just as the writer split it, so each pair asked for exists.
        n = (n * 7919 + 13) % 200000;
        benchmark::DoNotOptimize(
            find_pgc_identification(static_cast<int>(1 + n / 30000), static_cast<int>(n % 30000), out, sizeof out, 0, 200000));
    }
}

} // namespace

BENCHMARK(catalogue_list_of_200_files)->Unit(benchmark::kMillisecond);
BENCHMARK(one_degree_of_a_million_sorted_records)->Unit(benchmark::kMillisecond);
BENCHMARK(wide_field_over_100000_text_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(pgc_identification_among_200000)->Unit(benchmark::kMicrosecond);
