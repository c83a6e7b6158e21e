// Ephemeris and pair figures on the installed data kit: an 8,000-row table of the ISS every
// ten seconds with the default columns and with every column (the target is under 100 ms),
// the hourly table of the Moon and the planets for a year with the default columns (each
// body's 8,760 rows in two tables of half a year, the 8,000-row limit allowing no more;
// compare swetest's time for the same rows), and the next closest approach of the Moon and a
// star walked and fitted from a given time (under 5 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/object_kind.h"
#include "drive/engine_startup.h"
#include "platform/paths.h"
#include "solar/body_table.h"
#include "solar/closest_approach.h"
#include "info/ephemeris_generator.h"
#include "solar/tle_cache.h"
#include "solar/tle_elements.h"
#include "ephemkit/constants.h"

namespace {

// A chart on a fresh working folder over the installed data; null without the data kit.
ChartState* open_chart() {
    static const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("porla_bench_ephemerides_" + std::to_string(getpid()));
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_working_folder(home);
    if (!std::filesystem::exists(std::string(PORLA_BENCH_DATA_DIR) + "/vsop/vsop.bin")) return nullptr;
    const int slot = api_create_chart();
    if (slot < 0) return nullptr;
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 800, 600);
    chart->observer_body = 3;
    chart->geocentric = 0;
    chart->site_latitude = 50 * kDegToRad;
    chart->site_longitude = -10 * kDegToRad;
    chart->zone_code = 0;
    chart->chart_jd = 2458140.4291666667; // 2018 January 21, 22:18 UT
    chart->abort_callback = nullptr;
    return chart;
}

void close_chart() {
    for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
    api_shutdown();
}

void satellite_table(benchmark::State& state) {
    ChartState* chart = open_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built (run make data)");
        return;
    }
    TleElements iss{};
    parse_tle("1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992",
              "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614", &iss);
    current_satellite_elements() = iss;
    chart->found = FoundObject{};
    chart->found.kind = kKindSatellite;
    chart->found.number = 25544;
    std::snprintf(chart->found.text, sizeof chart->found.text, "ISS (ZARYA)");
    chart->animation_step = 10.0 / 86400;
    chart->ephemeris_bits = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (generate_ephemeris(chart, 1, 7999) != 0) state.SkipWithError("the table was not written");
    state.SetItemsProcessed(state.iterations() * 8000);
    close_chart();
}
// The default columns (date, place, distances, magnitude), then every column.
BENCHMARK(satellite_table)->Arg(31)->Arg(0x7fff)->Unit(benchmark::kMillisecond);

void year_of_hourly_bodies(benchmark::State& state) {
    ChartState* chart = open_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built (run make data)");
        return;
    }
    const int bodies[] = {kMoonBody, 1, 2, 4, 5, 6, 7, 8, 9}; // the Moon, Mercury .. Pluto but the Earth
    chart->animation_step = 1.0 / 24;
    chart->ephemeris_bits = 31;
    const double start = 2461041.5; // 2026 January 1, 0 h UT
    for (auto _ : state)
        for (int body : bodies)
            for (int half = 0; half < 2; ++half) {
                chart->found = FoundObject{};
                chart->found.kind = kKindBody;
                chart->found.number = body;
                chart->chart_jd = start + half * 4380.0 / 24;
                if (generate_ephemeris(chart, 1, 4379) != 0) state.SkipWithError("the table was not written");
            }
    state.SetItemsProcessed(state.iterations() * 9 * 8760);
    close_chart();
}
BENCHMARK(year_of_hourly_bodies)->Unit(benchmark::kMillisecond);

void moon_star_approach(benchmark::State& state) {
    ChartState* chart = open_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built (run make data)");
        return;
    }
    // The Moon and Spica, from a start that leaves about two weeks of walking.
    chart->selection_kind[0] = kKindBody;
    chart->selection_number[0] = kMoonBody;
    chart->selection_kind[1] = 1;
    chart->selection_number[1] = 1;
    chart->selection_position[1][0] = -201.298 * kDegToRad;
    chart->selection_position[1][1] = -11.161 * kDegToRad;
    chart->planet_bits |= 1;
    ClosestApproach found{};
    for (auto _ : state)
        if (find_closest_approach(chart, 2458140.5, &found, 0) != 0) state.SkipWithError("no approach found");
    benchmark::DoNotOptimize(found);
    close_chart();
}
BENCHMARK(moon_star_approach)->Unit(benchmark::kMillisecond);

} // namespace
