// The Milky Way and nebula outline layer.
#include "catalogs/nebula_outlines.h"

#include "catalogs/star_codecs.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/projection.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/heap.h"
#include "engine/core/kept_files.h"
#include "engine/draw/draw_surface.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

// Draws sky polygons listed in a table, or, outside a drawing pass, finds the outline point
// nearest the cursor. draw_nebula_outlines reads the table, turns the chart's field into a box of
// 24-bit angles and hands the entries that meet it to handle_entry. That function walks the
// polygon records and passes those in the field to handle_polygon, which projects, smooths and
// thins the points before drawing or measuring them. One point buffer and one pick state serve a
// whole pass, so the nearest hit is reported once, after the last entry.
constexpr int64_t TURN24 = 1 << 24;
constexpr int SHADE_COUNT = 13;
constexpr int FIRST_BUFFER_POINTS = 20;

int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}
// Sign-extended, so the bytes FF FF read as -1; the callers reject a negative point count and
// clamp a negative level.
int le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
uint32_t u24(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }

// A box in 24-bit angle units, the RA range possibly beyond 2^24.
struct Box24 {
    int64_t ra_min, dec_min, ra_max, dec_max;
};

Box24 read_box(const uint8_t* p) { return {le32(p), le32(p + 4), le32(p + 8), le32(p + 12)}; }

// Goes through the three-byte coding so that the field box is in the same units as the boxes in
// the file.
int64_t encode24(double angle) {
    uint8_t b[3];
    encode_angle24(b, angle);
    return u24(b);
}

// Moves a box's RA range by whole turns next to the field's; true when the two meet.
bool meets(Box24 b, const Box24& field) {
    // With a field from 16000000 to 17000000, a box from 100000 to 200000 moves up one turn to
    // 16877216 to 16977216 and meets it. The box is a copy, so the caller's stays as read.
    while (b.ra_max < field.ra_min) {
        b.ra_min += TURN24;
        b.ra_max += TURN24;
    }
    while (b.ra_min > field.ra_max) {
        b.ra_min -= TURN24;
        b.ra_max -= TURN24;
    }
    // Strict comparisons: boxes that only share an edge do not meet.
    return b.dec_min < field.dec_max && b.dec_max > field.dec_min && b.ra_min < field.ra_max &&
           b.ra_max > field.ra_min;
}

// The point buffer of the layer: room for 20 points to begin with, grown for larger
// polygons with room for the closing point.
struct PointBuffer {
    int* points = nullptr;
    int capacity = 0;  // points
    // Old points are not kept when the buffer grows. The first request for 5 points gives room for
    // 20, a later one for 25 gives 26. After a failed allocation the capacity is 0, so the next
    // call tries again.
    bool ensure(int n) {
        if (n + 1 <= capacity) return true;
        TRACKED_FREE(points);
        capacity = n + 1 > FIRST_BUFFER_POINTS ? n + 1 : FIRST_BUFFER_POINTS;
        points = static_cast<int*>(TRACKED_ALLOC(sizeof(int) * 2 * static_cast<size_t>(capacity)));
        if (!points) capacity = 0;
        return points != nullptr;
    }
    // The buffer owns its block, so it is passed by reference; a copy would free the same block
    // twice.
    ~PointBuffer() { TRACKED_FREE(points); }
};

// best_sq is a squared pixel distance and means nothing until measured is set.
struct PickState {
    bool measured = false;
    int best_sq = 0;
    int x = 0, y = 0;
};

