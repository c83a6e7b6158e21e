// Overlay vector files: the cache of loaded files and their drawing and picking. Relies on
// the data-path rules for opening, the tracked heap for the cached blocks, the projection
// (fast fixed-point paths for the azimuthal types, project_point otherwise), the surface's
// lines and the label queue and pick tests of the drawing room.
#include "catalogs/constellation_overlays.h"

#include "catalogs/star_codecs.h"
#include "catalogs/user_overlays.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/draw/draw_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

struct OveSlot {
    char* name;      // owned copy, null when the slot is free
    uint8_t* data;   // the whole file, owned
    long length;     // bytes of data
    long allocated;  // bytes of the block
    int changed;     // set when the data were changed in memory (kept for writers)
};

// Slot 0 is the most recently used one.
OveSlot g_slots[kOveCacheSlots];

int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

bool pick_pass(const ChartState* chart) { return chart->pass_mode != 0 && !chart->list_file; }

bool aborted(ChartState* chart) { return chart->abort_callback && chart->abort_callback(chart); }

char* copy_name(const char* name) {
    const size_t n = std::strlen(name);
    char* copy = static_cast<char*>(TRACKED_ALLOC(n + 1));
    if (copy) std::memcpy(copy, name, n + 1);
    return copy;
}

// Moves slot i to the front, shifting the more recent ones back by one.
void bring_to_front(int i) {
    const OveSlot slot = g_slots[i];
    for (int k = i; k > 0; --k) g_slots[k] = g_slots[k - 1];
    g_slots[0] = slot;
}

bool ends_with_nocase(const char* text, const char* tail) {
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && strcasecmp(text + n - m, tail) == 0;
}

int chart_colour(const ChartState* chart, int n) {
    return n < 10 ? chart->colours_1[n] : chart->colours_2[n - 10];
}

// Pen of a drawing kind, with the legend key it stands for; returns its colour word.
int select_kind_colour(ChartState* chart, int kind) {
    DrawSurface* surface = chart->surface;
    int colour;
    switch (kind) {
    case 1:
        colour = chart_colour(chart, 4);
        chart->key_bits |= 0x2000;
        break;
    case 2:
        colour = chart_colour(chart, 5);
        chart->key_bits |= 0x4000;
        break;
    case 3:
        colour = chart_colour(chart, 6);
        chart->key_bits |= 0x8000;
        break;
    case 7:
        colour = chart_colour(chart, 13);
        break;
    default: {
        int k = kind > 255 ? kind - 256 : kind;
        k %= 16;
        if (k < 0) k += 16;
        colour = palette_colour(k);
        break;
    }
    }
    if (surface && !pick_pass(chart)) set_pen_colour(surface, colour);
    return colour;
}

// What the pick pass keeps of the nearest piece of a boundary or figure.
struct NearestPiece {
    int distance_sq = -1;
    int ax = 0, ay = 0, bx = 0, by = 0; // the piece, pixels with rows downwards
    int nx = 0, ny = 0;                 // its point nearest to the cursor
    uint8_t sides[2] = {0, 0};          // boundaries: the two constellations
};

enum class FileKind { kBoundaries, kFigures, kOther };

// The pixel of one point (rows downwards) and its outcode: 15 when the point is hidden or
// lies across the projection's seam.
struct PointProjector {
    ChartState* chart;
    FileKind kind;
    int fast_scale; // 0: no fixed-point path
    int16_t time_steps;

    int project(const uint8_t* point, int* px, int* py) const {
        const uint8_t* vector = kind == FileKind::kBoundaries ? point + 4
                                : kind == FileKind::kFigures  ? point
                                                              : point + 4;
        int16_t v[3] = {get16(vector), get16(vector + 2), get16(vector + 4)};
        if (kind == FileKind::kFigures) {
            // Half-scale vector moved by its motion over the chart's time steps.
            for (int axis = 0; axis < 3; ++axis) {
                const int d = get16(point + 6 + 2 * axis);
                v[axis] = static_cast<int16_t>(v[axis] - v[axis] / 2 + d * time_steps / 2000);
            }
        }
        Projection& p = chart->projection;
        const int w = chart->width_px, h = chart->height_px;
        bool wrap = false;
        int x = 0, y = 0;
        const int type = p.type;
        if (fast_scale && type >= kProjOrthographic && type <= kProjAzimuthalEquidistant) {
            int16_t r[3];
            rotate_vector_fixed(chart->axes_fixed, r, v);
            int rx = r[0], ry = r[1], rz = r[2];
            if (kind == FileKind::kFigures) {
                rx *= 2;
                ry *= 2;
                rz *= 2;
            }
            if (rx <= -16000) return 15;
            const long long s = fast_scale;
            switch (type) {
            case kProjOrthographic:
                x = static_cast<int>((ry * s) >> 14);
                y = -static_cast<int>((rz * s) >> 14);
                wrap = rx < 0;
                break;
            case kProjGnomonic: {
                const long long d = std::max(rx, 1000);
                x = static_cast<int>(ry * s / d);
                y = -static_cast<int>(rz * s / d);
                wrap = rx < 0;
                break;
            }
            case kProjStereographic: {
                const long long d = rx / 2 + 8192;
                x = static_cast<int>(ry * s / d);
                y = -static_cast<int>(rz * s / d);
                break;
            }
            default: {
                const int rv[3] = {rx, ry, rz};
                project_vector_azimuthal(rv, p.scale, &x, &y);
                break;
            }
            }
        } else {
            const double dv[3] = {static_cast<double>(v[0]), static_cast<double>(v[1]),
                                  static_cast<double>(v[2])};
            double cx = 0, cy = 0;
            const int status = project_unit_vector(&cx, &cy, dv, &p);
            if (status != 0 || p.wrapped) wrap = true;
            x = clamp_coord(cx - w / 2);
            y = clamp_coord(h / 2 - cy);
        }
        *px = std::clamp(x + w / 2, -32767, 32767);
        *py = std::clamp(y + h / 2, -32767, 32767);
        return wrap ? 15 : screen_outcode_xy(chart, *px, *py);
    }
};

} // namespace

