// The selected pair: positions of both objects, their separation and distance, the closest
// approach by refinement and by a walk with a golden-section search, the search period and
// the sizes.
// It relies on the body table, the current small body (comets, asteroids) and the current
// artificial satellite; the walk polls the chart's abort callback.
#include "solar/closest_approach.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "solar/asteroid_files.h"
#include "solar/body_table.h"
#include "solar/orbit_elements.h"
#include "solar/satellite_state.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

static int motion_class(int kind);

namespace {

constexpr double kJ2000Obliquity = 0.4090928040284035;
constexpr double kEarthRadiiToAu = 0.00004263523251059025;
constexpr double kFarAway = 10000.0;  // AU: the distance given to objects that do not move
constexpr double kOneSecond = 1.1574074074074073e-5;
constexpr double kOneMinute = 1.0 / 1440.0;
constexpr double kAuPerKmHalf = 3.3422935613352992e-9; // radius in AU of a 1 km diameter
constexpr int kRefineRounds = 100;
// The walk takes at most this many steps: 14 days of minutes for a satellite, 55 years of
// days for the Moon, 270 years of five-day steps for two planets (Uranus and Neptune meet
// every 172 years).
constexpr int kWalkSteps = 20000;
constexpr int kAbortPollSteps = 16;

double last_refined_jd = 0.0;
const KeptState kept_state("closest approach", KeptState::Memory, [] { last_refined_jd = 0.0; });

// x reduced to -pi..pi.
double reduce_angle(double x) {
    if (!std::isfinite(x)) return x;
    x = std::fmod(x, 2 * kPi);
    if (x > kPi) x -= 2 * kPi;
    else if (x < -kPi) x += 2 * kPi;
    return x;
}

bool is_satellite(int kind) { return kind == kKindSatellite; }

// The sample of the walk: the squared separation at jd, and the positions and distances.
struct Sample {
    double value = 0.0;
    double positions[2][2] = {{0, 0}, {0, 0}};
    double distances[2] = {0, 0};
    bool ok = false;
};

bool both_computed(ChartState* chart, double jd, double positions[2][2], double distances[2]) {
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        positions[i][0] = chart->selection_position[i][0];
        positions[i][1] = chart->selection_position[i][1];
        const int kind = chart->selection_kind[i];
        if (object_position(chart, jd, kind, chart->selection_number[i], positions[i], &distances[i]) != 0 &&
            motion_class(kind) != kMotionFixed)
            ok = false;
    }
    return ok;
}

Sample sample_at(ChartState* chart, double jd) {
    Sample s;
    s.ok = both_computed(chart, jd, s.positions, s.distances);
    const double d = angular_separation(s.positions[0], s.positions[1], nullptr);
    if (!(d >= 0.0)) s.ok = false;
    s.value = d * d;
    return s;
}

void fill_result(ChartState*, double jd, const Sample& s, ClosestApproach* out) {
    out->separation_squared = s.value;
    out->jd = jd;
    const double half = 0.5 * reduce_angle(s.positions[0][0] - s.positions[1][0]);
    out->ra = s.positions[1][0] + half;
    if (out->ra < 0.0) out->ra += 2 * kPi;
    else if (out->ra >= 2 * kPi) out->ra -= 2 * kPi;
    out->dec = 0.5 * (s.positions[0][1] + s.positions[1][1]);
    out->distance[0] = s.distances[0];
    out->distance[1] = s.distances[1];
}

// The time of least separation within [a, b] (either order) by a golden-section search down
// to a second, and the sample there; false when a position cannot be computed. The squared
// separation is taken to have one minimum in the interval (the walk's samples bracket it).
bool least_separation_between(ChartState* chart, double a, double b, double* least, Sample* at) {
    constexpr double kGolden = 0.3819660112501051; // 2 - the golden ratio
    if (a > b) std::swap(a, b);
    double x1 = a + kGolden * (b - a), x2 = b - kGolden * (b - a);
    Sample s1 = sample_at(chart, x1), s2 = sample_at(chart, x2);
    while (b - a > kOneSecond) {
        if (!s1.ok || !s2.ok) return false;
        if (s1.value <= s2.value) {
            b = x2;
            x2 = x1;
            s2 = s1;
            x1 = a + kGolden * (b - a);
            s1 = sample_at(chart, x1);
        } else {
            a = x1;
            x1 = x2;
            s1 = s2;
            x2 = b - kGolden * (b - a);
            s2 = sample_at(chart, x2);
        }
    }
    *least = 0.5 * (a + b);
    *at = sample_at(chart, *least);
    return at->ok;
}

bool aborted(ChartState* chart) { return chart->abort_callback && chart->abort_callback(chart) != 0; }

} // namespace

