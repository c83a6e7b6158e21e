// Decorations over a finished chart (border, centre rings, field circles, CCD frame and its
// chips, cross-hair), the CCD image list, the overlay list and the shadow cone. Relies on the
// drawing surface (engine/draw/draw_surface.h) for pens, lines, circles and pick tests, on the
// projection for positions and on the body table (solar/body_table.h) for the shadow cone.
#include "layers/decorations.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/kept_files.h"
#include "engine/draw/draw_surface.h"
#include "catalogs/constellation_overlays.h"
#include "catalogs/image_lists.h"
#include "engine/draw/finder_rings.h"
#include "engine/chart/projection.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "solar/body_table.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr double HALF_DEG = 0.008726646259971648; // pi / 360: half a degree in radians
constexpr double METRES_TO_AU = 1 / kAuMetres;
constexpr int MAX_CHIPS = 32;

bool aborted(ChartState* chart) {
    return chart->abort_callback && chart->abort_callback(chart);
}
// The pick cursor as a pixel row counted downwards.
int cursor_row(const ChartState* chart) {
    return chart->height_px - chart->found.cursor_y;
}

void draw_border(ChartState* chart) {
    const int w = chart->width_px, h = chart->height_px;
    if (pick_pass(chart)) {
        // The plain distance to the nearest edge, without the tie-break growth.
        const int cx = chart->found.cursor_x, cy = chart->found.cursor_y;
        const double m = std::min(std::min(h - cy, w - cx), std::min(cx, cy));
        if (chart->pick_floor < m && m < chart->pick_best) {
            chart->pick_best = m;
            chart->found.number = 10;
            chart->found.found_x = chart->found.found_y = -1;
            chart->found.kind = kKindMarking;
            chart->found.detail = -1;
        }
    } else if (drawing_pass(chart) && chart->surface) {
        set_pen_colour(chart->surface, chart->colour_words_more[1]);
        draw_rect_palette(chart->surface, -1, 0, 0, w - 1, h - 1);
    }
}

// Eyepiece fields: a diameter D in degrees becomes the stereographic radius at the centre.
void draw_field_circles(ChartState* chart) {
    const int cx = chart->width_px / 2, cy = chart->height_px / 2;
    const int count = std::min(chart->field_circle_count, kFieldCircleCount);
    for (int i = 0; i < count && !aborted(chart); ++i) {
        const double diameter = chart->field_circle_diameters[i];
        if (diameter == 0.0) continue;
        const double a = diameter * kDegToRad / 2;
        const double r = std::fabs(chart->projection.scale) * 2 * std::sin(a) / (std::cos(a) + 1);
        if (!(r < 32767)) continue;
        if (drawing_pass(chart)) {
            if (!chart->surface) continue;
            set_pen_colour(chart->surface, chart->field_circle_colours[i]);
            draw_circle(chart->surface, cx, cy, static_cast<int>(r));
        } else if (pick_pass(chart)) {
            if (pick_circle(chart, cx, cy, static_cast<int>(r))) {
                chart->found.kind = kKindMarking;
                chart->found.number = 8;
                chart->found.extra[0] = i;
                chart->found.detail = -1;
            }
        }
    }
}

// Parallactic angle of a position for the chart's site (negative east of the meridian).
// in: engine pair of date.
double frame_parallactic_angle(const ChartState* chart, const double position[2]) {
    double horizon[2];
    equatorial_to_horizon(horizon, position, chart->chart_jd, chart->site_longitude,
                          chart->site_latitude);
    return parallactic_angle(chart->site_latitude, position[1], horizon[1], horizon[0]);
}

// Corners P0..P3 (then P0 again) of a rectangle with half sizes a, b around (x, y), turned
// by t (cos c, sin s). Pixel columns and rows.
void entry_corners(double p[5][2], double x, double y, double a, double b, double c, double s) {
    p[0][0] = x + a * c - b * s;
    p[0][1] = y + b * c + a * s;
    p[1][0] = x + a * c + b * s;
    p[1][1] = y + a * s - b * c;
    p[2][0] = x - (a * c - b * s);
    p[2][1] = y - (b * c + a * s);
    p[3][0] = x - (a * c + b * s);
    p[3][1] = y - (a * s - b * c);
    p[4][0] = p[0][0];
    p[4][1] = p[0][1];
}

