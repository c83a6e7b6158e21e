// The comet layer: the current list, drawing, picking and listing of element lines, the
// search by name, the observer on an orbit and the finder rings. See comet_layer.h.
#include "platform/ascii_case.h"
#include "solar/comet_layer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "engine/chart/chart_state.h"
#include "engine/chart/field_cap.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_layer.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/filter_expression.h"
#include "engine/chart/object_kind.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"
#include "solar/orbit_elements.h"
#include "solar/planet_discs.h"
#include "solar/satellite_layer.h"
#include "solar/satellite_lists.h"
#include "solar/small_body_track.h"
#include "solar/satellite_state.h"
#include "solar/tle_cache.h"
#include "ephemkit/constants.h"
#include "engine/core/text_lines.h"
#include "engine/core/kept_state.h"

namespace {

constexpr double kEclipticJ2000 = 0.4090928022830742;
constexpr int kDrawnBits = 3200;
constexpr int kLineMax = 320; // room for the longest element line and its line end
constexpr int kMinimumComa = 2; // pixels: below this a coma is drawn at this size, tailless

uint32_t comets_change_mark = 0;

// The current list's lines as read when the list file last changed, each with its elements
// once parsed: a redraw then reads no line and parses none again. A line that names a table
// of dated elements ('@' in column 43) follows the date and is parsed every time, and so are
// the lines past the first kMostParsedLines.
struct KeptCometLine {
    std::string text;
    // The line names the periodic comet whose elements end in 1994 ("(1993e)" at column 20):
    // told once, so that a redraw reads no line's text for it.
    bool ends_1994 = false;
    // The line's validity window (validity_window), read once: a redraw tests the chart time
    // against it without scanning the line's text. window_read 0 marks a window that cannot
    // be read (never valid).
    int window_read = 1;
    double valid_from = -1e20, valid_to = 1e20;
    bool parsed = false;
    OrbitElements elements{};
    int status = 0;
    // The heliocentric place of the kept elements (orbit_equatorial_position) at place_td (TT),
    // for an orbit about the Sun: a redraw at the same chart time takes it as it stands.
    double place_td = 0.0;
    bool placed = false;
    double longitude = 0.0, latitude = 0.0, radius = 0.0, position[3] = {0.0, 0.0, 0.0};
    // Where a narrow chart last found the comet of the kept elements, for an orbit about the
    // Sun: the unit vector from the observer (J2000 equatorial), its length (AU), the
    // observer's place (AU) and the time (TT) of that place; sky_td 0 when none is held.
    double sky_direction[3] = {0.0, 0.0, 0.0};
    double sky_distance = 0.0;
    double sky_from[3] = {0.0, 0.0, 0.0};
    double sky_td = 0.0;
};
// What decides, line by line, whether a narrow chart's comet walk takes a comet's elements
// and where its geometric place lies from the observer: the times (UT and TT, JD), the
// observer's places (AU), the magnitude limits by kind and the filter.
struct CometSkyStamp {
    double jd = 0.0, td = 0.0;
    double home[3] = {0.0, 0.0, 0.0}, observer[3] = {0.0, 0.0, 0.0};
    double limits[3] = {0.0, 0.0, 0.0};
    bool filter_late = false;
    std::vector<std::pair<unsigned char, double>> filter;
    bool operator==(const CometSkyStamp&) const = default;
};

// A line whose elements a walk of the stamp takes: for a comet about the Sun with kept
// elements, its geometric place from the observer (AU, J2000 equatorial) and that vector's
// length, from which the narrow chart's cap test decides it as the full walk does.
struct CometSkyLine {
    int n;
    bool placed; // false: the line goes the full walk every time
    double v[3], d;
};

struct KeptCometList {
    FileStamp stamp;
    std::vector<KeptCometLine> lines;
    // The lines a narrow chart's walk of one stamp takes, in list order, made at the second
    // walk of the same stamp (a chart stepped in time makes none), so that a pan of the chart
    // tests only their places against its new field.
    CometSkyStamp seen;  // the stamp of the last narrow walk
    bool sky_made = false; // sky_lines hold for `seen`
    std::vector<CometSkyLine> sky_lines;
};
constexpr size_t kMostParsedLines = 20000;
bool g_sky_culling = true; // see set_comet_sky_culling

// The lines after the header of the list open in `list` (at its start).
std::shared_ptr<KeptCometList> kept_comet_list(FILE* list) {
    static std::shared_ptr<KeptCometList> held;
    const FileStamp now = file_stamp(list);
    if (held && file_unchanged(held->stamp, now)) return held;
    held.reset();
    auto kept = std::make_shared<KeptCometList>();
    char line[kLineMax];
    read_cut_line(line, sizeof line, list, LineTail::Returns); // the header
    while (read_cut_line(line, sizeof line, list, LineTail::Returns)) {
        KeptCometLine kept_line{line};
        kept_line.ends_1994 = std::strlen(line) > 25 && std::strncmp(line + 19, "(1993e)", 7) == 0;
        kept_line.window_read = validity_window(line, &kept_line.valid_from, &kept_line.valid_to);
        kept->lines.push_back(std::move(kept_line));
    }
    kept->stamp = now;
    held = kept;
    return held;
}

// True when the elements of line n are the ones kept for it (so its kept place holds for them).
bool elements_kept(size_t n, const KeptCometLine& kept) {
    return !(kept.text.size() > 42 && kept.text[42] == '@') && n < kMostParsedLines && kept.parsed;
}

// orbit_equatorial_position of the elements of line n at td, through the line's kept place
// when its elements are the kept ones and it orbits the Sun.
void line_place(size_t n, KeptCometLine& kept, const OrbitElements& e, double td, BodyState* s) {
    if (e.centre != 0 || !elements_kept(n, kept)) {
        orbit_equatorial_position(&e, td, s);
        return;
    }
    if (!kept.placed || kept.place_td != td) {
        BodyState place{};
        orbit_equatorial_position(&e, td, &place);
        kept.longitude = place.longitude;
        kept.latitude = place.latitude;
        kept.radius = place.radius;
        std::memcpy(kept.position, place.position, sizeof kept.position);
        kept.place_td = td;
        kept.placed = true;
    }
    s->longitude = kept.longitude;
    s->latitude = kept.latitude;
    s->radius = kept.radius;
    std::memcpy(s->position, kept.position, sizeof kept.position);
}

// parse_comet_line for line n of the current list: the elements, in `scratch` for a line
// parsed every time, else the kept ones (not copied: the redraw reads them as they stand).
int parse_list_line(size_t n, KeptCometLine& kept, OrbitElements* scratch, double td, const OrbitElements** e) {
    const std::string& line = kept.text;
    if ((line.size() > 42 && line[42] == '@') || n >= kMostParsedLines) {
        *e = scratch;
        return parse_comet_line(line.c_str(), scratch, td);
    }
    if (!kept.parsed) {
        kept.status = parse_comet_line(line.c_str(), &kept.elements, td);
        kept.parsed = true;
    }
    *e = &kept.elements;
    return kept.status;
}

int class_of_kind(int kind) {
    return kind == 1 ? kAsteroidClass : kind == 2 ? kProbeClass : kCometClass;
}

// The name of an element line: columns 0-40, cut at an '@', trailing blanks removed;
// "Anonymus " becomes "Anonymous ".
void line_name(const char* line, char* out, size_t size) {
    char name[48];
    std::snprintf(name, sizeof name, "%.41s", line);
    if (char* at = std::strchr(name, '@')) *at = 0;
    size_t n = std::strlen(name);
    while (n > 0 && name[n - 1] == ' ') name[--n] = 0;
    // A name longer than the caller's room is cut there, as the list shows it.
    const char* spelt = name;
    std::string anonymous;
    if (std::strncmp(name, "Anonymus ", 9) == 0) {
        anonymous = std::string("Anonymo") + (name + 6);
        spelt = anonymous.c_str();
    }
    std::snprintf(out, size, "%s", spelt);
}

// The filter of the ASTFILTER setting without its leading 'b'; null when there is none.
FilterToken* compile_filter(int* count, bool* needs_position) {
    *count = 0;
    *needs_position = false;
    const char* text = get_config("ASTFILTER");
    if (!text) return nullptr;
    if (*text == 'b') ++text;
    FilterToken* f = parse_filter_expression(text, count);
    if (f) *needs_position = filter_needs_position(text);
    return f;
}

void filter_values(const OrbitElements& e, const BodyState* s, double v[9]) {
    const double a = e.semi_major_axis;
    v[0] = a;
    v[1] = e.eccentricity;
    v[2] = e.inclination / kDegToRad;
    v[3] = e.perihelion_distance;
    v[4] = a * (1.0 + e.eccentricity);
    v[5] = a > 0 ? std::pow(a, 1.5) : 0.0;
    v[6] = s ? s->distance : 0.0;
    double x = s ? std::fmod(-s->ra / kDegToRad, 360.0) : 0.0;
    if (x < 0) x += 360.0;
    v[7] = x;
    v[8] = s ? s->dec / kDegToRad : 0.0;
}

bool passes(const FilterToken* f, int n, const OrbitElements& e, const BodyState* s) {
    if (!f) return true;
    double v[9];
    filter_values(e, s, v);
    return evaluate_filter_expression(f, n, v) != 0;
}

// Projects an engine pair; false when the projection fails.
bool project(ChartState* chart, const double pos[2], int* x, int* row) {
    return sky_to_pixel(chart, pos, x, row) == 0;
}

// The comet figure at pixel (x, row): four diagonal strokes, the coma and a three-stroke tail
// pointing away from the Sun. The label anchor moves to the tail's end when it points right.
void draw_comet_figure(ChartState* chart, const OrbitElements& e, const BodyState& s, int x, int row, int* ax, int* ay) {
    DrawSurface* surface = chart->surface;
    *ax = x;
    *ay = row;
    if (!surface) return;
    for (int i = 0; i < 4; ++i) {
        const int sx = (i & 1) ? 1 : -1, sy = (i & 2) ? 1 : -1;
        surface_moveto(surface, x - sx, row - sy);
        surface_lineto(surface, x - 4 * sx, row - 4 * sy);
    }
    double m1 = e.abs_mag, k = e.slope;
    if (m1 == 0.0 && k == 0.0) m1 = 10.0;
    double coma = 0.0;
    const double r = s.radius > 0 ? s.radius : 1.0;
    const double tail = coma_tail_size(m1, k, r, &coma);
    double end[3];
    for (int c = 0; c < 3; ++c) end[c] = s.observer_vector[c] + tail * s.position[c] / r;
    const double len = std::sqrt(end[0] * end[0] + end[1] * end[1] + end[2] * end[2]);
    double dx = 0.0, dy = 0.0;
    if (len > 0.0) {
        const double pos[2] = {-std::atan2(end[1], end[0]), std::asin(end[2] / len)};
        int tx, trow;
        if (project(chart, pos, &tx, &trow)) {
            dx = tx - x;
            dy = trow - row;
        }
    }
    double l = std::sqrt(dx * dx + dy * dy);
    if (l > 10000.0) {
        dx *= 10000.0 / l;
        dy *= 10000.0 / l;
        l = 10000.0;
    }
    int rc = s.distance > 0 ? std::abs(static_cast<int>(coma * std::fabs(chart->projection.scale) / s.distance) / 2) : 0;
    bool with_tail = true;
    if (rc < kMinimumComa && l < kMinimumComa) {
        rc = kMinimumComa;
        with_tail = false;
    }
    const int idx = static_cast<int>(dx), idy = static_cast<int>(dy);
    const int u = l > 0 ? static_cast<int>(rc * dx / l) : 0, v = l > 0 ? static_cast<int>(rc * dy / l) : 0;
    draw_circle(surface, x, row, rc);
    if (!with_tail) return;
    surface_moveto(surface, x + idx, row + idy);
    surface_lineto(surface, x + u, row + v);
    surface_moveto(surface, x + idx - idx / 3 + idy / 6, row + idy - idy / 3 - idx / 6);
    surface_lineto(surface, x + v, row - u);
    surface_moveto(surface, x + idx - idx / 3 - idy / 6, row + idy - idy / 3 + idx / 6);
    surface_lineto(surface, x - v, row + u);
    if (idx > 0) {
        *ax = x + idx;
        *ay = row + idy;
    }
}

struct DrawnTable {
    uint8_t bits[kDrawnBits / 8];
};

DrawnTable* drawn_table(ChartState* chart) {
    if (!chart->drawn_comets) chart->drawn_comets = TRACKED_CALLOC(sizeof(DrawnTable));
    return static_cast<DrawnTable*>(chart->drawn_comets);
}

} // namespace

