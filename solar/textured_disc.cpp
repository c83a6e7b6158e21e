// Textured discs: the latitude-longitude mesh, culling, plane fitting of the map coordinates,
// light and heliocentric position over each triangle, the scan conversion and the row cache.
#include "solar/textured_disc.h"

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"
#include "solar/great_red_spot.h"
#include "solar/planet_discs.h"
#include "solar/planet_maps.h"
#include "solar/planet_surface.h"
#include "solar/saturn_rings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>
#include "ephemkit/constants.h"

namespace {

constexpr int FULL_LIGHT = 4095;
constexpr int MAX_CACHED_ROWS = 1030;
constexpr int SUN = 0;
constexpr int JUPITER = 5;
constexpr int SATURN = 6;
constexpr int HYPERION = 21;
constexpr double EARTH_SHADOW_SCALE = 1.02;  // the atmosphere widens the Earth's shadow
constexpr int MAX_CASTERS = 8;

// Rows of pixels being built, with a coverage bit per pixel, written out least recently used
// first when the cache is full and all at once at the end.
class RowCache {
  public:
    RowCache(DrawSurface* s, int width, int height, bool colour)
        : s_(s), width_(width), bytes_(colour ? 3 : 1), colour_(colour),
          limit_(std::max(1, std::min(height, MAX_CACHED_ROWS))) {}
    ~RowCache() { flush(); }
    // Row y's pixel bytes; each pixel written goes through cover() too.
    struct Span {
        uint8_t* pixels;
        uint8_t* covered;
    };
    Span row(int y) {
        Row& r = row_for(y);
        return {r.pixels.data(), r.covered.data()};
    }
    int bytes_per_pixel() const { return bytes_; }
    // Bytes held by the cache's rows.
    size_t bytes() const {
        size_t n = 0;
        for (const Row& row : rows_) n += row.pixels.size() + row.covered.size();
        return n;
    }
    void flush() {
        if (rows_.empty()) return;
        peak_bytes_ = std::max(peak_bytes_, bytes());
        for (Row& row : rows_) write_out(row);
        rows_.clear();
        index_.clear();
    }

  private:
    struct Row {
        int y;
        uint64_t used;
        std::vector<uint8_t> pixels, covered;
    };
    Row& row_for(int y) {
        ++clock_;
        if (auto it = index_.find(y); it != index_.end()) {
            Row& row = rows_[it->second];
            row.used = clock_;
            return row;
        }
        size_t slot;
        if (static_cast<int>(rows_.size()) < limit_) {
            slot = rows_.size();
            rows_.push_back(Row{y, clock_, std::vector<uint8_t>(static_cast<size_t>(width_) * bytes_),
                                std::vector<uint8_t>(static_cast<size_t>(width_ + 7) / 8)});
        } else {
            slot = 0;
            for (size_t i = 1; i < rows_.size(); ++i)
                if (rows_[i].used < rows_[slot].used) slot = i;
            write_out(rows_[slot]);
            index_.erase(rows_[slot].y);
            rows_[slot].y = y;
            rows_[slot].used = clock_;
        }
        index_[y] = slot;
        return rows_[slot];
    }
    void write_out(Row& row) {
        auto covered = [&](int x) { return (row.covered[x >> 3] >> (x & 7)) & 1; };
        int x = 0;
        while (x < width_) {
            if (!covered(x)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width_ && covered(end)) ++end;
            const uint8_t* p = &row.pixels[static_cast<size_t>(x) * bytes_];
            if (colour_)
                draw_rgb_row(s_, x, row.y, end - x, p);
            else
                draw_grey_row(s_, x, row.y, end - x, p);
            x = end;
        }
        std::fill(row.covered.begin(), row.covered.end(), 0);
    }
    DrawSurface* s_;
    int width_, bytes_;
    bool colour_;
    int limit_;
    uint64_t clock_ = 0;

  public:
    static size_t peak_bytes_;
    static void note_peak(size_t bytes) { peak_bytes_ = std::max(peak_bytes_, bytes); }

