// Satellite figures: near-earth and deep-space propagations, the element cache's magnitude
// merge for about a thousand sets, all 979 installed sets drawn on a 1920 x 1080 chart, and
// ten days of passes of the 145 sets of the "Brightest" list over one site.
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "solar/satellite_layer.h"
#include "solar/satellite_model.h"
#include "solar/satellite_passes.h"
#include "solar/tle_cache.h"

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

// The set starts zero-filled, so a field that parse_tle leaves unwritten reads as 0.
TleElements parsed(const char* l1, const char* l2) {
    TleElements e{};
    parse_tle(l1, l2, &e);
    return e;
}

// Timed loop shared by the two propagation benchmarks. The model state is initialised once before
// the loop and handed to every call, so the figure covers propagation without parsing or
// initialisation.
void propagate(benchmark::State& state, const TleElements& e) {
    SatelliteModelState work;
    init_satellite_model(&work, e);
    // SkipWithError does not leave the function. Called before the loop, it makes the range-for
    // below run no iterations.
    if (e.mean_motion < 0.01 && work.model_marker < 0.5) state.SkipWithError("liborbkit.so not found");
    double r[3], v[3], t = 0.0, sum = 0.0;
    for (auto _ : state) {
        propagate_satellite(t, e, &work, r, v);
        sum += r[0];
        t += 1.0;
        // The time runs 0, 1, 2 and so on to 14400 and then starts again at 0, so it stays bounded
        // however many iterations the library chooses.
        if (t > 14400.0) t = 0.0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

// The second line gives 15.54 revolutions a day, a period of about 1440 / 15.54 = 93 minutes.
void near_earth_propagation(benchmark::State& state) {
    propagate(state, parsed("1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992",
                            "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614"));
}

// At 2.005 revolutions a day the period is about 718 minutes. The eccentricity field has an
// implied decimal point: 6877146 is 0.6877146.
void deep_space_propagation(benchmark::State& state) {
    // A Molniya orbit (12-hour resonance) of the verification sets.
    propagate(state, parsed("1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                            "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"));
}

// A null chart tells the caller to skip the benchmark; the slot can then still be -1.
struct Bench {
    int slot = -1;
    ChartState* chart = nullptr;
};

// A chart on a fresh working folder over the installed data, null without the data kit.
Bench open_chart(const char* tle) {
    // Static, so every call in one process shares the folder, while the process number keeps two
    // runs apart.
    static std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_satellites_" + std::to_string(getpid()));
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_working_folder(home);
    gdi_ensure_gui_application();
    Bench b;
    // Tested before a chart is created, so this early return leaves no slot to free.
    if (!std::filesystem::exists(std::string(PORLA_BENCH_DATA_DIR) + "/satell/all.tle")) return b;
    b.slot = api_create_chart();
    if (b.slot < 0) return b;
    b.chart = chart_at(b.slot);
    set_chart_size(b.chart, 1920, 1080);
    set_tle_file(b.chart, tle);
    b.chart->observer_body = 3;
    b.chart->geocentric = 0;
    // The engine takes angles in radians, hence the factor on the degrees.
    b.chart->site_latitude = 50 * kDegToRad;
    b.chart->site_longitude = -10 * kDegToRad;
    b.chart->chart_jd = b.chart->bodies_jd = 2458140.4291666667;
    b.chart->class_bits[kSatelliteClass] = 1 | 4;
    b.chart->symbol_size = 40;
    return b;
}

// The slot is freed before the engine is shut down; a slot of -1 has nothing to free.
void close_chart(Bench& b) {
    if (b.slot >= 0) api_free_chart(b.slot);
    api_shutdown();
}

void draw_979_sets(benchmark::State& state) {
    Bench b = open_chart("satell\\all.tle");
    if (!b.chart) {
        state.SkipWithError("the data kit has no satellites (run make data)");
        return;
    }
    // The whole sky on one chart, so that every set above the horizon side is projected.
    set_zoom_level(b.chart, 1.0, 0);
    b.chart->projection.centre_ra = -60 * kDegToRad;
    b.chart->projection.centre_dec = 40 * kDegToRad;
    QtDeviceContext dc(1920, 1080);
    // The layer is called directly and not through api_redraw, so the device context and the
    // prepared projection have to be supplied here. The projection is prepared last, after its
    // centre and zoom are set.
    b.chart->surface->dc = &dc;
    prepare_projection(&b.chart->projection);
    draw_satellites(b.chart, b.chart->tle_file_name, b.chart->chart_jd, 0.0); // builds the cache
    for (auto _ : state) draw_satellites(b.chart, b.chart->tle_file_name, b.chart->chart_jd, 0.0);
    // The device context is a local of this function, so the chart lets go of it before either is
    // destroyed.
    b.chart->surface->dc = nullptr;
    close_chart(b);
}

// Reads the element sets into memory first, then times only the pass searches. Each set is
// followed from pass to pass until a search fails or the ten days are over.
void ten_days_of_passes(benchmark::State& state) {
    Bench b = open_chart("bright.tle");
    if (!b.chart) {
        state.SkipWithError("the data kit has no satellites (run make data)");
        return;
    }
    FILE* cache = open_tle_cache("bright.tle");
    std::vector<TleElements> sets;
    TleRecord record;
    TleElements e;
    // A result other than 0 ends the reading. Without a cache file the list stays empty and the
    // sets counter shows 0.
    while (cache && read_tle_set(cache, &record, &e) == 0)
        sets.push_back(e);
    if (cache) std::fclose(cache);
    long passes = 0;
    for (auto _ : state) {
        for (const TleElements& s : sets) {
            const double end = b.chart->chart_jd + 10.0;
            // The search begins one hour (1/24 day) before the chart's time and has no fixed step:
            // each pass found decides where the next search starts.
            for (double t = b.chart->chart_jd - 1.0 / 24.0; t < end;) {
                double pass[10];
                if (find_satellite_pass(b.chart, t, end, s, pass, 999.0) < 0) break;
                // The next search starts half an hour (1/48 day) after this pass sets. A set time
                // of end - 0.01 gives end + 0.0108, which ends the loop for this satellite.
                t = pass[PASS_SET] + 1.0 / 48.0;
                ++passes;
            }
        }
    }
    state.counters["sets"] = static_cast<double>(sets.size());
    // The total covers all iterations, and kAvgIterations divides it by their number: 2400 passes
    // counted in 3 iterations are reported as 800.
    state.counters["passes"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
    close_chart(b);
}

void merge_magnitudes_for_1000_sets(benchmark::State& state) {
    static std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_merge_" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    set_working_folder(home);
    set_data_roots("");
    const std::string source = std::string(PORLA_BENCH_DATA_DIR) + "/satell/all.tle";
    if (!std::filesystem::exists(source)) {
        state.SkipWithError("the data kit has no satellites (run make data)");
        return;
    }
    // The library may call this function several times in one process with the same static folder,
    // so a copy left by an earlier call is overwritten.
    std::filesystem::copy_file(source, home / "all.tle", std::filesystem::copy_options::overwrite_existing);
    // A magnitude list with an entry for every catalogue number of the file.
    std::ifstream in(home / "all.tle");
    std::ofstream mag(home / "quicksat.mag");
    std::string line;
    while (std::getline(in, line)) {
        // Only the first line of each element pair is used. Its catalogue number is the five
        // characters from index 2: "1 25544U" gives "25544".
        if (line.rfind("1 ", 0) != 0) continue;
        char text[80];
        std::snprintf(text, sizeof text, "%.5s             SATELLITE NAME  4.0  30.0 20.0 10.0 v", line.c_str() + 2);
        mag << text << "\n";
    }
    // Closing flushes the list to disk before the timed calls below run.
    mag.close();
    long lines = 0;
    for (auto _ : state) lines += add_tle_magnitudes("all.tle", "cache\\temp.3le");
    benchmark::DoNotOptimize(lines);
}

BENCHMARK(near_earth_propagation);
BENCHMARK(deep_space_propagation);
BENCHMARK(draw_979_sets)->Unit(benchmark::kMillisecond);
BENCHMARK(ten_days_of_passes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(merge_magnitudes_for_1000_sets)->Unit(benchmark::kMillisecond);

} // namespace