double comet_magnitude_class(double limit) {
    for (double c : {14.9, 19.9, 24.9, 39.9})
        if (limit < c) return c;
    return 42.0;
}

namespace {
// The stamp of "comets.dat" as last read whole: a file that kept it reads no byte.
FileStamp comets_read_whole;
} // namespace

bool check_comets_changed(ChartState* chart) {
    FileStamp& read_whole = comets_read_whole;
    FILE* f = open_path("comets.dat", "rb");
    if (!f) return true;
    const FileStamp now = file_stamp(f);
    if (file_unchanged(read_whole, now)) {
        std::fclose(f);
        return true;
    }
    uint32_t h = 0;
    char block[100];
    size_t n;
    for (long blocks = 1; (n = std::fread(block, 1, sizeof block, f)) > 0; ++blocks) {
        for (size_t i = 0; i < n; ++i)
            h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(block[i]))) ^ (h << 25) ^ (h >> 7);
        if (blocks % 1024 == 0 && chart && chart->abort_callback && chart->abort_callback(chart)) {
            std::fclose(f);
            return false;
        }
    }
    std::fclose(f);
    read_whole = now;
    if (h + 1 != comets_change_mark) {
        comets_change_mark = h + 1;
        remove_path("now_comt.dat");
    }
    return true;
}

