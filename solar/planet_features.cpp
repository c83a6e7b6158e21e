// Planet grids and surface features.
//
// Feature files hold one item a line (at most 150 characters are kept of a longer line):
//   # comment                  c<palette entry> or cc<hex colour word>: colour of lines, areas
//   s<symbol string>           symbol of point features
//   C<km> <lon> <lat> <name>   crater of that diameter
//   m/l <lon> <lat>            line: move to, draw to
//   a/f <lon> <lat>            area outline: add a point, add the last point and fill
//   <lon> <lat> <name>         named point feature
// Longitudes and latitudes are planetographic degrees (see planet_surface.h; bodies that
// rotate retrograde count longitudes the other way round and are turned here); Jupiter's
// longitudes are System II with the Great Red Spot at 64 degrees.
#include "solar/planet_features.h"

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/data_files.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "solar/planet_maps.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"
#include "solar/great_red_spot.h"
#include "solar/planet_discs.h"
#include "solar/planet_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "ephemkit/constants.h"
#include "engine/core/text_lines.h"
#include "engine/chart/object_kind.h"

namespace {

// Places named surface features and a longitude and latitude grid on a body's disc and, depending
// on the running pass, draws, pick-tests or lists them. draw_planet_features fills a
// FeatureContext with the scale, the disc and an orientation matrix taken for the moment the light
// left the body. Grid lines are then traced and the feature file is read line by line. Points of
// both go through locate, which turns latitude and longitude into a pixel and a hidden, lit or
// night class. The body table must be up to date first, since distance, screen position and radius
// come from it.
constexpr int LINE_MAX = 150;
constexpr int AREA_MAX_POINTS = 15;
constexpr int GRID_MIN_RADIUS = 15;
constexpr int LIST_BUDGET = 30000;
constexpr int JUPITER = 5;
constexpr double GRS_FILE_LONGITUDE = 64.0;
constexpr const char* DEFAULT_FEATURE_SYMBOL = "e0,0,10;";

// kHidden also stands for points the projection cannot place, so pixel coordinates mean something
// only in the other two classes.
enum PointClass { kHidden = 0, kLit = 1, kNight = 2 };

// The context of one body's features during one pass.
struct FeatureContext {
    ChartState* chart;
    int body;
    double m[3][3];
    double km_to_px;   // pixels per km of a feature's diameter
    double longitude_offset;  // radians added to file longitudes (Jupiter's spot drift)
    bool retrograde;
    int cx, cy, r;     // disc centre and radius, pixels (rows down)
    int night_percent;
};

// Mixes the colour with the chart's background and keeps the bits above the low 24 as they were. A
// percentage of zero or less counts as 30, which gives blend_colour a weight of 30 * 255 / 100 =
// 76.
int night_form(const ChartState* chart, int colour) {
    const int p = chart->night_planet_percent > 0 ? chart->night_planet_percent : 30;
    return blend_colour(chart->background_colour, colour, p * 255 / 100) | (colour & ~0xFFFFFF);
}

// A point of the surface: its class and pixel (rows down). lat and lon in radians in the
// convention of planet_surface.h.
struct SurfacePoint {
    int cls = kHidden;
    int x = 0, y = 0;
    double sky[2] = {0, 0};
    double sun_cosine = 0;
};

// The point must face the observer, then project, then give finite coordinates. The finite test
// has to come before lround, whose result is unspecified for infinities and NaN.
SurfacePoint locate(const FeatureContext& c, double lat, double lon) {
    SurfacePoint p;
    const double facing = surface_point_to_sky(p.sky, &p.sun_cosine, c.m, lat, lon, nullptr, c.body);
    if (facing <= 0.0) return p;
    double xy[2];
    if (project_point(&c.chart->projection, xy, p.sky) != 0) return p;
    if (!std::isfinite(xy[0]) || !std::isfinite(xy[1])) return p;
    p.x = static_cast<int>(std::lround(xy[0]));
    // The projection counts y upwards and pixel rows count downwards: with a height of 600, y =
    // 150 becomes row 450.
    p.y = static_cast<int>(std::lround(c.chart->height_px - xy[1]));
    p.cls = p.sun_cosine < 0.0 ? kNight : kLit;
    return p;
}

// Traces one grid line through the points (lat, lon) for t = first .. last in steps.
template <typename PointAt>
void trace_grid_line(const FeatureContext& c, int colour, int night, int count, PointAt point_at) {
    DrawSurface* s = c.chart->surface;
    SurfacePoint previous;
    for (int k = 0; k < count; ++k) {
        double lat, lon;
        point_at(k, &lat, &lon);
        const SurfacePoint p = locate(c, lat, lon);
        if (p.cls != kHidden && previous.cls != kHidden) {
            set_pen_colour(s, p.cls == kNight ? night : colour);
            surface_moveto(s, previous.x, previous.y);
            surface_lineto(s, p.x, p.y);
        }
        // Stored for hidden points too, so a line passing behind the limb breaks there and resumes
        // from the first point visible again.
        previous = p;
    }
}

void draw_grid(const FeatureContext& c) {
    const ChartState* chart = c.chart;
    const double meridians = chart->planet_meridian_spacing > 0 ? chart->planet_meridian_spacing : 30.0;
    const double parallels = chart->planet_parallel_spacing > 0 ? chart->planet_parallel_spacing : 30.0;
    const int colour = chart->extra_rgbs[2], night = night_form(chart, colour);
    const double lon_step = std::min(meridians, 5.0), lat_step = std::min(parallels, 5.0);
    // The 0.001 keeps rounding from losing the last step, and the extra point closes the circle:
    // steps of 5 degrees give 72 + 1 = 73 points.
    const int lon_count = static_cast<int>(std::floor(360.001 / lon_step)) + 1;
    const int lat_count = static_cast<int>(std::floor(180.001 / lat_step)) + 1;
    for (double lat = -90.0; lat < 90.001; lat += parallels)
        trace_grid_line(c, colour, night, lon_count, [&](int k, double* la, double* lo) {
            *la = lat * kDegToRad;
            *lo = k * lon_step * kDegToRad;
        });
    for (double lon = 0.0; lon < 360.001; lon += meridians)
        trace_grid_line(c, colour, night, lat_count, [&](int k, double* la, double* lo) {
            *la = std::min(-90.0 + k * lat_step, 90.0) * kDegToRad;
            *lo = lon * kDegToRad;
        });
}

// The feature's name as a link label of the mark-up: data text filtered, and a "//" (which
// would start the link's target) broken by the shield code the viewer shows as nothing.
std::string link_label(const char* name) {
    std::string text = markup_data(name);
    // A run of slashes is broken throughout: after the insertion the search resumes at the second
    // slash, which may itself begin another pair.
    for (size_t at = 0; (at = text.find("//", at)) != std::string::npos; at += 2) text.insert(at + 1, 1, kMarkupShield);
    return text;
}

void write_list_line(const FeatureContext& c, const SurfacePoint& p, double lon_deg, double lat_deg,
                     double diameter_km, const char* name) {
    ChartState* chart = c.chart;
    FILE* out = chart->list_file;
    // The sky coordinate runs opposite to the listed right ascension, hence the minus; 720 keeps
    // the argument of fmod positive. A coordinate of 30 degrees gives 690 and so 330, and -30
    // gives 750 and so 30.
    const double ra_deg = std::fmod(720.0 - p.sky[0] / kDegToRad, 360.0);
    if (chart->list_kind == -2) {
        std::fprintf(out, "%11.6lf %10.6lf %s\n", p.sky[0] / kDegToRad, p.sky[1] / kDegToRad, markup_data(name).c_str());
    } else {
        if (chart->list_counter == 0)
            if (const char* heading = get_text_string(1473)) std::fprintf(out, "%s\n", heading);
        char diameter[32];
        if (diameter_km > 0)
            std::snprintf(diameter, sizeof diameter, "%8.2lf", diameter_km);
        else
            std::snprintf(diameter, sizeof diameter, "        ");
        const long colour = p.sun_cosine <= 0.0 ? 255 : p.sun_cosine < 0.1736 ? 65535 : 65280;
        const int altitude = static_cast<int>(std::asin(std::clamp(p.sun_cosine, -1.0, 1.0)) / kDegToRad);
        std::fprintf(out, "%8.3lf %7.3lf %s %3d ^%s//c%04lx;gr%.6lf,%.6lf^\n", lon_deg, lat_deg, diameter, altitude,
                     link_label(name).c_str(), colour, ra_deg, p.sky[1] / kDegToRad);
    }
    ++chart->list_counter;
}

void pick_feature(const FeatureContext& c, const SurfacePoint& p, double lon_deg, double lat_deg,
                  double diameter_km, const char* name) {
    ChartState* chart = c.chart;
    // Each accepted feature overwrites the found object, so of several accepted ones the last in
    // the file stays.
    if (!pick_point(chart, p.x, p.y)) return;
    FoundObject& f = chart->found;
    f.kind = kKindFeature;
    f.sub_kind = 4;
    f.ra = p.sky[0];
    f.dec = p.sky[1];
    // Real values are kept as scaled integers: 12.3456 degrees becomes 123456, and a diameter of
    // 85.2 km becomes 8520. The longitude is the file's own, without the offset or sign change
    // used for placing.
    f.ids[0] = static_cast<int>(std::lround(lon_deg * 10000.0));
    f.ids[1] = static_cast<int>(std::lround(diameter_km * 100.0));
    f.ids[2] = static_cast<int>(std::lround(lat_deg * 10000.0));
    f.ids[3] = static_cast<int>(std::lround(std::asin(std::clamp(p.sun_cosine, -1.0, 1.0)) / kDegToRad * 100.0));
    f.number = c.body;
    std::snprintf(f.text, sizeof f.text, "%s", name);
}

// A crater's outline: a circle of its diameter foreshortened towards the limb.
void draw_crater(const FeatureContext& c, const SurfacePoint& p, double diameter_km) {
    DrawSurface* s = c.chart->surface;
    const double radius = diameter_km * c.km_to_px;
    const double dx = p.x - c.cx, dy = p.y - c.cy, d = std::hypot(dx, dy);
    int ax = static_cast<int>(radius), ay = 0, ratio = 256;
    // Avoids a division by zero at the disc's centre and a negative square root beyond the limb;
    // there the full circle set above is kept.
    if (d > 0 && d < c.r) {
        // The long axis lies at right angles to the line from the disc's centre and keeps the full
        // radius; the other shrinks by the cosine of the angle from the centre. At d = 0.6 r that
        // is 0.8, a ratio of 204 in 256ths.
        ax = static_cast<int>(-dy * radius / d);
        ay = static_cast<int>(dx * radius / d);
        ratio = static_cast<int>(std::sqrt(1.0 - (d / c.r) * (d / c.r)) * 256.0);
    }
    if (ax == 0 && ay == 0) return;
    draw_half_ellipse(s, p.x, p.y, ax, ay, ratio);
    draw_half_ellipse(s, p.x, p.y, ax, ay, -ratio);
}

// Works in place: it writes terminators into the caller's buffer and returns a pointer inside it,
// valid until the buffer is refilled.
char* trim(char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r')) text[--n] = 0;
    return text;
}

// "lon lat" (degrees) and what follows; false when the two numbers are not there.
bool parse_place(const char* text, double* lon, double* lat, const char** rest) {
    int used = 0;
    // The return value does not count %n, so 2 means both numbers were read and used holds the
    // length consumed.
    if (std::sscanf(text, "%lf %lf%n", lon, lat, &used) != 2) return false;
    if (!std::isfinite(*lon) || !std::isfinite(*lat) || std::fabs(*lat) > 90.0) return false;
    const char* r = text + used;
    while (*r == ' ' || *r == '\t') ++r;
    if (rest) *rest = r;
    return true;
}

// Colour, symbol, line position and area outline persist from line to line, so the order of the
// file matters. Lines that cannot be parsed are skipped without ending the reading.
void read_features(FeatureContext& c, FILE* file, unsigned bits) {
    ChartState* chart = c.chart;
    DrawSurface* s = chart->surface;
    const Pass pass = running_pass(chart);
    const bool drawing = pass == Pass::kDraw && s;
    const int symbol_colour = chart->extra_rgbs[0], label_colour = chart->extra_rgbs[1];
    int budget = LIST_BUDGET;
    if (pass != Pass::kList) {
        const double area = static_cast<double>(chart->width_px) * chart->height_px;
        const double share = area > 0 ? kPi * c.r * c.r / area : 0.0;
        // The budget grows with the part of the chart the disc covers. With a contrast of 1000, a
        // radius of 100 and a chart of 1000 by 800, the share is 0.039 and 39 features are taken.
        budget = static_cast<int>(std::trunc(chart->planet_contrast) * share);
    }
    if (budget <= 0) return;
    int used = 0;
    int line_colour = 0;
    std::string symbol = DEFAULT_FEATURE_SYMBOL;
    bool in_line = false;
    SurfacePoint line_end;
    int area[AREA_MAX_POINTS][2];
    int area_count = 0;
    bool area_spoiled = false;
    char buffer[LINE_MAX + 1];
    // Reading stops once the budget is used up, so on a small disc the features early in the file
    // are the ones that appear.
    while (used < budget && read_cut_line(buffer, sizeof buffer, file, LineTail::None)) {
        char* line = trim(buffer);
        const char type = line[0];
        if (type == 0 || type == '#') continue;
        if (type == 'c') {
            char* end = nullptr;
            if (line[1] == 'c') {
                const unsigned long word = std::strtoul(line + 2, &end, 16);
                if (end != line + 2) line_colour = static_cast<int>(word);
            } else {
                const long n = std::strtol(line + 1, &end, 10);
                if (end != line + 1 && n >= 0 && n < 93) line_colour = palette_colour(static_cast<int>(n));
            }
            continue;
        }
        if (type == 's') {
            symbol = trim(line + 1);
            continue;
        }
        double diameter = 0.0, lon_deg, lat_deg;
        const char* name = nullptr;
        const char* place = line;
        if (type == 'C') {
            int n = 0;
            if (std::sscanf(line + 1, "%lf%n", &diameter, &n) != 1 || !std::isfinite(diameter) || diameter < 0) continue;
            place = line + 1 + n;
        } else if (type == 'm' || type == 'l' || type == 'a' || type == 'f') {
            place = line + 1;
        }
        if (!parse_place(place, &lon_deg, &lat_deg, &name)) continue;
        // The offset is added in the file's own sense of longitude, so it has to come before the
        // sign is turned.
        double lon = lon_deg * kDegToRad + c.longitude_offset;
        if (c.retrograde) lon = -lon;
        const SurfacePoint p = locate(c, lat_deg * kDegToRad, lon);
        const bool night = p.cls == kNight || p.sun_cosine <= 0.0;
        const int colour_now = night ? night_form(chart, line_colour) : line_colour;

        if (type == 'm' || type == 'l') {
            if (!drawing) continue;
            // A hidden point ends the stroke; the next visible one, even an l, merely sets a new
            // start.
            if (p.cls == kHidden) {
                in_line = false;
                continue;
            }
            if (type == 'l' && in_line) {
                set_pen_colour(s, colour_now);
                surface_moveto(s, line_end.x, line_end.y);
                surface_lineto(s, p.x, p.y);
            }
            line_end = p;
            in_line = true;
            continue;
        }
        if (type == 'a' || type == 'f') {
            if (!drawing) continue;
            // One hidden or night point drops the whole area up to its f line, so filled areas lie
            // wholly on the visible day side and need no night colour.
            if (p.cls != kLit) area_spoiled = true;
            if (!area_spoiled && area_count < AREA_MAX_POINTS) {
                area[area_count][0] = p.x;
                area[area_count][1] = p.y;
                ++area_count;
            }
            if (type == 'f') {
                if (!area_spoiled && area_count >= 3) draw_polygon(s, line_colour, area_count, area, 0);
                area_count = 0;
                area_spoiled = false;
            }
            continue;
        }
        // Named point features and craters.
        if (p.cls == kHidden || p.x <= 0 || p.y <= 0 || p.x >= chart->width_px || p.y >= chart->height_px) continue;
        if (!name || !*name) continue;
        // Counted before the passes part ways, so for an unchanged chart drawing and picking stop
        // at the same feature.
        ++used;
        if (pass == Pass::kPick) {
            pick_feature(c, p, lon_deg, lat_deg, diameter, name);
            continue;
        }
        if (pass == Pass::kList) {
            if (chart->list_kind == -1 || chart->list_kind == -2) write_list_line(c, p, lon_deg, lat_deg, diameter, name);
            continue;
        }
        if (!drawing) continue;
        bool placed = false;
        if (bits & kFeatureLabelBit) {
            // A satellite crater ("Tycho A") is labelled with its letter alone.
            const char* label = name;
            const size_t n = std::strlen(name);
            if (type == 'C' && n >= 3 && name[n - 2] == ' ') label = name + n - 1;
            const int colour = night ? night_form(chart, label_colour) : label_colour;
            placed = place_label(s, label, p.x, p.y, colour, 2, 2) != 0;
        }
        // With labels on, a symbol appears only where the label was placed; with labels off the
        // symbol does not depend on it.
        if ((bits & kFeatureSymbolBit) && (placed || !(bits & kFeatureLabelBit))) {
            set_pen_colour(s, night ? night_form(chart, symbol_colour) : symbol_colour);
            if (type == 'C' && diameter > 0)
                draw_crater(c, p, diameter);
            else
                draw_symbol(chart, symbol.c_str(), p.x, p.y, 1.0, 1.0, 0.0);
        }
    }
}

}  // namespace

