// User overlay files: reading and drawing their items, the writers of the drawing tools and
// of the ephemeris tracks, and the editing of a picked item. Relies on the data-path rules, the
// projection, the surface's lines, circles, polygons, texts, star dots and label queue, the
// pick tests, the 24-bit angle codec and the astronomy library's date text and separations.
#include "catalogs/user_overlays.h"

#include "catalogs/constellation_overlays.h"
#include "catalogs/star_codecs.h"
#include "catalogs/uov_index.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/data_files.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "engine/draw/draw_surface.h"
#include "engine/draw/finder_rings.h"
#include "ephemkit/ephemkit.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unistd.h>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

static void draw_track_labels(ChartState* chart, const double position[2], int colour, int side, double jd,
                       double spacing);

static int draw_uov_text(ChartState* chart, int colour, const char* text, const double position[2]);

namespace {

constexpr int kChunk = 50; // points read at a time

int chart_colour(const ChartState* chart, int n) {
    return n < 10 ? chart->colour_words[n] : chart->colour_words_more[n - 10];
}

long file_size(FILE* f) {
    const long here = std::ftell(f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return size;
}

int box_code(const Projection& p, double ra, double dec) {
    int code = 0;
    if (dec < p.box_dec_min) code |= 1;
    if (dec > p.box_dec_max) code |= 2;
    if (ra < p.box_ra_min) code |= 4;
    if (ra > p.box_ra_max) code |= 8;
    return code;
}

// Copies as much of text as fits, always terminated.
void copy_text(char* out, size_t size, const char* text) {
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Half-length of a track tick in pixels on this surface.
int tick_half_length(const ChartState* chart) {
    const DrawSurface* s = chart->surface;
    if (s && s->ps_file) return 30;
    if (s && s->output_kind == 1) return std::max(1, (chart->dpi_across + chart->dpi_down) / 80);
    return 5;
}

void write_points(FILE* f, int count, const double (*points)[2]) {
    for (int i = 0; i < count; ++i) {
        uint8_t bytes[6];
        encode_angle24(bytes, points[i][0]);
        encode_angle24(bytes + 3, points[i][1]);
        std::fwrite(bytes, 1, 6, f);
    }
}

// Text of an item: no line ends (they would end the item line) and at most kUovTextMax bytes.
void clean_item_text(char* out, const char* text) {
    size_t n = 0;
    for (; text && *text && n < static_cast<size_t>(kUovTextMax); ++text)
        if (*text != '\n' && *text != '\r') out[n++] = *text;
    out[n] = 0;
}

struct ItemContext {
    ChartState* chart;
    const char* file_name;
    long offset; // of the item line
    bool shown;
    int full, plain;
};

void fill_pick(ChartState* chart, const ItemContext& item, int sub_kind) {
    FoundObject& f = chart->found;
    f.ids[0] = static_cast<int>(item.offset);
    f.kind = kKindUovItem;
    f.sub_kind = sub_kind;
    copy_text(f.text, sizeof f.text, item.file_name);
}

// The parameters of a polyline item's line.
struct PolylineParams {
    int count = 0, tick = 0, labels = 0;
    double first_jd = 0, step = 0;
    const char* name = nullptr; // a track's object name, in the line
};

// The item's parameters; a track's name points into the line.
PolylineParams polyline_params(const ChartState* chart, char kind, const char* line) {
    PolylineParams q;
    q.tick = chart->track_tick_rows;
    if (std::strlen(line) > 7) std::sscanf(line + 7, "%d %d %lf %lf %d", &q.count, &q.tick, &q.first_jd, &q.step, &q.labels);
    if (kind != 'x') q.tick = chart->track_tick_rows;
    if (kind == 'x' && std::strlen(line) > 7)
        if (const char* bang = std::strchr(line + 7, '!')) q.name = bang + 1;
    return q;
}

// The points of one polyline, outline, filled polygon or track in order: each joined to the one
// before it unless either is off the sky or across the seam, or both lie beyond one side of
// the chart's box. A walk may take its points in runs: the point before a run is given first
// (as not joined) so that the run's first segment is drawn as it is in the whole walk.
class PolylineWalk {
  public:
    PolylineWalk(const ItemContext& item, char kind, const PolylineParams& q)
        : item_(item), chart_(item.chart), kind_(kind), q_(q) {
        drawing_ = drawing_pass(chart_) && chart_->surface && item.shown;
        picking_ = pick_pass(chart_) && item.shown;
        if (drawing_) set_pen_colour(chart_->surface, kind == 'f' ? item.plain : item.full);
        if (kind == 'f') polygon_.reserve(static_cast<size_t>(points()) * 2);
    }
    int points() const { return q_.count + ((kind_ == 'c' || kind_ == 'f') && q_.count > 0 ? 1 : 0); }
    // Point i (the closing point of an outline is point count, with the first point's bytes).
    void point(int i, const uint8_t bytes[6], bool joined);
    void finish();

  private:
    const ItemContext& item_;
    ChartState* chart_;
    char kind_;
    PolylineParams q_;
    bool drawing_ = false, picking_ = false;
    std::vector<int> polygon_; // pixels of a filled polygon, two per point
    int last_x_ = 0, last_y_ = 0, last_code_ = 0, all_codes_ = 0xF;
    bool last_ok_ = false, wrapped_ = false, any_projected_ = false;
};

void PolylineWalk::point(int i, const uint8_t bytes[6], bool joined) {
    if (!item_.shown) return;
    ChartState* chart = chart_;
    DrawSurface* surface = chart->surface;
    Projection& p = chart->projection;
    const char kind = kind_;
    const double pos[2] = {angle_next_to(decode_angle24(bytes), p.centre_ra), decode_angle24(bytes + 3)};
    const int code = box_code(p, pos[0], pos[1]);
    all_codes_ &= code;
    double plane[2];
    const bool ok = project_point(&p, plane, pos) == 0;
    const bool line_wrap = p.wrapped != 0;
    if (line_wrap) wrapped_ = true;
    const int x = clamp_coord(plane[0]), y = clamp_coord(chart->height_px - plane[1]);
    if (ok) any_projected_ = true;
    if (kind == 'f' && ok) {
        polygon_.push_back(x);
        polygon_.push_back(y);
    }
    const int last_x = last_x_, last_y = last_y_;
    if (joined && i > 0 && ok && last_ok_ && !line_wrap && (code & last_code_) == 0) {
        if (picking_) {
            if (pick_segment(chart, last_x, last_y, x, y)) {
                fill_pick(chart, item_, 1);
                FoundObject& fo = chart->found;
                fo.extra[0] = fo.extra[1] = 0;
                if (kind == 'x' && q_.first_jd != 0 && q_.step != 0) {
                    // The time at the segment's point nearest to the cursor.
                    int nx = 0, ny = 0;
                    const int cx = fo.cursor_x, cy = chart->height_px - fo.cursor_y;
                    nearest_on_segment(cx, cy, last_x, last_y, x, y, &nx, &ny);
                    const double whole = std::hypot(x - last_x, y - last_y);
                    const double share = whole > 0 ? std::hypot(nx - last_x, ny - last_y) / whole : 0;
                    const double jd = (i - 1 + share) * q_.step + q_.first_jd;
                    std::memcpy(&fo.ids[2], &jd, sizeof jd);
                    if (q_.name) {
                        char trimmed[80];
                        copy_text(trimmed, sizeof trimmed, q_.name);
                        trim_right(trimmed);
                        copy_text(fo.text + 20, sizeof fo.text - 20, trimmed);
                    } else {
                        fo.text[20] = 0;
                    }
                }
            }
        } else if (drawing_ && kind != 'f') {
            clip_segment_to_screen(surface, -1, last_x, last_y, x, y);
        }
        if (drawing_ && kind == 'x') {
            int s = i;
            const double step = q_.step;
            if (std::fabs(step) <= 0.999 && step != 0) {
                const double t = q_.first_jd + i * step + 1.1574074074074074e-7;
                s = static_cast<int>((t - std::floor(t)) / std::fabs(step) + 0.01);
            }
            if (q_.tick >= 1 && s % q_.tick == 0) {
                const double dx = x - last_x, dy = y - last_y, length = std::hypot(dx, dy);
                if (length > 0) {
                    const double h = tick_half_length(chart);
                    const int ux = static_cast<int>(std::lround(-dy / length * h));
                    const int uy = static_cast<int>(std::lround(dx / length * h));
                    clip_segment_to_screen(surface, -1, x - ux, y - uy, x + ux, y + uy);
                }
            }
            if (q_.labels > 0 && s % q_.labels == 0) {
                const double a[2] = {static_cast<double>(last_x), static_cast<double>(last_y)};
                const double b[2] = {static_cast<double>(x), static_cast<double>(y)};
                const double c[2] = {2.0 * x - last_x, 2.0 * y - last_y};
                draw_track_labels(chart, pos, item_.full, side_of_line(a, b, c), q_.first_jd + i * step,
                                  std::fabs(step) * q_.labels);
                set_pen_colour(surface, item_.full);
            }
        }
    }
    last_x_ = x;
    last_y_ = y;
    last_code_ = code;
    last_ok_ = ok && !line_wrap;
}

void PolylineWalk::finish() {
    if (kind_ == 'f' && drawing_ && any_projected_ && all_codes_ == 0 && !wrapped_ && polygon_.size() >= 6)
        draw_polygon(chart_->surface, item_.plain, static_cast<int>(polygon_.size() / 2),
                     reinterpret_cast<const int(*)[2]>(polygon_.data()), 0);
}

// Polylines, outlines, filled polygons and tracks read through. False when the points run past
// the end.
bool draw_polyline_item(const ItemContext& item, char kind, const char* line, FILE* f, long size) {
    const PolylineParams q = polyline_params(item.chart, kind, line);
    const int count = q.count;
    const long here = std::ftell(f);
    if (count < 0 || static_cast<long long>(count) * 6 > size - here) return false;
    if (kind == 'x') item.chart->key_bits |= kKeyUserOverlay;
    PolylineWalk walk(item, kind, q);
    const int points = walk.points();
    uint8_t chunk[kChunk * 6];
    uint8_t first[6] = {0};
    int in_chunk = 0, used = 0;
    for (int i = 0; i < points; ++i) {
        const uint8_t* bytes;
        if (i == count) {
            bytes = first; // the closing point
        } else {
            if (used == in_chunk) {
                in_chunk = static_cast<int>(std::min(kChunk, count - i));
                if (std::fread(chunk, 6, static_cast<size_t>(in_chunk), f) != static_cast<size_t>(in_chunk))
                    return false;
                used = 0;
            }
            bytes = chunk + 6 * used++;
            if (i == 0) std::memcpy(first, bytes, 6);
        }
        walk.point(i, bytes, true);
    }
    walk.finish();
    return true;
}

void draw_circle_item(const ItemContext& item, const uint8_t bytes[9]) {
    ChartState* chart = item.chart;
    Projection& p = chart->projection;
    const double pos[2] = {angle_next_to(decode_angle24(bytes), p.centre_ra), decode_angle24(bytes + 3)};
    const double radius = std::fabs(decode_angle24(bytes + 6));
    if (!item.shown || pos[1] + radius < p.box_dec_min || pos[1] - radius > p.box_dec_max) return;
    int x = 0, y = 0;
    if (sky_to_pixel(chart, pos, &x, &y) != 0) return;
    const int r = clamp_coord(radius * std::fabs(p.scale));
    if (pick_pass(chart)) {
        if (pick_circle(chart, x, y, r)) {
            fill_pick(chart, item, 2);
            chart->found.detail = -1;
        }
    } else if (drawing_pass(chart) && chart->surface) {
        set_pen_colour(chart->surface, item.full);
        draw_circle(chart->surface, x, y, r);
    }
}

// A star dot of m (0.01 mag) with its magnitude label; the caller has projected it.
void draw_star(ChartState* chart, int x, int y, long m) {
    DrawSurface* surface = chart->surface;
    const int radius = draw_star_dot(surface, x, y, static_cast<int>(chart->faint_limit_x10 - m / 10), 15);
    if (chart->mag_text != 0 && m / 10 < chart->mag_text) {
        char label[24];
        std::snprintf(label, sizeof label, "%ld", m);
        const int preferred = surface->preferred_label_slot;
        surface->preferred_label_slot = 32;
        place_label(surface, label, x, y, chart_colour(chart, 10), radius, radius);
        surface->preferred_label_slot = preferred;
    }
}

bool magnitude_shown(const ChartState* chart, long m) {
    return m < 10L * chart->faint_limit_x10 && m > 10L * chart->bright_limit;
}

void draw_star_item(const ItemContext& item, const char* line, const uint8_t bytes[6]) {
    ChartState* chart = item.chart;
    Projection& p = chart->projection;
    const long m = std::strlen(line) > 3 ? std::atol(line + 3) : 0;
    const double pos[2] = {angle_next_to(decode_angle24(bytes), p.centre_ra), decode_angle24(bytes + 3)};
    if (!item.shown || pos[1] < p.box_dec_min || pos[1] > p.box_dec_max || !magnitude_shown(chart, m)) return;
    int x = 0, y = 0;
    if (sky_to_pixel(chart, pos, &x, &y) != 0) return;
    if (x < 0 || x >= chart->width_px || y < 0 || y >= chart->height_px) return;
    if (pick_pass(chart)) {
        if (pick_point(chart, x, y)) {
            fill_pick(chart, item, 3);
            chart->found.magnitude = static_cast<int>((m + 5) / 10);
            chart->found.ra = pos[0];
            chart->found.dec = pos[1];
        }
    } else if (drawing_pass(chart) && chart->surface) {
        draw_star(chart, x, y, m);
    }
}

void draw_text_item(const ItemContext& item, const char* line, const uint8_t bytes[6]) {
    ChartState* chart = item.chart;
    Projection& p = chart->projection;
    const double pos[2] = {angle_next_to(decode_angle24(bytes), p.centre_ra), decode_angle24(bytes + 3)};
    if (!item.shown || !(pos[1] > p.box_dec_min && pos[1] < p.box_dec_max)) return;
    char text[kUovLineBuffer];
    copy_text(text, sizeof text, std::strlen(line) > 7 ? line + 7 : "");
    trim_right(text);
    if (pick_pass(chart)) {
        int x = 0, y = 0;
        if (sky_to_pixel(chart, pos, &x, &y) != 0) return;
        if (pick_point(chart, x, y)) {
            fill_pick(chart, item, 0);
            // The file name, its terminator, then as much of the text as fits.
            FoundObject& f = chart->found;
            const size_t at = std::strlen(f.text) + 1;
            if (at < sizeof f.text) copy_text(f.text + at, sizeof f.text - at, text);
        }
    } else if (drawing_pass(chart) && chart->surface) {
        draw_uov_text(chart, item.full, text, pos);
    }
}

// Bytes of the file read by position, a window at a time.
class FileWindow {
  public:
    explicit FileWindow(FILE* f) : fd_(::fileno(f)) {}
    // The n bytes at offset, or null when the file ends before them.
    const uint8_t* at(uint64_t offset, size_t n) {
        if (!(have_ && offset >= start_ && offset + n <= start_ + length_)) {
            buffer_.resize(std::max<size_t>(kWindow, n));
            const ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(offset));
            have_ = got > 0;
            start_ = offset;
            length_ = have_ ? static_cast<size_t>(got) : 0;
            if (offset + n > start_ + length_) return nullptr;
        }
        return buffer_.data() + (offset - start_);
    }

  private:
    static constexpr size_t kWindow = 1 << 16;
    int fd_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t length_ = 0;
    bool have_ = false;
};

// The item line at the offset, as read_uov_item_line reads it.
bool item_line_at(FileWindow& file, uint64_t offset, uint64_t data, char* line) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(data - offset, kUovLineBuffer - 1));
    const uint8_t* bytes = file.at(offset, n);
    if (!bytes) return false;
    std::memcpy(line, bytes, n);
    line[n] = 0;
    line[std::strcspn(line, "\r\n")] = 0;
    return true;
}