// A new start reads "comets.dat" whole again and, as a fresh process does, makes the list
// of current comets anew.
const KeptState kept_comets("comet file mark", KeptState::Memory, [] {
    comets_read_whole = FileStamp{};
    comets_change_mark = 0;
});

int build_current_comet_list(double year, double magnitude_class) {
    FILE* catalogue = open_data_file("asteroid\\cometg.dat", "rb");
    if (!catalogue) return -1;
    FILE* limits = open_data_file("asteroid\\cometlim.bin", "rb");
    int32_t limit_count = 0;
    if (limits && std::fread(&limit_count, 4, 1, limits) != 1) limit_count = 0;
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "now_comt.dat", true);
    if (!out) {
        std::fclose(catalogue);
        if (limits) std::fclose(limits);
        return -1;
    }
    const double from = std::floor(year * 2.0) / 2.0, to = from + 0.5;
    std::fprintf(out, "%.1f %.1f %.1f\n", from, to, magnitude_class);
    char line[kLineMax];
    read_cut_line(line, sizeof line, catalogue, LineTail::Returns); // the count
    const double window = magnitude_class > 24.9 ? 10.0 : 3.0; // years around perihelion
    for (int n = 0; read_cut_line(line, sizeof line, catalogue, LineTail::Returns); ++n) {
        if (!line[0]) continue;
        bool keep = true;
        struct {
            float brightest, period;
            double tp;
        } lim{0, 0, 0};
        if (limits && n < limit_count && std::fread(&lim.brightest, 4, 1, limits) == 1 &&
            std::fread(&lim.period, 4, 1, limits) == 1 && std::fread(&lim.tp, 8, 1, limits) == 1) {
            if (magnitude_class < 42.0 && lim.brightest >= magnitude_class) keep = false;
            const double tp_year = 2000.0 + (lim.tp - kJ2000) / 365.25;
            double nearest = tp_year;
            if (lim.period > 0.0) nearest = tp_year + std::round((year - tp_year) / lim.period) * lim.period;
            if (std::fabs(year - nearest) > window && !(lim.period > 0.0 && lim.period < 2.0 * window)) keep = false;
        }
        if (keep) std::fprintf(out, "%s\n", line);
    }
    std::fclose(catalogue);
    if (limits) std::fclose(limits);
    return finish_rewrite(rewrite) == 0 ? 0 : -1;
}

FILE* update_current_comet_list(double jd, double comet_limit, ChartState* chart) {
    const double year = 2000.0 + (jd - kJ2000) / 365.25;
    const double magnitude_class = comet_magnitude_class(comet_limit);
    if (!check_comets_changed(chart)) return nullptr;
    if (FILE* f = open_path("now_comt.dat", "rb")) {
        double from = 0, to = 0, cls = 0;
        char head[128];
        if (std::fgets(head, sizeof head, f) && std::sscanf(head, "%lf %lf %lf", &from, &to, &cls) == 3 &&
            cls == magnitude_class && from < year && year < to) {
            std::rewind(f);
            return f;
        }
        std::fclose(f);
    }
    remove_path("ast_com.dat");
    if (build_current_comet_list(year, magnitude_class) != 0) return nullptr;
    if (FILE* probes = open_data_file("planets\\probes.dat", "rb")) {
        if (FILE* out = open_path("now_comt.dat", "ab")) {
            char line[kLineMax];
            read_cut_line(line, sizeof line, probes, LineTail::Returns);
            while (read_cut_line(line, sizeof line, probes, LineTail::Returns))
                if (line[0]) std::fprintf(out, "%s\n", line);
            std::fclose(out);
        }
        std::fclose(probes);
    }
    return open_path("now_comt.dat", "rb");
}

