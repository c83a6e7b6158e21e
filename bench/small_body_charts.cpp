// Comet and asteroid charts: the installed comets (about 4,000) on an all-sky 1920 x 1080
// chart; a set of 1.4 million asteroids made from the installed MPCORB file (each orbit taken
// again at 197 mean anomalies): its conversion rate, the zone index and a 10-degree field.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <cctype>
#include <unistd.h>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_layer.h"
#include "solar/comet_layer.h"
#include "ephemkit/constants.h"

namespace {

// Replicas of one orbit lie 360 / 197 = 1.83 degrees of mean anomaly apart.
constexpr int kReplicas = 197;
constexpr double kJd = 2459900.5;  // 2022 November 17

// A chart of 1920 x 1080 in a scratch working folder, drawing into its own raster.
struct BenchChart {
    std::filesystem::path home;
    int slot = -1;
    ChartState* chart = nullptr;
    std::unique_ptr<QtDeviceContext> dc;
    // The working folder, data roots and configuration are settled before the chart is created.
    // The raster is then attached by hand, because the benchmarks call the layers directly.
    BenchChart() {
        gdi_ensure_gui_application();
        home = std::filesystem::temp_directory_path() / ("porla_bench_small_" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        set_working_folder(home);
        setenv("PORLA8_DATA", PORLA_BENCH_DATA_DIR, 1);
        set_data_roots("");
        release_config_store();
        std::ofstream(home / "overlays.nam") << "0000" + std::string(47, ' ') + "!\n";
        slot = api_create_chart();
        chart = chart_at(slot);
        set_chart_size(chart, 1920, 1080);
        dc = std::make_unique<QtDeviceContext>(1920, 1080);
        chart->surface->dc = dc.get();
        chart->pass_mode = Pass::kDraw;
        chart->observer_body = 3;
        chart->geocentric = 1;
        chart->chart_jd = chart->bodies_jd = kJd;
        // Every class is switched off here; each benchmark turns on only the one it measures.
        for (int c = 0; c < kClassCount; ++c) chart->class_bits[c] = 0;
        chart->asteroid_least_aphelion = 0;
        chart->asteroid_most_perihelion = 2147483647u;
    }
    // The chart lets go of the raster first and is freed before the engine shuts down; the folder
    // goes last. The raster itself is destroyed after this body, as a member.
    ~BenchChart() {
        chart->surface->dc = nullptr;
        api_free_chart(slot);
        api_shutdown();
        std::filesystem::remove_all(home);
    }
};

// The installed MPCORB file with every orbit repeated at kReplicas mean anomalies.
std::string write_large_mpcorb(const std::filesystem::path& folder, long* lines) {
    std::ifstream in(std::string(PORLA_BENCH_DATA_DIR) + "/asteroid/mpcorb.dat", std::ios::binary);
    std::ofstream out(folder / "big_mpcorb.dat", std::ios::binary);
    std::string line;
    bool data = false;
    *lines = 0;
    std::vector<std::string> orbits;
    while (std::getline(in, line)) {
        // The header is copied unchanged up to the first line longer than 178 characters with a
        // letter or digit at index 20, where MPCORB keeps the epoch.
        if (!data && line.size() > 178 && std::isalnum(static_cast<unsigned char>(line[20]))) data = true;
        if (!data) {
            out << line << '\n';
            continue;
        }
        // Once the data has begun, shorter lines, such as blank ones between sections, are
        // dropped.
        if (line.size() > 178) orbits.push_back(line);
    }
    char field[16];
    // The whole list is written once per replica, so copies of an orbit are not neighbours in the
    // file. Each line is taken by value, which leaves the stored orbit intact for the next round.
    for (int k = 0; k < kReplicas; ++k)
        for (std::string l : orbits) {
            // The mean anomaly occupies nine characters from index 26 and is wrapped at 360: 350
            // degrees in replica 10 becomes 350 + 18.27411 - 360 = 8.27411. The format is also
            // nine wide, so no later column moves.
            const double m = std::fmod(std::atof(l.substr(26, 9).c_str()) + k * 360.0 / kReplicas, 360.0);
            std::snprintf(field, sizeof field, "%9.5f", m);
            l.replace(26, 9, field);
            out << l << '\n';
            ++*lines;
        }
    return (folder / "big_mpcorb.dat").string();
}

void comets_all_sky(benchmark::State& state) {
    BenchChart b;
    ChartState* c = b.chart;
    c->class_bits[10] = 1;  // every comet, unlabelled
    c->projection.type = kProjAzimuthalEquidistant;
    c->projection.centre_ra = 0;
    c->projection.centre_dec = 0;
    // The scale is in pixels per radian, about 344 here, so the chart's height spans 180 degrees
    // and its width about 320.
    c->projection.scale = 1080 / (kPi);
    prepare_projection(&c->projection);
    draw_comets(c, kJd, 0);  // the comet list read once
    for (auto _ : state) draw_comets(c, kJd, 0);
}
BENCHMARK(comets_all_sky)->Unit(benchmark::kMillisecond);

// One chart for the large set: conversion, then the zone index, then the field.
struct LargeSet {
    // State shared by the three asteroid benchmarks. The conversion has to run first, since it
    // sets the epoch and writes the asteroid file that the other two draw from; they are
    // registered in that order.
    std::unique_ptr<BenchChart> b;
    std::string source;
    long lines = 0;
    int epoch = -1;
    // The first caller builds the chart and writes the large source file; later callers get the
    // same object, which lives until the program ends and then removes its folder.
    static LargeSet& get() {
        static LargeSet s;
        if (!s.b) {
            s.b = std::make_unique<BenchChart>();
            s.source = write_large_mpcorb(s.b->home, &s.lines);
        }
        return s;
    }
};

void mpcorb_conversion(benchmark::State& state) {
    LargeSet& s = LargeSet::get();
    long count = 0, numbered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Earlier output is deleted with the timer stopped, so each iteration converts from the
        // beginning.
        std::filesystem::remove(s.b->home / "astnames.dat");
        std::filesystem::remove(s.b->home / "mpcorb.ast");
        state.ResumeTiming();
        s.epoch = convert_mpcorb(s.source.c_str(), &count, &numbered, 1000000000L);
    }
    // The count comes from the last conversion; as every iteration converts the same file, the
    // product gives asteroids per second.
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["asteroids"] = static_cast<double>(count);
}
BENCHMARK(mpcorb_conversion)->Unit(benchmark::kMillisecond)->Iterations(2);

// Centres the chart on asteroid number 1 at the chart's date. The scale is 1920 / 0.1745, about
// 11000 pixels per radian, so the width spans about 10 degrees and the height about 5.6. Both
// callers set the epoch before calling this.
void field_chart(ChartState* c) {
    double ceres[2];
    load_asteroid_position(c, 1, kJd, ceres);
    c->projection.type = kProjGnomonic;
    c->projection.centre_ra = ceres[0];
    c->projection.centre_dec = ceres[1];
    c->projection.scale = 1920 / (10.0 * kDegToRad);
    prepare_projection(&c->projection);
}

void asteroid_zone_index(benchmark::State& state) {
    LargeSet& s = LargeSet::get();
    ChartState* c = s.b->chart;
    c->mpcorb_epoch = s.epoch;
    c->class_bits[8] = 1;
    field_chart(c);
    for (auto _ : state) {
        state.PauseTiming();
        // Without the index file the next drawing has to build it again. The figure therefore
        // includes one drawing of the field, which the next benchmark measures alone.
        std::filesystem::remove(s.b->home / "mpcorb.lim");
        state.ResumeTiming();
        draw_asteroids(c, kJd, 0);  // builds the index, then draws the field
    }
}
BENCHMARK(asteroid_zone_index)->Unit(benchmark::kMillisecond)->Iterations(2);

void asteroid_field_10_degrees(benchmark::State& state) {
    LargeSet& s = LargeSet::get();
    ChartState* c = s.b->chart;
    c->mpcorb_epoch = s.epoch;
    c->class_bits[8] = 1;
    field_chart(c);
    // An untimed drawing comes first, so that the index is in place and the loop measures the
    // field alone.
    draw_asteroids(c, kJd, 0);
    for (auto _ : state) draw_asteroids(c, kJd, 0);
}
BENCHMARK(asteroid_field_10_degrees)->Unit(benchmark::kMillisecond);

} // namespace
