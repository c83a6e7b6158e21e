// Speed of the solar-system texts: Jupiter's whole information text, the sky summary of a
// chart at Munich, a 31-day Moon table, and the scan of an MPCORB file for an asteroid's line
// (bytes per second over a file of 20 MB whose object stands last).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "info/body_remarks.h"
#include "info/moon_tables.h"
#include "engine/chart/object_kind.h"
#include "engine/core/remarks_output.h"
#include "info/small_body_remarks.h"
#include "info/tables.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"

namespace {

std::filesystem::path bench_home() {
    return std::filesystem::temp_directory_path() / ("porla_bench_solar_" + std::to_string(getpid()));
}

// A chart at Munich over the installed data; null without the data kit.
ChartState* munich_chart() {
    static ChartState* chart = nullptr;
    if (chart) return chart;
    const std::string data = PORLA_BENCH_DATA_DIR;
    if (!std::filesystem::exists(data + "/text/strings.dat")) return nullptr;
    std::filesystem::remove_all(bench_home());
    set_working_folder(bench_home());
    setenv("PORLA8_DATA", data.c_str(), 1);
    set_data_roots("");
    const int slot = api_create_chart();
    if (slot < 0) return nullptr;
    chart = chart_at(slot);
    set_chart_size(chart, 1000, 800);
    chart->observer_body = 3;
    chart->geocentric = 0;
    chart->site_latitude = 48.137 * kDegToRad;
    chart->site_longitude = -11.575 * kDegToRad;
    chart->epoch = 2000.0;
    chart->epoch_letter = 'J';
    chart->chart_jd = 2461393.375;
    chart->zone_code = 0;
    std::snprintf(chart->zone_name, sizeof chart->zone_name, "UT");
    return chart;
}

// Runs a producer into a scratch stream that is rewound after each run.
template <typename F>
void run_into_scratch(benchmark::State& state, F produce) {
    FILE* out = std::tmpfile();
    set_remarks_stream(out);
    for (auto _ : state) {
        std::rewind(out);
        produce();
    }
    set_remarks_stream(nullptr);
    std::fclose(out);
}

void JupiterInformationText(benchmark::State& state) {
    ChartState* chart = munich_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    run_into_scratch(state, [&] {
        chart->found = FoundObject{};
        chart->found.kind = kKindBody;
        chart->found.number = 5;
        std::snprintf(chart->found.text, sizeof chart->found.text, "Jupiter");
        print_planet_remarks(chart);
    });
}
BENCHMARK(JupiterInformationText)->Unit(benchmark::kMillisecond);

void SkySummary(benchmark::State& state) {
    ChartState* chart = munich_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    run_into_scratch(state, [&] { print_sky_summary(chart); });
}
BENCHMARK(SkySummary)->Unit(benchmark::kMillisecond);

void MoonTableOf31Days(benchmark::State& state) {
    ChartState* chart = munich_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    run_into_scratch(state, [&] {
        chart->found = FoundObject{};
        chart->found.kind = kKindTable;
        chart->found.sub_kind = 1;
        chart->found.extra[0] = 31;
        generate_table(chart);
    });
}
BENCHMARK(MoonTableOf31Days)->Unit(benchmark::kMillisecond);

void MpcorbScan(benchmark::State& state) {
    ChartState* chart = munich_chart();
    if (!chart) {
        state.SkipWithError("the data kit is not built");
        return;
    }
    // 20 MB of element lines of the MPCORB layout, the wanted object last.
    const std::filesystem::path file = bench_home() / "MPCORB.DAT";
    std::string line = "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055"
                       "   2.7666190  0 JPL SBDB";
    line.resize(166, ' ');
    std::string filler = line + "     (1) Filler";
    filler.resize(202, ' ');
    std::string last = line + "(99999) Wanted";
    last.resize(202, ' ');
    {
        std::ofstream out(file, std::ios::binary);
        out << "MPCORB header\n" << std::string(160, '-') << "\n";
        for (long n = 0; n < 20L * 1000 * 1000 / 204; ++n) out << filler << "\r\n";
        out << last << "\r\n";
    }
    const long long size = static_cast<long long>(std::filesystem::file_size(file));
    set_config("MPCORB_PATH", file.string().c_str());
    char buffer[300];
    run_into_scratch(state, [&] { print_mpcorb_record(chart, buffer, "Wanted"); });
    state.SetBytesProcessed(state.iterations() * size);
    std::filesystem::remove(file);
}
BENCHMARK(MpcorbScan)->Unit(benchmark::kMillisecond);

} // namespace
