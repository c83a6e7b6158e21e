// The solar-system layer of the chart: discs, phases, rings, magnitudes and picks.
#include "solar/planet_discs.h"

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/draw_surface.h"
#include "solar/planet_maps.h"
#include "solar/saturn_rings.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"
#include "solar/moon_shadow.h"
#include "solar/planet_features.h"
#include "solar/textured_disc.h"
#include "solar/satellite_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr double SUN_RADIUS_AU = 696000.0 / kAuKm;
constexpr double FIELD_MARGIN = 0.03508771929824561;
constexpr int SATURN = 6;
constexpr int IAPETUS = 22;
constexpr int PLANET_CLASS = 4;
constexpr int ECLIPSED_COLOUR = 33023;
constexpr double RING_OUTER_RADII = 2.2441833333333334;
constexpr double RING_AXIS_FACTOR = 134651000.0 / 60268000.0;
constexpr double GLOBE_POLAR_STRETCH = 1.108601280258995;  // 1 / (1 - flattening)
constexpr double RING_EDGES[5] = {1.0, 0.665, 0.8599, 0.8801, 0.5486};
constexpr double RING_POLE_RA = 0.7194273007593556, RING_POLE_DEC = 1.4562421125791467;

// Magnitude of each body at unit distances and zero phase, 0.01 mag; 9999 unknown.
constexpr short BASE_MAGNITUDES[kBodyTableSize] = {
    -2670, -42,  -440, -386, -152, -940, -888, -719, -687, -81,  21,   -168, -141, -209, -105, 330,  210,  60,
    80,    10,   -128, 463,  150,  145,  210,  102,  123,  360,  1180, 1289, -124, 90,   814,  1007, 1033, 1160,
    1170,  1130, 1220, 1350, 689,  940,  780,  400,  1020, 1090, 1010, 740,  900,  1240, 1080, 840,  640,  640,
    1000,  1140, 1110, 1030, 950,  980,  880,  830,  980,  940,  750,  1140, 560,  730,  790,  760,  910,  1000,
    1330,  1220, 1170, 1050, 1280, 1270, 1310, 1430, 1410, 1440, 1360, 1120, 1430, 1330, 1510, 1520, 1590, 1550,
    1580,  1460, 1480, 1520, 1560, 1600, 1500, 1540, 1500, 1580, 1610, 1640, 1590, 1600, 1620, 1600, 1560, 1280,
    820,   960,  1590, 1630, 1570, 1630, 1610, 1640, 1600, 1610, 1580, 1620, 1650, 1640, 1650, 1680, 1660, 1580,
    1690,  1660, 1700, 1680, 1630, 1640, 1660, 1670, 1460, 9999, 9999, 9999, 9999, 1540, 1490, 1510, 1460, 1570,
    1580,  1540, 1520, 1420, 1470, 1530, 1530, 1580, 9999, 1550, 1530, 1480, 9999, 1530, 1570, 1570, 1590, 1550,
    1550,  1520, 1580, 1280, 1260, 1240, 970,  1060, 1090, 1060, 1030};

// The Moon's brightness loss at phase angles 0, 10, ..., 180 degrees, 0.01 mag.
constexpr short MOON_PHASE[20] = {0, 23, 51, 79, 106, 135, 162, 191, 224, 263, 304, 348, 393, 444, 507, 590, 750, 820, 900, 0};

constexpr char PLANET_LETTERS[] = " mVEMJSUNP";
constexpr char SINGLE_LETTERS[] = "AUTOMPDTC";  // bodies 23 to 31

// Distance from the Sun, AU, from the heliocentric position (the record's radius field holds
// the distance from the primary for satellites).
double sun_distance_of(const BodyState* b) { return std::sqrt(b->position[0] * b->position[0] + b->position[1] * b->position[1] + b->position[2] * b->position[2]); }

double radius_au(int body) { return body_equatorial_radius_m(body) / kAuMetres; }
double length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

int planet_letter(int planet) { return planet >= 0 && planet <= 9 ? PLANET_LETTERS[planet] : '?'; }