// A piece may show on the chart unless all its points lie beyond one side of the chart's box
// (then none of its segments is drawn or picked). RA is compared where project_point puts it:
// within half a turn of the centre.
bool piece_may_show(const UovPiece& piece, const Projection& p) {
    constexpr double kSlack = 1e-5; // radians: more than the boxes' rounding to float
    if (piece.dec_high + kSlack < p.box_dec_min || piece.dec_low - kSlack > p.box_dec_max) return false;
    if (piece.ra_high < piece.ra_low) return true;
    const double low = angle_next_to(piece.ra_low, p.centre_ra);
    const double high = low + (static_cast<double>(piece.ra_high) - piece.ra_low);
    if (low - kSlack < p.centre_ra - kPi || high + kSlack > p.centre_ra + kPi) return true; // across the seam
    return !(high + kSlack < p.box_ra_min || low - kSlack > p.box_ra_max);
}

// Draws or picks the pieces of the index that may show, item by item in file order; the
// pieces of a polyline that are skipped leave it unjoined across them. False when the chart
// needs every cell (then the file is read through).
bool draw_indexed(ChartState* chart, const char* file_name, FILE* f, const UovIndex& index, int* result) {
    Projection& p = chart->projection;
    constexpr double kSlack = 1e-5;
    std::vector<uint32_t> cells;
    const size_t most = index.cells.all_cells() / 2;
    if (!cells_meeting(index.cells, p.box_dec_min - kSlack, p.box_dec_max + kSlack, p.box_ra_min - kSlack,
                       p.box_ra_max + kSlack, true, most, &cells) ||
        !cells_meeting(index.cells, p.box_dec_min - kSlack, p.box_dec_max + kSlack, p.centre_ra + kPi - kSlack,
                       p.centre_ra + kPi + kSlack, false, most, &cells))
        return false;
    std::vector<uint64_t> pieces;
    gather_entries(index.entries, cells, &pieces);
    if (index.has_track) chart->key_bits |= kKeyUserOverlay;
    *result = index.damaged ? -1 : 0;
    FileWindow file(f);
    char line[kUovLineBuffer];
    size_t k = 0;
    while (k < pieces.size()) {
        if (pieces[k] >= index.pieces.size()) break;
        const UovPiece& piece = index.pieces[pieces[k]];
        if (!piece_may_show(piece, p)) {
            ++k;
            continue;
        }
        const UovItem& it = index.items[piece.item];
        // The item's pieces that may show.
        size_t end = k;
        while (end < pieces.size() && pieces[end] < index.pieces.size() && index.pieces[pieces[end]].item == piece.item)
            ++end;
        if (!item_line_at(file, it.line, it.points, line)) {
            *result = -1;
            break;
        }
        ItemContext item{chart, file_name, static_cast<long>(it.line), line[0] && line[1] == ' ', 0, 0};
        item.plain = decode_uov_colour(line, &item.full);
        if (it.kind == 'e' || it.kind == 's' || it.kind == 't') {
            const uint8_t* bytes = file.at(it.points, it.kind == 'e' ? 9 : 6);
            if (!bytes) {
                *result = -1;
                break;
            }
            if (it.kind == 'e') draw_circle_item(item, bytes);
            else if (it.kind == 's') draw_star_item(item, line, bytes);
            else draw_text_item(item, line, bytes);
        } else {
            const PolylineParams q = polyline_params(chart, it.kind, line);
            PolylineWalk walk(item, it.kind, q);
            uint8_t first[6];
            const uint8_t* start = file.at(it.points, 6);
            if (!start) {
                *result = -1;
                break;
            }
            std::memcpy(first, start, 6);
            const auto bytes_of = [&](uint32_t i) -> const uint8_t* {
                return static_cast<int>(i) >= q.count ? first : file.at(it.points + 6ull * i, 6);
            };
            uint64_t previous = UINT64_MAX;
            bool ok = true;
            for (size_t j = k; j < end && ok; ++j) {
                const UovPiece& run = index.pieces[pieces[j]];
                if (!piece_may_show(run, p)) continue;
                if (run.first > 0 && previous + 1 != pieces[j]) {
                    const uint8_t* before = bytes_of(run.first - 1);
                    if (!(ok = before != nullptr)) break;
                    walk.point(static_cast<int>(run.first - 1), before, false);
                }
                for (uint32_t i = run.first; i < run.first + run.count; ++i) {
                    const uint8_t* b = bytes_of(i);
                    if (!(ok = b != nullptr)) break;
                    walk.point(static_cast<int>(i), b, true);
                }
                previous = pieces[j];
            }
            if (!ok) {
                *result = -1;
                break;
            }
            walk.finish();
        }
        k = end;
        if (chart->abort_callback && chart->abort_callback(chart)) {
            *result = 0;
            break;
        }
    }
    return true;
}

} // namespace

