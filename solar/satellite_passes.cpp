// Pass search. The coarse search samples every ten minutes and looks between samples only at
// the top of a parabola through three of them; the rise, the set and the shadow transition
// are then refined to a second. "Up" means above the observer's geocentric horizon plane.
#include "solar/satellite_passes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <unordered_map>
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
// How far beyond a refined rise or set the set must be down (days): the ends are found to a
// second.
constexpr double kEdgeCheck = 10.0 * kOneSecond;

struct Sample {
    double t = 0.0;
    double up = -2.0; // sine of the altitude above the geocentric horizon plane
    int shadow = 0;
    double magnitude = 999.0;
    // While up: position and velocity (J2000, Earth radii and Earth radii per minute) and the
    // Sun's unit vector, for the bound on the shadow state between samples.
    double position[3] = {0, 0, 0}, velocity[3] = {0, 0, 0}, sun[3] = {0, 0, 0};
    double range = 0.0; // Earth radii
};

// The horizon frame of an Earth site at t (as horizon_matrix gives it): the Earth's frame
// of the middle of the hour, kept by each thread for itself, turned by the sidereal angle
// since then. In half an hour the pole moves by well under a milli-arcsecond.
void site_horizon_matrix(const ChartState* chart, double t, double m[3][3]) {
    if (chart->site_text[0] == 's') {
        horizon_matrix(chart, t, m);
        return;
    }
    struct HourFrame {
        double middle;
        double earth[3][3];
    };
    thread_local std::unordered_map<int64_t, HourFrame> hours;
    const int64_t hour = static_cast<int64_t>(std::floor(t * 24.0));
    auto found = hours.find(hour);
    if (found == hours.end()) {
        if (hours.size() >= 2048) hours.clear();
        HourFrame f;
        f.middle = (static_cast<double>(hour) + 0.5) / 24.0;
        body_orientation_matrix(3, 0, f.middle, f.earth);
        found = hours.emplace(hour, f).first;
    }
    constexpr double kSiderealPerDay = 6.300387486754831; // the Earth's turn, radians per UT day
    std::memcpy(m, found->second.earth, sizeof found->second.earth);
    // The Earth's turn and the site's longitude are both turns of the first two rows.
    rotate_vector_pair(m[0], m[1], chart->site_longitude - kSiderealPerDay * (t - found->second.middle));
    rotate_vector_pair(m[0], m[2], kHalfPi - chart->site_latitude);
    rotate_vector_pair(m[0], m[1], kPi);
    invert_rotation_matrix(m);
    for (int i = 0; i < 3; ++i)
        m[i][1] = -m[i][1];
}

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
        if (out.up > 0.0) {
            lit(s, t, out);
            std::memcpy(out.position, s.v + 3, sizeof out.position);
            std::memcpy(out.velocity, s.v + 6, sizeof out.velocity);
            std::memcpy(out.sun, s.v + 15, sizeof out.sun);
            out.range = s.v[12];
        }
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
        site_horizon_matrix(chart, t, m);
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

// What the refinement of a pass gives: its ends, the first shadow change met (the last time
// seen in the initial state and the first seen in the other one), the brightest magnitude
// and the highest sample with its neighbours in time.
struct Refinement {
    double ends[2] = {0.0, 0.0}; // rise, set (UT Julian dates)
    bool changed = false;
    double same_t = 0.0, other_t = 0.0;
    double brightest = 999.0;
    bool has_top = false;
    Sample top[3];
};

