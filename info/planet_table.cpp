// Rows of the planet table (the sky summary and the planet arrangement) and the object tables
// of the comet and asteroid lists (see tables.h).
#include "info/tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "catalogs/constellation_lookup.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_tables.h"
#include "engine/core/format.h"
#include "engine/core/markup_data.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "info/body_remarks.h"
#include "engine/chart/object_kind.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "info/rise_transit_set.h"
#include "solar/body_table.h"
#include "solar/comet_layer.h"
#include "solar/planet_discs.h"
#include "ephemkit/constants.h"

namespace {

// In radians, like the engine's positions; the tolerance given to the formatters for the table
// rows.
constexpr double kOneArcsecond = 4.848136811095359e-06;

// Right ascension and declination texts of an engine pair in the chart's position format.
void position_texts(const ChartState* chart, const double pair[2], double tolerance, char ra[kFormatTextSize],
                    char dec[kFormatTextSize]) {
    // The pair is in radians and the formatters take degrees. The right ascension goes in with its
    // stored sign.
    format_ra(ra, pair[0] * kRadToDeg, chart->position_format, tolerance);
    format_angle(dec, pair[1] * kRadToDeg, chart->position_format, tolerance);
}

std::string body_label(int body) {
    // A body without a name gets an empty label instead of passing null on.
    const char* name = body_name(body);
    return markup_data(name ? name : "");
}

} // namespace

// Prints one row for body i. The return value matters only for the Sun (i = 0), where it is the
// apparent right ascension; the other bodies return 0.0. For a body listed by position,
// chart->found is overwritten with that body and stays so afterwards.
double list_planet_table(ChartState* chart, int i, int arrangement) {
    if (i == chart->observer_body || i < 0 || i >= kBodyTableSize) return 0.0;
    const double jd = chart->chart_jd;
    double place[2];
    apparent_body_position(chart, i, jd, place);
    const double magnitude = planet_magnitude(chart, jd, i);
    apparent_body_position(chart, i, jd, place);
    const int chart_number = chart_number_for_link(place, chart, jd, nullptr);
    // Only the printed coordinates are precessed to the chart's epoch. The chart number, the
    // constellation and the found object keep using `place`, which is for 2000.0.
    double of_epoch[2];
    precess_position(of_epoch, place, 2000.0, chart_epoch_year(chart));
    const std::string name = body_label(i);
    char row[600];
    const int primary = body_primary(i);
    // Bodies below 10 and satellites of the observer's own body are listed by position; satellites
    // of other planets go to the offset branch.
    if (i < 10 || primary == chart->observer_body) {
        char ra[kFormatTextSize], dec[kFormatTextSize], constellation[4];
        position_texts(chart, of_epoch, kOneArcsecond, ra, dec);
        constellation_abbrev_at(place, constellation);
        // Between the carets, the part before "//" is the visible label and the rest its link:
        // body 4 on chart 12 gets "//ch12;gp04".
        std::snprintf(row, sizeof row, "^%-15s//ch%d;gp%02d^ %s   %s %5.1lf %s", name.c_str(), chart_number, i, ra, dec,
                      magnitude, constellation);
        // compute_rise_transit_set receives the chart but no body, so the body has to be put into
        // chart->found before the call. Clearing the structure first leaves nothing of the
        // previous object in it.
        FoundObject& f = chart->found;
        f = FoundObject{};
        f.kind = kKindBody;
        f.number = i;
        f.ra = place[0];
        f.dec = place[1];
        std::snprintf(f.text, sizeof f.text, "%s", body_name(i) ? body_name(i) : "");
        RiseSetTimes times;
        // A geocentric view has no horizon, so the row then ends after the constellation, as it
        // does when no valid times are found.
        if (!chart->geocentric && compute_rise_transit_set(chart, &times, nullptr, nullptr) == kRiseSetValid) {
            for (double t : {times.rise, times.transit, times.set}) {
                if (t == 0.0) { // the Sun's missing rise or set on a first or last day of the midnight sun
                    std::strncat(row, "  --:--", sizeof row - std::strlen(row) - 1);
                    continue;
                }
                char clock[16], link[80];
                format_time_of_day(time_to_zone(chart, t), clock);
                // The zone conversion applies to the visible clock text only; the link keeps the
                // unconverted day number, to 0.0001 day or about 9 seconds.
                std::snprintf(link, sizeof link, "  ^%s//j%.4lf;gp%d^", clock, t, i);
                std::strncat(row, link, sizeof row - std::strlen(row) - 1);
            }
        }
    } else {
        // A satellite of another planet: its offsets from the planet, east and north, in
        // arc-seconds on the sky.
        double centre[2] = {place[0], place[1]};
        // Without a primary, the centre remains the body's own place and both offsets come out as
        // zero.
        if (primary >= 0) apparent_body_position(chart, primary, jd, centre);
        apparent_body_position(chart, i, jd, place);
        // Right ascension is stored negated, so centre minus body is positive to the east. The
        // remainder handles pairs on either side of the zero point: 0.0001 minus (2 pi - 0.0001)
        // becomes 0.0002 instead of nearly a full circle. The cosine turns the coordinate
        // difference into an angle on the sky.
        const double east = std::remainder(centre[0] - place[0], 2 * kPi) * std::cos(place[1]) * kRadToArcsec;
        const double north = (place[1] - centre[1]) * kRadToArcsec;
        std::snprintf(row, sizeof row, "^%-15s//ch%d;gp%02d^  %5ld%5ld  %5.1lf", name.c_str(), chart_number, i,
                      std::lround(east), std::lround(north), magnitude);
    }
    std::string text = row;
    // Done on the finished row, so that the links of the rise, transit and set times change
    // together with the one on the name.
    if (arrangement) text = replace_all_of(text, ";gp", ";a2375,");
    remarks_printf("%s\n", text.c_str());

    if (i != 0) return 0.0;
    // The Sun's apparent place of date seen from the centre of the observer's body.
    const int geocentric = chart->geocentric;
    // The flag is switched for this one calculation. Body times are forgotten after each switch,
    // so that nothing kept for one viewpoint is used for the other; an early return in between
    // would leave the chart geocentric.
    chart->geocentric = 1;
    forget_body_times();
    double sun[2], apparent[2], mean[2];
    apparent_body_position(chart, 0, jd, sun);
    apparent_place(chart, apparent, mean, sun, jd);
    chart->geocentric = geocentric;
    forget_body_times();
    return apparent[0];
}

