// The user-catalogue layer over the catalogue list, one definition file at a time. Every pass
// of the redraw runs it: the drawing pass draws symbols, star dots, ellipses, connecting
// lines, proper-motion vectors and labels; the pick pass offers each object to the pick test.
#include "catalogs/tdf_layer.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogs/deep_sky_symbols.h"
#include "catalogs/star_codecs.h"
#include "catalogs/tdf_index.h"
#include "catalogs/tdf_records.h"
#include "catalogs/tycho_layer.h"
#include "catalogs/ucac4_usnob_extracts.h"
#include "catalogs/ucac_extracts.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_tables.h"
#include "engine/core/kept_files.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

static void swap_byte_ranges(char* a, char* b, int n);

static int draw_tdf_objects(ChartState* chart, TdfDefinition* def);

namespace {

constexpr int kTextRecord = 4000;
constexpr int kNameBuffer = 256;

int extract_stars = 0;
const KeptState kept_state("extract star count", KeptState::Memory, [] { extract_stars = 0; });

bool aborted(ChartState* chart) { return chart->abort_callback && chart->abort_callback(chart); }

int buffer_size(const TdfDefinition& def) { return std::max(kTextRecord, def.line_size + 10) + 1; }

// Reads record n (crunched files) or the next record at the stream's position into the
// buffer, trailing blanks removed. 0, or -1 at the end; *consumed is the record's length in
// the file.
int read_record(FILE* f, TdfDefinition* def, long n, char* buffer, int size, long* consumed) {
    if (def->crunched) {
        int length = 0;
        if (read_crunched_record(def->crunched, reinterpret_cast<uint8_t*>(buffer), static_cast<int>(n), &length))
            return -1;
        int end = std::min({length, def->line_size, size - 1});
        buffer[end < 0 ? 0 : end] = 0;
        *consumed = def->line_size;
    } else if (def->line_size > 0) {
        if (def->line_size >= size) return -1;
        if (std::fread(buffer, 1, static_cast<size_t>(def->line_size), f) != static_cast<size_t>(def->line_size))
            return -1;
        buffer[def->line_size] = 0;
        *consumed = def->line_size;
    } else {
        if (!std::fgets(buffer, std::min(size, kTextRecord + 1), f)) return -1;
        *consumed = static_cast<long>(std::strlen(buffer));
    }
    trim_right(buffer);
    return 0;
}

// The records from the stream's position on, as read_record reads them one after another, cut
// from blocks read 256 KiB at a time: one library call per record cost more than decoding the
// short lines of a large catalogue.
class RecordStream {
  public:
    RecordStream(FILE* f, TdfDefinition* def) : f_(f), def_(def) {}
    // As read_record; *length: the record's length after its trailing blanks are removed.
    int next(long n, char* buffer, int size, long* consumed, int* length) {
        if (def_->crunched) {
            if (read_record(f_, def_, n, buffer, size, consumed) != 0) return -1;
            *length = static_cast<int>(std::strlen(buffer));
            return 0;
        }
        size_t taken = 0;
        if (def_->line_size > 0) {
            if (def_->line_size >= size) return -1;
            taken = static_cast<size_t>(def_->line_size);
            if (!have(taken) || end_ - at_ < taken) return -1;
        } else {
            // A line up to its end or its first 4000 characters; the rest is the next record.
            const size_t most = static_cast<size_t>(std::min(size, kTextRecord + 1) - 1);
            if (!have(most) || end_ == at_) return -1;
            const size_t there = std::min(most, end_ - at_);
            const void* stop = std::memchr(block_.get() + at_, '\n', there);
            taken = stop ? static_cast<size_t>(static_cast<const char*>(stop) - (block_.get() + at_)) + 1 : there;
        }
        std::memcpy(buffer, block_.get() + at_, taken);
        buffer[taken] = 0;
        at_ += taken;
        *consumed = static_cast<long>(taken);
        // The record as text ends at a zero byte, as the line read by the library did.
        int l = static_cast<int>(::strnlen(buffer, taken));
        while (l > 0 && static_cast<unsigned char>(buffer[l - 1]) <= 32)
            --l;
        buffer[l] = 0;
        *length = l;
        return 0;
    }