// The chart's pseudo-random sequence for the corona: our own generator, so that the corona
// looks the same on every system.
struct CoronaRandom {
    uint32_t state;
    explicit CoronaRandom(uint32_t seed) : state(seed) {}
    int next() {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// Saturn's ring-plane tilt towards the observer: sin B from the planet's place.
double saturn_ring_tilt_sine(const BodyState* b) {
    const double ra = -b->ra, dec = b->dec;  // the true right ascension
    return std::sin(dec) * std::sin(RING_POLE_DEC) + std::cos(RING_POLE_DEC) * std::cos(ra - RING_POLE_RA) * std::cos(dec);
}

struct DiscGeometry {
    int axis[2] = {0, 0};   // limb semi-axis perpendicular to the Sun direction, pixels (rows down)
    int phase_term = 0;     // cos(phase angle) x -256
    int ring_axis[2] = {0, 0};
    int ring_opening = 0;   // sin B x 256
    int sun_in_ring[3] = {0, 0, 0};
    double phase_angle = 0; // signed for the ring shadow
    // The planet's shadow on the ring plane: the angle from the far side of the rings to the
    // anti-Sun direction, both taken into the ring plane (signed like phase_angle), and the
    // sine of the Sun's elevation above the plane.
    double shadow_cos = 1, shadow_sin = 0;  // of that angle
    double sun_elevation_sine = 0;
};

DiscGeometry disc_geometry(ChartState* chart, int body) {
    DiscGeometry g;
    BodyState* b = body_state(body);
    const BodyState* sun = body_state(0);
    const int r = static_cast<int>(b->disc_radius);
    double s[3];
    cross_product(s, b->observer_vector, sun->observer_vector);
    const double sl = length(s);
    if (sl == 0.0 || b->distance == 0.0) {
        g.axis[0] = r;
    } else {
        const double k = body_equatorial_radius_m(body) / (sl * kAuMetres);
        const double p[3] = {b->observer_vector[0] + k * s[0], b->observer_vector[1] + k * s[1],
                             b->observer_vector[2] + k * s[2]};
        const double pos[2] = {-std::atan2(p[1], p[0]), std::asin(std::clamp(p[2] / b->distance, -1.0, 1.0))};
        double xy[2];
        project_point(&chart->projection, xy, pos);
        g.axis[0] = static_cast<int>(xy[0] - b->screen_x);
        g.axis[1] = static_cast<int>((chart->height_px - xy[1]) - b->screen_y);
    }
    if (chart->flip_bits & kFlipMirrored) {
        g.axis[0] = -g.axis[0];
        g.axis[1] = -g.axis[1];
    }
    const double from_sun = sun_distance_of(b);
    double cos_i = phase_angle_cosine(b->distance, from_sun, sun->distance);
    if (b->distance == 0.0 || from_sun == 0.0 || sun->distance == 0.0) cos_i = 1.0;
    cos_i = std::clamp(cos_i, -1.0, 1.0);
    g.phase_term = static_cast<int>(cos_i * -256.0);
    if (body == SATURN) {
        const double sin_b = saturn_ring_tilt_sine(b);
        const double c = std::acos(std::clamp(sin_b, -1.0, 1.0));
        const double ra = -b->ra, dec = b->dec;
        const double denominator = std::sin(c) * std::cos(dec);
        double p = denominator == 0.0 ? 0.0
                                      : std::acos(std::clamp((std::sin(RING_POLE_DEC) - sin_b * std::sin(dec)) / denominator,
                                                             -1.0, 1.0));
        if (std::sin(ra - RING_POLE_RA) < 0) p = -p;
        p += chart->north_angle;
        if (chart->flip_bits & kFlipTurned) p += kPi;
        if (chart->flip_bits & kFlipMirrored) p = -p;
        const double a = r * RING_AXIS_FACTOR;
        g.ring_axis[0] = static_cast<int>(std::cos(p) * a);
        g.ring_axis[1] = static_cast<int>(std::sin(p) * a);
        g.ring_opening = static_cast<int>(sin_b * 256.0);
        g.phase_angle = std::acos(cos_i);
        if (g.axis[0] * g.ring_axis[1] < g.ring_axis[0] * g.axis[1]) g.phase_angle = -g.phase_angle;
        // The line of sight and the Sun-to-Saturn direction in the ring frame.
        double sight[3], sunward[3];
        rotate_by_matrix(RING_FRAME, b->observer_vector, sight);
        rotate_by_matrix(RING_FRAME, b->position, sunward);
        const double rs = length(sunward);
        const double cross = sight[0] * sunward[1] - sight[1] * sunward[0];
        const double dot = sight[0] * sunward[0] + sight[1] * sunward[1];
        const double shadow_angle = std::atan2(std::fabs(cross), dot) * (g.phase_angle < 0 ? -1.0 : 1.0);
        g.shadow_cos = std::cos(shadow_angle);
        g.shadow_sin = std::sin(shadow_angle);
        if (rs > 0) g.sun_elevation_sine = sunward[2] / rs;
        if (rs > 0) {
            g.sun_in_ring[0] = static_cast<int>(sunward[0] / rs * 16384) * ((chart->flip_bits & kFlipMirrored) ? -1 : 1);
            g.sun_in_ring[1] = static_cast<int>(sunward[1] / rs * 16384);
            g.sun_in_ring[2] = static_cast<int>(sunward[2] / rs * 16384);
        }
    }
    return g;
}

void draw_rings(ChartState* chart, int cx, int cy, int r, const DiscGeometry& g) {
    DrawSurface* s = chart->surface;
    const int edges = r > 15 ? 5 : r > 10 ? 4 : 2;
    const double tilt = g.ring_opening / 256.0;
    for (int e = 0; e < edges; ++e) {
        set_palette_pen(s, e == 4 ? 13 : 15);
        const double f = RING_EDGES[e];
        const double l = RING_OUTER_RADII * f;
        const double gl = tilt * l;
        double a0 = 0.0;
        if (std::fabs(gl) < 1.0) a0 = std::asin(std::clamp(std::sqrt((1 - gl * gl) / (l * l - gl * gl)), -1.0, 1.0));
        const int n = r / 2 + 11;
        auto point = [&](double t, int* x, int* y) {
            *x = cx + static_cast<int>(std::sin(t) * f * g.ring_axis[0] - tilt * std::cos(t) * f * g.ring_axis[1]);
            *y = cy + static_cast<int>(tilt * std::cos(t) * f * g.ring_axis[0] + std::sin(t) * f * g.ring_axis[1]);
        };
        auto in_shadow = [&](double t) {
            return std::cos(t - g.phase_angle) > 0 && std::fabs(std::sin(t - g.phase_angle) * l) < 1;
        };
        int px = 0, py = 0;
        bool previous_lit = false;
        for (int k = 0; k <= n; ++k) {
            const double t = a0 + (2 * kPi - 2 * a0) * k / n;
            int x, y;
            point(t, &x, &y);
            const bool lit = !in_shadow(t);
            if (k > 0 && lit && previous_lit) {
                surface_moveto(s, px, py);
                surface_lineto(s, x, y);
            }
            px = x;
            py = y;
            previous_lit = lit;
        }
    }
}

// Whether a ring-plane point lies in the planet's shadow: the ray from it towards the Sun
// passes within one radius of the centre. The point is given in planet radii along the ring
// axis and towards the far side of the rings (l sin t and l cos t for the parameter t of
// draw_rings).
bool in_planet_shadow(const DiscGeometry& g, double along_axis, double far_side) {
    const double c = g.shadow_cos, s = g.shadow_sin;
    const double along = far_side * c + along_axis * s;  // from the centre, away from the Sun
    const double across = along_axis * c - far_side * s;
    const double e = g.sun_elevation_sine;
    return along > 0 && across * across + along * along * e * e < 1.0;
}

// Saturn's rings shaded pixel by pixel from the brightness profile: each pixel within 2.5
// disc radii taken back into the ring plane (the ring axis and opening of the geometry), ring
// matter between the inner and the outer edge drawn, except behind the globe; ring matter in
// the planet's shadow is drawn black, so that it still hides what lies behind it. The rows
// are shaded by several threads when there are many, then drawn in order from this one.
void shade_rings(ChartState* chart, int cx, int cy, int r, const DiscGeometry& g, const std::vector<uint8_t>& profile) {
    DrawSurface* s = chart->surface;
    const double ax = g.ring_axis[0], ay = g.ring_axis[1], a2 = ax * ax + ay * ay;
    const double tilt = g.ring_opening / 256.0;
    if (a2 <= 0.0 || std::fabs(tilt) < 1e-3 || profile.size() < 2) return;
    const double axis = std::sqrt(a2);
    const int length = static_cast<int>(profile.size());
    const bool colour = s->colour_count != 2;
    const int extent = static_cast<int>(2.5 * r);
    const int x0 = std::max(0, cx - extent), x1 = std::min(chart->width_px - 1, cx + extent);
    const int y0 = std::max(0, cy - extent), y1 = std::min(chart->height_px - 1, cy + extent);
    if (x0 > x1 || y0 > y1) return;
    // Per row, only the columns near the outer ring edge's ellipse are tested: r2 below is a
    // quadratic in the column, and the ellipse is taken a little wide (1.001 and two pixels)
    // so that every pixel the exact test passes stays inside.
    const double p = ax / a2, q = ay / a2, inverse_tilt_squared = 1.0 / (tilt * tilt);
    const double outer = 1.001 * RING_OUTER_SQUARED / (RING_AXIS_FACTOR * RING_AXIS_FACTOR);
    const double qa = p * p + q * q * inverse_tilt_squared;
    // One row's runs of ring pixels: (first column, pixel count) and their bytes, in order.
    struct RingRow {
        std::vector<std::pair<int, int>> runs;
        std::vector<uint8_t> bytes;
    };
    std::vector<RingRow> rows(static_cast<size_t>(y1 - y0 + 1));
    auto shade_row = [&](int y, RingRow& out) {
        const double dy = y - cy;
        const double qb = 2.0 * p * q * dy * (1.0 - inverse_tilt_squared);
        const double qc = dy * dy * (q * q + p * p * inverse_tilt_squared) - outer;
        const double discriminant = qb * qb - 4.0 * qa * qc;
        if (discriminant < 0.0) return;
        const double root = std::sqrt(discriminant);
        const double left = cx + (-qb - root) / (2.0 * qa), right = cx + (-qb + root) / (2.0 * qa);
        if (!(left <= x1 + 2.0) || !(right >= x0 - 2.0)) return;
        const int row_x0 = static_cast<int>(std::max<double>(x0, std::floor(left) - 2.0));
        const int row_x1 = static_cast<int>(std::min<double>(x1, std::ceil(right) + 2.0));
        int start = -1, count = 0;
        auto close_run = [&]() {
            if (count > 0) out.runs.emplace_back(start, count);
            start = -1;
            count = 0;
        };
        for (int x = row_x0; x <= row_x1; ++x) {
            const double dx = x - cx;
            const double along = (dx * ax + dy * ay) / a2, across = (-dx * ay + dy * ax) / a2;
            const double behind = across / tilt;  // f cos t: positive on the far side
            const double r2 = (along * along + behind * behind) * (RING_AXIS_FACTOR * RING_AXIS_FACTOR);  // planet radii
            int brightness = -1;
            if (r2 >= RING_INNER_SQUARED && r2 <= RING_OUTER_SQUARED) {
                const double u = along * axis, v = across * axis * GLOBE_POLAR_STRETCH;
                const bool hidden = behind > 0 && u * u + v * v <= static_cast<double>(r) * r;
                const int index = ring_profile_index(std::sqrt(r2), length);
                if (!hidden && profile[index] <= RING_MATTER_LIMIT) brightness = RING_MATTER_LIMIT - profile[index];
                if (brightness >= 0 && in_planet_shadow(g, along * RING_AXIS_FACTOR, behind * RING_AXIS_FACTOR))
                    brightness = brightness < 20 ? 0 : 1;
                else if (brightness < 20)
                    brightness = -1;
            }
            if (brightness < 0) {
                close_run();
                continue;
            }
            if (start < 0) start = x;
            const int level = brightness * 255 / 190;
            if (colour) {
                out.bytes.push_back(static_cast<uint8_t>(level));
                out.bytes.push_back(static_cast<uint8_t>(level * 236 / 255));
                out.bytes.push_back(static_cast<uint8_t>(level * 200 / 255));
            } else {
                out.bytes.push_back(static_cast<uint8_t>(level));
            }
            ++count;
        }
        close_run();
    };
    const int count = y1 - y0 + 1;
    const int bands = count >= 256 ? static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))) : 1;
    if (bands <= 1) {
        for (int y = y0; y <= y1; ++y) shade_row(y, rows[static_cast<size_t>(y - y0)]);
    } else {
        std::vector<std::thread> threads;
        for (int t = 0; t < bands; ++t)
            threads.emplace_back([&, t] {
                for (int y = y0 + count * t / bands; y < y0 + count * (t + 1) / bands; ++y)
                    shade_row(y, rows[static_cast<size_t>(y - y0)]);
            });
        for (std::thread& t : threads) t.join();
    }
    const size_t bytes_per_pixel = colour ? 3 : 1;
    for (int y = y0; y <= y1; ++y) {
        const RingRow& row = rows[static_cast<size_t>(y - y0)];
        const uint8_t* bytes = row.bytes.data();
        for (const auto& [first, pixels] : row.runs) {
            if (colour)
                draw_rgb_row(s, first, y, pixels, bytes);
            else
                draw_grey_row(s, first, y, pixels, bytes);
            bytes += static_cast<size_t>(pixels) * bytes_per_pixel;
        }
    }
}

