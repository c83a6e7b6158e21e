// The label queue and the cursor pick tests. Layers queue object labels while they draw; each
// label takes the first of eight positions around its point that stays on the surface and
// clear of earlier labels, and the queue draws them all at the end of the redraw. In a pick
// pass the layers test their objects against the cursor; the nearest one ends in the chart's
// FoundObject.
//
// Pixel rows count downwards; FoundObject's cursor_y and found_y count upwards from the
// chart's bottom edge (chart height minus the row).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/arena.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"

namespace {

constexpr int kSlotMovingPass = -9998; // queued during the moving-object pass
constexpr int kSlotReserved = -9999;   // a reserved box

struct LabelRecord {
    LabelRecord* next; // older record
    int16_t left, top, right, bottom;
    int colour;
    int slot;     // 0..7, kSlotMovingPass or kSlotReserved
    int position; // the slot the box was placed at (also for moving-pass labels)
    int text_mode, transparency, pass_bits, text_flags;
    char text[LABEL_TEXT_MAX + 1];
};

// The queue of the redraw under way (charts never draw at the same time).
StackallArena* g_arena = nullptr;
LabelRecord* g_labels = nullptr;
double g_tie = 0; // tie accumulator of the pick tests

const int kSlotAlign[8] = {32, 16, 0, 33, 1, 34, 18, 2};

// The blocking records (labels and reserved boxes, not moving-pass labels) filed by grid
// cell, so that a trial box is tested only against its neighbourhood. The grid is sized by
// the surface when the queue starts; boxes beyond it are filed in its edge cells.
constexpr int kCellSize = 64;
struct LabelGrid {
    int cols = 0, rows = 0;
    std::vector<std::vector<const LabelRecord*>> cells;
    void reset(int width, int height) {
        cols = std::max(1, (width + kCellSize - 1) / kCellSize);
        rows = std::max(1, (height + kCellSize - 1) / kCellSize);
        cells.assign(static_cast<size_t>(cols) * rows, {});
    }
    void clear() {
        cols = rows = 0;
        cells.clear();
    }
    int col(long x) const {
        return static_cast<int>(std::clamp<long>(x / kCellSize - (x < 0), 0, cols - 1));
    }
    int row(long y) const {
        return static_cast<int>(std::clamp<long>(y / kCellSize - (y < 0), 0, rows - 1));
    }
    void add(const LabelRecord* r) {
        if (cols == 0) return;
        for (int cy = row(r->top); cy <= row(r->bottom); ++cy)
            for (int cx = col(r->left); cx <= col(r->right); ++cx)
                cells[static_cast<size_t>(cy) * cols + cx].push_back(r);
    }
};
LabelGrid g_grid;

int16_t clamp16(long v) {
    return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
}

// The configuration key TEXT_DEBUG: the code of its first character (bit 0 circles the
// anchors of the labels, bit 1 outlines their boxes).
int text_debug_bits() {
    const char* v = get_config("TEXT_DEBUG");
    return v ? static_cast<unsigned char>(v[0]) : 0;
}

void start_queue(const DrawSurface* s) {
    if (g_arena) return;
    g_arena = stackall_create(2000);
    g_grid.reset(s->width, s->height);
}

LabelRecord* new_record() {
    if (!g_arena) return nullptr;
    auto* r = static_cast<LabelRecord*>(stackall_alloc(g_arena, sizeof(LabelRecord)));
    if (!r) return nullptr;
    std::memset(r, 0, sizeof *r);
    return r;
}

void free_queue() {
    if (g_arena) stackall_free(g_arena);
    g_arena = nullptr;
    g_labels = nullptr;
    g_grid.clear();
}

void flush_queue(DrawSurface* s) {
    int mode = s->text_mode, transparent = s->text_transparent, pass = s->pass_bits;
    int flags = s->text_flags, align = s->align;
    int debug = text_debug_bits();
    for (LabelRecord* r = g_labels; r; r = r->next) {
        if (r->slot == kSlotReserved || !r->text[0]) continue;
        s->text_mode = r->text_mode;
        s->text_transparent = r->transparency;
        s->pass_bits = r->pass_bits;
        set_text_background(s, r->text_flags);
        int x = r->left, y = r->top;
        s->align = 0;
        if (s->ps_file) {
            int code = kSlotAlign[std::clamp(r->position, 0, 7)];
            s->align = code;
            x = (code & 2) ? r->right : (code & 1) ? (r->left + r->right) / 2 : r->left;
            y = (code & 32) ? r->bottom : (code & 16) ? (r->top + r->bottom) / 2 : r->top;
        }
        // A queued colour of -1 or -2 would be a font command to draw_text; such labels
        // take the contrast colour.
        draw_text(s, r->text, x, y, r->colour >= 0 ? r->colour : s->contrast);
        r->text[0] = 0;
        if (debug & 1) draw_circle(s, x, y, 10);
        if (debug & 2) draw_rect(s, r->left, r->top, r->right, r->bottom);
    }
    s->text_mode = mode;
    s->text_transparent = transparent;
    s->pass_bits = pass;
    set_text_background(s, flags);
    s->align = align;
}

} // namespace