void encode_uov_colour(char out[5], int colour) {
    const unsigned c = static_cast<unsigned>(colour);
    out[0] = static_cast<char>('0' + ((c >> 24) & 0xFF));
    out[1] = static_cast<char>(58 + ((c >> 2) & 63));
    out[2] = static_cast<char>(58 + ((c >> 10) & 63));
    out[3] = static_cast<char>(58 + ((c >> 18) & 63));
    out[4] = 0;
}

int decode_uov_colour(const char* line, int* full) {
    const size_t n = std::strlen(line);
    const auto at = [&](size_t i) { return i < n ? static_cast<unsigned char>(line[i]) : 0u; };
    if (at(3) <= '9') {
        // A palette index of the base palette.
        const int index = std::clamp(n > 3 ? std::atoi(line + 3) : 0, 0, 15);
        *full = palette_colour(index);
        return *full & 0xFFFFFF;
    }
    unsigned colour = 0;
    for (int k = 0; k < 3; ++k) colour += static_cast<unsigned>((at(3 + k) - 58) & 63) << (2 + 8 * k);
    const int plain = static_cast<int>(colour);
    if (at(2) != '0') colour += static_cast<unsigned>(at(2) - '0') << 24;
    *full = static_cast<int>(colour);
    return plain;
}

int draw_uov_file(ChartState* chart, const char* file_name) {
    if (!chart || !file_name || !*file_name) return 0;
    if (list_pass(chart)) return 0; // nothing of a drawing is listed
    FILE* f = open_data_file(file_name, "rb");
    if (!f) return 0;
    long size = file_size(f);
    // Items past the cap are left unread (and the file reported once).
    if (file_over_limit(f, file_name, kOverlayFileLimit)) size = static_cast<long>(kOverlayFileLimit);
    int result = 0;
    // The kept index serves the azimuthal projections, where a point's projection does not
    // depend on the point projected before it (the seam of the map projections does).
    if (chart->projection.linear_scale == 0.0 && is_azimuthal_type(chart->projection.type)) {
        if (std::shared_ptr<const UovIndex> index = kept_uov_index(f, file_name, size)) {
            if (draw_indexed(chart, file_name, f, *index, &result)) {
                std::fclose(f);
                return result;
            }
            std::fseek(f, 0, SEEK_SET);
        }
    }
    char line[kUovLineBuffer];
    for (long offset = std::ftell(f); offset < size && read_uov_item_line(f, line); offset = std::ftell(f)) {
        ItemContext item{chart, file_name, offset, line[0] && line[1] == ' ', 0, 0};
        item.plain = decode_uov_colour(line, &item.full);
        const char kind = line[0];
        bool ok = true;
        switch (kind) {
        case 'n':
        case 'r':
            break;
        case 'l':
        case 'c':
        case 'f':
        case 'x':
            ok = draw_polyline_item(item, kind, line, f, size);
            break;
        case 'e': {
            uint8_t bytes[9];
            ok = std::fread(bytes, 1, 9, f) == 9;
            if (ok) draw_circle_item(item, bytes);
            break;
        }
        case 's':
        case 't': {
            uint8_t bytes[6];
            ok = std::fread(bytes, 1, 6, f) == 6;
            if (ok && kind == 's') draw_star_item(item, line, bytes);
            if (ok && kind == 't') draw_text_item(item, line, bytes);
            break;
        }
        default:
            ok = false;
            break;
        }
        if (!ok) {
            result = -1;
            break;
        }
        if (chart->abort_callback && chart->abort_callback(chart)) break;
    }
    std::fclose(f);
    return result;
}