void draw_corona(DrawSurface* s, int cx, int cy, int r) {
    CoronaRandom random(41);
    const int base = std::max(r, 1);
    surface_moveto(s, cx + static_cast<int>(1.5 * r), cy);
    for (int k = 1; k < 60; ++k) {
        const double a = k * 6 * kDegToRad;
        const int l = r + random.next() % base;
        surface_lineto(s, cx + static_cast<int>(l * std::cos(a)), cy - static_cast<int>(l * std::sin(a)));
    }
    surface_lineto(s, cx + static_cast<int>(1.5 * r), cy);
}

// Whether a nearer drawn body's disc covers body wholly, and whether a satellite stands in
// its primary's shadow.
void hidden_or_eclipsed(int body, bool* hidden, bool* eclipsed) {
    const BodyState* b = body_state(body);
    *hidden = *eclipsed = false;
    const double rb = b->disc_radius * (body <= 8 ? 1.0 - body_flattening(body) : 1.0);
    for (int n = 0; n < kBodyTableSize; ++n) {
        if (n == body) continue;
        const BodyState* o = body_state(n);
        if (!o->drawn || o->distance >= b->distance) continue;
        double ro = o->disc_radius * (n <= 8 ? 1.0 - body_flattening(n) : 1.0);
        if (n == SATURN) ro *= RING_OUTER_RADII;
        if (std::hypot(o->screen_x - b->screen_x, o->screen_y - b->screen_y) + rb <= ro) *hidden = true;
    }
    const int primary = body_primary(body);
    if (body == kMoonBody) {
        // The Earth is no drawn body for its own observers, but its shadow still falls.
        MoonShadow shadow;
        if (moon_in_earth_shadow(&shadow) && shadow.phase >= 2) *eclipsed = true;
    } else if (primary > 0 && body > 10) {
        const BodyState* p = body_state(primary);
        if (sun_distance_of(p) < sun_distance_of(b) && shadow_level(b->position, p, radius_au(primary), 0.0) > 1) *eclipsed = true;
    }
}

