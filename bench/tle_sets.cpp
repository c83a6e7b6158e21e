// Large element files: files of 1e3 to 1e5 satellites built from the installed sets, each
// set made distinct (its own name and catalogue number, its node and mean anomaly moved);
// the heap the kept sets of a file hold (counter bytes_per_set: the heap's growth at the
// first search of the file, less what the previous size's sets gave back) and a name search that finds
// nothing (every set compared); and the passes of six days over 2,000 sets, or over 20,000
// when PORLA_BENCH_HUGE is set, searched by one thread and by as many as the search takes.
// For comparing two builds' lists: PORLA_BENCH_TLE_SOURCE names an element file searched in
// place of the built one, PORLA_BENCH_SITE the site ("latitude,longitude" in degrees), and
// PORLA_BENCH_PASS_LIST a path prefix under which each pass list is kept
// (<prefix>-<sets>-<threads>.txt).
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/core/data_files.h"
#include "engine/core/remarks_file.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "solar/satellite_lists.h"
#include "solar/tle_cache.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include "ephemkit/constants.h"

namespace {

// The element-line checksum: the digits summed, a minus sign counting one, modulo 10.
char checksum(const std::string& line) {
    int sum = 0;
    for (size_t i = 0; i < 68 && i < line.size(); ++i) {
        if (line[i] >= '0' && line[i] <= '9') sum += line[i] - '0';
        if (line[i] == '-') ++sum;
    }
    return static_cast<char>('0' + sum % 10);
}

// Writes `count` sets to `file`, cycling through the installed sets; false without them.
bool write_tle_file(const std::filesystem::path& file, long count) {
    if (const char* source = std::getenv("PORLA_BENCH_TLE_SOURCE")) {
        std::error_code failed;
        std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing, failed);
        return !failed;
    }
    std::ifstream in(std::string(PORLA_BENCH_DATA_DIR) + "/satell/all.tle");
    std::vector<std::pair<std::string, std::string>> sets;
    std::string line, previous;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 69 && line[0] == '2' && previous.size() >= 69 && previous[0] == '1')
            sets.emplace_back(previous, line);
        previous = line;
    }
    if (sets.empty()) return false;
    std::ofstream out(file);
    for (long i = 0; i < count; ++i) {
        std::string l1 = sets[static_cast<size_t>(i) % sets.size()].first;
        std::string l2 = sets[static_cast<size_t>(i) % sets.size()].second;
        char number[8];
        std::snprintf(number, sizeof number, "%05ld", 10000 + i % 90000);
        l1.replace(2, 5, number);
        l2.replace(2, 5, number);
        const double turn = static_cast<double>(i / static_cast<long>(sets.size())) * 37.0;
        char angle[16];
        std::snprintf(angle, sizeof angle, "%8.4f", std::fmod(std::atof(l2.substr(17, 8).c_str()) + turn, 360.0));
        l2.replace(17, 8, angle);
        std::snprintf(angle, sizeof angle, "%8.4f", std::fmod(std::atof(l2.substr(43, 8).c_str()) + turn, 360.0));
        l2.replace(43, 8, angle);
        l1[68] = checksum(l1);
        l2[68] = checksum(l2);
        out << "SET " << i << "\n" << l1.substr(0, 69) << "\n" << l2.substr(0, 69) << "\n";
    }
    return true;
}

// The bytes the C library's heap has handed out, the large blocks it maps of their own included.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Bench {
    int slot = -1;
    ChartState* chart = nullptr;
};

// A chart on a working folder of its own holding a file of `count` sets as its element file.
Bench open_chart(long count) {
    const auto home =
        std::filesystem::temp_directory_path() / ("porla_bench_tle_" + std::to_string(getpid()) + "_" + std::to_string(count));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
    set_working_folder(home);
    gdi_ensure_gui_application();
    Bench b;
    if (!write_tle_file(home / "many.tle", count)) return b;
    b.slot = api_create_chart();
    if (b.slot < 0) return b;
    b.chart = chart_at(b.slot);
    set_tle_file(b.chart, "many.tle");
    b.chart->observer_body = 3;
    b.chart->geocentric = 0;
    b.chart->site_latitude = 50 * kDegToRad;
    b.chart->site_longitude = -10 * kDegToRad;
    if (const char* site = std::getenv("PORLA_BENCH_SITE")) {
        double latitude = 0.0, longitude = 0.0;
        if (std::sscanf(site, "%lf,%lf", &latitude, &longitude) == 2) {
            b.chart->site_latitude = latitude * kDegToRad;
            b.chart->site_longitude = longitude * kDegToRad;
        }
    }
    b.chart->chart_jd = b.chart->bodies_jd = 2458140.4291666667;
    b.chart->abort_callback = nullptr;
    return b;
}

void close_chart(Bench& b) {
    if (b.slot >= 0) api_free_chart(b.slot);
    api_shutdown();
    const std::filesystem::path home = working_folder();
    std::filesystem::remove_all(home);
}

void name_search_miss(benchmark::State& state) {
    const long count = state.range(0);
    Bench b = open_chart(count);
    if (!b.chart) {
        state.SkipWithError("the data kit has no satellites (run make data)");
        return;
    }
    double out[2];
    // The first search makes the cache file and keeps its sets: the heap that holds is the
    // cost of a set.
    FILE* cache = open_tle_cache(b.chart->tle_file_name);
    if (cache) std::fclose(cache);
    const size_t before = heap_in_use();
    select_satellite_by_name(b.chart, b.chart->tle_file_name, "NO SUCH SATELLITE", out);
    const size_t after = heap_in_use();
    for (auto _ : state)
        benchmark::DoNotOptimize(select_satellite_by_name(b.chart, b.chart->tle_file_name, "NO SUCH SATELLITE", out));
    // The benchmark runs again with the sets already held: the first run's figure stands.
    static std::map<long, double> bytes_per_set;
    if (!bytes_per_set.count(count))
        bytes_per_set[count] = static_cast<double>(after > before ? after - before : 0) / static_cast<double>(count);
    state.counters["bytes_per_set"] = bytes_per_set[count];
    close_chart(b);
}

void six_days_of_passes(benchmark::State& state) {
    const long count = state.range(0);
    Bench b = open_chart(count);
    if (!b.chart) {
        state.SkipWithError("the data kit has no satellites (run make data)");
        return;
    }
    FILE* cache = open_tle_cache(b.chart->tle_file_name);
    if (cache) std::fclose(cache);
    set_pass_search_threads(static_cast<unsigned>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(write_pass_list(b.chart, "*", 6.0, 10.0, -6.0, 99.0, 0));
    set_pass_search_threads(0);
    if (const char* prefix = std::getenv("PORLA_BENCH_PASS_LIST")) {
        const std::string kept = std::string(prefix) + "-" + std::to_string(count) + "-" + std::to_string(state.range(1)) + ".txt";
        std::error_code failed;
        std::filesystem::copy_file(resolve_path(kRemarksFileName), kept, std::filesystem::copy_options::overwrite_existing,
                                   failed);
        if (failed) state.SkipWithError("the pass list could not be kept");
    }
    close_chart(b);
}

void pass_sizes(benchmark::internal::Benchmark* b) {
    const long sets = std::getenv("PORLA_BENCH_HUGE") ? 20000 : 2000;
    b->Args({sets, 1})->Args({sets, 0})->ArgNames({"sets", "threads"}); // threads 0: as many as taken
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(name_search_miss)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("sets")->Unit(benchmark::kMicrosecond);
BENCHMARK(six_days_of_passes)->Apply(pass_sizes);

} // namespace