static int motion_class(int kind) {
    switch (kind) {
    case kKindGscStar: case kKindNgcIc: case 9999: case kKindVariable: case kKindGalaxy:
    case kKindDeepSky: case kKindUserObject: case kKindUsnoA: case kKindTycho: case kKindUcac3:
        return kMotionFixed;
    case kKindBody:
        return kMotionBody;
    case kKindAsteroid: case kKindComet: case kKindSatellite:
        return kMotionSmallBody;
    default:
        return kMotionUnknown;
    }
}

int object_motion_class(int kind) {
    return motion_class(kind);
}

int object_position(ChartState* chart, double jd, int kind, int number, double position[2], double* distance) {
    double d = kFarAway;
    int result = 0;
    switch (kind) {
    case kKindBody: {
        double p[2];
        if (number < 0 || number >= kBodyTableSize || apparent_body_position(chart, number, jd, p) != 0) {
            result = -1;
            break;
        }
        position[0] = p[0];
        position[1] = p[1];
        d = body_observer_distance(chart, number);
        break;
    }
    case kKindSatellite: {
        SatelliteState s;
        const int status = satellite_state(chart, jd, nullptr, SAT_ALL, nullptr, &s);
        // A perigee under the surface (-4) still gives vectors; every other negative status
        // leaves zero vectors, which must not read as a place.
        if ((status != 0 && status != -4) || !(s.v[12] > 0.0)) {
            result = -1;
            break;
        }
        position[0] = s.v[13];
        position[1] = s.v[14];
        d = s.v[12] * kEarthRadiiToAu;
        break;
    }
    case kKindComet:
    case kKindAsteroid: {
        double p[2];
        const int r = kind == kKindComet ? current_small_body_position(chart, jd, p)
                                    : load_asteroid_position(chart, number, jd, p);
        if (r != 0) {
            result = -1;
            break;
        }
        position[0] = p[0];
        position[1] = p[1];
        d = current_orbit_state().distance;
        break;
    }
    default:
        result = -1;
    }
    if (distance) *distance = d;
    return result;
}

double pair_separation(ChartState* chart, double jd, double positions[2][2], double distances[2], double* value,
                       int mode) {
    if (mode < 0 || mode > 2) return mode - 2;
    double own_distances[2];
    double* d = distances ? distances : own_distances;
    both_computed(chart, jd, positions, d);
    double v;
    double result;
    if (mode == 0) {
        result = angular_separation(positions[0], positions[1], nullptr);
        v = result * result;
    } else if (mode == 1) {
        // True right ascensions are minus the stored first elements.
        v = result = reduce_angle(positions[1][0] - positions[0][0]);
    } else {
        double ecliptic[2][2];
        for (int i = 0; i < 2; ++i) rotate_polar_about_x(ecliptic[i], positions[i], -kJ2000Obliquity);
        v = result = reduce_angle(ecliptic[1][0] - ecliptic[0][0]);
    }
    if (value) *value = v;
    return result;
}

double pair_distance(ChartState* chart, double jd) {
    double positions[2][2], d[2], value = 0.0;
    pair_separation(chart, jd, positions, d, &value, 0);
    for (double x : d)
        if (!(x > 0.0) || x > 9000.0) return 0.0;
    const double s = std::sqrt(value);
    const double squared = d[0] * d[0] + d[1] * d[1] - 2 * d[0] * d[1] * std::cos(s);
    return squared > 0.0 ? std::sqrt(squared) : 0.0;
}

int refine_closest_approach(ChartState* chart, double jd, ClosestApproach* out) {
    double t = jd;
    double correction = 0.0;
    for (int round = 0; round < kRefineRounds; ++round) {
        double now[2][2], later[2][2], distances[2], rate[2][2];
        for (int i = 0; i < 2; ++i) {
            const int kind = chart->selection_kind[i], number = chart->selection_number[i];
            const double dt = is_satellite(kind) ? kOneSecond : kOneMinute;
            now[i][0] = later[i][0] = chart->selection_position[i][0];
            now[i][1] = later[i][1] = chart->selection_position[i][1];
            const bool moves = motion_class(kind) != kMotionFixed;
            if (object_position(chart, t + dt, kind, number, later[i], nullptr) != 0 && moves) return -1;
            if (object_position(chart, t, kind, number, now[i], &distances[i]) != 0 && moves) return -1;
            // Per day; the right ascension may cross 0 between the two samples.
            rate[i][0] = reduce_angle(later[i][0] - now[i][0]) / dt;
            rate[i][1] = (later[i][1] - now[i][1]) / dt;
        }
        const double c = std::cos(0.5 * (now[0][1] + now[1][1]));
        const double d_ra = reduce_angle(now[1][0] - now[0][0]) * c;
        const double d_dec = now[1][1] - now[0][1];
        const double r_ra = (rate[1][0] - rate[0][0]) * c;
        const double r_dec = rate[1][1] - rate[0][1];
        const double speed = r_dec * r_dec + r_ra * r_ra;
        if (!(speed > 0.0) || !std::isfinite(speed)) return -1;
        correction = (d_dec * r_dec + d_ra * r_ra) / speed;
        if (!std::isfinite(correction)) return -1;
        t -= correction;
        last_refined_jd = t;
        if (std::fabs(correction) <= kOneSecond) break;
    }
    const Sample s = sample_at(chart, t);
    if (!s.ok) return -1;
    fill_result(chart, t, s, out);
    return std::fabs(correction) <= kOneSecond ? 0 : 1;
}

