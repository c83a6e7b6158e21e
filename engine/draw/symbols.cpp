// Symbol strings and star dots. Chart symbols are short drawing programs ("b16,8;E8;") read
// from the configuration or from a layer's default; this file interprets them. Star dots turn
// a magnitude step into a size through the surface's star-size table and draw a pixel, a
// disc, a pixel spiral with rings, a faint blend, or a PostScript star. Also the cross-hair.
//
// Symbol coordinates are integers in 1/32 of the symbol size g pixels, relative to the
// symbol's pixel with rows downwards. Sky positions are (RA, dec) radians with RA = minus the
// right ascension.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "engine/draw/star_dot_plan.h"
#include "engine/core/heap.h"
#include "engine/chart/projection.h"
#include "ephemkit/ephemkit.h"
#include "platform/gdi.h"
#include "ephemkit/constants.h"

namespace {

constexpr int kMaxNumbers = 8;

// A configuration value into out; false when the key is unset or empty.
bool config_text(const char* key, char* out, int size) {
    const char* v = get_config(key);
    if (!v || !*v) return false;
    std::snprintf(out, static_cast<size_t>(size), "%s", v);
    return true;
}

// Reads the numbers after a command letter: "12,-4,7" up to the first character that is
// neither part of a number nor a comma. Returns how many were read; p is left there.
int read_numbers(const char*& p, double out[kMaxNumbers], bool hex = false) {
    int n = 0;
    while (n < kMaxNumbers) {
        char* end = nullptr;
        double v = hex ? static_cast<double>(std::strtoul(p, &end, 16)) : std::strtod(p, &end);
        if (end == p) break;
        out[n++] = v;
        p = end;
        if (*p != ',') break;
        ++p;
    }
    return n;
}

void skip_command(const char*& p) {
    while (*p && *p != ';')
        ++p;
    if (*p == ';') ++p;
}

// The spiral offsets of the pixel star: the first 21 as the star dots have always used them,
// then the lattice walk.
const std::vector<std::pair<int, int>>& spiral(size_t needed) {
    static std::vector<std::pair<int, int>> table = {
        {0, 0},   {1, 0},  {-1, 0}, {0, -1},  {0, 1},  {1, 1},  {-1, -1},
        {1, -1},  {-1, 1}, {2, 0},  {-2, 0},  {0, -2}, {0, 2},  {2, 1},
        {-2, -1}, {-1, 2}, {1, -2}, {-1, -2}, {1, 2},  {2, -1}, {-2, 1}};
    while (table.size() < needed) {
        auto [dx, dy] = table.back();
        disc_radius_search(&dx, &dy);
        table.emplace_back(dx, dy);
    }
    return table;
}

struct SymbolContext {
    ChartState* chart;
    DrawSurface* s;
    int x, y;
    long long g;
    double size, size2, angle;
    int cx(double v) const { return x + static_cast<int>(g * static_cast<long long>(v) / 32); }
    int cy(double v) const { return y + static_cast<int>(g * static_cast<long long>(v) / 32); }
};

// Box numbers: t -> (t, t, -t, -t); t, v -> (t, v, -t, -v); three -> the fourth = the third.
void box_corners(const SymbolContext& c, const double* v, int n, int& X1, int& Y1, int& X2,
                 int& Y2) {
    double b[4] = {0, 0, 0, 0};
    if (n == 1)
        b[0] = b[1] = v[0], b[2] = b[3] = -v[0];
    else if (n == 2)
        b[0] = v[0], b[1] = v[1], b[2] = -v[0], b[3] = -v[1];
    else if (n == 3)
        b[0] = v[0], b[1] = v[1], b[2] = v[2], b[3] = v[2];
    else if (n >= 4)
        b[0] = v[0], b[1] = v[1], b[2] = v[2], b[3] = v[3];
    X1 = c.cx(b[0]);
    Y1 = c.cy(b[1]);
    X2 = c.cx(b[2]);
    Y2 = c.cy(b[3]);
}

// The sky rectangle commands: the symbol's pixel inverted to a sky centre (chart plane y =
// chart height - row), corners projected back to pixels.
void sky_rectangle(const SymbolContext& c, bool rotated, const double* v, int n) {
    ChartState* chart = c.chart;
    double w = n > 1 && v[1] != 0 ? v[1] * kPi / 180 : c.size;
    double h = n > 2 && v[2] != 0 ? v[2] * kPi / 180 : c.size2;
    double plane[2] = {static_cast<double>(c.x), static_cast<double>(chart->height_px - c.y)};
    double centre[2];
    unproject_point(&chart->projection, centre, plane);
    double corners[5][2];
    if (!rotated) {
        const double sx[5] = {1, 1, -1, -1, 1}, sy[5] = {-1, 1, 1, -1, -1};
        for (int i = 0; i < 5; ++i) {
            corners[i][0] = centre[0] + sx[i] * w;
            corners[i][1] = centre[1] + sy[i] * h;
        }
    } else {
        double a = std::atan2(w, h), q = std::sqrt(w * w + h * h) / 2;
        const double t[5] = {a, kPi - a, kPi + a, -a, a};
        for (int i = 0; i < 5; ++i)
            offset_position(corners[i], centre, q, t[i] + c.angle);
    }
    for (int i = 0; i < 5; ++i) {
        double out[2];
        project_point(&chart->projection, out, corners[i]);
        int px = static_cast<int>(out[0]), py = static_cast<int>(chart->height_px - out[1]);
        if (i == 0)
            surface_moveto(c.s, px, py);
        else
            surface_lineto(c.s, px, py);
    }
}

} // namespace