bool has_drawn_satellite(int body) {
    for (int n = 0; n < kBodyTableSize; ++n)
        if (n != body && body_primary(n) == body && body_state(n)->drawn) return true;
    return false;
}

// The chart's label of a body drawn as a symbol.
void symbol_label(int body, char* out, size_t size) {
    const int code = body_satellite_code(body);
    if (body >= 1 && body <= 10) {
        out[0] = static_cast<char>(body + 127);
        out[1] = 0;
    } else if (body >= 23 && body <= 31) {
        out[0] = SINGLE_LETTERS[body - 23];
        out[1] = 0;
    } else if (code >= 1 && code <= 9999) {
        format_satellite_designation(code, out);
    } else if (code > 9999) {
        std::snprintf(out, size, "%c%04d", planet_letter(code / 10000), code % 1000);
    } else {
        out[0] = 0;
    }
}

void draw_one_body(ChartState* chart, int body) {
    BodyState* b = body_state(body);
    DrawSurface* s = chart->surface;
    if (!s) return;
    const int r = static_cast<int>(b->disc_radius);
    const int test_radius = body == SATURN ? 2 * r : r;
    const int cx = static_cast<int>(b->screen_x), cy = static_cast<int>(b->screen_y);
    if (cx + test_radius < 0 || cx - test_radius > chart->width_px || cy + test_radius < 0 ||
        cy - test_radius > chart->height_px)
        return;
    // A satellite whose table failed has no place at all; Pluto carried beyond its series is
    // not exact but still has one (within a minute of arc).
    if (b->not_exact && b->source == 0) return;
    const int limit = class_magnitude_limit(chart, PLANET_CLASS);
    if (limit == -999) return;
    const bool moon_from_earth = body == kMoonBody && chart->observer_body == 3;
    const double magnitude = planet_magnitude(chart, -1.0, body);
    if (limit < 999 && static_cast<int>(magnitude * 10) > limit && !moon_from_earth) return;
    int min_size = std::atoi(get_config("MIN_PLANET_SIZE"));
    if (min_size == 0) min_size = 2;
    const double print_scale = chart->print_scale > 0 ? chart->print_scale : 1.0;
    min_size = static_cast<int>(min_size * print_scale);
    bool hidden = false, eclipsed = false;
    hidden_or_eclipsed(body, &hidden, &eclipsed);
    const int planets_colour = chart->class_colours[PLANET_CLASS];

    if (body == 0) {
        set_pen_colour(s, planets_colour);
        if (r <= min_size) {
            draw_circle(s, cx, cy, 7);
            surface_moveto(s, cx - 2, cy - 2);
            surface_lineto(s, cx + 3, cy + 3);
            surface_moveto(s, cx - 2, cy + 2);
            surface_lineto(s, cx + 3, cy - 3);
        } else if (hidden) {
            draw_corona(s, cx, cy, r);
        } else {
            if ((planet_map_choice[body] & 15) == kNoMapKind || draw_textured_disc(chart, body) != 0) draw_circle(s, cx, cy, r);
            draw_planet_features(chart, body);
        }
        return;
    }
    if (hidden) return;
    const unsigned options = static_cast<unsigned>(chart->planet_bits);
    const int dot_step = chart->faint_limit_x10 - static_cast<int>(magnitude * 10);
    // Drawn as magnitude dots, a planet whose satellites are drawn keeps its dot and label
    // until its disc is larger than that dot: a smaller disc vanishes under its satellites'
    // dots, and one zoom step in left Saturn with neither disc nor name beside its moons.
    // Bodies without satellites in the field keep their small phase discs.
    int disc_from = min_size;
    if ((options & 8) && r > min_size && has_drawn_satellite(body)) {
        const int drawing = s->drawing;
        s->drawing = 0;
        disc_from = std::max(disc_from, draw_star_dot(s, cx, cy, dot_step, 15));
        s->drawing = drawing;
    }
    drop_labels_near(cx, cy, r);
    if (r > disc_from) {
        const DiscGeometry g = disc_geometry(chart, body);
        if ((planet_map_choice[body] & 15) != kNoMapKind && draw_textured_disc(chart, body) == 0) {
            if (body == SATURN) {
                const std::vector<uint8_t> profile = load_ring_profile();
                if (profile.empty())
                    draw_rings(chart, cx, cy, r, g);
                else
                    shade_rings(chart, cx, cy, r, g, profile);
            }
            draw_planet_features(chart, body);
            return;
        }
        if (get_config("OPAQUE_PLANETS")[0]) {
            set_palette_pen(s, 0);
            fill_disc(s, cx, cy, r * r);
        }
        set_palette_pen(s, 13);
        draw_half_ellipse(s, cx, cy, g.axis[0], g.axis[1], -256);
        set_palette_pen(s, 15);
        draw_half_ellipse(s, cx, cy, g.axis[0], g.axis[1], 256);
        set_palette_pen(s, 13);
        draw_half_ellipse(s, cx, cy, g.axis[0], g.axis[1], g.phase_term);
        if (body == SATURN) draw_rings(chart, cx, cy, r, g);
        draw_planet_features(chart, body);
        return;
    }
    set_pen_colour(s, eclipsed ? ECLIPSED_COLOUR : planets_colour);
    char label[48];
    symbol_label(body, label, sizeof label);
    int radius = 4;
    if (options & 8) radius = draw_star_dot(s, cx, cy, dot_step, 15);
    if (!(chart->class_bits[PLANET_CLASS] & 4)) label[0] = 0;
    if (label[0] && !(options & 2) && !(options & 8))
        place_label(s, label, cx, cy, planets_colour, radius, radius);
    else if (label[0] && (options & 2))
        if (const char* name = body_name(body)) place_label(s, name, cx, cy, planets_colour, radius, radius);
    if (!s->ps_file && !(options & 8)) {
        const char* symbol = get_config("PLANET_SYM");
        draw_symbol(chart, symbol[0] ? symbol : "m-16,0;l16,0;m0,-16;l0,16;", cx, cy, 0.0, 0.0, 0.0);  // the chart's symbol size
    }
}