// A text item at an engine pair: "~tel" draws finder rings, "*" and a magnitude in 0.01 mag a
// star, anything else the text aligned by the colour's style byte (style 15 queues it as a
// label). -1 when the position does not project, else 0.
static int draw_uov_text(ChartState* chart, int colour, const char* text, const double position[2]) {
    DrawSurface* surface = chart->surface;
    int x = 0, y = 0;
    if (sky_to_pixel(chart, position, &x, &y) != 0) return -1;
    if (!surface || !text) return 0;
    if (ascii_strcasecmp(text, "~tel") == 0) {
        draw_finder_rings(chart, x, y, 0);
        return 0;
    }
    if (text[0] == '*' && std::atol(text + 1) != 0) {
        const long m = std::atol(text + 1);
        if (magnitude_shown(chart, m) && x >= 0 && x < chart->width_px && y >= 0 && y < chart->height_px)
            draw_star(chart, x, y, m);
        return 0;
    }
    const int style = (static_cast<unsigned>(colour) >> 24) & 0xFF;
    const int rgb = colour & 0xFFFFFF;
    if (style == 15) {
        place_label(surface, text, x, y, rgb, 0, 0);
        return 0;
    }
    int align = 0;
    if (style % 3 == 0) align |= 1;
    else if (style % 3 == 1) align |= 2;
    if (style / 3 == 0) align |= 16;
    else if (style / 3 == 1) align |= 32;
    const int saved = surface->align;
    surface->align = align;
    draw_text(surface, text, x, y, rgb);
    surface->align = saved;
    return 0;
}