double coma_tail_size(double m1, double k, double r, double* coma) {
    const double f = m1 + (5.0 + k) * std::log10(r);
    const double u = std::pow(10.0, -r);
    const double tail = std::pow(10.0, 2.1 - 0.19 * f - 0.0075 * f * f) * (1 - u * u) * (1 - u * u * u * u) * 0.006684587122670598;
    if (coma)
        *coma = std::pow(10.0, 3.25 - 0.07 * f - 0.0033 * f * f) * (1 - u * u) * (1 - u) * 6.6845871226705985e-06;
    return tail;
}

namespace {

// The magnitude limits by kind (comet, 'A', 'P'): a list pass lists comets or asteroids by
// its own limit, the other passes take the classes' limits. Magnitudes.
void comet_magnitude_limits(ChartState* chart, int mode, bool listing, double limits[3]) {
    if (listing) {
        const bool comets = (mode & 3) == 3;
        limits[0] = comets ? chart->list_kind * 0.1 : -999.0;
        limits[1] = comets ? -999.0 : chart->list_kind * 0.1;
        limits[2] = -999.0;
    } else {
        limits[0] = class_magnitude_limit(chart, kCometClass) * 0.1;
        limits[1] = class_magnitude_limit(chart, kAsteroidClass) * 0.1;
        limits[2] = class_magnitude_limit(chart, kProbeClass) * 0.1;
    }
}

// One pass of the comet layer over the current comet list.
struct CometWalk {
    ChartState* chart;
    double jd, td; // UT and TD (JD)
    bool listing, picking, redraw, whole_sky;
    double limits[3] = {0, 0, 0};
    double observer[3] = {0, 0, 0};
    double home[3] = {0, 0, 0};
    double margin = 0.0; // pixels
    double cap_centre[3] = {0.0, 0.0, 0.0};
    double cap_cos = -2.0; // below every cosine: nothing is dropped
    DrawnTable* table = nullptr;
    FilterToken* filter = nullptr;
    int filter_count = 0;
    bool filter_late = false;
    DrawSurface* surface = nullptr;
    int listed = 0;

    // The observer's places, the margin and the field's cap, the drawn table, the filter.
    void prepare() {
        const double* home_position = prepare_small_body_places(chart, jd, observer);
        for (int k = 0; k < 3; ++k) home[k] = home_position[k];
        margin = std::fabs(chart->projection.scale) * (kDegToRad / 10); // a tenth of a degree
        // A comet whose geometric place lies outside the cap of the chart widened by the margin
        // (and two pixels for the truncation to whole pixels) projects beyond the margin box of
        // the first test below, or not at all: it is dropped before its place is turned into
        // angles, its magnitude found and the place projected. Only caps under a radian are used:
        // up to there every azimuthal type puts a farther point farther out or fails it.
        double cap_radius = 0.0;
        if (!whole_sky && chart_field_cap(chart, margin + 2.0, cap_centre, &cap_radius) && cap_radius < 1.0)
            cap_cos = std::cos(cap_radius + 1e-6);
        table = drawn_table(chart);
        if (table && !redraw && !listing) std::memset(table->bits, 0, sizeof table->bits);
        filter = compile_filter(&filter_count, &filter_late);
        surface = chart->surface;
    }

    // The cap test of the observer-to-comet vector v (AU) of length d; the cap's frame is that
    // of the engine pair, whose first angle is minus the right ascension.
    bool outside_cap(const double v[3], double d) const {
        return v[0] * cap_centre[0] - v[1] * cap_centre[1] + v[2] * cap_centre[2] < cap_cos * d;
    }

    // The elements of line n when the comet may show: within its validity range, on its
    // orbit's near side, passing the early filter and with a limit of its kind.
    const OrbitElements* elements_of(int n, KeptCometLine& kept_line, OrbitElements* scratch, double* limit) {
        // The window was read when the line was kept (a line too short to hold one passes).
        if (kept_line.text.empty() ||
            !(kept_line.window_read && kept_line.valid_from < td && td <= kept_line.valid_to))
            return nullptr;
        const OrbitElements* parsed = nullptr;
        if (parse_list_line(static_cast<size_t>(n), kept_line, scratch, td, &parsed) != 0) return nullptr;
        const OrbitElements& e = *parsed;
        *limit = limits[e.kind < 3 ? e.kind : 0];
        if (e.kind == 1 && !filter_late && !passes(filter, filter_count, e, nullptr)) return nullptr;
        if (e.kind == 0 && e.eccentricity < 1.0 && e.days_per_radian > 0.0 &&
            std::fabs(td - e.perihelion_time) / e.days_per_radian > kPi)
            return nullptr;
        if (kept_line.ends_1994 && td > 2449553.5) return nullptr;
        if (*limit < -98.0) return nullptr;
        return parsed;
    }

    // The comet's apparent place, pixel and magnitude, when it is bright enough, stands on
    // the chart unhidden and passes the filter. light_days: its light time.
    // True when the comet of the kept elements cannot have come into the field's cap since a
    // narrow chart last placed it: in the time between, the observer moved as far as the two
    // places lie apart, and the comet no farther than its speed at perihelion (the greatest on
    // its conic, AU a day) carries it, so the direction from the observer turned by no more
    // than the angle whose sine is the sum over the old distance.
    bool stays_outside_cap(const KeptCometLine& kept_line, const OrbitElements& e) const {
        if (!g_sky_culling || kept_line.sky_td == 0.0 || kept_line.sky_td == td) return false;
        double from_moved = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = home[k] + observer[k] - kept_line.sky_from[k];
            from_moved += d * d;
        }
        const double moved = e.derived[8] * std::fabs(td - kept_line.sky_td) * 1.01 + std::sqrt(from_moved) + 1e-9;
        if (!(moved < 0.5 * kept_line.sky_distance)) return false;
        const double turn = std::asin(moved / kept_line.sky_distance);
        const double* u = kept_line.sky_direction;
        const double c = u[0] * cap_centre[0] - u[1] * cap_centre[1] + u[2] * cap_centre[2];
        return std::acos(std::clamp(c, -1.0, 1.0)) - turn > std::acos(cap_cos) + 1e-9;
    }