// Places the bodies in the field: drawn flags and pixel positions.
void place_bodies(ChartState* chart) {
    for (int n = 0; n < kBodyTableSize; ++n) {
        BodyState* b = body_state(n);
        b->drawn = 0;
        const double radius = radius_au(n);
        if (b->distance <= 0.0 || radius * 1.01 >= b->distance) continue;
        if (b->pass != 2 || b->source == 0) continue;
        const int primary = body_primary(n);
        if (primary != 0 && body_state(primary)->disc_radius < 1.0) continue;
        const double pos[2] = {b->ra, b->dec};
        if (!body_in_field(pos, &chart->projection, radius / b->distance + FIELD_MARGIN)) continue;
        double xy[2];
        if (project_point(&chart->projection, xy, pos) != 0) continue;
        b->screen_x = xy[0];
        b->screen_y = chart->height_px - xy[1];
        b->drawn = 1;
    }
}

// Body numbers farthest first.
std::vector<int> far_to_near() {
    std::vector<int> order(kBodyTableSize);
    for (int n = 0; n < kBodyTableSize; ++n) order[n] = n;
    std::stable_sort(order.begin(), order.end(),
                     [](int a, int b) { return body_state(a)->distance > body_state(b)->distance; });
    return order;
}

void pick_bodies(ChartState* chart, const std::vector<int>& order) {
    FoundObject& found = chart->found;
    const int hiding = body_hiding_point(chart, found.cursor_x, found.cursor_y, 1e20);
    const int limit = class_magnitude_limit(chart, PLANET_CLASS);
    for (int body : order) {
        BodyState* b = body_state(body);
        if (!b->drawn || b->source == 0) continue;
        if (limit == -999) continue;
        const double magnitude = planet_magnitude(chart, -1.0, body);
        if (limit < 999 && static_cast<int>(magnitude * 10) > limit) continue;
        const int16_t saved_x = found.cursor_x, saved_y = found.cursor_y;
        const int cx = static_cast<int>(b->screen_x), cy = static_cast<int>(b->screen_y);
        // The cursor on the disc in front picks the body before a star beside the cursor (a
        // star there is behind the disc); a surface feature right under a cursor off the
        // disc's centre still comes first. Among the objects that hold the cursor the disc
        // ranks by its own magnitude: as one of unknown magnitude the full Moon came after the
        // Pleiades' cluster circle behind it.
        const bool hit = body == hiding
                             ? pick_inside(chart, cx, cy, std::max(1, static_cast<int>(b->disc_radius)), false,
                                           std::isfinite(magnitude) ? magnitude : 99.0) != 0
                             : pick_point(chart, cx, cy) != 0;
        if (hit) {
            found.kind = kKindBody;
            found.sub_kind = 4;
            found.ra = b->ra;
            found.dec = b->dec;
            found.number = body;
            // The description prints the magnitude of every body; without this it would
            // print whatever the object picked before left here.
            found.magnitude = std::isfinite(magnitude) && magnitude < 99.0 ? static_cast<int>(std::lround(magnitude * 10.0)) : 990;
            const int code = body_satellite_code(body);
            const char* name = body_name(body);
            if (code >= 1 && code <= 9999) {
                char designation[24];
                format_satellite_designation(code, designation);
                std::snprintf(found.text, sizeof found.text, "(%s) %s", designation, name ? name : "");
            } else {
                std::snprintf(found.text, sizeof found.text, "%s", name ? name : "");
            }
        }
        found.cursor_x = saved_x;
        found.cursor_y = saved_y;
        draw_planet_features(chart, body);
    }
}

}  // namespace

