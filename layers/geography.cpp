// The Earth map's coastlines and borders from "geo\geo.dat", the whole-Earth outline of the
// linear map from "geo\world.bin", and the sort of the Earth map's list file.
#include "layers/geography.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "catalogs/sky_tiling.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/remarks_file.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "layers/places.h"
#include "engine/chart/projection.h"
#include "engine/core/text_sort.h"
#include "platform/paths.h"
#include "engine/chart/object_kind.h"

static bool coast_polyline_suppressed(int slot, int offset);

namespace {

constexpr int kWorldFirstSegmentOnly = 536;

// Polylines of the coastline file drawn only as moves: (slot, byte offset within the slot).
struct SuppressedPolyline {
    int slot;
    int offset;
};
constexpr SuppressedPolyline kSuppressed[] = {
    {1662, 29058}, {1662, 28377}, {1662, 16719}, {1662, 27720}, {1662, 28242}, {1662, 28023},
    {147, 39237},  {147, 39342},  {147, 39114},  {147, 28386},  {147, 39204},  {147, 39159},
    {28, 17049},   {28, 16935},   {28, 16863},   {28, 16968},
};

int16_t get16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}
int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

long file_size_of(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

bool width_in_window(const ChartState* chart, int window) {
    return chart->layer_width_windows[2 * window] <= chart->field_width &&
           chart->field_width <= chart->layer_width_windows[2 * window + 1];
}

bool pick_geo_set() {
    const char* v = get_config("PICK_GEO");
    return v && v[0];
}

// Stores a segment hit of the pick pass: the found pixel is the segment's point nearest the
// cursor (found_y counted upwards like the cursor).
void note_segment_hit(ChartState* chart, int x0, int y0, int x1, int y1, int id, int extra,
                      int sub_kind) {
    FoundObject& f = chart->found;
    f.kind = kKindGeoFeature;
    f.ids[0] = id;
    f.extra[0] = extra;
    f.sub_kind = sub_kind;
    int nx = x1, ny = y1;
    nearest_on_segment(f.cursor_x, chart->height_px - f.cursor_y, x0, y0, x1, y1, &nx, &ny);
    f.found_x = static_cast<int16_t>(nx);
    f.found_y = static_cast<int16_t>(chart->height_px - ny);
}

struct CoastPass {
    ChartState* chart;
    bool drawing;
    int slot;
};

// The chart centre as a unit vector of the Earth's fixed frame (x toward longitude 0, z
// north); the centre's first element is the east longitude on the Earth map.
void centre_vector(const ChartState* chart, double c[3]) {
    const double lon = chart->projection.centre_ra, lat = chart->projection.centre_dec;
    c[0] = std::cos(lat) * std::cos(lon);
    c[1] = std::cos(lat) * std::sin(lon);
    c[2] = std::sin(lat);
}

// The cosine of the distance from the centre below which an azimuthal projection hides a
// coast point, from the fixed-point rule on I = cos(distance) x 16384: orthographic I < 0
// (I < 1 at large scales), gnomonic I < 3000, stereographic I / 2 + 8192 < 3000. False when
// the projection hides nothing by distance.
bool hiding_limit(const Projection& p, double* cos_limit) {
    switch (p.type) {
    case kProjOrthographic:
        *cos_limit = std::abs(p.scale) >= 32000 ? 1.0 / 16384 : 0.0;
        return true;
    case kProjGnomonic:
        *cos_limit = 3000.0 / 16384;
        return true;
    case kProjStereographic:
        *cos_limit = 2.0 * (3000 - 8192) / 16384;
        return true;
    default:
        return false;
    }
}

void pixel_of_vector(ChartState* chart, const double v[3], int* px, int* py, int* status) {
    const double pos[2] = {std::atan2(v[1], v[0]), std::atan2(v[2], std::hypot(v[0], v[1]))};
    *status = sky_to_pixel(chart, pos, px, py);
}

// Unit vector x 32767 (x toward longitude 0, z north) -> pixel (column, row counted
// downwards). 1 shown; 0 hidden: beyond the hiding limit of an azimuthal projection (its
// pixel is then that of the limit on the point's bearing from the centre), on the far side
// of the azimuthal equidistant map, or across the seam of the others; -1 no pixel at all (a
// null vector, or the antipode of an azimuthal centre, which has no bearing).
int coast_point_pixel(ChartState* chart, const int16_t* raw, int* px, int* py) {
    double v[3] = {double(raw[0]), double(raw[1]), double(raw[2])};
    const double norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (norm == 0.0) return -1;
    for (double& c : v) c /= norm;
    double cos_limit = 0.0;
    if (hiding_limit(chart->projection, &cos_limit)) {
        double c[3];
        centre_vector(chart, c);
        const double i = v[0] * c[0] + v[1] * c[1] + v[2] * c[2];
        if (i < cos_limit) {
            double t[3] = {v[0] - i * c[0], v[1] - i * c[1], v[2] - i * c[2]};
            const double st = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            if (st < 1e-9) return -1;
            const double sin_limit = std::sqrt(1.0 - cos_limit * cos_limit);
            double limit[3];
            for (int k = 0; k < 3; ++k) limit[k] = cos_limit * c[k] + sin_limit * t[k] / st;
            int status = 0;
            pixel_of_vector(chart, limit, px, py, &status);
            return 0;
        }
        int status = 0;
        pixel_of_vector(chart, v, px, py, &status);
        return 1;
    }
    int status = 0;
    pixel_of_vector(chart, v, px, py, &status);
    return status == 0 && !chart->projection.wrapped ? 1 : 0;
}

int visit_coast_record(void* context, const CoastRecord& r) {
    CoastPass& pass = *static_cast<CoastPass*>(context);
    ChartState* chart = pass.chart;
    DrawSurface* surface = chart->surface;
    static const int kPens[4] = {3, 2, 1, 5};
    const bool suppressed = coast_polyline_suppressed(pass.slot, r.offset);
    if (suppressed && !pass.drawing) return 0;
    if (pass.drawing && surface) set_palette_pen(surface, kPens[r.kind & 3]);
    int last_x = 0, last_y = 0;
    bool have_last = false;
    for (int i = 0; i < r.count; ++i) {
        int x = last_x, y = last_y;
        const int state = coast_point_pixel(chart, r.points + 3 * i, &x, &y);
        if (state < 0) {
            have_last = false;
            continue;
        }
        const bool shown = state == 1;
        // The first point and hidden points are moves; a shown point joins the previous
        // pixel, which may be the limit a hidden point was moved to.
        const bool join = shown && have_last && !suppressed;
        if (pass.drawing && surface) {
            if (join)
                surface_lineto(surface, x, y);
            else
                surface_moveto(surface, x, y);
        } else if (join && pick_segment(chart, last_x, last_y, x, y)) {
            note_segment_hit(chart, last_x, last_y, x, y, r.offset, pass.slot, r.kind);
        }
        last_x = x;
        last_y = y;
        have_last = true;
    }
    return 0;
}

struct WorldPass {
    ChartState* chart;
    bool drawing;
    int64_t map_w, map_h;
};

int visit_world_record(void* context, const WorldRecord& r) {
    WorldPass& pass = *static_cast<WorldPass*>(context);
    ChartState* chart = pass.chart;
    DrawSurface* surface = chart->surface;
    static const int kPens[4] = {4, 1, 2, 3};
    const int high = (r.kind >> 8) & 3;
    if (pass.drawing && surface) set_palette_pen(surface, kPens[high]);
    // Polyline 536 keeps only its first segment.
    const int count = r.number == kWorldFirstSegmentOnly && r.count > 2 ? 2 : r.count;
    int last_x = 0, last_y = 0;
    for (int i = 0; i < count; ++i) {
        // Map units (65536 per full width and height, y up) -> pixel row downwards; 64-bit
        // products so that no large chart overflows them.
        const int x =
            static_cast<int>(chart->width_px / 2 + ((r.points[2 * i] * pass.map_w) >> 16));
        const int y =
            static_cast<int>(chart->height_px / 2 - ((r.points[2 * i + 1] * pass.map_h) >> 16));
        if (pass.drawing && surface) {
            if (i == 0)
                surface_moveto(surface, x, y);
            else
                surface_lineto(surface, x, y);
        } else if (i > 0 && pick_segment(chart, last_x, last_y, x, y)) {
            note_segment_hit(chart, last_x, last_y, x, y, r.number, -1, high);
        }
        last_x = x;
        last_y = y;
    }
    return 0;
}

} // namespace