// The listing call leaves its result in "z.nam", which is read back here and turned into table
// rows. No heading is printed when nothing was listed or the file cannot be opened.
void list_object_table(ChartState* chart, int limit, int flags) {
    const int count = list_comets_to_file(chart, limit, flags);
    if (count <= 0) return;
    FILE* f = open_local_copy("z.nam", "rb");
    if (!f) return;
    // Both low bits must be set for comets; other combinations get the asteroid layout.
    const bool comets = (flags & 3) == 3;
    // The limit is in tenths of a magnitude: 125 is printed from 12 and 5.
    remarks_printf(format_text(comets ? 942 : 941, "%d%d"), limit / 10, limit % 10);
    remarks_printf("%s", plain_text(comets ? 1556 : 1525));
    remarks_printf("%*s", comets ? 20 : 21, "");
    if (comets)
        remarks_printf(format_text(1526, "%d%d%d%d%d"), 40, 79, 90, 103, 108);
    else
        remarks_printf(format_text(1526, "%d%d%d%d%d"), 27, 66, 77, 90, 95);
    // Comet names get 13 columns more than asteroid names, the same 13 by which the two sets of
    // numbers for text 1526 differ. Change them together, or headings and columns drift apart.
    const int width = comets ? 38 : 25;
    const BodyState* sun = body_state(0);
    const double sun_place[2] = {sun ? sun->ra : 0.0, sun ? sun->dec : 0.0};
    char line[82];
    std::fgets(line, sizeof line, f); // the count
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = 0;
        double ra = 0, dec = 0;
        // The length test guarantees that the fixed offsets 22 and 27 used below lie within the
        // line; at exactly 27 characters the name is empty.
        if (std::sscanf(line, "%lf %lf", &ra, &dec) != 2 || std::strlen(line) < 27) continue;
        // The list holds the stored (negated) right ascension and the declination, degrees.
        const double place[2] = {ra / kRadToDeg, dec / kRadToDeg};
        const double elongation = angular_separation(sun_place, place, nullptr);
        char constellation[4];
        constellation_abbrev_at(place, constellation);
        const int chart_number = chart_number_for_link(place, chart, chart->chart_jd, nullptr);
        double of_epoch[2];
        precess_position(of_epoch, place, 2000.0, chart_epoch_year(chart));
        char ra_text[kFormatTextSize], dec_text[kFormatTextSize];
        position_texts(chart, of_epoch, kOneArcsecond, ra_text, dec_text);
        const std::string name = markup_data(line + 27);
        const std::string magnitude = markup_data(line + 22, 4);
        // The link takes the true right ascension in 0 to 360 degrees, so the stored sign is
        // undone: -30 becomes 30, and 10 becomes -10 and then 350. Unlike the printed texts, it
        // stays at 2000.0.
        double shown_ra = std::fmod(-ra, 360.0);
        if (shown_ra < 0) shown_ra += 360.0;
        remarks_printf("^%-*s%s %12s %13s//ch%d;gr%10.6lf,%10.6lf^  %s", width, name.c_str(), magnitude.c_str(), ra_text,
                       dec_text, chart_number, shown_ra, dec, constellation);
        // The sine gives the side of the Sun correctly even across the zero of right ascension.
        // With negated values, a positive sine means that the object is west of the Sun.
        remarks_printf("  %5.1lf %s\n", elongation * kRadToDeg,
                       plain_text(std::sin(place[0] - sun_place[0]) > 0 ? 1490 : 1491));
    }
    std::fclose(f);
}