int class_magnitude_limit(const ChartState* chart, int object_class) {
    if (object_class < 0 || object_class >= kClassCount) return -999;
    const int bits = chart->class_bits[object_class];
    if ((bits & 3) == 1) return 999;
    if (bits & 2) return chart->class_faint_limits[object_class];
    return -999;
}

double phase_angle_cosine(double a, double b, double c) {
    if (a == 0.0 || b == 0.0) return -2.0;
    return (a * a + b * b - c * c) / (2.0 * a * b);
}

double planet_magnitude(ChartState* chart, double jd, int body) {
    if (body < 0 || body >= kBodyTableSize) return 99.99;
    if (jd != -1.0) {
        double out[2];
        apparent_body_position(chart, body, jd, out);
        apparent_body_position(chart, 0, jd, out);
    }
    const BodyState* b = body_state(body);
    if (!b || BASE_MAGNITUDES[body] == 9999) return 99.99;
    const double r = sun_distance_of(b), d = b->distance, sun_distance = body_state(0)->distance;
    double i_deg = 0.0;
    if (body != 0 && r > 0 && d > 0) i_deg = std::acos(std::clamp(phase_angle_cosine(r, d, sun_distance), -1.0, 1.0)) / kDegToRad;
    double v = BASE_MAGNITUDES[body] / 100.0;
    const bool from_earth = chart->observer_body == 3;
    if (from_earth) {
        const double i = i_deg;
        switch (body) {
        case 1: v = -0.6 + 0.0498 * i - 0.000488 * i * i + 3.02e-6 * i * i * i; break;
        case 2: v = i < 163.6 ? -4.47 + 0.0103 * i + 0.000057 * i * i + 1.3e-7 * i * i * i : 0.98 - 0.0102 * i; break;
        case 4: v += 0.016 * i; break;
        case 5: v += 0.005 * i; break;
        case SATURN: {
            const double sb = saturn_ring_tilt_sine(b);
            v += -2.6 * std::fabs(sb) + 1.25 * sb * sb + 0.044 * i;
            break;
        }
        case 11: v += 0.046 * i - 0.001 * i * i; break;
        case 12: v += 0.0312 * i - 0.00125 * i * i; break;
        case 13: v += 0.0323 * i - 0.00066 * i * i; break;
        case 14: v += 0.078 * i - 0.00274 * i * i; break;
        default: break;
        }
    }
    if (body == 0)
        v += d > 0 ? 5.0 * std::log10(d) : 0.0;
    else if (r > 0 && d > 0)
        v += 5.0 * std::log10(r * d);
    if (body == kMoonBody) {
        const int k = std::clamp(static_cast<int>(i_deg / 10.0), 0, 18);
        const double f = i_deg / 10.0 - k;
        const double law = (MOON_PHASE[k] + f * (MOON_PHASE[k + 1] - MOON_PHASE[k])) / 100.0;
        // The table runs out at 9 mag below full, which left the thinnest crescents at -3.9;
        // there the light falls with the lit fraction k, fainter than the table from about
        // 178 degrees on (lit 0.03 %): -2.5 log10 k from 0.1 mag below the full Moon, where
        // the almanac programs that carry this law (PyEphem, Stellarium) start it.
        const double lit = std::max((1.0 + std::cos(i_deg * kDegToRad)) / 2.0, 1e-9);
        v += i_deg > 90.0 ? std::max(law, 0.1 - 2.5 * std::log10(lit)) : law;
        // Seen from the Earth the full Moon can stand in the Earth's shadow.
        MoonShadow shadow;
        if (from_earth && moon_in_earth_shadow(&shadow)) v += shadow.dimming;
    } else if (!(from_earth && (body <= 9 || (body >= 11 && body <= 14))) && body != 0) {
        // Lambert's sphere, the phase angle in radians.
        const double i = i_deg * kDegToRad;
        const double lambert = (std::sin(i) + (kPi - i) * std::cos(i)) / kPi;
        if (lambert > 0) v -= 2.5 * std::log10(lambert);
    }
    if (body == IAPETUS && d > 0) {
        // The bright trailing face shows at western elongation: c runs along minus the
        // orbit-leading axis.
        double m[3][3];
        if (body_orientation_matrix(IAPETUS, 0, b->computed_jd, m) == 0) {
            const double c = -(m[1][0] * b->observer_vector[0] + m[1][1] * b->observer_vector[1] +
                               m[1][2] * b->observer_vector[2]) / d;
            v -= 0.8 + 2.5 * std::log10(0.571 + 0.429 * std::clamp(c, -1.0, 1.0));
        }
    }
    return v;
}