    // sky, when given, gets the observer-to-comet vector and its length whenever the cap test
    // below is reached (sky->placed then true).
    bool place(int n, KeptCometLine& kept_line, const OrbitElements& e, double limit, BodyState& s,
               double pos[2], int* x, int* row, double* magnitude, double* light_days, CometSkyLine* sky = nullptr) {
        if (e.centre != 0) compute_body_position(chart, e.centre, jd, 2);
        const bool about_the_sun = e.centre == 0 && elements_kept(static_cast<size_t>(n), kept_line);
        if (cap_cos > -2.0 && about_the_sun && stays_outside_cap(kept_line, e)) return false;
        // The observer's own object (an observer on this orbit) is never drawn.
        line_place(static_cast<size_t>(n), kept_line, e, td, &s);
        if (cap_cos > -2.0) {
            // The observer-to-comet vector as observer_relative_position forms it.
            double v[3];
            for (int k = 0; k < 3; ++k) v[k] = s.position[k] - (home[k] + observer[k]);
            const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (about_the_sun && d > 0.0) {
                for (int k = 0; k < 3; ++k) {
                    kept_line.sky_direction[k] = v[k] / d;
                    kept_line.sky_from[k] = home[k] + observer[k];
                }
                kept_line.sky_distance = d;
                kept_line.sky_td = td;
            }
            if (sky && about_the_sun) {
                sky->placed = true;
                std::memcpy(sky->v, v, sizeof v);
                sky->d = d;
            }
            if (outside_cap(v, d)) return false;
        }
        observer_relative_position(&s, home, observer);
        if (!(s.distance > 1e-9)) return false;
        *magnitude = minor_body_magnitude(&e, &s);
        if (*magnitude > limit && limit < 99.0) return false;
        pos[0] = s.ra;
        pos[1] = s.dec;
        if (!project(chart, pos, x, row) && !whole_sky) return false;
        if (!whole_sky && (*x < -margin || *x > chart->width_px + margin || *row < -margin || *row > chart->height_px + margin))
            return false;
        *light_days = kLightTimeAuDays * s.distance;
        orbit_equatorial_position(&e, td - *light_days, &s);
        observer_relative_position(&s, home, observer);
        pos[0] = s.ra;
        pos[1] = s.dec;
        const bool projected = project(chart, pos, x, row);
        if (!whole_sky && (!projected || *x < 0 || *x > chart->width_px || *row < 0 || *row > chart->height_px))
            return false;
        if (!listing && body_hiding_point(chart, *x, chart->height_px - *row, s.distance) >= 0) return false;
        if (e.kind == 1 && filter_late && !passes(filter, filter_count, e, &s)) return false;
        if (e.kind != 1 && filter && filter_late && !passes(filter, filter_count, e, &s)) return false;
        if (e.kind != 1 && filter && !filter_late && !passes(filter, filter_count, e, nullptr)) return false;
        return true;
    }

    // A pick at the comet's pixel makes it the found object and the current small body.
    void pick(const OrbitElements& e, const BodyState& s, const char* name, int object_class, double magnitude,
              int x, int row) {
        if (!pick_point(chart, x, row)) return;
        FoundObject& f = chart->found;
        f.kind = kKindComet;
        f.detail = object_class;
        f.sub_kind = object_class;
        std::snprintf(f.text, sizeof f.text, "%s", name);
        f.ra = s.ra;
        f.dec = s.dec;
        f.magnitude = static_cast<int>(magnitude * 10.0 + 0.5);
        f.number = -1;
        current_orbit_elements() = e;
        current_orbit_state() = s;
        set_current_orbit_name(name);
    }

    // The comet's mark by kind (an asteroid's symbol, a probe's, a comet's figure), its label,
    // its motion line and its track.
    void draw(const OrbitElements& e, BodyState& s, const char* name, int object_class, double magnitude, int x,
              int row, double light_days) {
        const int colour = chart->class_colours[object_class];
        set_pen_colour(surface, colour);
        int ax = x, ay = row;
        if (e.kind == 1) {
            const char* sym = get_config("ASTEROID_SYM");
            draw_symbol(chart, sym && *sym ? sym : "x16;", x, row, 0, 0, 0);
        } else if (e.kind == 2) {
            const int saved = chart->asteroid_label_form;
            chart->asteroid_label_form = 0;
            draw_satellite_symbol(chart, nullptr, x, row, 0, magnitude);
            chart->asteroid_label_form = saved;
            set_pen_colour(surface, colour);
        } else {
            draw_comet_figure(chart, e, s, x, row, &ax, &ay);
        }
        if (chart->class_bits[object_class] & 4) {
            char normal[24];
            const char* label = normalize_designation(name, normal) ? normal : name;
            while (*label == ' ') ++label;
            if (*label) place_label(surface, label, ax, ay, colour, 4, 4);
        }
        if (chart->motion_line_days != 0.0) {
            BodyState m{};
            orbit_equatorial_position(&e, td - light_days + chart->motion_line_days, &m);
            observer_relative_position(&m, home, observer);
            const double mp[2] = {m.ra, m.dec};
            int x1, r1;
            if (project(chart, mp, &x1, &r1)) {
                const double seg[4] = {double(x1), double(r1), 2.0 * x - x1, 2.0 * row - r1};
                draw_clipped_line(surface, seg);
            }
        }
        if (chart->track_days != 0.0) {
            draw_small_body_track(chart, e, jd, td - jd, light_days, colour);
            const double* h = prepare_small_body_places(chart, jd, observer);
            home[0] = h[0];
            home[1] = h[1];
            home[2] = h[2];
        }
    }

