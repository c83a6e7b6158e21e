// Overlay vector files: the cache of loaded files and their drawing and picking. Relies on
// the data-path rules for opening, the tracked heap for the cached blocks, the projection
// (fast fixed-point paths for the azimuthal types, project_point otherwise), the surface's
// lines and the label queue and pick tests of the drawing room.
#include "catalogs/constellation_overlays.h"

#include "catalogs/star_codecs.h"
#include "catalogs/user_overlays.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/field_cap.h"
#include "engine/chart/projection.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/draw/draw_surface.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

static void project_vector_azimuthal(const int v[3], double scale, int* x, int* y);

static int project_unit_vector(double* x, double* y, const double v[3], Projection* projection);

static bool unit_vector_position(const double v[3], double pos[2]);

static void flush_ove_slot(int slot);

namespace {

// Where one record's points lie: a cap about their mean direction (engine-pair frame of the
// file's vectors), and for the figures the largest motion vector of its points (file units).
struct RecordCap {
    double centre[3];
    double radius; // radians; pi when the points do not lie in a cap
    double motion;
};

struct OveSlot {
    char* name;      // owned copy, null when the slot is free
    uint8_t* data;   // the whole file, owned
    long length;     // bytes of data
    long allocated;  // bytes of the block
    int changed;     // set when the data were changed in memory (kept for writers)
    RecordCap* caps; // one per record in file order, made at the first narrow drawing; owned
    int cap_count;   // records the caps cover (a damaged record ends them as it ends drawing)
    struct TileIndex* tiles; // the capped records by the part of the sky they lie in; owned
    struct KeptPoints* kept; // the pixels of the last complete walk; owned
    struct SkyPoints* sky;   // the points' sky positions for the general path; owned
};

// The sky in tiles: the six faces of a cube about the sphere, each cut into kTileCuts x
// kTileCuts squares (a tile spans about 23 degrees). A record belongs to the tile of its cap's
// centre, and a tile's cap holds the caps of all its records, so that a tile far from a
// narrow field passes over all of them with one test. Records follow one another in the file
// by constellation, not along the sky: a run of them is no tile.
constexpr int kTileCuts = 4;
constexpr int kTiles = 6 * kTileCuts * kTileCuts;

// What the skipped flags of a tile index were last worked out for: the chart's projection
// (less the fields that each projection call writes) with its matrices, the chart's size,
// and the drawing's reach and motion scale. Compared byte for byte, so that a redraw of the
// same field takes the flags as they stand.
struct SkipKey {
    int valid;
    int width, height;
    Projection projection;
    double frame[3][3], chart[3][3];
    double reach, motion_scale;
};

// The fields of a projection that follow its centre and its turn about the centre (the north
// angle of a chart of another epoch changes with the centre). The azimuthal types place a
// point by turning the sky to the centre, then by the type's plane map, whose turn about the
// centre is a turn of the sky about it: two charts that differ only in these fields differ by
// a turn of the sky of at most the sum of the moves of the centre's two angles and the chart's
// turn (turn_between).
void clear_centre_fields(Projection& p) {
    p.centre_ra = p.centre_dec = 0.0;
    p.box_ra_min = p.box_dec_min = p.box_ra_max = p.box_dec_max = 0.0;
    p.cos_dec0 = p.sin_dec0 = 0.0;
    p.rot_centre_ra = p.rot_centre_dec = 0.0;
    p.sin_rot_centre_ra = p.cos_rot_centre_ra = 0.0;
    p.rotation = p.cos_rot = p.sin_rot = 0.0;
}

// The bound above on the turn of the sky between two such charts, radians.
double turn_between(const Projection& p, double ra, double dec, double rotation) {
    return std::fabs(wrap_angle(p.rot_centre_ra - ra)) + std::fabs(p.rot_centre_dec - dec) +
           std::fabs(wrap_angle(p.rotation - rotation));
}

// Filled in place, padding bytes zeroed, for the byte comparison.
void fill_skip_key(SkipKey& key, const ChartState* chart, double reach, double motion_scale) {
    std::memset(&key, 0, sizeof key);
    key.valid = 1;
    key.width = chart->width_px;
    key.height = chart->height_px;
    std::memcpy(&key.projection, &chart->projection, sizeof key.projection);
    key.projection.wrapped = 0;
    key.projection.last_longitude = 0.0;
    if (chart->projection.frame_matrix) std::memcpy(key.frame, chart->projection.frame_matrix, sizeof key.frame);
    if (chart->projection.chart_matrix) std::memcpy(key.chart, chart->projection.chart_matrix, sizeof key.chart);
    key.reach = reach;
    key.motion_scale = motion_scale;
}

// What one point of a walk gave: its pixel (rows downwards) and outcode as PointProjector
// returns them, and the projection's seam state that the point left behind it.
struct KeptPoint {
    int x, y, code;
    int wrapped;
    double last_longitude;
};

// What moves the pixels of a walk over the points of a file: the chart's projection as the
// walk finds it (the seam state included: the Hammer and map types test each point against
// the one before), the frame matrix it points at, the fixed-point axes, the chart's size and
// the projector's own settings and the culling's reach. Compared byte for byte, padding zeroed.
struct PointKey {
    int valid;
    int kind, fast_scale, time_steps;
    int width, height;
    Projection projection;
    double frame[3][3], chart[3][3];
    int16_t axes[9];
    double reach; // a culled walk's: with the rest it fixes the records the walk passes over
    long skip_generation; // and so do the skip flags it walked with (TileIndex::generation)
};

// The pixels of the last walk over the points of a slot's file (those of every record the
// walk did not pass over), in file order: a redraw of the same chart takes them instead of projecting each point again. The data of a slot never
// change while it holds them (they are freed with the slot).
struct KeptPoints {
    PointKey key;     // valid 0: no complete walk is held
    long capacity;    // points there is room for (no file holds more than its length allows)
    long count;       // points of the walk held
    KeptPoint* points; // in this block
};

// The sky position of each point of a file (in file order, records passed over or not) with the
// sines and cosines the projection takes of it, as the general path of PointProjector forms
// them from the point's vector: a pan projects them without that trigonometry. They depend on
// the file and, for the figures, on the time steps of their motion, and are worked out as the
// walks first meet them.
struct SkyPoints {
    int time_steps;      // the figures' steps the positions hold for
    long capacity;       // points there is room for
    ::KeptPoint* points; // in this block
    uint8_t* state;      // per point: 0 not yet worked out, 1 kept, 2 a vector of no length
};

struct TileIndex {
    SkipKey skipped_for; // valid 0: the flags stand for no drawing yet
    // The same key less the centre's fields, the centre in the chart's frame and the chart's
    // turn that the flags were worked out at (radians) and the room they were worked out with: every cap widened
    // by `room`, so that they hold for any chart that turns the sky by no more than that
    // (a pan of an azimuthal chart). 0 room: they hold for skipped_for alone.
    SkipKey turned_for;
    double flags_ra, flags_dec, flags_rotation;
    double room;
    long generation; // counts the times the flags were worked out
    RecordCap caps[kTiles];
    int start[kTiles + 1]; // a tile's records are records[start[t]] .. records[start[t + 1] - 1]
    int* records;          // record numbers in file order within each tile (in this block)
    uint8_t* skipped;      // per record: 1 when the drawing in hand passes it over (in this block)
};

int tile_of(const double v[3]) {
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(v[k]) > std::fabs(v[axis])) axis = k;
    const double major = std::fabs(v[axis]);
    const int face = 2 * axis + (v[axis] < 0 ? 1 : 0);
    auto cut = [major](double c) {
        const int i = static_cast<int>((c / major + 1.0) * 0.5 * kTileCuts);
        return std::clamp(i, 0, kTileCuts - 1);
    };
    return (face * kTileCuts + cut(v[(axis + 1) % 3])) * kTileCuts + cut(v[(axis + 2) % 3]);
}

