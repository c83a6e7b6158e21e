// Gregorian and Julian calendars: day numbers of dates and dates of day numbers for any
// astronomical year, and the split of a Julian date into date and time of day. Calendar 6 is
// the civil reckoning that changes from Julian to Gregorian after 1582 October 4. The day
// numbers of the other calendars (2 to 5, 7) go to calendars_arithmetic.cpp and
// chinese_calendar.cpp.
#include "ephemkit/ephemkit.h"
#include "ephemkit/calendars_internal.h"

#include <cmath>

namespace {

constexpr long kGregorianStart = 2299161;       // day number of 1582 October 15 (Gregorian)
constexpr double kJdLimit = 1e9;                // days; beyond this the split is refused
constexpr long long kDayLimit = 400000000000LL; // day numbers are clamped to this

long long floor_div(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool known_calendar(int c) {
    return c == 0 || c == 1 || c == 6;
}

// Day number of (day, month 1..12, year) in one calendar; day may lie outside the month.
long long day_number(long long day, int month, long long year, bool gregorian) {
    long long a = (14 - month) / 12;
    long long y = year + 4800 - a;
    long long m = month + 12 * a - 3;
    long long n = day + (153 * m + 2) / 5 + 365 * y + floor_div(y, 4);
    if (gregorian) return n - floor_div(y, 100) + floor_div(y, 400) - 32045;
    return n - 32083;
}

// Date of a day number; works for any day number by shifting whole calendar cycles.
void date_of(long long j, bool gregorian, int* day, int* month, long long* year) {
    long long shift = 0;
    if (gregorian) {
        long long a = j + 32044;
        if (a < 0) {
            long long k = floor_div(a, 146097); // 400-year cycles
            a -= k * 146097;
            shift = 400 * k;
        }
        long long b = (4 * a + 3) / 146097;
        long long c = a - 146097 * b / 4;
        long long d = (4 * c + 3) / 1461;
        long long e = c - 1461 * d / 4;
        long long m = (5 * e + 2) / 153;
        *day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
        *month = static_cast<int>(m + 3 - 12 * (m / 10));
        *year = 100 * b + d - 4800 + m / 10 + shift;
    } else {
        long long c = j + 32082;
        if (c < 0) {
            long long k = floor_div(c, 1461); // 4-year cycles
            c -= k * 1461;
            shift = 4 * k;
        }
        long long d = (4 * c + 3) / 1461;
        long long e = c - 1461 * d / 4;
        long long m = (5 * e + 2) / 153;
        *day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
        *month = static_cast<int>(m + 3 - 12 * (m / 10));
        *year = d - 4800 + m / 10 + shift;
    }
}

bool gregorian_for_day(long long j, int calendar) {
    if (calendar == 1) return false;
    if (calendar == 6) return j >= kGregorianStart;
    return true;
}

// The date of day number j in any calendar calendar_date_from_day knows; false (and the
// Gregorian date) for the others.
bool split_day(long long j, int calendar, int* day, int* month, long long* year) {
    if (!known_calendar(calendar)) {
        int d, m;
        long y;
        if (calendar_date_from_day(static_cast<long>(j), &d, &m, &y, calendar) == 0) {
            *day = d;
            *month = m;
            *year = y;
            return true;
        }
        date_of(j, true, day, month, year);
        return false;
    }
    date_of(j, gregorian_for_day(j, calendar), day, month, year);
    return true;
}

} // namespace

long day_number_from_date(int day, int month, long year, int calendar) {
    // Years beyond a billion are not dates; clamping keeps the arithmetic defined.
    long long yr = year < -1000000000L ? -1000000000LL : year > 1000000000L ? 1000000000LL : year;
    long long other;
    if (calendar >= 2 && calendar <= 5 && month >= 1 && month <= 13 &&
        arithmetic_calendar_day(day, month, yr, calendar, &other))
        return static_cast<long>(other);
    long long y = yr + floor_div(static_cast<long long>(month) - 1, 12);
    int m = static_cast<int>(((static_cast<long long>(month) - 1) % 12 + 12) % 12) + 1;
    bool gregorian = calendar != 1;
    if (calendar == 6) {
        // The day number of the first of the month decides; later days carry on linearly.
        gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && day >= 15)));
    }
    return static_cast<long>(day_number(day, m, y, gregorian));
}

int calendar_date_from_day(long day_number, int* day, int* month, long* year, int calendar) {
    long long j = day_number;
    if (j > kDayLimit) j = kDayLimit;
    if (j < -kDayLimit) j = -kDayLimit;
    long long y;
    if ((calendar >= 2 && calendar <= 5 && arithmetic_calendar_date(j, calendar, day, month, &y)) ||
        (calendar == 7 && chinese_calendar_date(j, day, month, &y))) {
        *year = static_cast<long>(y);
        return 0;
    }
    if (!known_calendar(calendar)) {
        *day = *month = 0;
        *year = 0;
        return -1;
    }
    date_of(j, gregorian_for_day(j, calendar), day, month, &y);
    *year = static_cast<long>(y);
    return 0;
}

int jd_to_year_month_day(double jd, long* year, int* month, double* day, int calendar) {
    if (!std::isfinite(jd) || std::fabs(jd) > kJdLimit) {
        *year = 0;
        *month = 0;
        *day = 0.0;
        return -1;
    }
    double n = std::floor(jd + 0.5);
    long long j = static_cast<long long>(n);
    int d;
    long long y;
    const int status = split_day(j, calendar, &d, month, &y) ? 0 : -1;
    *year = static_cast<long>(y);
    *day = d + (jd + 0.5 - n);
    return status;
}

int jd_to_date_time(double jd, long* year, int* month, int* day, int* hour, int* minute,
                    double* seconds, int calendar) {
    if (!std::isfinite(jd) || std::fabs(jd) > kJdLimit) {
        *year = 0;
        *month = *day = *hour = *minute = 0;
        *seconds = 0.0;
        return -1;
    }
    double n = std::floor(jd + 0.5);
    long long j = static_cast<long long>(n);
    const long long kMicroPerDay = 86400000000LL;
    long long us = std::llround((jd + 0.5 - n) * 86400e6);
    if (us >= kMicroPerDay) {
        us -= kMicroPerDay;
        ++j;
    }
    if (us < 0) us = 0;
    long long y;
    const int status = split_day(j, calendar, day, month, &y) ? 0 : -1;
    *year = static_cast<long>(y);
    *hour = static_cast<int>(us / 3600000000LL);
    us %= 3600000000LL;
    *minute = static_cast<int>(us / 60000000LL);
    us %= 60000000LL;
    *seconds = us * 1e-6;
    return status;
}
