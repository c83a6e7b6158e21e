// The Sun's twilight lines and the equinoxes and solstices, the chart number of a link, and
// the time-of-day text (see body_remarks.h).
#include "info/body_remarks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "engine/core/almanac_time.h"
#include "ephemkit/ephemkit.h"
#include "engine/chart/object_kind.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "info/rise_transit_set.h"
#include "solar/body_sources.h"
#include "solar/body_table.h"
#include "ephemkit/constants.h"

namespace {

// The Sun's twilight times of the chart's date, computed with the Sun as the found object.
RiseSetTimes sun_times(ChartState* chart) {
    const FoundObject saved = chart->found;
    chart->found = FoundObject{};
    chart->found.kind = kKindBody;
    chart->found.number = 0;
    double place[2] = {0, 0};
    apparent_body_position(chart, 0, chart->chart_jd, place);
    chart->found.ra = place[0];
    chart->found.dec = place[1];
    RiseSetTimes times;
    compute_rise_transit_set(chart, &times, nullptr, nullptr);
    chart->found = saved;
    return times;
}

void print_twilights(ChartState* chart) {
    const RiseSetTimes times = sun_times(chart);
    bool first = true;
    for (int r = 0; r < 3; ++r) {
        const double morning = times.twilight[r][0], evening = times.twilight[r][1];
        if (morning == 0.0 || evening == 0.0) continue;
        std::string links[2];
        const double at[2] = {morning, evening};
        for (int i = 0; i < 2; ++i) {
            char when[kFormatJdSize], link[160];
            // format_jd rounds to the minute it shows: no half minute is added.
            format_jd(when, time_to_zone(chart, at[i]), 16640);
            std::snprintf(link, sizeof link, "^%s//j%.4lf;gp0^", when, at[i]);
            links[i] = link;
        }
        const unsigned char zone = static_cast<unsigned char>(chart->zone_name[0]);
        if (zone < 128 && zone != 0)
            links[1] += " " + std::string(chart->zone_name, strnlen(chart->zone_name, sizeof chart->zone_name));
        if (first) remarks_printf("%s", plain_text(733));
        first = false;
        remarks_printf(format_text(730 + r, "%s%s"), links[0].c_str(), links[1].c_str());
    }
}

// The Earth's heliocentric longitude and radius of the ecliptic and equinox of date at T
// (Julian centuries of TT): the full series when installed, else the truncated one.
void earth_longitude_radius(double t, double* longitude, double* radius) {
    double out[3];
    if (vsop_full_evaluate(full_series(), 3, out, t) == 0) {
        *longitude = out[0];
        *radius = out[2];
        return;
    }
    const void* block = series_block();
    *longitude = vsop_coordinate(block, 3, 0, t, 0);
    *radius = vsop_coordinate(block, 3, 2, t, 0);
}

void print_seasons(ChartState* chart) {
    const double jd0 = chart->chart_jd;
    double lambda = 0, radius = 1;
    earth_longitude_radius((jd0 + delta_t(jd0) / 86400.0 - kJ2000) / kDaysPerJulianCentury, &lambda, &radius);
    if (radius == 0.0) return;
    const long q = static_cast<long>(std::floor(lambda * 0.6366197723675814));
    remarks_printf("\n");
    for (int i = 0; i < 4; ++i) {
        const long n = q + i - 1;
        const double target = n * kPi / 2;
        double t = jd0, difference = std::remainder(target - lambda, 2 * kPi);
        for (int step = 0; step < 30; ++step) {
            t += 58.131342964314776 * difference;
            const double tc = (t - kJ2000) * 0.000027378507871321012;
            double longitude = 0, r = 1;
            earth_longitude_radius(tc, &longitude, &r);
            const double apparent = longitude + kArcsecToRad * nutation(tc) - 0.00009933735363198169 / r;
            difference = std::remainder(target - apparent, 2 * kPi);
            if (std::fabs(difference) <= 1e-10) break;
        }
        // format_time_rounded rounds to the minute: the moment itself, with no half minute.
        const double when = t - delta_t(t) / 86400.0;
        const long shift = chart->site_latitude < 0 ? 2 : 0;
        const int text = 786 + static_cast<int>(((n + 16 + shift) % 4 + 4) % 4);
        char rounded[kFormatJdSize], link[160];
        format_time_rounded(rounded, chart, when);
        std::snprintf(link, sizeof link, "^%s//j%.4lf;gp0^", rounded, when);
        remarks_printf(format_text(text, "%s"), link);
    }
}

} // namespace

int print_twilights_and_seasons(ChartState* chart, int flags) {
    if (flags & 1) print_twilights(chart);
    remarks_printf("\n");
    if (flags & 2) print_seasons(chart);
    remarks_printf("\n");
    return 0;
}

int chart_number_for_link(const double position[2], ChartState* chart, double jd, double horizon[2]) {
    if (chart->geocentric) {
        if (horizon) horizon[0] = horizon[1] = 0.0;
        return 3;
    }
    // The J2000 place turned into the observer's horizon at jd (no refraction: the bounds
    // are coarse).
    double m[3][3], h[2];
    horizon_matrix(chart, jd, m);
    const double library[2] = {-position[0], position[1]};
    transform_by_matrix(m, h, library, 1);
    h[0] = -h[0];
    if (horizon) {
        horizon[0] = h[0];
        horizon[1] = h[1];
    }
    return h[1] > 0.17453292519943295 ? 5 : h[1] > 0 ? 4 : 3;
}

void format_time_of_day(double jd, char* out) {
    const double x = jd + 0.5;
    const unsigned long s = static_cast<unsigned long>((x - std::floor(x)) * 86400.0 + 0.5);
    const unsigned h = static_cast<unsigned>((s / 3600) % 24), m = static_cast<unsigned>((s / 60) % 60),
                   sec = static_cast<unsigned>(s % 60);
    std::snprintf(out, 9, "%02u:%02u:%02u", h, m, sec);
}
