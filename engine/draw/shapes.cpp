// Shape primitives of the drawing surface: circles (plain and dashed), half ellipses, filled
// discs, polygons, Gouraud-shaded triangles, the batched pixel writer that turns scattered
// pixels into row runs, palette pixel rows and PostScript image rows. Lines go through
// surface_moveto/surface_lineto and colours through set_pen_colour, so clipping, dashes and
// tint happen there. Pixel coordinates: x right, y (rows) downwards.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/draw/draw_surface.h"
#include "engine/draw/ps_fill.h"
#include "engine/core/heap.h"
#include "platform/gdi.h"
#include "ephemkit/constants.h"

static void draw_dashed_arc(DrawSurface* surface, int cx, int cy, int r, double a0, double a1, int style);

namespace {

int g_sine[33];
bool g_sine_ready = false;

void fill_sine_table() {
    if (g_sine_ready) return;
    for (int j = 0; j <= 32; ++j)
        g_sine[j] = static_cast<int>(0.5 + 256 * std::sin(j * kPi / 32));
    g_sine_ready = true;
}

// The outline directions at which the label gaps sample an ellipse, worked out once: a label
// is placed for every object drawn, and the same doubles come out as from computing them.
constexpr int kOutlineSteps = 720;
struct OutlineDirections {
    double cos_f[kOutlineSteps], sin_f[kOutlineSteps];
};
const OutlineDirections& outline_directions() {
    static const OutlineDirections table = [] {
        OutlineDirections t;
        for (int i = 0; i < kOutlineSteps; ++i) {
            const double f = 2 * kPi * i / kOutlineSteps;
            t.cos_f[i] = std::cos(f);
            t.sin_f[i] = std::sin(f);
        }
        return t;
    }();
    return table;
}

// Step masks of dashed arcs by pen style; styles past 5 have no table entry of their own:
// inside-frame draws solid, the others every other step like a dash.
int arc_mask(int style) {
    static const int mask[6] = {0xFFFF, 1, 2, 1, 1, 0};
    if (style >= 0 && style < 6) return mask[style];
    return style == PEN_INSIDE_FRAME ? 0xFFFF : 1;
}

// The pixel batch: (x, y, colour word) triples in a heap block, flushed as row runs.
constexpr int kBatchCapacity = 1024;
int* g_batch = nullptr;
int g_batch_count = 0;

void flush_batch(DrawSurface* s) {
    int n = g_batch_count;
    int* e = g_batch;
    // Shell sort by row, larger y first, then by x.
    static const int gaps[6] = {364, 121, 40, 13, 4, 1};
    for (int gap : gaps) {
        for (int i = gap; i < n; ++i) {
            int t0 = e[3 * i], t1 = e[3 * i + 1], t2 = e[3 * i + 2];
            int j = i;
            while (j >= gap) {
                int k = j - gap;
                int ky = e[3 * k + 1];
                if (!(t1 > ky || (t1 == ky && t0 < e[3 * k]))) break;
                e[3 * j] = e[3 * k];
                e[3 * j + 1] = e[3 * k + 1];
                e[3 * j + 2] = e[3 * k + 2];
                j = k;
            }
            e[3 * j] = t0;
            e[3 * j + 1] = t1;
            e[3 * j + 2] = t2;
        }
    }
    unsigned char row[32 * 3];
    int i = 0;
    while (i < n) {
        int x0 = e[3 * i], y = e[3 * i + 1];
        int len = 0;
        while (i + len < n && len < 32 && e[3 * (i + len) + 1] == y &&
               e[3 * (i + len)] == x0 + len) {
            int c = e[3 * (i + len) + 2];
            row[3 * len] = static_cast<unsigned char>(colour_red(c));
            row[3 * len + 1] = static_cast<unsigned char>(colour_green(c));
            row[3 * len + 2] = static_cast<unsigned char>(colour_blue(c));
            ++len;
        }
        draw_rgb_row(s, x0, y, len, row);
        i += len;
    }
    g_batch_count = 0;
}

int channel(int word, int ch) {
    return (word >> (8 * ch)) & 0xFF;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void draw_circle(DrawSurface* s, int x, int y, int r) {
    if (s->ps_file) {
        std::fprintf(s->ps_file, "%d %d %d circle\n", x, s->height - y, r);
        return;
    }
    if (!s->dc) return;
    int word = s->colour;
    if (word >= 0 && word <= 0xFFFFFF) {
        draw_half_ellipse(s, x, y, r, 0, 256);
        draw_half_ellipse(s, x, y, r, 0, -256);
        return;
    }
    if (r <= 0) return;
    set_pen_colour(s, word & 0xFFFFFF);
    int style = colour_style(word);
    for (int q = 0; q < 4; ++q)
        draw_dashed_arc(s, x, y, r, q * kPi / 2, (q + 1) * kPi / 2, style);
    set_pen_colour(s, word);
}

static void draw_dashed_arc(DrawSurface* s, int cx, int cy, int r, double a0, double a1, int style) {
    struct Piece {
        double a0, a1;
    };
    Piece stack[20];
    int depth = 0;
    stack[depth++] = {a0, a1};
    int mask = arc_mask(style);
    auto outcode = [s](double x, double y) {
        int code = 0;
        if (x < 0) code |= 1;
        if (y < 0) code |= 2;
        if (static_cast<int>(x) > s->width) code |= 4;
        if (static_cast<int>(y) > s->height) code |= 8;
        return code;
    };
    while (depth > 0) {
        Piece p = stack[--depth];
        double x0 = cx + r * std::cos(p.a0), y0 = cy + r * std::sin(p.a0);
        double x1 = cx + r * std::cos(p.a1), y1 = cy + r * std::sin(p.a1);
        if (outcode(x0, y0) & outcode(x1, y1)) continue;
        int n = static_cast<int>((p.a1 - p.a0) * r);
        if (n > 100) {
            if (depth + 2 > 20) return;
            double mid = (p.a0 + p.a1) / 2;
            stack[depth++] = {mid, p.a1};
            stack[depth++] = {p.a0, mid};
            continue;
        }
        int steps = 4 * (n / 20) + 4;
        double da = (p.a1 - p.a0) / steps;
        double cd = std::cos(da), sd = std::sin(da);
        double vx = r * std::cos(p.a0), vy = r * std::sin(p.a0);
        for (int i = 0; i < steps; ++i) {
            int px = cx + static_cast<int>(vx), py = cy + static_cast<int>(vy);
            if (i & mask)
                surface_lineto(s, px, py);
            else
                surface_moveto(s, px, py);
            double nx = vx * cd - vy * sd;
            vy = vx * sd + vy * cd;
            vx = nx;
        }
    }
}

LabelGaps ellipse_label_gaps(int ax, int ay, int e, int at_least) {
    // The outline's points are cos(f) (ax, ay) + sin(f) (ay, -ax) e / 256. A corner slot's
    // box (say right of and above the point: x >= g, -y >= g) stays clear while every point
    // has dx < g or -dy < g; a side slot's box while every point lies short of its side.
    // Sampled finely enough for gaps within a pixel on any chart-sized ellipse.
    const double r = std::abs(e) / 256.0;
    double right = 0, left = 0, up = 0, down = 0;
    double corner[4] = {0, 0, 0, 0}; // right-up, right-down, left-up, left-down
    const OutlineDirections& d = outline_directions();
    for (int i = 0; i < kOutlineSteps; ++i) {
        const double dx = d.cos_f[i] * ax + d.sin_f[i] * ay * r;
        const double dy = d.cos_f[i] * ay - d.sin_f[i] * ax * r;
        right = std::max(right, dx);
        left = std::max(left, -dx);
        up = std::max(up, -dy);
        down = std::max(down, dy);
        corner[0] = std::max(corner[0], std::min(dx, -dy));
        corner[1] = std::max(corner[1], std::min(dx, dy));
        corner[2] = std::max(corner[2], std::min(-dx, -dy));
        corner[3] = std::max(corner[3], std::min(-dx, dy));
    }
    auto px = [at_least](double v) { return std::max(at_least, static_cast<int>(std::ceil(v))); };
    LabelGaps g;
    // Slots: 0 right above, 1 right, 2 right below, 3 above, 4 below, 5 left above, 6 left,
    // 7 left below.
    const double slot_gaps[8][2] = {{corner[0], corner[0]}, {right, 0},  {corner[1], corner[1]},
                                    {0, up},                {0, down},   {corner[2], corner[2]},
                                    {left, 0},              {corner[3], corner[3]}};
    for (int k = 0; k < 8; ++k) {
        g.gap[k][0] = px(slot_gaps[k][0]);
        g.gap[k][1] = px(slot_gaps[k][1]);
    }
    g.shaped = true;
    g.ax = ax;
    g.ay = ay;
    g.e = e;
    g.at_least = at_least;
    return g;
}

void fit_label_sides(LabelGaps& g, int w, int h) {
    if (!g.shaped) return;
    const double r = std::abs(g.e) / 256.0;
    // Beside the point only the outline within the box's rows (right, left) or columns
    // (above, below) counts; one pixel more on each side keeps the box off the line.
    const double half_h = h / 2.0 + 1, half_w = w / 2.0 + 1;
    double right = 0, left = 0, up = 0, down = 0;
    auto px = [&g](double v) { return std::max(g.at_least, static_cast<int>(std::ceil(v))); };
    if (std::abs(g.e) == 256 && (g.ax == 0 || g.ay == 0)) {
        // A circle given along an axis: its samples at 0, 90, 180 and 270 degrees reach the
        // radius exactly and lie within any box's rows and columns, so every side is the radius.
        const int radius = px(std::abs(g.ax) + std::abs(g.ay));
        g.gap[1][0] = g.gap[6][0] = g.gap[3][1] = g.gap[4][1] = radius;
        return;
    }
    const OutlineDirections& d = outline_directions();
    for (int i = 0; i < kOutlineSteps; ++i) {
        const double dx = d.cos_f[i] * g.ax + d.sin_f[i] * g.ay * r;
        const double dy = d.cos_f[i] * g.ay - d.sin_f[i] * g.ax * r;
        if (std::fabs(dy) <= half_h) {
            right = std::max(right, dx);
            left = std::max(left, -dx);
        }
        if (std::fabs(dx) <= half_w) {
            up = std::max(up, -dy);
            down = std::max(down, dy);
        }
    }
    g.gap[1][0] = px(right);
    g.gap[6][0] = px(left);
    g.gap[3][1] = px(up);
    g.gap[4][1] = px(down);
}

void draw_half_ellipse(DrawSurface* s, int cx, int cy, int ax, int ay, int e) {
    // Semi-axis (ax, ay) in pixels (rows down); the other semi-axis is (ay, -ax) e / 256, so
    // e = 256 bends the curve toward decreasing rows.
    fill_sine_table();
    int size = std::abs(ax) + std::abs(ay);
    int k = 0;
    while (k < 15 && size > (4 << k))
        ++k;
    if (k <= 4) {
        int step = 16 >> k;
        int px = 0, py = 0;
        for (int f = 0; f <= 32; f += step) {
            long long l = g_sine[f];
            long long m = f <= 16 ? g_sine[16 - f] : -g_sine[f - 16];
            int x =
                cx + static_cast<int>((static_cast<long long>(ay) * e * l + m * ax * 256) >> 16);
            int y =
                cy + static_cast<int>((m * ay * 256 - static_cast<long long>(ax) * e * l) >> 16);
            if (f == 0) {
                surface_moveto(s, x, y);
            } else if (x != px || y != py) {
                surface_lineto(s, x, y);
            }
            px = x;
            py = y;
        }
        return;
    }
    int n = 1 << k;
    double da = kPi / n, cd = std::cos(da), sd = std::sin(da);
    double c = 1, sn = 0;
    double bx = ay * e / 256.0, by = ax * e / 256.0;
    for (int j = 0; j <= n; ++j) {
        int x = cx + static_cast<int>(ax * c + bx * sn);
        int y = cy + static_cast<int>(ay * c - by * sn);
        if (j == 0)
            surface_moveto(s, x, y);
        else
            surface_lineto(s, x, y);
        double nc = c * cd - sn * sd;
        sn = sn * cd + c * sd;
        c = nc;
    }
}

int fill_disc(DrawSurface* s, int cx, int cy, int sq) {
    if (sq > 256000000) return -1;
    int r = 1;
    while (static_cast<long long>(r) * r < sq)
        ++r;
    if (r > 1) {
        // Start near the root: the loop above only corrects the last step.
        r = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(sq))) - 1);
        while (static_cast<long long>(r) * r < sq)
            ++r;
    }
    int n = r - 1;
    bool draw = s->drawing != 0;
    // A disc wholly on a device surface in a plain pen needs no clipping or dashing: its rows
    // go to the device directly.
    DeviceContext* direct = nullptr;
    if (draw && !s->ps_file && s->dc && s->colour >= 0 && (s->colour & 0x7F000000) == 0 &&
        cx - r >= 0 && cy - r >= 0 && cx + r <= s->width && cy + r <= s->height)
        direct = s->dc;
    auto span = [s, direct](int x0, int x1, int y) {
        if (direct) {
            direct->move_to(x0, y);
            direct->line_to(x1, y);
        } else {
            surface_moveto(s, x0, y);
            surface_lineto(s, x1, y);
        }
    };
    if (draw) span(cx - n, cx + r, cy);
    long long d = static_cast<long long>(n) * n - sq;
    for (int k = 1; n > 0; ++k) {
        d += 2 * k - 1;
        while (d > 0 && n > 0) {
            d += 1 - 2 * n;
            --n;
        }
        if (draw) {
            span(cx - n, cx + n + 1, cy - k);
            span(cx - n, cx + n + 1, cy + k);
        }
    }
    return r;
}