int load_ove_file(const char* name) {
    if (!name) {
        for (int i = kOveCacheSlots - 1; i >= 0; --i) {
            if (g_slots[i].name) {
                flush_ove_slot(i);
                return 1;
            }
        }
        return 0;
    }
    for (int i = 0; i < kOveCacheSlots; ++i) {
        if (g_slots[i].name && strcasecmp(g_slots[i].name, name) == 0) {
            bring_to_front(i);
            return 0;
        }
    }
    // A new name takes the least recently used slot.
    flush_ove_slot(kOveCacheSlots - 1);
    bring_to_front(kOveCacheSlots - 1);
    OveSlot& slot = g_slots[0];
    slot.name = copy_name(name);
    char path[300];
    std::snprintf(path, sizeof path, "text\\%s.ove", name);
    if (FILE* f = open_data_file(path, "rb")) {
        if (std::fseek(f, 0, SEEK_END) == 0) {
            const long size = std::ftell(f);
            std::rewind(f);
            if (size > 0) {
                slot.data = static_cast<uint8_t*>(TRACKED_ALLOC(static_cast<size_t>(size)));
                if (slot.data) {
                    slot.allocated = size;
                    slot.length = static_cast<long>(
                        std::fread(slot.data, 1, static_cast<size_t>(size), f));
                }
            }
        }
        std::fclose(f);
    }
    return 0;
}

void flush_ove_slot(int i) {
    if (i < 0 || i >= kOveCacheSlots) return;
    OveSlot& slot = g_slots[i];
    if (slot.name) TRACKED_FREE(slot.name);
    if (slot.data) TRACKED_FREE(slot.data);
    slot = OveSlot{};
}

const uint8_t* ove_slot_data(long* length) {
    *length = g_slots[0].data ? g_slots[0].length : 0;
    return *length ? g_slots[0].data : nullptr;
}

const char* ove_slot_name(int i) {
    return i >= 0 && i < kOveCacheSlots ? g_slots[i].name : nullptr;
}

int project_unit_vector(double* x, double* y, const double v[3], Projection* projection) {
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (r == 0.0) return -1;
    const double pos[2] = {std::atan2(v[1], v[0]), std::asin(std::clamp(v[2] / r, -1.0, 1.0))};
    double out[2];
    const int status = project_point(projection, out, pos);
    *x = out[0];
    *y = out[1];
    return status;
}

void project_vector_azimuthal(const int v[3], double scale, int* x, int* y) {
    const double r = std::sqrt(static_cast<double>(v[1]) * v[1] + static_cast<double>(v[2]) * v[2]);
    if (r == 0.0) {
        *x = *y = 0;
        return;
    }
    const double factor = std::atan2(r, static_cast<double>(v[0])) * scale / r;
    *x = static_cast<int>(std::clamp(v[1] * factor, -32767.0, 32767.0));
    *y = -static_cast<int>(std::clamp(v[2] * factor, -32767.0, 32767.0));
}

void clip_segment_to_screen(DrawSurface* surface, int colour, int x0, int y0, int x1, int y1) {
    if (!surface) return;
    int seg[4] = {x0, y0, x1, y1};
    if (clip_segment_int(seg, surface->width, surface->height) != 0) return;
    draw_line_palette(surface, colour, seg[0], seg[1], seg[2], seg[3]);
}

