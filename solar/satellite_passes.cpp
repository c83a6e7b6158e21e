// Pass search. The coarse search samples every ten minutes and looks between samples only at
// the top of a parabola through three of them; the rise, the set and the shadow transition
// are then refined to a second. "Up" means above the observer's geocentric horizon plane.
#include "solar/satellite_passes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "ephemkit/ephemkit.h"
#include "solar/satellite_model.h"
#include "solar/satellite_state.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kTenMinutes = 1.0 / 144.0;
constexpr double kOneHour = 1.0 / 24.0;
constexpr double kOneSecond = 1.1574074074074073e-05;

struct Sample {
    double t = 0.0;
    double up = -2.0; // sine of the altitude above the geocentric horizon plane
    int shadow = 0;
    double magnitude = 999.0;
};

struct PassSearch {
    ChartState* chart;
    const TleElements& elements;
    double standard;
    SatelliteModelState work;

    // False when the set cannot be propagated at t. The Sun, the shadow and the magnitude
    // count only while the satellite is up: below the horizon they are not worked out.
    bool sample(double t, Sample& out, double topocentric[3] = nullptr) {
        SatelliteState s;
        const int status = satellite_state(chart, t, &elements,
                                           SAT_OBSERVER | SAT_PROPAGATE | SAT_TOPOCENTRIC | SAT_ABOVE, &work, &s);
        if (status < 0 && status != -4) return false;
        const double observer = std::sqrt(s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2]);
        out.t = t;
        out.up = observer > 0.0 && s.v[12] > 0.0 ? s.v[25] / (observer * s.v[12]) : -2.0;
        out.shadow = 0;
        out.magnitude = 999.0;
        if (out.up > 0.0) lit(s, t, out);
        if (topocentric) std::memcpy(topocentric, s.v + 9, 3 * sizeof(double));
        return true;
    }

    // The shadow state alone (the transition's bisection), up or not.
    bool shadow_at(double t, int& shadow) {
        SatelliteState s;
        const int status = satellite_state(chart, t, &elements,
                                           SAT_PROPAGATE | SAT_SUN | SAT_SHADOW, &work, &s);
        if (status < 0 && status != -4) return false;
        shadow = s.v[18] > 0.5;
        return true;
    }

    // The Sun, shadow and magnitude of a state whose vectors are worked out (no new
    // propagation).
    void lit(SatelliteState& s, double t, Sample& out) {
        unsigned flags = SAT_SUN | SAT_SHADOW;
        if (standard < 990.0) flags |= SAT_LIT | SAT_MAGNITUDE;
        satellite_state(chart, t, &elements, flags, &work, &s);
        out.shadow = s.v[18] > 0.5;
        out.magnitude = standard < 990.0 && !out.shadow ? standard + s.v[20] : 999.0;
    }

    double sun_altitude(double t) {
        SatelliteState s;
        satellite_state(chart, t, &elements, SAT_OBSERVER | SAT_SUN, &work, &s);
        const double observer = std::sqrt(s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2]);
        if (observer <= 0.0) return 0.0;
        return arc_sine((s.v[0] * s.v[15] + s.v[1] * s.v[16] + s.v[2] * s.v[17]) / observer);
    }

    double azimuth(double t) {
        Sample s;
        double topocentric[3];
        if (!sample(t, s, topocentric)) return 0.0;
        double m[3][3], h[3];
        horizon_matrix(chart, t, m);
        matrix_times_vector(m, topocentric, h);
        double a = std::fmod(-std::atan2(h[1], h[0]), kTwoPi);
        return a < 0.0 ? a + kTwoPi : a;
    }
};

// The time of the top of the parabola through three samples, or the middle one's time when
// they lie on a line.
double parabola_top(const Sample& a, const Sample& b, const Sample& c) {
    const double d1 = (b.up - a.up) / (b.t - a.t), d2 = (c.up - b.up) / (c.t - b.t);
    const double curvature = (d2 - d1) / (c.t - a.t);
    if (curvature >= 0.0) return b.t;
    return 0.5 * (a.t + b.t) - d1 / (2.0 * curvature);
}

} // namespace