int shadow_level(const double point[3], const BodyState* caster, double caster_radius, double receiver_radius) {
    const double caster_sun = length(caster->position);
    const double point_sun = length(point);
    if (caster_sun <= 0.0 || point_sun <= caster_sun) return receiver_radius < 0 ? 64 : 0;
    const double k = point_sun / caster_sun - 1.0;
    const double penumbra = caster_radius + k * (caster_radius + SUN_RADIUS_AU);
    const double umbra = caster_radius - (SUN_RADIUS_AU - caster_radius) * k;
    const double axis[3] = {(k + 1) * caster->position[0], (k + 1) * caster->position[1], (k + 1) * caster->position[2]};
    const double off[3] = {point[0] - axis[0], point[1] - axis[1], point[2] - axis[2]};
    const double d = length(off);
    if (receiver_radius < 0) {
        if (d >= penumbra) return 64;
        if (d <= umbra || penumbra <= umbra) return 0;
        return static_cast<int>(64.0 * (d - umbra) / (penumbra - umbra));
    }
    if (d - receiver_radius >= penumbra) return 0;
    if (d + receiver_radius <= umbra) return 3;
    if (d - receiver_radius < umbra) return 2;
    return 1;
}

int planet_point_at_pixel(ChartState* chart, int x, int y, double lonlat[2], double* distance) {
    if (!body_state(0)) return -1;  // no table before the engine starts
    const double plane[2] = {static_cast<double>(x), static_cast<double>(y)};
    double sky[2];
    if (unproject_point(&chart->projection, sky, plane) != 0) return -1;
    double d0[3];
    unit_vector_from_angles(-sky[0], sky[1], d0);
    int best = -1;
    double best_t = 1e300;
    for (int n = 0; n < kBodyTableSize; ++n) {
        const BodyState* b = body_state(n);
        if (!b->drawn || b->disc_radius <= 1.0) continue;
        double p[3] = {b->observer_vector[0], b->observer_vector[1], b->observer_vector[2]};
        double d[3] = {d0[0], d0[1], d0[2]};
        double dist = b->distance;
        const double radius = radius_au(n);
        const double flattening = n <= 8 ? body_flattening(n) : 0.0;
        if (lonlat || flattening != 0.0) {
            double m[3][3];
            if (body_orientation_matrix(n, map_orientation_system(n), b->computed_jd - dist * kLightTimeAuDays, m) == 0) {
                double pb[3], db[3];
                rotate_by_matrix(m, p, pb);
                rotate_by_matrix(m, d, db);
                std::memcpy(p, pb, sizeof p);
                std::memcpy(d, db, sizeof d);
                if (flattening != 0.0) {
                    p[2] /= 1.0 - flattening;
                    d[2] /= 1.0 - flattening;
                    const double dl = length(d);
                    for (double& c : d) c /= dl;
                    dist = length(p);
                }
            }
        }
        const double bproj = dot(d, p);
        const double q = radius * radius + bproj * bproj - dist * dist;
        if (q <= 0.0 || bproj <= 0.0) continue;
        double t = bproj - std::sqrt(q);
        // t runs along the ray stretched with the body's flattening: measure the hit point's
        // distance in true lengths.
        if (flattening != 0.0) t *= std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] * (1 - flattening) * (1 - flattening));
        if (t >= best_t) continue;
        best_t = t;
        best = n;
        if (lonlat) {
            const double ts = bproj - std::sqrt(q);
            const double h[3] = {ts * d[0] - p[0], ts * d[1] - p[1], ts * d[2] - p[2]};
            lonlat[0] = std::atan2(-h[1], h[0]);
            lonlat[1] = std::asin(std::clamp(h[2] / radius, -1.0, 1.0));
        }
    }
    if (best >= 0 && distance) *distance = best_t;
    return best;
}