double last_refined_approach_jd() { return last_refined_jd; }

int find_closest_approach(ChartState* chart, double jd, ClosestApproach* out, int backwards) {
    const int k0 = chart->selection_kind[0], k1 = chart->selection_kind[1];
    double step = 5.0;
    if (is_satellite(k0) || is_satellite(k1)) step = kOneMinute;
    else if ((k0 == kKindBody && chart->selection_number[0] == kMoonBody) ||
             (k1 == kKindBody && chart->selection_number[1] == kMoonBody))
        step = 1.0;
    if (backwards) step = -step;

    // The walk needs only to see where the separation turns; the low-precision positions
    // are enough for that and much faster. The fits below use the chart's own precision.
    const int precision = chart->planet_bits;
    chart->planet_bits &= ~1;
    double older = -3.0, middle = -2.0, newer = -1.0;
    double t = jd - step;
    bool found = false, failed = false;
    for (int n = 0; n < kWalkSteps && !found; ++n) {
        if (n % kAbortPollSteps == 0 && aborted(chart)) {
            failed = true;
            break;
        }
        t += step;
        const Sample s = sample_at(chart, t);
        if (!s.ok) {
            failed = true;
            break;
        }
        older = middle;
        middle = newer;
        newer = s.value;
        found = n >= 2 && !(middle > older) && !(middle > newer);
    }
    chart->planet_bits = precision;
    if (!found || failed) return -1;

    // Samples that do not curve upwards are a pair at a constant separation.
    if (!(older + newer - 2 * middle > 0.0)) return -1;
    // The least separation lies between the samples either side of the middle one (at
    // t - step); it is found there with the chart's own precision.
    double least;
    Sample s;
    if (!least_separation_between(chart, t - 2 * step, t, &least, &s)) return -1;
    fill_result(chart, least, s, out);
    return 0;
}

int pair_is_searchable(ChartState* chart) {
    const int a = motion_class(chart->selection_kind[0]), b = motion_class(chart->selection_kind[1]);
    if (a == kMotionUnknown || b == kMotionUnknown) return 0;
    if (a == b && a != kMotionBody) return 0;
    if (a == kMotionBody && b == kMotionBody && chart->selection_number[0] == chart->selection_number[1]) return 0;
    return 1;
}

double synodic_search_period(ChartState* chart) {
    if (!pair_is_searchable(chart) || chart->observer_body != 3) return 0.0;
    auto body = [chart](int i) { return chart->selection_kind[i] == kKindBody ? chart->selection_number[i] : -1; };
    auto pair_is = [&](int a, int b) { return (body(0) == a && body(1) == b) || (body(0) == b && body(1) == a); };
    if (pair_is(0, 2)) return 583.9213611;
    if (pair_is(0, 1)) return 115.8774771;
    if (pair_is(kMoonBody, 0)) return 29.5;
    if (body(0) == kMoonBody || body(1) == kMoonBody) return 27.3;
    return 0.0;
}

double object_radius_au(int kind, int number) {
    auto from_magnitude = []() {
        const double h = current_orbit_elements().abs_mag;
        return std::sqrt(25.0 * std::pow(10.0, 0.4 * (15.6 - h))) * kAuPerKmHalf;
    };
    switch (kind) {
    case kKindBody:
        return body_equatorial_radius_m(number) / (kAuKm * 1000.0);
    case kKindAsteroid: {
        if (number >= 1) {
            if (FILE* f = open_data_file("asteroid\\magetal.dat", "rb")) {
                char record[75] = {0};
                const bool ok = std::fseek(f, 74L * (number - 1), SEEK_SET) == 0 && std::fread(record, 74, 1, f) == 1;
                std::fclose(f);
                if (ok && record[61] == '.') {
                    char field[6];
                    std::memcpy(field, record + 58, 5);
                    field[5] = 0;
                    const double diameter = std::atof(field);
                    if (diameter > 0.0) return diameter * kAuPerKmHalf;
                }
            }
        }
        return from_magnitude();
    }
    case kKindComet:
        if (current_orbit_elements().kind != 0) return from_magnitude();
        return 10.0 * kAuPerKmHalf;
    default:
        return 0.0;
    }
}