int label_collides(DrawSurface* s) {
    int left = s->text_box[0], top = s->text_box[1], right = s->text_box[2],
        bottom = s->text_box[3];
    if (left < 0 || right > s->width || top < 0 || bottom > s->height) return 1;
    int cw = s->char_width;
    if (g_grid.cols == 0) return 0;
    for (int cy = g_grid.row(top); cy <= g_grid.row(bottom); ++cy)
        for (int cx = g_grid.col(static_cast<long>(left) - cw);
             cx <= g_grid.col(static_cast<long>(right) + cw); ++cx)
            for (const LabelRecord* r : g_grid.cells[static_cast<size_t>(cy) * g_grid.cols + cx])
                if (left < r->right + cw && top < r->bottom && right > r->left - cw &&
                    bottom > r->top)
                    return 1;
    return 0;
}

namespace {
int queue_label(DrawSurface* s, const char* text, int x, int y, int colour, const LabelGaps& gaps, bool first_only);
}

int place_label(DrawSurface* s, const char* text, int x, int y, int colour, int gap_x, int gap_y) {
    if (text) {
        LabelGaps gaps;
        for (auto& g : gaps.gap) {
            g[0] = gap_x;
            g[1] = gap_y;
        }
        return queue_label(s, text, x, y, colour, gaps, gap_x == -1);
    }
    if (colour == -1) {
        flush_queue(s);
        return 0;
    }
    if (colour <= 0) {
        free_queue();
        return 0;
    }
    start_queue(s);
    LabelRecord* r = new_record();
    if (!r) return 0;
    r->left = clamp16(x);
    r->top = clamp16(y);
    r->right = clamp16(gap_x);
    r->bottom = clamp16(gap_y);
    r->colour = colour;
    r->slot = kSlotReserved;
    r->next = g_labels;
    g_labels = r;
    g_grid.add(r);
    return 1;
}

int place_label_around(DrawSurface* s, const char* text, int x, int y, int colour, const LabelGaps& gaps) {
    return text ? queue_label(s, text, x, y, colour, gaps, false) : 0;
}