  private:
    static constexpr size_t kBlock = 1 << 18;
    // At least `need` bytes from at_ in the block, or what is left of the file. False on a
    // read error.
    bool have(size_t need) {
        if (end_ - at_ >= need || eof_) return !error_;
        if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kBlock);
        std::memmove(block_.get(), block_.get() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
        while (end_ < kBlock && !eof_) {
            const size_t got = std::fread(block_.get() + end_, 1, kBlock - end_, f_);
            end_ += got;
            if (got == 0) {
                eof_ = true;
                error_ = std::ferror(f_) != 0;
            }
        }
        return !error_;
    }
    FILE* f_;
    TdfDefinition* def_;
    std::unique_ptr<char[]> block_;
    size_t at_ = 0, end_ = 0;
    bool eof_ = false, error_ = false;
};

// A sorted record lies before the box in its sort direction.
bool before_box(const TdfDefinition& def, const double box[4]) {
    switch (def.sort_key) {
    case 1: return def.last_ra > box[2];
    case -1: return def.last_ra < box[0];
    case 2: return def.last_dec > box[3];
    case -2: return def.last_dec < box[1];
    default: return false;
    }
}

bool past_box(const TdfDefinition& def, const double box[4]) {
    switch (def.sort_key) {
    case 1: return def.last_ra < box[0];
    case -1: return def.last_ra > box[2];
    case 2: return def.last_dec < box[1];
    case -2: return def.last_dec > box[3];
    default: return false;
    }
}

long long file_length(FILE* f) {
    long long here = ftello(f);
    fseeko(f, 0, SEEK_END);
    long long length = ftello(f);
    fseeko(f, here, SEEK_SET);
    return length;
}

bool equal_nocase_name(const char* a, const char* b) { return compare_texts_nocase(a, b) == 0; }

// The extract files of the current field: the UCAC ones by box in degrees, USNO-B1.0 by RA
// and south polar distance in 0.01 arc second.
// True when the data file is one of those extracts (written anew at every drawing).
bool write_extract(const TdfDefinition& def, const double box[4]) {
    const char* name = tdf_data_file(def);
    if (!name) return false;
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(ascii_tolower(static_cast<unsigned char>(c)));
    std::string root;
    data_root(root, 0);
    if (lower.size() == 9 && lower.compare(0, 4, "ucac") == 0 && lower.compare(5, 4, ".txt") == 0 &&
        lower[4] >= '2' && lower[4] <= '4') {
        FILE* out = open_path(name, "w");
        if (!out) return true;
        const double centre_ra = 360.0 - (box[0] + box[2]) * 28.64788975654116;
        const double centre_dec = (box[1] + box[3]) * 28.64788975654116;
        const double width = (box[2] - box[0]) * kRadToDeg, height = (box[3] - box[1]) * kRadToDeg;
        char key[16];
        std::snprintf(key, sizeof key, "UCAC%c_PATH", lower[4]);
        const char* a = get_config(key);
        std::string folders[2] = {a ? a : "", root + "u2"};
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::string& folder : folders) {
                if (folder.empty()) continue;
                if (lower[4] == '2') {
                    extract_ucac2(out, centre_ra, centre_dec, width, height, folder.c_str(), pass);
                } else if (lower[4] == '3') {
                    long n = extract_ucac3(out, centre_ra, centre_dec, width, height, folder.c_str(), pass, 2);
                    if (n > 0) extract_stars += static_cast<int>(n);
                } else if (pass == 0) {
                    long n = extract_ucac4(out, centre_ra, centre_dec, width, height, folder.c_str(), 2);
                    if (n > 0) extract_stars += static_cast<int>(n);
                }
            }
        }
        std::fclose(out);
        return true;
    } else if (lower == "usno_b1.txt") {
        FILE* out = open_path(name, "w");
        if (!out) return true;
        const char* a = get_config("B1_PATH");
        std::string folders[2] = {a ? a : "", root};
        for (const std::string& folder : folders) {
            if (folder.empty()) continue;
            extract_usno_b1(out, folder.c_str(), static_cast<long>((360.0 - box[2] * kRadToDeg) * 360000.0),
                            static_cast<long>((360.0 - box[0] * kRadToDeg) * 360000.0),
                            static_cast<long>((90.0 + box[1] * kRadToDeg) * 360000.0),
                            static_cast<long>((90.0 + box[3] * kRadToDeg) * 360000.0));
        }
        std::fclose(out);
        return true;
    }
    return false;
}

struct ObjectContext {
    ChartState* chart;
    TdfDefinition* def;
    char* record;
    int record_length;
    TdfRecord r;
    char name[kNameBuffer];
    int band;
    bool previous_accepted;
    double previous[2];
    // The label gaps worked out last, by their ellipse (semi-axes, ratio, least gap): the
    // objects of one size share them, and working them out takes hundreds of sines.
    LabelGaps gaps;
    int gaps_key[4];
    bool have_gaps;
};

LabelGaps label_gaps_of(ObjectContext& c, int ax, int ay, int e, int at_least) {
    const int key[4] = {ax, ay, e, at_least};
    if (!c.have_gaps || std::memcmp(key, c.gaps_key, sizeof key) != 0) {
        c.gaps = ellipse_label_gaps(ax, ay, e, at_least);
        std::memcpy(c.gaps_key, key, sizeof key);
        c.have_gaps = true;
    }
    return c.gaps;
}