// One time label of a track beside the engine pair, on the label side `side` (an alignment
// code of the label queue); spacing in days picks how much of the date and time is shown.
static void draw_track_labels(ChartState* chart, const double position[2], int colour, int side, double jd,
                       double spacing) {
    DrawSurface* surface = chart->surface;
    if (!surface) return;
    int x = 0, y = 0;
    if (sky_to_pixel(chart, position, &x, &y) != 0) return;
    char text[kFormatJdSize];
    if (spacing > 0.99) {
        const int flags = (chart->time_format & 15) + 0x300;
        char earlier[kFormatJdSize];
        format_jd(text, time_to_zone(chart, jd), flags);
        format_jd(earlier, time_to_zone(chart, jd - spacing), flags);
        const bool differ = std::strlen(text) > 2 && std::strcmp(text + 2, std::strlen(earlier) > 2 ? earlier + 2 : "") != 0;
        text[differ ? std::min<size_t>(6, std::strlen(text)) : std::min<size_t>(2, std::strlen(text))] = 0;
    } else {
        format_jd(text, time_to_zone(chart, jd), 0x4000);
        size_t cut = std::strlen(text);
        if (spacing > 0.04125) cut = 2;
        else if (spacing > 0.0006875) cut = 5;
        else if (spacing > 0.000011458333333333333) cut = 8;
        text[std::min(cut, std::strlen(text))] = 0;
    }
    const int preferred = surface->preferred_label_slot;
    surface->preferred_label_slot = side;
    place_label(surface, text, x, y, colour & 0xFFFFFF, 0, 0);
    surface->preferred_label_slot = preferred;
}