    CometSkyStamp sky_stamp() const {
        CometSkyStamp stamp;
        stamp.jd = jd;
        stamp.td = td;
        for (int k = 0; k < 3; ++k) {
            stamp.home[k] = home[k];
            stamp.observer[k] = observer[k];
            stamp.limits[k] = limits[k];
        }
        stamp.filter_late = filter_late;
        for (int i = 0; i < filter_count; ++i) stamp.filter.emplace_back(filter[i].type, filter[i].value);
        return stamp;
    }

    // Every line of the kept list in turn (a redraw only those drawn before), until the user
    // stops. A narrow chart's drawing walk whose stamp is that of the walk before takes the
    // lines of that walk's sky list (or makes the list): a line that no walk of the stamp
    // takes is passed over, and one whose kept place fails the cap test is passed over as the
    // full walk passes over it, from the same numbers.
    void walk(KeptCometList& kept) {
        const bool narrow_drawing = g_sky_culling && cap_cos > -2.0 && !redraw && !listing && !picking;
        if (!narrow_drawing) {
            walk_lines(kept, nullptr);
            return;
        }
        CometSkyStamp stamp = sky_stamp();
        if (!(stamp == kept.seen)) {
            kept.seen = std::move(stamp);
            kept.sky_made = false;
            kept.sky_lines.clear();
            walk_lines(kept, nullptr);
        } else if (!kept.sky_made) {
            kept.sky_lines.clear();
            kept.sky_made = walk_lines(kept, &kept.sky_lines);
            if (!kept.sky_made) kept.sky_lines.clear();
        } else {
            int checked = -1;
            for (const CometSkyLine& line : kept.sky_lines) {
                if (line.placed && outside_cap(line.v, line.d)) continue;
                if (line.n / 50 != checked) {
                    checked = line.n / 50;
                    if (chart->abort_callback && chart->abort_callback(chart)) break;
                }
                walk_line(kept, line.n, nullptr);
            }
        }
    }

    // walk_line of every line; false when the user stopped the walk. sky, when given, gets the
    // sky list of the walk.
    bool walk_lines(KeptCometList& kept, std::vector<CometSkyLine>* sky) {
        for (int n = 0; n < static_cast<int>(kept.lines.size()); ++n) {
            if (redraw && (!table || n >= kDrawnBits || !(table->bits[n >> 3] & (1 << (n & 7))))) continue;
            if (n % 50 == 49 && chart->abort_callback && chart->abort_callback(chart)) return false;
            walk_line(kept, n, sky);
        }
        return true;
    }

    // Line n placed, and listed, picked or drawn when it shows. sky, when given, gets the
    // line's entry when its elements are taken.
    void walk_line(KeptCometList& kept, int n, std::vector<CometSkyLine>* sky) {
        KeptCometLine& kept_line = kept.lines[static_cast<size_t>(n)];
        OrbitElements scratch;
        double limit = 0.0;
        const OrbitElements* parsed = elements_of(n, kept_line, &scratch, &limit);
        if (!parsed) return;
        const OrbitElements& e = *parsed;
        BodyState s{};
        double pos[2], magnitude = 0.0, light_days = 0.0;
        int x = 0, row = 0;
        CometSkyLine entry{n, false, {0.0, 0.0, 0.0}, 0.0};
        const bool shows =
            place(n, kept_line, e, limit, s, pos, &x, &row, &magnitude, &light_days, sky ? &entry : nullptr);
        if (sky) sky->push_back(entry);
        if (!shows) return;
        char name[48];
        line_name(kept_line.text.c_str(), name, sizeof name);
        const int object_class = class_of_kind(e.kind);
        if (listing) {
            // The stored (negated) right ascension, as the list's readers take it back.
            std::fprintf(chart->list_file, "%10.5lf %9.5lf%6.1lf %s\n", s.ra / kDegToRad, s.dec / kDegToRad,
                         magnitude + 0.05, name);
            ++listed;
            return;
        }
        if (picking) {
            pick(e, s, name, object_class, magnitude, x, row);
            return;
        }
        if (!surface) return;
        draw(e, s, name, object_class, magnitude, x, row, light_days);
        if (table && n < kDrawnBits) table->bits[n >> 3] |= static_cast<uint8_t>(1 << (n & 7));
    }
};

} // namespace

int draw_comets(ChartState* chart, double jd, int mode) {
    if (mode == -1) {
        TRACKED_FREE(chart->drawn_comets);
        chart->drawn_comets = nullptr;
        return 0;
    }
    const bool listing = list_pass(chart), picking = pick_pass(chart);
    const bool redraw = (mode & 3) == 1 && !listing && !picking;
    CometWalk w{chart, jd, 0.0, listing, picking, redraw, (mode & 16) != 0};
    comet_magnitude_limits(chart, mode, listing, w.limits);
    if (jd > 2615907.5 || jd < 1542072.5) return 0;
    FILE* list = update_current_comet_list(jd, w.limits[0], chart);
    if (!list) return chart->abort_callback && chart->abort_callback(chart) ? 0 : -1;
    w.td = jd + delta_t(jd) / 86400.0;
    w.prepare();

    const std::shared_ptr<KeptCometList> kept = kept_comet_list(list);
    std::fclose(list);
    w.walk(*kept);
    TRACKED_FREE(w.filter);
    return listing ? w.listed : 0;
}

