// The asteroid layer: drawing, listing and picking the asteroids of the element set through
// its zone index, the asteroid mark and label, and the comet-file asteroid list. See
// asteroid_layer.h.
#include "platform/ascii_case.h"
#include "solar/asteroid_layer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/heap.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/orbits.h"
#include "engine/core/filter_expression.h"
#include "engine/chart/object_kind.h"
#include "platform/paths.h"
#include "solar/small_body_track.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_numbers.h"
#include "solar/asteroid_places.h"
#include "solar/body_table.h"
#include "solar/comet_layer.h"
#include "solar/orbit_elements.h"
#include "solar/planet_discs.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr double kEclipticJ2000 = 0.4090928022830742;
constexpr int kDrawnMax = 4062;
constexpr long kPlutoIndex = 134339;
// The most asteroids the kept state holds places for (about 90 bytes each).
constexpr long kMostKeptCandidates = 4000000;

struct DrawnAsteroid {
    int32_t index;
    int16_t x, y; // pixel, row counted downwards
    int32_t ra, dec;
};
// What puts an asteroid on a pixel: the projection as the pass had it, the chart's height,
// the moment and the observer. A list drawn under another stamp (the chart moved, zoomed or
// was drawn on a page since) holds pixels of another chart.
struct DrawnStamp {
    double centre_ra, centre_dec, centre_x, centre_y, scale, linear_scale, rotation;
    double offset_x, offset_y, matrix[3][3];
    double jd, site_latitude, site_longitude;
    int type, mirrored, has_matrix, height, observer_body;
    bool operator==(const DrawnStamp&) const = default;
};
struct DrawnList {
    int count;
    DrawnStamp stamp;
    DrawnAsteroid entries[kDrawnMax];
};

DrawnStamp drawn_stamp(const ChartState* chart, double jd) {
    const Projection& p = chart->projection;
    DrawnStamp s{};
    s.centre_ra = p.centre_ra;
    s.centre_dec = p.centre_dec;
    s.centre_x = p.centre_x;
    s.centre_y = p.centre_y;
    s.scale = p.scale;
    s.linear_scale = p.linear_scale;
    s.rotation = p.rotation;
    s.offset_x = p.offset_x;
    s.offset_y = p.offset_y;
    s.has_matrix = p.chart_matrix ? 1 : 0;
    if (p.chart_matrix) std::memcpy(s.matrix, p.chart_matrix, sizeof s.matrix);
    s.jd = jd;
    s.site_latitude = chart->site_latitude;
    s.site_longitude = chart->site_longitude;
    s.type = p.type;
    s.mirrored = p.mirrored;
    s.height = chart->height_px;
    s.observer_body = chart->observer_body;
    return s;
}

void trim(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
    size_t start = 0;
    while (text[start] == ' ') ++start;
    if (start) std::memmove(text, text + start, n - start + 1);
}

// H and G of a name line (blank H: no magnitude; blank G: 0.15).
void name_line_magnitudes(const char* line, double* h, double* g) {
    *h = 99.0;
    *g = 0.0;
    if (std::strlen(line) < 11 || line[2] != '.') return;
    char field[8];
    std::snprintf(field, sizeof field, "%.5s", line);
    *h = std::atof(field);
    std::snprintf(field, sizeof field, "%.5s", line + 6);
    bool blank = true;
    for (const char* p = field; *p; ++p) blank = blank && *p == ' ';
    *g = blank ? 0.15 : std::atof(field);
}

// The next number of "ast_com.dat" (or -1 at its end or without the file).
long next_listed(FILE* f) {
    long v = -1;
    if (!f || std::fscanf(f, "%ld", &v) != 1) return -1;
    return v;
}

} // namespace

