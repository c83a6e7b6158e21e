// The Earth map at 1920 x 1080: coastlines, borders and place names of the installed data
// tree over the whole globe (detail 5) and over Europe (detail 10), the geography layer as the
// redraw driver calls it. The device context only counts what it is asked to draw. Skipped
// when the data kit has not been built into the build's data tree.
#include "layers/geography.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "layers/places.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "bench/counting_dc.h"
#include "platform/gdi.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "ephemkit/constants.h"

namespace {

// The data tree the build stages next to the programs: <build>/share/porla8.
std::filesystem::path data_tree() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return exe.parent_path().parent_path() / "share" / "porla8";
}

void earth_map(benchmark::State& state, double lon, double lat, double zoom, int detail,
               bool places = true) {
    const std::filesystem::path data = data_tree();
    if (!std::filesystem::exists(data / "geo" / "geo.dat")) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    static std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_geo_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    set_working_folder(home);
    set_message_box_handler([](const std::string&, const std::string&, int) { return ANSWER_OK; });
    setenv("PORLA8_DATA", data.c_str(), 1); // start-up reads its settings from the data tree
    const int slot = api_create_chart();
    if (slot < 0) {
        state.SkipWithError("no chart");
        return;
    }
    set_data_roots((data.string() + "\\").c_str());
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 1920, 1080);
    chart->earth_map = 1;
    set_zoom_level(chart, zoom, 0);
    chart->projection.type = kProjOrthographic;
    chart->projection.centre_ra = lon * kPi / 180; // east longitude on the Earth map
    chart->projection.centre_dec = lat * kPi / 180;
    chart->projection.linear_scale = 0;
    chart->layer_width_windows[4] = places ? 0 : 1e9; // place names at every width, or none
    chart->layer_width_windows[5] = 1e9;
    chart->map_detail = 7;
    CountingDc dc;
    chart->surface->dc = &dc;
    prepare_projection(&chart->projection);
    const Projection& p = chart->projection;
    const double a[2] = {p.box_ra_min, p.box_dec_min}, b[2] = {p.box_ra_max, p.box_dec_max};
    int lo[2], hi[2];
    radec_to_units(lo, a);
    radec_to_units(hi, b);
    int box_lo[2] = {std::min(lo[0], hi[0]), std::min(lo[1], hi[1])};
    int box_hi[2] = {std::max(lo[0], hi[0]), std::max(lo[1], hi[1])};
    if (zoom < 1) {
        box_lo[0] = 0, box_lo[1] = -9000000, box_hi[0] = 36000000, box_hi[1] = 9000000;
    }
    for (auto _ : state) {
        place_label(chart->surface, nullptr, 0, 0, 0, 0, 0); // a new, empty label queue
        if (detail > 0) {
            draw_geography(chart, box_lo, box_hi, detail);
        } else {
            int n = 0; // the gazetteer read and merged, nothing drawn
            places_in_box(
                box_lo, box_hi, 9,
                [](void* c, const char*, const GazetteerPlace&) {
                    ++*static_cast<int*>(c);
                    return 0;
                },
                &n);
            benchmark::DoNotOptimize(n);
        }
    }
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(dc.lines) / state.iterations());
    chart->surface->dc = nullptr;
    api_free_chart(slot);
    api_shutdown();
}

void whole_globe(benchmark::State& state) {
    earth_map(state, 10.0, 30.0, 0, 5);
}
void europe(benchmark::State& state) {
    earth_map(state, 10.0, 48.0, 4, 10);
}
void alps(benchmark::State& state) {
    earth_map(state, 9.0, 46.5, 7, 36);
}
void whole_globe_lines_only(benchmark::State& state) {
    earth_map(state, 10.0, 30.0, 0, 5, false);
}
void gazetteer_scan(benchmark::State& state) {
    earth_map(state, 10.0, 30.0, 0, 0);
}

} // namespace

BENCHMARK(whole_globe)->Unit(benchmark::kMillisecond);
BENCHMARK(europe)->Unit(benchmark::kMillisecond);
BENCHMARK(alps)->Unit(benchmark::kMillisecond);
BENCHMARK(whole_globe_lines_only)->Unit(benchmark::kMillisecond);
BENCHMARK(gazetteer_scan)->Unit(benchmark::kMillisecond);