// The camera's pixel grid: every step-th column and row line of a visible entry.
void draw_pixel_grid(DrawSurface* surface, const double p[5][2], int columns, int rows,
                     int column_step, int row_step) {
    auto segment = [&](const double* a0, const double* a1, const double* b0, const double* b1,
                       double f) {
        const double seg[4] = {a0[0] + f * (a1[0] - a0[0]), a0[1] + f * (a1[1] - a0[1]),
                               b0[0] + f * (b1[0] - b0[0]), b0[1] + f * (b1[1] - b0[1])};
        draw_clipped_line(surface, seg);
    };
    // A step below one would never reach the last column: no grid then.
    if (column_step > 0)
        for (int k = column_step; k < columns; k += column_step)
            segment(p[0], p[3], p[1], p[2], static_cast<double>(k) / columns);
    if (row_step > 0)
        for (int k = row_step; k < rows; k += row_step)
            segment(p[1], p[0], p[2], p[3], static_cast<double>(k) / rows);
}

} // namespace

int parse_guider_chips(const char* text, GuiderChip* chips, int max_chips) {
    int count = 0;
    const char* p = text ? text : "";
    while (*p && count < max_chips) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        GuiderChip chip{0.0, 0.0, 1.0, 1.0, 1, 1};
        int used = 0;
        if (std::sscanf(p, "%lf,%lf%n", &chip.dx, &chip.dy, &used) != 2 || used <= 0) break;
        p += used;
        if (*p == ',') {
            int more = 0;
            if (std::sscanf(p + 1, "%lf,%lf,%d,%d%n", &chip.w, &chip.h, &chip.nx, &chip.ny,
                            &more) != 4 ||
                more <= 0)
                break;
            p += 1 + more;
        }
        chips[count++] = chip;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == ';')
            ++p;
        else if (*p)
            break; // anything else after an entry ends the list
    }
    return count;
}

int bitmap_list_kind(unsigned planes_and_bits) {
    // Bit count in the high half, planes (1) in the low half: 24-bit bitmaps only.
    return (planes_and_bits >> 16) == 24 ? 5 : 2;
}

// Writes "ccdimage.dat" for the bitmap laid into the frame whose corner pixels (column, row)
// are P0..P3, and draws it as an image list. A bitmap that does not open does nothing.
static void write_ccd_image_list(ChartState* chart, const char* bitmap_file, const double corners[4][2]) {
    FILE* bitmap = open_path(bitmap_file, "rb");
    if (!bitmap) return;
    uint8_t header[28];
    const bool read_ok = std::fseek(bitmap, 2, SEEK_SET) == 0 &&
                         std::fread(header, 1, sizeof header, bitmap) == sizeof header;
    std::fclose(bitmap);
    if (!read_ok) return;
    uint32_t words[7];
    for (int i = 0; i < 7; ++i)
        words[i] = header[4 * i] | (header[4 * i + 1] << 8) | (header[4 * i + 2] << 16) |
                   (static_cast<uint32_t>(header[4 * i + 3]) << 24);
    // words: file size, reserved, pixel-data offset, header size, width, height, planes+bits.
    FILE* out = open_for_write("ccdimage.dat");
    if (!out) return;
    static constexpr int ORDER[4] = {0, 3, 1, 2};
    for (int i : ORDER) {
        // Pixel (column, row) to the chart plane (y upwards), then to true RA in degrees.
        const double plane[2] = {corners[i][0], chart->height_px - corners[i][1]};
        double sky[2];
        unproject_point(&chart->projection, sky, plane);
        sky[0] = std::fmod(sky[0], 2 * kPi); // engine RA into 0..2 pi, so 360 - it is the true RA
        if (sky[0] < 0) sky[0] += 2 * kPi;
        std::fprintf(out, "%9.4lf%9.4lf ", 360.0 - sky[0] / kDegToRad, sky[1] / kDegToRad);
    }
    std::fprintf(out, "     0   256  %5ld %5ld     %5ld %d %s\n",
                 static_cast<long>(static_cast<int32_t>(words[4])),
                 static_cast<long>(static_cast<int32_t>(words[5])), static_cast<long>(words[2]),
                 bitmap_list_kind(words[6]), bitmap_file);
    std::fclose(out);
    draw_image_list(chart, "ccdimage.dat", 0);
}