bool project_to_pixel(ChartState* chart, const double position[2], int* x, int* y) {
    double xy[2];
    if (project_point(&chart->projection, xy, position) != 0) return false;
    *x = static_cast<int>(xy[0]);
    *y = chart->height_px - static_cast<int>(xy[1]);
    return true;
}

double star_colour_value(const TdfRecord& r) {
    const double* b = r.bands;
    if (b[TDF_BAND_B] != 0 && b[TDF_BAND_R] != 0) return b[TDF_BAND_B] - b[TDF_BAND_R];
    if (b[TDF_BAND_B] != 0 && b[TDF_BAND_V] != 0) return (b[TDF_BAND_B] - b[TDF_BAND_V]) * 1.6;
    if (b[TDF_BAND_V] != 0 && b[TDF_BAND_R] != 0) return (b[TDF_BAND_V] - b[TDF_BAND_R]) * 2.6666666666666665;
    if (b[TDF_BAND_J] != 0 && b[TDF_BAND_K] != 0)
        return (0.47 + 0.6 * (b[TDF_BAND_J] - b[TDF_BAND_K])) * 2.6666666666666665;
    return -999.0;
}

// The second position of a record whose fields 0..5 repeat `offset` characters on.
bool second_position(ObjectContext& c, int offset, double out[2]) {
    TdfDefinition* def = c.def;
    for (int f = TDF_RA_H; f <= TDF_DE_S; ++f)
        if (def->col_width[f] && def->col_start[f] + offset + def->col_width[f] > c.record_length) return false;
    for (int f = TDF_RA_H; f <= TDF_DE_S; ++f)
        if (def->col_width[f])
            swap_byte_ranges(c.record + def->col_start[f], c.record + def->col_start[f] + offset, def->col_width[f]);
    const double last[2] = {def->last_ra, def->last_dec};
    TdfRecord second;
    char name[kNameBuffer];
    int r = parse_tdf_record(def, c.record, &second, name, c.band, c.chart->chart_jd);
    for (int f = TDF_RA_H; f <= TDF_DE_S; ++f)
        if (def->col_width[f])
            swap_byte_ranges(c.record + def->col_start[f], c.record + def->col_start[f] + offset, def->col_width[f]);
    def->last_ra = last[0];
    def->last_dec = last[1];
    out[0] = second.ra;
    out[1] = second.dec;
    return r == 0;
}

