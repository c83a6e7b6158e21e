// The whole minor-planet file on the default chart with every layer: a synthetic MPCORB file
// of 1.3 million lines in the MPC's layout (written once per run into the scratch folder,
// never kept), converted, then the chart all-sky at a new time, the 5-degree field redrawn,
// panned 0.2 degree and stepped one minute (each beside the same chart without asteroids),
// the first chart after start over a set whose indexes are not built yet, and Find of a name
// the file holds (past its 1,048,575th line) and of one it does not. rss_MB is the resident
// size of the process after the redraws.
#include "bench/fresh_chart.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/config.h"
#include "info/object_search.h"
#include "solar/asteroid_files.h"
#include "solar/planet_discs.h"

namespace {

constexpr long kLines = 1300000;
constexpr long kNumbered = 800000; // the rest have provisional designations, as in MPCORB
// The name Find looks for: that of line 1,150,001 of the file, past the 1,048,575 lines that
// a five-digit hexadecimal field can count.
constexpr long kFoundLine = 1150000;

const char kDigits62[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string packed_number(long n) {
    char text[8];
    if (n < 100000) {
        std::snprintf(text, sizeof text, "%05ld", n);
    } else if (n < 620000) {
        std::snprintf(text, sizeof text, "%c%04ld", kDigits62[n / 10000], n % 10000);
    } else {
        long v = n - 620000;
        text[0] = '~';
        for (int k = 4; k >= 1; --k, v /= 62) text[k] = kDigits62[v % 62];
        text[5] = 0;
    }
    return text;
}

// A made-up name of letters, different for every n.
std::string name_of(long n) {
    std::string s;
    for (long v = n; v > 0; v /= 26) s += static_cast<char>('a' + v % 26);
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return "Syn" + s;
}

// A deterministic generator, so that every run draws the same sky.
struct Lcg {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    double next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
    }
};

// An absolute magnitude of the counts of the known asteroids: their number grows by a factor
// of about 2.2 a magnitude up to the survey limit `faintest`.
double faint_heavy(Lcg& r, double faintest) {
    return std::max(3.0, faintest + std::log10(1.0 - r.next()) / 0.35);
}

// The file: the MPC's header, a line of dashes, then kLines element lines in MPCORB's columns
// (packed designation, H, G, packed epoch, M, peri, node, incl, e, n, a, then the readable
// designation at column 166). Most orbits are of the main belt, one in fifty crosses the
// Earth's, one in a hundred is a Trojan or lies beyond Neptune.
std::string write_mpcorb() {
    // Made once for the machine (265 MB) and left in the temporary folder for the next run.
    const std::string path = (std::filesystem::temp_directory_path() / "porla_bench_whole_mpcorb.dat").string();
    if (std::filesystem::exists(path)) return path;
    std::FILE* f = std::fopen((path + ".new").c_str(), "wb");
    if (!f) return "";
    std::fputs("MINOR PLANET CENTER ORBIT DATABASE (MPCORB), synthetic\r\n\r\n"
               "Des'n     H     G   Epoch     M        Peri.      Node       Incl.       e            n           a"
               "        Reference #Obs #Opp    Arc    rms  Perts   Computer\r\n",
               f);
    std::fputs((std::string(202, '-') + "\r\n").c_str(), f);
    Lcg r;
    char line[320];
    for (long k = 0; k < kLines; ++k) {
        const double kind = r.next();
        double a, e, i, h;
        if (kind < 0.02) {
            a = 0.8 + 1.8 * r.next(), e = 0.1 + 0.6 * r.next(), i = 40 * r.next(), h = faint_heavy(r, 24.0);
        } else if (kind < 0.03) {
            const bool trojan = r.next() < 0.5;
            a = trojan ? 5.1 + 0.2 * r.next() : 30 + 20 * r.next();
            e = 0.2 * r.next(), i = 30 * r.next(), h = trojan ? 11 + 5 * r.next() : 5 + 4 * r.next();
        } else {
            a = 2.1 + 1.3 * r.next(), e = 0.3 * r.next(), i = 25 * r.next() * r.next(), h = faint_heavy(r, 19.0);
        }
        if (k < 200) h -= 6; // a bright head of the list, as the first numbered ones are
        const double m = 360 * r.next(), w = 360 * r.next(), node = 360 * r.next();
        const double n = 0.9856076686014251 / std::pow(a, 1.5);
        const std::string designation = k < kNumbered ? packed_number(k + 1) : "K" + std::to_string(10 + k % 15) + "A" + packed_number(k % 99999).substr(3);
        int used = std::snprintf(line, sizeof line, "%-7s %5.2f  0.15 K2555 %9.5f  %9.5f  %9.5f  %9.5f  %9.7f %11.8f %11.7f",
                                 designation.c_str(), h, m, w, node, i, e, n, a);
        std::string text(line, static_cast<size_t>(used));
        text.resize(105, ' ');
        text += "0 MPO123456   120   5 2001-2024 0.51 M-v 3Ek MPCLINUX   0000";
        text.resize(166, ' ');
        char readable[40];
        if (k < kNumbered) std::snprintf(readable, sizeof readable, "%8s %s", ("(" + std::to_string(k + 1) + ")").c_str(), name_of(k + 1).c_str());
        else std::snprintf(readable, sizeof readable, "%9s%s", "", name_of(k + 1).c_str());
        std::string rd = readable;
        rd.resize(28, ' ');
        text += rd + "20241012\r\n";
        std::fputs(text.c_str(), f);
    }
    std::fclose(f);
    std::filesystem::rename(path + ".new", path);
    return path;
}

// Makes the synthetic file the chart's element set (converting it unless done); false when it
// cannot be written or converted.
bool use_whole_set(ChartState* chart) {
    static std::string source;
    if (source.empty()) {
        source = write_mpcorb();
        // The converted set and its indexes (about 100 MB) go with the working folder.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(working_folder(), ec);
        });
    }
    set_config("MPCORB_PATH", source.c_str());
    chart->mpcorb_epoch = 1;
    // No limit on the aphelion or perihelion, as the default settings have it.
    chart->asteroid_least_aphelion = 0;
    chart->asteroid_most_perihelion = 2147483647u;
    return !source.empty() && rebuild_asteroid_files(chart) == 0;
}