int list_comets_to_file(ChartState* chart, int limit_tenths, int mode) {
    if (limit_tenths == 999)
        limit_tenths = (chart->class_bits[kCometClass] & 2) ? chart->class_faint_limits[kCometClass] : 1400;
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "z.nam");
    if (!out) return 0;
    std::fprintf(out, "0000 Comet\n");
    chart->list_file = out;
    const Pass saved_pass = chart->pass_mode;
    const int saved_kind = chart->list_kind;
    chart->pass_mode = Pass::kPick;
    chart->list_kind = limit_tenths;
    int count = draw_comets(chart, chart->chart_jd, mode);
    if (count < 0) count = 0;
    if ((mode & 3) == 2) {
        draw_asteroids(chart, chart->chart_jd, 0);
        count = 1;
    }
    chart->pass_mode = saved_pass;
    chart->list_kind = saved_kind;
    chart->list_file = nullptr;
    std::fflush(out);
    std::fseek(out, 0, SEEK_SET);
    std::fprintf(out, "%04d", count > 9999 ? 9999 : count);
    finish_rewrite(rewrite);
    return count;
}

namespace {

// The name of a line squeezed for matching: blanks removed, upper case.
std::string squeezed(const char* text) {
    std::string s;
    for (const char* p = text; *p; ++p)
        if (*p != ' ') s += static_cast<char>(ascii_toupper(static_cast<unsigned char>(*p)));
    return s;
}

bool name_matches(const std::string& wanted, const std::string& name) {
    if (wanted.empty()) return false;
    auto followed_ok = [&](size_t at) {
        return at >= name.size() || name[at] == '(' || name[at] == '/';
    };
    if (name.compare(0, wanted.size(), wanted) == 0 && followed_ok(wanted.size())) return true;
    if (name.size() > 2 && name[1] == '/' && name.compare(2, wanted.size(), wanted) == 0 && followed_ok(2 + wanted.size()))
        return true;
    // A numbered periodic comet ("2P/Encke", "109P/Swift-Tuttle") is found by its name too.
    size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
    if (digits > 0 && digits + 2 < name.size() && std::isalpha(static_cast<unsigned char>(name[digits])) &&
        name[digits + 1] == '/' && name.compare(digits + 2, wanted.size(), wanted) == 0 &&
        followed_ok(digits + 2 + wanted.size()))
        return true;
    for (size_t open = name.find('('); open != std::string::npos; open = name.find('(', open + 1))
        if (name.compare(open + 1, wanted.size(), wanted) == 0 && open + 1 + wanted.size() < name.size() &&
            name[open + 1 + wanted.size()] == ')')
            return true;
    return false;
}

// The element lines of a comet file with their names, read once and kept until the file
// changes (another file found on the data path, or the same one rewritten): a search by name
// then reads no file, which matters most for a name that is nowhere.
struct NamedCometLine {
    std::string squeezed_name; // blanks removed, upper case: what the search matches
    std::string name;          // as the line gives it
    std::string line;
};
struct CometNameIndex {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified = {};
    std::vector<NamedCometLine> lines;
};

bool same_file(const CometNameIndex& index, const struct stat& st) {
    return index.size == st.st_size && index.device == st.st_dev && index.inode == st.st_ino &&
           index.modified.tv_sec == st.st_mtim.tv_sec && index.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// The index of the file the data path gives for `path`; null when none opens. A large file
// takes a while to read: the chart's abort test (when there is a chart) ends the reading,
// and the part read is not kept.
const CometNameIndex* comet_name_index(const char* path, ChartState* chart) {
    static std::vector<std::pair<std::string, CometNameIndex>> indexes;
    FILE* f = open_data_file(path, "rb");
    if (!f) return nullptr;
    struct stat st {};
    const bool known = fstat(fileno(f), &st) == 0;
    CometNameIndex* index = nullptr;
    for (auto& [key, kept] : indexes)
        if (key == path) index = &kept;
    if (!index) index = &indexes.emplace_back(path, CometNameIndex{}).second;
    if (!known || !same_file(*index, st)) {
        *index = CometNameIndex{};
        char line[kLineMax];
        read_cut_line(line, sizeof line, f, LineTail::Returns); // the count
        for (long n = 1; read_cut_line(line, sizeof line, f, LineTail::Returns); ++n) {
            if (n % 1024 == 0 && chart && chart->abort_callback && chart->abort_callback(chart)) {
                *index = CometNameIndex{};
                std::fclose(f);
                return nullptr;
            }
            if (!line[0]) continue;
            char own[48];
            line_name(line, own, sizeof own);
            index->lines.push_back({squeezed(own), own, line});
        }
        if (known) {
            index->device = st.st_dev;
            index->inode = st.st_ino;
            index->size = st.st_size;
            index->modified = st.st_mtim;
        }
    }
    std::fclose(f);
    return index;
}

// The first line of the file (after its count) valid at td whose name matches.
bool find_in(ChartState* chart, const char* path, const std::string& wanted, double td, OrbitElements* e, char* name,
             size_t size) {
    const CometNameIndex* index = comet_name_index(path, chart);
    if (!index) return false;
    if (wanted.empty()) return false;
    for (const NamedCometLine& l : index->lines) {
        // Every form of a match holds the wanted text whole: a name without it is passed over
        // at the cost of one search of its characters.
        if (l.squeezed_name.find(wanted) == std::string::npos) continue;
        if (!name_matches(wanted, l.squeezed_name) || !in_validity_range(l.line.c_str(), td)) continue;
        if (parse_comet_line(l.line.c_str(), e, td) != 0) continue;
        std::snprintf(name, size, "%s", l.name.c_str());
        return true;
    }
    return false;
}

// Appends the names of the lines of the file valid at td whose name matches, each once.
void names_in(ChartState* chart, const char* path, const std::string& wanted, double td,
              std::vector<std::string>* names) {
    const CometNameIndex* index = comet_name_index(path, chart);
    if (!index || wanted.empty()) return;
    for (const NamedCometLine& l : index->lines) {
        if (l.squeezed_name.find(wanted) == std::string::npos) continue;
        if (!name_matches(wanted, l.squeezed_name) || !in_validity_range(l.line.c_str(), td)) continue;
        OrbitElements e;
        if (parse_comet_line(l.line.c_str(), &e, td) != 0) continue;
        if (std::find(names->begin(), names->end(), l.name) == names->end()) names->push_back(l.name);
    }
}

// The orbit the observer was last placed on: a small body's elements or a satellite's set.
struct OrbitCache {
    bool valid = false;
    char site[sizeof ChartState::site_text] = {};
    OrbitElements elements{};
    TleElements satellite{};
    double from = 0, to = 0;
    double last_jd = 0;
    double last[6] = {0, 0, 0, 0, 0, 0};
} orbit_cache;

} // namespace

int find_comet_by_name(ChartState* chart, const char* wanted_name, double jd, double out[2]) {
    const std::string wanted = squeezed(wanted_name ? wanted_name : "");
    OrbitElements e;
    char name[48];
    const double td = jd + delta_t(jd) / 86400.0;
    if (!find_in(chart, "comets.dat", wanted, td, &e, name, sizeof name) &&
        !find_in(chart, "planets\\probes.dat", wanted, td, &e, name, sizeof name))
        return 1;
    current_orbit_elements() = e;
    set_current_orbit_name(name);
    if (!out) return 0;
    if (!chart || current_small_body_position(chart, jd, out) != 0) return 1;
    FoundObject& f = chart->found;
    f.kind = kKindComet;
    f.detail = f.sub_kind = class_of_kind(e.kind);
    std::snprintf(f.text, sizeof f.text, "%s", name);
    f.ra = out[0];
    f.dec = out[1];
    f.magnitude = static_cast<int>(current_orbit_magnitude() * 10.0 + 0.5);
    f.number = -1;
    return 0;
}

std::vector<std::string> comets_named(ChartState* chart, const char* name, double jd) {
    const std::string wanted = squeezed(name ? name : "");
    const double td = jd + delta_t(jd) / 86400.0;
    std::vector<std::string> names;
    names_in(chart, "comets.dat", wanted, td, &names);
    names_in(chart, "planets\\probes.dat", wanted, td, &names);
    return names;
}

int observer_on_orbit(ChartState* chart, double jd, double out[6]) {
    if (!chart) {
        orbit_cache = OrbitCache{};
        return 0;
    }
    for (int k = 0; k < 6; ++k) out[k] = 0.0;
    const char type = chart->site_text[0];
    if (type != 'a' && type != 'c' && type != 's') return 0;
    // A cache of another site would hold its orbit on (a satellite's for good).
    if (orbit_cache.valid && std::strcmp(orbit_cache.site, chart->site_text) != 0) orbit_cache.valid = false;
    if (orbit_cache.valid && jd == orbit_cache.last_jd) {
        std::memcpy(out, orbit_cache.last, sizeof orbit_cache.last);
        return 0;
    }
    if (!orbit_cache.valid || jd < orbit_cache.from || jd > orbit_cache.to) {
        orbit_cache.valid = false;
        const char* name = chart->site_text + 1;
        if (type == 's') {
            const int status = select_satellite_by_name(chart, chart->tle_file_name, name, nullptr);
            if (status != 0) return status;
            orbit_cache.satellite = current_satellite_elements();
            // An element set serves at any date; the propagation itself refuses dates too far
            // from its epoch.
            orbit_cache.from = -9e10;
            orbit_cache.to = 9e10;
        } else {
            // The lookup must not place the observer again while it runs.
            const OrbitElements saved = current_orbit_elements();
            bool found = find_comet_by_name(nullptr, name, jd, nullptr) == 0;
            if (!found && type == 'a') {
                char* end = nullptr;
                const long n = std::strtol(name, &end, 10);
                // Only the elements: a place would need the observer this call is placing.
                found = end != name && *end == '\0' && n >= 1 &&
                        load_asteroid_position(chart, n, chart->chart_jd, nullptr) == 0;
            }
            if (!found) {
                current_orbit_elements() = saved;
                return 1;
            }
            orbit_cache.elements = current_orbit_elements();
            orbit_cache.from = jd - 1.0;
            orbit_cache.to = jd + 1.0;
            if (chart->observer_body != orbit_cache.elements.centre) {
                chart->observer_body = orbit_cache.elements.centre;
                forget_body_times();
            }
        }
        std::snprintf(orbit_cache.site, sizeof orbit_cache.site, "%s", chart->site_text);
        orbit_cache.valid = true;
    }
    if (type == 's') {
        SatelliteState state;
        const int status = satellite_state(chart, jd, &orbit_cache.satellite, SAT_INIT | SAT_PROPAGATE, nullptr, &state);
        if (status < 0 && status != -4) return status;
        for (int k = 0; k < 6; ++k) out[k] = state.v[3 + k] * kEarthRadiusInAu;
    } else {
        double p[4];
        orbit_position(&orbit_cache.elements, jd + delta_t(jd) / 86400.0, p);
        if (orbit_cache.elements.centre != 3) rotate_about_axis(p, kEclipticJ2000, 0);
        std::memcpy(out, p, 3 * sizeof(double));
    }
    std::memcpy(orbit_cache.last, out, sizeof orbit_cache.last);
    orbit_cache.last_jd = jd;
    return 0;
}

int install_addcomet_help() {
    char name[] = "asteroid\\addcomet.dat";
    fetch_to_local(name);
    const char letter = language_letter();
    if (letter != 'e') {
        name[9] = letter;
        fetch_to_local(name);
    }
    return 0;
}

void set_comet_sky_culling(bool on) { g_sky_culling = on; }

namespace {
const KeptState kept_state("observer on an orbit", KeptState::Memory, [] { observer_on_orbit(nullptr, 0.0, nullptr); });
} // namespace