// ---- drawing ----
// Draws (or picks, in a pick pass) the coastlines of the box at a detail level of 5, 10 or
// 36 bands; places follow in the width window 2. 0, or -1 when the coastline file or its
// tile list is missing.
//
// On the azimuthal projections a point is hidden by its distance from the centre, with
// I = cos(distance) x 32767: orthographic when I < 0 (I < 1 at |scale| >= 32000), gnomonic
// when I < 3000 (beyond about 84.7 degrees), stereographic when I / 2 + 8192 < 3000 (beyond
// about 108.5 degrees); the azimuthal equidistant map hides nothing. A hidden point is a
// move to where the point would stand at that limit on its own bearing, so the next shown
// point joins the line at the edge of what is shown. Polylines of the suppressed list below
// are only moves, and are not picked either.
static bool coast_polyline_suppressed(int slot, int offset) {
    for (const SuppressedPolyline& p : kSuppressed)
        if (p.slot == slot && p.offset == offset) return true;
    return false;
}

int coast_level_base(int detail) {
    switch (detail) {
    case 5:
        return 0;
    case 10:
        return 32;
    case 36:
        return 160;
    default:
        return -1;
    }
}

int read_coast_header(FILE* file, CoastHeader* header) {
    if (!file || !header) return -1;
    const long size = file_size_of(file);
    if (size < kCoastHeaderBytes) return -1;
    uint8_t raw[kCoastHeaderBytes];
    if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) return -1;
    int32_t previous = kCoastHeaderBytes;
    for (int i = 0; i < kCoastOffsetCount; ++i) {
        const int32_t v = get32(raw + 4 * i);
        if (v < previous || v > size) return -1;
        header->offsets[i] = previous = v;
    }
    header->file_size = size;
    return 0;
}