// offset_position is the astronomy library's (ephemkit/ephemkit.h).

int draw_symbol(ChartState* chart, const char* text, int x, int y, double size, double size2,
                double position_angle) {
    DrawSurface* s = chart->surface;
    if (!s || !text) return 0;
    long long g = static_cast<long long>(std::fabs(chart->projection.scale) * size);
    g = std::max<long long>(g, chart->symbol_size_px / 2);
    if (s->ps_file) g = std::max<long long>(g, s->glyph_height / 3);
    if (size2 == 0) size2 = size;
    SymbolContext c{chart, s, x, y, g, size, size2, position_angle};
    const char* p = text;
    double v[kMaxNumbers];
    while (*p) {
        char op = *p++;
        int n = read_numbers(p, v, op == 'C');
        int X1, Y1, X2, Y2;
        switch (op) {
        case 'm':
            if (n >= 2) surface_moveto(s, c.cx(v[0]), c.cy(v[1]));
            break;
        case 'l':
            if (n >= 2) surface_lineto(s, c.cx(v[0]), c.cy(v[1]));
            break;
        case '+':
            if (n < 1) break;
            box_corners(c, v, n, X1, Y1, X2, Y2);
            surface_moveto(s, X1 - 1, (Y1 + Y2) / 2);
            surface_lineto(s, X2, (Y1 + Y2) / 2);
            surface_moveto(s, (X1 + X2) / 2, Y1 - 1);
            surface_lineto(s, (X1 + X2) / 2, Y2);
            break;
        case 'x':
            if (n < 1) break;
            box_corners(c, v, n, X1, Y1, X2, Y2);
            surface_moveto(s, X1 - 1, Y1 - 1);
            surface_lineto(s, X2, Y2);
            surface_moveto(s, X2 + 1, Y1 - 1);
            surface_lineto(s, X1, Y2);
            break;
        case 'b':
            if (n < 1) break;
            box_corners(c, v, n, X1, Y1, X2, Y2);
            draw_rect(s, X1, Y1, X2, Y2);
            break;
        case 'B': {
            if (n < 1) break;
            box_corners(c, v, n, X1, Y1, X2, Y2);
            const int pts[4][2] = {{X1, Y1}, {X1, Y2}, {X2, Y2}, {X2, Y1}};
            draw_polygon(s, -1, 4, pts, 0);
            break;
        }
        case 'd':
        case 'D': {
            if (n < 1) break;
            box_corners(c, v, n, X1, Y1, X2, Y2);
            int xm = (X1 + X2) / 2, ym = (Y1 + Y2) / 2;
            const int pts[5][2] = {{X1, ym}, {xm, Y2}, {X2, ym}, {xm, Y1}, {X1, ym}};
            if (op == 'D') {
                draw_polygon(s, -1, 4, pts, 0);
            } else {
                surface_moveto(s, pts[0][0], pts[0][1]);
                for (int i = 1; i < 5; ++i)
                    surface_lineto(s, pts[i][0], pts[i][1]);
            }
            break;
        }
        case 'e':
        case 'E': {
            if (n < 1) break;
            int px = x, py = y;
            double r = v[0];
            if (n >= 3) px = c.cx(v[0]), py = c.cy(v[1]), r = v[2];
            long long rad = g * static_cast<long long>(r) / 32;
            if (op == 'e')
                draw_circle(s, px, py, static_cast<int>(rad));
            else
                fill_disc(s, px, py, static_cast<int>(std::min<long long>(rad * rad, 256000001)));
            break;
        }
        case 'g':
        case 'G': {
            double a = n >= 1 && v[0] != 0 ? v[0] * kPi / 180 : size;
            double rad = a * std::fabs(chart->projection.scale);
            if (op == 'g')
                draw_circle(s, x, y, static_cast<int>(std::min(rad, 1e6)));
            else
                fill_disc(s, x, y, static_cast<int>(std::min(rad * rad, 256000001.0)));
            break;
        }
        case 'R':
        case 'r':
            sky_rectangle(c, op == 'r', v, n);
            break;
        case 'f':
        case 'p':
        case 'k': {
            int count = n >= 1 ? static_cast<int>(v[0]) : 0;
            skip_command(p);
            int pts[SYMBOL_MAX_POINTS][2];
            int room = op == 'k' ? SYMBOL_MAX_POINTS - 1 : SYMBOL_MAX_POINTS;
            int kept = 0;
            for (int i = 0; i < count && *p; ++i) {
                double xy[kMaxNumbers];
                int m = read_numbers(p, xy);
                skip_command(p);
                // Points past the buffer are read and cut off.
                if (m >= 2 && kept < room) {
                    pts[kept][0] = c.cx(xy[0]);
                    pts[kept][1] = c.cy(xy[1]);
                    ++kept;
                }
            }
            if (kept == 0) continue;
            if (op == 'f') {
                draw_polygon(s, -1, kept, pts, 0);
            } else {
                if (op == 'k') {
                    pts[kept][0] = pts[0][0];
                    pts[kept][1] = pts[0][1];
                    ++kept;
                }
                surface_moveto(s, pts[0][0], pts[0][1]);
                for (int i = 1; i < kept; ++i)
                    surface_lineto(s, pts[i][0], pts[i][1]);
            }
            continue;
        }
        case 'C':
            if (n >= 1) set_pen_colour(s, static_cast<int>(static_cast<unsigned>(v[0])));
            break;
        case 'c':
            if (n >= 1) set_palette_pen(s, static_cast<int>(v[0]));
            break;
        case 's':
            if (n >= 1 && s->colour >= 0)
                set_pen_colour(s, (s->colour & 0xFFFFFF) | ((static_cast<int>(v[0]) & 0x7F) << 24));
            break;
        default:
            break;
        }
        skip_command(p);
    }
    if (s->colour >= 0) set_pen_colour(s, s->colour & 0xFFFFFF);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Star sizes and dots

void build_star_sizes(DrawSurface* s) {
    free_star_sizes(s);
    int count = std::max(s->star_size_count, 0);
    auto* table = static_cast<int*>(TRACKED_ALLOC(sizeof(int) * (count + 1)));
    if (!table) return;
    double a = std::max(s->star_size_a, 1);
    double b = s->star_size_b;
    double v = a * a * 0.0003141 * 768;
    double ratio = count > 0 && b > 0 ? std::pow(b / a, 2.0 / count) : 1.0;
    for (int i = 0; i <= count; ++i) {
        table[i] = std::max(1, static_cast<int>(std::min(v, 2e9)));
        v *= ratio;
    }
    s->star_sizes = table;
}

void free_star_sizes(DrawSurface* s) {
    if (s->star_sizes) TRACKED_FREE(s->star_sizes);
    s->star_sizes = nullptr;
}

void disc_radius_search(int* dx, int* dy) {
    if (*dx == 0 && *dy == 0) {
        *dx = 1;
        *dy = 0;
        return;
    }
    int a = *dy, b = -*dx; // a quarter turn
    if (a <= 0) {
        *dx = a;
        *dy = b;
        return;
    }
    if (b > 0) std::swap(a, b);
    if (a <= 0 || b < 0 || b > a) {
        *dx = a;
        *dy = b;
        return;
    }
    // First octant (0 <= b <= a): the next point by squared distance.
    long long sq = static_cast<long long>(a) * a + static_cast<long long>(b) * b;
    long long a2 = a + 1;
    for (; a2 * a2 <= sq; ++a2) {
        long long b2 = static_cast<long long>(std::sqrt(static_cast<double>(sq - a2 * a2)));
        while (b2 > 0 && a2 * a2 + b2 * b2 > sq)
            --b2;
        while (a2 * a2 + (b2 + 1) * (b2 + 1) <= sq)
            ++b2;
        if (a2 * a2 + b2 * b2 == sq && b2 <= a2) {
            *dx = static_cast<int>(a2);
            *dy = static_cast<int>(b2);
            return;
        }
    }
    // a2 is now the first value whose square exceeds sq.
    long long best_i = -1, best_j = -1, best = -1;
    for (long long j = a2 / 2; (j - 1) * (j - 1) <= sq; ++j) {
        long long i = 0;
        if (j * j <= sq) {
            i = static_cast<long long>(std::sqrt(static_cast<double>(sq - j * j)));
            while (i * i + j * j <= sq)
                ++i;
            while (i > 0 && (i - 1) * (i - 1) + j * j > sq)
                --i;
        }
        if (i <= j) {
            long long d = i * i + j * j;
            if (best < 0 || d < best) {
                best = d;
                best_i = i;
                best_j = j;
            }
        }
    }
    *dx = static_cast<int>(best_j);
    *dy = static_cast<int>(best_i);
}

static void draw_star_ring(DrawSurface* s, int x, int y, int sq, int n) {
    int r = 0;
    while (static_cast<long long>(r) * r < sq)
        ++r;
    r += 1;
    int colour = palette_colour(n);
    long long err = static_cast<long long>(r - 1) * (r - 1) - sq;
    bool wide = s->font_class == 2;
    for (int j = 0; j <= r; ++j) {
        const int pts[8][2] = {{x + r, y + j}, {x + r, y - j}, {x - r, y + j}, {x - r, y - j},
                               {x + j, y + r}, {x + j, y - r}, {x - j, y + r}, {x - j, y - r}};
        for (const auto& pt : pts)
            plot_pixel(s, pt[0], pt[1], colour);
        if (wide) {
            const int out[8][2] = {{x + r + 1, y + j}, {x + r + 1, y - j}, {x - r - 1, y + j},
                                   {x - r - 1, y - j}, {x + j, y + r + 1}, {x + j, y - r - 1},
                                   {x - j, y + r + 1}, {x - j, y - r - 1}};
            for (const auto& pt : out)
                plot_pixel(s, pt[0], pt[1], colour);
        }
        err += 2 * j + 1;
        while (err > 0 && r > 0) {
            --r;
            err += 1 - 2 * r;
        }
    }
}

static void blend_faint_star(DrawSurface* s, int x, int y, int c, int n) {
    int bg = s->background, pal = palette_colour(n);
    int colour = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int b = (bg >> shift) & 0xFF, p = (pal >> shift) & 0xFF;
        colour |= ((b + ((c * (p - b)) >> 8)) & 0xFF) << shift;
    }
    plot_pixel(s, x, y, colour);
    if (s->star_outline) {
        set_palette_pen(s, s->faint_star_colour);
        int b = bg & 0xFFFFFF;
        plot_pixel(s, x, y - 1, b);
        plot_pixel(s, x, y + 1, b);
        plot_pixel(s, x - 1, y, b);
        plot_pixel(s, x + 1, y, b);
    }
}