void draw_object(ObjectContext& c, int x, int y, double g) {
    ChartState* chart = c.chart;
    TdfDefinition* def = c.def;
    DrawSurface* s = chart->surface;
    const TdfRecord& r = c.r;
    const char* symbol = tdf_text(*def, def->symbol);
    if (symbol) draw_symbol(chart, symbol, x, y, r.size, r.size2, r.pa * kPi / 180.0);
    // The label stands beside the object's outline: a circle of the object's radius, or the
    // ellipse drawn below (never closer than half a symbol).
    const int floor_gap = std::min(static_cast<int>(g), chart->symbol_size_px / 2);
    LabelGaps label_gaps = label_gaps_of(c, static_cast<int>(g), 0, 256, floor_gap);

    if (def->type == 6 && r.mag > 0) {
        const int m10 = static_cast<int>(0.5 + 10.0 * r.mag);
        int colour = 15;
        if (s->star_colour && def->photometry >= 0) {
            double v = star_colour_value(r);
            if (v > -998.0) colour = colour_bin(static_cast<int>(v * 735.2941176470589)) + 16;
        }
        if (chart->faint_limit_x10 - m10 > 0) g = draw_star_dot(s, x, y, chart->faint_limit_x10 - m10, colour);
        if (chart->mag_text != 0) {
            if (upper_mag_text_limit(chart) < m10 && m10 < chart->mag_text)
                std::snprintf(c.name, sizeof c.name, "%.2f", r.mag);
            else
                c.name[0] = 0;
        }
        set_palette_pen(s, 15);
    }

    if (def->second_loc == 9999) {
        int px, py;
        if (c.previous_accepted && project_to_pixel(chart, c.previous, &px, &py))
            draw_line_palette(s, -1, x, y, px, py);
    } else if (def->second_loc != 0) {
        double second[2];
        int x2, y2;
        if (second_position(c, std::abs(def->second_loc), second) && project_to_pixel(chart, second, &x2, &y2)) {
            if (def->second_loc > 0) {
                draw_line_palette(s, -1, x, y, x2, y2);
            } else {
                const double corner_a[2] = {r.ra, second[1]}, corner_b[2] = {second[0], r.dec};
                int ax, ay, bx, by;
                if (project_to_pixel(chart, corner_a, &ax, &ay) && project_to_pixel(chart, corner_b, &bx, &by)) {
                    surface_moveto(s, x, y);
                    surface_lineto(s, ax, ay);
                    surface_lineto(s, x2, y2);
                    surface_lineto(s, bx, by);
                    surface_lineto(s, x, y);
                }
            }
        }
    }

    if (def->type == 7) {
        double o = r.pa * kPi / 180.0 - chart->north_angle;
        if (chart->flip_bits & kFlipMirrored) o = -o;
        int e;
        if (r.size != 0.0) {
            e = static_cast<int>(r.size2 * 255.0 / r.size);
        } else {
            e = chart->symbol_size ? static_cast<int>(chart->galaxy_minor_axis * 255 / chart->symbol_size) : 255;
            o = 0.0;
        }
        if (def->colour >= 0) set_pen_colour(s, def->colour);
        // g is the object's radius already: it is the ellipse's semi-axis.
        const int ax = static_cast<int>(std::sin(o) * g), ay = static_cast<int>(std::cos(o) * g);
        draw_half_ellipse(s, x, y, ax, ay, e);
        draw_half_ellipse(s, x, y, ax, ay, -e);
        label_gaps = label_gaps_of(c, ax, ay, e, floor_gap);
    } else if (def->type < 6 && (def->type != 0 || !symbol)) {
        // Types 8 and above have no symbol of their own.
        draw_deep_sky_symbol(chart, def->type * 2 - 76, x, y, static_cast<int>(g));
    }

    if ((r.pm_ra != 0.0 || r.pm_dec != 0.0) && chart->proper_motion_years != 0) {
        const double years = chart->proper_motion_years;
        const double end[2] = {r.ra - years * r.pm_ra, r.dec + years * r.pm_dec};
        int ex, ey;
        if (project_to_pixel(chart, end, &ex, &ey)) {
            surface_moveto(s, x, y);
            surface_lineto(s, ex, ey);
        }
    }

    if (c.name[0] && def->labels_on) {
        char label[kNameBuffer + 64];
        const char* prefix = tdf_text(*def, def->prefix);
        if (prefix) std::snprintf(label, sizeof label, "%s %s", prefix, c.name);
        // The alignment picks the label's side with a shift of half a symbol's radius; the gap
        // keeps it off the object. Shifted by half the object's own radius as well, a large
        // object's label stood one and a half radii off along each axis, a degree away from
        // an object the size of M 31 on a ten-degree field.
        const int rr = std::min(static_cast<int>(g), std::max(1, chart->symbol_size_px / 2));
        const int lx = x - ((def->align & 3) - 1) * rr / 2;
        const int ly = y + ((def->align & 0x30) - 16) * rr / 32;
        const int colour = def->label_colour >= 0 ? def->label_colour : s->colour;
        place_label_around(s, prefix ? label : c.name, lx, ly, colour, label_gaps);
    }
}

void offer_to_pick(ObjectContext& c, int x, int y, long long position, long n) {
    ChartState* chart = c.chart;
    if (!pick_point(chart, x, y)) return;
    FoundObject& f = chart->found;
    f.magnitude = static_cast<int>(c.r.mag * 10.0);
    f.sub_kind = 0;
    f.kind = kKindUserObject;
    f.ra = c.r.ra;
    f.dec = c.r.dec;
    const long long id = c.def->crunched ? n : position;
    f.ids[0] = static_cast<int>(static_cast<uint32_t>(id & 0xFFFFFFFF));
    f.ids[2] = static_cast<int>(id >> 32);
    f.ids[1] = static_cast<int>(c.def->def_offset);
    // The name and, behind its terminator, the definition file: the name gives way so that
    // the file name always fits.
    const char* file = c.def->strings + c.def->strings_end;
    const size_t file_length = std::min(std::strlen(file), sizeof f.text - 2);
    const size_t name_length = std::min(std::strlen(c.name), sizeof f.text - 2 - file_length);
    std::memcpy(f.text, c.name, name_length);
    f.text[name_length] = 0;
    std::memcpy(f.text + name_length + 1, file, file_length);
    f.text[name_length + 1 + file_length] = 0;
}

} // namespace

void mark_tdf_list_stale() {
    tdf_list_stale = 1;
}

int extract_star_count() { return extract_stars; }

static void swap_byte_ranges(char* a, char* b, int n) {
    for (int i = 0; i < n; ++i)
        std::swap(a[i], b[i]);
}

long long tdf_found_position(const ChartState* chart) {
    return (static_cast<long long>(chart->found.ids[2]) << 32) | static_cast<uint32_t>(chart->found.ids[0]);
}

