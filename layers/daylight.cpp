// The daylight sky: an icosahedron of twenty triangles over the horizon sphere, split
// adaptively (always twice, then near the horizon, the Sun and the Moon) and filled with
// shaded triangles coloured from the sky-brightness model (ephemkit/sky_brightness.cpp).
#include "layers/daylight.h"

#include <algorithm>
#include <cmath>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/chart/frames.h"
#include "layers/sky_brightness_inputs.h"
#include "engine/chart/projection.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr int kMaxDepth = 24; // far beyond what the split rules ask for; a guard only

// The model of the redraw in progress: its record, the Sun's and the Moon's unit vectors in
// the horizon frame, the visible horizon's altitude and the triangles drawn.
struct DaylightState {
    SkyBrightness record;
    double sun[3], moon[3];
    double horizon;
    int drawn;
};
DaylightState g_sky;
const KeptState kept_state("daylight sky", KeptState::Memory, [] { g_sky = DaylightState{}; });

void unit_of(double lon, double lat, double v[3]) {
    const double c = std::cos(lat);
    v[0] = c * std::cos(lon);
    v[1] = c * std::sin(lon);
    v[2] = std::sin(lat);
}

// Sky altitude of a vertex: latitude 0 is the visible horizon, pi/2 the zenith.
double sky_altitude(const SkyVertex* v) {
    return g_sky.horizon + (kPi / 2 - g_sky.horizon) * v->lat * 0.6366197723675814;
}

void project(ChartState* chart, SkyVertex* v) {
    const double pos[2] = {v->lon, sky_altitude(v)};
    v->status = sky_to_pixel(chart, pos, &v->x, &v->y);
    v->state |= 1;
}

// The colour word of the B, V and R brightness: each band's logarithm between its low and
// high levels scaled to 0..255, then all three scaled down together when one passes 255, so
// the brightest daylight keeps its colour. B goes to blue (bits 16-23), V to green, R to red.
int brightness_colour(const SkyBrightness& r) {
    static constexpr double kLow[3] = {-13.5, -13.0, -12.4};
    static constexpr double kHigh[3] = {-7.0, -7.0, -5.0};
    double c[3];
    double t = 255;
    for (int k = 0; k < 3; ++k) {
        const double b = r.brightness[1 + k];
        c[k] = b > 0 ? std::max(0.0, (std::log10(b) - kLow[k]) * 255 / (kHigh[k] - kLow[k])) : 0.0;
        t = std::max(t, c[k]);
    }
    const int blue = static_cast<int>(c[0] * 255 / t), green = static_cast<int>(c[1] * 255 / t),
              red = static_cast<int>(c[2] * 255 / t);
    return (blue << 16) | (green << 8) | red;
}

} // namespace

void subdivide_sky_triangle(ChartState* chart, SkyVertex* v) {
    if (!(v->state & 1)) project(chart, v);
    if (!(v->state & 2)) {
        // Horizon vector of (minus the longitude, altitude): the sense of the inputs' vectors.
        const double h = sky_altitude(v);
        double u[3];
        unit_vector_from_angles(-v->lon, h, u);
        SkyBrightness& r = g_sky.record;
        r.zenith = kPi / 2 - h;
        v->moon_distance =
            arc_cosine(u[0] * g_sky.moon[0] + u[1] * g_sky.moon[1] + u[2] * g_sky.moon[2]);
        v->sun_distance =
            arc_cosine(u[0] * g_sky.sun[0] + u[1] * g_sky.sun[1] + u[2] * g_sky.sun[2]);
        r.moon_distance = v->moon_distance;
        r.sun_distance = v->sun_distance;
        compute_sky_brightness(&r);
        v->colour = brightness_colour(r);
        v->state |= 2;
    }
}

// The midpoint of the edge a-b on the sphere into *midpoint (position only, state 0) and the
// edge's length in radians.
static double sky_brightness_colour(const SkyVertex* a, const SkyVertex* b, SkyVertex* midpoint) {
    double u[3], w[3];
    unit_of(a->lon, a->lat, u);
    unit_of(b->lon, b->lat, w);
    double m[3] = {u[0] + w[0], u[1] + w[1], u[2] + w[2]};
    const double half_chord =
        0.5 * std::sqrt((u[0] - w[0]) * (u[0] - w[0]) + (u[1] - w[1]) * (u[1] - w[1]) +
                        (u[2] - w[2]) * (u[2] - w[2]));
    const double norm = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    *midpoint = SkyVertex{};
    if (norm > 0) {
        for (double& x : m)
            x /= norm;
        // Off the poles the midpoint's longitude stays on the side of a's, so that edges do
        // not jump across the seam of the longitudes.
        midpoint->lon =
            (m[0] != 0 || m[1] != 0) ? angle_next_to(std::atan2(m[1], m[0]), a->lon) : a->lon;
        midpoint->lat = std::asin(std::clamp(m[2], -1.0, 1.0));
    } else {
        midpoint->lon = a->lon;
        midpoint->lat = a->lat;
    }
    return 2 * std::asin(std::min(1.0, half_chord));
}