int append_uov_track(const char* file, int colour, int count, const double (*points)[2], int tick,
                     double first_jd, double step, int label_interval, const char* name) {
    if (!file || !*file || count < 1 || !points) return -1;
    FILE* f = open_data_file(file, "ab");
    if (!f) return -1;
    if (colour < 0) {
        std::fprintf(f, "s 0%ld\n", -static_cast<long>(colour));
        write_points(f, 1, points);
    } else {
        char code[5];
        encode_uov_colour(code, colour);
        if (tick == -1) {
            std::fprintf(f, "l %s %d\n", code, count);
        } else {
            char clean[kUovTextMax + 1];
            clean_item_text(clean, name ? name : "");
            std::fprintf(f, "x %s %d %d %.7lf %.9lf %d!%.100s\n", code, count, tick, first_jd, step,
                         label_interval, clean);
        }
        write_points(f, count, points);
    }
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    return std::fclose(f) == 0 && ok ? 0 : -1;
}

int append_uov_mark(const char* file, int colour, const char* text, double radius,
                    const double position[2]) {
    if (!file || !*file || !position) return -1;
    FILE* f = open_data_file(file, "ab");
    if (!f) return -1;
    char code[5];
    if (colour < 0) {
        encode_uov_colour(code, -colour);
        std::fprintf(f, "e %s\n", code);
        const double centre_and_radius[2][2] = {{position[0], position[1]}, {radius, 0.0}};
        write_points(f, 1, centre_and_radius);
        uint8_t bytes[3];
        encode_angle24(bytes, radius);
        std::fwrite(bytes, 1, 3, f);
    } else {
        char clean[kUovTextMax + 1];
        clean_item_text(clean, text);
        if (clean[0] == '~' && std::isdigit(static_cast<unsigned char>(clean[1]))) {
            std::fprintf(f, "s 0%s\n", clean + 1);
        } else {
            encode_uov_colour(code, colour);
            std::fprintf(f, "t %s %s\n", code, clean);
        }
        const double point[1][2] = {{position[0], position[1]}};
        write_points(f, 1, point);
    }
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    return std::fclose(f) == 0 && ok ? 0 : -1;
}