int read_coast_tile(FILE* file, const CoastHeader& header, int slot, CoastVisitor visit,
                    void* context) {
    if (!file || slot < 0 || slot >= kCoastOffsetCount) return -1;
    // The last slot runs to the end of the file.
    const long start = header.offsets[slot];
    const long end = slot + 1 < kCoastOffsetCount ? header.offsets[slot + 1] : header.file_size;
    if (start < kCoastHeaderBytes || end < start || end > header.file_size) return -1;
    if (end == start) return 0;
    std::vector<uint8_t> data(static_cast<size_t>(end - start));
    if (std::fseek(file, start, SEEK_SET) != 0 ||
        std::fread(data.data(), 1, data.size(), file) != data.size())
        return -1;
    std::vector<int16_t> points;
    size_t pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 3) return -1;
        const int n = get16(&data[pos]);
        const int kind = static_cast<int8_t>(data[pos + 2]);
        if (n < 0 || data.size() - pos - 3 < static_cast<size_t>(n) * 6) return -1;
        points.resize(static_cast<size_t>(n) * 3);
        for (int i = 0; i < 3 * n; ++i)
            points[i] = get16(&data[pos + 3 + 2 * i]);
        const CoastRecord record{kind, n, points.data(), static_cast<int>(pos)};
        if (visit && visit(context, record)) return 1;
        pos += 3 + static_cast<size_t>(n) * 6;
    }
    return 0;
}