int polygon_bounds(const DrawSurface* s, int count, const int points[][2], int* min_x, int* min_y,
                   int* max_x, int* max_y) {
    if (count <= 0) return 1;
    int x0 = points[0][0], x1 = x0, y0 = points[0][1], y1 = y0;
    for (int i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i][0]);
        x1 = std::max(x1, points[i][0]);
        y0 = std::min(y0, points[i][1]);
        y1 = std::max(y1, points[i][1]);
    }
    if (min_x) *min_x = x0;
    if (min_y) *min_y = y0;
    if (max_x) *max_x = x1;
    if (max_y) *max_y = y1;
    return y0 > s->height || y1 < 0 || x0 > s->width || x1 < 0;
}

std::vector<std::vector<std::pair<int, int>>> polygon_rings(int count, const int points[][2]) {
    // A polygon with holes comes as one closed walk whose rings are joined by bridges, each
    // bridge walked out and back. The rings are what is left of the walk's edges once every
    // edge walked both ways (and every edge of no length) is taken out: each point then has
    // as many edges leaving it as reaching it, so the rest falls into closed loops, followed
    // in the walk's order.
    using Point = std::pair<int, int>;
    struct Edge {
        Point from, to;
        bool used = false;
    };
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Point a{points[i][0], points[i][1]};
        const Point b{points[(i + 1) % count][0], points[(i + 1) % count][1]};
        if (a != b) edges.push_back({a, b});
    }
    // Cancel each edge against one walked the other way (pairs found through a sorted index).
    std::vector<size_t> order(edges.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [&edges](size_t i) { return std::make_pair(edges[i].from, edges[i].to); };
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    for (size_t i = 0; i < edges.size(); ++i) {
        if (edges[i].used) continue;
        const auto wanted = std::make_pair(edges[i].to, edges[i].from);
        auto at = std::lower_bound(order.begin(), order.end(), wanted,
                                   [&](size_t e, const std::pair<Point, Point>& k) { return key(e) < k; });
        for (; at != order.end() && key(*at) == wanted; ++at)
            if (!edges[*at].used && *at != i) {
                edges[*at].used = true;
                edges[i].used = true;
                break;
            }
    }
    // The edges leaving each point, in the walk's order.
    std::vector<size_t> by_start;
    for (size_t i = 0; i < edges.size(); ++i)
        if (!edges[i].used) by_start.push_back(i);
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&edges](size_t a, size_t b) { return edges[a].from < edges[b].from; });
    auto next_from = [&](const Point& p, size_t after) -> size_t {
        auto lo = std::lower_bound(by_start.begin(), by_start.end(), p,
                                   [&edges](size_t e, const Point& q) { return edges[e].from < q; });
        size_t fallback = edges.size();
        for (; lo != by_start.end() && edges[*lo].from == p; ++lo) {
            if (edges[*lo].used) continue;
            if (*lo > after) return *lo;
            if (fallback == edges.size()) fallback = *lo;
        }
        return fallback;
    };
    std::vector<std::vector<Point>> rings;
    for (size_t start = 0; start < edges.size(); ++start) {
        if (edges[start].used) continue;
        std::vector<Point> ring;
        size_t e = start;
        while (e < edges.size() && !edges[e].used) {
            edges[e].used = true;
            ring.push_back(edges[e].from);
            if (edges[e].to == edges[start].from) break;
            e = next_from(edges[e].to, e);
        }
        if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    return rings;
}

