// Speed of the information texts: a picked Tycho star's whole information text into
// "remarks.txt" (again, over another object's text, and for a new star at each text), the pick description of the same star, and one catalogue record through a
// canned template of ten output lines (the whole lookup: the template file found, opened and
// run, with the template in the last or the first file searched; and the run alone on an
// open file). Beside them the path look-ups a text makes: a data file that is on no root
// (every place of the search missed), and one found on the installed root in another case.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/zoom.h"
#include "engine/core/data_files.h"
#include "engine/core/canned_templates.h"
#include "info/object_remarks.h"
#include "info/pick_description.h"
#include "engine/core/remarks_output.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

std::filesystem::path bench_home() {
    return std::filesystem::temp_directory_path() / ("porla_bench_info_" + std::to_string(getpid()));
}

// A chart over the installed data with Betelgeuse picked; -1 without the data kit.
int open_chart_with_betelgeuse() {
    const std::string data = PORLA_BENCH_DATA_DIR;
    if (!std::filesystem::exists(data + "/hipp/lg_tycho.lmp")) return -1;
    const auto home = bench_home();
    std::filesystem::create_directories(home);
    set_working_folder(home);
    setenv("PORLA8_DATA", data.c_str(), 1);
    set_data_roots("");
    const int slot = api_create_chart();
    if (slot < 0) return -1;
    ChartState* chart = chart_at(slot);
    set_chart_size(chart, 1000, 800);
    chart->catalogue_bits |= kCatalogueLayersAfterShading;
    chart->observer_body = 3;
    chart->site_latitude = 48.137 * kDegToRad;
    chart->site_longitude = -11.575 * kDegToRad;
    chart->pressure = 1.0;
    chart->temperature = 10.0;
    chart->chart_jd = 2461056.25;
    set_zoom_level(chart, 4, 0);
    chart->projection.centre_ra = -88.8 * kDegToRad;
    chart->projection.centre_dec = 7.4 * kDegToRad;
    chart->faint_limit_x10 = 60;
    prepare_projection(&chart->projection);
    const double pos[2] = {-88.7929 * kDegToRad, 7.4071 * kDegToRad};
    double pixel[2];
    api_sky_to_screen(slot, pixel, pos);
    char text[kPickTextSize];
    api_identify_object(slot, pixel, 0, text, 0);
    // An overlay label on the star's pixel comes first; the next object is the star.
    for (int next = 0; next < 4 && chart->found.kind != kKindTycho; ++next) api_identify_object(slot, pixel, 0, text, 1);
    return chart->found.kind == kKindTycho ? slot : -1;
}

void close_chart(int slot) {
    api_free_chart(slot);
    api_shutdown();
    std::filesystem::remove_all(bench_home());
}

void tycho_information_text(benchmark::State& state) {
    const int slot = open_chart_with_betelgeuse();
    if (slot < 0) {
        state.SkipWithError("no data kit");
        return;
    }
    ChartState* chart = chart_at(slot);
    for (auto _ : state) {
        forget_last_remarks();
        benchmark::DoNotOptimize(write_object_remarks(chart));
    }
    close_chart(slot);
}

// The same text where something else has written the file (another writer of the remarks, or
// a program outside): the file is replaced (its scratch copy written, renamed over the old
// one). Over the text of the last information text, a new pick writes in place (below).
void tycho_information_text_replacing_the_file(benchmark::State& state) {
    const int slot = open_chart_with_betelgeuse();
    if (slot < 0) {
        state.SkipWithError("no data kit");
        return;
    }
    ChartState* chart = chart_at(slot);
    const auto remarks = bench_home() / "remarks.txt";
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(remarks) << "the text of another object\n";
        state.ResumeTiming();
        forget_last_remarks();
        benchmark::DoNotOptimize(write_object_remarks(chart));
    }
    close_chart(slot);
}

// A new pick at each text, as a user clicks from star to star: the found objects of the Tycho
// stars under a grid of cursor places are gathered first, and each text is that of the next
// star (never the one before it), written over the text before it.
void tycho_information_text_of_a_new_pick(benchmark::State& state) {
    const int slot = open_chart_with_betelgeuse();
    if (slot < 0) {
        state.SkipWithError("no data kit");
        return;
    }
    ChartState* chart = chart_at(slot);
    std::vector<FoundObject> picks;
    char text[kPickTextSize];
    for (int y = 20; y < 800 && picks.size() < 64; y += 37)
        for (int x = 20; x < 1000 && picks.size() < 64; x += 41) {
            const double pixel[2] = {static_cast<double>(x), static_cast<double>(y)};
            api_identify_object(slot, pixel, 0, text, 0);
            if (chart->found.kind != kKindTycho) continue;
            if (!picks.empty() && picks.back().ids[0] == chart->found.ids[0] && picks.back().ids[1] == chart->found.ids[1])
                continue;
            picks.push_back(chart->found);
        }
    if (picks.size() < 2) {
        state.SkipWithError("too few stars to pick");
        close_chart(slot);
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        chart->found = picks[i++ % picks.size()];
        benchmark::DoNotOptimize(write_object_remarks(chart));
    }
    state.counters["stars"] = static_cast<double>(picks.size());
    close_chart(slot);
}