void shade_daylight_sky(ChartState* chart, const SkyTriangle* tri, int depth) {
    SkyVertex* const* c = tri->corner;
    if (c[0]->lat < 0.001 && c[1]->lat < 0.001 && c[2]->lat < 0.001) return;
    for (int j = 0; j < 3; ++j)
        subdivide_sky_triangle(chart, c[j]);
    if (depth > 1) {
        int code = ~0;
        for (int j = 0; j < 3; ++j) {
            project(chart, c[j]);
            if (c[j]->status != 0 || chart->projection.wrapped) return;
            code &= screen_outcode_xy(chart, c[j]->x, c[j]->y);
        }
        if (code != 0) return;
    }
    SkyVertex mid[3];
    double length[3];
    bool split[3];
    int splits = 0;
    for (int j = 0; j < 3; ++j) {
        const SkyVertex* a = c[j];
        const SkyVertex* b = c[(j + 1) % 3];
        const double l = length[j] = sky_brightness_colour(a, b, &mid[j]);
        split[j] =
            depth < 2 || (l > 0.06981317007977318 && l > a->lat && l > b->lat) ||
            (l > 0.006981317007977318 && 2 * l > a->moon_distance && 2 * l > b->moon_distance) ||
            (l > 0.006981317007977318 && 2 * l > a->sun_distance && 2 * l > b->sun_distance);
        if (depth >= kMaxDepth) split[j] = false;
        splits += split[j];
    }
    if (splits == 3) {
        SkyTriangle inner{{&mid[0], &mid[1], &mid[2]}};
        shade_daylight_sky(chart, &inner, depth + 1);
        const SkyTriangle corners[3] = {
            {{c[0], &mid[0], &mid[2]}}, {{c[1], &mid[1], &mid[0]}}, {{c[2], &mid[2], &mid[1]}}};
        for (const SkyTriangle& t : corners)
            shade_daylight_sky(chart, &t, depth + 1);
    } else if (splits > 0) {
        int j = -1;
        for (int k = 0; k < 3; ++k)
            if (split[k] && (j < 0 || length[k] > length[j])) j = k;
        SkyVertex* a = c[j];
        SkyVertex* b = c[(j + 1) % 3];
        SkyVertex* o = c[(j + 2) % 3];
        const SkyTriangle halves[2] = {{{a, &mid[j], o}}, {{&mid[j], b, o}}};
        for (const SkyTriangle& t : halves)
            shade_daylight_sky(chart, &t, depth + 1);
    } else if (chart->surface) {
        const int colours[3] = {c[0]->colour, c[1]->colour, c[2]->colour};
        const int points[3][2] = {{c[0]->x, c[0]->y}, {c[1]->x, c[1]->y}, {c[2]->x, c[2]->y}};
        draw_shaded_triangle(chart->surface, colours, points);
        ++g_sky.drawn;
    }
}

int draw_daylight_sky(ChartState* chart) {
    double work[15];
    SkyBrightness& r = g_sky.record;
    r = SkyBrightness{};
    if (fill_sky_brightness_inputs(chart, reinterpret_cast<double*>(&r), work) != 0) return -1;
    const double a = horizon_altitude(chart);
    g_sky.horizon = a;
    // The Sun and the Moon as seen against the visible horizon.
    r.moon_zenith += a * std::sin(r.moon_zenith);
    r.sun_zenith += a * std::sin(r.sun_zenith);
    prepare_sky_brightness(&r);
    for (int k = 0; k < 3; ++k) {
        g_sky.sun[k] = work[9 + k];
        g_sky.moon[k] = work[12 + k];
    }
    g_sky.drawn = 0;
    constexpr double kStep = 0.6283185307179586;  // 36 degrees
    constexpr double kBand = 0.41887902047863906; // 24 degrees
    for (int q = 0; q < 5; ++q) {
        const double base = q * 1.2566370614359172;
        for (int i = 0; i < 4; ++i) {
            const double l = base + (i / 2) * kStep;
            const double sign = i >= 2 ? -1 : 1;
            SkyVertex v[3] = {};
            v[0].lon = l;
            v[0].lat = sign * ((i & 1) ? kPi / 2 : -kBand);
            v[1].lon = l + kStep;
            v[1].lat = sign * kBand;
            v[2].lon = l - kStep;
            v[2].lat = sign * kBand;
            const SkyTriangle t{{&v[0], &v[1], &v[2]}};
            shade_daylight_sky(chart, &t, 0);
        }
    }
    return g_sky.drawn;
}