// Repeats the listing for successive days by moving chart_jd itself, which is put back at the end.
// With days at 0 or below nothing is printed and 0 is returned.
int list_dated_objects(ChartState* chart, int limit, int days) {
    const double saved = chart->chart_jd;
    int total = 0;
    for (int k = 0; k < days; ++k) {
        const int count = list_comets_to_file(chart, limit, 18);
        int day = 0, month = 0;
        long year = 0;
        // Julian days begin at noon; adding a half before truncating gives the calendar day that
        // begins at midnight. Both 2451544.5 and 2451545.4 yield 2451545, 1 January 2000.
        calendar_date_from_day(static_cast<long>(std::trunc(chart->chart_jd + 0.5)), &day, &month, &year, 6);
        // The file is opened only when this day's listing found something, so a list left by an
        // earlier day is not printed again.
        FILE* f = count > 0 ? open_local_copy("z.nam", "rb") : nullptr;
        if (f) {
            char line[82];
            std::fgets(line, sizeof line, f);
            while (std::fgets(line, sizeof line, f)) {
                line[std::strcspn(line, "\r\n")] = 0;
                double ra = 0, dec = 0;
                if (std::sscanf(line, "%lf %lf", &ra, &dec) != 2 || std::strlen(line) < 27) continue;
                double place[2] = {ra / kRadToDeg, dec / kRadToDeg};
                precess_position(place, place, 2000.0, chart_epoch_year(chart));
                char ra_text[kFormatTextSize], dec_text[kFormatTextSize];
                position_texts(chart, place, kOneArcsecond, ra_text, dec_text);
                std::string name = line + 27;
                // A numbered object is reduced to its number, padded to four digits: "(4) Vesta"
                // becomes "(0004)". Longer numbers keep all their digits.
                if (name[0] == '(') {
                    char number[16];
                    std::snprintf(number, sizeof number, "(%04d)", std::atoi(name.c_str() + 1));
                    name = number;
                }
                // The date is printed as yymmdd. The double modulo keeps the two-digit year
                // positive for negative years too: -5 gives 95.
                remarks_printf("%02ld%02d%02d %-10s %s %s  %s\n", ((year % 100) + 100) % 100, month, day,
                               markup_data(name.c_str()).c_str(), markup_data(line + 21, 5).c_str(), ra_text, dec_text);
            }
            std::fclose(f);
        }
        // Adds the count reported by the listing, not the number of rows printed.
        total += count;
        chart->chart_jd += 1.0;
    }
    chart->chart_jd = saved;
    return total;
}