void draw_ccd_frames(ChartState* chart) {
    DrawSurface* surface = chart->surface;
    const bool drawing = drawing_pass(chart) && surface;
    const bool picking = pick_pass(chart);
    if (!drawing && !picking) return;
    const double scale = chart->projection.scale;
    const double hw = chart->ccd_field_size[0] * scale * HALF_DEG;
    const double hh = chart->ccd_field_size[1] * scale * HALF_DEG;
    int c = chart->colour_words_more[4];
    double nearest = -1;
    int nearest_x = 0, nearest_y = 0;
    GuiderChip chips[MAX_CHIPS];
    const int chip_count = parse_guider_chips(get_config("GUIDER_CHIP"), chips, MAX_CHIPS);

    if (chart->ccd_frame_flags & 1) {
        chart->ccd_frame_position[0] = chart->projection.centre_ra;
        chart->ccd_frame_position[1] = chart->projection.centre_dec;
    }
    double plane[2];
    if (project_point(&chart->projection, plane, chart->ccd_frame_position) != 0) return;
    const double X = plane[0], Y = chart->height_px - plane[1];

    double t = chart->north_angle - chart->ccd_rotation;
    if (chart->frame == 1) t -= frame_parallactic_angle(chart, chart->ccd_frame_position);
    if (chart->flip_bits & kFlipTurned) t += kPi;
    const double ct = std::cos(t), st = std::sin(t);

    const bool screen = drawing && surface->output_kind == 0;
    if (screen) {
        if (surface->display_mode & 1) c = palette_colour(0);
        set_xor_mode(surface, 1);
    }
    const int half_colour = drawing ? blend_colour(c, surface->background, 128) : 0;
    const char* ccd_image = get_config("CCD_IMAGE");

    for (int i = 0; i <= chip_count; ++i) {
        double cx = X, cy = Y, a = hw, b = hh;
        int columns = chart->ccd_columns, rows = chart->ccd_rows;
        if (i >= 1) {
            const GuiderChip& chip = chips[i - 1];
            if (i == 1 && (chart->misc_bits & kMiscChipAnnulus)) {
                // The circles the first chip sweeps when the camera turns.
                const double inner = std::fabs((2 * chip.dy - chip.h) * hh);
                const double outer =
                    std::sqrt(chip.w * hw * chip.w * hw +
                              (chip.h + 2 * chip.dy) * hh * (chip.h + 2 * chip.dy) * hh);
                if (drawing) {
                    set_pen_colour(surface, half_colour | 0x1000000);
                    draw_circle(surface, static_cast<int>(X), static_cast<int>(Y),
                                static_cast<int>(inner));
                    draw_circle(surface, static_cast<int>(X), static_cast<int>(Y),
                                static_cast<int>(outer));
                    set_pen_colour(surface, c);
                } else {
                    for (double r : {inner, outer}) {
                        if (pick_circle(chart, static_cast<int>(X), static_cast<int>(Y),
                                        static_cast<int>(r))) {
                            chart->found.number = 11;
                            chart->found.kind = kKindMarking;
                            chart->found.detail = -2;
                        }
                    }
                }
            }
            cx = X + 2 * hw * chip.dx * ct + 2 * hh * chip.dy * st;
            cy = Y + 2 * hw * chip.dx * st - 2 * hh * chip.dy * ct;
            a = chip.w * hw;
            b = chip.h * hh;
            columns = chip.nx;
            rows = chip.ny;
        }
        double p[5][2];
        entry_corners(p, cx, cy, a, b, ct, st);
        if (outcode_points(chart, &p[0][0], 4) != 15) continue;
        if (drawing && columns > 1 && rows > 1 && (chart->misc_bits & kMiscCcdPixelGrid)) {
            set_pen_colour(surface, half_colour);
            draw_pixel_grid(surface, p, columns, rows, chart->ccd_grid_columns, chart->ccd_grid_rows);
        }
        if (drawing && i == 0 && ccd_image[0]) {
            const double corners[4][2] = {
                {p[0][0], p[0][1]}, {p[1][0], p[1][1]}, {p[2][0], p[2][1]}, {p[3][0], p[3][1]}};
            write_ccd_image_list(chart, ccd_image, corners);
        }
        if (drawing) set_pen_colour(surface, c);
        for (int e = 0; e < 4; ++e) {
            double seg[4] = {p[e][0], p[e][1], p[e + 1][0], p[e + 1][1]};
            const double w = drawing ? surface->width : chart->width_px;
            const double h = drawing ? surface->height : chart->height_px;
            if (clip_segment(seg, w, h) != 0) continue;
            if (drawing) {
                surface_moveto(surface, static_cast<int>(seg[0]), static_cast<int>(seg[1]));
                surface_lineto(surface, static_cast<int>(seg[2]), static_cast<int>(seg[3]));
            } else {
                int nx = 0, ny = 0;
                const double d = nearest_on_segment(
                    chart->found.cursor_x, cursor_row(chart), static_cast<int>(seg[0]),
                    static_cast<int>(seg[1]), static_cast<int>(seg[2]), static_cast<int>(seg[3]),
                    &nx, &ny);
                if (nearest < 0 || d < nearest) {
                    nearest = d;
                    nearest_x = nx;
                    nearest_y = ny;
                }
            }
        }
    }
    // The frame counts as one test whether or not an edge of it was in view.
    if (nearest < 0) advance_pick_tie();
    if (picking && nearest >= 0) {
        // One test for the whole frame at its nearest edge point: sqrt(1 + 1.1 d) plus the tie
        // accumulator, as the segment test scores a line.
        const int extra0 = chart->found.extra[0], extra1 = chart->found.extra[1];
        if (pick_segment(chart, nearest_x, nearest_y, nearest_x, nearest_y)) {
            chart->found.extra[0] = extra0;
            chart->found.extra[1] = extra1;
            chart->found.found_x = static_cast<int16_t>(nearest_x);
            chart->found.found_y = static_cast<int16_t>(chart->height_px - nearest_y);
            chart->found.number = 11;
            chart->found.kind = kKindMarking;
            chart->found.detail = -1;
        }
    }
    if (screen) set_xor_mode(surface, 0);
}