// Rise and set by walking from the first time up: a step of the perigee height in
// thousands of km in minutes (at least one), then half of it while up, halved at every
// step below until it is under a second. Every time up feeds the shadow state, the
// brightest magnitude and the highest sample.
bool refine_by_walk(PassSearch& search, const Sample& first, double perigee_days, Refinement& r) {
    const int initial_shadow = first.shadow;
    r = Refinement{};
    r.brightest = first.magnitude;
    std::vector<Sample> up_samples{first};
    for (int k = 0; k < 2; ++k) {
        const double first_step = k == 0 ? -perigee_days : perigee_days;
        double step = first_step;
        double t = first.t;
        double previous_t = first.t;
        for (int n = 0; n < 1500 && std::fabs(step) > kOneSecond; ++n) {
            Sample s;
            if (!search.sample(t + step, s)) return false;
            const bool up = s.up > 0.0;
            if (up) {
                previous_t = t;
                t += step;
                if (s.shadow != initial_shadow && !r.changed) {
                    r.changed = true;
                    r.same_t = previous_t;
                    r.other_t = t;
                }
                up_samples.push_back(s);
                if (s.magnitude < r.brightest) r.brightest = s.magnitude;
            }
            if (std::fabs(step) > 0.7 * std::fabs(first_step) || !up) step *= 0.5;
        }
        r.ends[k] = t;
    }
    std::sort(up_samples.begin(), up_samples.end(), [](const Sample& x, const Sample& y) { return x.t < y.t; });
    size_t best = 0;
    for (size_t i = 1; i < up_samples.size(); ++i)
        if (up_samples[i].up > up_samples[best].up) best = i;
    if (best > 0 && best + 1 < up_samples.size()) {
        r.has_top = true;
        r.top[0] = up_samples[best - 1];
        r.top[1] = up_samples[best];
        r.top[2] = up_samples[best + 1];
    }
    return true;
}

