// Surface points of bodies and the cached shape model of one irregular body.
#include "solar/planet_surface.h"

#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr int FIRST_SHAPED_BODY = 15;
constexpr long SHAPE_HEADER_BYTES = 22;

// The shape model of one body: radius samples in km on a latitude-longitude grid.
struct ShapeModel {
    int body = -1;          // whose model this is (-1 none asked for yet)
    bool loaded = false;    // false: the body has no readable model
    double smallest = 0, largest = 0;
    int rows = 0, columns = 0;
    bool latitude_runs = false;  // samples stored longitude by longitude, a run of latitudes each
    std::vector<uint16_t> samples;
};

ShapeModel g_shape;

uint16_t read_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

double read_double(const unsigned char* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Reads "planets\plane<N>.sha": two doubles (smallest and largest radius, km), rows, columns,
// layout, then rows x columns uint16 samples, all little-endian. A model whose grid is smaller
// than 2 x 2, whose radii are not finite or whose samples the file does not hold is refused.
bool load_shape(int body, ShapeModel& model) {
    model = ShapeModel{};
    model.body = body;
    char path[40];
    std::snprintf(path, sizeof path, "planets\\plane%d.sha", body);
    FILE* f = open_data_file(path, "rb");
    if (!f) return false;
    unsigned char header[SHAPE_HEADER_BYTES];
    bool ok = std::fread(header, 1, sizeof header, f) == sizeof header;
    if (ok) {
        model.smallest = read_double(header);
        model.largest = read_double(header + 8);
        model.rows = read_u16(header + 16);
        model.columns = read_u16(header + 18);
        model.latitude_runs = static_cast<int16_t>(read_u16(header + 20)) > 0;
        ok = std::isfinite(model.smallest) && std::isfinite(model.largest) && model.smallest >= 0 &&
             model.largest >= model.smallest && model.rows >= 2 && model.columns >= 2;
    }
    if (ok) {
        const size_t count = static_cast<size_t>(model.rows) * model.columns;
        std::vector<unsigned char> raw(count * 2);
        ok = std::fread(raw.data(), 1, raw.size(), f) == raw.size();
        if (ok) {
            model.samples.resize(count);
            for (size_t i = 0; i < count; ++i) model.samples[i] = read_u16(&raw[2 * i]);
        }
    }
    std::fclose(f);
    model.loaded = ok;
    if (!ok) model.samples.clear();
    return ok;
}

const ShapeModel* shape_of(int body) {
    if (body < FIRST_SHAPED_BODY || body >= kBodyTableSize) return nullptr;
    if (g_shape.body != body) load_shape(body, g_shape);
    return g_shape.loaded ? &g_shape : nullptr;
}

double sample_km(const ShapeModel& s, int row, int column) {
    row = std::clamp(row, 0, s.rows - 1);
    column = std::clamp(column, 0, s.columns - 1);
    const size_t at = s.latitude_runs ? static_cast<size_t>(column) * s.rows + row
                                      : static_cast<size_t>(row) * s.columns + column;
    return s.smallest + (s.largest - s.smallest) * s.samples[at] / 65535.0;
}

}  // namespace

// The radius of body at (lat, lon) in km from its shape model "planets\plane<N>.sha" (bodies
// 15 and above), interpolated between the four surrounding samples; 0 when the body has no
// readable model (callers then take the radius table). One body's model is kept until
// another body's is asked for.
static double shape_radius_km(int body, double lat, double lon) {
    const ShapeModel* s = shape_of(body);
    if (!s) return 0.0;
    // The last column repeats the first: columns - 1 steps cover the turn.
    const int steps = s->columns - 1;
    double column = lon * steps / (2 * kPi);
    column = std::fmod(column, steps);
    if (column < 0) column += steps;
    double row = std::clamp((lat + kPi / 2) * (s->rows - 1) / kPi, 0.0, static_cast<double>(s->rows - 1));
    const int c0 = std::min(static_cast<int>(column), steps - 1), r0 = std::min(static_cast<int>(row), s->rows - 1);
    const double fc = column - c0, fr = row - r0;
    const double a = sample_km(*s, r0, c0), b = sample_km(*s, r0, c0 + 1);
    const double c = sample_km(*s, r0 + 1, c0), d = sample_km(*s, r0 + 1, c0 + 1);
    return (a * (1 - fc) + b * fc) * (1 - fr) + (c * (1 - fc) + d * fc) * fr;
}

bool has_shape_model(int body) { return shape_of(body) != nullptr; }

void release_planet_shape_cache() { g_shape = ShapeModel{}; }

double surface_point_to_sky(double sky[2], double* sun_cosine, const double m[3][3], double lat, double lon,
                            double heliocentric[3], int body) {
    const BodyState* b = body_state(body);
    const BodyState* sun = body_state(0);
    if (!b || !sun) return -1.0;
    double radius = body_equatorial_radius_m(body) / (kAuKm * 1000.0);
    if (const double km = shape_radius_km(body, lat, lon); km > 0) radius = km / kAuKm;
    double v[3] = {radius * std::cos(lat) * std::cos(lon), -radius * std::cos(lat) * std::sin(lon),
                   radius * std::sin(lat)};
    if (body <= 8) v[2] *= 1.0 - body_flattening(body);
    double w[3];
    matrix_times_vector(m, v, w);
    const double sun_distance = std::sqrt(b->position[0] * b->position[0] + b->position[1] * b->position[1] +
                                          b->position[2] * b->position[2]);
    double sc = 0.0;
    if (body != 0 && sun_distance > 0 && radius > 0)
        sc = -(b->position[0] * w[0] + b->position[1] * w[1] + b->position[2] * w[2]) / (sun_distance * radius);
    if (sun_cosine) *sun_cosine = sc;
    const double p[3] = {b->observer_vector[0] + w[0], b->observer_vector[1] + w[1], b->observer_vector[2] + w[2]};
    if (heliocentric)
        for (int i = 0; i < 3; ++i) heliocentric[i] = p[i] - sun->observer_vector[i];
    const double pl = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (pl == 0.0 || radius == 0.0) {
        sky[0] = sky[1] = 0.0;
        return -1.0;
    }
    sky[0] = -std::atan2(p[1], p[0]);
    sky[1] = std::asin(std::clamp(p[2] / pl, -1.0, 1.0));
    return -(p[0] * w[0] + p[1] * w[1] + p[2] * w[2]) / (pl * radius);
}

namespace {
const KeptState kept_state("planet shape cache", KeptState::Memory, release_planet_shape_cache);
} // namespace
