// Rise, transit and set of the found object (see rise_transit_set.h).
#include "info/rise_transit_set.h"

#include <cmath>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "solar/body_table.h"
#include "ephemkit/ephemkit.h"
#include "engine/chart/object_kind.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

static double cos_hour_angle_at_altitude(double h0, double latitude, double declination);

namespace {

constexpr int kSun = 0, kMoon = 10;
constexpr double kHalfSecond = 0.5 / 86400.0;
constexpr int kMaxSteps = 12;

RiseSetTimes last_times;
const KeptState kept_state("rise and set times", KeptState::Memory, [] { last_times = RiseSetTimes{}; });

int found_body(const ChartState* chart) {
    return chart->found.kind == kKindBody ? chart->found.number : -1;
}

// The found object's place of date at jd (engine pair): a body from the body table, anything
// else from its J2000 position, each through the apparent place of the chart's observer.
void place_of_date(ChartState* chart, double jd, double out[2]) {
    double j2000[2] = {chart->found.ra, chart->found.dec};
    const int body = found_body(chart);
    if (body >= 0 && body < kBodyTableSize) apparent_body_position(chart, body, jd, j2000);
    double mean[2];
    apparent_place(chart, out, mean, j2000, jd);
}

// True hour angle (radians, -pi..pi) of a place of date at jd.
double hour_angle(const ChartState* chart, const double place[2], double jd) {
    return wrap_angle(sidereal_angle(jd) - chart->site_longitude + place[0]);
}

// Hour angle (degrees) at which the place reaches altitude h0; NaN when it never does.
double target_hour_angle(const ChartState* chart, const double place[2], double h0, int mode) {
    if (mode == 2) return 0.0;
    const double c = cos_hour_angle_at_altitude(h0 * kDegToRad, chart->site_latitude, place[1]);
    if (!(c > -1.0 && c < 1.0)) return NAN;
    const double h = std::acos(c) / kDegToRad;
    return mode == 1 ? -h : h;
}

// Moves *t to the time the object reaches the hour angle of mode (rise 1, set 0, transit 2)
// at altitude h0 (degrees), each step from the place at the time reached, until two steps
// agree within half a second (at most kMaxSteps). False when at some step the place never
// reaches h0 (the body stays above or below it), or the steps do not settle.
bool refine_event(ChartState* chart, double* t, double h0, int mode, double rate) {
    for (int i = 0; i < kMaxSteps; ++i) {
        double place[2];
        place_of_date(chart, *t, place);
        const double wanted = target_hour_angle(chart, place, h0, mode);
        if (std::isnan(wanted)) return false;
        const double step = std::remainder(wanted - hour_angle(chart, place, *t) / kDegToRad, 360.0) / rate;
        *t += step;
        if (std::fabs(step) < kHalfSecond) return true;
    }
    return false;
}

// Rise and set around a transit at altitude h0 (degrees), first from the place at the
// transit; false (both 0) unless both crossings are found.
bool crossings(ChartState* chart, double transit, const double place[2], double h0, double rate,
               double* rise, double* set) {
    *rise = *set = 0.0;
    const double c = cos_hour_angle_at_altitude(h0 * kDegToRad, chart->site_latitude, place[1]);
    if (!(c > -1.0 && c < 1.0)) return false;
    const double h = std::acos(c) / kDegToRad;
    double r = transit - h / rate, s = transit + h / rate;
    if (!refine_event(chart, &r, h0, 1, rate) || !refine_event(chart, &s, h0, 0, rate)) return false;
    *rise = r;
    *set = s;
    return true;
}

// Altitude (degrees) of the found object's place at jd.
double altitude_at(ChartState* chart, double jd) {
    double place[2];
    place_of_date(chart, jd, place);
    const double sin_h = std::sin(chart->site_latitude) * std::sin(place[1]) +
                         std::cos(chart->site_latitude) * std::cos(place[1]) * std::cos(hour_angle(chart, place, jd));
    return std::asin(std::fmax(-1.0, std::fmin(1.0, sin_h))) / kDegToRad;
}

// The time between a and b at which the altitude passes h0, by bisection to half a second;
// 0 when the altitudes at a and b lie on the same side of h0. It finds the one crossing of
// a side of the day that the estimate from the place at the transit misses: the Sun's
// declination moves a few tenths of a degree between the transit and the low point, so on
// the first and last days of the midnight sun, and where the Sun goes only just below a
// twilight's depth, the place at the transit says it never gets there.
double crossing_between(ChartState* chart, double a, double b, double h0) {
    double fa = altitude_at(chart, a) - h0;
    const double fb = altitude_at(chart, b) - h0;
    if (!(fa * fb < 0.0)) return 0.0;
    while (std::fabs(b - a) > kHalfSecond) {
        const double m = 0.5 * (a + b), fm = altitude_at(chart, m) - h0;
        if ((fm < 0.0) == (fa < 0.0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return 0.5 * (a + b);
}

// The Sun's rise and set at h0 on the day of the transit: each from the place at the
// transit, else searched between the low point and the transit on its side of the day (the
// other one 0). False when neither is found.
bool sun_crossings(ChartState* chart, double transit, const double place[2], double h0, double rate,
                   double* rise, double* set) {
    if (crossings(chart, transit, place, h0, rate, rise, set)) return true;
    const double half_day = 180.0 / rate;
    *rise = crossing_between(chart, transit - half_day, transit, h0);
    *set = crossing_between(chart, transit, transit + half_day, h0);
    return *rise != 0.0 || *set != 0.0;
}

} // namespace

// (sin h0 - sin latitude sin declination) / (cos latitude cos declination), all in radians:
// the cosine of the hour angle at which a body of that declination has the altitude h0.
static double cos_hour_angle_at_altitude(double h0, double latitude, double declination) {
    return (std::sin(h0) - std::sin(latitude) * std::sin(declination)) /
           (std::cos(latitude) * std::cos(declination));
}

double rise_set_correction(ChartState* chart, double jd, double h0, int mode) {
    double place[2];
    place_of_date(chart, jd, place);
    const double wanted = target_hour_angle(chart, place, h0, mode);
    if (std::isnan(wanted)) return 0.0;
    double d = wanted - hour_angle(chart, place, jd) / kDegToRad;
    d = std::remainder(d, 360.0);
    return d;
}

RiseSetTimes& last_rise_set_times() {
    return last_times;
}

int compute_rise_transit_set(ChartState* chart, RiseSetTimes* times, double horizontal[2],
                             double equatorial[2]) {
    RiseSetTimes result;
    const int kind = chart->found.kind;
    if (chart->observer_body != 3 || is_overlay_kind(kind) || chart->geocentric) {
        last_times = result;
        if (times) *times = result;
        return kRiseSetNotComputed;
    }
    const double jd = chart->chart_jd;
    double place[2];
    place_of_date(chart, jd, place);
    if (equatorial) {
        equatorial[0] = place[0];
        equatorial[1] = place[1];
    }
    if (horizontal) equatorial_to_altaz(place, horizontal, chart, jd, nullptr);

    const int body = found_body(chart);
    double h0 = horizon_altitude(chart) / kDegToRad;
    double rate = 360.985647; // degrees of hour angle per day
    if (body == kSun) {
        h0 -= 0.25;
        rate = 360.0;
    } else if (body == kMoon) {
        h0 -= 0.25;
        rate = 346.92335633853975;
    }
    // The transit nearest the chart time; whether the object rises and sets is decided by
    // the place there (the Moon's declination moves up to 7 degrees a day).
    result.transit = jd - hour_angle(chart, place, jd) / kDegToRad / rate;
    refine_event(chart, &result.transit, h0, 2, rate);
    double at_transit[2];
    place_of_date(chart, result.transit, at_transit);
    const double c = cos_hour_angle_at_altitude(h0 * kDegToRad, chart->site_latitude, at_transit[1]);
    int status = kRiseSetValid;
    if (c >= 1.0)
        status = kNeverRises;
    else if (body == kSun) {
        if (!sun_crossings(chart, result.transit, at_transit, h0, rate, &result.rise, &result.set))
            status = kAlwaysUp;
    } else if (c <= -1.0 || !crossings(chart, result.transit, at_transit, h0, rate, &result.rise, &result.set))
        status = kAlwaysUp; // above h0 at the transit and no crossing around it
    if (body == kSun) {
        for (int i = 0; i < 3; ++i) {
            const double depth = -6.0 * (i + 1);
            sun_crossings(chart, result.transit, at_transit, depth, rate, &result.twilight[i][0],
                          &result.twilight[i][1]);
        }
    }
    last_times = result;
    if (times) *times = result;
    return status;
}