bool satellite_may_reach(ChartState* chart, const TleElements& elements, double start_jd, double end_jd,
                         double least_altitude) {
    if (chart->observer_body != 3 || is_deep_space(elements) != 0) return true;
    if (!(least_altitude > -kPi / 2 && least_altitude < kPi / 2) || !(end_jd >= start_jd)) return true;
    // A near-earth pass lasts well under a day: whatever the search looks at for a pass that
    // ends in the window lies within a quarter of a day of it.
    const double from = start_jd - 0.25, to = end_jd + 0.25;
    SatelliteModelState work;
    init_satellite_model(&work, elements);
    // The orbit's highest point over the window: the osculating apogee (from the position and
    // velocity, vis-viva) at 16 times or more, at least every half day; drag moves it
    // steadily, and the short-period terms of the model are covered by the margin below.
    constexpr double kMu = 0.07436691613317341 * 0.07436691613317341; // Earth radii^3 / minute^2
    const int steps = std::max(16, static_cast<int>(std::ceil((to - from) * 2.0)));
    double highest = 0.0;
    for (int k = 0; k <= steps; ++k) {
        const double t = from + (to - from) * k / steps;
        SatelliteState s;
        const int status = satellite_state(chart, t, &elements, SAT_PROPAGATE, &work, &s);
        if (status < 0) return true;
        const double r = std::sqrt(s.v[3] * s.v[3] + s.v[4] * s.v[4] + s.v[5] * s.v[5]);
        const double v2 = s.v[6] * s.v[6] + s.v[7] * s.v[7] + s.v[8] * s.v[8];
        const double energy = 2.0 / r - v2 / kMu;
        if (!(energy > 0.0)) return true;
        const double a = 1.0 / energy;
        // |r x v|^2 = mu a (1 - e^2)
        const double hx = s.v[4] * s.v[8] - s.v[5] * s.v[7], hy = s.v[5] * s.v[6] - s.v[3] * s.v[8],
                     hz = s.v[3] * s.v[7] - s.v[4] * s.v[6];
        const double e2 = 1.0 - (hx * hx + hy * hy + hz * hz) / (kMu * a);
        const double e = e2 > 0.0 ? std::sqrt(e2) : 0.0;
        highest = std::max(highest, a * (1.0 + e));
    }
    highest += 0.02; // about 130 km
    // The site: its distance from the centre and its latitude on the equator of date (the
    // geocentric latitude lies within 0.2 degree of the geodetic one).
    double site[3];
    observer_vector(chart, start_jd, site);
    const double site_distance = std::sqrt(site[0] * site[0] + site[1] * site[1] + site[2] * site[2]);
    if (!(site_distance > 0.5) || !(highest > site_distance)) return true;
    const double site_latitude = std::fabs(chart->site_latitude) - 0.25 * kDegToRad;
    // The ground track keeps within the inclination of the equator (a retrograde orbit within
    // its supplement), with a margin for the model's short-period terms.
    const double inclination = std::min(elements.inclination, kPi - elements.inclination) + 0.01;
    // At the geocentric angle psi from the site a point at distance r stands at altitude h
    // where cos(psi + h) = (site distance / r) cos h; h falls as psi grows and rises with r.
    const double reach = std::acos(site_distance * std::cos(least_altitude) / highest) - least_altitude;
    return site_latitude - inclination <= reach;
}

