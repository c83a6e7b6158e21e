// The tables generator: the dispatch by table kind, the Moon day by day and the Red Spot
// transits (see tables.h).
#include "info/tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/chart/chart_time.h"
#include "engine/core/almanac_time.h"
#include "engine/core/engine_tables.h"
#include "engine/core/texts.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "info/body_remarks.h"
#include "info/moon_tables.h"
#include "engine/chart/object_kind.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "info/rise_transit_set.h"
#include "solar/almanac.h"
#include "solar/body_table.h"
#include "ephemkit/constants.h"

namespace {

// Runs the table that the chart's found object asks for: generate_table reads the kind and two
// arguments, calls one generator and then puts the chart back. The generators here and in the
// other table sources print into the remarks stream. The Moon table overwrites the chart's time
// and found object on its way, so it has to be reached through generate_table, which holds the
// saved copies. The Moon and Red Spot tables share a pattern: compute the body's apparent position
// for a time first, then read its state and turn vectors into its own axes.
constexpr int kJupiter = 5, kMoon = 10;
// The ".hee" lists of kind 10 for the arguments 5..11.
constexpr const char* kHeeLists[] = {"nearby", "globular", "common", "common", "messier", "add_mpc", "tle"};

// fmod keeps the sign of its argument, so negative results are lifted by a full turn: -30 degrees
// becomes 330.
double degrees_0_360(double radians) {
    double d = std::fmod(radians * kRadToDeg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Replaces the whole found object, so the table's kind and arguments are gone from the chart
// afterwards; generate_table has read them before.
void set_found_body(ChartState* chart, int body, double jd) {
    double place[2] = {0, 0};
    apparent_body_position(chart, body, jd, place);
    FoundObject& f = chart->found;
    f = FoundObject{};
    f.kind = kKindBody;
    f.number = body;
    f.ra = place[0];
    f.dec = place[1];
    std::snprintf(f.text, sizeof f.text, "%s", body_name(body) ? body_name(body) : "");
}

// Moves an event of the Moon on by whole lunar days until it lies at or after start, each
// time refined by the hour-angle correction (the Moon's rate, 346.9 degrees a day).
double next_moon_event(ChartState* chart, double t, double start, int mode) {
    constexpr double kAltitude = -0.8333;   // degrees: -0.014543828656868747 radians
    constexpr double kDaysPerDegree = 0.002882481048707962;
    // A time already at or after start is returned unchanged, so an event beyond the current day
    // waits for its own day. The search gives up after four lunar days.
    for (int guard = 0; t < start && guard < 4; ++guard) {
        // About 24 h 53 min, the mean time between two transits of the Moon.
        t += 1.0366300366300367;
        for (int step = 0; step < 10; ++step) {
            const double d = rise_set_correction(chart, t, kAltitude, mode);
            t += d * kDaysPerDegree;
            // A correction below 0.01 degrees is worth less than 0.00003 day, about 2.5 seconds.
            if (std::fabs(d) < 0.01) break;
        }
    }
    return t;
}

void print_moon_days(ChartState* chart, int days) {
    const double jd = chart->chart_jd;
    const double local = time_to_zone(chart, jd);
    // A chart time at midnight itself starts that day, whatever the rounding of the zone.
    double start = time_from_zone(chart, std::floor(local - 0.5 + 1e-5) + 0.5);
    double earth[2];
    apparent_body_position(chart, 3, start - 1, earth);
    set_found_body(chart, kMoon, start - 1);
    remarks_printf("%s", plain_text(1112));
    remarks_printf("%s", plain_text(1113));
    // The first events are computed for the day before the table, from the chart's time and found
    // object, so that next_moon_event can step forwards into the first day.
    chart->chart_jd = start - 1;
    RiseSetTimes first;
    const int status = compute_rise_transit_set(chart, &first, nullptr, nullptr);
    double rise = first.rise, set = first.set, transit = first.transit;
    // Without a rise and a set, the transit serves as the starting point for both, and a later day
    // can still find a real crossing.
    if (status == kNeverRises || status == kAlwaysUp) rise = set = transit;
    const int date_flags = (chart->time_format & ~0x7F0) | 0x400;
    for (int day = 0; day < days; ++day, start += 1.0) {
        char date[kFormatJdSize];
        // The date is taken at the middle of the day, well away from midnight, where a rounding
        // could give the neighbouring date.
        format_jd(date, time_to_zone(chart, start + 0.5), date_flags);
        remarks_printf("%s  ", date);
        rise = next_moon_event(chart, rise, start, 1);
        set = next_moon_event(chart, set, start, 0);
        transit = next_moon_event(chart, transit, start, 2);
        double at_transit[2];
        apparent_body_position(chart, kMoon, transit, at_transit);
        const int transit_chart = chart_number_for_link(at_transit, chart, transit, nullptr);
        // Rise and set less than 0.0001 day (about 9 seconds) apart are read as a day on which the
        // Moon does not cross the horizon.
        const bool no_crossing = std::fabs(rise - set) < 0.0001;
        // Rise and set take chart number 4 directly, as the Moon is then at the horizon; the
        // transit's number follows its computed position.
        const struct {
            double t;
            bool crossing;
            int chart_number;
        } events[] = {{rise, true, 4}, {transit, false, transit_chart}, {set, true, 4}};
        for (const auto& e : events) {
            // Events follow each other by more than a day, so now and then a day has no rise,
            // transit or set. The dashes fill the same width as a time and keep the columns
            // aligned.
            if (e.t >= start + 1 || (e.crossing && no_crossing)) {
                remarks_printf("  --:--");
                continue;
            }
            char clock[16];
            format_time_of_day(time_to_zone(chart, e.t), clock);
            // Cuts the seconds off, so 06:24:31 is shown as 06:24.
            clock[5] = 0;
            remarks_printf("  ^%s//ch%d;j%.4lf;gp10^", clock, e.chart_number, e.t);
        }
        // Librations and the colongitude at the start of the day.
        double place[2];
        // The state read next has to belong to the start of the day, while the last position
        // computed was that of the transit.
        apparent_body_position(chart, kMoon, start, place);
        const BodyState* moon = body_state(kMoon);
        double earth[3] = {0, 0, 0};
        observer_heliocentric_position(chart, earth);
        double m[3][3];
        // The orientation is taken for the moment the light left the Moon. On failure the row ends
        // without these columns.
        if (!moon || body_orientation_matrix(kMoon, 0, start - moon->distance * kLightTimeAuDays, m) != 0) {
            remarks_printf("\n");
            continue;
        }
        double to_sun[3], to_earth[3];
        for (int k = 0; k < 3; ++k) {
            // The positions are heliocentric, so the vector from the Moon to the Sun is the Moon's
            // position reversed.
            to_sun[k] = -moon->position[k];
            to_earth[k] = earth[k] - moon->position[k];
        }
        double s[3], e[3];
        rotate_by_matrix(m, to_sun, s);
        rotate_by_matrix(m, to_earth, e);
        const double ns = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
        const double ne = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        const double q = e[1] / ne, r = e[2] / ne, l = s[0] / ns, mm = s[1] / ns;
        // The colongitude is 90 degrees less the Sun's selenographic east longitude
        // atan2(m, l), that is atan2(l, m).
        remarks_printf("  %4.1lf %5.1lf", std::sqrt(q * q + r * r) * kRadToDeg, degrees_0_360(std::atan2(q, r)));
        remarks_printf(" %6.2lf\n", degrees_0_360(std::atan2(l, mm)) + 0.004);
    }
}

void print_red_spot_transits(ChartState* chart, double days) {
    remarks_printf("%s", plain_text(1114));
    double t = chart->chart_jd;
    const double end = t + days;
    for (int step = 0; t < end && step < 100000; ++step) {
        // NaN means that there is no longitude for the spot, and the table ends after its heading.
        const double g = grs_longitude(t);
        if (std::isnan(g)) return;
        double place[2];
        apparent_body_position(chart, kJupiter, t, place);
        const BodyState* s = body_state(kJupiter);
        double m[3][3];
        // Light takes about 42 minutes for 5 AU, in which Jupiter turns some 25 degrees, so the
        // matrix must be that of the earlier moment.
        if (!s || body_orientation_matrix(kJupiter, 2, t - s->distance * kLightTimeAuDays, m) != 0) return;
        double v[3];
        rotate_by_matrix(m, s->observer_vector, v);
        // The System II meridian facing the observer (a west longitude) and the spot's
        // distance from it, counted in the direction the planet turns.
        const double c = -std::atan2(-v[1], -v[0]);
        double d = g / kRadToDeg - c;
        // The first step goes to the next transit, 0 to 360 degrees ahead. Later steps start at a
        // transit, where d is near zero on either side, so a whole turn is added to the small
        // remainder; this corrects each step's error instead of letting it grow.
        if (step == 0)
            d -= 2 * kPi * std::floor(d / (2 * kPi));
        else
            d = std::remainder(d, 2 * kPi) + 2 * kPi;
        // Days per radian of System II: a full turn is 0.41367 day, about 9 h 55.7 min, and a spot
        // 60 degrees ahead arrives after about 99 minutes.
        t += d * 0.06583678572521438;
        if (t >= end) break;
        char when[kRoundedTimeSize];
        format_time_rounded(when, chart, t);
        double at[2];
        apparent_body_position(chart, kJupiter, t, at);
        remarks_printf("^%s//ch%d;j%.4lf;gp5^\n", when, chart_number_for_link(at, chart, t, nullptr), t);
    }
}

void print_named_lists(ChartState* chart, int a) {
    if (a <= 2) {
        print_planet_arrangement(chart, a);
    } else if (a == 3) {
        print_constellation_list(chart);
    } else if (a == 4) {
        print_common_star_names(chart);
    } else if (a >= 5 && a < 5 + static_cast<int>(sizeof kHeeLists / sizeof kHeeLists[0])) {
        print_hee_list(chart, kHeeLists[a - 5]);
    }
}

} // namespace

void generate_table(ChartState* chart) {
    const FoundObject saved_found = chart->found;
    const double saved_jd = chart->chart_jd;
    const int kind = saved_found.sub_kind, a = saved_found.extra[0], b = saved_found.extra[1];
    const double jd = chart->chart_jd;
    remarks_printf("!");
    switch (kind) {
    case 1: print_moon_days(chart, a); break;
    case 2: list_moon_phases(chart, jd, a); break;
    case 3: write_moon_apsides_list(chart, jd, a); break;
    case 4: list_lunar_eclipses(chart, jd, a * 0.05); break;
    // A second argument of 0 adds 0x10 to the list flags, here and for kind 6.
    case 5: list_object_table(chart, a, 3 | (b == 0 ? 0x10 : 0)); break;
    case 6:
        if (b == 2)
            list_dated_objects(chart, a, 2);
        else
            list_object_table(chart, a, 2 | (b == 0 ? 0x10 : 0));
        break;
    case 7: list_galilean_events(chart, jd, a); break;
    case 8: print_red_spot_transits(chart, a); break;
    // The first argument counts twentieths of a year, so 20 covers one year. Starting a day early
    // includes an eclipse of the last 24 hours.
    case 9: list_solar_eclipses(chart, jd - 1, a * 0.05); break;
    case 10: print_named_lists(chart, a); break;
    default: break;
    }
    // A table leaves the chart as it found it.
    chart->chart_jd = saved_jd;
    chart->found = saved_found;
    forget_body_times();
}