int longitude_bin(double angle) {
    if (!std::isfinite(angle)) return 0; // an orbit that gave no place
    double a = std::fmod(angle, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    return static_cast<int>(a * 32.0 / kPi);
}

int latitude_bin(double angle) {
    if (!std::isfinite(angle)) return 0;
    const int b = static_cast<int>(std::fabs(angle) / kDegToRad);
    int bin;
    if (b <= 10) bin = 2 * b;
    else if (b <= 15) bin = b + 11;
    else if (b <= 17) bin = 27;
    else if (b <= 20) bin = 28;
    else if (b <= 25) bin = 29;
    else if (b <= 30) bin = 30;
    else bin = 31;
    return angle < 0 ? 63 - bin : bin;
}

void min_max_through_parabola(const double s[3], double* max, double* min) {
    *max = *min = s[0];
    for (int k = 1; k < 3; ++k) {
        *max = std::max(*max, s[k]);
        *min = std::min(*min, s[k]);
    }
    const double a = (s[0] + s[2]) / 2 - s[1], b = (s[2] - s[0]) / 2;
    if (a != 0.0) {
        const double x = -b / (2 * a);
        if (x > -1 && x < 1) {
            const double v = s[1] + b * x + a * x * x;
            *max = std::max(*max, v);
            *min = std::min(*min, v);
        }
    }
}

// Writes "ast_com.dat" from "comets.dat" and "astnames.dat".
static void build_comet_asteroid_list(ChartState* chart) {
    std::vector<std::string> keys;
    if (FILE* f = open_data_file("comets.dat", "rb")) {
        char line[320];
        std::fgets(line, sizeof line, f);
        while (std::fgets(line, sizeof line, f)) {
            if (std::strlen(line) <= 152 || line[152] != 'A') continue;
            std::string key;
            const char* open = std::strchr(line, '(');
            if (open && open < line + 41) key = std::to_string(std::atol(open + 1));
            else key.assign(line, 17);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            for (char& c : key) c = static_cast<char>(ascii_tolower(static_cast<unsigned char>(c)));
            keys.push_back(key);
        }
        std::fclose(f);
    }
    std::sort(keys.begin(), keys.end());
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "ast_com.dat", true);
    if (!out) return;
    char line[50];
    for (long j = 0; !keys.empty() && read_asteroid_name_line(chart, line, j) == 0; ++j) {
        long number = chart->mpcorb_epoch ? asteroid_line_number(j, line) : std::strtol(line + 29, nullptr, 16);
        if (number == 0 && j < asteroid_set_numbered()) number = j + 1;
        std::string designation(line + 12, 17);
        while (!designation.empty() && designation.back() == ' ') designation.pop_back();
        for (char& c : designation) c = static_cast<char>(ascii_tolower(static_cast<unsigned char>(c)));
        if ((number > 0 && std::binary_search(keys.begin(), keys.end(), std::to_string(number))) ||
            std::binary_search(keys.begin(), keys.end(), designation))
            std::fprintf(out, "%7ld\n", j);
    }
    std::fprintf(out, "-1\n");
    finish_rewrite(rewrite);
}

// The mark and label of asteroid index k (from 0) at pixel (x, row), or its list line in list
// mode; k below 0 draws the symbol only.
static void draw_asteroid_mark(ChartState* chart, long k, int x, int row) {
    DrawSurface* surface = chart->surface;
    const bool listing = list_pass(chart);
    const int colour = chart->class_colours[kAsteroidClass];
    if (!listing && surface) {
        set_pen_colour(surface, colour);
        if (surface->ps_file) {
            std::fprintf(surface->ps_file, "%d %d asteroid\n", x, surface->height - row);
        } else {
            const char* sym = get_config("ASTEROID_SYM");
            draw_symbol(chart, sym && *sym ? sym : "x16;", x, row, 0, 0, 0);
        }
    }
    if (k < 0) return;
    const int mode = listing ? 3 : (chart->class_bits[kAsteroidClass] & 4) ? chart->asteroid_label_mode : -1;
    const bool mpcorb = chart->mpcorb_epoch != 0;
    const bool leading = k < asteroid_set_numbered();
    char label[64] = "";
    char line[50] = "";
    bool have_line = false;
    if (mode >= 0) {
        if (!mpcorb && leading && (mode == 0 || mode == 1)) {
            std::snprintf(label, sizeof label, "%ld", k + 1);
        } else {
            // A shipped set past its leading numbered block may still hold numbered asteroids:
            // their name lines carry the number, as an MPCORB set's do.
            have_line = read_asteroid_name_line(chart, line, k) == 0;
            long number = 0;
            char designation[24] = "";
            if (have_line) {
                std::snprintf(designation, sizeof designation, "%.17s", line + 12);
                trim(designation);
                number = set_record_number(chart, k, line);
            }
            if (mode == 0 && number) std::snprintf(label, sizeof label, "%ld", number);
            else if (mode == 1) number ? std::snprintf(label, sizeof label, "%ld", number) : std::snprintf(label, sizeof label, "%s", designation);
            else if (mode == 2) std::snprintf(label, sizeof label, "%s", designation);
            else if (mode == 3) number ? std::snprintf(label, sizeof label, "(%ld) %s", number, designation) : std::snprintf(label, sizeof label, "%s", designation);
        }
    }
    if (!listing) {
        if (surface && static_cast<unsigned char>(label[0]) > ' ')
            place_label(surface, label, x, row, colour, surface->glyph_height / 2, surface->glyph_height / 2);
        chart->key_bits |= kKeyAsteroid;
        return;
    }
    double h = 99.0, g = 0.0;
    name_line_magnitudes(line, &h, &g);
    current_orbit_elements().abs_mag = h;
    current_orbit_elements().slope = g;
    const double m = current_orbit_magnitude();
    if (static_cast<int>(10 * m + 0.5) < chart->list_kind) {
        const BodyState& s = current_orbit_state();
        // The stored (negated) right ascension, as the list's readers take it back.
        std::fprintf(chart->list_file, "%10.5lf %9.5lf%6.1lf %s\n", s.ra / kDegToRad, s.dec / kDegToRad, m + 0.05, label);
    }
}

// The ecliptic bins of the zone index that the chart can show: longitude bins lo..hi (hi
// may run past 63 across the seam) and latitude bins top..bottom, counted from the north.
struct FieldBins {
    int lo, hi, top, bottom;
};