int draw_user_catalogues(ChartState* chart, const char* pattern) {
    if (tdf_list_stale) {
        build_tdf_list("tdf_list.dat", pattern, 0, 0);
        tdf_list_stale = 0;
        // The list names the language variants of the definitions: a language switch makes
        // the next drawing build it again.
        register_language_listener(mark_tdf_list_stale);
    }
    extract_stars = 0;
    // Read at every redraw: served from the copy kept while the list is unchanged (each build
    // replaces the file, which gives it a new version).
    FILE* list = open_kept_local_copy("tdf_list.dat");
    if (!list) return 0;
    char line[200];
    std::string previous;
    if (std::fgets(line, sizeof line, list)) {
        while (std::fgets(line, sizeof line, list)) {
            trim_right(line);
            if (std::strlen(line) <= 56) continue;
            std::string name(line + 56, std::min<size_t>(std::strlen(line + 56), 26));
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            if (name != previous) draw_tdf_file(chart, name.c_str());
            previous = name;
            if (aborted(chart)) break;
        }
    }
    std::fclose(list);
    return 0;
}

int draw_tdf_file(ChartState* chart, const char* name) {
    // One look at the disc's change reports for the whole file: the symbols' settings are
    // looked up for every object drawn.
    const PathLookupBatch batch;
    std::string file = name;
    char letter = language_letter();
    if (letter == 't') letter = 'e';
    FILE* f = nullptr;
    size_t dot = file.find('.');
    if (letter != 'e' && letter != 0 && dot != std::string::npos && dot + 1 < file.size()) {
        std::string variant = file;
        variant[dot + 1] = letter;
        if ((f = open_data_file(variant.c_str(), "rb"))) file = variant;
    }
    if (!f) f = open_data_file(file.c_str(), "rb");
    if (!f) return -1;
    int result = 0;
    TdfDefinition def;
    int r;
    while ((r = parse_tdf_definition(f, &def)) != kTdfEndOfFile) {
        if (r != kTdfParsed) continue;
        if (def.shown_mode == 0 || (def.is_geo != 0) != (chart->earth_map != 0)) continue;
        if (chart->wrap_pass && def.sort_key != 1 && def.sort_key != -1) continue;
        if (!(chart->catalogue_bits & kCatalogueProperMotion)) def.pm_ra_unit = def.pm_de_unit = 0.0;
        const size_t room = kTdfStringArea - 1 - static_cast<size_t>(def.strings_end);
        const size_t n = std::min(room, file.size());
        std::memcpy(def.strings + def.strings_end, file.data(), n);
        def.strings[def.strings_end + static_cast<int>(n)] = 0;
        result = draw_tdf_objects(chart, &def);
        if (aborted(chart)) break;
    }
    std::fclose(f);
    return result;
}

// A J2000 engine pair into the catalogue's frame: its epoch, or the galactic frame for an
// epoch between -1.1 and 0.9 (in place).
static void to_catalogue_frame(double q[2], double epoch) {
    if (epoch <= -1.1 || epoch >= 0.9) {
        precess_position(q, q, 2000.0, epoch);
    } else {
        double lat = 0.0, lon = 0.0;
        equatorial_to_frame(-q[0], q[1], &lat, &lon);
        q[0] = -lon;
        q[1] = lat;
    }
}

static void tdf_field_box(ChartState* chart, double epoch, double box[4]) {
    Projection* p = &chart->projection;
    if (chart->earth_map && p->linear_scale != 0.0) {
        box[0] = -kPi;
        box[1] = -kPi / 2;
        box[2] = kPi;
        box[3] = kPi / 2;
        return;
    }
    bool first = true;
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
            const double plane[2] = {chart->width_px * i / 8.0, chart->height_px * j / 8.0};
            double q[2];
            if (unproject_point(p, q, plane) != 0) continue;
            to_catalogue_frame(q, epoch);
            if (first) {
                box[0] = box[2] = q[0];
                box[1] = box[3] = q[1];
                first = false;
            } else {
                box[0] = std::min(box[0], q[0]);
                box[2] = std::max(box[2], q[0]);
                box[1] = std::min(box[1], q[1]);
                box[3] = std::max(box[3], q[1]);
            }
        }
    }
    if (first) {
        box[0] = -kPi;
        box[1] = -kPi / 2;
        box[2] = kPi;
        box[3] = kPi / 2;
    }
    for (int pole = 0; pole < 2; ++pole) {
        const double position[2] = {0.0, pole ? kPi / 2 : -kPi / 2};
        double xy[2];
        if (project_point(p, xy, position) == 0 && xy[0] >= 0 && xy[0] < chart->width_px && xy[1] >= 0 &&
            xy[1] < chart->height_px) {
            box[pole ? 3 : 1] = pole ? 1.1 * kPi / 2 : -1.1 * kPi / 2;
            // Around a pole every right ascension is on the chart: the whole turn of the
            // records' positions, which the shifted pass of the redraw then leaves alone.
            box[0] = 0.0;
            box[2] = kTwoPi;
        }
    }
}