int find_satellite_pass(ChartState* chart, double start_jd, double end_jd, const TleElements& elements,
                        double pass[10], double standard_magnitude, double least_altitude) {
    if (chart->observer_body != 3) return -1;
    PassSearch search{chart, elements, standard_magnitude, {}};
    init_satellite_model(&search.work, elements);
    for (int i = 0; i < 10; ++i)
        pass[i] = 0.0;
    pass[PASS_BRIGHTEST] = 999.0;

    // Coarse search for a time when the satellite is up.
    Sample window[3];
    int held = 0;
    Sample first;
    bool found = false;
    for (double t = start_jd; t <= end_jd && !found;) {
        Sample s;
        if (!search.sample(t, s)) return -1;
        if (s.up > 0.0) {
            first = s;
            found = true;
            break;
        }
        if (held == 3) {
            window[0] = window[1];
            window[1] = window[2];
            held = 2;
        }
        window[held++] = s;
        if (held == 3 && window[1].up > window[0].up && window[1].up > window[2].up) {
            Sample top;
            if (!search.sample(parabola_top(window[0], window[1], window[2]), top)) return -1;
            if (top.up > 0.0) {
                first = top;
                found = true;
                break;
            }
            t += kOneHour;
            held = 0;
            continue;
        }
        t += kTenMinutes;
    }
    if (!found) return -1;

    const int initial_shadow = first.shadow;
    double brightest = first.magnitude;
    // The transition bracket: the last time seen in the initial state and the first seen in
    // the other one.
    bool changed = false;
    double same_t = 0.0, other_t = 0.0;
    std::vector<Sample> up_samples{first};

    double perigee_days = 1.0 / 1440.0;
    double no = 0.0, ao = 0.0;
    if (brouwer_mean_motion(elements, &no, &ao)) {
        const double height_km = (ao * (1.0 - elements.eccentricity) - 1.0) * kEarthRadiusKm;
        perigee_days = std::max(height_km * 0.001 / 1440.0, 1.0 / 1440.0);
    }
    pass[PASS_STEP] = perigee_days;

    double ends[2] = {first.t, first.t};
    for (int k = 0; k < 2; ++k) {
        const double first_step = k == 0 ? -perigee_days : perigee_days;
        double step = first_step;
        double t = first.t;
        double previous_t = first.t;
        for (int n = 0; n < 1500 && std::fabs(step) > kOneSecond; ++n) {
            Sample s;
            if (!search.sample(t + step, s)) return -1;
            const bool up = s.up > 0.0;
            if (up) {
                previous_t = t;
                t += step;
                if (s.shadow != initial_shadow && !changed) {
                    changed = true;
                    same_t = previous_t;
                    other_t = t;
                }
                up_samples.push_back(s);
                if (s.magnitude < brightest) brightest = s.magnitude;
            }
            if (std::fabs(step) > 0.7 * std::fabs(first_step) || !up) step *= 0.5;
        }
        ends[k] = t;
    }
    pass[PASS_RISE] = ends[0];
    pass[PASS_SET] = ends[1];
    pass[PASS_BRIGHTEST] = brightest;

    // The shadow transition: the state seen first and the order of the bracketing times
    // give the status; its time is found below.
    int status = initial_shadow;
    if (changed) {
        const double lit_t = initial_shadow ? other_t : same_t, dark_t = initial_shadow ? same_t : other_t;
        status = lit_t < dark_t ? 2 : 3;
    }

    // Greatest altitude: the highest sample and its neighbours in time, then successive
    // parabolic interpolation.
    std::sort(up_samples.begin(), up_samples.end(), [](const Sample& x, const Sample& y) { return x.t < y.t; });
    size_t best = 0;
    for (size_t i = 1; i < up_samples.size(); ++i)
        if (up_samples[i].up > up_samples[best].up) best = i;
    bool highest = false;
    if (best > 0 && best + 1 < up_samples.size()) {
        Sample a = up_samples[best - 1], b = up_samples[best], c = up_samples[best + 1];
        for (int n = 0; n < 4; ++n) {
            double t = parabola_top(a, b, c);
            if (!(t > a.t && t < c.t)) t = 0.5 * (a.t + c.t);
            if (t == b.t) break;
            Sample s;
            if (!search.sample(t, s)) return -1;
            if (s.up > b.up) {
                if (t < b.t) c = b;
                else a = b;
                b = s;
            } else {
                if (t < b.t) a = s;
                else c = s;
            }
        }
        pass[PASS_HIGHEST] = b.t;
        pass[PASS_ALTITUDE] = arc_sine(b.up);
        highest = true;
    }
    // A pass that stays below the least altitude asked for is left without the rest.
    if (pass[PASS_ALTITUDE] < least_altitude) return status;

    pass[PASS_RISE_AZIMUTH] = search.azimuth(ends[0]);
    pass[PASS_SET_AZIMUTH] = search.azimuth(ends[1]);
    if (changed) {
        // Bisection between the bracketing times.
        double a = same_t, b = other_t;
        while (std::fabs(b - a) > kOneSecond) {
            const double mid = 0.5 * (a + b);
            int shadow = 0;
            if (!search.shadow_at(mid, shadow)) return -1;
            if (shadow == initial_shadow)
                a = mid;
            else
                b = mid;
        }
        pass[PASS_SHADOW_CHANGE] = 0.5 * (a + b);
    }
    if (highest) pass[PASS_SUN_ALTITUDE] = search.sun_altitude(pass[PASS_HIGHEST]);
    return status;
}
