// Zoom levels, field widths and the projection scale of a chart.
//
// Conventions: widths are stored in milliarcseconds (zoom_widths, levels 0..20) and returned
// in degrees; scales are pixels per radian, signed by bit 0 of flip_bits.
#include "engine/chart/zoom.h"

#include <algorithm>
#include <cmath>

#include "engine/chart/chart_state.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr int kTopLevel = kZoomLevelCount - 1; // 20
constexpr double kMasToRadians = kArcsecToRad * 1e-3;

int level_index(int i) {
    return std::clamp(i, 0, kTopLevel);
}

} // namespace

// Level (fractional) -> degrees; geometric between the two neighbouring whole levels.
double field_width_of_level(const ChartState* chart, double level) {
    const int i = level_index(static_cast<int>(level));
    double w;
    if (i < kTopLevel && level < kTopLevel) {
        const double a = chart->zoom_widths[i], b = chart->zoom_widths[i + 1];
        w = (a == 0 || b == 0) ? 0.0 : a * std::pow(b / a, level - i);
    } else {
        w = chart->zoom_widths[kTopLevel];
    }
    return std::fabs(w) * 2.7777777777777776e-7;
}

// Whole level -> pixels per radian: the stereographic radius of half the field fills half
// the shorter side of the chart.
double scale_of_integer_level(const ChartState* chart, int level) {
    const double w =
        std::fabs(static_cast<double>(chart->zoom_widths[level_index(level)])) * kMasToRadians;
    const double side = std::min(chart->width_px, chart->height_px);
    const double t = std::tan(w / 4);
    double s = t == 0.0 ? 0.0 : side / (4 * t);
    if (s == 0.0 || !std::isfinite(s)) return 1.0;
    s = std::fabs(s);
    return (chart->flip_bits & kFlipTurned) ? -s : s;
}

double scale_of_level(const ChartState* chart, double level) {
    const int i = static_cast<int>(level);
    if (level > kTopLevel) return scale_of_integer_level(chart, i);
    const double a = scale_of_integer_level(chart, i), b = scale_of_integer_level(chart, i + 1);
    if (a == 0 || b == 0) return 0.0;
    return a * std::pow(b / a, level - i);
}

double level_of_scale(const ChartState* chart, double scale) {
    const double s = std::fabs(scale);
    double prev = std::fabs(scale_of_integer_level(chart, 1));
    for (int i = 1; i <= kTopLevel; ++i) {
        const double si = std::fabs(scale_of_integer_level(chart, i));
        if (si > s) {
            if (i == 1) return 1.0;
            return (i - 1) + std::log(s / prev) / std::log(si / prev);
        }
        prev = si;
    }
    return kTopLevel;
}

int set_zoom_level(ChartState* chart, double level, int relative) {
    const double old = chart->zoom_level;
    if (relative) level += old;
    if (chart->whole_zoom_levels) level = std::floor(level + 0.5);
    level = std::clamp(level, 1.0, static_cast<double>(kTopLevel));
    chart->projection.scale = scale_of_level(chart, level);
    if (!chart->zoom_keeps_limits)
        shift_magnitude_limits(chart, static_cast<int>(std::floor(13 * (level - old) + 0.5)));
    if (level == old) return -1;
    chart->zoom_level = level;
    return 0;
}

int drawn_faint_limit_x10(const ChartState* chart) {
    return std::min(chart->faint_limit_x10, kFaintestCatalogueStarX10);
}

int shift_magnitude_limits(ChartState* chart, int n) {
    chart->faint_limit_x10 += n;
    for (int i = 0; i < kClassCount; ++i)
        if ((chart->class_bits[i] & 3) != 2) chart->class_faint_limits[i] += n;
    return 0;
}
