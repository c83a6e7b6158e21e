// The pass line of the information page and of the pass list: 80 columns of date, name,
// magnitude, altitude, times, Sun altitude and azimuths, with the links of the remarks
// mark-up that set the chart time and go to the satellite.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "solar/satellite_passes.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

const char* satellite_text(int n) {
    const char* text = get_text_string(n);
    return text ? text : "";
}

namespace {

// Text n when its directives are those of reference, else reference itself.
const char* checked_text(int n, const char* reference) {
    const char* text = get_text_string(n);
    return text && text_format_matches(text, reference) ? text : reference;
}

}  // namespace

double element_age_days(const TleElements& elements, double jd) { return std::fabs(jd - elements.epoch); }

std::string stale_elements_line(const TleElements& elements, double jd) {
    const double age = element_age_days(elements, jd);
    if (!(elements.epoch > 0.0) || !(age > kStaleElementDays)) return "";  // no set read yet
    char line[200];
    std::snprintf(line, sizeof line, checked_text(3713, "%.0lf"), age);
    return std::string(line) + "\n";
}

std::string pass_table_notes(bool any_stale, bool any_without_magnitude) {
    std::string notes;
    char line[200];
    if (any_stale) {
        std::snprintf(line, sizeof line, checked_text(3714, "%.0lf"), kStaleElementDays);
        notes += std::string(line) + "\n";
    }
    if (any_without_magnitude) notes += std::string(satellite_text(3715)) + "\n";
    return notes;
}

namespace {

// Date and time texts of a UT Julian date in the chart's zone.
void zone_texts(ChartState* chart, double jd, char date[8], char time[10]) {
    char text[kFormatJdSize];
    format_jd(text, time_to_zone(chart, jd), chart->time_format & 1);
    std::snprintf(date, 7, "%.6s", text);
    std::snprintf(time, 9, "%.8s", std::strlen(text) > 12 ? text + 12 : "");
}

void put(std::string& line, size_t column, const char* text) {
    const size_t n = std::strlen(text);
    if (line.size() < column + n) line.resize(column + n, ' ');
    line.replace(column, n, text);
}

int rounded_degrees(double radians) {
    return static_cast<int>(std::lround(radians * 180.0 / kPi));
}

// A pass azimuth as every other text shows an azimuth. The pass record holds minus the
// horizon frame's atan2, which counts from the north through the west; shown, it counts
// from the north through the east, turned to the south with bit 0 of the chart's azimuth
// convention and signed (-180..180) with bit 1. Whole degrees.
int shown_azimuth_degrees(const ChartState* chart, double stored) {
    double azimuth = -stored;
    if (chart->azimuth_convention & kAzimuthTurned) azimuth += kPi;
    azimuth = (chart->azimuth_convention & kAzimuthSigned) ? std::remainder(azimuth, 2 * kPi)
                                              : std::fmod(std::fmod(azimuth, 2 * kPi) + 2 * kPi, 2 * kPi);
    const int degrees = rounded_degrees(azimuth);
    return (chart->azimuth_convention & kAzimuthSigned) ? degrees : degrees % 360;
}

} // namespace

std::string format_pass_line(ChartState* chart, const char* name, const TleElements& elements,
                             const double pass[10], int status) {
    const char* const words[2] = {satellite_text(1396), satellite_text(1397)};
    return format_pass_line(chart, name, elements, pass, status, words);
}

std::string format_pass_line(ChartState* chart, const char* name, const TleElements& elements,
                             const double pass[10], int status, const char* const status_words[2]) {
    std::string line(80, ' ');
    char date[8], rise[10], set[10], change[10], unused[10];
    zone_texts(chart, pass[PASS_RISE], date, rise);
    zone_texts(chart, pass[PASS_SET], unused, set);
    zone_texts(chart, pass[PASS_SHADOW_CHANGE], unused, change);
    put(line, 0, date);
    // The name may run on; the later fields overwrite it from column 21.
    put(line, 7, markup_data(name).c_str());
    line.resize(std::max<size_t>(line.size(), 80), ' ');
    char field[32];
    std::memset(line.data() + 21, ' ', 59);
    line.resize(80);
    const double brightest = pass[PASS_BRIGHTEST];
    if (brightest < 20.0 && brightest > -9.0) {
        std::snprintf(field, sizeof field, "%4.1f", brightest);
        put(line, 21, field);
    }
    std::snprintf(field, sizeof field, "%2d", rounded_degrees(pass[PASS_ALTITUDE]));
    put(line, 27, field);
    put(line, 30, rise);
    if (status == 0 || status == 1) {
        std::snprintf(field, 9, "%s", status_words[status]);
        put(line, 39, field);
    } else {
        put(line, 39, status == 3 ? change : "--:--:--");
        put(line, 48, status == 2 ? change : "--:--:--");
    }
    put(line, 57, set);
    std::snprintf(field, sizeof field, "%3d", rounded_degrees(pass[PASS_SUN_ALTITUDE]));
    put(line, 66, field);
    std::snprintf(field, sizeof field, "%4d", shown_azimuth_degrees(chart, pass[PASS_RISE_AZIMUTH]));
    put(line, 71, field);
    std::snprintf(field, sizeof field, "%4d", shown_azimuth_degrees(chart, pass[PASS_SET_AZIMUTH]));
    put(line, 75, field);
    line.resize(79);
    // A pass from elements far from their epoch is marked between the date and the name.
    if (element_age_days(elements, pass[PASS_RISE]) > kStaleElementDays) line[6] = '*';

    // Links, right to left so that the columns to the left keep their places.
    auto link = [&](size_t column, size_t width, double jd) {
        char target[64];
        std::snprintf(target, sizeof target, "//j%.5f;gs%05uU^", jd, static_cast<unsigned>(elements.norad_number));
        line.insert(column + width, target);
        line.insert(column, "^");
    };
    link(57, 8, pass[PASS_SET]);
    if (status == 2) link(48, 8, pass[PASS_SHADOW_CHANGE]);
    if (status == 3) link(39, 8, pass[PASS_SHADOW_CHANGE]);
    link(30, 8, pass[PASS_RISE]);
    link(27, 2, pass[PASS_HIGHEST]);
    return line;
}
