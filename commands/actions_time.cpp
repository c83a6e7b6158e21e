// Time actions of the dispatcher: stepping and rounding the chart time in its zone and
// calendar, the animation step, setting the time from a text with a zone abbreviation, and
// the second time zone.
//
// Conventions: chart_jd is UT as a Julian date; local times are Julian dates on the scale of
// the chart's zone code (time_to_zone / time_from_zone); animation_step is in days, negative
// for backwards.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/actions.h"
#include "commands/action_numbers.h"
#include "commands/actions_internal.h"
#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"

namespace {

// Steps of the faster/slower animation actions, in seconds.
constexpr long kAnimationSteps[] = {1,         2,         5,         15,        30,       60,
                                    120,       300,       900,       1800,      3600,     7200,
                                    14400,     43200,     86400,     172800,    432000,   864000,
                                    1728000,   3456000,   7776000,   15552000,  31536000, 63072000,
                                    126230400, 252460800, 631152000, 1262304000};
// Taken from the array itself, so adding a step needs no other change, but the nearest-step search
// expects positive values in ascending order.
constexpr int kAnimationStepCount = sizeof kAnimationSteps / sizeof kAnimationSteps[0];

} // namespace

// Takes the chart time apart in the zone's calendar, changes one field and builds a new Julian
// date from the parts. No field is clamped: the day is added as a plain number to the day count of
// the month's start, so an excess carries over. One month after 31 January is therefore day 31 of
// February, which comes out as 3 March in a common year.
void step_date_time(ChartState* chart, int action) {
    if (action < kActionDateStepFirst || action > kActionDateStepLast) return;
    const int calendar = chart->time_format & 15;
    const double t0 = time_to_zone(chart, chart->chart_jd);
    long year = 0;
    int month = 1;
    double day = 1.0;
    jd_to_year_month_day(t0, &year, &month, &day, calendar);
    // Odd action numbers step backwards, even ones forwards.
    const int s = (action & 1) ? -1 : 1;
    // Up to the tenth-second pair, clearing the low bit maps both directions to one case. Later
    // actions have no direction and keep their own number, so s plays no part in them.
    const int pair = action <= kActionDateStepTenthSecond + 1 ? (action & ~1) : action;
    switch (pair) {
    case kActionDateStepThousandYears:
        year += 1000 * s;
        break;
    case kActionDateStepHundredYears:
        year += 100 * s;
        break;
    case kActionDateStepTenYears:
        year += 10 * s;
        break;
    case kActionDateStepYear:
        year += s;
        break;
    case kActionDateStepMonth:
        // Only month 0 needs handling here: a step back from January becomes December of the year
        // before.
        month += s;
        if (month == 0) {
            month = 12;
            --year;
        }
        break; // month 13 carries into January through the day count
    case kActionDateStepTenDays:
        day += 10 * s;
        break;
    case kActionDateStepDay:
        day += s;
        break;
    case kActionDateStepTenHours:
        // Ten hours as a fraction of a day, 10/24.
        day += 0.4166666666666667 * s;
        break;
    case kActionDateStepHour:
        day += s / 24.0;
        break;
    case kActionDateStepTenMinutes:
        day += 0.006944444444444444 * s;
        break;
    case kActionDateStepMinute:
        day += s / 1440.0;
        break;
    case kActionDateStepTenSeconds:
        day += s / 8640.0;
        break;
    case kActionDateStepSecond:
        day += s / 86400.0;
        break;
    case kActionDateStepTenthSecond:
        day += s / 864000.0;
        break;
    case kActionDateToYearStart:
        month = 1;
        day = 1.0;
        break;
    case kActionDateToMonthStart:
        day = 1.0;
        break;
    case kActionDateRoundToDay:
        // The day carries the time as its fraction, so this goes to the nearest midnight: 14.6
        // (the 14th, 14:24) becomes 15.0. The cases below do the same in finer units: 14.6 days
        // are 350.4 hours, rounded to 350, which is 14:00.
        day = std::floor(day + 0.5);
        break;
    case kActionDateRoundToHour:
        day = std::floor(24 * day + 0.5) / 24;
        break;
    case kActionDateRoundToMinute:
        day = std::floor(1440 * day + 0.5) / 1440;
        break;
    case kActionDateRoundToSecond:
        day = std::floor(86400 * day + 0.5) / 86400;
        break;
    default:
        break; // 2580..2587: the time only passes through the calendar
    }
    // Julian dates begin at noon, so midnight lies half a day earlier. Day 1.0 is the midnight
    // that opens the month, hence the day count is asked for day 0.
    const double t =
        static_cast<double>(day_number_from_date(0, month, year, calendar)) + day - 0.5;
    chart->chart_jd = time_from_zone(chart, t);
}