// The first record to read: a record number for fixed-length or crunched records, a byte
// offset from data_offset for text lines. buffer holds at least size bytes.
static long search_tdf_sorted(FILE* stream, TdfDefinition* def, const double box[4], char* buffer, int size) {
    TdfRecord r;
    if (def->line_size > 0 || def->crunched) {
        long long count = def->record_count;
        if (count == 0 && def->line_size > 0) count = (file_length(stream) - def->data_offset) / def->line_size;
        long long result = 0;
        for (long long step = 1LL << 26; step >= 1; step /= 2) {
            const long long probe = result + step;
            if (probe >= count) continue;
            long consumed = 0;
            if (!def->crunched && fseeko(stream, def->data_offset + probe * def->line_size, SEEK_SET) != 0) continue;
            if (read_record(stream, def, static_cast<long>(probe), buffer, size, &consumed) != 0) continue;
            if (parse_tdf_record(def, buffer, &r, nullptr, -1, 0.0) == 0 && before_box(*def, box)) result = probe;
        }
        if (!def->crunched) fseeko(stream, def->data_offset + result * def->line_size, SEEK_SET);
        return static_cast<long>(result);
    }
    const long long length = file_length(stream) - def->data_offset;
    long long result = 0;
    for (long long step = 1LL << 30; step >= 1; step /= 2) {
        const long long probe = result + step;
        if (probe >= length) continue;
        if (fseeko(stream, probe + def->data_offset, SEEK_SET) != 0) continue;
        int c;
        while ((c = std::fgetc(stream)) != EOF && c != '\n') {
        }
        const long long next = ftello(stream);
        long consumed = 0;
        if (c == EOF || read_record(stream, def, 0, buffer, size, &consumed) != 0) continue;
        if (parse_tdf_record(def, buffer, &r, nullptr, -1, 0.0) == 0 && before_box(*def, box))
            result = next - def->data_offset;
    }
    fseeko(stream, result + def->data_offset, SEEK_SET);
    return static_cast<long>(result);
}

namespace {

constexpr double kAngleSlack = 1e-6; // radians added round every part of the sky read

double separation(const double a[2], const double b[2]) {
    const double d = std::sin(a[1]) * std::sin(b[1]) + std::cos(a[1]) * std::cos(b[1]) * std::cos(a[0] - b[0]);
    return std::acos(std::clamp(d, -1.0, 1.0));
}

// The circle of sky round the chart's centre that holds every pixel of the chart: centre in the
// catalogue's frame (engine pair), radius radians. False when the chart is too wide for one,
// or a pixel of it is off the sky.
bool field_circle(ChartState* chart, double epoch, double centre[2], double* radius) {
    Projection* p = &chart->projection;
    const double middle[2] = {chart->width_px / 2.0, chart->height_px / 2.0};
    if (unproject_point(p, centre, middle) != 0) return false;
    to_catalogue_frame(centre, epoch);
    double widest = 0.0;
    for (int i = 0; i <= 8; ++i) {
        for (int j = 0; j <= 8; ++j) {
            const double plane[2] = {chart->width_px * i / 8.0, chart->height_px * j / 8.0};
            double q[2];
            if (unproject_point(p, q, plane) != 0) return false;
            to_catalogue_frame(q, epoch);
            widest = std::max(widest, separation(centre, q));
        }
    }
    if (widest > 30.0 * kDegToRad) return false;
    *radius = widest;
    return true;
}

// The records of the index that the chart may show, in file order. False when the chart shows
// so much of the catalogue that reading the file through costs less.
bool select_records(ChartState* chart, const TdfDefinition& def, const TdfIndex& index, const double box[4],
                    std::vector<uint64_t>* out) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(box[i])) return false;
    double pad_ra = kAngleSlack, pad_dec = kAngleSlack;
    if (chart->chart_jd != 0.0) {
        // Proper motion carries a record this far from where it was entered.
        const double years = std::fabs((chart->chart_jd - kJ2000) * 0.0027378507871321013 - (def.pm_epoch - 2000.0));
        if (index.max_pm_ra != 0.0) pad_ra += years * index.max_pm_ra;
        if (index.max_pm_dec != 0.0) pad_dec += years * index.max_pm_dec;
        // A motion that is no number moves a record anywhere.
        if (!(pad_ra < 4 * kPi)) pad_ra = 4 * kPi;
        if (!(pad_dec < kPi)) pad_dec = kPi;
    }
    double ra0 = -kPi, ra1 = 3 * kPi;
    if (def.sort_key == 1 || def.sort_key == -1) {
        // A sorted reading takes nothing of right ascension outside the box.
        ra0 = box[0] - pad_ra;
        ra1 = box[2] + pad_ra;
    } else {
        // Anything that reaches into the chart may be drawn: its symbol and the tolerance's
        // margin beyond the chart's edge, twice over for the projections' stretch.
        double centre[2], radius = 0.0;
        const double scale = std::fabs(chart->projection.scale);
        if (scale > 0 && field_circle(chart, def.epoch, centre, &radius)) {
            const double margin_px = std::min(
                def.tolerance * scale + std::max(index.max_size * scale / 2.0, chart->symbol_size_px / 2.0), 10000.0);
            radius = 1.5 * radius + 2.0 * margin_px / scale;
            if (std::fabs(centre[1]) + radius < kPi / 2 - 1e-3) {
                const double half = std::asin(std::min(1.0, std::sin(radius) / std::cos(centre[1])));
                ra0 = centre[0] - half - pad_ra;
                ra1 = centre[0] + half + pad_ra;
            }
        }
    }
    std::vector<uint32_t> cells;
    if (!cells_meeting(index.cells, box[1] - pad_dec, box[3] + pad_dec, ra0, ra1, false, index.cells.count() / 4,
                       &cells))
        return false;
    gather_entries(index.entries, cells, out);
    return out->size() <= index.records / 4 + 16;
}

} // namespace

