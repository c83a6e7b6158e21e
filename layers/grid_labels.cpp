// Grid ticks and labels along the chart edges: the walk round the view rectangle in ten
// pieces per edge, the crossings of meridians and parallels with each piece, and the label
// texts and their rotation.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "layers/grids.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "platform/gdi.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr double kRadiansPerUnit = kDegToRad * 1e-5;
constexpr double kTenthsPerRadian = 572.9577951308232;
constexpr long kMostTicksPerPiece = 5000;

// Alignment of a side label by ((mode AND 2) XOR edge): outside the chart (mode 1) or on a
// box inside it (mode 2).
constexpr int kSideAlign[4] = {1, 16, 33, 18};

// Draws text (from its sign position on) at the projected position a, turned along the
// direction from a to b in the edge-following mode, or set square to the side in the side
// modes.
void draw_grid_label(ChartState* chart, const char* text, const double a[2], const double b[2],
                     int edge, int colour) {
    DrawSurface* s = chart->surface;
    if (!s) return;
    const int x = static_cast<int>(a[0]);
    const int y = chart->height_px - static_cast<int>(a[1]);
    const int saved_align = s->align;
    if (grid_side_mode == 1 || grid_side_mode == 2) {
        s->align = kSideAlign[((grid_side_mode & 2) ^ edge) & 3];
        draw_text(s, text, x, y, colour);
    } else if (a[0] != b[0] || a[1] != b[1]) {
        const int angle =
            static_cast<int>(std::trunc(std::atan2(b[1] - a[1], b[0] - a[0]) * kTenthsPerRadian));
        int align = 0;
        const int tenths = label_angle(angle, edge, &align);
        s->align = align;
        draw_text_rotated(s, text, x, y, colour, tenths);
    }
    s->align = saved_align;
}

// Text of a longitude label. Input: the engine RA (minus the longitude) in radians; the
// text is the right ascension in hours for the equatorial grid, else the longitude or
// azimuth in degrees (azimuth counted from the north or the south, unsigned or signed, by
// the chart's azimuth convention).
void longitude_text(ChartState* chart, const GridSpec* spec, double ra, char out[24]) {
    if (spec->system == 0 && !chart->earth_map) {
        out[0] = ' ';
        hms_label(out + 1, ra);
        return;
    }
    double v = ra + 6 * kPi;
    const bool azimuth = spec->system == 2;
    if (azimuth && (chart->azimuth_convention & kAzimuthTurned)) v += kPi;
    while (v > 2 * kPi)
        v -= 2 * kPi;
    const bool signed_azimuth = azimuth && (chart->azimuth_convention & kAzimuthSigned);
    if (signed_azimuth && v > kPi) v -= 2 * kPi;
    if (spec->system == 1 || spec->system == 3 || spec->system == 4) v = 2 * kPi - v;
    dms_label(out, v);
    if (!chart->earth_map && !signed_azimuth) out[1] = ' ';
}

// Text of a latitude label (radians in): signed degrees, or north and south letters for the
// equatorial grid unless the position format asks for signs.
void latitude_text(ChartState* chart, const GridSpec* spec, double dec, char out[24]) {
    dms_label(out, dec);
    if (spec->system == 0 && !chart->earth_map && !(chart->position_format & 4)) {
        if (out[1] == '+') out[1] = compass_letter(kCompassNorth);
        if (out[1] == '-') out[1] = compass_letter(kCompassSouth);
    }
}

} // namespace

void dms_label(char* out, double angle) {
    long s = static_cast<long>(std::floor(0.5 + angle * kRadToArcsec));
    if (s >= 1296000) s -= 1296000;
    const unsigned long a = static_cast<unsigned long>(std::labs(s)) % 1296000;
    out[0] = ' ';
    out[1] = s > 0 ? '+' : s < 0 ? '-' : ' ';
    int end = 2 + std::snprintf(out + 2, 5, "%3lu ", a / 3600);
    if (a % 3600 != 0) {
        end += std::snprintf(out + end, 4, "%02lu'", a / 60 % 60);
        if (a % 60 != 0) end += std::snprintf(out + end, 4, "%02lu\"", a % 60);
    }
    out[end] = ' ';
    out[end + 1] = '\0';
}