// Sets, reverses or changes the speed of the animation step. The result is 0 in every case, so a
// caller cannot tell from it whether the text was accepted.
int animation_step_action(ChartState* chart, int action, const char* text) {
    double& step = chart->animation_step;
    if (action == kActionAnimationStep) {
        double value = 0;
        char word[32] = "";
        const int read = std::sscanf(text, "%lf %31s", &value, word);
        // Without a leading number the old step stays.
        if (read < 1) return 0;
        double factor = 1.0;
        const size_t length = std::strlen(word);
        const char* items = get_text_string(1393);
        if (length && items) {
            // Days per unit, in the order of the comma-separated names in text 1393; a translated
            // text must keep that order. The typed word may be any prefix of a name and the first
            // match wins. With no word or no match the number counts as days.
            static const double kFactors[5] = {1 / 86400.0, 1 / 1440.0, 1 / 24.0, 1.0, 365.25};
            const char* p = items;
            for (int i = 0; i < 5 && *p; ++i) {
                const char* end = std::strchr(p, ',');
                const size_t item_length = end ? size_t(end - p) : std::strlen(p);
                if (item_length >= length && strncasecmp_latin(p, word, length) == 0) {
                    factor = kFactors[i];
                    break;
                }
                if (!end) break;
                p = end + 1;
            }
        }
        const double result = value * factor;
        // A zero step would stop the animation, and neither reversing nor doubling could bring it
        // back.
        if (result != 0.0 && std::isfinite(result)) step = result;
        return 0;
    }
    if (action == kActionReverseStep) {
        step = -step;
        return 0;
    }
    if (action != kActionFasterStep && action != kActionSlowerStep) return 0;
    const bool faster = action == kActionFasterStep;
    const double sign = step < 0 ? -1.0 : 1.0;
    const double a = std::fabs(step) * 86400.0;
    // Beyond this entry, the last but one, the table gives way to plain doubling and halving. The
    // entry itself still takes the table path and steps up to the last one.
    if (a > 631152000.0) {
        step = faster ? step * 2 : step / 2;
        return 0;
    }
    double seconds;
    if (a >= 1.1) {
        // Finds the nearest table entry, then moves one place. On a tie the smaller entry stays:
        // 90 s is as far from 60 as from 120, so faster gives 120 and slower 30.
        const long whole = static_cast<long>(a);
        int nearest = 0;
        for (int i = 1; i < kAnimationStepCount; ++i)
            if (std::labs(kAnimationSteps[i] - whole) < std::labs(kAnimationSteps[nearest] - whole))
                nearest = i;
        int next = faster ? nearest + 1 : nearest - 1;
        if (next < 0) next = 0;
        if (next >= kAnimationStepCount) next = kAnimationStepCount - 1;
        seconds = static_cast<double>(kAnimationSteps[next]);
    } else {
        // Around a second and below, the steps are powers of two. For 0.5 s, p halves once to 0.5,
        // giving 1 s or 0.25 s. The lower bound on p ends the loop when the step is zero.
        double p = 1.0;
        while (1.4 * a < p && p > 1e-12)
            p /= 2;
        seconds = faster ? 2 * p : p / 2;
    }
    step = sign * seconds / 86400.0;
    return 0;
}

// Exchanges code, name and format together. A second call undoes the first, which
// set_time_from_text relies on.
int swap_time_zones(ChartState* chart) {
    const int previous = chart->time_format;
    std::swap(chart->zone_code, chart->second_zone_code);
    char name[sizeof chart->zone_name];
    std::memcpy(name, chart->zone_name, sizeof name);
    std::memcpy(chart->zone_name, chart->second_zone_name, sizeof name);
    std::memcpy(chart->second_zone_name, name, sizeof name);
    std::swap(chart->time_format, chart->second_time_format);
    return previous;
}

// Looks up the letters at the end of the text and, when found, cuts them off in the caller's
// buffer, so the text must be writable.
double zone_abbreviation_hours(char* text) {
    if (!text) return kNoZoneAbbreviation;
    const size_t length = std::strlen(text);
    size_t start = length;
    while (start > 0 && std::isalpha(static_cast<unsigned char>(text[start - 1])))
        --start;
    const size_t letters = length - start;
    if (letters < 2 || letters > 4) return kNoZoneAbbreviation;
    // An installed file like every other: the user's own copy first, then the data roots.
    FILE* f = open_data_file("timezone.nam", "rb");
    if (!f) return kNoZoneAbbreviation;
    char line[128];
    double hours = kNoZoneAbbreviation;
    if (read_action_line(line, sizeof line, f)) {
        const long count = std::strtol(line, nullptr, 10);
        for (long i = 0; i < count && read_action_line(line, sizeof line, f); ++i) {
            // The abbreviation is followed by a blank (or ends a line whose blanks an editor cut).
            if (std::strlen(line) < 6 + letters) continue;
            if (strncasecmp_latin(line + 6, text + start, letters) != 0) continue;
            // Demands a whole match, so that a shorter word does not match the start of a longer
            // abbreviation.
            if (line[6 + letters] != ' ' && line[6 + letters] != 0) continue;
            hours = std::atof(line);
        }
    }
    std::fclose(f);
    // An unknown word stays in place for the date parser.
    if (hours != kNoZoneAbbreviation) text[start] = 0;
    return hours;
}

// Returns 1 when the time was set, 0 when the text did not read. The abbreviation goes first
// because its lookup removes it from the text before parsing.
int set_time_from_text(ChartState* chart, int action, char* text) {
    const double h = zone_abbreviation_hours(text);
    // The conversions read only the first zone, so the second one takes its place until the swap
    // at the end; a return in between would leave the zones exchanged.
    if (action == kActionSetSecondZoneTime) swap_time_zones(chart);
    const double t = time_to_zone(chart, chart->chart_jd);
    int flag = 0;
    const double parsed = parse_date_text(t, text, chart->time_format, &flag);
    int result = 0;
    if (parsed != 0.0 && std::isfinite(parsed)) {
        const double kept_zone = chart->zone_code;
        if (h != kNoZoneAbbreviation) {
            // The abbreviation's zone holds for this one conversion. Clearing the flag forces the
            // conversion, since a set flag takes the parsed value as it is.
            chart->zone_code = h;
            flag = 0;
        }
        chart->chart_jd = flag ? parsed : time_from_zone(chart, parsed);
        chart->zone_code = kept_zone;
        result = 1;
    }
    if (action == kActionSetSecondZoneTime) swap_time_zones(chart);
    return result;
}