// Slot 0 is the most recently used one.
OveSlot g_slots[kOveCacheSlots];
std::uint64_t g_slot_flushes = 0; // see ove_slot_flushes
bool g_point_reuse = true;        // see set_overlay_point_reuse

int16_t get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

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
    return n >= m && ascii_strcasecmp(text + n - m, tail) == 0;
}

int chart_colour(const ChartState* chart, int n) {
    return n < 10 ? chart->colour_words[n] : chart->colour_words_more[n - 10];
}

// Colour word of a drawing kind, with the legend key it stands for noted.
int kind_colour(ChartState* chart, int kind) {
    int colour;
    switch (kind) {
    case 1:
        colour = chart_colour(chart, 4);
        chart->key_bits |= kKeyOverlayKind1;
        break;
    case 2:
        colour = chart_colour(chart, 5);
        chart->key_bits |= kKeyOverlayKind2;
        break;
    case 3:
        colour = chart_colour(chart, 6);
        chart->key_bits |= kKeyOverlayKind3;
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
    return colour;
}

// Pen of a drawing kind, with the legend key it stands for; returns its colour word.
int select_kind_colour(ChartState* chart, int kind) {
    const int colour = kind_colour(chart, kind);
    if (chart->surface && !pick_pass(chart)) set_pen_colour(chart->surface, colour);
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

    // The point's vector as the file holds it, the figures' moved over the time steps.
    void vector_of(const uint8_t* point, int16_t v[3]) const {
        const uint8_t* vector = kind == FileKind::kBoundaries ? point + 4
                                : kind == FileKind::kFigures  ? point
                                                              : point + 4;
        v[0] = get16(vector);
        v[1] = get16(vector + 2);
        v[2] = get16(vector + 4);
        if (kind == FileKind::kFigures) {
            // Half-scale vector moved by its motion over the chart's time steps.
            for (int axis = 0; axis < 3; ++axis) {
                const int d = get16(point + 6 + 2 * axis);
                v[axis] = static_cast<int16_t>(v[axis] - v[axis] / 2 + d * time_steps / 2000);
            }
        }
    }

    // True when a point goes the general path (project_unit_vector) on this chart.
    bool general_path() const {
        const int type = chart->projection.type;
        return !(fast_scale && is_azimuthal_type(type));
    }

    // sky: the point's kept sky position (SkyPoints), or null to form it from the vector.
    int project(const uint8_t* point, int* px, int* py, const ::KeptPoint* sky = nullptr) const {
        int16_t v[3];
        vector_of(point, v);
        Projection& p = chart->projection;
        const int w = chart->width_px, h = chart->height_px;
        bool wrap = false;
        int x = 0, y = 0;
        const int type = p.type;
        if (fast_scale && is_azimuthal_type(type)) {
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
            int status;
            if (sky) {
                double out[2];
                status = project_point_trig(&p, out, sky->pos, sky->trig);
                cx = out[0];
                cy = out[1];
            } else {
                status = project_unit_vector(&cx, &cy, dv, &p);
            }
            if (status != 0 || p.wrapped) wrap = true;
            x = clamp_coord(cx - w / 2);
            y = clamp_coord(h / 2 - cy);
        }
        *px = std::clamp(x + w / 2, -32767, 32767);
        *py = std::clamp(y + h / 2, -32767, 32767);
        return wrap ? 15 : screen_outcode_xy(chart, *px, *py);
    }
};

void fill_point_key(PointKey& key, const ChartState* chart, const PointProjector& projector, double reach,
                    long skip_generation) {
    std::memset(&key, 0, sizeof key);
    key.valid = 1;
    key.kind = static_cast<int>(projector.kind);
    key.fast_scale = projector.fast_scale;
    key.time_steps = projector.time_steps;
    key.width = chart->width_px;
    key.height = chart->height_px;
    std::memcpy(&key.projection, &chart->projection, sizeof key.projection);
    if (chart->projection.frame_matrix) std::memcpy(key.frame, chart->projection.frame_matrix, sizeof key.frame);
    if (chart->projection.chart_matrix) std::memcpy(key.chart, chart->projection.chart_matrix, sizeof key.chart);
    std::memcpy(key.axes, chart->axes_fixed, sizeof key.axes);
    key.reach = reach;
    key.skip_generation = skip_generation;
}

// Files of more points than this are projected afresh at every drawing: their pixels would
// hold a block of tens of megabytes (the constellation boundaries have about 7,500 points).
constexpr long kMostKeptPoints = 1L << 18;

// A block for the pixels of every point of a file of `length` bytes (null when the heap
// refuses it or the file is too large to keep: the walk then projects as before).
KeptPoints* new_kept_points(long length, long point_size) {
    const long capacity = length / point_size;
    if (capacity > kMostKeptPoints) return nullptr;
    const size_t bytes = sizeof(KeptPoints) + sizeof(KeptPoint) * static_cast<size_t>(capacity);
    auto* block = static_cast<uint8_t*>(TRACKED_ALLOC(bytes));
    if (!block) return nullptr;
    auto* kept = reinterpret_cast<KeptPoints*>(block);
    std::memset(&kept->key, 0, sizeof kept->key);
    kept->capacity = capacity;
    kept->count = 0;
    kept->points = reinterpret_cast<KeptPoint*>(block + sizeof(KeptPoints));
    return kept;
}

// A block for the sky positions of every point of a file of `length` bytes, none worked out
// (null when the heap refuses it or the file is too large to keep them).
SkyPoints* new_sky_points(long length, long point_size) {
    const long capacity = length / point_size;
    if (capacity > kMostKeptPoints) return nullptr;
    const size_t n = static_cast<size_t>(capacity);
    const size_t bytes = sizeof(SkyPoints) + sizeof(::KeptPoint) * n + n;
    auto* block = static_cast<uint8_t*>(TRACKED_ALLOC(bytes));
    if (!block) return nullptr;
    auto* sky = reinterpret_cast<SkyPoints*>(block);
    sky->time_steps = 0;
    sky->capacity = capacity;
    sky->points = reinterpret_cast<::KeptPoint*>(block + sizeof(SkyPoints));
    sky->state = block + sizeof(SkyPoints) + sizeof(::KeptPoint) * n;
    std::memset(sky->state, 0, n);
    return sky;
}

// The records' caps, so that a narrow chart projects only the records that can reach it.
// The walk ends where the drawing's walk ends. A point whose vector is not of unit length
// (x 32767, within 5%) leaves its record uncapped: the fixed-point paths scale the pixel
// offset by that length, which a cap of directions does not bound.
RecordCap* build_record_caps(const uint8_t* data, long length, FileKind kind, long point_size,
                             int* count) {
    *count = 0;
    int records = 0;
    for (long pos = 0; pos + 4 <= length; ++records) {
        const int n = get16(data + pos);
        pos += 4;
        if (n < 0 || static_cast<long>(n) * point_size > length - pos) break;
        pos += n * point_size;
        if (n == 1) {
            if (pos + 2 > length) break;
            const int text_length = get16(data + pos);
            pos += 2;
            if (text_length < 0 || text_length > length - pos) break;
            pos += text_length;
        }
    }
    auto* caps = static_cast<RecordCap*>(TRACKED_ALLOC(sizeof(RecordCap) * std::max(records, 1)));
    if (!caps) return nullptr;
    const long vector_offset = kind == FileKind::kFigures ? 0 : 4;
    long pos = 0;
    for (int r = 0; r < records; ++r) {
        const int n = get16(data + pos);
        const uint8_t* points = data + pos + 4;
        pos += 4 + n * point_size;
        if (n == 1) pos += 2 + get16(data + pos);
        RecordCap& cap = caps[r];
        cap = RecordCap{{1.0, 0.0, 0.0}, kPi, 0.0};
        double sum[3] = {0, 0, 0};
        bool unit = n > 0;
        for (int i = 0; i < n && unit; ++i) {
            const uint8_t* v = points + i * point_size + vector_offset;
            const double x = get16(v), y = get16(v + 2), z = get16(v + 4);
            const double norm = std::sqrt(x * x + y * y + z * z);
            unit = std::fabs(norm - 32767.0) < 0.05 * 32767.0;
            if (!unit) break;
            sum[0] += x / norm;
            sum[1] += y / norm;
            sum[2] += z / norm;
            if (kind == FileKind::kFigures) {
                const uint8_t* d = points + i * point_size + 6;
                const double dx = get16(d), dy = get16(d + 2), dz = get16(d + 4);
                cap.motion = std::max(cap.motion, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
        }
        const double s = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        if (!unit || s < 1e-6 * n) continue;
        for (int k = 0; k < 3; ++k) cap.centre[k] = sum[k] / s;
        double widest = 0.0;
        for (int i = 0; i < n; ++i) {
            const uint8_t* v = points + i * point_size + vector_offset;
            const double x = get16(v), y = get16(v + 2), z = get16(v + 4);
            const double norm = std::sqrt(x * x + y * y + z * z);
            const double c = (cap.centre[0] * x + cap.centre[1] * y + cap.centre[2] * z) / norm;
            widest = std::max(widest, std::acos(std::clamp(c, -1.0, 1.0)));
        }
        cap.radius = widest;
    }
    *count = records;
    return caps;
}

// The tile index of the records' caps (count of them), in one tracked block; records
// without a cap (radius pi) are in no tile.
TileIndex* build_tile_index(const RecordCap* caps, int count) {
    const size_t bytes = sizeof(TileIndex) + sizeof(int) * static_cast<size_t>(count) + static_cast<size_t>(count);
    auto* block = static_cast<uint8_t*>(TRACKED_ALLOC(bytes));
    if (!block) return nullptr;
    auto* index = reinterpret_cast<TileIndex*>(block);
    index->records = reinterpret_cast<int*>(block + sizeof(TileIndex));
    index->skipped = block + sizeof(TileIndex) + sizeof(int) * static_cast<size_t>(count);
    std::memset(&index->skipped_for, 0, sizeof index->skipped_for);
    std::memset(&index->turned_for, 0, sizeof index->turned_for);
    index->flags_ra = index->flags_dec = index->flags_rotation = index->room = 0.0;
    index->generation = 0;
    int filled[kTiles + 1] = {};
    for (int r = 0; r < count; ++r)
        if (caps[r].radius < kPi) ++filled[tile_of(caps[r].centre) + 1];
    index->start[0] = 0;
    for (int t = 0; t < kTiles; ++t) index->start[t + 1] = index->start[t] + filled[t + 1];
    for (int t = 0; t < kTiles; ++t) filled[t] = index->start[t];
    for (int r = 0; r < count; ++r)
        if (caps[r].radius < kPi) index->records[filled[tile_of(caps[r].centre)]++] = r;
    for (int t = 0; t < kTiles; ++t) {
        RecordCap& tile = index->caps[t];
        tile = RecordCap{{1.0, 0.0, 0.0}, kPi, 0.0};
        double sum[3] = {0, 0, 0};
        for (int i = index->start[t]; i < index->start[t + 1]; ++i) {
            const RecordCap& cap = caps[index->records[i]];
            for (int k = 0; k < 3; ++k) sum[k] += cap.centre[k];
            tile.motion = std::max(tile.motion, cap.motion);
        }
        const double norm = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        if (norm < 1e-6) continue;
        for (int k = 0; k < 3; ++k) tile.centre[k] = sum[k] / norm;
        double widest = 0.0;
        for (int i = index->start[t]; i < index->start[t + 1]; ++i) {
            const RecordCap& cap = caps[index->records[i]];
            const double c = tile.centre[0] * cap.centre[0] + tile.centre[1] * cap.centre[1] + tile.centre[2] * cap.centre[2];
            widest = std::max(widest, std::acos(std::clamp(c, -1.0, 1.0)) + cap.radius);
        }
        // A little more than the sum, for its rounding.
        tile.radius = widest < kPi ? widest + 1e-9 : kPi;
    }
    return index;
}

// For the projections that show the far hemisphere far out (stereographic, azimuthal
// equidistant): true when every point of a cap (centre `centre`, `apart` radians from the
// chart's centre, radius `radius`) is put beyond one and the same edge of the chart, so that
// no two of its points can be joined across it. The points lie along their azimuths about the
// centre, which the cap spans by asin(sin radius / sin apart) either side of its centre's, at
// least as far out as the cap's nearest point.
bool far_record_stays_off_chart(ChartState* chart, const double centre[3], double apart, double radius) {
    Projection& p = chart->projection;
    if (apart + radius > kPi - 0.01 || radius >= apart) return false;
    // The direction of the centre's pixel is its azimuth whatever the status (which only tells
    // that the general path hides the point).
    double cx = 0, cy = 0;
    project_unit_vector(&cx, &cy, centre, &p);
    const double dx = cx - p.centre_x, dy = cy - p.centre_y;
    if (dx == 0.0 && dy == 0.0) return false;
    const double nearest = apart - radius;
    // Stereographic radii stop growing at about 8.7 radians (154 degrees out).
    const double out = std::fabs(p.scale) * (p.type == kProjStereographic ? std::min(2 * std::tan(nearest / 2), 8.0) : nearest);
    const double spread = std::asin(std::min(1.0, std::sin(radius) / std::sin(apart))) + 0.02;
    const double direction = std::atan2(dy, dx);
    // Far enough past any edge from either centre the fixed-point and general paths use.
    const double clear = chart->width_px + chart->height_px + 64.0;
    for (const double edge : {0.0, kPi / 2, kPi, -kPi / 2}) {
        const double off = std::fabs(wrap_angle(direction - edge)) + spread;
        if (off < kPi / 2 && out * std::cos(off) > clear) return true;
    }
    return false;
}

bool g_culling = true;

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
        if (g_slots[i].name && ascii_strcasecmp(g_slots[i].name, name) == 0) {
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
            long size = std::ftell(f);
            std::rewind(f);
            // Points past the cap are left unread (and the file reported once).
            if (file_over_limit(f, path, kOverlayFileLimit)) size = static_cast<long>(kOverlayFileLimit);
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

std::uint64_t ove_slot_flushes() {
    return g_slot_flushes;
}

// Frees the slot's blocks and clears it.
static void flush_ove_slot(int i) {
    if (i < 0 || i >= kOveCacheSlots) return;
    ++g_slot_flushes;
    OveSlot& slot = g_slots[i];
    if (slot.name) TRACKED_FREE(slot.name);
    if (slot.data) TRACKED_FREE(slot.data);
    if (slot.caps) TRACKED_FREE(slot.caps);
    if (slot.tiles) TRACKED_FREE(slot.tiles);
    if (slot.kept) TRACKED_FREE(slot.kept);
    if (slot.sky) TRACKED_FREE(slot.sky);
    slot = OveSlot{};
}

const uint8_t* ove_slot_data(long* length) {
    *length = g_slots[0].data ? g_slots[0].length : 0;
    return *length ? g_slots[0].data : nullptr;
}

const char* ove_slot_name(int i) {
    return i >= 0 && i < kOveCacheSlots ? g_slots[i].name : nullptr;
}

// Unit vector (any length; engine-pair frame) -> chart-plane x, y (y upwards) through
// project_point; returns its status.
static int project_unit_vector(double* x, double* y, const double v[3], Projection* projection) {
    double pos[2];
    if (!unit_vector_position(v, pos)) return -1;
    double out[2];
    const int status = project_point(projection, out, pos);
    *x = out[0];
    *y = out[1];
    return status;
}

// Vector of any length (engine-pair frame) -> pos = (RA, dec) radians, RA as the engine
// pair's first angle; false for a vector of no length.
static bool unit_vector_position(const double v[3], double pos[2]) {
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (r == 0.0) return false;
    pos[0] = std::atan2(v[1], v[0]);
    pos[1] = std::asin(std::clamp(v[2] / r, -1.0, 1.0));
    return true;
}

// Azimuthal equidistant offsets of a vector rotated into the chart's axes (x towards the
// centre): pixel offsets right (*x) and downwards (*y) for `scale` pixels per radian; (0, 0)
// at the centre.
static void project_vector_azimuthal(const int v[3], double scale, int* x, int* y) {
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

void set_overlay_culling(bool on) { g_culling = on; }
void set_overlay_point_reuse(bool on) { g_point_reuse = on; }

namespace {

// One walk of an overlay file's records for a drawing or pick pass: the culling of records far
// from a narrow chart's field, the reuse of the last walk's pixels, and the nearest line piece
// of a pick.
struct OveWalk {
    ChartState* chart;
    FileKind kind;
    long point_size;
    bool picking;
    DrawSurface* surface;
    PointProjector projector;
    OveSlot& slot;
    const uint8_t* data = nullptr;
    long length = 0;
    double field_centre[3] = {0, 0, 0};
    double reach = -1.0; // radians from the field centre beyond which a record is skipped
    double motion_scale = 0.0;
    bool hides_far_side = false;
    int cursor_x = 0, cursor_row = 0;
    NearestPiece nearest;
    bool any = false;
    KeptPoints* kept = nullptr;
    bool reuse = false;
    long point_index = 0;
    SkyPoints* sky = nullptr; // null: the points' positions are formed from their vectors
    long record_point = 0;    // the file's count of points before the record in hand
    bool stopped = false;

    OveWalk(ChartState* c, FileKind k, long size, bool pick, DrawSurface* s, OveSlot& kept_slot)
        : chart(c), kind(k), point_size(size), picking(pick), surface(s), projector{c, k, 0, 0},
          slot(kept_slot) {}

    // The drawing pass of a narrow chart skips the records whose caps lie well away from its
    // field. The margin is wide (twice the field and 20 degrees more): segments are drawn
    // straight between their projected ends, clamped to the coordinate range, and only a
    // record far from the field is sure to put nothing on the chart.
    void prepare_culling() {
        // The orthographic and gnomonic types hide the far hemisphere. The others put it far
        // out, where ends on either side of the antipode are joined straight across the chart:
        // there a record of the far hemisphere is skipped only when all of it lies beyond one
        // edge.
        const int type = chart->projection.type;
        hides_far_side = type == kProjOrthographic || type == kProjGnomonic;
        // A chart whose field no cap bounds is not culled (the reach stays negative); nor is a
        // field wider than about a quarter of the sky, which gains little. (A wide field's
        // radius taken as the reach culled a wide chart drawn after a narrow one, caps made, by
        // its field's bare radius without the figures' motion.)
        double field_radius = 0.0;
        if (!picking && g_culling && chart_field_cap(chart, 0.0, field_centre, &field_radius) &&
            field_radius < 0.8) {
            // Rounded up to a step of about 0.2 arcseconds: the radius of the same field found
            // about another centre differs in its last bits, and the skip flags' key holds it.
            reach = std::ceil((3 * field_radius + 0.35) * 1048576.0) / 1048576.0;
            if (!slot.caps) slot.caps = build_record_caps(data, length, kind, point_size, &slot.cap_count);
            if (slot.caps && !slot.tiles) slot.tiles = build_tile_index(slot.caps, slot.cap_count);
            if (!slot.caps || !slot.tiles) reach = -1.0;
            // The figures' points move by d * steps / 2000 on vectors of half length.
            motion_scale = std::abs(projector.time_steps) / 2000.0 / 16383.0;
        }
    }

    // True when nothing of what lies in the cap, widened by `room` (radians), can reach the chart.
    bool stays_off_chart(const RecordCap& cap, double room) const {
        const double shift = cap.motion * motion_scale;
        if (!(cap.radius < kPi && shift < 0.25)) return false;
        const double c =
            cap.centre[0] * field_centre[0] + cap.centre[1] * field_centre[1] + cap.centre[2] * field_centre[2];
        const double apart = std::acos(std::clamp(c, -1.0, 1.0));
        const double radius = cap.radius + 2 * shift + 0.001 + room;
        return apart - radius > reach && (hides_far_side || apart + radius < kPi / 2 ||
                                          far_record_stays_off_chart(chart, cap.centre, apart, radius));
    }

    // Which records nothing of can reach the chart: those of the tiles far from the field,
    // and of the other tiles those whose own caps are; records without a cap are drawn.
    // A pan of an azimuthal chart turns the sky under a chart that stays as it was: the flags
    // are worked out with room for a turn of a tenth of the reach and hold until the centre has
    // moved that far from where they were worked out.
    void mark_skipped_records() {
        if (reach < 0.0) return;
        SkipKey key;
        fill_skip_key(key, chart, reach, motion_scale);
        TileIndex& index = *slot.tiles;
        if (std::memcmp(&key, &index.skipped_for, sizeof key) == 0) return;
        const Projection& p = chart->projection;
        const bool turns = is_azimuthal_type(p.type);
        SkipKey turned = key;
        clear_centre_fields(turned.projection);
        if (turns && index.room > 0.0 && std::memcmp(&turned, &index.turned_for, sizeof turned) == 0 &&
            turn_between(p, index.flags_ra, index.flags_dec, index.flags_rotation) < index.room)
            return;
        const double room = turns ? 0.1 * reach : 0.0;
        std::memcpy(&index.skipped_for, &key, sizeof key);
        std::memcpy(&index.turned_for, &turned, sizeof turned);
        index.flags_ra = p.rot_centre_ra;
        index.flags_dec = p.rot_centre_dec;
        index.flags_rotation = p.rotation;
        index.room = room;
        ++index.generation;
        std::memset(index.skipped, 0, static_cast<size_t>(slot.cap_count));
        for (int t = 0; t < kTiles; ++t) {
            const int first = index.start[t], end = index.start[t + 1];
            if (first == end) continue;
            if (stays_off_chart(index.caps[t], room)) {
                for (int i = first; i < end; ++i) index.skipped[index.records[i]] = 1;
            } else {
                for (int i = first; i < end; ++i)
                    index.skipped[index.records[i]] = stays_off_chart(slot.caps[index.records[i]], room) ? 1 : 0;
            }
        }
    }

    // A walk projects the points of the records it does not pass over in file order, from the
    // projection state it finds: the same key (which fixes the records passed over, as it
    // fixes the skip flags' key) gives the same pixels and leaves the same state, which a walk
    // that takes its pixels from the last one restores from its last point.
    void prepare_point_reuse() {
        if (!g_point_reuse) return;
        if (!slot.kept) slot.kept = new_kept_points(length, point_size);
        kept = slot.kept;
        if (!kept) return;
        PointKey key;
        fill_point_key(key, chart, projector, reach, reach >= 0.0 && slot.tiles ? slot.tiles->generation : 0);
        reuse = std::memcmp(&key, &kept->key, sizeof key) == 0;
        if (!reuse) {
            std::memcpy(&kept->key, &key, sizeof key);
            kept->key.valid = 0; // until the walk has come to its end
            kept->count = 0;
        }
    }

    // The points' kept sky positions serve the general path of an azimuthal type, where the
    // trigonometry of each point's position is most of its cost.
    void prepare_sky_points() {
        const int type = chart->projection.type;
        if (reuse || !g_point_reuse || !projector.general_path() || !is_azimuthal_type(type))
            return;
        if (!slot.sky) slot.sky = new_sky_points(length, point_size);
        sky = slot.sky;
        if (sky && sky->time_steps != projector.time_steps) {
            std::memset(sky->state, 0, static_cast<size_t>(sky->capacity));
            sky->time_steps = projector.time_steps;
        }
    }

    // The kept sky position of the file's point number `index` (at `point`), worked out when
    // first met; null when none is kept.
    const ::KeptPoint* sky_point(const uint8_t* point, long index) {
        if (!sky || index >= sky->capacity) return nullptr;
        uint8_t& state = sky->state[index];
        if (state == 0) {
            int16_t v[3];
            projector.vector_of(point, v);
            const double dv[3] = {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
            double pos[2];
            state = unit_vector_position(dv, pos) ? 1 : 2;
            if (state == 1) keep_point(pos, &sky->points[index]);
        }
        return state == 1 ? &sky->points[index] : nullptr;
    }

    // The pixel and outcode of a point (the file's point number `index`), from the last walk
    // when it can be reused.
    int project(const uint8_t* point, long index, int* x, int* y) {
        const Projection& p = chart->projection;
        if (reuse) {
            if (point_index < kept->count) {
                const KeptPoint& q = kept->points[point_index++];
                *x = q.x;
                *y = q.y;
                return q.code;
            }
            // Not reached (a complete walk holds every point a walk meets): go on projecting
            // from the state the last kept point left.
            if (point_index > 0) {
                chart->projection.wrapped = kept->points[point_index - 1].wrapped;
                chart->projection.last_longitude = kept->points[point_index - 1].last_longitude;
            }
            reuse = false;
            kept = nullptr;
        }
        const int code = projector.project(point, x, y, sky_point(point, index));
        if (kept) {
            if (kept->count < kept->capacity)
                kept->points[kept->count++] = {*x, *y, code, p.wrapped, p.last_longitude};
            else
                kept = nullptr;
        }
        return code;
    }

    // A label record: its text at its point, or picked there.
    void label_record(const uint8_t* point, const char* text, int record, int colour) {
        int x = 0, y = 0;
        if (project(point, record_point, &x, &y) != 0) return;
        if (picking) {
            // A point without a text draws nothing: nothing to pick either. A label ranks
            // behind the objects under the cursor, as the lines do: a star's name written
            // at the star gives the star first.
            const double d = pixel_distance(x - chart->found.cursor_x, cursor_row - y) + kLineBehindObjects;
            if (text[0] && pick_distance(chart, d, x, y)) {
                FoundObject& f = chart->found;
                f.number = record;
                f.sub_kind = 0;
                f.kind = kKindOveItem;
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
    }

    // A line record: its pieces drawn, or the piece nearest to the cursor kept for the pick.
    void line_record(const uint8_t* points, int n) {
        int last_x = 0, last_y = 0, last_code = 15;
        for (int i = 0; i < n; ++i) {
            const uint8_t* point = points + i * point_size;
            int x = 0, y = 0;
            const int code = project(point, record_point + i, &x, &y);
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

    // Every record in file order, until the file ends, a count runs past it or the user stops.
    void walk_records() {
        int record = 0;
        long next_point = 0;
        for (long pos = 0; pos + 4 <= length; ++record) {
            const bool skipped = reach >= 0.0 && record < slot.cap_count && slot.tiles->skipped[record] != 0;
            if (!skipped && aborted(chart)) {
                stopped = true;
                break;
            }
            const int n = get16(data + pos);
            const int draw_kind = get16(data + pos + 2);
            pos += 4;
            // Counts and text lengths are only believed as far as the file reaches.
            if (n < 0 || static_cast<long>(n) * point_size > length - pos) break;
            const uint8_t* points = data + pos;
            pos += n * point_size;
            record_point = next_point;
            next_point += n;
            // A record passed over draws nothing: on a screen the pen is left as it stands (a
            // PostScript page is given every record's colour, as when every record is drawn).
            const int colour = skipped && !(surface && surface->ps_file) ? kind_colour(chart, draw_kind)
                                                                          : select_kind_colour(chart, draw_kind);
            if (n == 1) {
                if (pos + 2 > length) break;
                const int text_length = get16(data + pos);
                pos += 2;
                if (text_length < 0 || text_length > length - pos) break;
                if (skipped) {
                    pos += text_length;
                    continue;
                }
                char text[96];
                const size_t shown = strnlen(reinterpret_cast<const char*>(data + pos),
                                             std::min<size_t>(static_cast<size_t>(text_length), sizeof text - 1));
                std::memcpy(text, data + pos, shown);
                text[shown] = 0;
                pos += text_length;
                label_record(points, text, record, colour);
                continue;
            }
            if (!skipped) line_record(points, n);
        }
    }

    // The projection state a reused walk ends in, or the kept pixels marked complete.
    void finish_point_reuse() {
        if (reuse) {
            if (point_index > 0) {
                const KeptPoint& last = kept->points[point_index - 1];
                chart->projection.wrapped = last.wrapped;
                chart->projection.last_longitude = last.last_longitude;
            }
        } else if (kept && !stopped) {
            kept->key.valid = 1;
        }
    }

    // The pick of the nearest line piece: a boundary gives the constellations on its sides.
    void pick_nearest_piece() {
        if (!picking || nearest.distance_sq < 0 ||
            !pick_segment(chart, nearest.ax, nearest.ay, nearest.bx, nearest.by))
            return;
        FoundObject& f = chart->found;
        f.found_x = static_cast<int16_t>(nearest.nx);
        f.found_y = static_cast<int16_t>(chart->height_px - nearest.ny);
        f.extra[0] = f.extra[1] = 0;
        f.kind = kKindOveItem;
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
};

} // namespace

int draw_ove_file(ChartState* chart, const char* name) {
    if (!chart || !name || !*name) return -1;
    if (ends_with_nocase(name, ".uov")) return draw_uov_file(chart, name);
    load_ove_file(name);
    long length = 0;
    const uint8_t* data = ove_slot_data(&length);
    if (!data) return -1;

    const FileKind kind = ascii_strcasecmp(name, "constbnd") == 0   ? FileKind::kBoundaries
                          : ascii_strcasecmp(name, "constlin") == 0 ? FileKind::kFigures
                                                              : FileKind::kOther;
    const long point_size = kind == FileKind::kOther ? 10 : 12;
    const bool picking = pick_pass(chart);
    if (!drawing_pass(chart) && !picking) return 0; // nothing of an overlay is listed
    DrawSurface* surface = chart->surface;
    if (!picking && !surface) return 0;

    OveWalk walk(chart, kind, point_size, picking, surface, g_slots[0]);
    walk.data = data;
    walk.length = length;
    PointProjector& projector = walk.projector;
    if (std::fabs(chart->projection.scale) < 32000.0)
        projector.fast_scale = static_cast<int>(chart->projection.scale);
    // The fixed-point paths know the chart's axes only: framed or turned charts go the long way.
    const Projection& p = chart->projection;
    if (p.frame_matrix || p.chart_matrix || p.rotation != 0.0 || p.mirrored) projector.fast_scale = 0;
    if (kind == FileKind::kFigures) {
        const int steps = static_cast<int>((chart->chart_jd - kJ2000) * 0.00043493196136663013);
        projector.time_steps = static_cast<int16_t>(static_cast<int16_t>(steps) / 4);
    }

    walk.prepare_culling();
    walk.cursor_x = chart->found.cursor_x;
    walk.cursor_row = chart->height_px - chart->found.cursor_y;
    walk.mark_skipped_records();
    walk.prepare_point_reuse();
    walk.prepare_sky_points();
    walk.walk_records();
    walk.finish_point_reuse();
    walk.pick_nearest_piece();
    if (!picking) set_pen_colour(surface, 0);
    return walk.any ? 1 : 0;
}

namespace {
const KeptState kept_state("constellation overlays", KeptState::Memory, [] {
    while (load_ove_file(nullptr)) {
    }
});
} // namespace
