// The asteroid layer: drawing, listing and picking the asteroids of the element set through
// its zone index, the asteroid mark and label, and the comet-file asteroid list. See
// asteroid_layer.h.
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
#include "solar/comet_layer.h"
#include "solar/orbit_elements.h"
#include "solar/planet_discs.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr double kEclipticJ2000 = 0.4090928022830742;
constexpr int kDrawnMax = 4062;
constexpr long kPlutoIndex = 134339;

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

bool in_pick_pass(const ChartState* c) {
    return c->pass_mode != 0 && !c->list_file;
}
bool in_list_pass(const ChartState* c) {
    return c->pass_mode != 0 && c->list_file;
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

// "mpcorb.lim" for the MPCORB set at integer jd (UT), built when missing or stale; open for
// reading at its start, or null.
static FILE* build_asteroid_zone_index(ChartState* chart, long jd) {
    const int32_t key = static_cast<int32_t>(jd / 50);
    if (FILE* f = open_path("mpcorb.lim", "rb")) {
        int32_t k = 0;
        if (std::fread(&k, 4, 1, f) == 1 && k == key) {
            std::rewind(f);
            return f;
        }
        std::fclose(f);
    }
    double earth[3][3];
    for (int t = 0; t < 3; ++t) {
        const double when = 50.0 * key + 25.0 * t;
        compute_body_position(chart, 0, when, 2);
        compute_body_position(chart, 3, when, 2);
        const BodyState* b = body_state(3);
        for (int c = 0; c < 3; ++c) earth[t][c] = b ? b->position[c] : 0.0;
        rotate_about_axis(earth[t], -kEclipticJ2000, 0);
    }
    FILE* set = grab_asteroid_file(jd, 0, chart->mpcorb_epoch);
    if (!set) {
        debug_log("Couldn't access asteroid file: %ld\n", static_cast<long>(chart->mpcorb_epoch));
        return nullptr;
    }
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "mpcorb.lim", true);
    if (!out) {
        std::fclose(set);
        return nullptr;
    }
    std::fwrite(&key, 4, 1, out);
    std::fseek(set, 6, SEEK_SET);
    AsteroidRecord r;
    char line[50];
    for (long k = 0; std::fread(&r, sizeof r, 1, set) == 1; ++k) {
        // A whole MPCORB takes many seconds: the abort key leaves the index unbuilt (the old
        // one, if any, stays) and the redraw ends.
        if (k % 256 == 255 && chart->abort_callback && chart->abort_callback(chart)) {
            std::fclose(set);
            abandon_rewrite(rewrite);
            return nullptr;
        }
        uint32_t word = 0;
        OrbitElements e;
        if (r.axis_code != 0 && r.ecc_e8 < 99998000 && r.ecc_e8 >= 0 &&
            unpack_asteroid_record(&e, &r, chart->mpcorb_epoch + 0.5) == 0) {
            double h = 99.0, g = 0.0;
            if (read_asteroid_name_line(chart, line, k) == 0) name_line_magnitudes(line, &h, &g);
            e.abs_mag = h;
            e.slope = g;
            double lon[3], lat[3], dist[3], mag[3];
            for (int t = 0; t < 3; ++t) {
                double p[4];
                orbit_position(&e, 50.0 * key + 25.0 * t, p);
                double v[3] = {p[0] - earth[t][0], p[1] - earth[t][1], p[2] - earth[t][2]};
                dist[t] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                lon[t] = std::atan2(v[1], v[0]);
                if (t > 0) lon[t] = angle_next_to(lon[t], lon[0]);
                lat[t] = dist[t] > 0 ? std::asin(v[2] / dist[t]) : 0.0;
                BodyState s{};
                s.radius = p[3];
                s.distance = dist[t];
                mag[t] = h < 99.0 ? minor_body_magnitude(&e, &s) : 99.0;
            }
            double dmax, dmin, lomax, lomin, lamax, lamin, mmax, mmin;
            min_max_through_parabola(dist, &dmax, &dmin);
            int magnitude_byte = 30;
            if (dmin < 0.7) {
                lomin = 0.0;
                lomax = 2 * kPi - 1e-9;
                lamin = -kPi / 2;
                lamax = kPi / 2;
            } else {
                min_max_through_parabola(lon, &lomax, &lomin);
                min_max_through_parabola(lat, &lamax, &lamin);
                if (h < 99.0) {
                    min_max_through_parabola(mag, &mmax, &mmin);
                    const double b = 10.0 * mmin + 0.5;
                    magnitude_byte = b < 0 ? 0 : b > 255 ? 255 : static_cast<int>(b);
                }
            }
            word = static_cast<uint32_t>(latitude_bin(lamax)) | static_cast<uint32_t>(latitude_bin(lamin)) << 6 |
                   static_cast<uint32_t>(longitude_bin(lomax) & 63) << 12 | static_cast<uint32_t>(longitude_bin(lomin) & 63) << 18 |
                   static_cast<uint32_t>(magnitude_byte) << 24;
            if (word == 0) word = 1u << 24; // a real entry is never the "not indexed" word
        }
        std::fwrite(&word, 4, 1, out);
    }
    std::fclose(set);
    if (finish_rewrite(rewrite) != 0) return nullptr;
    return open_path("mpcorb.lim", "rb");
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
            for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
        long number = std::strtol(line + 29, nullptr, 16);
        if (number == 0 && j < asteroid_set_numbered()) number = j + 1;
        std::string designation(line + 12, 17);
        while (!designation.empty() && designation.back() == ' ') designation.pop_back();
        for (char& c : designation) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
    const bool listing = in_list_pass(chart);
    const int colour = chart->class_colours_1[kAsteroidClass];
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
    const int mode = listing ? 3 : (chart->class_bits[kAsteroidClass] & 4) ? chart->asteroid_label_1 : -1;
    const bool mpcorb = chart->mpcorb_epoch != 0;
    const bool leading = k < asteroid_set_numbered();
    char label[64] = "";
    char line[50] = "";
    bool have_line = false;
    if (mode >= 0) {
        if (!mpcorb && leading && (mode == 0 || mode == 1)) {
            std::snprintf(label, sizeof label, "%ld", k + 1);
        } else if (!(mode == 0 && !mpcorb)) {
            have_line = read_asteroid_name_line(chart, line, k) == 0;
            long number = 0;
            char designation[24] = "";
            if (have_line) {
                std::snprintf(designation, sizeof designation, "%.17s", line + 12);
                trim(designation);
                if (mpcorb) number = std::strlen(line) > 29 ? std::strtol(line + 29, nullptr, 16) : 0;
                else if (leading) number = k + 1;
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

// The motion lines: from the drawn pixel (x, row) to the places line_var_a days before and
// after the light-time-corrected dynamical time td.
static void draw_motion_lines(ChartState* chart, const OrbitElements& e, double td, const double home[3],
                       const double observer[3], int x, int row) {
    for (double sign : {-1.0, 1.0}) {
        BodyState m{};
        orbit_equatorial_position(&e, td + sign * chart->line_var_a, &m);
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

    // The zone file (unless all asteroids are wanted) and the element set. False when the
    // pass draws nothing: the shipped zone file or the set missing, or the user stopped.
    bool open_files() {
        if (!all) zone = chart->mpcorb_epoch ? build_asteroid_zone_index(chart, static_cast<long>(td)) : grab_asteroid_file(td, 1, 0);
        if (!zone && chart->abort_callback && chart->abort_callback(chart)) return false;
        if (!zone) {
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
        if (!zone) return 1u;
        if (words_left == 0) {
            words_left = static_cast<int>(std::fread(words, 4, 20, zone));
            word_at = 0;
        }
        uint32_t word = words_left > 0 ? words[word_at++] : 0u;
        if (words_left > 0) --words_left;
        if ((word >> 24) > static_cast<uint32_t>(limit < 0 ? 0 : limit) && limit < 999) word = 0;
        return word;
    }

    // Whether asteroid k is looked at: in the field by its zone word (or picked), not Pluto
    // while Pluto is a planet, not one of the asteroids shown as comets.
    bool selected(long k, uint32_t word) {
        if (picking && k != picked) return false;
        bool pass = word != 0;
        if (zone && pass && chart->observer_body == 3) pass = zone_word_in_field(word, field);
        if (!pass && !picking) return false;
        if (k == kPlutoIndex && skip_pluto) return false;
        while (next_skip >= 0 && next_skip < k) next_skip = next_listed(listed);
        return k != next_skip;
    }

    // The record's elements, when its orbit passes the chart's axis limits and the filter
    // that needs no place.
    bool elements_of(const AsteroidRecord& r, OrbitElements* e) const {
        if (r.ecc_e8 > 99998000 || r.ecc_e8 < 0) return false;
        const double ecc = r.ecc_e8 * 1e-8;
        if (!listing) {
            const double a_au = decode_semi_major_axis(static_cast<uint32_t>(r.axis_code));
            if (chart->asteroid_limit_a != 0 && a_au * (1 + ecc) * 1e8 < chart->asteroid_limit_a) return false;
            if (chart->asteroid_limit_b != 2147483647u && a_au * (1 - ecc) * 1e8 > chart->asteroid_limit_b) return false;
        }
        if (unpack_asteroid_record(e, &r, set_epoch + 0.5) != 0) return false;
        if (filter && !filter_late) {
            double v[9] = {e->semi_major_axis, e->eccentricity, e->inclination / kDegToRad, e->perihelion_distance,
                           e->semi_major_axis * (1 + e->eccentricity), std::pow(e->semi_major_axis, 1.5), 0, 0, 0};
            if (evaluate_filter_expression(filter, filter_count, v) == 0) return false;
        }
        return true;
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
        if (!listing && !picking && body_hiding_point(chart, *x, *row, s.distance) >= 0) return false;
        if (filter && filter_late) {
            double ra = std::fmod(-s.ra / kDegToRad, 360.0);
            if (ra < 0) ra += 360.0;
            double v[9] = {e.semi_major_axis, e.eccentricity, e.inclination / kDegToRad, e.perihelion_distance,
                           e.semi_major_axis * (1 + e.eccentricity), std::pow(e.semi_major_axis, 1.5), s.distance, ra, s.dec / kDegToRad};
            if (evaluate_filter_expression(filter, filter_count, v) == 0) return false;
        }
        return true;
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
        if (chart->line_var_a != 0.0 && surface)
            draw_motion_lines(chart, e, td - kLightTimeAuDays * s.distance, home, observer, x, row);
        if (chart->line_var_b != 0.0 && surface)
            draw_small_body_track(chart, e, jd, td - jd, kLightTimeAuDays * s.distance,
                                  chart->class_colours_1[kAsteroidClass]);
    }

    // Every asteroid of the set in turn, until the set ends, the pick is made or the user
    // stops.
    void walk() {
        AsteroidRecord r;
        for (long k = 0; k < count; ++k) {
            if (k % 50 == 49 && chart->abort_callback && chart->abort_callback(chart)) break;
            const uint32_t word = next_zone_word();
            if (std::fread(&r, sizeof r, 1, set) != 1) break;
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
    const bool picking = !collect_only && in_pick_pass(chart);
    const bool listing = !collect_only && in_list_pass(chart);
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
    if (!w.open_files()) return 0;
    w.prepare(filter_text);
    w.walk();
    w.close_files();
    read_asteroid_name_line(nullptr, nullptr, 0);
    return 0;
}

} // namespace

int draw_asteroids(ChartState* chart, double jd, int mode) {
    return run_asteroid_pass(chart, jd, mode, false);
}
