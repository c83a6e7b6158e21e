// The default chart of a fresh install with every layer the installed data feeds switched
// on, as the benchmarks of the display rate and the chart snapshots draw it: 1920 x 1080 on
// the Qt device context, at a fixed time so that two runs draw the same pixels.
#pragma once

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "solar/comet_layer.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace fresh_chart {

constexpr int kWidth = 1920, kHeight = 1080;
// 2026 Dec 18, 21:00 UT: the chart time of every run.
constexpr double kChartJd = 2461393.375;

// The three fields of the display-rate figures, in degrees of chart width.
constexpr double kAllSky = 360.0, kWide = 60.0, kNarrow = 5.0;

// The zoom level whose field is `width` degrees wide (level 1 shows the whole sky).
inline double zoom_for_width(double width) { return 1.0 + std::log2(360.0 / width); }

// A fresh working folder over the installed data tree at `data_dir`, once per process.
inline void use_fresh_install(const char* data_dir) {
    static std::filesystem::path home;
    if (home.empty()) {
        home = std::filesystem::temp_directory_path() / ("porla_fresh_chart_" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        setenv("PORLA8_DATA", data_dir, 1);
        set_working_folder(home);
        gdi_ensure_gui_application();
    }
}

// True when the installed data tree holds the stars, the deep sky and the satellites.
inline bool data_kit_present(const char* data_dir) {
    const std::string d = data_dir;
    return std::filesystem::exists(d + "/hipp/lg_tycho.lmp") &&
           std::filesystem::exists(d + "/variable/variable.lmp") &&
           std::filesystem::exists(d + "/bright.tle");
}

// Switches on what a fresh install leaves off among the layers its data feeds: the planets,
// comets, asteroids and satellites (class 14, from the install's bright.tle), the deep-sky
// outlines and the Milky Way, a second grid (ecliptic, ticks and labels) beside the
// equatorial one, the legend and the border. The
// chart is centred on Orion (RA 83.8 degrees, dec +5), `width` degrees wide, in projection
// `type` (stereographic when 0).
inline void show_every_layer(ChartState* chart, double width, int type = 0) {
    set_chart_size(chart, kWidth, kHeight);
    set_zoom_level(chart, zoom_for_width(width), 0);
    chart->chart_jd = kChartJd;
    chart->clock_bits &= ~(kClockMode | kClockHoldNow);
    if (type) chart->projection.type = type;
    chart->projection.centre_ra = -83.8 * kDegToRad; // the redraw keeps it in 0..2 pi
    chart->projection.centre_dec = 5.0 * kDegToRad;
    chart->catalogue_bits |= kCatalogueLayersAfterShading;
    chart->deep_sky_bits |= kDeepSkyShading;
    for (int c : {4, kAsteroidClass, kCometClass, 14}) chart->class_bits[c] |= 1;
    GridSpec& ecliptic = chart->grids[1];
    ecliptic.kind = 3;
    ecliptic.system = 1;
    ecliptic.auto_step = 1;
    ecliptic.pixel_spacing = 130.0;
    ecliptic.colour = 0x00C0C0;
    chart->feature_bits |= kFeatureLegend | kFeatureBorder;
}

// A new chart slot showing every layer; -1 when the engine could not make one.
inline int open_chart(const char* data_dir, double width, int type = 0) {
    use_fresh_install(data_dir);
    const int slot = api_create_chart();
    if (slot < 0) return -1;
    show_every_layer(chart_at(slot), width, type);
    return slot;
}

// open_chart for a benchmark: its state (a benchmark::State) is skipped with the reason when
// the data tree has no kit or no chart could be made; -1 then.
template <class BenchmarkState>
int open_chart_or_skip(BenchmarkState& state, const char* data_dir, double width) {
    if (!data_kit_present(data_dir)) {
        state.SkipWithError("the installed data tree has no data kit (run make data)");
        return -1;
    }
    const int slot = open_chart(data_dir, width);
    if (slot < 0) state.SkipWithError("no chart");
    return slot;
}

inline void close_chart(int slot) {
    api_free_chart(slot);
    api_shutdown();
}

} // namespace fresh_chart
