// User catalogues (".tdf") and user overlays (".uov") of 1e4 to 1e7 objects, drawn on a
// 1920 x 1080 chart at fields of 360, 20 and 1 degree. The catalogues are sorted 40-byte
// records and free text lines; the overlays are polylines of 100 points each, scattered evenly
// over the sky, each within half a degree. The files are written once in the set-up; 1e7
// objects (0.4 GB of records each) are left out unless PORLA_BENCH_HUGE is set. Counter
// field_deg: the chart's field width.
//
// The *_drawing benchmarks draw the same objects from a list built in memory beforehand: each
// projected, and the catalogue's symbol (the sorted records' type 1; the text lines' type 8 has
// none) or the overlay's segments drawn for those on the chart, as the layers draw them. They
// are the cost of drawing alone, against which the layers' reading of their files is measured.
#include "catalogs/constellation_overlays.h"
#include "catalogs/deep_sky_symbols.h"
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
#include "bench/catalogue_lines.h"
#include "bench/scratch_home.h"
#include "platform/qt/gdi_qt.h"

#include <benchmark/benchmark.h>

#include <array>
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

// Object i of `count`: right ascension hours, declination degrees.
void catalogue_object(long i, long count, double* ra, double* dec) {
    const long rows = std::max(1L, static_cast<long>(std::sqrt(count / 2.0)));
    *ra = 24.0 * static_cast<double>(i) / static_cast<double>(count);
    *dec = -89.0 + 178.0 * static_cast<double>((i * 7919) % rows) / static_cast<double>(rows);
}

// `count` objects spread evenly over the sky, one per line, in order of increasing right
// ascension; each line padded to `line_size` bytes with its end, or free when 0.
void write_catalogue(const std::filesystem::path& file, long count, int line_size) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    for (long i = 0; i < count; ++i) {
        double ra = 0, dec = 0;
        catalogue_object(i, count, &ra, &dec);
        write_catalogue_line(f, ra, dec, i, line_size);
    }
    std::fclose(f);
}

// Polyline k of `items`: 100 points on a small circle of 0.4 degree round a centre; the centres
// are spread evenly over the sky (a Fibonacci lattice). Engine pairs.
void overlay_polyline(long k, long items, double points[100][2]) {
    const double z = 1.0 - (2.0 * static_cast<double>(k) + 1.0) / static_cast<double>(items);
    const double dec = std::asin(z);
    const double ra = std::fmod(static_cast<double>(k) * 2.399963229728653, 2 * kPi);
    for (int p = 0; p < 100; ++p) {
        const double a = 2 * kPi * p / 99.0, r = 0.4 * kDegToRad;
        points[p][0] = -(ra + r * std::cos(a) / std::max(0.05, std::cos(dec)));
        points[p][1] = dec + r * std::sin(a);
    }
}

// `count` points as polylines of 100.
void write_overlay(const std::string& name, long count) {
    const long items = std::max(1L, count / 100);
    double points[100][2];
    for (long k = 0; k < items; ++k) {
        overlay_polyline(k, items, points);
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

// The catalogue's objects on the chart, from a list in memory made beforehand: projected, drawn
// with the layer's symbol of type 1 (sorted records) or none (type 8, text lines), and labelled
// with their names as the layer labels them.
void catalogue_drawing(benchmark::State& state, bool with_symbol) {
    const long count = state.range(0);
    Chart c(static_cast<double>(state.range(1)));
    ChartState* chart = c.chart;
    DrawSurface* s = chart->surface;
    const double g = chart->symbol_size_px / 2.0;
    const auto on_chart = [&](const double xy[2]) {
        return -g < xy[0] && xy[0] < chart->width_px + g && -g < xy[1] && xy[1] < chart->height_px + g;
    };
    struct Object {
        std::array<double, 2> position;
        std::string name;
    };
    std::vector<Object> objects;
    for (long i = 0; i < count; ++i) {
        double ra = 0, dec = 0, xy[2];
        catalogue_object(i, count, &ra, &dec);
        const std::array<double, 2> o = {(24.0 - ra) * kPi / 12.0, dec * kDegToRad};
        if (project_point(&chart->projection, xy, o.data()) == 0 && on_chart(xy))
            objects.push_back({o, "o" + std::to_string(i)});
    }
    for (auto _ : state) {
        for (const Object& o : objects) {
            double xy[2];
            if (project_point(&chart->projection, xy, o.position.data()) != 0 || !on_chart(xy)) continue;
            const int x = static_cast<int>(xy[0]), y = chart->height_px - static_cast<int>(xy[1]);
            const int r = static_cast<int>(g);
            if (with_symbol) draw_deep_sky_symbol(chart, 2 - 76, x, y, r);
            place_label(s, o.name.c_str(), x + r / 2, y - r / 2, s->colour, r, r);
        }
    }
    state.counters["field_deg"] = chart->field_width;
    state.counters["drawn"] = static_cast<double>(objects.size());
}

// The overlay's polylines that draw on the chart, from a list in memory made beforehand: every
// point projected, and the segments whose ends are not both beyond one side of the chart's box
// drawn clipped to the chart.
void overlay_drawing(benchmark::State& state) {
    const long count = state.range(0);
    const long items = std::max(1L, count / 100);
    Chart c(static_cast<double>(state.range(1)));
    ChartState* chart = c.chart;
    Projection& p = chart->projection;
    set_pen_colour(chart->surface, 0x00FFFF);
    const auto code_of = [&p](const double pos[2]) {
        return (pos[1] < p.box_dec_min ? 1 : 0) | (pos[1] > p.box_dec_max ? 2 : 0) | (pos[0] < p.box_ra_min ? 4 : 0) |
               (pos[0] > p.box_ra_max ? 8 : 0);
    };
    // Draws one polyline (or only tells whether it draws anything): true when it does.
    const auto walk = [&](const double (*points)[2], bool draw) {
        int last_x = 0, last_y = 0, last_code = 0;
        bool last_ok = false, any = false;
        for (int i = 0; i < 100; ++i) {
            const double pos[2] = {angle_next_to(points[i][0], p.centre_ra), points[i][1]};
            const int code = code_of(pos);
            double plane[2];
            const bool ok = project_point(&p, plane, pos) == 0;
            const int x = clamp_coord(plane[0]), y = clamp_coord(chart->height_px - plane[1]);
            if (i > 0 && ok && last_ok && (code & last_code) == 0) {
                any = true;
                if (draw) clip_segment_to_screen(chart->surface, -1, last_x, last_y, x, y);
            }
            last_x = x;
            last_y = y;
            last_code = code;
            last_ok = ok;
        }
        return any;
    };
    std::vector<std::array<double, 2>> points;
    double polyline[100][2];
    for (long k = 0; k < items; ++k) {
        overlay_polyline(k, items, polyline);
        if (walk(polyline, false))
            for (const auto& q : polyline)
                points.push_back({q[0], q[1]});
    }
    for (auto _ : state)
        for (size_t k = 0; k < points.size(); k += 100)
            walk(reinterpret_cast<const double(*)[2]>(points[k].data()), true);
    state.counters["field_deg"] = chart->field_width;
    state.counters["drawn"] = static_cast<double>(points.size());
}

void sorted_records(benchmark::State& state) { catalogue(state, true); }
void sorted_records_drawing(benchmark::State& state) { catalogue_drawing(state, true); }
void text_lines_drawing(benchmark::State& state) { catalogue_drawing(state, false); }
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
BENCHMARK(sorted_records_drawing)->Apply(sizes);
BENCHMARK(text_lines_drawing)->Apply(sizes);
BENCHMARK(overlay_drawing)->Apply(sizes);

} // namespace