void hms_label(char* out, double ra) {
    const double v = -std::floor(0.5 + ra * 13750.987083139758);
    long s = static_cast<long>(std::fmod(v, 86400.0));
    if (s < 0) s += 86400;
    const unsigned long t = static_cast<unsigned long>(s) % 86400;
    out[0] = ' ';
    int end = 1 + std::snprintf(out + 1, 4, "%02luh", t / 3600);
    if (t % 3600 != 0) {
        end += std::snprintf(out + end, 4, "%02lum", t / 60 % 60);
        if (t % 60 != 0) end += std::snprintf(out + end, 4, "%02lus", t % 60);
    }
    out[end] = ' ';
    out[end + 1] = '\0';
}

int label_angle(int a, int edge, int* align) {
    *align = 32;
    a = ((a + 3600) % 3600 + 3600) % 3600;
    if (edge == 0 || edge == 2) {
        if (a > 1800) a -= 1800;
        if (edge == 2) *align = 34;
    } else {
        if (a > 900 && a < 2700) a += 1800;
        if (a > 3600) a -= 3600;
        if (edge == 1) *align = 34;
    }
    return a;
}

// Ticks or labels on the edge piece between the sky positions a and b (engine RA and dec,
// radians) of its chart-plane ends (edge 0 bottom, 1 right, 2 top, 3 left).
static int grid_label_at(ChartState* chart, const double a[2], const double b[2], int edge,
                  GridSpec* spec) {
    Projection* proj = &chart->projection;
    const int ra_inc = grid_loop_step(spec->ra_step);
    const int dec_inc = grid_loop_step(spec->dec_step);
    if (ra_inc == 0 || dec_inc == 0) return 0; // a step below one unit is refused
    const bool along_ra = std::fabs(a[1] - b[1]) < std::cos(a[1]) * std::fabs(a[0] - b[0]);
    int ua[2], ub[2];
    radec_to_units(ua, a);
    radec_to_units(ub, b);
    if (std::labs(static_cast<long>(ua[0]) - ub[0]) > 9000000) return 0;
    // A step so fine that one edge piece would take thousands of ticks draws none.
    if (std::labs(static_cast<long>(ua[0]) - ub[0]) / ra_inc > kMostTicksPerPiece ||
        std::labs(static_cast<long>(ua[1]) - ub[1]) / dec_inc > kMostTicksPerPiece)
        return 0;
    const bool labels = spec->kind == 3 && drawing_pass(chart);
    const int tick = chart->grid_label_spacing;
    int counter = 0;
    char text[32];

    // Meridians crossing the piece.
    long ra1 = ua[0], dec1 = ua[1], ra2 = ub[0], dec2 = ub[1];
    if (ra1 > ra2) {
        std::swap(ra1, ra2);
        std::swap(dec1, dec2);
    }
    for (long r = static_cast<long>(std::trunc(std::ceil(ra1 / spec->ra_step) * spec->ra_step));
         r < ra2; r += ra_inc) {
        if (grid_poll_abort(chart, &counter)) return 0;
        const int d = static_cast<int>(
            std::trunc(static_cast<double>(r - ra1) * (dec2 - dec1) / (ra2 - ra1)) + dec1);
        const int ri = static_cast<int>(r);
        if (spec->kind == 4) {
            draw_grid_line(chart, ri, d - tick, ri, d + tick);
        } else if (labels && along_ra) {
            const int units[2] = {ri, d};
            double pos[2];
            units_to_radec(pos, units);
            const double north[2] = {pos[0], pos[1] + 0.01};
            double xy1[2], xy2[2];
            project_point(proj, xy1, pos);
            project_point(proj, xy2, north);
            longitude_text(chart, spec, pos[0], text);
            draw_grid_label(chart, text + 1, xy1, xy2, edge, spec->colour);
        }
    }

    // Parallels crossing the piece.
    if (dec1 > dec2) {
        std::swap(ra1, ra2);
        std::swap(dec1, dec2);
    }
    for (long d = static_cast<long>(std::trunc(std::ceil(dec1 / spec->dec_step) * spec->dec_step));
         d < dec2; d += dec_inc) {
        if (grid_poll_abort(chart, &counter)) return 0;
        const int r = static_cast<int>(
            std::trunc(static_cast<double>(d - dec1) * (ra2 - ra1) / (dec2 - dec1)) + ra1);
        const int di = static_cast<int>(d);
        if (spec->kind == 4) {
            const double c = std::cos(d * kRadiansPerUnit) + 0.00001;
            const int w = c == 0.0 ? 0 : static_cast<int>(std::trunc(tick / c));
            draw_grid_line(chart, r - w, di, r + w, di);
        } else if (labels && !along_ra) {
            const int units[2] = {r, di};
            double pos[2];
            units_to_radec(pos, units);
            const double east[2] = {pos[0] + 0.02, pos[1]};
            double xy1[2], xy2[2];
            project_point(proj, xy1, pos);
            project_point(proj, xy2, east);
            latitude_text(chart, spec, pos[1], text);
            draw_grid_label(chart, text + 1, xy1, xy2, edge, spec->colour);
        }
    }
    return 0;
}