// Field bins of the chart's half-diagonal around its centre, in ecliptic coordinates.
static FieldBins chart_field_bins(const ChartState* chart) {
    // The centre's true direction (the engine pair holds minus the right ascension) is turned
    // into the ecliptic frame exactly as the zone index turns the Earth-asteroid vectors, so
    // that both give the ecliptic longitude counted eastwards and the latitude, radians.
    const Projection& p = chart->projection;
    double centre[3];
    unit_vector_from_angles(-p.centre_ra, p.centre_dec, centre);
    rotate_about_axis(centre, -kEclipticJ2000, 0);
    const double lon = std::atan2(centre[1], centre[0]), lat = std::asin(std::clamp(centre[2], -1.0, 1.0));
    const double radius = 0.5 * std::hypot(chart->width_px, chart->height_px) / std::fabs(p.scale) + 0.5 * kDegToRad;
    double dlon = std::cos(lat) > 0 ? radius / std::cos(lat) : kPi;
    if (dlon > kPi) dlon = kPi;
    FieldBins f;
    f.lo = longitude_bin(lon - dlon);
    f.hi = longitude_bin(lon + dlon);
    if (f.lo > f.hi) f.hi += 64;
    if (dlon >= kPi) {
        f.lo = 0;
        f.hi = 64;
    }
    f.top = latitude_bin(std::min(lat + radius, kPi / 2)) ^ 31;
    f.bottom = latitude_bin(std::max(lat - radius, -kPi / 2)) ^ 31;
    return f;
}

// Whether the asteroid's zone word (its latitude bins in bits 0..11, its longitude bins in
// bits 12..23) meets the chart's field.
static bool zone_word_in_field(uint32_t word, const FieldBins& f) {
    int p_bin = static_cast<int>(word & 63) ^ 31, q_bin = static_cast<int>((word >> 6) & 63) ^ 31;
    int hi_l = static_cast<int>((word >> 12) & 63), lo_l = static_cast<int>((word >> 18) & 63);
    if (hi_l == lo_l && q_bin - p_bin > 10) hi_l += 63;
    if (hi_l < lo_l) hi_l += 64;
    if (hi_l < f.lo) {
        hi_l += 64;
        lo_l += 64;
    }
    if (lo_l > f.hi) {
        hi_l -= 64;
        lo_l -= 64;
    }
    return hi_l >= f.lo && lo_l <= f.hi && q_bin >= f.top && p_bin <= f.bottom;
}

// The pick pass: the last drawn asteroid under the cursor, its kind and number put into the
// found object; its index, or -1.
long pick_drawn_asteroid(ChartState* chart, const DrawnList* drawn) {
    if (!drawn) return -1;
    long picked = -1;
    for (int i = 0; i < drawn->count; ++i)
        if (pick_point(chart, drawn->entries[i].x, drawn->entries[i].y)) picked = drawn->entries[i].index;
    if (picked < 0) return -1;
    chart->found.kind = kKindAsteroid;
    chart->found.sub_kind = kAsteroidClass;
    chart->found.detail = kAsteroidClass;
    chart->found.number = static_cast<int>(picked + 1);
    return picked;
}

// The motion lines: from the drawn pixel (x, row) to the places motion_line_days days before and
// after the light-time-corrected dynamical time td.
static void draw_motion_lines(ChartState* chart, const OrbitElements& e, double td, const double home[3],
                       const double observer[3], int x, int row) {
    for (double sign : {-1.0, 1.0}) {
        BodyState m{};
        orbit_equatorial_position(&e, td + sign * chart->motion_line_days, &m);
        observer_relative_position(&m, home, observer);
        const double mp[2] = {m.ra, m.dec};
        int x1, r1;
        if (sky_to_pixel(chart, mp, &x1, &r1) == 0) {
            const double seg[4] = {double(x), double(row), double(x1), double(r1)};
            draw_clipped_line(chart->surface, seg);
        }
    }
}

namespace {

// The two pixels of a kept place (the geometric place, then the apparent one) with the
// projection's status of each.
struct PlacePixels {
    int x1 = 0, row1 = 0, x2 = 0, row2 = 0;
    int8_t status1 = -1, status2 = -1;
};

// The bodies whose discs can hide a point, for a test cheaper than body_hiding_point's that
// rules out the points none of them can hide: a point's ray that passes a body farther than
// one and a half times its radius meets no disc of it (flattened bodies lie within their
// equatorial sphere).
class HidingBodies {
  public:
    explicit HidingBodies(ChartState*) {
        for (int n = 0; n < kBodyTableSize; ++n) {
            const BodyState* b = body_state(n);
            if (!b || !b->drawn || b->disc_radius <= 1.0) continue;
            const double r = 1.5 * body_equatorial_radius_m(n) / kAuMetres;
            bodies_.push_back({{b->observer_vector[0], b->observer_vector[1], b->observer_vector[2]}, b->distance, r});
        }
        any_table_ = body_state(0) != nullptr;
    }
    // False when no body can hide the point that body_hiding_point tests for pixel (x, row)
    // (row counted downwards, as sky_to_pixel gives it).
    bool may_hide(ChartState* chart, int x, int row) const {
        if (!any_table_ || bodies_.empty()) return false;
        const double plane[2] = {static_cast<double>(x), static_cast<double>(chart->height_px - row)};
        double sky[2];
        if (unproject_point(&chart->projection, sky, plane) != 0) return false;
        double d[3];
        unit_vector_from_angles(-sky[0], sky[1], d);
        for (const Body& b : bodies_) {
            const double along = d[0] * b.p[0] + d[1] * b.p[1] + d[2] * b.p[2];
            if (along > 0.0 && b.radius * b.radius + along * along - b.distance * b.distance > -1e-12) return true;
        }
        return false;
    }