void write_ps_fill_rings(FILE* out, int height, int count, const int points[][2]) {
    // Each ring its own subpath: a bridge between two rings, walked out and back, is an
    // outline of no width that the even-odd fill leaves unpainted, a white hairline across
    // the Milky Way on paper. The outline is then stroked in the fill colour, a hair wide,
    // over the seam that an antialiasing viewer shows where two fills meet edge to edge.
    const auto rings = polygon_rings(count, points);
    if (rings.empty()) return;
    std::fputs("newpath\n", out);
    for (const auto& ring : rings) {
        std::fprintf(out, "%d %d moveto\n", ring[0].first, height - ring[0].second);
        for (size_t i = 1; i < ring.size(); ++i)
            std::fprintf(out, "%d %d lineto\n", ring[i].first, height - ring[i].second);
        std::fputs("closepath\n", out);
    }
    std::fputs("gsave fill grestore gsave [] 0 setdash 0.5 setlinewidth stroke grestore newpath\n", out);
}

void draw_polygon(DrawSurface* s, int colour, int count, const int points[][2], int outline) {
    int bx0, by0, bx1, by1;
    if (polygon_bounds(s, count, points, &bx0, &by0, &bx1, &by1)) return;
    if (s->ps_file) {
        FILE* out = s->ps_file;
        if (colour >= 0) {
            if (s->colour_count == 2) {
                // A grey level of its own here, not the black-or-white background rule.
                int grey = static_cast<int>((colour & 0xFF) * 0x010101u) | (colour & 0xFF000000);
                s->colour_count = 16;
                ps_set_colour(s, grey);
                s->colour_count = 2;
            } else {
                ps_set_colour(s, colour);
            }
        }
        if (outline) {
            std::fprintf(out, "%d %d moveto\n", points[0][0], s->height - points[0][1]);
            for (int i = 1; i < count; ++i)
                std::fprintf(out, "%d %d lineto\n", points[i][0], s->height - points[i][1]);
            std::fputs("closepath stroke\n", out);
        } else {
            write_ps_fill_rings(out, s->height, count, points);
        }
        set_pen_colour(s, s->contrast);
        return;
    }
    if (!s->dc) return;
    int rgb;
    if (colour == -1) {
        rgb = s->colour & 0xFFFFFF;
    } else {
        rgb = colour;
        if (s->colour_count == 2)
            rgb = static_cast<int>((rgb & 0xFF) * 0x010101u);
        else if ((s->display_mode & 2) && colour >= 0)
            rgb = tint_colour(s->tint, rgb);
        rgb &= 0xFFFFFF;
    }
    // A device that had no pen or brush selected gets a stock one back, so that the pen or
    // brush made here is never left selected after it is deleted.
    if (outline) {
        GdiPen* pen = gdi_create_pen(GDI_PEN_SOLID, 1, rgb);
        GdiPen* old_pen = s->dc->select_pen(pen);
        GdiBrush* old_brush = s->dc->select_brush(gdi_hollow_brush());
        s->dc->polyline(points, count);
        s->dc->select_pen(old_pen ? old_pen : gdi_null_pen());
        s->dc->select_brush(old_brush ? old_brush : gdi_hollow_brush());
        gdi_delete_pen(pen);
    } else {
        GdiBrush* brush = gdi_create_solid_brush(rgb);
        GdiPen* old_pen = s->dc->select_pen(gdi_null_pen());
        GdiBrush* old_brush = s->dc->select_brush(brush);
        s->dc->polygon(points, count);
        s->dc->select_pen(old_pen ? old_pen : gdi_null_pen());
        s->dc->select_brush(old_brush ? old_brush : gdi_hollow_brush());
        gdi_delete_brush(brush);
    }
}