namespace {
int queue_label(DrawSurface* s, const char* text, int x, int y, int colour, const LabelGaps& gaps, bool first_only) {
    start_queue(s);
    int align = s->align, measuring = s->measuring;
    s->align = 0;
    int w = 0, h = 0;
    measure_text(s, text, &w, &h);
    int first = 0;
    if (s->preferred_label_slot >= 0 && s->preferred_label_slot <= 63)
        for (int i = 0; i < 8; ++i)
            if (kSlotAlign[i] == s->preferred_label_slot) first = i;
    int result = 0;
    LabelGaps fitted = gaps;
    fit_label_sides(fitted, w, h);
    int tries = first_only ? 1 : 8;
    for (int t = 0; t < tries; ++t) {
        int slot = t == 0 ? first : (t == first ? 0 : t);
        const int gap_x = fitted.gap[slot][0], gap_y = fitted.gap[slot][1];
        long left, bottom;
        if (slot <= 2)
            left = static_cast<long>(x) + gap_x;
        else if (slot <= 4)
            left = x - w / 2;
        else
            left = static_cast<long>(x) - w - gap_x;
        if (slot == 0 || slot == 3 || slot == 5)
            bottom = static_cast<long>(y) - gap_y;
        else if (slot == 1 || slot == 6)
            bottom = y + h / 2;
        else
            bottom = static_cast<long>(y) + gap_y + h;
        s->text_box[0] = clamp16(left);
        s->text_box[1] = clamp16(bottom - h);
        s->text_box[2] = clamp16(left + w);
        s->text_box[3] = clamp16(bottom);
        if (label_collides(s)) continue;
        LabelRecord* r = new_record();
        if (!r) break;
        r->left = s->text_box[0];
        r->top = s->text_box[1];
        r->right = s->text_box[2];
        r->bottom = s->text_box[3];
        r->colour = colour;
        r->slot = (s->pass_bits & 2) ? kSlotMovingPass : slot;
        r->position = slot;
        r->text_mode = s->text_mode;
        r->transparency = s->text_transparent;
        r->pass_bits = s->pass_bits;
        r->text_flags = s->text_flags;
        // Label texts are kept to a fixed length; longer ones are cut.
        std::strncpy(r->text, text, LABEL_TEXT_MAX);
        r->text[LABEL_TEXT_MAX] = 0;
        r->next = g_labels;
        g_labels = r;
        if (r->slot != kSlotMovingPass) g_grid.add(r);
        result = 1;
        break;
    }
    if (first_only) result = 1;
    s->align = align;
    s->measuring = measuring;
    return result;
}
} // namespace

int place_label_palette(DrawSurface* s, const char* text, int x, int y, int n, int gap_x,
                        int gap_y) {
    return place_label(s, text, x, y, n >= 0 ? palette_colour(n) : n, gap_x, gap_y);
}