  private:
    struct Body {
        double p[3];
        double distance, radius;
    };
    std::vector<Body> bodies_;
    bool any_table_ = false;
};

// One pass of the asteroid layer over the element set: the zone words that say which
// asteroids may stand in the field, the skip list, the filter and the drawn list.
struct AsteroidWalk {
    ChartState* chart;
    double jd, td;          // UT and TD (JD)
    long set_epoch;
    int mode;
    bool picking, listing, redraw, all;
    DrawnList* drawn = nullptr;
    long picked = -1;       // the drawn asteroid a pick pass looks at
    FieldBins field{};
    FILE* zone = nullptr;
    FILE* set = nullptr;
    FILE* listed = nullptr;
    long count = 0;         // asteroids in the set
    long next_skip = -1;
    int limit = 0;          // tenths of a magnitude; 999 and more: no limit
    FilterToken* filter = nullptr;
    int filter_count = 0;
    bool filter_late = false; // the filter needs the place
    double observer[3] = {0, 0, 0};
    double home[3] = {0, 0, 0};
    double margin = 0.0;    // pixels
    bool skip_pluto = false;
    DrawSurface* surface = nullptr;
    bool collect_only = false; // a drawing pass that draws nothing: it only makes the drawn list
    uint32_t words[20] = {};
    int words_left = 0, word_at = 0;
    // An MPCORB set's zone index is held in memory (whole once read or built, else its
    // words computed as the walk asks for them).
    bool zoned_in_memory = false;
    const std::vector<uint32_t>* whole = nullptr;

    // The zone file (unless all asteroids are wanted) and the element set. False when the
    // pass draws nothing: the shipped zone file or the set missing, or the user stopped.
    bool open_files() {
        if (!all && chart->mpcorb_epoch) {
            whole = whole_zone_index(chart, td);
            zoned_in_memory = true;
        } else if (!all) {
            zone = grab_asteroid_file(td, 1, 0);
        }
        if (!zone && !zoned_in_memory && chart->abort_callback && chart->abort_callback(chart)) return false;
        if (!zone && !zoned_in_memory) {
            if (!chart->mpcorb_epoch && !all && chart->observer_body == 3) return false; // the shipped zone file is missing
            field = FieldBins{0, 64, 0, 64};
        }
        set = grab_asteroid_file(set_epoch + 0.5, 0, chart->mpcorb_epoch);
        if (!set) {
            if (zone) std::fclose(zone);
            return false;
        }
        if (zone) std::fseek(zone, 4, SEEK_SET);
        std::fseek(set, 6, SEEK_SET);
        return true;
    }

    // The set's size, the magnitude limit, the filter, the list of asteroids shown as comets,
    // the observer.
    void prepare(const char* filter_text) {
        count = asteroid_set_count();
        limit = listing ? chart->list_kind : class_magnitude_limit(chart, kAsteroidClass);
        filter = filter_text && *filter_text ? parse_filter_expression(filter_text, &filter_count) : nullptr;
        filter_late = filter && filter_needs_position(filter_text);
        if (!path_exists("ast_com.dat")) build_comet_asteroid_list(chart);
        listed = open_path("ast_com.dat", "rb");
        next_skip = next_listed(listed);
        const double* home_position = prepare_small_body_places(chart, jd, observer);
        for (int k = 0; k < 3; ++k) home[k] = home_position[k];
        margin = std::fabs(chart->projection.scale) * (kDegToRad / 10); // a tenth of a degree
        skip_pluto = asteroid_set_numbered() > kPlutoIndex && (chart->class_bits[4] & 3);
        surface = collect_only ? nullptr : chart->surface;
        if (redraw && surface) set_xor_mode(surface, 1);
    }

    void close_files() {
        std::fclose(set);
        if (zone) std::fclose(zone);
        if (listed) std::fclose(listed);
        if (redraw && surface) set_xor_mode(surface, 0);
        TRACKED_FREE(filter);
    }

    // The next asteroid's zone word (its magnitude in the top byte and its field bins), 0
    // when it is fainter than the limit; 1 without a zone file.
    uint32_t next_zone_word() {
        if (zoned_in_memory) return 1u; // read with the record: memory_zone_word
        if (!zone) return 1u;
        if (words_left == 0) {
            words_left = static_cast<int>(std::fread(words, 4, 20, zone));
            word_at = 0;
        }
        uint32_t word = words_left > 0 ? words[word_at++] : 0u;
        if (words_left > 0) --words_left;
        return within_limit(word);
    }