int draw_decorations(ChartState* chart) {
    if (chart->feature_bits & kFeatureBorder) draw_border(chart);
    if (chart->misc_bits & kMiscCentreMark)
        draw_finder_rings(chart, chart->width_px / 2, chart->height_px / 2, 1);
    draw_field_circles(chart);
    if ((chart->misc_bits & kMiscCcdFrames) && !chart->earth_map) draw_ccd_frames(chart);
    if ((chart->feature_bits & kFeatureCrossHair) && drawing_pass(chart)) draw_crosshair(chart, -1, -1);
    return 0;
}

int draw_overlay_list(ChartState* chart, const char* list_file) {
    // Read at every redraw: from a copy kept while the file stays as it is.
    struct stat state {};
    FILE* f = open_kept_data_file(list_file, &state);
    if (!f) return 0;
    int level = static_cast<int>(chart->zoom_level + 0.5);
    level = std::max(0, std::min(kZoomLevelCount - 1, level));
    const double field = chart->zoom_widths[level] * 2.7777777777777776e-7; // mas to degrees
    const int forced_index = chart->current_overlay;
    // Lines of at most 71 characters count; the rest of a longer line is skipped.
    // A list past the cap is read as far as the cap (and reported once).
    const bool capped = state.st_size > 0 && static_cast<unsigned long long>(state.st_size) > kListFileLimit;
    if (capped) report_oversized_file(list_file, kListFileLimit);
    auto within_cap = [f, capped] { return !capped || std::ftell(f) < static_cast<long>(kListFileLimit); };
    auto read_line = [f, &within_cap](char* line) {
        char buffer[512];
        if (!within_cap() || !std::fgets(buffer, sizeof buffer, f)) return false;
        const size_t n = std::strcspn(buffer, "\r\n");
        bool line_end = buffer[n] != 0;
        buffer[n] = 0;
        char rest[512];
        while (!line_end && within_cap() && std::fgets(rest, sizeof rest, f))
            line_end = std::strchr(rest, '\n') != nullptr;
        buffer[71] = 0;
        std::memcpy(line, buffer, 72);
        return true;
    };
    char line[72];
    if (read_line(line)) {
        const int count = std::atoi(line);
        for (int i = 0; i < count; ++i) {
            if (!read_line(line)) break;
            const size_t length = std::strlen(line);
            const bool forced = i == forced_index && forced_index > 2;
            if (!forced && !(length > 13 && line[13] == '*')) continue;
            // Field-width limits in degrees at columns 45 and 49 (absent: 0).
            char lo_text[5] = "";
            if (length > 45) std::memcpy(lo_text, line + 45, std::min<size_t>(4, length - 45));
            const double lo = std::atof(lo_text);
            const double hi = length > 49 ? std::atof(line + 49) : 0.0;
            if (length > 13) line[13] = 0;
            trim_right(line);
            if (aborted(chart)) break;
            if ((hi <= field && field <= lo) || forced) draw_ove_file(chart, line);
        }
    }
    std::fclose(f);
    return 0;
}