double length(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// True when a satellite up at both samples provably keeps its shadow state between them. The
// state changes only where it crosses the shadow's cylinder on the night side (inside the
// cylinder, and above the ground, it cannot cross the plane through the Earth's centre): the
// distance from the axis and the distance along it move by at most the speed (grown by the
// pull of gravity over the interval) and the Sun's turn, per minute.
bool shadow_steady(const Sample& a, const Sample& b) {
    constexpr double kMu = 0.07436691613317341 * 0.07436691613317341; // Earth radii^3 / minute^2
    constexpr double kSunTurn = 2.5e-5;                                 // twice the Sun's motion, radians / minute
    const double minutes = std::fabs(b.t - a.t) * 1440.0;
    // Gravity pulls by at most mu / r^2, taken at 0.9 Earth radii, with a tenth for the model's
    // other terms.
    const double speed = std::max(length(a.velocity), length(b.velocity)) + 1.1 * kMu / 0.81 * minutes;
    const double radius = std::max(length(a.position), length(b.position)) + speed * minutes;
    const double reach = 1.0034 * (speed + kSunTurn * radius) * minutes;
    double along[2], axis[2];
    const Sample* ends[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        const Sample& s = *ends[i];
        along[i] = s.position[0] * s.sun[0] + s.position[1] * s.sun[1] + s.position[2] * s.sun[2];
        double across[3];
        for (int j = 0; j < 3; ++j)
            across[j] = s.position[j] - along[i] * s.sun[j];
        across[2] *= 1.0033641378344769;
        axis[i] = length(across);
    }
    if (along[0] > 0.0 && along[1] > 0.0 && along[0] + along[1] > reach) return true;
    if (axis[0] > 1.0 && axis[1] > 1.0 && axis[0] + axis[1] - 2.0 > reach) return true;
    const double lowest = 0.5 * (length(a.position) + length(b.position) - speed * minutes);
    return axis[0] < 1.0 && axis[1] < 1.0 && 2.0 - axis[0] - axis[1] > reach && lowest > 1.0;
}

// The samples of one pass worked out so far, by their exact times.
struct KnownSamples {
    PassSearch& search;
    std::vector<Sample> known;
    bool at(double t, Sample& out) {
        for (const Sample& s : known)
            if (s.t == t) {
                out = s;
                return true;
            }
        if (!search.sample(t, out)) return false;
        known.push_back(out);
        return true;
    }
};

// The most `up` can change per minute between two samples up (a bound): the site turns with
// the Earth and the direction to the satellite turns by at most the relative speed over the
// range. The speed at the ends grows by at most the pull of gravity over the interval (with a
// tenth for the model's other terms, and a margin for its velocity against the derivative of
// its position); the least distance and range follow from the speeds. Infinite when the
// interval is too long to tell.
double up_rate_bound(const Sample& a, const Sample& b) {
    constexpr double kMu = 0.07436691613317341 * 0.07436691613317341; // Earth radii^3 / minute^2
    constexpr double kTurn = 0.0044;                                    // the Earth's turn, radians / minute
    const double minutes = std::fabs(b.t - a.t) * 1440.0;
    const double ra = length(a.position), rb = length(b.position);
    const double fastest = std::max(length(a.velocity), length(b.velocity)) * 1.05 + 1e-3;
    double speed = fastest + 1.1 * kMu / 0.81 * minutes; // anywhere above 0.9 Earth radii
    for (int pass = 0; pass < 2; ++pass) {
        const double lowest = 0.5 * (ra + rb - speed * minutes);
        if (!(lowest > 0.9)) return HUGE_VAL;
        speed = fastest + 1.1 * kMu / (lowest * lowest) * minutes;
    }
    const double relative = speed + kTurn * 1.01;
    const double nearest = 0.5 * (a.range + b.range - relative * minutes);
    if (!(nearest > 0.0)) return HUGE_VAL;
    return kTurn * 1.01 + relative / nearest;
}

// Between two samples up, every time is up.
bool up_between(const Sample& a, const Sample& b) {
    const double minutes = std::fabs(b.t - a.t) * 1440.0;
    return a.up > 0.0 && b.up > 0.0 && 0.5 * (a.up + b.up - up_rate_bound(a, b) * minutes) > 1e-7;
}

// Between two samples up, no time is higher than `than`.
bool lower_between(const Sample& a, const Sample& b, double than) {
    const double minutes = std::fabs(b.t - a.t) * 1440.0;
    return 0.5 * (a.up + b.up + up_rate_bound(a, b) * minutes) + 1e-7 < than;
}

// The walk of refine_by_walk replayed from `start` with its first step (negative to walk back
// in time): `up_at`(step number, time) answers 1 up, 0 down or -1 for a sample that failed.
// The times up go to `walked` in walking order and the last of them (or `start`) to `end`;
// false when a sample failed.
template <class UpAt>
bool replay_walk(double start, double first_step, std::vector<double>& walked, double& end, UpAt up_at) {
    double step = first_step;
    double t = start;
    for (int n = 0; n < 1500 && std::fabs(step) > kOneSecond; ++n) {
        const double p = t + step;
        const int up = up_at(n, p);
        if (up < 0) return false;
        if (up) {
            t = p;
            walked.push_back(p);
        }
        if (std::fabs(step) > 0.7 * std::fabs(first_step) || !up) step *= 0.5;
    }
    end = t;
    return true;
}

// The times of the two walks (backward, then forward from `first_t`) in time order, with
// `first_t` between them at index walked[0].size().
std::vector<double> times_in_order(const std::vector<double> (&walked)[2], double first_t) {
    std::vector<double> times(walked[0].rbegin(), walked[0].rend());
    times.push_back(first_t);
    times.insert(times.end(), walked[1].begin(), walked[1].end());
    return times;
}

// The shadow states of the walk times i..j (indices into `at`, sampled through `sample_at`
// (index) -> false when a sample failed) into `shadow`: between two samples that
// shadow_steady shows steady every time takes their state, elsewhere the middle time is
// sampled and each half settled. False when a sample failed.
template <class SampleAt>
bool settle_shadows(std::vector<Sample>& at, std::vector<int>& shadow, SampleAt& sample_at, size_t i, size_t j) {
    if (!sample_at(i) || !sample_at(j)) return false;
    shadow[i] = at[i].shadow;
    shadow[j] = at[j].shadow;
    if (j <= i + 1) return true;
    if (at[i].shadow == at[j].shadow && shadow_steady(at[i], at[j])) {
        for (size_t m = i + 1; m < j; ++m)
            shadow[m] = at[i].shadow;
        return true;
    }
    const size_t m = i + (j - i) / 2;
    return settle_shadows(at, shadow, sample_at, i, m) && settle_shadows(at, shadow, sample_at, m, j);
}

// The first change of shadow state in walk order (the rise side from the first time up, then
// the set side) into r.changed, r.same_t and r.other_t, as the walk itself records it; `times`
// and `shadow` are in time order with `first` at index walked[0].size().
void note_first_shadow_change(const Sample& first, const std::vector<double> (&walked)[2],
                              const std::vector<double>& times, const std::vector<int>& shadow, Refinement& r) {
    const size_t f = walked[0].size();
    for (int k = 0; k < 2 && !r.changed; ++k) {
        double previous_t = first.t;
        for (size_t n = 0; n < walked[k].size(); ++n) {
            const size_t i = k == 0 ? f - 1 - n : f + 1 + n;
            if (shadow[i] != first.shadow) {
                r.changed = true;
                r.same_t = previous_t;
                r.other_t = times[i];
                break;
            }
            previous_t = times[i];
        }
    }
}

// The same result as refine_by_walk for a set with no known magnitude, with the walk's times
// ruled by bounds instead of samples: a stretch of the walk between two samples up is up when
// the bound on the change of `up` shows it, the highest time is looked for only where the
// bound leaves room above the highest sample, and the shadow state is split where its bound
// cannot tell. Stretches the bounds cannot tell are halved and sampled. False when the
// magnitude is known or a sample fails (the walk then does the work).
bool refine_by_bounds(PassSearch& search, const Sample& first, double perigee_days, Refinement& r) {
    if (search.standard < 990.0) return false;
    KnownSamples samples{search, {first}};
    std::vector<double> walked[2];
    for (int k = 0; k < 2; ++k) {
        const double first_step = k == 0 ? -perigee_days : perigee_days;
        // The walk's times while up: the first step, then half of it each time.
        std::vector<double> grid{first.t + first_step};
        while (grid.size() < 1500)
            grid.push_back(grid.back() + first_step * 0.5);
        const int last = static_cast<int>(grid.size()) - 1;
        auto time_of = [&](int i) { return i < 0 ? first.t : grid[static_cast<size_t>(i)]; };
        bool failed = false;
        // The first time down strictly between i (up, sampled as a) and j (sampled as b), or -1.
        auto first_down = [&](auto& self, int i, const Sample& a, int j, const Sample& b) -> int {
            if (failed || j <= i + 1) return -1;
            if (b.up > 0.0 && up_between(a, b)) return -1;
            const int mid = i + (j - i) / 2;
            Sample s;
            if (!samples.at(time_of(mid), s)) {
                failed = true;
                return -1;
            }
            const int below = self(self, i, a, mid, s);
            if (below >= 0 || failed) return below;
            if (!(s.up > 0.0)) return mid;
            return self(self, mid, s, j, b);
        };
        int down = -1; // the walk's first time down; -1 when it stays up to its end
        Sample a = first;
        for (int i = -1, stride = 1; i < last;) {
            const int j = std::min(i + stride, last);
            Sample b;
            if (!samples.at(time_of(j), b)) return false;
            const size_t before = samples.known.size();
            const int found = first_down(first_down, i, a, j, b);
            if (failed) return false;
            if (found >= 0) {
                down = found;
                break;
            }
            if (!(b.up > 0.0)) {
                down = j;
                break;
            }
            stride = samples.known.size() == before ? stride * 2 : std::max(1, stride / 2);
            i = j;
            a = b;
        }
        // The walk replayed: its times before `down` are up, `down` is not, and the halving
        // steps after it are sampled.
        const bool replayed = replay_walk(first.t, first_step, walked[k], r.ends[k], [&](int n, double p) {
            if (down < 0 || n < down) return 1;
            if (n == down) return 0;
            Sample s;
            if (!samples.at(p, s)) return -1;
            return s.up > 0.0 ? 1 : 0;
        });
        if (!replayed) return false;
    }

    // The times up in time order.
    const std::vector<double> times = times_in_order(walked, first.t);
    const size_t count = times.size();
    std::vector<Sample> at(count);
    std::vector<char> known(count, 0);
    for (const Sample& s : samples.known) {
        const auto found = std::lower_bound(times.begin(), times.end(), s.t);
        if (found != times.end() && *found == s.t) {
            const size_t i = static_cast<size_t>(found - times.begin());
            at[i] = s;
            known[i] = 1;
        }
    }
    auto sample_at = [&](size_t i) {
        if (known[i]) return at[i].up > 0.0;
        if (!search.sample(times[i], at[i]) || !(at[i].up > 0.0)) return false;
        known[i] = 1;
        return true;
    };
    if (!sample_at(0) || !sample_at(count - 1)) return false;

    // Highest: the highest sample, split further wherever the bound leaves room above it (the
    // earliest of equal ones, as the walk takes them).
    auto known_after = [&](size_t i) {
        size_t j = i + 1;
        while (j < count && !known[j])
            ++j;
        return j;
    };
    size_t best = 0;
    for (size_t i = 1; i < count; ++i)
        if (known[i] && at[i].up > at[best].up) best = i;
    for (bool split = true; split;) {
        split = false;
        for (size_t i = 0, j = known_after(0); j < count; i = j, j = known_after(j)) {
            if (j == i + 1 || lower_between(at[i], at[j], at[best].up)) continue;
            const size_t mid = i + (j - i) / 2;
            if (!sample_at(mid)) return false;
            if (at[mid].up > at[best].up || (at[mid].up == at[best].up && mid < best)) best = mid;
            split = true;
        }
    }
    if (best > 0 && best + 1 < count) {
        if (!sample_at(best - 1) || !sample_at(best + 1)) return false;
        r.has_top = true;
        r.top[0] = at[best - 1];
        r.top[1] = at[best];
        r.top[2] = at[best + 1];
    }

    // Shadow states of every time up, from the samples, split where the bound cannot tell.
    std::vector<int> shadow(count, -1);
    auto settle = [&](size_t i, size_t j) { return settle_shadows(at, shadow, sample_at, i, j); };
    std::vector<size_t> anchors;
    for (size_t i = 0; i < count; ++i)
        if (known[i]) anchors.push_back(i);
    for (size_t n = 0; n + 1 < anchors.size(); ++n)
        if (!settle(anchors[n], anchors[n + 1])) return false;
    if (count == 1) shadow[0] = first.shadow;
    note_first_shadow_change(first, walked, times, shadow, r);
    r.brightest = 999.0;
    return true;
}

// The same result as refine_by_walk with a few samples, for a near-earth set with no known
// magnitude, over a pass whose altitude rises and then falls: each crossing of the horizon
// is bracketed (the rise by the coarse search's last sample below, when there is one) and
// closed in by regula falsi, and the walk is then replayed with every time
// on the inner side of the bracket up and every time beyond it down (only times inside the
// bracket are sampled). The highest of the walk's times up is found by climbing from the
// top of the samples, and their shadow states from the ends and the first sample, split
// where the shadow bound cannot tell. False when that does not apply or cannot be shown
// (the walk then does the work).
bool refine_by_brackets(PassSearch& search, const Sample& first, const Sample* below, double perigee_days,
                        Refinement& r) {
    if (search.standard < 990.0 || is_deep_space(search.elements) != 0 || !(search.elements.eccentricity < 0.1))
        return false;
    // Closed to a second: the replayed walk samples the few times that fall inside.
    constexpr double kClosed = kOneSecond;
    double mean_motion = 0.0, semi_major = 0.0;
    if (!brouwer_mean_motion(search.elements, &mean_motion, &semi_major) || !(mean_motion > 0.0)) return false;
    const double quarter_period = 0.25 * kTwoPi / mean_motion / 1440.0; // days
    KnownSamples samples{search, {first}};
    std::vector<double> walked[2]; // the walk's times up, in walk order
    const double reach = perigee_days * (1.0 + 1499.0 * 0.5);
    for (int k = 0; k < 2; ++k) {
        const double sign = k == 0 ? -1.0 : 1.0;
        // The bracket: `in` up, `out` down, by doubling steps from the first time up.
        Sample in = first, out;
        bool bracketed = false;
        if (k == 0 && below && below->t < first.t && first.t - below->t <= reach) {
            out = *below;
            bracketed = true;
        }
        // The steps grow to a quarter of the period at most: the gap to the next pass of a
        // near-earth orbit lasts longer, so no step passes over one.
        for (double g = 2.0 * perigee_days; g <= reach && !bracketed; g += std::min(g, quarter_period)) {
            Sample s;
            if (!samples.at(first.t + sign * g, s)) return false;
            if (!(s.up > 0.0)) {
                out = s;
                bracketed = true;
                break;
            }
            in = s;
        }
        if (!bracketed) return false;
        // Regula falsi with the Illinois halving of the side that stays.
        double fa = in.up, fb = out.up;
        int kept_side = 0;
        for (int n = 0; std::fabs(out.t - in.t) > kClosed; ++n) {
            if (n == 60) return false;
            double t = fa != fb ? in.t + (out.t - in.t) * (fa / (fa - fb)) : 0.5 * (in.t + out.t);
            if (!(sign * (t - in.t) > 0.0 && sign * (out.t - t) > 0.0)) t = 0.5 * (in.t + out.t);
            if (t == in.t || t == out.t) break;
            Sample s;
            if (!samples.at(t, s)) return false;
            if (s.up > 0.0) {
                in = s;
                fa = s.up;
                if (kept_side == 1) fb *= 0.5;
                kept_side = 1;
            } else {
                out = s;
                fb = s.up;
                if (kept_side == -1) fa *= 0.5;
                kept_side = -1;
            }
        }
        // The walk replayed.
        const double first_step = sign * perigee_days;
        const bool replayed = replay_walk(first.t, first_step, walked[k], r.ends[k], [&](int, double p) {
            if (sign * (p - in.t) <= 0.0) return 1;
            if (sign * (p - out.t) >= 0.0) return 0;
            Sample s;
            if (!samples.at(p, s)) return -1;
            return s.up > 0.0 ? 1 : 0;
        });
        if (!replayed) return false;
    }

    // The times up in time order; `f` is the first time up.
    const std::vector<double> times = times_in_order(walked, first.t);
    const size_t f = walked[0].size();
    const size_t count = times.size();
    std::vector<Sample> at(count);
    std::vector<char> known(count, 0);
    // A time of the walk is up: a sample below says the altitude does not rise and fall.
    auto sample_at = [&](size_t i) {
        if (known[i]) return true;
        if (!samples.at(times[i], at[i]) || !(at[i].up > 0.0)) return false;
        known[i] = 1;
        return true;
    };

    // Highest: climb from the time nearest the highest sample.
    const Sample* guess = &first;
    for (const Sample& s : samples.known)
        if (s.up > guess->up && s.t >= times.front() && s.t <= times.back()) guess = &s;
    size_t best = static_cast<size_t>(std::lower_bound(times.begin(), times.end(), guess->t) - times.begin());
    if (best == count) best = count - 1;
    if (!sample_at(best)) return false;
    for (int n = 0; n < 1500; ++n) {
        if (best > 0) {
            if (!sample_at(best - 1)) return false;
            if (!(at[best - 1].up < at[best].up)) {
                --best;
                continue;
            }
        }
        if (best + 1 < count) {
            if (!sample_at(best + 1)) return false;
            if (at[best + 1].up > at[best].up) {
                ++best;
                continue;
            }
        }
        break;
    }
    if (best > 0 && best + 1 < count) {
        r.has_top = true;
        r.top[0] = at[best - 1];
        r.top[1] = at[best];
        r.top[2] = at[best + 1];
    }

    // Shadow states of every time up: between two samples that the bound shows steady,
    // every time has their state; elsewhere the middle time is sampled.
    std::vector<int> shadow(count, -1);
    auto settle = [&](size_t i, size_t j) { return settle_shadows(at, shadow, sample_at, i, j); };
    if (!settle(0, f) || !settle(f, count - 1)) return false;
    // The first change in walk order: the rise side from the first time out, then the set side.
    note_first_shadow_change(first, walked, times, shadow, r);
    r.brightest = 999.0;
    return true;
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
    const Sample* below = nullptr; // the last sample before `first` (down)
    bool found = false;
    for (double t = start_jd; t <= end_jd && !found;) {
        Sample s;
        if (!search.sample(t, s)) return -1;
        if (s.up > 0.0) {
            first = s;
            if (held > 0) below = &window[held - 1];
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
                for (const Sample& w : window)
                    if (w.t < top.t && (!below || w.t > below->t)) below = &w;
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

    double perigee_days = 1.0 / 1440.0;
    double no = 0.0, ao = 0.0;
    if (brouwer_mean_motion(elements, &no, &ao)) {
        const double height_km = (ao * (1.0 - elements.eccentricity) - 1.0) * kEarthRadiusKm;
        perigee_days = std::max(height_km * 0.001 / 1440.0, 1.0 / 1440.0);
    }
    pass[PASS_STEP] = perigee_days;

    int status = 0;
    Refinement r;
    if (!refine_by_brackets(search, first, below, perigee_days, r) && !refine_by_bounds(search, first, perigee_days, r) &&
        !refine_by_walk(search, first, perigee_days, r))
        return -1;
    // A set still up just before the rise found or just after the set found never went down
    // there: the walks stopped at their limits on a set that is always up (a geostationary
    // one), which has neither rise nor set.
    Sample before, after;
    if (!search.sample(r.ends[0] - kEdgeCheck, before) || !search.sample(r.ends[1] + kEdgeCheck, after)) return -1;
    if (before.up > 0.0 || after.up > 0.0) return -1;
    pass[PASS_RISE] = r.ends[0];
    pass[PASS_SET] = r.ends[1];
    pass[PASS_BRIGHTEST] = r.brightest;

    // The shadow transition: the state seen first and the order of the bracketing times
    // give the status; its time is found below.
    const int initial_shadow = first.shadow;
    const bool changed = r.changed;
    const double same_t = r.same_t, other_t = r.other_t;
    status = initial_shadow;
    if (changed) {
        const double lit_t = initial_shadow ? other_t : same_t, dark_t = initial_shadow ? same_t : other_t;
        status = lit_t < dark_t ? 2 : 3;
    }

    // Greatest altitude: the highest sample and its neighbours in time, then successive
    // parabolic interpolation.
    bool highest = false;
    if (r.has_top) {
        Sample a = r.top[0], b = r.top[1], c = r.top[2];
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

    pass[PASS_RISE_AZIMUTH] = search.azimuth(r.ends[0]);
    pass[PASS_SET_AZIMUTH] = search.azimuth(r.ends[1]);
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

void walk_satellite_passes(ChartState* chart, double from_jd, double end_jd, const TleElements& elements,
                           double standard_magnitude, double least_altitude,
                           const std::function<bool(const double pass[10], int status)>& take) {
    for (double t = from_jd - kOneHour; t < end_jd;) {
        double pass[10];
        const int status = find_satellite_pass(chart, t, end_jd, elements, pass, standard_magnitude, least_altitude);
        if (status < 0) return;
        t = pass[PASS_SET] + 0.5 * kOneHour;
        if (pass[PASS_SET] <= from_jd) continue;
        if (!take(pass, status)) return;
    }
}