    // A word standing for the zone word of an asteroid with a place where only its being
    // indexed counts: the index leaves 0 for a record that is no orbit (the place says the
    // rest of it: a semi-major axis and an eccentricity from 0 to 0.99998 that unpack).
    static uint32_t indexed_word(const AsteroidRecord& r) {
        return r.ecc_e8 < 99998000 ? 1u : 0u;
    }

    // A zone word with its magnitude beyond the limit counted as 0.
    uint32_t within_limit(uint32_t word) const {
        if ((word >> 24) > static_cast<uint32_t>(limit < 0 ? 0 : limit) && limit < 999) word = 0;
        return word;
    }

    // The zone word of asteroid k of an MPCORB set (record r).
    uint32_t memory_zone_word(long k, const AsteroidRecord& r) {
        if (whole) return within_limit(static_cast<size_t>(k) < whole->size() ? (*whole)[static_cast<size_t>(k)] : 0u);
        char line[50];
        double h = 99.0, g = 0.0;
        if (read_asteroid_name_line(chart, line, k) == 0) name_file_line_magnitudes(line, &h, &g);
        return within_limit(zone_word_or_compute(chart, td, k, r, h, g));
    }

    // Whether asteroid k is looked at: in the field by its zone word (or picked), not Pluto
    // while Pluto is a planet, not one of the asteroids shown as comets.
    bool selected(long k, uint32_t word) {
        if (picking && k != picked) return false;
        bool pass = word != 0;
        if ((zone || zoned_in_memory) && pass && chart->observer_body == 3) pass = zone_word_in_field(word, field);
        if (!pass && !picking) return false;
        if (k == kPlutoIndex && skip_pluto) return false;
        while (next_skip >= 0 && next_skip < k) next_skip = next_listed(listed);
        return k != next_skip;
    }

    // The record's elements, when its orbit passes the chart's axis limits and the filter
    // that needs no place.
    bool elements_of(const AsteroidRecord& r, OrbitElements* e) const {
        if (!record_passes(r)) return false;
        if (unpack_asteroid_record(e, &r, set_epoch + 0.5) != 0) return false;
        return early_filter_passes(*e);
    }

    // The record's part of elements_of: an orbit short of a parabola within the chart's axis
    // limits.
    bool record_passes(const AsteroidRecord& r) const {
        if (r.ecc_e8 > 99998000 || r.ecc_e8 < 0) return false;
        const double ecc = r.ecc_e8 * 1e-8;
        if (!listing) {
            const double a_au = decode_semi_major_axis(static_cast<uint32_t>(r.axis_code));
            if (chart->asteroid_least_aphelion != 0 && a_au * (1 + ecc) * 1e8 < chart->asteroid_least_aphelion) return false;
            if (chart->asteroid_most_perihelion != 2147483647u && a_au * (1 - ecc) * 1e8 > chart->asteroid_most_perihelion) return false;
        }
        return true;
    }

    // The filter that needs no place.
    bool early_filter_passes(const OrbitElements& e) const {
        if (!filter || filter_late) return true;
        double v[9] = {e.semi_major_axis, e.eccentricity, e.inclination / kDegToRad, e.perihelion_distance,
                       e.semi_major_axis * (1 + e.eccentricity), std::pow(e.semi_major_axis, 1.5), 0, 0, 0};
        return evaluate_filter_expression(filter, filter_count, v) != 0;
    }

    // The filter that needs the place (s: distance; ra, dec the apparent place).
    bool late_filter_passes(const OrbitElements& e, const BodyState& s) const {
        if (!filter || !filter_late) return true;
        double ra = std::fmod(-s.ra / kDegToRad, 360.0);
        if (ra < 0) ra += 360.0;
        double v[9] = {e.semi_major_axis, e.eccentricity, e.inclination / kDegToRad, e.perihelion_distance,
                       e.semi_major_axis * (1 + e.eccentricity), std::pow(e.semi_major_axis, 1.5), s.distance, ra, s.dec / kDegToRad};
        return evaluate_filter_expression(filter, filter_count, v) != 0;
    }

    // The asteroid's apparent place and pixel (light time applied), when it stands on the
    // chart, unhidden, and passes the filter that needs its place.
    bool place(const OrbitElements& e, BodyState& s, double pos[2], int* x, int* row) {
        s = BodyState{};
        orbit_equatorial_position(&e, td, &s);
        observer_relative_position(&s, home, observer);
        pos[0] = s.ra;
        pos[1] = s.dec;
        if (!all && !picking) {
            if (sky_to_pixel(chart, pos, x, row) != 0) return false;
            if (*x < -margin || *x > chart->width_px + margin || *row < -margin || *row > chart->height_px + margin)
                return false;
        }
        orbit_equatorial_position(&e, td - kLightTimeAuDays * s.distance, &s);
        observer_relative_position(&s, home, observer);
        pos[0] = s.ra;
        pos[1] = s.dec;
        const bool projected = sky_to_pixel(chart, pos, x, row) == 0;
        if (!all && !picking && (!projected || *x < 0 || *x > chart->width_px || *row < 0 || *row > chart->height_px))
            return false;
        if (!listing && !picking && body_hiding_point(chart, *x, chart->height_px - *row, s.distance) >= 0) return false;
        return late_filter_passes(e, s);
    }

