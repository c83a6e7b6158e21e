// The chart's site as the menu items, the legend and the sky summary show it.
#include "layers/site_texts.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/engine_tables.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "engine/core/texts_markup.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr int kLabelSize = 256;

std::string text_of(int n) {
    const char* t = get_text_string(n);
    return t ? t : "";
}

// A language text used as a printf format; the table keeps the English directives.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...) {
    char buffer[kLabelSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace

// In: the site longitude (radians, west positive) or latitude. Out: the text of the
// geographic angle in the chart's position format; the formatter takes east-positive degrees
// (as the legend gives it), so the stored longitude is negated.
std::string site_angle_text(const ChartState* chart, bool latitude) {
    char out[kFormatTextSize];
    const double radians = latitude ? chart->site_latitude : -chart->site_longitude;
    format_angle_flags(out, radians * kRadToDeg, chart->place_format, kArcsecToRad,
                       latitude ? 1 : 0);
    return out;
}

std::string site_height_text(const ChartState* chart, std::string format) {
    const double h = chart->site_height;
    double value = h;
    const char* unit = "m";
    if (chart->place_format & kStrfmtImperial) {
        value = h * 3.281541330018645;
        unit = " ft";
    } else if (h > kAuMetres / 10) {
        value = h * (1 / kAuMetres);
        for (char& c : format)
            if (c == '0') c = '3';
        unit = " AU";
    } else if (h > 100000) {
        value = h * 0.001;
        unit = " km";
    }
    return format_text(format.c_str(), value) + unit;
}

std::string site_place_name(const ChartState* chart) {
    if (chart->site_text[0]) return std::string(chart->site_text + 1, strnlen(chart->site_text + 1, sizeof chart->site_text - 1));
    if (std::fabs(chart->site_longitude - chart->stored_position[0]) <= 1e-6 &&
        std::fabs(chart->site_latitude - chart->stored_position[1]) <= 1e-6 &&
        chart->observer_body == chart->stored_position_body)
        return std::string(chart->stored_position_name, strnlen(chart->stored_position_name, sizeof chart->stored_position_name));
    return {};
}

std::string site_place_label(const ChartState* chart) {
    const char* home =
        chart->site_text[0] ? chart->site_text + 1 : body_name(chart->observer_body);
    return format_text(text_of(122).c_str(), home ? home : "");
}

void finish_menu_label(char* out, size_t size, const std::string& label) {
    std::string text = label;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    std::snprintf(out, size, "%s", text.c_str());
    pick_text_alternative(out, engine_state.language_number & 1);
    map_language_chars(out);
}