// One record through the filters, the projection and the drawing or the pick test; `here` is
// its byte offset, n its number, length its length as text. True when a sorted reading has
// passed the box.
static bool visit_record(ObjectContext& c, const double box[4], double limit, double scale, long long here, long n,
                         int length) {
    ChartState* chart = c.chart;
    TdfDefinition* def = c.def;
    DrawSurface* s = chart->surface;
    c.record_length = length;
    bool accepted = tdf_record_passes_filters(*def, c.record, c.record_length);
    if (accepted && parse_tdf_record(def, c.record, length, &c.r, c.name, c.band, chart->chart_jd) != 0)
        accepted = false;
    if (accepted && limit != 0.0 && (c.r.mag == 0.0 || c.r.mag >= limit)) accepted = false;
    if (accepted && def->sort_key != 0 && past_box(*def, box)) return true;
    if (accepted && (def->last_dec < box[1] || def->last_dec > box[3])) accepted = false;
    if (!accepted) {
        c.previous_accepted = false;
        return false;
    }
    const double position[2] = {c.r.ra, c.r.dec};
    double xy[2];
    if (project_point(&chart->projection, xy, position) == 0) {
        double g = std::max(c.r.size * scale / 2.0, chart->symbol_size_px / 2.0);
        const double m = std::min(def->tolerance * scale + g, 10000.0);
        if (-m < xy[0] && xy[0] < chart->width_px + m && -m < xy[1] && xy[1] < chart->height_px + m) {
            const int x = static_cast<int>(xy[0]), y = chart->height_px - static_cast<int>(xy[1]);
            if (drawing_pass(chart)) {
                if (s) draw_object(c, x, y, g);
            } else if (!chart->list_file) {
                offer_to_pick(c, x, y, here, n);
            }
        }
    }
    c.previous_accepted = true;
    c.previous[0] = c.r.ra;
    c.previous[1] = c.r.dec;
    return false;
}