void tycho_pick_description(benchmark::State& state) {
    const int slot = open_chart_with_betelgeuse();
    if (slot < 0) {
        state.SkipWithError("no data kit");
        return;
    }
    ChartState* chart = chart_at(slot);
    char text[kPickTextSize];
    for (auto _ : state) benchmark::DoNotOptimize(describe_picked_object(chart, text));
    close_chart(slot);
}

// A template of ten output lines of every mode over a 120-column record.
std::string make_template_file() {
    const auto home = bench_home();
    std::filesystem::create_directories(home / "text");
    set_working_folder(home);
    set_data_roots("");
    std::ofstream out(home / "ecanned.dat");
    out << "~other\n~r 0       not this one\\n\nend\n~ngc_ic\n";
    out << "~r 1 5    Object %s\\n\n";
    out << "~r 7 2    Type %s\\n\n";
    out << "~r10 9    RA %s\\n\n";
    out << "~r20 9    Dec %s\\n\n";
    out << "~r30 4    Mag %s\\n\n";
    out << "~r35 0  X Extended\\n\n";
    out << "~r40   = 'Gx' Galaxy %s\\n\n";
    out << "~r 0       Size %[45,6) x %[52,6)\\n\n";
    out << "~r60 40   %s\\n\n";
    out << "~r 0       From %[100,20]\\n\n";
    out << "end\n";
    return "NGC 1 Gx 00 07 15.8 +27 42 29 12.9 X    Gx   1.9    1.1    spiral galaxy in Pegasus, "
           "faint and small      revised catalogue  ";
}

void template_record(benchmark::State& state) {
    const std::string record = make_template_file();
    forget_missing_template_files();
    FILE* sink = std::fopen("/dev/null", "wb");
    set_remarks_stream(sink);
    for (auto _ : state) print_canned_text("NGC_IC", record.c_str());
    set_remarks_stream(nullptr);
    std::fclose(sink);
    std::filesystem::remove_all(bench_home());
}

// The same with the template in the first file searched.
void template_record_first_file(benchmark::State& state) {
    const std::string record = make_template_file();
    std::filesystem::rename(bench_home() / "ecanned.dat", bench_home() / "ecanned2.dat");
    forget_missing_template_files();
    FILE* sink = std::fopen("/dev/null", "wb");
    set_remarks_stream(sink);
    for (auto _ : state) print_canned_text("NGC_IC", record.c_str());
    set_remarks_stream(nullptr);
    std::fclose(sink);
    std::filesystem::remove_all(bench_home());
}

void template_run_on_open_file(benchmark::State& state) {
    const std::string record = make_template_file();
    FILE* sink = std::fopen("/dev/null", "wb");
    set_remarks_stream(sink);
    FILE* f = open_local_copy("text\\ecanned.dat", "rb");
    char line[128];
    long start = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "~ngc_ic", 7) == 0) {
            start = std::ftell(f);
            break;
        }
    for (auto _ : state) {
        std::fseek(f, start, SEEK_SET);
        run_canned_template(nullptr, 0, record.c_str(), f, nullptr);
    }
    std::fclose(f);
    set_remarks_stream(nullptr);
    std::fclose(sink);
    std::filesystem::remove_all(bench_home());
}

// The data-file search over the installed data for a name found nowhere, and for one found on
// the root in another spelling than asked.
void data_file_lookup(benchmark::State& state, const char* name) {
    const std::string data = PORLA_BENCH_DATA_DIR;
    if (!std::filesystem::exists(data + "/hipp/hip_comp.dat")) {
        state.SkipWithError("no data kit");
        return;
    }
    const auto home = bench_home();
    std::filesystem::create_directories(home);
    set_working_folder(home);
    set_data_roots(data.c_str());
    for (auto _ : state) {
        FILE* f = open_data_file(name, "rb");
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(f);
    }
    set_data_roots("");
    std::filesystem::remove_all(home);
}

void missing_data_file(benchmark::State& state) {
    data_file_lookup(state, "hipp\\no_such.dat");
}

void data_file_in_other_case(benchmark::State& state) {
    data_file_lookup(state, "HIPP\\HIP_COMP.DAT");
}

} // namespace

BENCHMARK(tycho_information_text)->Unit(benchmark::kMicrosecond);
BENCHMARK(tycho_information_text_replacing_the_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(tycho_information_text_of_a_new_pick)->Unit(benchmark::kMicrosecond);
BENCHMARK(tycho_pick_description)->Unit(benchmark::kMicrosecond);
BENCHMARK(template_record)->Unit(benchmark::kMicrosecond);
BENCHMARK(template_record_first_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(template_run_on_open_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(missing_data_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(data_file_in_other_case)->Unit(benchmark::kMicrosecond);