// The fresh chart with the synthetic file as its element set; -1 (and the state skipped)
// when there is no data kit or the file cannot be converted.
int open_whole_set(benchmark::State& state, double width) {
    const int slot = fresh_chart::open_chart_or_skip(state, PORLA_BENCH_DATA_DIR, width);
    if (slot < 0) return -1;
    ChartState* chart = chart_at(slot);
    if (!use_whole_set(chart)) {
        state.SkipWithError("the synthetic MPCORB file could not be converted");
        fresh_chart::close_chart(slot);
        return -1;
    }
    state.counters["asteroids"] = static_cast<double>(asteroid_set_count());
    state.counters["limit"] = class_magnitude_limit(chart, kAsteroidClass) / 10.0;
    return slot;
}

// The resident size of the process, MB: what the kept state of the whole file costs.
double resident_mb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The derived files a new version of the element set starts without.
void forget_derived_files() {
    for (const char* name : {"mpcorb.lim", "ast_com.dat", "astnames.idx", "astnums.dat"})
        std::filesystem::remove(working_folder() / name);
}

void all_sky_new_time(benchmark::State& state) {
    const int slot = open_whole_set(state, fresh_chart::kAllSky);
    if (slot < 0) return;
    ChartState* chart = chart_at(slot);
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc); // the zone index of these dates built
    long n = 0;
    for (auto _ : state) {
        chart->chart_jd = fresh_chart::kChartJd + 0.25 * static_cast<double>(++n % 16);
        api_redraw(slot, &dc);
    }
    state.counters["rss_MB"] = resident_mb();
    fresh_chart::close_chart(slot);
}
// Each of the sixteen times once.
BENCHMARK(all_sky_new_time)->Unit(benchmark::kMillisecond)->Iterations(16)->MeasureProcessCPUTime()->UseRealTime();

enum class Motion { unchanged, pan, minute_step };