  private:
    std::vector<Row> rows_;
    std::unordered_map<int, size_t> index_;
};

size_t RowCache::peak_bytes_ = 0;

struct Vertex {
    double lat, lon;
    double x, y;  // pixels, rows down
    double facing, sun;
    double helio[3];
    bool placed;
};

struct Caster {
    const BodyState* body;
    double radius_au;
};

// a = a0 + ax x + ay y through three screen points; false for a degenerate triangle.
struct Plane {
    double a0, ax, ay;
};

bool fit_planes(const Vertex* const v[3], const double values[][3], int count, Plane* out) {
    const double x1 = v[1]->x - v[0]->x, y1 = v[1]->y - v[0]->y;
    const double x2 = v[2]->x - v[0]->x, y2 = v[2]->y - v[0]->y;
    const double det = x1 * y2 - x2 * y1;
    if (std::fabs(det) < 1e-9) return false;
    for (int k = 0; k < count; ++k) {
        const double d1 = values[k][1] - values[k][0], d2 = values[k][2] - values[k][0];
        const double ax = (d1 * y2 - d2 * y1) / det, ay = (x1 * d2 - x2 * d1) / det;
        out[k] = {values[k][0] - ax * v[0]->x - ay * v[0]->y, ax, ay};
    }
    return true;
}

struct DiscJob {
    ChartState* chart;
    int body;
    PlanetMap* map;
    bool colour, interpolate;
    Caster casters[MAX_CASTERS];
    int caster_count = 0;
    RowCache* cache;
    // Saturn: the ring profile and the planet's centre (heliocentric AU) and radius (AU), for
    // the rings' shadow on the globe.
    std::vector<uint8_t> ring_profile;
    double centre[3] = {0, 0, 0};
    double radius_au = 0;
    // The map's palette as doubles for the interpolation (exact copies of the bytes), and
    // whether every entry is grey, so that one channel gives all three.
    double palette[768] = {};
    bool grey_palette = false;
};

void prepare_palette(DiscJob& job) {
    const PlanetMap& m = *job.map;
    job.grey_palette = true;
    for (int i = 0; i < 256; ++i) {
        for (int ch = 0; ch < 3; ++ch) job.palette[3 * i + ch] = m.palette[3 * i + ch];
        if (m.palette[3 * i] != m.palette[3 * i + 1] || m.palette[3 * i] != m.palette[3 * i + 2]) job.grey_palette = false;
    }
}

// A map column wrapped round the map and a row clamped to it, as PlanetMap::at takes them.
inline int wrapped_column(int column, int width) {
    if (static_cast<unsigned>(column) < static_cast<unsigned>(width)) return column;
    column %= width;
    return column < 0 ? column + width : column;
}

// floor() as an int, for values well inside the int range.
inline int floor_to_int(double v) {
    const int i = static_cast<int>(v);
    return i - (v < i);
}

inline int clamped_row(int row, int height) {
    return row < 0 ? 0 : row >= height ? height - 1 : row;
}

// The map's value at (u, v): colour into rgb[3] or grey into rgb[0].
void sample(DiscJob& job, double u, double v, int rgb[3]) {
    PlanetMap& m = *job.map;
    if (m.width <= 0 || m.height <= 0) { // no map: palette index 0 everywhere
        for (int ch = 0; ch < 3; ++ch) rgb[ch] = job.colour ? m.palette[ch] : 0;
        return;
    }
    if (!job.interpolate) {
        const int c = floor_to_int(u), r = floor_to_int(v);
        const uint8_t i = m.row_pixels(clamped_row(r, m.height))[wrapped_column(c, m.width)];
        if (job.colour)
            for (int ch = 0; ch < 3; ++ch) rgb[ch] = m.palette[3 * i + ch];
        else
            rgb[0] = i;
        return;
    }
    const double fu = u - 0.5, fv = v - 0.5;
    const int c0 = floor_to_int(fu), r0 = floor_to_int(fv);
    const double a = fu - c0, b = fv - r0;
    const int left = wrapped_column(c0, m.width), right = wrapped_column(c0 + 1, m.width);
    const uint8_t* upper = m.row_pixels(clamped_row(r0, m.height));
    const uint8_t* lower = m.row_pixels(clamped_row(r0 + 1, m.height));
    const uint8_t i00 = upper[left], i01 = upper[right], i10 = lower[left], i11 = lower[right];
    const double w00 = (1 - a) * (1 - b), w01 = a * (1 - b), w10 = (1 - a) * b, w11 = a * b;
    if (job.colour) {
        const double* p = job.palette;
        const int channels = job.grey_palette ? 1 : 3;
        for (int ch = 0; ch < channels; ++ch)
            rgb[ch] = static_cast<int>(w00 * p[3 * i00 + ch] + w01 * p[3 * i01 + ch] + w10 * p[3 * i10 + ch] +
                                       w11 * p[3 * i11 + ch] + 0.5);
        if (job.grey_palette) rgb[1] = rgb[2] = rgb[0];
    } else {
        rgb[0] = static_cast<int>(w00 * i00 + w01 * i01 + w10 * i10 + w11 * i11 + 0.5);
    }
}

// Fills a triangle; face_light (0..1) lights it evenly instead of the vertices' own Sun
// cosines when it is not negative.
void fill_triangle(DiscJob& job, const Vertex* const v[3], double face_light, int first_row, int end_row) {
    if (std::max({v[0]->y, v[1]->y, v[2]->y}) < first_row || std::min({v[0]->y, v[1]->y, v[2]->y}) > end_row - 1) return;
    ChartState* chart = job.chart;
    PlanetMap& m = *job.map;
    const bool shadows = job.caster_count > 0 || !job.ring_profile.empty();
    double values[7][3];
    for (int k = 0; k < 3; ++k) {
        values[0][k] = (kPi - v[k]->lon) * (m.width - 1) / (2 * kPi) + 0.5;
        values[1][k] = m.latitude_rows ? (m.height - 1) * (0.5 - v[k]->lat / kPi) + 0.5
                                       : (m.height - 1) * (1 - std::sin(v[k]->lat)) / 2 + 0.5;
        values[2][k] = FULL_LIGHT * std::max(0.0, face_light >= 0.0 ? face_light : v[k]->sun);
        for (int c = 0; c < 3; ++c) values[3 + c][k] = v[k]->helio[c];
    }
    // A pole vertex takes the map column of the other two.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(v[k]->lat) > kPi / 2 - 1e-9) values[0][k] = (values[0][(k + 1) % 3] + values[0][(k + 2) % 3]) / 2;
    Plane planes[7];
    const int count = shadows ? 6 : 3;
    if (!fit_planes(v, values, count, planes)) return;
    const double min_y = std::min({v[0]->y, v[1]->y, v[2]->y}), max_y = std::max({v[0]->y, v[1]->y, v[2]->y});
    const int y0 = std::max(first_row, static_cast<int>(std::ceil(min_y)));
    const int y1 = std::min(end_row - 1, static_cast<int>(std::floor(max_y)));
    for (int y = y0; y <= y1; ++y) {
        double left = 1e300, right = -1e300;
        for (int e = 0; e < 3; ++e) {
            const Vertex* a = v[e];
            const Vertex* b = v[(e + 1) % 3];
            if ((a->y <= y && b->y >= y) || (b->y <= y && a->y >= y)) {
                double x;
                if (a->y == b->y) {
                    left = std::min({left, a->x, b->x});
                    right = std::max({right, a->x, b->x});
                    continue;
                }
                x = a->x + (y - a->y) * (b->x - a->x) / (b->y - a->y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left > right) continue;
        const int x0 = std::max(0, static_cast<int>(std::ceil(left))), x1 = std::min(chart->width_px - 1, static_cast<int>(std::floor(right)));
        if (x0 > x1) continue;
        const RowCache::Span span = job.cache->row(y);
        const int bpp = job.cache->bytes_per_pixel();
        for (int x = x0; x <= x1; ++x) {
            auto at = [&](int k) { return planes[k].a0 + planes[k].ax * x + planes[k].ay * y; };
            int value[3];
            sample(job, at(0), at(1), value);
            int level = std::clamp(static_cast<int>(at(2)), 0, FULL_LIGHT);
            bool reddened = false;
            if (shadows && level > 0) {
                const double point[3] = {at(3), at(4), at(5)};
                for (int c = 0; c < job.caster_count; ++c) {
                    const int shade = shadow_level(point, job.casters[c].body, job.casters[c].radius_au, -1.0);
                    if (shade < 64) level = level * std::max(shade, 8) / 64;
                    if (shade == 0 && job.body == kMoonBody) reddened = true;
                }
                if (level > 0 && !job.ring_profile.empty())
                    level -= ring_shadow_depth(job.ring_profile, job.centre, job.radius_au, point) * level / 256;
            }
            span.covered[x >> 3] |= static_cast<uint8_t>(1 << (x & 7));
            uint8_t* out = span.pixels + static_cast<size_t>(x) * bpp;
            if (job.colour) {
                for (int ch = 0; ch < 3; ++ch)
                    out[ch] = static_cast<uint8_t>(level == FULL_LIGHT ? value[ch] : level == 0 ? 0 : value[ch] * (level / 16) / 256);
                if (reddened) {
                    out[1] /= 2;
                    out[2] = 0;
                }
            } else {
                const int grey = level == FULL_LIGHT ? value[0] * 16 : level * value[0] / 256;
                out[0] = static_cast<uint8_t>(std::clamp(grey / 16, 0, 255));
            }
        }
    }
}

// The bodies that can shadow body: its satellites, its primary and its siblings.
void find_casters(DiscJob& job) {
    const int body = job.body;
    const BodyState* b = body_state(body);
    const int primary = body_primary(body);
    const double own_radius = body_equatorial_radius_m(body) / (kAuKm * 1000.0);
    for (int n = 1; n < kBodyTableSize && job.caster_count < MAX_CASTERS; ++n) {
        if (n == body) continue;
        const BodyState* o = body_state(n);
        if (o->not_exact || o->source == 0 || o->pass != 2) continue;
        const int p = body_primary(n);
        const bool related = p == body || n == primary || (primary > 0 && p == primary);
        if (!related) continue;
        double radius = body_equatorial_radius_m(n) / (kAuKm * 1000.0);
        if (shadow_level(b->position, o, radius, own_radius) == 0) continue;
        if (n == 3) radius *= EARTH_SHADOW_SCALE;
        job.casters[job.caster_count++] = {o, radius};
    }
}

// A triangle of a shaped body with the light of its face and its depth.
struct FaceTriangle {
    Vertex v[3];
    double light = 0;  // the cosine of the Sun's angle from the face's outward normal, 0..1
    double depth = 0;  // the sum of the vertices' distances from the observer, AU
};

// The face of three vertices (heliocentric points) of a body centred at centre, seen from
// observer (heliocentric): false when the face turns its back on the observer; else its light
// and depth.
bool face_of(const Vertex* v[3], const double centre[3], const double observer[3], FaceTriangle* out) {
    double e1[3], e2[3], n[3], mid[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = v[1]->helio[k] - v[0]->helio[k];
        e2[k] = v[2]->helio[k] - v[0]->helio[k];
        mid[k] = (v[0]->helio[k] + v[1]->helio[k] + v[2]->helio[k]) / 3.0;
    }
    n[0] = e1[1] * e2[2] - e1[2] * e2[1];
    n[1] = e1[2] * e2[0] - e1[0] * e2[2];
    n[2] = e1[0] * e2[1] - e1[1] * e2[0];
    double outward = 0, towards_observer = 0, sunward = 0, nn = 0, mm = 0;
    for (int k = 0; k < 3; ++k) {
        outward += n[k] * (mid[k] - centre[k]);
        towards_observer += n[k] * (observer[k] - mid[k]);
        sunward -= n[k] * mid[k];
        nn += n[k] * n[k];
        mm += mid[k] * mid[k];
    }
    if (nn == 0.0 || mm == 0.0) return false;
    if (outward < 0) {
        towards_observer = -towards_observer;
        sunward = -sunward;
    }
    if (towards_observer <= 0) return false;
    out->light = std::max(0.0, sunward / std::sqrt(nn * mm));
    out->depth = 0;
    for (int k = 0; k < 3; ++k) {
        double d2 = 0;
        for (int c = 0; c < 3; ++c) d2 += (v[k]->helio[c] - observer[c]) * (v[k]->helio[c] - observer[c]);
        out->depth += std::sqrt(d2);
    }
    return true;
}

}  // namespace

int ring_shadow_depth(const std::vector<uint8_t>& profile, const double centre[3], double radius_au,
                      const double point[3]) {
    if (profile.empty()) return 0;
    const double* pole = RING_FRAME[2];
    const double away = std::sqrt(point[0] * point[0] + point[1] * point[1] + point[2] * point[2]);
    if (away <= 0.0) return 0;
    const double outward[3] = {point[0] / away, point[1] / away, point[2] / away};  // from the Sun
    double height = 0.0, climb = 0.0;
    for (int k = 0; k < 3; ++k) {
        height += (point[k] - centre[k]) * pole[k];
        climb += outward[k] * pole[k];
    }
    if (climb == 0.0) return 0;
    const double s = height / climb;  // distance towards the Sun to the ring plane
    if (s <= 0.0) return 0;
    double r2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = (point[k] - s * outward[k] - centre[k]) / radius_au;
        r2 += d * d;
    }
    if (r2 < RING_INNER_SQUARED || r2 > RING_OUTER_SQUARED) return 0;
    const int value = profile[ring_profile_index(std::sqrt(r2), static_cast<int>(profile.size()))];
    return value <= RING_MATTER_LIMIT ? RING_MATTER_LIMIT - value : 0;
}

namespace {

// One triangle to fill: its vertices and its even light (negative: the vertices' own).
struct Fill {
    const Vertex* v[3];
    double light;
};

// A disc smaller than this many rows is filled on the calling thread alone.
constexpr int kRowsWorthSharing = 256;

// Fills the triangles in their order. A large disc is cut into bands of chart rows, one
// thread each with a row cache of its own holding all its rows; every band takes every
// triangle in the same order, so each pixel ends as the one thread would have left it. The
// map is read whole first (the threads only read it), and the bands' rows go to the surface
// afterwards from this thread.
void fill_in_row_bands(DiscJob& job, const std::vector<Fill>& fills) {
    ChartState* chart = job.chart;
    const int height = chart->height_px;
    int first = height, last = -1;
    for (const Fill& f : fills)
        for (const Vertex* v : f.v) {
            const double y = std::clamp(v->y, 0.0, height - 1.0); // vertices may lie far off the chart
            first = std::min(first, static_cast<int>(std::floor(y)));
            last = std::max(last, static_cast<int>(std::ceil(y)));
        }
    const int rows = last - first + 1;
    const int cores = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    int bands = rows >= kRowsWorthSharing ? std::min(cores, rows / (kRowsWorthSharing / 4)) : 1;
    if (bands > 1 && (rows + bands - 1) / bands > MAX_CACHED_ROWS) bands = 1; // a band's cache must hold all its rows
    if (bands <= 1) {
        RowCache cache(job.chart->surface, chart->width_px, height, job.colour);
        job.cache = &cache;
        for (const Fill& f : fills) fill_triangle(job, f.v, f.light, 0, height);
        cache.flush();
        job.cache = nullptr;
        return;
    }
    job.map->read_all();
    std::vector<std::unique_ptr<RowCache>> caches;
    std::vector<DiscJob> jobs(static_cast<size_t>(bands), job);
    std::vector<std::thread> threads;
    for (int t = 0; t < bands; ++t) {
        const int top = first + rows * t / bands, end = first + rows * (t + 1) / bands;
        caches.push_back(std::make_unique<RowCache>(job.chart->surface, chart->width_px, end - top, job.colour));
        jobs[t].cache = caches.back().get();
    }
    for (int t = 0; t < bands; ++t) {
        const int top = first + rows * t / bands, end = first + rows * (t + 1) / bands;
        threads.emplace_back([&fills, &band = jobs[t], top, end] {
            for (const Fill& f : fills) fill_triangle(band, f.v, f.light, top, end);
        });
    }
    for (std::thread& t : threads) t.join();
    size_t held = 0;
    for (const auto& cache : caches) held += cache->bytes();
    RowCache::note_peak(held);
    for (const auto& cache : caches) cache->flush();
}

} // namespace

unsigned long textured_disc_cache_peak_bytes() { return RowCache::peak_bytes_; }

int draw_textured_disc(ChartState* chart, int body) {
    DrawSurface* s = chart ? chart->surface : nullptr;
    const BodyState* b = body_state(body);
    if (!s || !b || b->distance <= 0.0) return -1;
    const double radius_au = body_equatorial_radius_m(body) / (kAuKm * 1000.0);
    if (radius_au <= 0.0 || b->distance <= radius_au) return -1;
    double m[3][3];
    body_orientation_matrix(body, map_orientation_system(body), b->computed_jd - b->distance * kLightTimeAuDays, m);
    if (body == JUPITER) rotate_vector_pair(m[0], m[1], (91.0 - great_red_spot_longitude(b->computed_jd)) * kDegToRad);

    const bool colour = s->colour_count != 2;
    const double wanted = 2.0 * b->disc_radius * b->distance / (b->distance - radius_au);
    PlanetMap map;
    if (load_planet_map(map, chart, body, wanted, colour) != 0) plain_planet_map(map, body, colour);
    DiscJob job{chart, body, &map, colour, map.width < 3 * wanted && !get_config("NO_INTERP")[0], {}, 0, nullptr, {}, {0, 0, 0}, 0};
    prepare_palette(job);
    find_casters(job);
    if (body == SATURN) {
        job.ring_profile = load_ring_profile();
        std::memcpy(job.centre, b->position, sizeof job.centre);
        job.radius_au = radius_au;
    }

    int bands = 36;
    if (b->distance < 1.1 * radius_au) bands = 72;
    if (b->distance < 1.03 * radius_au) bands = 144;
    auto make_ring = [&](int i) {
        const double lat = -kPi / 2 + i * kPi / bands;
        const int points = (i == 0 || i == bands) ? 1 : std::max(3, static_cast<int>(std::floor(0.5 + 2 * bands * std::cos(lat))));
        std::vector<Vertex> ring(points + 1);
        for (int j = 0; j <= points; ++j) {
            Vertex& v = ring[j];
            v.lat = lat;
            v.lon = 2 * kPi * j / points;
            double sky[2];
            v.facing = surface_point_to_sky(sky, &v.sun, m, v.lat, v.lon, v.helio, body);
            double xy[2];
            v.placed = project_point(&chart->projection, xy, sky) == 0 && std::isfinite(xy[0]) && std::isfinite(xy[1]);
            v.x = xy[0];
            v.y = chart->height_px - xy[1];
        }
        return ring;
    };
    // A body with a shape model is lit and culled by each triangle's own face; an irregular
    // one is also drawn far to near, since its near faces can stand in front of others.
    const bool shaped = body >= 15 && has_shape_model(body);
    const bool irregular = shaped && (body == HYPERION || body >= 28);
    double observer[3];
    for (int k = 0; k < 3; ++k) observer[k] = b->position[k] - b->observer_vector[k];
    std::vector<FaceTriangle> faces;
    std::vector<Fill> fills;
    // The Sun shines by its own light: every face is lit in full (its surface points carry no
    // Sun cosine, which would leave the whole disc dark).
    const double even_light = body == SUN ? 1.0 : -1.0;
    auto draw_one = [&](const Vertex* a, const Vertex* c, const Vertex* d) {
        const Vertex* v[3] = {a, c, d};
        if (!a->placed || !c->placed || !d->placed) return;
        FaceTriangle face;
        if (shaped) {
            if (!face_of(v, b->position, observer, &face)) return;
        } else if (a->facing + c->facing + d->facing <= 0.0) {
            return;
        }
        const int codes[3] = {screen_outcode_xy(chart, clamp_coord(a->x), clamp_coord(a->y)),
                              screen_outcode_xy(chart, clamp_coord(c->x), clamp_coord(c->y)),
                              screen_outcode_xy(chart, clamp_coord(d->x), clamp_coord(d->y))};
        if (codes[0] & codes[1] & codes[2]) return;
        if (irregular) {
            for (int k = 0; k < 3; ++k) face.v[k] = *v[k];
            faces.push_back(face);
        } else {
            fills.push_back({{a, c, d}, shaped ? face.light : even_light});
        }
    };
    // Every ring is kept: the fills point at their vertices.
    std::vector<std::vector<Vertex>> rings;
    rings.reserve(static_cast<size_t>(bands) + 1);
    rings.push_back(make_ring(0));
    for (int i = 1; i <= bands; ++i) {
        rings.push_back(make_ring(i));
        const std::vector<Vertex>& lower = rings[rings.size() - 2];
        const std::vector<Vertex>& upper = rings.back();
        const int a = static_cast<int>(lower.size()) - 1, c = static_cast<int>(upper.size()) - 1;
        int p = 0, q = 0;
        while (p < a || q < c) {
            if (q == c || (p < a && static_cast<double>(p + 1) / a < static_cast<double>(q + 1) / c)) {
                draw_one(&lower[p], &lower[p + 1], &upper[q]);
                ++p;
            } else {
                draw_one(&lower[p], &upper[q], &upper[q + 1]);
                ++q;
            }
        }
    }
    std::stable_sort(faces.begin(), faces.end(), [](const FaceTriangle& p, const FaceTriangle& q) { return p.depth > q.depth; });
    for (const FaceTriangle& f : faces) fills.push_back({{&f.v[0], &f.v[1], &f.v[2]}, f.light});
    fill_in_row_bands(job, fills);
    return 0;
}
