// The eclipse zones on the Earth map: every pixel shaded by the event's circumstances there
// (penumbra in greys by magnitude, the central path in colour, bands of the time marks), or,
// without elements, by the Sun's altitude (day and the three twilights); the time marks
// along the central line labelled; and the circumstances text of a clicked map point.
//
// Values are computed at nodes every cell (the chart's smaller side over the shading cell
// divisor) and interpolated linearly inside each cell. Map positions are engine pairs of the
// Earth map: east longitude, geodetic latitude; the circumstances take west longitudes.
// Colours are built as three 6-bit channels, red in the lowest byte, and written four times
// as large through draw_rgb_row.
#include "solar/eclipses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/ephemkit.h"
#include "solar/eclipse_local.h"
#include "solar/satellite_state.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kDayLimit = -0.014543316;  // sine of the Sun's altitude at sunrise
constexpr double kNightLimit = -0.309017;   // sine of -18 degrees
constexpr double kTwilightScale = 9.675843076594493;

// Values at one node; every field is interpolated.
struct Node {
    double u, v, l1, l2, n2, time, sun; // sun: sine of the Sun's altitude
    double visibility;                  // of the event at its maximum; negative: not seen
};
enum { kFields = 8 };

double sun_altitude_sine(const double sun[3], double sidereal, double east_longitude, double latitude) {
    const double h = sidereal + east_longitude;
    return (std::cos(h) * sun[0] + std::sin(h) * sun[1]) * std::cos(latitude) + std::sin(latitude) * sun[2];
}

int halve(int colour) {
    return colour / 2;
}

// Mark number of a time: whole intervals of `minutes` in the chart's zone time.
long mark_number(const ChartState* chart, double jd, double minutes) {
    return long(std::floor(time_to_zone(chart, jd) * 1440.0 / minutes));
}

// The 6-bit colour of an interpolated node value, -1 for none.
int eclipse_colour(const ChartState* chart, const double* n) {
    const double u = n[0], v = n[1], L1 = n[2], L2 = n[3], n2 = n[4], time = n[5];
    const double m2 = u * u + v * v;
    if (n[7] < 0 || L1 <= 0 || m2 > L1 * L1) return -1;
    int colour;
    const double m = std::sqrt(m2);
    if (L2 * L2 <= m2) {
        const int g = int(3 + 10 * (L1 - m) / (L1 - std::fabs(L2)));
        colour = g * 0x40404;
    } else {
        colour = L2 > 0 ? 0x1e3e1e : 0x1e1e1e;
    }
    const double minutes = chart->eclipse_mark_minutes;
    if (minutes > 0 && n2 > 0) {
        switch (chart->eclipse_options & 12) {
        case 0:
            if (L2 * L2 > m2) {
                // Colour the stripes where the central phase spans a time mark.
                const double half = std::sqrt((L2 * L2 - m2) / n2) / 24.0;
                const long a = mark_number(chart, time - half, minutes), b = mark_number(chart, time + half, minutes);
                if (a != b) {
                    colour = 0x1e001e;
                    const int every = chart->eclipse_marks_per_label > 0 ? chart->eclipse_marks_per_label : 1;
                    if (b % every == 0) colour = halve(colour);
                }
            }
            break;
        case 4:
        case 8: {
            const double half = std::sqrt(std::max(0.0, (L1 * L1 - m2) / n2)) / 24.0;
            const double when = (chart->eclipse_options & 12) == 4 ? time - half : time + half;
            if (mark_number(chart, when, minutes) & 1) colour = halve(colour);
            break;
        }
        default:
            if (mark_number(chart, time, minutes) & 1) colour = halve(colour);
            break;
        }
    }
    return colour;
}

// Day and twilight colour from the Sun's altitude sine, -1 for none.
int daylight_colour(double s) {
    if (s >= kDayLimit) return 0xff1010;
    const double t = (s - kNightLimit) * kTwilightScale;
    if (t <= -1.0) return -1;
    const int k = int(t); // truncated: a point just below -18 degrees gets a dim red
    return (16 + int(16 * (t - k))) << (8 * k);
}

// The shading of one pixel from its interpolated values, -1 for none.
int pixel_colour(const ChartState* chart, bool elements, const double* n) {
    if (!elements) return daylight_colour(n[6]);
    int colour = eclipse_colour(chart, n);
    if (colour < 0) return -1;
    const double s = n[6];
    const int red = colour & 0xff;
    if (s > 0.2)
        colour &= ~0xff;
    else if (s > 0.0)
        colour = (colour & ~0xff) | (int(red * 5 * (0.2 - s)) & 0xff);
    return colour;
}

} // namespace