int draw_grid_edge_labels(ChartState* chart, GridSpec* spec) {
    DrawSurface* s = chart->surface;
    const Projection& p = chart->projection;
    grid_side_mode = 0;
    grid_aborted = 0;
    if (spec->kind == 3 && (chart->edge_label_bits & 16) && drawing_pass(chart) && s) {
        const char* side = get_config("SIDE_LABELS");
        if (side && side[0])
            grid_side_mode = 2;
        else if (s->output_kind != 0 || s->ps_file)
            grid_side_mode = 1;
    }
    // Mode 1 puts the labels outside the chart: lift the clip for the pass.
    if (grid_side_mode == 1) {
        if (s->ps_file)
            std::fputs("stroke gsave initclip\n", s->ps_file);
        else if (s->dc)
            s->dc->set_clip_rect(-9999, -9999, 9999, 9999);
    }
    const int mask = spec->kind == 3 ? (chart->edge_label_bits & 15) : 15;
    double x0 = p.view_x0, y0 = p.view_y0, x1 = p.view_x1, y1 = p.view_y1;
    if (grid_side_mode == 2) {
        x0 += s->char_height;
        s->text_transparent = 0;
    }
    const double dx = (x1 - x0) * 0.1, dy = (y1 - y0) * 0.1;
    // Counter-clockwise from the lower left corner, ten pieces per edge. Each piece ends where
    // the next begins: the eleven ends of an edge are taken to the sky once each.
    for (int edge = 0; edge < 4 && !grid_aborted; ++edge) {
        if (!(mask & (1 << edge))) continue;
        double sky[11][2];
        bool on_sky[11];
        for (int k = 0; k <= 10; ++k) {
            double end[2];
            switch (edge) {
            case 0:
                end[0] = x0 + k * dx, end[1] = y0;
                break;
            case 1:
                end[0] = x1, end[1] = y0 + k * dy;
                break;
            case 2:
                end[0] = x1 - k * dx, end[1] = y1;
                break;
            default:
                end[0] = x0, end[1] = y1 - k * dy;
                break;
            }
            on_sky[k] = unproject_point(&chart->projection, sky[k], end) == 0;
        }
        for (int k = 0; k < 10 && !grid_aborted; ++k)
            if (on_sky[k] && on_sky[k + 1]) grid_label_at(chart, sky[k], sky[k + 1], edge, spec);
    }
    if (grid_side_mode == 1) {
        if (s->ps_file)
            std::fputs("grestore\n", s->ps_file);
        else if (s->dc)
            s->dc->clear_clip(); // the engine keeps no clip of its own on the device
    } else if (grid_side_mode == 2) {
        s->text_transparent = 1;
    }
    return 0;
}