int draw_ove_file(ChartState* chart, const char* name) {
    if (!chart || !name || !*name) return -1;
    if (ends_with_nocase(name, ".uov")) return draw_uov_file(chart, name);
    load_ove_file(name);
    long length = 0;
    const uint8_t* data = ove_slot_data(&length);
    if (!data) return -1;

    const FileKind kind = strcasecmp(name, "constbnd") == 0   ? FileKind::kBoundaries
                          : strcasecmp(name, "constlin") == 0 ? FileKind::kFigures
                                                              : FileKind::kOther;
    const long point_size = kind == FileKind::kOther ? 10 : 12;
    const bool picking = pick_pass(chart);
    if (chart->pass_mode != 0 && !picking) return 0; // nothing of an overlay is listed
    DrawSurface* surface = chart->surface;
    if (!picking && !surface) return 0;

    PointProjector projector{chart, kind, 0, 0};
    if (std::fabs(chart->projection.scale) < 32000.0)
        projector.fast_scale = static_cast<int>(chart->projection.scale);
    // The fixed-point paths know the chart's axes only: framed or turned charts go the long way.
    const Projection& p = chart->projection;
    if (p.frame_matrix || p.chart_matrix || p.rotation != 0.0 || p.mirrored) projector.fast_scale = 0;
    if (kind == FileKind::kFigures) {
        const int steps = static_cast<int>((chart->chart_jd - 2451545.0) * 0.00043493196136663013);
        projector.time_steps = static_cast<int16_t>(static_cast<int16_t>(steps) / 4);
    }

    const int cursor_x = chart->found.cursor_x, cursor_row = chart->height_px - chart->found.cursor_y;
    NearestPiece nearest;
    bool any = false;
    int record = 0;
    for (long pos = 0; pos + 4 <= length && !aborted(chart); ++record) {
        const int n = get16(data + pos);
        const int draw_kind = get16(data + pos + 2);
        pos += 4;
        // Counts and text lengths are only believed as far as the file reaches.
        if (n < 0 || static_cast<long>(n) * point_size > length - pos) break;
        const uint8_t* points = data + pos;
        pos += n * point_size;
        const int colour = select_kind_colour(chart, draw_kind);
        if (n == 1) {
            if (pos + 2 > length) break;
            const int text_length = get16(data + pos);
            pos += 2;
            if (text_length < 0 || text_length > length - pos) break;
            char text[96];
            const size_t shown = strnlen(reinterpret_cast<const char*>(data + pos),
                                         std::min<size_t>(static_cast<size_t>(text_length), sizeof text - 1));
            std::memcpy(text, data + pos, shown);
            text[shown] = 0;
            pos += text_length;
            int x = 0, y = 0;
            if (projector.project(points, &x, &y) != 0) continue;
            if (picking) {
                // A point without a text draws nothing: nothing to pick either. A label ranks
                // behind the objects under the cursor, as the lines do: a star's name written
                // at the star gives the star first.
                const double d = pixel_distance(x - chart->found.cursor_x, cursor_row - y) + kLineBehindObjects;
                if (text[0] && pick_distance(chart, d, x, y)) {
                    FoundObject& f = chart->found;
                    f.number = record;
                    f.sub_kind = 0;
                    f.kind = kOveKindOverlay;
                    std::snprintf(f.text, sizeof f.text, "%s", text);
                    any = true;
                }
            } else if (text[0]) {
                const int preferred = surface->preferred_label_slot;
                surface->preferred_label_slot = 17;
                place_label(surface, text, x, y, colour, 0, 0);
                surface->preferred_label_slot = preferred;
                any = true;
            }
            continue;
        }
        int last_x = 0, last_y = 0, last_code = 15;
        for (int i = 0; i < n; ++i) {
            const uint8_t* point = points + i * point_size;
            int x = 0, y = 0;
            const int code = projector.project(point, &x, &y);
            if (i > 0 && code != 15 && last_code != 15 && (code & last_code) == 0) {
                if (!picking) {
                    clip_segment_to_screen(surface, -1, last_x, last_y, x, y);
                    any = true;
                } else if (kind != FileKind::kOther) {
                    int nx = 0, ny = 0;
                    const int d = nearest_on_segment(cursor_x, cursor_row, last_x, last_y, x, y, &nx, &ny);
                    if (nearest.distance_sq < 0 || d < nearest.distance_sq) {
                        nearest.distance_sq = d;
                        nearest = {d, last_x, last_y, x, y, nx, ny, {point[10], point[11]}};
                    }
                }
            }
            last_x = x;
            last_y = y;
            last_code = code;
        }
    }
    if (picking && nearest.distance_sq >= 0 &&
        pick_segment(chart, nearest.ax, nearest.ay, nearest.bx, nearest.by)) {
        FoundObject& f = chart->found;
        f.found_x = static_cast<int16_t>(nearest.nx);
        f.found_y = static_cast<int16_t>(chart->height_px - nearest.ny);
        f.extra[0] = f.extra[1] = 0;
        f.kind = kOveKindOverlay;
        f.sub_kind = kind == FileKind::kBoundaries ? 1 : 2;
        f.detail = -1;
        f.text[0] = 0;
        if (kind == FileKind::kBoundaries) {
            const char* a = constellation_abbreviation(nearest.sides[0]);
            const char* b = constellation_abbreviation(nearest.sides[1]);
            if (a && b) std::snprintf(f.text, sizeof f.text, "%s\n%s\n", a, b);
        }
        any = true;
    }
    if (!picking) set_pen_colour(surface, 0);
    return any ? 1 : 0;
}