    // With MPCORB's elements the magnitudes come from the name lines: false for an asteroid
    // without one or fainter than the limit.
    bool bright_enough(long k, OrbitElements& e, const BodyState& s) {
        if (!(chart->mpcorb_epoch && limit < 999 && !picking)) return true;
        char line[50];
        double h = 99.0, g = 0.0;
        if (read_asteroid_name_line(chart, line, k) == 0) name_line_magnitudes(line, &h, &g);
        e.abs_mag = h;
        e.slope = g;
        return !(h >= 99.0 || static_cast<int>(10 * minor_body_magnitude(&e, &s)) > limit);
    }

    // bright_enough for a candidate's kept place: its magnitude as kept, or, for one whose
    // name line was not kept, computed here from the line.
    bool bright_enough(const AsteroidCandidate& c, OrbitElements& e, const CandidatePlace& p) {
        double h = 99.0, g = 0.0;
        if (p.magnitude10 != kInexactMagnitude) return candidate_magnitudes(c, &h, &g) && h < 99.0 && p.magnitude10 <= limit;
        BodyState s{};
        orbit_equatorial_position(&e, td, &s);
        observer_relative_position(&s, home, observer);
        orbit_equatorial_position(&e, td - kLightTimeAuDays * s.distance, &s);
        observer_relative_position(&s, home, observer);
        return bright_enough(c.index, e, s);
    }

    // A picked or listed asteroid becomes the current small body, with its name; a pick
    // fills the found object.
    void take_current(long k, OrbitElements& e, const BodyState& s) {
        char line[50];
        if (read_asteroid_name_line(chart, line, k) == 0) {
            double h, g;
            name_line_magnitudes(line, &h, &g);
            e.abs_mag = h;
            e.slope = g;
            char name[24];
            std::snprintf(name, sizeof name, "%.17s", line + 12);
            trim(name);
            set_current_orbit_name(name);
        } else {
            set_current_orbit_name("");
        }
        current_orbit_elements() = e;
        current_orbit_state() = s;
        if (picking) {
            chart->found.ra = s.ra;
            chart->found.dec = s.dec;
            chart->found.magnitude = static_cast<int>(minor_body_magnitude(&e, &s) * 10.0 + 0.5);
            std::snprintf(chart->found.text, sizeof chart->found.text, "%s", current_orbit_name() ? current_orbit_name() : "");
        }
    }

    // A drawn asteroid kept in the drawn list (in its slot when redrawn), then its motion
    // lines and its track.
    void keep_drawn(long k, int drawn_slot, const OrbitElements& e, const BodyState& s, const double pos[2], int x, int row) {
        int units[2];
        radec_to_units(units, pos);
        if (redraw && drawn_slot >= 0) {
            drawn->entries[drawn_slot] = DrawnAsteroid{static_cast<int32_t>(k), static_cast<int16_t>(x), static_cast<int16_t>(row), units[0], units[1]};
        } else if (mode == 0 && drawn && drawn->count < kDrawnMax) {
            drawn->entries[drawn->count++] = DrawnAsteroid{static_cast<int32_t>(k), static_cast<int16_t>(x), static_cast<int16_t>(row), units[0], units[1]};
        }
        if (chart->motion_line_days != 0.0 && surface)
            draw_motion_lines(chart, e, td - kLightTimeAuDays * s.distance, home, observer, x, row);
        if (chart->track_days != 0.0 && surface)
            draw_small_body_track(chart, e, jd, td - jd, kLightTimeAuDays * s.distance,
                                  chart->class_colours[kAsteroidClass]);
    }

