// Measurement texts between two points (see distance_text.h).
#include "info/distance_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "info/pick_texts.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr double kEarthRadiusKm = 6378.14;
constexpr double kMilesPerKm = 0.6213712;
constexpr size_t kTextSize = 400;

// Appends printf output to the text, never past its 400 bytes.
void append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& text, const char* format, ...) {
    char piece[kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    text += piece;
    if (text.size() > kTextSize - 1) text.resize(kTextSize - 1);
}

// The language text's part before its first '%'.
std::string label_of(int number) {
    const char* t = get_text_string(number);
    std::string s = t ? t : "";
    const size_t p = s.find('%');
    if (p != std::string::npos) s.resize(p);
    return s;
}

void append_position_angle(std::string& text, double pa) {
    const char* f = get_text_string(1312);
    char line[128];
    // Text 1312 is the program's format for one double (checked against the English text).
    std::snprintf(line, sizeof line, f ? f : "PA %.1lf", pa * 180.0 / kPi);
    append(text, "%s\n", line);
}

// Refraction raises both points: their alt/az from the chart's horizon frame, the
// refraction added, and back.
void refracted(ChartState* chart, const double in[2], double out[2]) {
    double h[2];
    convert_frame(chart, h, in, 2);
    h[1] += refraction_correction(chart->site_longitude, chart->site_latitude, h[1], 0.574, chart->site_height,
                                  chart->humidity, chart->temperature + 273.0, chart->pressure * 1000.0);
    convert_frame(chart, out, h, -2);
}

} // namespace

// Kilometres and miles of a great-circle arc (radians) on the Earth's equatorial radius.
static double earth_arc_km(double arc) {
    return arc * kEarthRadiusKm;
}

double earth_arc_miles(double arc) {
    return arc * kEarthRadiusKm * kMilesPerKm;
}

int format_distance_text(ChartState* chart, const double a_in[2], const double b_in[2], char* out) {
    if (out) out[0] = 0;
    double a[2] = {a_in[0], a_in[1]}, b[2] = {b_in[0], b_in[1]};
    const bool map = chart->earth_map != 0;
    if (!map) {
        const double jd = chart->chart_jd;
        if (chart->observer_body == 3 && (chart->epoch_letter == 'A' || chart->epoch_letter == 'a')) {
            double mean[2];
            apparent_place(chart, a, mean, a_in, jd);
            apparent_place(chart, b, mean, b_in, jd);
        } else {
            const double year = chart_epoch_year(chart);
            precess_position(a, a_in, 2000.0, year);
            precess_position(b, b_in, 2000.0, year);
        }
    }
    double pa = 0.0;
    const double d = angular_separation(a, b, &pa);
    if (d < 0) return -1;
    std::string text;
    if (map) {
        if (chart->place_format & kStrfmtImperial)
            append(text, "%.1lf mi\n", earth_arc_miles(d));
        else
            append(text, "%.1lf km\n", earth_arc_km(d));
        pa = 2 * kPi - pa;
    } else {
        char angle[128];
        format_angle_text(angle, sizeof angle, d, d);
        append(text, "%s\n", angle);
    }
    append_position_angle(text, pa);
    if (!map) {
        // The right-ascension difference the short way round (engine RA is negated).
        const double dra = std::remainder(-(b[0] - a[0]), 2 * kPi);
        const double ddec = b[1] - a[1];
        char angle[128];
        format_angle_text(angle, sizeof angle, dra * std::cos((a[1] + b[1]) / 2), std::fabs(dra));
        append(text, "%s%s", label_of(1308).c_str(), angle);
        const double seconds = std::fabs(dra) * 13750.987083139757;
        if (seconds < 1)
            append(text, " = %.2lf sec\n", seconds);
        else if (seconds < 100)
            append(text, " = %.1lf sec\n", seconds);
        else if (seconds < 6000)
            append(text, " = %.1lf min\n", seconds / 60);
        else
            append(text, " = %.1lf hr\n", seconds / 3600);
        format_angle_text(angle, sizeof angle, ddec, std::fabs(ddec));
        append(text, "%s%s\n", label_of(1309).c_str(), angle);
        if (chart->refraction_on && chart->observer_body == 3) {
            double ha[2], hb[2];
            convert_frame(chart, ha, a_in, 2);
            convert_frame(chart, hb, b_in, 2);
            const double horizon = horizon_altitude(chart);
            if (ha[1] > horizon && hb[1] > horizon) {
                double ra[2], rb[2], rpa = 0;
                refracted(chart, a_in, ra);
                refracted(chart, b_in, rb);
                const double rd = angular_separation(ra, rb, &rpa);
                if (rd >= 0) {
                    format_angle_text(angle, sizeof angle, rd, rd);
                    append(text, "%s\n", angle);
                    append_position_angle(text, rpa);
                }
            }
        }
    }
    if (out) std::snprintf(out, kTextSize, "%s", text.c_str());

    const char* pick_file = get_config("PICK_FILE");
    if (pick_file && *pick_file) {
        FileRewrite f;
        if (begin_rewrite(f, pick_file)) {
            for (const double* p : {a_in, b_in}) {
                double ra = std::fmod(-p[0] * 180.0 / kPi, 360.0);
                ra = ra < 0 ? ra + 360.0 : ra + 0.0;
                std::fprintf(f.stream, "%10.6lf %10.6lf\n", ra, p[1] * 180.0 / kPi);
            }
            std::fputs(text.c_str(), f.stream);
            finish_rewrite(f);
        }
    }
    return 0;
}