void drop_labels_near(int x, int y, int r) {
    for (LabelRecord* p = g_labels; p; p = p->next) {
        if (p->slot == kSlotReserved) continue;
        auto near = [x, y, r](int px, int py) {
            long dx = px - x, dy = py - y;
            return std::labs(dx) < r && std::labs(dy) < r &&
                   dx * dx + dy * dy < static_cast<long>(r) * r;
        };
        if (near(p->left, p->top) || near(p->right, p->bottom)) p->text[0] = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Pick tests

int pixel_distance(int dx, int dy) {
    if (dx < -32700 || dx > 32700 || dy < -32700 || dy > 32700) return 32700;
    long long sum = static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy;
    int root = 0;
    for (int bit = 0x4000; bit; bit >>= 1) {
        long long t = root | bit;
        if (t * t <= sum) root = static_cast<int>(t);
    }
    return root;
}

int nearest_on_segment(int px, int py, int ax, int ay, int bx, int by, int* nx, int* ny) {
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    double fx, fy;
    if (t <= 0) {
        fx = ax;
        fy = ay;
    } else if (t >= 1) {
        fx = bx;
        fy = by;
    } else {
        fx = ax + t * dx;
        fy = ay + t * dy;
    }
    if (nx) *nx = static_cast<int>(fx);
    if (ny) *ny = static_cast<int>(fy);
    double d2 = (px - fx) * (px - fx) + (py - fy) * (py - fy);
    return static_cast<int>(std::clamp(d2, 0.0, 1073676289.0));
}

int segment_distance_sq(int ax, int ay, int bx, int by) {
    // Squared distance from the origin to the segment a-b.
    double dx = static_cast<double>(bx) - ax, dy = static_cast<double>(by) - ay;
    double r;
    if (dx * ax + dy * ay >= 0) {
        r = static_cast<double>(ax) * ax + static_cast<double>(ay) * ay;
    } else if (dx * bx + dy * by <= 0) {
        r = static_cast<double>(bx) * bx + static_cast<double>(by) * by;
    } else {
        double cross = dy * ax - dx * ay;
        double len2 = dx * dx + dy * dy;
        if (len2 == 0) len2 = 1;
        r = cross * cross / len2;
    }
    return static_cast<int>(std::clamp(r, 0.0, 1073676289.0));
}

namespace {

// Accepts h as the new best distance when it lies strictly between the floor and the best.
bool accept(ChartState* chart, double h) {
    if (!(chart->pick_floor < h && h < chart->pick_best)) return false;
    chart->pick_best = h;
    chart->found.detail = -1;
    return true;
}

int cursor_row(const ChartState* chart) {
    return chart->height_px - chart->found.cursor_y;
}

} // namespace

int pick_point(ChartState* chart, int x, int y) {
    g_tie += 0.00001;
    int d = pixel_distance(x - chart->found.cursor_x, cursor_row(chart) - y);
    if (!accept(chart, d + g_tie)) return 0;
    chart->found.found_x = clamp16(x);
    chart->found.found_y = clamp16(chart->height_px - y);
    return 1;
}

int pick_circle(ChartState* chart, int x, int y, int r) {
    g_tie += 0.00001;
    int dx = x - chart->found.cursor_x, dy = cursor_row(chart) - y;
    int d = pixel_distance(dx, dy);
    if (!accept(chart, std::abs(d - r) + g_tie)) return 0;
    int up = chart->height_px - y;
    if (d == 0) {
        chart->found.found_x = clamp16(x);
        chart->found.found_y = clamp16(up);
    } else {
        chart->found.found_x = clamp16(x - static_cast<long>(static_cast<double>(r) * dx / d));
        chart->found.found_y = clamp16(up - static_cast<long>(static_cast<double>(r) * dy / d));
    }
    return 1;
}

int pick_rectangle(ChartState* chart, int x, int y, int half_w, int half_h) {
    int cx = chart->found.cursor_x, cy = cursor_row(chart);
    int x0 = x - half_w, x1 = x + half_w, y0 = y - half_h, y1 = y + half_h;
    int px = std::clamp(cx, std::min(x0, x1), std::max(x0, x1));
    int py = std::clamp(cy, std::min(y0, y1), std::max(y0, y1));
    if (px == cx && py == cy) {
        // Inside: the nearest edge.
        int dl = cx - x0, dr = x1 - cx, dt = cy - y0, db = y1 - cy;
        int m = std::min({dl, dr, dt, db});
        if (m == dl)
            px = x0;
        else if (m == dr)
            px = x1;
        else if (m == dt)
            py = y0;
        else
            py = y1;
    }
    return pick_point(chart, px, py);
}

int pick_distance(ChartState* chart, double distance, int x, int y) {
    g_tie += 0.00001;
    if (!accept(chart, distance + g_tie)) return 0;
    chart->found.found_x = clamp16(x);
    chart->found.found_y = clamp16(chart->height_px - y);
    return 1;
}

namespace {

// The rank of an object that holds the cursor (a star on its pixel, the inner half of an
// outline): within -0.99..-0.09, the brighter first, by 0.0225 a magnitude from -5 to 35; an
// unknown magnitude (99) ranks after every known one. The tie-break is scaled down so that
// it never outweighs a magnitude step however many candidates the pass tested.
bool accept_holding(ChartState* chart, double magnitude, double offset, int x, int y) {
    g_tie += 0.00001;
    const double rank = -0.99 + 0.9 * std::clamp((magnitude + 5.0) / 40.0, 0.0, 1.0) + offset + g_tie * 1e-4;
    if (!accept(chart, rank)) return false;
    chart->found.found_x = clamp16(x);
    chart->found.found_y = clamp16(chart->height_px - y);
    return true;
}

} // namespace

int pick_inside(ChartState* chart, int x, int y, int r, bool rectangle, double magnitude) {
    const int dx = x - chart->found.cursor_x, dy = cursor_row(chart) - y;
    const bool inside = r >= 1 && (rectangle ? std::abs(dx) <= r && std::abs(dy) <= r
                                             : static_cast<long long>(dx) * dx + static_cast<long long>(dy) * dy <=
                                                   static_cast<long long>(r) * r);
    if (!inside) return rectangle ? pick_rectangle(chart, x, y, r, r) : pick_circle(chart, x, y, r);
    const double d = std::min(1.0, std::hypot(static_cast<double>(dx), static_cast<double>(dy)) / r);
    // Among objects of one magnitude the nearer centre first (the offset stays below a step).
    if (d < 0.5) return accept_holding(chart, magnitude, d * 0.01, x, y) ? 1 : 0;
    return pick_distance(chart, (d - 0.5) * kInsideRank, x, y);
}

int pick_star_point(ChartState* chart, int x, int y, double magnitude) {
    if (x != chart->found.cursor_x || y != cursor_row(chart)) return pick_point(chart, x, y);
    return accept_holding(chart, magnitude, 0.0, x, y) ? 1 : 0;
}

int pick_segment(ChartState* chart, int x0, int y0, int x1, int y1) {
    int cx = chart->found.cursor_x, cy = cursor_row(chart);
    int s = segment_distance_sq(x0 - cx, y0 - cy, x1 - cx, y1 - cy);
    g_tie += 0.00001;
    // A line ranks behind every object within kLineBehindObjects pixels of the cursor, so a
    // click on a star that a figure line ends at gives the star first, the line next.
    if (!accept(chart, std::sqrt(1 + 1.1 * s) + kLineBehindObjects + g_tie)) return 0;
    chart->found.found_x = clamp16(x0 - cx);
    chart->found.found_y = clamp16(y0 - cy);
    chart->found.extra[0] = x1 - cx;
    chart->found.extra[1] = y1 - cy;
    return 1;
}

void remember_selection(ChartState* chart, int kind, int number, const double position[2]) {
    if (kind != chart->selection_kind[1] || number != chart->selection_number[1]) {
        chart->selection_kind[0] = chart->selection_kind[1];
        chart->selection_number[0] = chart->selection_number[1];
        chart->selection_position[0][0] = chart->selection_position[1][0];
        chart->selection_position[0][1] = chart->selection_position[1][1];
        chart->pair_event_jd = 0;
    }
    chart->last_selection_position[0] = chart->selection_position[1][0];
    chart->last_selection_position[1] = chart->selection_position[1][1];
    chart->selection_kind[1] = kind;
    chart->selection_number[1] = number;
    chart->selection_position[1][0] = position[0];
    chart->selection_position[1][1] = position[1];
}

void begin_pick(ChartState* chart, int cursor_x, int cursor_row_px, int next_object) {
    if (next_object) {
        chart->pick_floor = chart->pick_best + 0.000001;
    } else {
        chart->found.cursor_x = clamp16(cursor_x);
        chart->found.cursor_y = clamp16(chart->height_px - cursor_row_px);
        chart->pick_floor = 0;
    }
    chart->found.found_x = 100;
    chart->found.found_y = 100;
    std::snprintf(chart->found.text, sizeof chart->found.text, "%s", "Rubbish");
    chart->found.detail = -1;
}

void advance_pick_tie() {
    g_tie += 0.00001;
}

void start_pick_pass(ChartState* chart) {
    chart->pick_best = 10000.0;
    if (chart->pick_floor == 0) chart->pick_floor = -1.0;
    g_tie = 0;
    chart->found.detail = -1;
}