// Draws or measures one polygon of n points (bytes of 6 each). Returns false when it was
// skipped.
void handle_polygon(ChartState* chart, const uint8_t* bytes, int n, int level, int limit, bool outline,
                    PointBuffer& buffer, PickState& pick) {
    if (n < 2 || !buffer.ensure(n)) return;
    int* pts = buffer.points;
    // A reference, not a copy, so that wrapped is read below as it stands after each sky_to_pixel
    // call.
    Projection& p = chart->projection;
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        const double pos[2] = {decode_angle24(bytes + 6 * i), decode_angle24(bytes + 6 * i + 3)};
        if (sky_to_pixel(chart, pos, &pts[2 * i], &pts[2 * i + 1]) != 0) ++failures;
        if (i > 0 && p.wrapped) return;  // the polygon crosses the projection's seam
    }
    if (failures == n) return;
    smooth_polyline(n, pts);
    int count = thin_polyline(chart, n, pts);
    // The closing point is added only after smoothing and thinning, because smooth_polyline takes
    // an unclosed ring. ensure(n) left room for it.
    pts[2 * count] = pts[0];
    pts[2 * count + 1] = pts[1];
    ++count;
    DrawSurface* s = chart->surface;
    const bool picking = !drawing_pass(chart);
    if (level < 0) level = 0;
    if (level >= SHADE_COUNT) level = SHADE_COUNT - 1;
    // Limit 0 sends the whole polygon out in one call and measures nothing. Level 0 takes the low
    // shade, 12 the high one and 6 the value halfway.
    if (limit == 0) {
        if (!s) return;
        const int shade = blend_colour(s->background, s->contrast,
                                       chart->outline_shade_low +
                                           (chart->outline_shade_high - chart->outline_shade_low) * level / 12);
        draw_polygon(s, shade, count, reinterpret_cast<const int(*)[2]>(pts), outline ? 1 : 0);
        return;
    }
    int shade = 0;
    if (!picking && s) {
        shade = blend_colour(s->background, s->contrast,
                             chart->outline_shade_low +
                                 (chart->outline_shade_high - chart->outline_shade_low) * level / 12);
        set_pen_colour(s, shade);
    }
    bool in_run = false;
    for (int i = 0; i + 1 < count; ++i) {
        const int ax = pts[2 * i], ay = pts[2 * i + 1], bx = pts[2 * i + 2], by = pts[2 * i + 3];
        // A segment of limit pixels or more is left out of both drawing and picking. Clearing
        // in_run makes the next kept segment start with a move, so no line bridges the gap.
        if (pixel_distance(bx - ax, by - ay) >= limit) {
            in_run = false;
            continue;
        }
        if (picking) {
            int nx = 0, ny = 0;
            // cursor_y counts up from the bottom while the points use screen rows: on a chart 600
            // high, 100 becomes row 500.
            const int cursor_row = chart->height_px - chart->found.cursor_y;
            const int d = nearest_on_segment(chart->found.cursor_x, cursor_row, ax, ay, bx, by, &nx, &ny);
            if (!pick.measured || d < pick.best_sq) {
                pick.measured = true;
                pick.best_sq = d;
                pick.x = nx;
                pick.y = ny;
            }
        } else if (s) {
            if (!in_run) surface_moveto(s, ax, ay);
            surface_lineto(s, bx, by);
            in_run = true;
        }
    }
}

// The polygons of one entry: `length` bytes at `offset` of an open file.
void handle_entry(ChartState* chart, FILE* f, long file_size, long offset, long length, const Box24& field,
                  int limit, bool outline, PointBuffer& buffer, PickState& pick) {
    // The length is compared with what remains after the offset, so no sum can overflow: in a file
    // of 1000 bytes, offset 900 allows a length of 100 but not 101.
    if (offset < 0 || length < 0 || offset > file_size || length > file_size - offset) {
        debug_log("outline entry at %ld of %ld bytes lies outside its file\n", offset, length);
        return;
    }
    if (std::fseek(f, offset, SEEK_SET) != 0) return;
    std::vector<uint8_t> points;
    // length counts the bytes still unread in the entry; a remainder too short for a header ends
    // the walk.
    while (length >= OUTLINE_POLYGON_HEADER) {
        uint8_t header[OUTLINE_POLYGON_HEADER];
        if (std::fread(header, 1, sizeof header, f) != sizeof header) return;
        length -= OUTLINE_POLYGON_HEADER;
        const int n = le16(header);
        const long bytes = 6L * n;
        if (n < 0 || bytes > length) {
            debug_log("outline polygon of %d points runs past its object\n", n);
            return;
        }
        length -= bytes;
        if (!meets(read_box(header + 4), field)) {
            // Skips the points so that the next read starts on a polygon header.
            if (std::fseek(f, bytes, SEEK_CUR) != 0) return;
            continue;
        }
        points.resize(static_cast<size_t>(bytes));
        if (bytes && std::fread(points.data(), 1, static_cast<size_t>(bytes), f) != static_cast<size_t>(bytes)) return;
        handle_polygon(chart, points.data(), n, le16(header + 2), limit, outline, buffer, pick);
    }
}

// Leaves the stream at its start, which the table reader relies on when it reads the entry count
// next. A failure gives 0.
long stream_size(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    return size < 0 ? 0 : size;
}

}  // namespace

void smooth_polyline(int count, int points[]) {
    if (count < 1) return;
    // The first point is overwritten by the first step but still needed for the last one. The
    // square (0,0), (10,0), (10,10), (0,10) becomes (5,0), (10,5), (5,10), (0,5).
    const int first_x = points[0], first_y = points[1];
    for (int i = 0; i + 1 < count; ++i) {
        points[2 * i] = (points[2 * i] + points[2 * i + 2]) / 2;
        points[2 * i + 1] = (points[2 * i + 1] + points[2 * i + 3]) / 2;
    }
    points[2 * count - 2] = (points[2 * count - 2] + first_x) / 2;
    points[2 * count - 1] = (points[2 * count - 1] + first_y) / 2;
}