    // A drawing pass over the candidates of the kept state (an MPCORB set): the tests of
    // walk() in its order, on the places kept for the moment or computed for it. What cannot
    // be on the chart (outside the field's cap, or ruled out by the magnitude limit before
    // any orbit was solved) is never looked at; the user is asked every 50 asteroids looked
    // at whether to stop.
    void walk_candidates(const std::vector<AsteroidCandidate>& candidates) {
        const FieldCap cap = chart_field_cap(chart, margin);
        const BodyState* sun = body_state(0);
        const CandidatePlaces places = candidate_places(candidates, set_epoch, td, home, observer, sun ? sun->distance : 0.0, cap);
        const size_t visits = places.all ? places.all->size() : places.some->size();
        auto place_at = [&](size_t j) -> const CandidatePlace& { return places.all ? (*places.all)[j] : (*places.some_places)[j]; };
        const double cap_cos = cap.radius + 1e-5 < kPi ? std::cos(cap.radius + 1e-5) : -2.0;
        auto in_cap = [&](const CandidatePlace& p) {
            return p.state == 1 && cap.centre[0] * p.dir[0] + cap.centre[1] * p.dir[1] + cap.centre[2] * p.dir[2] >= cap_cos;
        };
        // The pixels of both places. The azimuthal projections keep no state from one point
        // to the next, so their points are projected on all cores, each with its own copy of
        // the projection; the others one after the other below.
        const Projection& proj = chart->projection;
        const bool stateless = proj.linear_scale != 0.0 || (proj.type >= kProjOrthographic && proj.type <= kProjAzimuthalEquidistant);
        // The visits that can be in the field.
        std::vector<uint32_t> near;
        if (places.all_bounds) {
            // Over every candidate the packed directions are read (a place beyond the cap is
            // beyond it by its direction alone; one without a place has distance -1).
            const PlaceBound* b = places.all_bounds->data();
            for (size_t j = 0; j < visits; ++j)
                if (b[j].distance >= 0 &&
                    cap.centre[0] * b[j].dir[0] + cap.centre[1] * b[j].dir[1] + cap.centre[2] * b[j].dir[2] >= cap_cos &&
                    in_cap(place_at(j)))
                    near.push_back(static_cast<uint32_t>(j));
        } else {
            for (size_t j = 0; j < visits; ++j)
                if (in_cap(place_at(j))) near.push_back(static_cast<uint32_t>(j));
        }
        std::vector<PlacePixels> pixels;
        if (stateless) {
            pixels.resize(near.size());
            const int height = chart->height_px;
            in_asteroid_slices(near.size(), [&](size_t first, size_t last) {
                Projection own = proj;
                if (proj.chart_matrix == proj.chart_matrix_copy) own.chart_matrix = own.chart_matrix_copy;
                for (size_t n = first; n < last; ++n) {
                    const size_t j = near[n];
                    const CandidatePlace& p = place_at(j);
                    double xy[2];
                    const double geometric[2] = {p.ra + static_cast<double>(p.to_ra1), p.dec + static_cast<double>(p.to_dec1)};
                    PlacePixels& px = pixels[n];
                    px.status1 = static_cast<int8_t>(project_point(&own, xy, geometric));
                    px.x1 = clamp_coord(xy[0]);
                    px.row1 = clamp_coord(height - xy[1]);
                    const double apparent[2] = {p.ra, p.dec};
                    px.status2 = static_cast<int8_t>(project_point(&own, xy, apparent));
                    px.x2 = clamp_coord(xy[0]);
                    px.row2 = clamp_coord(height - xy[1]);
                }
            });
        }
        const HidingBodies hiding(chart);
        const bool every_bin = field.lo <= 0 && field.hi >= 64 && field.top <= 0 && field.bottom >= 63;
        const bool need_elements = filter || chart->motion_line_days != 0.0;
        long looked = 0;
        bool projected = false;
        double last_projected[2] = {0, 0};
        for (size_t n = 0; n < near.size(); ++n) {
            const size_t j = near[n];
            const CandidatePlace& p = place_at(j);
            if (++looked % 50 == 0 && chart->abort_callback && chart->abort_callback(chart)) break;
            const size_t i = places.all ? j : (*places.some)[j];
            const AsteroidCandidate& c = candidates[i];
            const long k = c.index;
            // Over a field the zone bins cover whole, without a magnitude limit, a word tells
            // only whether the asteroid is indexed at all.
            const uint32_t word = every_bin && limit >= 999 ? indexed_word(c.record) : within_limit(candidate_zone_word(chart, candidates, i));
            if (!selected(k, word) || !record_passes(c.record)) continue;
            OrbitElements e;
            bool have_elements = false;
            auto elements = [&]() -> OrbitElements& {
                if (!have_elements) unpack_asteroid_record(&e, &c.record, set_epoch + 0.5); // it gave the place
                have_elements = true;
                return e;
            };
            if (filter && !early_filter_passes(elements())) continue;
            int x = 0, row = 0;
            double pos[2] = {p.ra + static_cast<double>(p.to_ra1), p.dec + static_cast<double>(p.to_dec1)};
            PlacePixels px;
            if (stateless) {
                px = pixels[n];
            } else {
                px.status1 = static_cast<int8_t>(sky_to_pixel(chart, pos, &px.x1, &px.row1));
                if (px.status1 == 0 && !(px.x1 < -margin || px.x1 > chart->width_px + margin || px.row1 < -margin ||
                                         px.row1 > chart->height_px + margin)) {
                    const double apparent[2] = {p.ra, p.dec};
                    px.status2 = static_cast<int8_t>(sky_to_pixel(chart, apparent, &px.x2, &px.row2));
                }
            }
            projected = true;
            last_projected[0] = p.ra;
            last_projected[1] = p.dec;
            if (px.status1 != 0) continue;
            if (px.x1 < -margin || px.x1 > chart->width_px + margin || px.row1 < -margin || px.row1 > chart->height_px + margin) continue;
            pos[0] = p.ra;
            pos[1] = p.dec;
            x = px.x2;
            row = px.row2;
            if (px.status2 != 0 || x < 0 || x > chart->width_px || row < 0 || row > chart->height_px) continue;
            if (hiding.may_hide(chart, x, row) && body_hiding_point(chart, x, chart->height_px - row, p.distance) >= 0) continue;
            BodyState s{};
            s.ra = p.ra;
            s.dec = p.dec;
            s.distance = p.distance;
            if (filter && !late_filter_passes(elements(), s)) continue;
            if (limit < 999 && !bright_enough(c, elements(), p)) continue;
            if (!collect_only) draw_asteroid_mark(chart, k, x, row);
            keep_drawn(k, -1, need_elements ? elements() : e, s, pos, x, row);
        }
        // The projection's state after the pass is that of its last point, as the walk
        // leaves it.
        if (stateless && projected) {
            int x, row;
            sky_to_pixel(chart, last_projected, &x, &row);
        }
    }