int read_world_outline(FILE* file, WorldVisitor visit, void* context) {
    if (!file) return -1;
    const long size = file_size_of(file);
    if (size < 0) return -1;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0 && std::fread(data.data(), 1, data.size(), file) != data.size()) return -1;
    std::vector<int16_t> points;
    size_t pos = 0;
    for (int number = 0; pos < data.size(); ++number) {
        if (data.size() - pos < 4) return -1;
        const int n = get16(&data[pos]);
        const int kind = static_cast<uint16_t>(get16(&data[pos + 2]));
        if (n < 0 || data.size() - pos - 4 < static_cast<size_t>(n) * 4) return -1;
        points.resize(static_cast<size_t>(n) * 2);
        for (int i = 0; i < 2 * n; ++i)
            points[i] = get16(&data[pos + 4 + 2 * i]);
        const WorldRecord record{kind, n, points.data(), number};
        if (visit && visit(context, record)) return 1;
        pos += 4 + static_cast<size_t>(n) * 4;
    }
    return 0;
}

// The whole-Earth outline of the linear map at zoom 1; polyline 536 draws (and is picked on)
// its first segment only. 0.
static int draw_world_outline(ChartState* chart) {
    if (!chart) return 0;
    FILE* f = open_data_file("geo\\world.bin", "!rb");
    if (!f) return 0;
    WorldPass pass{chart, drawing_pass(chart), 0, 0};
    const int w = chart->width_px, h = chart->height_px;
    if (w > 0 && static_cast<double>(h) / w > 0.6) {
        pass.map_w = w;
        pass.map_h = static_cast<int64_t>(w) * 3 / 5;
    } else {
        pass.map_h = h;
        pass.map_w = static_cast<int64_t>(h) * 5 / 3;
    }
    read_world_outline(f, visit_world_record, &pass);
    std::fclose(f);
    return 0;
}

int draw_geography(ChartState* chart, const int box_lo[2], const int box_hi[2], int detail) {
    if (!chart || !box_lo || !box_hi) return -1;
    const bool drawing = drawing_pass(chart);
    if (chart->projection.linear_scale != 0.0) {
        if (!chart->wrap_pass && (drawing || (pick_geo_set() && !chart->list_file)))
            draw_world_outline(chart);
        return 0;
    }
    if (!drawing) {
        draw_place_names(chart, box_lo, box_hi);
        if (!pick_geo_set() || chart->list_file) return 0;
    }
    const int base = coast_level_base(detail);
    if (base < 0) return -1;
    const SkyCorner lo{box_lo[0], box_lo[1]}, hi{box_hi[0], box_hi[1]};
    std::vector<int32_t> tiles(static_cast<size_t>(equal_area_tile_total(detail)));
    const int count = equal_area_tiles(lo, hi, detail, tiles.data(), nullptr);
    if (count <= 0) return -1;
    FILE* f = open_data_file("geo\\geo.dat", "rb");
    if (!f) return -1;
    CoastHeader header;
    if (read_coast_header(f, &header) != 0) {
        std::fclose(f);
        return -1;
    }
    CoastPass pass{chart, drawing, 0};
    for (int i = 0; i < count; ++i) {
        if (tiles[i] >= kCoastTileLimit) continue;
        pass.slot = base + tiles[i];
        read_coast_tile(f, header, pass.slot, visit_coast_record, &pass);
        if (chart->abort_callback && chart->abort_callback(chart)) break;
    }
    std::fclose(f);
    if (drawing && width_in_window(chart, 2)) draw_place_names(chart, box_lo, box_hi);
    return 0;
}

int sort_list_file(int column_choice) {
    int column = 0, header_lines = 1;
    switch (column_choice) {
    case 0:
        column = 17;
        header_lines = 0;
        break;
    case 1:
        column = 17;
        break;
    case -2:
        column = 23;
        break;
    case -1:
        column = 31;
        break;
    default:
        return 0;
    }
    FILE* f = open_path("remarks.txt", "r+b");
    if (!f) return -1;
    // Up to 9999 records after the header lines.
    int lines = 0, c = 0, last = '\n';
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') ++lines;
        last = c;
    }
    if (last != '\n') ++lines;
    std::rewind(f);
    const int records = lines - header_lines < 9999 ? lines - header_lines : 9999;
    if (records > 1) sort_text_file(f, records, header_lines, column);
    std::fclose(f);
    note_remarks_changed();
    return 0;
}
