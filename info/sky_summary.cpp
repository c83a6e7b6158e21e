// The sky summary of the chart's time and place (object kind 20001), or a solar eclipse's
// central-line table and Besselian elements when the chart holds them.
#include "info/moon_tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "layers/site_texts.h"
#include "layers/sky_brightness_inputs.h"
#include "engine/chart/chart_time.h"
#include "engine/core/almanac_time.h"
#include "engine/core/config.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "info/body_remarks.h"
#include "engine/chart/object_kind.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "info/tables.h"
#include "solar/almanac.h"
#include "solar/body_table.h"
#include "solar/eclipses.h"
#include "solar/satellite_state.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// The chart centre as a J2000 engine pair, whatever frame the chart is drawn in.
void chart_centre(const ChartState* chart, double out[2]) {
    // A frame outside 1 to 4 is taken as J2000 already, and the pair is passed on unchanged.
    const double c[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    if (chart->frame >= 1 && chart->frame <= 4)
        convert_frame(chart, out, c, -(chart->frame + 1));
    else {
        out[0] = c[0];
        out[1] = c[1];
    }
}

// Prints the sky brightness at the chart centre and then the field rotation there. If the inputs
// cannot be filled, both parts are left out.
void print_sky_brightness(ChartState* chart) {
    const char* photometry = get_config("PHOTOMETRY");
    SkyBrightness r{};
    double w[15];
    // r is filled as a plain run of doubles, so the order of its leading fields matters to the
    // filler. The code below takes w as a 3x3 horizon matrix in its first nine values, the Sun's
    // direction at 9 and the Moon's at 12.
    if (fill_sky_brightness_inputs(chart, reinterpret_cast<double*>(&r), w) != 0) return;
    prepare_sky_brightness(&r);
    double centre[2], v[3], h[3];
    chart_centre(chart, centre);
    // The engine pair holds minus the right ascension, so the sign is turned back before the
    // vector is built.
    unit_vector_from_angles(-centre[0], centre[1], v);
    double m[3][3];
    std::memcpy(m, w, sizeof m);
    horizon_vector(m, v, h);
    auto angle = [](const double a[3], const double b[3]) {
        return arc_cosine(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    };
    // The third component of a horizon vector points to the zenith, so its arc cosine is the
    // zenith distance.
    r.zenith = arc_cosine(h[2]);
    r.moon_distance = angle(h, w + 12);
    r.sun_distance = angle(h, w + 9);
    // A chart centre at or below the horizon gets no brightness, but the rotation below is still
    // printed.
    if (r.zenith < kPi / 2) {
        compute_sky_brightness(&r);
        sky_brightness_step(&r);
        const double value = sky_brightness_value(&r);
        // Values outside -23 to 15 are not printed, nor is the band table that depends on them.
        if (value > -23 && value < 15) {
            remarks_printf(format_text(1299, "%lf"), value);
            if (photometry && static_cast<unsigned char>(photometry[0]) > ' ') {
                remarks_printf("%s", plain_text(1311));
                static const char bands[] = "UBVRI";
                for (int k = 0; k < 5; ++k)
                    remarks_printf("   %c:%13lg %8.2lf\n", bands[k], r.brightness[k], r.magnitude[k]);
            }
        }
    }
    // The field rotation of an alt-azimuth mount at the chart centre, over two seconds.
    double place[2], mean[2];
    apparent_place(chart, place, mean, centre, chart->chart_jd);
    auto parallactic_at = [&](double jd) {
        double horizon[2];
        equatorial_to_horizon(horizon, place, jd, chart->site_longitude, chart->site_latitude);
        return parallactic_angle(chart->site_latitude, place[1], horizon[1], horizon[0]);
    };
    const double after = parallactic_at(chart->chart_jd + 1.0 / 86400);
    double before = parallactic_at(chart->chart_jd - 1.0 / 86400);
    // Brings the earlier angle within half a turn of the later one. With after = -179.9 and before
    // = 179.9 degrees, before becomes -180.1, so the difference is 0.2 degree and the mean -180.0.
    before = after + std::remainder(before - after, 2 * kPi);
    // Radians over two seconds become degrees a minute: 30 such spans in a minute times 57.29578
    // gives the factor.
    remarks_printf(format_text(1300, "%lf"), (after - before) * 1718.8733853924698);
    remarks_printf("^%s^: %.1lf\n", plain_text(1542), (after + before) / 2 * kRadToDeg);
}

// Prints mean longitude minus the Sun's right ascension as a clock difference. sun_component is
// added, so it has to arrive already negated, as list_planet_table returns it for body 0.
void print_equation_of_time(double jd, double sun_component) {
    const double dt = delta_t(jd);
    const double t = (jd - kJ2000) / kDaysPerJulianCentury + dt * 3.168808781402895e-10;
    const double dpsi = nutation(t);
    const double l0 = sun_mean_longitude(t);
    // The last term is the nutation in arc-seconds, turned into radians and projected on the
    // equator. The remainder keeps the result within half a turn, so a Sun near 0h does not give
    // nearly 24 hours.
    const double e = std::remainder(l0 - 9.980316261679174e-05 + sun_component + 4.448049168896526e-06 * dpsi, 2 * kPi);
    // n counts tenths of a second of time. For e = 0.01 it is 1375, which prints as 2 minutes, 17
    // seconds and 5 tenths.
    const long n = static_cast<long>(std::floor(e * 137509.87083139757 + 0.5));
    const long a = n < 0 ? -n : n;
    // The sign gets its own %c because a difference of less than a minute has 0 minutes, and an
    // integer zero cannot show a minus. A text that does not have the expected fields after the
    // change is not printed.
    const std::string format = replace_all_of(format_text(943, "%ld%ld%ld"), "%ld:", "%c%ld:");
    if (text_format_matches(format.c_str(), "%c%ld%ld%ld"))
        remarks_printf(format.c_str(), n > 0 ? '+' : '-', a / 600, (a / 10) % 60, a % 10);
}

} // namespace

// The central-line table and the Besselian elements of the chart's solar eclipse. Returns 0.
static int print_besselian_elements(ChartState* chart) {
    if (!chart->besselian) return 0;
    const BesselianElements& e = *chart->besselian;
    const double t0 = e.t0;
    // The table step in days: the chart's mark interval, or 5 minutes when that is zero.
    const double s = chart->eclipse_mark_minutes != 0 ? chart->eclipse_mark_minutes / 1440.0 : 0.003472222222222222;
    double dt = s;
    // Doubles dt until the shadow axis misses the Earth at t0 - dt, which gives a start before the
    // central line. With a 5 minute step and an axis that still hits at 80 minutes but misses at
    // 160, dt ends at 160. If it misses at the first step, dt stays equal to s and no table
    // follows.
    for (int k = 0; k < 40 && shadow_axis_ground_point(e, t0 - dt, nullptr, nullptr) == 0; ++k) dt *= 2;
    char text[kFormatJdSize];
    format_jd(text, t0, chart->time_format);
    remarks_printf(format_text(1301, "%s"), text);
    remarks_printf("!\n");
    // A central line only when the shadow axis meets the Earth; a non-central eclipse still
    // gets its elements.
    if (dt != s) {
        remarks_printf("%s", plain_text(1302));
        // Rounds the start down to a whole multiple of the step, so the rows fall on even clock
        // times, then moves forward to the first row where the axis meets the Earth.
        double t = std::floor((t0 - dt) / s) * s;
        while (t < t0 && shadow_axis_ground_point(e, t, nullptr, nullptr) != 0) t += s;
        double longitude = 0, latitude = 0;
        // The table ends at the first step where the axis has left the Earth; the guard bounds the
        // number of rows.
        for (int guard = 0; guard < 10000 && shadow_axis_ground_point(e, t, &longitude, &latitude) == 0; ++guard) {
            EclipseCircumstances c{};
            c.longitude = longitude;
            c.latitude = latitude;
            const int n = eclipse_local_circumstances(e, &c);
            double sv[3];
            sun_unit_vector(t, sv, 0);
            // The ground longitude is added here, so it counts east positive, unlike the site
            // longitude.
            const double h = sidereal_angle(t) + longitude;
            const double altitude =
                std::asin((std::cos(h) * sv[0] + std::sin(h) * sv[1]) * std::cos(latitude) + std::sin(latitude) * sv[2]);
            char when[kFormatJdSize], lon[kFormatTextSize], lat[kFormatTextSize];
            format_jd(when, t, 16384);
            format_angle_flags(lon, longitude * kRadToDeg, chart->place_format, kArcsecToRad * 10, 0);
            format_angle_flags(lat, latitude * kRadToDeg, chart->place_format, kArcsecToRad * 10, 1);
            // With four contacts the central phase lies between the middle two; otherwise the
            // first two are used. The result is in seconds.
            const double duration = (n == 4 ? c.contacts[2] - c.contacts[1] : c.contacts[1] - c.contacts[0]) * 86400;
            remarks_printf("%s %s  %s %7.1lf %5.1lf %5.1lf\n", when, lon, lat, duration,
                           std::asin(std::fmax(-1.0, std::fmin(1.0, c.visibility))) * kRadToDeg, altitude * kRadToDeg);
            t += s;
        }
    }
    if (!(chart->catalogue_bits & kCatalogueNoBesselianElements)) {
        remarks_printf("\nBesselian elements:\n");
        static const char* const names[] = {"X", "Y", "d", "M", "L1", "L2", "f1", "f2"};
        const BesselianCubic* cubics[] = {&e.x, &e.y, &e.d, &e.mu, &e.l1, &e.l2, &e.tan_f1, &e.tan_f2};
        for (int q = 0; q < 8; ++q) {
            remarks_printf("\n%-4s", names[q]);
            // d and M are angles and are shown in degrees, all their coefficients alike. The f1
            // and f2 rows hold the tangents of the angles.
            const double factor = q == 2 || q == 3 ? kRadToDeg : 1.0;
            for (int k = 0; k < 4; ++k) remarks_printf("%15.7lf", cubics[q]->c[k] * factor);
        }
        remarks_printf("\n");
    }
    return 0;
}

int print_sky_summary(ChartState* chart) {
    if (chart->besselian) return print_besselian_elements(chart);
    const double jd = chart->chart_jd;
    compute_all_bodies(chart, jd);
    const bool on_earth = chart->observer_body == 3;
    const bool geocentric = chart->geocentric != 0;

    char date[kFormatJdSize], julian[64];
    format_jd(date, time_to_zone(chart, jd), chart->time_format);
    std::string line = date;
    // zone_name may fill its array without a closing zero, hence the bounded length.
    const std::string zone(chart->zone_name, strnlen(chart->zone_name, sizeof chart->zone_name));
    if (!zone.empty()) line += " " + zone;
    std::snprintf(julian, sizeof julian, format_text(174, "%lf"), jd);
    line += std::string(" (") + julian + ")";
    remarks_printf(format_text(1059, "%s"), line.c_str());
    if (geocentric) {
        remarks_printf("%s\n", plain_text(1124));
    } else {
        for (int k = 0; k < 3; ++k) {
            // The bare site values of the menu's longitude, latitude and height items.
            char item[256] = {};
            finish_menu_label(item, sizeof item,
                              k == 2 ? site_height_text(chart, "%.0lf")
                                     : site_angle_text(chart, k == 1));
            std::string caption = plain_text(1292 + k);
            caption = replace_all_of(caption, "&", ""); // the texts are also dialog labels
            remarks_printf("%s %s\n", caption.c_str(), item);
        }
    }

    remarks_printf("!\n%47s%s\n", "", plain_text(1662));
    // The Sun's row returns the value that print_equation_of_time needs further down.
    const double sun_component = list_planet_table(chart, 0, 0);
    for (int b = 1; b <= 10; ++b) list_planet_table(chart, b, 0);
    if (!(chart->quickinfo[0] & 2)) {
        // Satellites are grouped by their planet, and the blank line is printed only before a
        // group that has a row. The body the observer stands on is left out.
        for (int planet = 4; planet <= 9; ++planet) {
            bool first = true;
            for (int b = 11; b < kBodyTableSize; ++b) {
                if (body_primary(b) != planet || b == chart->observer_body) continue;
                if (first) remarks_printf("\n");
                first = false;
                list_planet_table(chart, b, 0);
            }
        }
    }
    remarks_printf("\n");

    if (on_earth && !geocentric) print_sky_brightness(chart);
    // list_moon_phases runs while the arguments are evaluated, so whatever it prints comes before
    // text 1042.
    if (chart->quickinfo[3] != 0) remarks_printf(format_text(1042, "%lf"), list_moon_phases(chart, jd, chart->quickinfo[3]));
    if (on_earth) {
        write_moon_apsides_list(chart, jd, 4);
        remarks_printf("\n");
    }
    // Sidereal time: Greenwich, then local (the site longitude is stored west positive).
    const double g = sidereal_angle(jd) / (2 * kPi) + 0.5;
    char clock[16];
    format_time_of_day(g, clock);
    remarks_printf(format_text(932, "%s"), clock);
    if (on_earth && !geocentric) {
        // A site 90 degrees west has 0.25 turn subtracted, so its sidereal clock is 6 hours behind
        // Greenwich.
        format_time_of_day(g - chart->site_longitude / (2 * kPi), clock);
        remarks_printf(format_text(933, "%s"), clock);
    }
    remarks_printf(format_text(940, "%lf"), delta_t(jd));
    if (on_earth) {
        print_equation_of_time(jd, sun_component);
        if (!geocentric) print_twilights_and_seasons(chart, 3);
    }
    if (chart->quickinfo[2] != 0) list_object_table(chart, chart->quickinfo[2], 19);
    if (chart->quickinfo[1] != 0) list_object_table(chart, chart->quickinfo[1], 18);
    if (chart->quickinfo[4] != 0) list_galilean_events(chart, jd, chart->quickinfo[4]);
    // The half day moves the change of day number from noon to midnight.
    if (chart->quickinfo[0] & 4) write_calendar_listing(static_cast<long>(std::floor(jd + 0.5)));
    // The summary leaves no object selected on the chart.
    chart->found.kind = kKindNothing;
    return 0;
}