    // Every asteroid of the set in turn, until the set ends, the pick is made or the user
    // stops.
    void walk() {
        AsteroidRecord r;
        for (long k = 0; k < count; ++k) {
            if (k % 50 == 49 && chart->abort_callback && chart->abort_callback(chart)) break;
            uint32_t word = next_zone_word();
            if (std::fread(&r, sizeof r, 1, set) != 1) break;
            if (zoned_in_memory && !(picking && k != picked)) word = memory_zone_word(k, r);
            if (!selected(k, word)) continue;
            int drawn_slot = -1;
            if (redraw) {
                // A redraw in exclusive-or rubs out the mark where the asteroid was drawn.
                if (!drawn) break;
                for (int i = 0; i < drawn->count; ++i)
                    if (drawn->entries[i].index == k) drawn_slot = i;
                if (drawn_slot < 0) continue;
                draw_asteroid_mark(chart, k, drawn->entries[drawn_slot].x, drawn->entries[drawn_slot].y);
            }
            OrbitElements e;
            BodyState s;
            double pos[2];
            int x = 0, row = 0;
            if (!elements_of(r, &e) || !place(e, s, pos, &x, &row) || !bright_enough(k, e, s)) continue;
            if (picking || listing) {
                take_current(k, e, s);
                if (picking) break;
            }
            if (!collect_only) draw_asteroid_mark(chart, k, x, row);
            if (!listing) keep_drawn(k, drawn_slot, e, s, pos, x, row);
        }
    }
};

} // namespace

namespace {

// One pass of the asteroid layer. With collect_only the pass is a drawing pass that draws
// nothing: it only makes the list of the asteroids on the chart, with their pixels, that a
// pick reads.
int run_asteroid_pass(ChartState* chart, double jd, int mode, bool collect_only) {
    if (mode == -1) {
        TRACKED_FREE(chart->drawn_asteroids);
        chart->drawn_asteroids = nullptr;
        read_asteroid_name_line(nullptr, nullptr, 0);
        return 0;
    }
    const char* filter_text = get_config("ASTFILTER");
    if (filter_text && filter_text[0] == 'b') return 0;
    const double td = jd + delta_t(jd) / 86400.0;
    const long set_epoch = chart->mpcorb_epoch ? chart->mpcorb_epoch : element_set_epoch(td, 0);
    const long zone_epoch = element_set_epoch(td, 1);
    if (set_epoch <= 0 || zone_epoch <= 0) return -1;
    const bool picking = !collect_only && pick_pass(chart);
    const bool listing = !collect_only && list_pass(chart);
    if (picking) {
        const auto* drawn = static_cast<const DrawnList*>(chart->drawn_asteroids);
        // The list is of another chart than the one picked on: make this chart's first.
        if (!drawn || !(drawn->stamp == drawn_stamp(chart, jd))) run_asteroid_pass(chart, jd, 0, true);
    }
    AsteroidWalk w{chart, jd, td, set_epoch, mode, picking, listing, mode == 1 && !picking && !listing,
                   (mode & 16) != 0};
    w.collect_only = collect_only;
    w.drawn = static_cast<DrawnList*>(chart->drawn_asteroids);
    if (picking) {
        w.picked = pick_drawn_asteroid(chart, w.drawn);
        if (w.picked < 0) return 0;
    }
    if (mode == 0 && !picking && !listing) {
        if (!w.drawn) w.drawn = static_cast<DrawnList*>(TRACKED_CALLOC(sizeof(DrawnList)));
        chart->drawn_asteroids = w.drawn;
        if (w.drawn) {
            w.drawn->count = 0;
            w.drawn->stamp = drawn_stamp(chart, jd);
        }
    }
    w.field = chart_field_bins(chart);
    // A drawing pass over an MPCORB set goes through the kept state, unless tracks are drawn
    // (a track takes the body table's places between asteroids) or too many asteroids are
    // left by the limit to keep.
    const std::vector<AsteroidCandidate>* candidates = nullptr;
    if (chart->mpcorb_epoch && asteroid_places_in_use() && mode == 0 && !picking && !listing && chart->track_days == 0.0) {
        candidates = asteroid_candidates(chart, class_magnitude_limit(chart, kAsteroidClass), chart->observer_body == 3,
                                         kMostKeptCandidates);
        if (candidates && !prepare_candidate_zone_words(chart, td, *candidates)) candidates = nullptr;
    }
    if (!w.open_files()) return 0;
    w.prepare(filter_text);
    if (candidates) w.walk_candidates(*candidates);
    else w.walk();
    w.close_files();
    read_asteroid_name_line(nullptr, nullptr, 0);
    return 0;
}

} // namespace

int draw_asteroids(ChartState* chart, double jd, int mode) {
    return run_asteroid_pass(chart, jd, mode, false);
}