int body_hiding_point(ChartState* chart, int x, int y, double max_distance) {
    double t = 0.0;
    const int body = planet_point_at_pixel(chart, x, y, nullptr, &t);
    return body >= 0 && t <= max_distance ? body : -1;
}

int body_disc_in_front(ChartState* chart, const double position[2], double distance_au) {
    double xy[2];
    if (project_point(&chart->projection, xy, position) != 0) return 0;
    return body_hiding_point(chart, clamp_coord(xy[0]), clamp_coord(xy[1]), distance_au) >= 0 ? 1 : 0;
}

void format_satellite_designation(int code, char* out) {
    if (code <= 10000) {
        std::sprintf(out, "%c%d", planet_letter(code / 1000), code % 1000);
        return;
    }
    const int yy = code / 100 % 100;
    std::sprintf(out, "S/%d %c %d", yy < 91 ? 2000 + yy : 1900 + yy, planet_letter(code / 10000), code % 100);
}

int map_orientation_system(int body) { return body == 2 && (planet_map_choice[body] & 15) != 0 ? 0 : 2; }

bool rotates_retrograde(int body) {
    if (body == 2 || body == 7 || body == 9 || body == 30) return true;
    const int primary = body_primary(body);
    return body > 10 && (primary == 7 || primary == 9);
}

double sun_altitude_sine(ChartState* chart, double jd) {
    double site[3], sun[3];
    observer_vector(chart, jd, site);
    const double l = length(site);
    if (l == 0.0) return -1.0;
    sun_unit_vector(jd, sun, 1);
    return dot(site, sun) / l;
}

int set_home_planet(ChartState* chart, int body) {
    chart->observer_body = body;
    forget_body_times();
    return 0;
}

int set_observer_body(ChartState* chart, int body) { return set_home_planet(chart, body); }

int draw_planets(ChartState* chart, double jd, int xor_mode) {
    if (!body_state(0)) return 0;
    compute_all_bodies(chart, jd);
    chart->bodies_jd = jd;
    if (!(chart->class_bits[PLANET_CLASS] & 3)) return 0;
    const std::vector<int> order = far_to_near();
    place_bodies(chart);
    if (pick_pass(chart)) {
        pick_bodies(chart, order);
        return 0;
    }
    if (list_pass(chart)) {
        for (int body : order)
            if (body_state(body)->drawn) draw_planet_features(chart, body);
        return 0;
    }
    DrawSurface* s = chart->surface;
    if (!s) return 0;
    set_xor_mode(s, xor_mode);
    set_text_background(s, xor_mode + 2);
    for (int body : order)
        if (body_state(body)->drawn) draw_one_body(chart, body);
    set_xor_mode(s, 0);
    set_text_background(s, 0);
    return 0;
}

int animate_planets(ChartState* chart, double jd) {
    if (!body_state(0)) return 0;
    const size_t bytes = sizeof(BodyState) * kBodyTableSize;
    std::vector<unsigned char> saved(bytes);
    std::memcpy(saved.data(), body_state(0), bytes);
    compute_all_bodies(chart, jd);
    place_bodies(chart);
    std::vector<unsigned char> updated(bytes);
    std::memcpy(updated.data(), body_state(0), bytes);
    DrawSurface* s = chart->surface;
    if (!s) return 0;
    set_xor_mode(s, 1);
    set_text_background(s, 3);
    bool aborted = false;
    for (int body = 0; body < kBodyTableSize && !aborted; ++body) {
        const auto* old_record = reinterpret_cast<const BodyState*>(saved.data() + body * sizeof(BodyState));
        const auto* new_record = reinterpret_cast<const BodyState*>(updated.data() + body * sizeof(BodyState));
        if (!old_record->drawn && !new_record->drawn) continue;
        std::memcpy(body_state(0), saved.data(), bytes);  // erase at the old place
        if (old_record->drawn) draw_one_body(chart, body);
        std::memcpy(body_state(0), updated.data(), bytes);
        if (new_record->drawn) draw_one_body(chart, body);
        if (chart->abort_callback && chart->abort_callback(chart)) aborted = true;
    }
    set_xor_mode(s, 0);
    set_text_background(s, 0);
    if (aborted) {
        std::memcpy(body_state(0), saved.data(), bytes);
        return -1;
    }
    chart->bodies_jd = jd;
    return 0;
}