void shaded_span(DrawSurface* s, int y, int xa, int xb, int colour_a, int colour_b) {
    int from = xa, to = xb, ca = colour_a, cb = colour_b;
    if (xb < xa) {
        from = xb;
        to = xa;
        ca = colour_b;
        cb = colour_a;
    }
    if (from == to || to <= 0 || from >= s->width) return;
    int w = to - from;
    int v[3], delta[3], e[3];
    for (int ch = 0; ch < 3; ++ch) {
        v[ch] = channel(ca, ch);
        delta[ch] = channel(cb, ch) - v[ch];
        e[ch] = delta[ch] / 2;
    }
    if (from < 0) {
        for (int ch = 0; ch < 3; ++ch)
            v[ch] += -from * delta[ch] / w;
        from = 0;
    }
    to = std::min(to, s->width);
    unsigned char row[300];
    int count = 0, chunk_x = from;
    for (int x = from; x < to; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
            e[ch] += delta[ch];
            while (e[ch] > w) {
                ++v[ch];
                e[ch] -= w;
            }
            while (e[ch] < -w) {
                --v[ch];
                e[ch] += w;
            }
            row[3 * count + ch] = static_cast<unsigned char>(std::clamp(v[ch], 0, 255));
        }
        if (++count == 100) {
            draw_rgb_row(s, chunk_x, y, count, row);
            chunk_x = x + 1;
            count = 0;
        }
    }
    if (count > 0) draw_rgb_row(s, chunk_x, y, count, row);
}