int add_user_drawing(ChartState* chart, const int points[4], const char* text) {
    if (!chart || !points) return -1;
    const char* file = chart->current_overlay_file;
    if (!file[0]) return -1;
    Projection& p = chart->projection;
    const int tool = chart->drawing_tool, colour = chart->overlay_colour;
    double sky[2][2];
    for (int i = 0; i < 2; ++i) {
        const double plane[2] = {static_cast<double>(points[2 * i]),
                                 static_cast<double>(chart->height_px - points[2 * i + 1])};
        unproject_point(&p, sky[i], plane);
    }
    const bool missing_first = tool == 7 && points[0] == -9999;
    if (missing_first) sky[0][0] = -kPi;
    DrawSurface* surface = chart->surface;
    switch (tool) {
    case 7: {
        if (append_uov_track(file, colour, 2, sky, -1, 0, 0, 0, "") != 0) return -1;
        if (surface) set_pen_colour(surface, colour);
        if (missing_first)
            draw_uov_file(chart, file);
        else if (surface)
            clip_segment_to_screen(surface, -1, points[0], points[1], points[2], points[3]);
        return 0;
    }
    case 8: {
        const int word = static_cast<int>((static_cast<unsigned>(colour) & 0xFFFFFF) +
                                          (static_cast<unsigned>(chart->drawn_text_style & 0xFF) << 24));
        char clean[kUovTextMax + 1];
        clean_item_text(clean, text);
        if (append_uov_mark(file, word, clean, 0.0, sky[0]) != 0) return -1;
        draw_uov_text(chart, word, clean, sky[0]);
        return 0;
    }
    case 9: {
        // A set radius (arc minutes) stands for the drag's length.
        double radius = angular_separation(sky[0], sky[1], nullptr);
        if (chart->circle_tool_radius != 0) radius = chart->circle_tool_radius * kPi / 10800.0;
        if (!(radius >= 0)) radius = 0;
        if (append_uov_mark(file, -(colour & 0xFFFFFF), "", radius, sky[0]) != 0) return -1;
        if (surface) {
            set_pen_colour(surface, colour);
            draw_circle(surface, points[0], points[1], clamp_coord(radius * std::fabs(p.scale)));
        }
        return 0;
    }
    default:
        return -1;
    }
}

int edit_uov_item(ChartState* chart, int colour) {
    if (!chart) return 0;
    const FoundObject& found = chart->found;
    char file[sizeof found.text];
    copy_text(file, sizeof file, found.text);
    if (found.kind != kKindUovItem || !file[0]) return 0;
    FILE* f = open_data_file(file, "r+b");
    if (!f) return 0;
    // Only an item line of this file is rewritten: its first byte must be a kind letter.
    const long offset = found.ids[0];
    int kind = EOF;
    if (offset >= 0 && std::fseek(f, offset, SEEK_SET) == 0) kind = std::fgetc(f);
    if (kind != EOF && std::strchr("lcfxest", kind) && std::fseek(f, offset + 1, SEEK_SET) == 0) {
        char columns[6];
        if (colour == -1) {
            std::memcpy(columns, "!0  1", 6);
        } else {
            columns[0] = ' ';
            encode_uov_colour(columns + 1, colour);
        }
        // A star keeps its magnitude in those columns: only its shown mark changes.
        std::fwrite(columns, 1, kind == 's' ? 1 : 5, f);
    }
    std::fclose(f);
    return 1;
}