void draw_eclipse_path(ChartState* chart) {
    DrawSurface* surface = chart->surface;
    const int width = chart->width_px, height = chart->height_px;
    if (!surface || width <= 0 || height <= 0) return;
    const BesselianElements* e = chart->besselian;
    const int divisor = chart->eclipse_cell_divisor > 0 ? chart->eclipse_cell_divisor : 50;
    const int cell = std::max(2, std::min(width, height) / divisor);
    const int cols = width / cell + 2, rows = height / cell + 2;
    std::vector<Node> nodes(size_t(cols) * rows);
    std::vector<char> valid(size_t(cols) * rows, 0);

    // ---- the nodes ----
    double sun[3];
    sun_unit_vector(chart->chart_jd, sun, 0);
    const double sidereal = sidereal_angle(chart->chart_jd);
    for (int j = 0; j < rows; ++j) {
        double last = e ? e->t0 : 0.0, rate = 0.0;
        for (int i = 0; i < cols; ++i) {
            const double plane[2] = {double(i * cell), double(height - j * cell)};
            double pos[2];
            if (unproject_point(&chart->projection, pos, plane) != 0) continue;
            pos[1] = std::clamp(pos[1], -kHalfPi, kHalfPi);
            Node& n = nodes[size_t(j) * cols + i];
            n.sun = sun_altitude_sine(sun, sidereal, pos[0], pos[1]);
            valid[size_t(j) * cols + i] = 1;
            if (!e) continue;
            // The maximum moves little from one node to the next: start where the last two
            // nodes point.
            const EclipsePoint p = eclipse_point(*e, -pos[0], pos[1], last + rate, 0);
            n.u = p.u;
            n.v = p.v;
            n.l1 = p.l1;
            n.l2 = p.l2;
            n.n2 = p.n2;
            n.time = p.time;
            n.visibility = p.visibility;
            if (std::isfinite(p.time)) {
                rate = std::clamp(p.time - last, -0.1, 0.1);
                last = p.time;
            }
        }
    }

    // ---- the pixels ----
    const bool printer = surface->output_kind == 1;
    std::vector<unsigned char> rgb(size_t(width) * 3);
    std::vector<char> shaded(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const int j = y / cell;
        const double fy = double(y - j * cell) / cell;
        std::fill(shaded.begin(), shaded.end(), 0);
        for (int i = 0; i * cell < width; ++i) {
            const size_t k00 = size_t(j) * cols + i, k10 = k00 + 1, k01 = k00 + cols, k11 = k01 + 1;
            if (!valid[k00] || !valid[k10] || !valid[k01] || !valid[k11]) continue;
            double left[kFields], right[kFields];
            const double* a = &nodes[k00].u;
            const double* b = &nodes[k10].u;
            const double* c = &nodes[k01].u;
            const double* d = &nodes[k11].u;
            for (int f = 0; f < kFields; ++f) {
                left[f] = a[f] + (c[f] - a[f]) * fy;
                right[f] = b[f] + (d[f] - b[f]) * fy;
            }
            if (!e && left[6] < kNightLimit && right[6] < kNightLimit) continue; // all night
            const int x0 = i * cell, x1 = std::min(width, x0 + cell);
            for (int x = x0; x < x1; ++x) {
                const double fx = double(x - x0) / cell;
                double v[kFields];
                for (int f = 0; f < kFields; ++f) v[f] = left[f] + (right[f] - left[f]) * fx;
                const int colour = pixel_colour(chart, e != nullptr, v);
                if (colour < 0) continue;
                shaded[size_t(x)] = 1;
                for (int ch = 0; ch < 3; ++ch) {
                    int value = (colour >> (8 * ch)) & 0xff;
                    if (printer) value = (value + 191) / 4;
                    rgb[size_t(x) * 3 + ch] = uint8_t(value * 4);
                }
            }
        }
        for (int x = 0; x < width;) {
            if (!shaded[size_t(x)]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && shaded[size_t(end)]) ++end;
            draw_rgb_row(surface, x, y, end - x, &rgb[size_t(x) * 3]);
            x = end;
        }
        if (chart->abort_callback && chart->abort_callback(chart)) return;
    }

    // ---- the time marks along the central line ----
    const double minutes = chart->eclipse_mark_minutes * chart->eclipse_marks_per_label;
    if (!e || !(minutes > 0)) return;
    const double interval = minutes / 1440.0; // days of zone time
    int flags = (chart->time_format & ~0x7F0) | 0x4000;
    if (minutes * 60.0 > 59.0) flags |= 0x100;
    const double first = std::floor(time_to_zone(chart, e->t0) / interval);
    for (int dir : {-1, 1}) {
        for (int n = dir < 0 ? 0 : 1; n < 5000; ++n) {
            const double zone = (first + dir * n) * interval;
            const double ut = time_from_zone(chart, zone);
            double lon, lat;
            if (shadow_axis_ground_point(*e, ut, &lon, &lat) != 0) break;
            const double pos[2] = {-lon, lat};
            int px, py;
            if (sky_to_pixel(chart, pos, &px, &py) != 0 || px < 0 || py < 0 || px >= width || py >= height)
                continue;
            char text[kFormatJdSize];
            format_jd(text, zone + 0.5 / 86400.0, flags);
            place_label(surface, text, px, py, chart->grids[0].colour, 2, 2);
        }
    }
}

void eclipse_text_at_point(ChartState* chart, std::string& out) {
    out.clear();
    const double plane[2] = {double(chart->found.cursor_x), double(chart->found.cursor_y)};
    double pos[2];
    unproject_point(&chart->projection, pos, plane);
    char buf[256];
    format_coord_pair(buf, pos, chart->place_format, 5.817764173314432e-05);
    out = buf;
    out += '\n';
    if (!chart->besselian) return;
    EclipseCircumstances c{};
    c.longitude = -pos[0];
    c.latitude = pos[1];
    eclipse_local_circumstances(*chart->besselian, &c);
    char when[kFormatJdSize];
    format_jd(when, time_to_zone(chart, c.maximum), chart->time_format);
    out += when;
    out += '\n';
    if (c.magnitude_at_maximum > 0) {
        std::snprintf(buf, sizeof buf, "%s %.3lf\n", get_text_string(1390), c.magnitude_at_maximum);
        out += buf;
    }
    for (int i = 0; i < 4; ++i) {
        if (c.contacts[i] == c.maximum) continue;
        format_jd(when, time_to_zone(chart, c.contacts[i]), chart->time_format);
        std::snprintf(buf, sizeof buf, get_text_string(1274 + i), when);
        out += buf;
    }
}