void draw_shaded_triangle(DrawSurface* s, const int colours[3], const int points[3][2]) {
    int min_x, min_y, max_x, max_y;
    if (polygon_bounds(s, 3, points, &min_x, &min_y, &max_x, &max_y)) return;
    int px[4] = {points[0][0], points[1][0], points[2][0], points[0][0]};
    int py[4] = {points[0][1], points[1][1], points[2][1], points[0][1]};
    int pc[4] = {colours[0], colours[1], colours[2], colours[0]};
    int y_end = std::min(max_y, s->height);
    for (int y = std::max(min_y, 0); y < y_end; ++y) {
        int xs[3], cs[3], found = 0;
        for (int i = 0; i < 3; ++i) {
            int y1 = py[i], y2 = py[i + 1];
            if (!((y1 <= y && y < y2) || (y2 <= y && y < y1))) continue;
            int lo = y1 <= y2 ? i : i + 1, hi = y1 <= y2 ? i + 1 : i;
            long long x =
                px[lo] + static_cast<long long>(px[hi] - px[lo]) * (y - py[lo]) / (py[hi] - py[lo]);
            int c = 0;
            for (int ch = 0; ch < 3; ++ch) {
                int c1 = channel(pc[i], ch), c2 = channel(pc[i + 1], ch);
                int v = c1 + (c2 - c1) * (y - y1) / (y2 - y1);
                c |= (v & 0xFF) << (8 * ch);
            }
            if (found < 3) {
                xs[found] = static_cast<int>(x);
                cs[found] = c;
            }
            ++found;
        }
        if (found == 2) shaded_span(s, y, xs[0], xs[1], cs[0], cs[1]);
    }
}