void prefetch_star_dot(DrawSurface* s, int x, int y) {
    if (s->dc && !s->ps_file && s->drawing) s->dc->prefetch_pixel(x, y);
}

void plan_star_dots(DrawSurface* s, StarDotPlan* plan) {
    *plan = StarDotPlan{};
    if (!s->star_sizes) build_star_sizes(s);
    const int steps = std::max(s->star_size_count, 0);
    // The one-pixel dot of draw_star_dot below: drawn, on a device, without rings or
    // outlines, and for a plain colour code (no variable-star hole).
    if (!s->star_sizes || s->ps_file || !s->dc || !s->drawing || s->star_outline || s->star_rings || steps > 63)
        return;
    for (int k = 0; k <= steps; ++k) {
        const int v = s->star_sizes[k];
        int g = v / 256;
        if (s->font_class) g *= 3;
        const bool blended = s->colour_count == 256 && s->output_kind == 0 && v < 768;
        if (g / 3 < 3 && !blended) plan->single |= uint64_t{1} << k;
    }
    for (int code = 0; code < kPlannedDotCodes; ++code)
        plan->rgb[code] = palette_colour(s->colour_count == 2 ? 15 : code) & 0xFFFFFF;
    plan->steps = steps;
}

int draw_star_dot(DrawSurface* s, int x, int y, int step, int code) {
    if (!s->star_sizes) build_star_sizes(s);
    if (!s->star_sizes) return 0;
    step = std::clamp(step, 0, std::max(s->star_size_count, 0));
    int v = s->star_sizes[step];
    int g = v / 256;
    if (s->font_class) g *= 3;
    int n = g / 3;

    int p = 0, hole = 0;
    bool variable = false, alternating = false;
    int hi = (code >> 8) & 0xFF;
    if (hi == 0xFF) {
        p = code & 0xFF;
        int k = 1;
        while (k * k < n)
            ++k;
        hole = n - 3 * k;
        variable = hole > 0; // a hole too small leaves an ordinary dot
    } else if (hi == 0) {
        p = code;
    } else {
        int kind = (code >> 12) & 15, sub = (code >> 8) & 15;
        if (kind == 15)
            p = sub == 0 ? 15 : sub == 2 ? 2 : 3;
        else if (sub == 0)
            p = 15;
        else if (kind == 0)
            p = 12;
        else
            p = 15, alternating = true;
    }

    if (s->ps_file) {
        int h = 1;
        while (h * h < 8 * n)
            ++h;
        if (s->drawing)
            std::fprintf(s->ps_file, "%d %d %d %s\n", x, s->height - y, h,
                         variable ? "vstar" : "ostar");
        return h + 1;
    }
    if (!s->dc) return 0;
    if (s->colour_count == 2) p = 15;
    if (s->colour_count == 256 && s->output_kind == 0 && v < 768) {
        blend_faint_star(s, x, y, v / 3, p);
        plot_pixel(s, x, y, -1);
        return 1;
    }
    int pal = palette_colour(p);
    if (s->star_outline && s->drawing) {
        int ring = 0;
        if ((s->display_mode & 1) && colour_red(pal) + colour_green(pal) + colour_blue(pal) > 384)
            ring = 15;
        set_palette_pen(s, ring);
        draw_star_ring(s, x, y, n / 3, ring);
        plot_pixel(s, x, y, -1);
    }
    int count = n;
    int ring_step = 0;
    if (!s->star_rings) {
        if (!variable) {
            if (n < 3) {
                if (s->drawing && x >= 0 && y >= 0 && x < s->width && y < s->height)
                    s->dc->set_pixel(x, y, pal & 0xFFFFFF);
                return 1;
            }
            set_palette_pen(s, p);
            return fill_disc(s, x, y, n / 3);
        }
    } else {
        int m = 1;
        while (m * m < 3 * g)
            ++m;
        ring_step = m * s->star_rings / 4;
        count = n + 4 * ring_step;
    }
    const auto& offsets = spiral(static_cast<size_t>(count) + 1);
    int colour = pal, f = 0, next_ring = s->star_rings ? n : -1, widest = 0;
    for (int i = 0; i <= count; ++i) {
        if (alternating) colour = palette_colour(i % 2 ? 15 : 12);
        if (i == next_ring) {
            f += 50;
            colour = blend_colour(pal, s->background, f);
            next_ring = ring_step > 0 ? next_ring + ring_step : -1;
        }
        if (i == count) colour = blend_colour(pal, s->background, 80 * (g % 3 + 1));
        if (variable) {
            if (i == 0) colour = s->background;
            if (i == hole) colour = pal;
        }
        auto [dx, dy] = offsets[static_cast<size_t>(i)];
        if (s->drawing) plot_pixel(s, x + dx, y + dy, colour & 0xFFFFFF);
        widest = std::max(widest, dx);
    }
    plot_pixel(s, x, y, -1);
    return widest;
}

void draw_crosshair(ChartState* chart, int x, int y) {
    DrawSurface* s = chart->surface;
    if (!s) return;
    if (s->display_mode & 1)
        set_palette_pen(s, 0);
    else
        set_pen_colour(s, chart->colour_words_more[6]);
    // Exclusive-or only on the screen: a printer or a PostScript page gets the plain symbol.
    bool screen = !s->ps_file && s->dc && s->output_kind == 0;
    if (x == -1 && y == -1) {
        x = chart->width_px / 2;
        y = chart->height_px / 2;
    }
    bool pick = false;
    if (x == -1 && y == -2) {
        pick = true;
        x = chart->found.found_x;
        y = chart->height_px - chart->found.found_y;
    }
    char symbol[256] = "";
    if (!config_text(pick ? "PICK_SYMBOL" : "XHAIR_SYMBOL", symbol, sizeof symbol) || !symbol[0])
        std::snprintf(symbol, sizeof symbol, "%s",
                      "m8,0;l32,0;m-8,0;l-32,0;m0,8;l0,32;m0,-8;l0,-32");
    if (screen) set_xor_mode(s, 1);
    draw_symbol(chart, symbol, x, y, 0, 0, 0);
    if (screen) set_xor_mode(s, 0);
}