void draw_shadow_cone_from(ChartState* chart, const ShadowConeInput& in) {
    DrawSurface* surface = chart->surface;
    if (!surface || !drawing_pass(chart)) return;
    const double d = in.object_distance;
    const double* body = in.body_position;
    const double D = std::sqrt(body[0] * body[0] + body[1] * body[1] + body[2] * body[2]);
    if (D == 0.0) return;
    // The shadow axis at the object's distance, heliocentric J2000 equatorial (AU).
    const double A[3] = {body[0] * (D + d) / D, body[1] * (D + d) / D, body[2] * (D + d) / D};
    const double m = std::sqrt(A[0] * A[0] + A[1] * A[1]);
    if (m == 0.0) return;
    set_pen_colour(surface, 0xFF00FF);
    const double Rb = in.body_radius_m, Rs = in.sun_radius_m;
    const double radii[2] = {Rb - (Rs - Rb) * d / D, Rb + (Rb + Rs) * d / D}; // umbra, penumbra
    for (double radius : radii) {
        const double w = radius * METRES_TO_AU;
        const double U[3] = {-w * A[1] / m, w * A[0] / m, 0.0};
        double V[3];
        cross_product(V, U, A);
        for (double& v : V)
            v /= D + d;
        double previous[2] = {0, 0};
        bool previous_ok = false;
        for (int k = 0; k <= 360; ++k) {
            const double ck = std::cos(k * kDegToRad), sk = std::sin(k * kDegToRad);
            // Observer-relative vector: the point minus (observer body + observer offset).
            double v[3];
            for (int j = 0; j < 3; ++j)
                v[j] = A[j] + ck * U[j] + sk * V[j] - (body[j] + in.observer_offset[j]);
            const double distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const double sky[2] = {-std::atan2(v[1], v[0]),
                                   distance > 0 ? std::asin(v[2] / distance) : 0.0};
            double plane[2];
            const bool ok = project_point(&chart->projection, plane, sky) == 0;
            plane[1] = surface->height - plane[1];
            if (ok && previous_ok) {
                const double seg[4] = {previous[0], previous[1], plane[0], plane[1]};
                draw_clipped_line(surface, seg);
            }
            previous[0] = plane[0];
            previous[1] = plane[1];
            previous_ok = ok;
        }
    }
}

void draw_shadow_cone(ChartState* chart) {
    double d = 0.0;
    if (chart->observer_body == 3)
        d = body_observer_distance(chart, 10);
    else if (chart->observer_body == 10)
        d = body_observer_distance(chart, 3);
    else if (chart->found.detail == 4)
        d = body_observer_distance(chart, chart->found.number);
    if (chart->found.detail == 14) d = chart->found.extra[3] * 6.684587122670599e-10;
    if (d == 0.0 || d >= 0.1 || chart->observer_body < 1) return;
    ShadowConeInput in{};
    in.object_distance = d;
    body_heliocentric_position(chart, chart->observer_body, in.body_position);
    observer_position(chart, chart->chart_jd, in.observer_offset);
    in.body_radius_m =
        body_equatorial_radius_m(chart->observer_body) * (chart->observer_body == 3 ? 1.02 : 1.0);
    in.sun_radius_m = body_equatorial_radius_m(0);
    draw_shadow_cone_from(chart, in);
}