int side_of_line(const double p[2], const double a[2], const double b[2]) {
    double dx = a[0] - p[0], dy = a[1] - p[1];
    double cross = (b[0] - a[0]) * dy - (b[1] - a[1]) * dx;
    bool pos = cross >= 0;
    if (dx >= 0 && dy >= 0) return pos ? 2 : 32;
    if (dx < 0 && dy >= 0) return pos ? 34 : 0;
    if (dx < 0 && dy < 0) return pos ? 32 : 2;
    return pos ? 0 : 34;
}

void plot_pixel(DrawSurface* s, int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= s->width || y >= s->height) return;
    if ((colour < 0 || g_batch_count == kBatchCapacity) && g_batch_count > 0) {
        if (colour >= -1)
            flush_batch(s);
        else
            g_batch_count = 0;
    }
    if (colour == -2) {
        if (g_batch) TRACKED_FREE(g_batch);
        g_batch = nullptr;
        g_batch_count = 0;
        return;
    }
    if (colour < 0) return;
    if (!g_batch) {
        g_batch = static_cast<int*>(TRACKED_ALLOC(0x3000));
        if (!g_batch) return;
    }
    int* e = g_batch + 3 * g_batch_count++;
    e[0] = x;
    e[1] = y;
    e[2] = colour;
}

