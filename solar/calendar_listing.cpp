// The calendar listing of one day: the date in the Gregorian, Julian, Hebrew, Islamic,
// French Republican, Persian and Chinese calendars, worded from "text\calendar.dat".
#include "solar/almanac.h"

#include <string>

#include "engine/core/calendar_text.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/remarks_output.h"

namespace {

// Group indices of the calendar text.
constexpr int kWeekdays = 0, kLabels = 1, kHebrewMonths = 2, kIslamicMonths = 3, kFrenchTexts = 4,
              kPersianMonths = 5, kChineseTexts = 6;
constexpr int kFrenchLabel = 29, kFrenchDayBase = 22, kChineseLeapMark = 22, kBranchBase = 10;

struct CalendarTexts {
    const char* text = nullptr;
    long length = 0;
    char letter = 'e';
    // An entry as a mark-up-safe text; empty when the file lacks it.
    std::string operator()(int group, int entry) const {
        std::string out;
        if (calendar_text(text, length, letter, group, entry, out) != 0) return {};
        return markup_data(out.c_str());
    }
};

long positive_mod(long a, long b) {
    long r = a % b;
    return r < 0 ? r + b : r;
}

std::string month_text(int month) {
    return month >= 1 && month <= 12 ? std::string(get_text_string(143 + month)) : std::string();
}

void chinese_line(const CalendarTexts& t, long day) {
    long length = 0;
    char* table = load_whole_file("text\\chi_cal.dat", &length);
    if (!table) return;
    if (set_chinese_calendar_data(table, size_t(length)) == 0) {
        const int leap = chinese_leap_month(day);
        int d = 0, m = 0;
        long y = 0;
        calendar_date_from_day(day, &d, &m, &y, 7);
        if (d > 0) {
            const bool is_leap = leap && m == leap;
            if (leap && m >= leap) --m; // the leap month repeats the number of the one before
            remarks_printf("   %s: %d %d %ld", t(kLabels, 8).c_str(), d, m, y);
            if (is_leap) remarks_printf(" (%s)", t(kChineseTexts, kChineseLeapMark).c_str());
            remarks_printf(" %s %s\n", t(kChineseTexts, int(positive_mod(y - 1, 10))).c_str(),
                           t(kChineseTexts, int(positive_mod(y - 1, 12)) + kBranchBase).c_str());
        }
    }
    set_chinese_calendar_data(nullptr, 0);
    TRACKED_FREE(table);
}

} // namespace

void write_calendar_listing(long day) {
    CalendarTexts t;
    char* file = load_whole_file("text\\calendar.dat", &t.length);
    t.text = file;
    t.letter = language_letter();
    int d, m;
    long y;

    remarks_printf("\n%s\n", t(kLabels, 0).c_str());
    calendar_date_from_day(day, &d, &m, &y, 0);
    remarks_printf("   %s, %d %s %ld (%s)\n", t(kWeekdays, int(positive_mod(day + 1, 7))).c_str(), d,
                   month_text(m).c_str(), y, t(kLabels, 2).c_str());
    calendar_date_from_day(day, &d, &m, &y, 1);
    remarks_printf("   %d %s %ld (%s)\n", d, month_text(m).c_str(), y, t(kLabels, 1).c_str());
    calendar_date_from_day(day, &d, &m, &y, 2);
    remarks_printf("   %s: %d %s %ld %s\n", t(kLabels, 4).c_str(), d, t(kHebrewMonths, m - 1).c_str(),
                   y, t(kLabels, 3).c_str());
    calendar_date_from_day(day, &d, &m, &y, 3);
    remarks_printf("   %s: %d %s %ld %s\n", t(kLabels, 6).c_str(), d, t(kIslamicMonths, m - 1).c_str(),
                   y, t(kLabels, 5).c_str());
    if (day > 2007729 && day < 2598323) {
        calendar_date_from_day(day, &d, &m, &y, 4);
        if (m >= 13)
            remarks_printf("   %s: %s %ld\n", t(kFrenchTexts, kFrenchLabel).c_str(),
                           t(kFrenchTexts, d + kFrenchDayBase).c_str(), y);
        else
            remarks_printf("   %s: %d %s %ld\n", t(kFrenchTexts, kFrenchLabel).c_str(), d,
                           t(kFrenchTexts, m - 1).c_str(), y);
    }
    calendar_date_from_day(day, &d, &m, &y, 5);
    if (d > 0)
        remarks_printf("   %s: %d %s %ld\n", t(kLabels, 7).c_str(), d, t(kPersianMonths, m - 1).c_str(), y);
    chinese_line(t, day);
    TRACKED_FREE(file);
}