// The 5-degree field redrawn as `motion` says; without asteroids when `asteroids` is false.
void field_5(benchmark::State& state, Motion motion, bool asteroids) {
    const int slot = open_whole_set(state, fresh_chart::kNarrow);
    if (slot < 0) return;
    ChartState* chart = chart_at(slot);
    if (!asteroids) chart->class_bits[kAsteroidClass] = 0;
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    api_redraw(slot, &dc);
    api_redraw(slot, &dc);
    const double start_ra = chart->projection.centre_ra;
    long n = 0;
    for (auto _ : state) {
        if (motion == Motion::pan) chart->projection.centre_ra = start_ra - 0.2 * kDegToRad * static_cast<double>(++n % 1800);
        if (motion == Motion::minute_step) chart->chart_jd = fresh_chart::kChartJd + static_cast<double>(++n % 1440) / 1440.0;
        api_redraw(slot, &dc);
    }
    state.counters["rss_MB"] = resident_mb();
    fresh_chart::close_chart(slot);
}
void field_5_unchanged(benchmark::State& s) { field_5(s, Motion::unchanged, true); }
void field_5_panned(benchmark::State& s) { field_5(s, Motion::pan, true); }
void field_5_minute_stepped(benchmark::State& s) { field_5(s, Motion::minute_step, true); }
void field_5_panned_no_asteroids(benchmark::State& s) { field_5(s, Motion::pan, false); }
void field_5_minute_stepped_no_asteroids(benchmark::State& s) { field_5(s, Motion::minute_step, false); }
// A fixed number of redraws, so that two builds pan across (and step through) the same sky.
constexpr benchmark::IterationCount kFieldRedraws = 40;
BENCHMARK(field_5_unchanged)->Unit(benchmark::kMillisecond)->Iterations(kFieldRedraws);
BENCHMARK(field_5_panned)->Unit(benchmark::kMillisecond)->Iterations(kFieldRedraws);
BENCHMARK(field_5_minute_stepped)->Unit(benchmark::kMillisecond)->Iterations(kFieldRedraws);
BENCHMARK(field_5_panned_no_asteroids)->Unit(benchmark::kMillisecond)->Iterations(kFieldRedraws);
BENCHMARK(field_5_minute_stepped_no_asteroids)->Unit(benchmark::kMillisecond)->Iterations(kFieldRedraws);

// From engine start to the first drawn chart, over a converted set whose derived files (zone
// index, name index) are not there yet: a new file version's first start.
void first_chart_after_start(benchmark::State& state) {
    const int first = open_whole_set(state, fresh_chart::kAllSky);
    if (first < 0) return;
    fresh_chart::close_chart(first);
    QtDeviceContext dc(fresh_chart::kWidth, fresh_chart::kHeight);
    for (auto _ : state) {
        state.PauseTiming();
        forget_derived_files();
        state.ResumeTiming();
        const int slot = fresh_chart::open_chart(PORLA_BENCH_DATA_DIR, fresh_chart::kAllSky);
        use_whole_set(chart_at(slot));
        api_redraw(slot, &dc);
        state.PauseTiming();
        fresh_chart::close_chart(slot);
        state.ResumeTiming();
    }
}
BENCHMARK(first_chart_after_start)->Unit(benchmark::kMillisecond)->Iterations(3);

void find(benchmark::State& state, const std::string& text, bool hit) {
    const int slot = open_whole_set(state, fresh_chart::kNarrow);
    if (slot < 0) return;
    ChartState* chart = chart_at(slot);
    double pos[2];
    const int first = find_object_by_name(chart, text.c_str(), pos); // warm: files opened and indexed
    if ((first == 0) != hit) state.SkipWithError(hit ? "the name was not found" : "the name was found");
    for (auto _ : state) benchmark::DoNotOptimize(find_object_by_name(chart, text.c_str(), pos));
    fresh_chart::close_chart(slot);
}
void find_hit(benchmark::State& s) { find(s, name_of(kFoundLine + 1), true); }
void find_miss(benchmark::State& s) { find(s, "Synnowhere", false); }
BENCHMARK(find_hit)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(find_miss)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