void draw_pixel_row(DrawSurface* s, int x, int y, int count, unsigned char indices[]) {
    if (s->ps_file || !s->dc || count <= 0) return;
    if (s->colour_count > 2) {
        for (int i = 0; i < count; ++i)
            s->dc->set_pixel(x + i, y, palette_colour(indices[i]) & 0xFFFFFF);
        return;
    }
    // One-bit row, most significant bit first, a set bit for index 0, padded to an even byte
    // count. Built beside the indices (a one-pixel row has no room for the padding) and then
    // copied back over them as far as they reach.
    int bytes = ((count + 7) / 8 + 1) & ~1;
    std::vector<uint8_t> bits(static_cast<size_t>(bytes), 0);
    for (int i = 0; i < count; ++i)
        if (indices[i] == 0)
            bits[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
    std::copy_n(bits.begin(), std::min(bytes, count), indices);
    s->dc->blit_mono(x, y, count, 1, bits.data(), bytes,
                     (s->text_flags & 1) ? GDI_ROP_XOR : GDI_ROP_COPY);
}

void tint_pixel_row(unsigned char rgb[], int count, int tint) {
    for (int i = 0; i < count; ++i) {
        unsigned char* p = rgb + 3 * i;
        int m = std::max({p[0], p[1], p[2]});
        for (int ch = 0; ch < 3; ++ch)
            p[ch] = static_cast<unsigned char>((channel(tint, ch) * m) >> 8);
    }
}

void ps_image_header(DrawSurface* s, int x, int y, int count, int bits) {
    FILE* out = s->ps_file;
    if (!out) return;
    std::fprintf(out, "gsave\n%d %d translate\n", x, s->height - y);
    std::fprintf(out, "%d 1 scale\n", count);
    std::fprintf(out, "%d 1 %d [%d 0 0 1 0 0] {<", count, bits, count);
}

void ps_colour_image(DrawSurface* s, int x, int y, int count, const unsigned char rgb[]) {
    FILE* out = s->ps_file;
    if (count <= 0 || !out) return;
    ps_image_header(s, x, y, count, 8);
    for (int ch = 0; ch < 3; ++ch) {
        if (ch > 0) std::fputs(">}\n {<", out);
        for (int i = 0; i < count; ++i) {
            if (i % 30 == 0) std::fputc('\n', out);
            std::fprintf(out, "%02x", rgb[3 * i + ch]);
        }
    }
    std::fputs("\n>} true 3 colorimage\ngrestore\n", out);
}