bool safe_outline_name(const char* name, int size) {
    // The terminator must lie within size bytes, since the string searches below run until they
    // find one.
    const void* end = std::memchr(name, 0, static_cast<size_t>(size));
    if (!end || name[0] == 0) return false;
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..") &&
           !std::strchr(name, ':');
}

// Pass 1 takes the entries whose names start with "Milky", other passes the rest. The result is 0
// in every case.
int draw_nebula_outlines(ChartState* chart, int pass) {
    if (list_pass(chart)) return 0;  // outlines are not listed
    const bool picking = !drawing_pass(chart);
    const bool outline = (chart->deep_sky_bits & kDeepSkyOutlines) || picking;
    // Read at every redraw: served from the copy kept while the table's local copy is unchanged.
    FILE* table = open_kept_local_copy("nebulae\\nebulae.dat");
    if (!table) return 0;
    const long table_size = stream_size(table);
    uint8_t head[4];
    long count = 0;
    if (std::fread(head, 1, 4, table) == 4) count = le32(head);
    // Dividing the room after the 4-byte count bounds the allocation below by the size of the
    // file.
    if (count < 0 || count > (table_size - 4) / NEBULA_ENTRY_BYTES) {
        debug_log("nebulae\\nebulae.dat: %ld entries do not fit its %ld bytes\n", count, table_size);
        std::fclose(table);
        return 0;
    }
    std::vector<uint8_t> entries(static_cast<size_t>(count) * NEBULA_ENTRY_BYTES);
    if (count && std::fread(entries.data(), 1, entries.size(), table) != entries.size()) {
        std::fclose(table);
        return 0;
    }
    const Projection& p = chart->projection;
    // The coding keeps only 24 bits, so a field across RA 0 comes out with its end below its
    // start; the added turn puts the range back in order for meets.
    Box24 field{encode24(p.box_ra_min), encode24(p.box_dec_min), encode24(p.box_ra_max), encode24(p.box_dec_max)};
    while (field.ra_max <= field.ra_min) field.ra_max += TURN24;
    if (field.dec_max < field.dec_min) std::swap(field.dec_max, field.dec_min);

    PointBuffer buffer;
    PickState pick;
    // From edition 7 on, an entry's offset and length refer to a separate file named after it;
    // before that, to the table itself, which therefore stays open through the loop.
    const bool own_files = engine_state.data_edition >= 7;
    for (long k = 0; k < count; ++k) {
        const uint8_t* e = entries.data() + k * NEBULA_ENTRY_BYTES;
        char name[NEBULA_NAME_BYTES + 1];
        std::memcpy(name, e + 24, NEBULA_NAME_BYTES);
        name[NEBULA_NAME_BYTES] = 0;
        const bool milky_way = std::strncmp(name, "Milky", 5) == 0;
        if (milky_way != (pass == 1)) continue;
        if (!meets(read_box(e), field)) continue;
        // Outlined Milky Way polygons get a limit that grows with the scale: a scale of 1000 gives
        // 34 pixels. A limit left at 0 means whole polygons.
        int limit = 0;
        if (milky_way && outline)
            limit = static_cast<int>(std::fabs(p.scale) * 0.03490658503988659);
        else if (!milky_way && picking)
            limit = 10000;
        // Limit 0 would take the whole-polygon branch of handle_polygon, where nothing is
        // measured.
        if (picking && limit < 1) limit = 1;
        const long offset = le32(e + 16), length = le32(e + 20);
        if (!own_files) {
            handle_entry(chart, table, table_size, offset, length, field, limit, outline, buffer, pick);
            continue;
        }
        // Checks the raw field rather than the terminated copy, so a name that fills it without a
        // zero byte is refused.
        if (!safe_outline_name(reinterpret_cast<const char*>(e + 24), NEBULA_NAME_BYTES)) {
            debug_log("outline entry %ld: unusable name\n", k);
            continue;
        }
        char path[64];
        std::snprintf(path, sizeof path, "nebulae\\%s.neb", name);
        FILE* f = open_cached(path, "rb");
        if (!f) continue;
        handle_entry(chart, f, stream_size(f), offset, length, field, limit, outline, buffer, pick);
        std::fclose(f);
    }
    std::fclose(table);
    if (picking && pick.measured) {
        // Never below 1, even with the cursor on the line; a squared distance of 100 gives about
        // 10.5.
        const double d = std::sqrt(1.0 + 1.1 * pick.best_sq);
        if (pick_distance(chart, d, pick.x, pick.y)) {
            chart->found.kind = kKindOutline;
            chart->found.number = pass;
        }
    } else if (picking) {
        pick_distance(chart, 1e9, 0, 0);  // the tie-break grows once per pass all the same
    }
    return 0;
}