void draw_planet_features(ChartState* chart, int body) {
    if (!chart || body < 0 || body >= kBodyTableSize) return;
    BodyState* b = body_state(body);
    if (!b || !b->drawn || b->distance <= 0.0) return;
    const Pass pass = running_pass(chart);
    unsigned char& bits = planet_map_choice[body];
    FeatureContext c{};
    c.chart = chart;
    c.body = body;
    // One km at the body's distance spans 1 / distance radians, which the projection scale turns
    // into pixels; the factor 0.5 makes a diameter yield a radius.
    c.km_to_px = std::fabs(chart->projection.scale) * 0.5 / (b->distance * kAuKm);
    c.retrograde = rotates_retrograde(body);
    c.cx = static_cast<int>(b->screen_x);
    c.cy = static_cast<int>(b->screen_y);
    c.r = static_cast<int>(b->disc_radius);
    // Features and grids on a body without a rotation model would be placed at random.
    if (body_orientation_matrix(body, map_orientation_system(body), b->computed_jd - b->distance * kLightTimeAuDays,
                                c.m) != 0)
        return;
    // Shifts the file's longitudes by the spot's drift: a spot now at 50 degrees gives 50 - 64 =
    // -14 degrees for every feature.
    if (body == JUPITER) c.longitude_offset = (great_red_spot_longitude(b->computed_jd) - GRS_FILE_LONGITUDE) * kDegToRad;
    if (pass == Pass::kDraw && chart->surface && c.r >= GRID_MIN_RADIUS && (bits & kSurfaceGridBit)) draw_grid(c);
    // The list pass reads the file even when labels and symbols are switched off.
    if (pass != Pass::kList && !(bits & (kFeatureLabelBit | kFeatureSymbolBit))) return;
    char path[32];
    std::snprintf(path, sizeof path, "planets\\planet%02d.gaz", body);
    FILE* file = open_local_copy(path, "r");
    if (!file) {
        // With both bits cleared, later drawing and pick passes leave at the test above instead of
        // trying the file again, until something sets a bit anew.
        bits &= static_cast<unsigned char>(~(kFeatureLabelBit | kFeatureSymbolBit));
        return;
    }
    read_features(c, file, bits);
    std::fclose(file);
}