static int draw_tdf_objects(ChartState* chart, TdfDefinition* def) {
    const int field = static_cast<int>(chart->field_width * 1000.0);
    if (field < def->min_field || field > def->max_field) return 0;
    double box[4];
    tdf_field_box(chart, def->epoch, box);
    if (chart->wrap_pass && box[0] == 0.0 && box[2] == kTwoPi) return 0;
    box[0] -= def->tolerance;
    box[1] -= def->tolerance;
    box[2] += def->tolerance;
    box[3] += def->tolerance;
    const double k = std::floor(((def->ra_min + def->ra_max) - (box[0] + box[2])) * 0.5 / kTwoPi + 0.5);
    def->ra_min -= kTwoPi * k;
    def->ra_max -= kTwoPi * k;
    if (box[0] > def->ra_max || box[2] < def->ra_min || box[1] > def->dec_max || box[3] < def->dec_min) return 0;

    const bool extract = write_extract(*def, box);
    FILE* f = open_tdf_data(def);
    if (!f) return -1;
    open_tdf_compressed(f, def);
    const int size = buffer_size(*def);
    std::vector<char> storage(static_cast<size_t>(size));
    ObjectContext c{};
    c.chart = chart;
    c.def = def;
    c.record = storage.data();
    c.band = chart->user_catalogue_band;
    if (def->resize == 0.0) def->resize = 1.0;
    DrawSurface* s = chart->surface;
    if (s) s->align = def->align;
    double limit = 0.0;
    if (def->shown_mode >= 2) limit = def->mag_limit / 10.0;
    if (def->shown_mode == 3) limit += chart->faint_limit_x10 / 10.0;
    const double scale = std::fabs(chart->projection.scale);
    const bool numbered = def->line_size > 0 || def->crunched;

    // The kept index, except for the extracts (written anew each time) and the Earth map's
    // catalogues; a chart that shows much of the catalogue reads it through.
    std::shared_ptr<const TdfIndex> index;
    if (!extract && !def->is_geo && !chart->earth_map) index = kept_tdf_index(f, def, tdf_data_file(*def));
    std::vector<uint64_t> values;
    if (index && select_records(chart, *def, *index, box, &values)) {
        TdfRecordReader reader(f, def);
        // A sorted reading starts at the record its search finds, as reading through does;
        // the records from there on come in file order, and a record whose predecessor was
        // skipped has no line to it.
        uint64_t first = 0, expected = UINT64_MAX;
        bool sorted = def->sort_key != 0;
        if (sorted) first = static_cast<uint64_t>(search_tdf_sorted(f, def, box, c.record, size));
        size_t i = 0;
        for (long visited = 0;; ++visited) {
            uint64_t value;
            if (sorted) {
                value = first;
            } else {
                while (i < values.size() && def->sort_key != 0 && values[i] <= first)
                    ++i;
                if (i == values.size()) break;
                value = values[i++];
            }
            sorted = false;
            if (numbered && def->record_count != 0 && value >= static_cast<uint64_t>(def->record_count)) break;
            long long consumed = 0;
            if (reader.read(value, c.record, size, &consumed) != 0) {
                c.previous_accepted = false;
                expected = UINT64_MAX;
                continue;
            }
            if (value != expected) c.previous_accepted = false;
            expected = numbered ? value + 1 : value + static_cast<uint64_t>(consumed);
            const long n = static_cast<long>(numbered ? value : visited);
            const long long here = def->data_offset + static_cast<long long>(numbered ? value * def->line_size : value);
            if (visited % 50 == 0 && aborted(chart)) break;
            if (visit_record(c, box, limit, scale, here, n, static_cast<int>(std::strlen(c.record)))) break;
        }
    } else {
        long n = 0;
        long long offset = def->data_offset;
        if (def->sort_key != 0) {
            const long found = search_tdf_sorted(f, def, box, c.record, size);
            if (def->line_size > 0) {
                n = found;
                offset += static_cast<long long>(found) * def->line_size;
            } else {
                offset += found;
            }
        }
        if (!def->crunched) fseeko(f, offset, SEEK_SET);
        RecordStream records(f, def);
        for (;; ++n) {
            long consumed = 0;
            int length = 0;
            if (def->record_count != 0 && n >= def->record_count) break;
            if (records.next(n, c.record, size, &consumed, &length) != 0) break;
            const long long here = offset;
            offset += consumed;
            if (n % 50 == 0 && aborted(chart)) break;
            if (visit_record(c, box, limit, scale, here, n, length)) break;
        }
    }
    close_tdf_data(f, def);
    if (s) s->align = 0;
    return 0;
}

int find_tdf_object(const char* list_line, const char* name, double out[2]) {
    if (equal_nocase_name(name, "3c273") || equal_nocase_name(name, "3c 273")) {
        out[0] = 3.014570499511733;
        out[1] = 0.035819489201415845;
        return 0;
    }
    TdfDefinition def;
    if (load_tdf_definition(list_line, &def) != kTdfParsed) return -1;
    auto normalise = [&def](char* text) {
        if (def.name_flags & 1) squeeze_spaces(text, text);
        if (def.name_flags & 2)
            for (char* p = text; *p; ++p)
                *p = static_cast<char>(ascii_tolower(static_cast<unsigned char>(*p)));
    };
    char wanted[kNameBuffer];
    std::snprintf(wanted, sizeof wanted, "%s", name);
    normalise(wanted);
    FILE* f = open_tdf_data(&def);
    if (!f) return -1;
    open_tdf_compressed(f, &def);
    const int size = buffer_size(def);
    std::vector<char> storage(static_cast<size_t>(size));
    char* record = storage.data();
    if (!def.crunched) fseeko(f, def.data_offset, SEEK_SET);
    int result = -1;
    TdfRecord r;
    for (long i = 0; def.record_count == 0 || i < def.record_count; ++i) {
        long consumed = 0;
        if (read_record(f, &def, i, record, size, &consumed) != 0) break;
        const int length = static_cast<int>(std::strlen(record));
        const int start = def.goto_start - 1;
        if (start < 0 || start >= length || def.goto_width <= 0) continue;
        char key[kNameBuffer];
        const int n = std::min({def.goto_width, length - start, kNameBuffer - 1});
        std::memcpy(key, record + start, static_cast<size_t>(n));
        key[n] = 0;
        trim_right(key);
        normalise(key);
        if (std::strcmp(key, wanted) == 0 && parse_tdf_record(&def, record, &r, nullptr, -1, 0.0) == 0) {
            out[0] = r.ra;
            out[1] = r.dec;
            result = 0;
            break;
        }
    }
    close_tdf_data(f, &def);
    return result;
}
