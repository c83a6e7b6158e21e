// The arithmetic calendars beside the Julian and Gregorian ones: calendar 2 Hebrew (the
// fixed calendar of Hillel II with its four postponement rules), 3 Islamic (the civil
// tabular calendar, 30-year cycle with leap years 2, 5, 7, 10, 13, 16, 18, 21, 24, 26, 29,
// epoch 622 July 16 Julian), 4 French Republican (Romme's rule: leap years every fourth
// year, except centuries not divisible by 400 and years divisible by 4000, after the years
// 3, 7 and 11 that the republic itself kept; year 1 began 1792 September 22), 5 Persian (the astronomical rule where an equinox source is set, below;
// else the arithmetic 2820-year cycle, epoch 622 March 19 Julian).
// The formulas follow Reingold and Dershowitz, Calendrical Calculations.
//
// Everything works on day numbers (the Julian day number, the JD at noon); internally on
// "fixed" day counts, 1 = 0001 January 1 Gregorian = day number 1721426. Months are counted
// as each calendar counts them: Hebrew 1 Nisan .. 6 Elul, 7 Tishri .. 12 Adar (Adar I in a
// leap year), 13 Adar II; Islamic 1 Muharram .. 12 Dhu al-Hijja; French 1 Vendemiaire ..
// 12 Fructidor, 13 the complementary days; Persian 1 Farvardin .. 12 Esfand. Years run on
// through 0 and below with no gap (astronomical counting) where a calendar has no era
// before its epoch, except that Persian year numbers skip 0 as the cycle formula does.
#include "ephemkit/calendars_internal.h"

#include <cmath>
#include <map>

#include "ephemkit/constants.h"
#include "ephemkit/ephemkit.h"

namespace {

constexpr long long kFixedToDayNumber = 1721425;

long long fdiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
long long fmod_pos(long long a, long long b) {
    return a - b * fdiv(a, b);
}

// ---- Hebrew ----
constexpr long long kHebrewEpoch = -1373427; // fixed day of 1 Tishri AM 1 (3761 BC October 7 Julian)

bool hebrew_leap(long long y) {
    return fmod_pos(7 * y + 1, 19) < 7;
}
int hebrew_last_month(long long y) {
    return hebrew_leap(y) ? 13 : 12;
}
// Days from the epoch to the molad of Tishri of year y, postponed when the molad falls on
// Sunday, Wednesday or Friday.
long long hebrew_elapsed_days(long long y) {
    long long months = fdiv(235 * y - 234, 19);
    long long parts = 12084 + 13753 * months;
    long long days = 29 * months + fdiv(parts, 25920);
    return fmod_pos(3 * (days + 1), 7) < 3 ? days + 1 : days;
}
// The two further postponements that keep every year length legal.
long long hebrew_year_delay(long long y) {
    long long ny0 = hebrew_elapsed_days(y - 1), ny1 = hebrew_elapsed_days(y),
              ny2 = hebrew_elapsed_days(y + 1);
    if (ny2 - ny1 == 356) return 2;
    if (ny1 - ny0 == 382) return 1;
    return 0;
}
long long hebrew_new_year(long long y) {
    return kHebrewEpoch + hebrew_elapsed_days(y) + hebrew_year_delay(y);
}
int hebrew_month_length(int m, long long y) {
    long long days = hebrew_new_year(y + 1) - hebrew_new_year(y);
    if (m == 2 || m == 4 || m == 6 || m == 10 || m == 13) return 29;
    if (m == 12 && !hebrew_leap(y)) return 29;
    if (m == 8 && days % 10 != 5) return 29; // Marheshvan is long only in 355- and 385-day years
    if (m == 9 && days % 10 == 3) return 29; // Kislev is short in 353- and 383-day years
    return 30;
}
long long fixed_from_hebrew(long long y, int m, long long d) {
    long long n = hebrew_new_year(y) + d - 1;
    if (m < 7) {
        for (int i = 7, last = hebrew_last_month(y); i <= last; ++i)
            n += hebrew_month_length(i, y);
        for (int i = 1; i < m; ++i)
            n += hebrew_month_length(i, y);
    } else {
        for (int i = 7; i < m; ++i)
            n += hebrew_month_length(i, y);
    }
    return n;
}
void hebrew_from_fixed(long long f, int* day, int* month, long long* year) {
    // The mean year is 35975351 / 98496 days; the estimate is never late by more than one.
    long long y = fdiv(98496 * (f - kHebrewEpoch), 35975351) + 1;
    while (hebrew_new_year(y) > f)
        --y;
    while (hebrew_new_year(y + 1) <= f)
        ++y;
    int m = f < fixed_from_hebrew(y, 1, 1) ? 7 : 1;
    while (f > fixed_from_hebrew(y, m, hebrew_month_length(m, y)))
        ++m;
    *month = m;
    *day = static_cast<int>(f - fixed_from_hebrew(y, m, 1) + 1);
    *year = y;
}

// ---- Islamic ----
constexpr long long kIslamicEpoch = 227015;

long long fixed_from_islamic(long long y, int m, long long d) {
    return kIslamicEpoch - 1 + (y - 1) * 354 + fdiv(3 + 11 * y, 30) + 29 * (m - 1) + m / 2 + d;
}
void islamic_from_fixed(long long f, int* day, int* month, long long* year) {
    long long y = fdiv(30 * (f - kIslamicEpoch) + 10646, 10631);
    long long prior = f - fixed_from_islamic(y, 1, 1);
    int m = static_cast<int>(fdiv(11 * prior + 330, 325));
    *month = m;
    *day = static_cast<int>(f - fixed_from_islamic(y, m, 1) + 1);
    *year = y;
}

// ---- French Republican ----
constexpr long long kFrenchEpoch = 654415; // 1792 September 22 Gregorian

long long fixed_from_french(long long y, int m, long long d) {
    long long p = y - 1; // whole years before y
    // Years 3, 7 and 11 were leap years as kept; from year 15 the rule counts the same
    // number of leap days as if it had held from the start.
    long long leaps = (p >= 3 && p <= 13) ? (p + 1) / 4
                                          : fdiv(p, 4) - fdiv(p, 100) + fdiv(p, 400) - fdiv(p, 4000);
    return kFrenchEpoch - 1 + 365 * p + leaps + 30 * (m - 1) + d;
}
void french_from_fixed(long long f, int* day, int* month, long long* year) {
    long long y = fdiv(4000 * (f - kFrenchEpoch + 2), 1460969) + 1;
    while (fixed_from_french(y, 1, 1) > f)
        --y;
    while (fixed_from_french(y + 1, 1, 1) <= f)
        ++y;
    int m = static_cast<int>(fdiv(f - fixed_from_french(y, 1, 1), 30)) + 1;
    *month = m;
    *day = static_cast<int>(f - fixed_from_french(y, m, 1) + 1);
    *year = y;
}

// ---- Persian ----
// The year begins on the day (civil day of UTC+3:30) of the first apparent noon at Tehran's
// meridian, 52.5 degrees east, after the March equinox. Where the equinox source gives no
// equinox the arithmetic 2820-year cycle stands in (the two part in about 13 years of 400).
constexpr long long kPersianEpoch = 226896; // 1 Farvardin AP 1 (622 March 19 Julian)
constexpr double kTehranEast = 52.5 * kDegToRad;

MarchEquinoxSource equinox_source = nullptr;
std::map<long long, long long> astronomical_new_years; // Persian year -> fixed day

long long fixed_from_arithmetic_persian(long long y, int m, long long d) {
    long long shifted = y > 0 ? y - 474 : y - 473;
    long long yc = fmod_pos(shifted, 2820) + 474;
    long long months = m <= 7 ? 31 * (m - 1) : 30 * (m - 1) + 6;
    return kPersianEpoch - 1 + 1029983 * fdiv(shifted, 2820) + 365 * (yc - 1) +
           fdiv(31 * yc - 5, 128) + months + d;
}

} // namespace

double persian_new_year_noon(long year) {
    const double equinox_tt = equinox_source ? equinox_source(year) : 0.0;
    if (equinox_tt <= 0.0) return 0.0;
    // At the equinox the Sun's apparent right ascension is 0, so its hour angle at Tehran's
    // meridian is the local apparent sidereal angle; noon comes when that angle has turned on
    // to a whole turn. The hour angle gains on UT at the sidereal rate less the Sun's own
    // motion in right ascension, which at the equinox is its motion in longitude (0.9936
    // degrees a day in March) times cos(obliquity): 0.9116 degrees a day.
    constexpr double kSunHourAngleTurnsPerDay = 1.00273790935 - 0.9116 / 360.0;
    const double ut = equinox_tt - delta_t(equinox_tt) / 86400.0;
    const double hour_angle = std::fmod(sidereal_angle(ut) + kTehranEast, kTwoPi);
    return ut + std::fmod(kTwoPi - hour_angle, kTwoPi) / kTwoPi / kSunHourAngleTurnsPerDay;
}

namespace {

// Fixed day of 1 Farvardin of Persian year y.
long long persian_new_year(long long y) {
    const double noon = y > 0 ? persian_new_year_noon(static_cast<long>(y + 621)) : 0.0;
    if (noon <= 0.0) return fixed_from_arithmetic_persian(y, 1, 1);
    const auto known = astronomical_new_years.find(y);
    if (known != astronomical_new_years.end()) return known->second;
    const long long day_number = static_cast<long long>(std::floor(noon + 3.5 / 24.0 + 0.5));
    const long long f = day_number - kFixedToDayNumber;
    astronomical_new_years[y] = f;
    return f;
}

long long fixed_from_persian(long long y, int m, long long d) {
    long long months = m <= 7 ? 31 * (m - 1) : 30 * (m - 1) + 6;
    return persian_new_year(y) - 1 + months + d;
}

long long next_persian_year(long long y) {
    return y == -1 ? 1 : y + 1;
}
long long previous_persian_year(long long y) {
    return y == 1 ? -1 : y - 1;
}

void persian_from_fixed(long long f, int* day, int* month, long long* year) {
    long long d0 = f - fixed_from_arithmetic_persian(475, 1, 1);
    long long n2820 = fdiv(d0, 1029983);
    long long d1 = fmod_pos(d0, 1029983);
    long long y2820 = d1 == 1029982 ? 2820 : fdiv(128 * d1 + 46878, 46751);
    long long y = 474 + 2820 * n2820 + y2820;
    if (y <= 0) --y;
    // The arithmetic year is at most a day off the astronomical one.
    while (persian_new_year(y) > f) y = previous_persian_year(y);
    while (persian_new_year(next_persian_year(y)) <= f) y = next_persian_year(y);
    long long doy = f - persian_new_year(y) + 1;
    int m = static_cast<int>(doy <= 186 ? (doy + 30) / 31 : (doy - 6 + 29) / 30);
    if (m > 12) m = 12;
    *month = m;
    *day = static_cast<int>(f - fixed_from_persian(y, m, 1) + 1);
    *year = y;
}

} // namespace

void set_march_equinox_source(MarchEquinoxSource source) {
    equinox_source = source;
    astronomical_new_years.clear();
}

bool arithmetic_calendar_date(long long day_number, int calendar, int* day, int* month,
                              long long* year) {
    long long f = day_number - kFixedToDayNumber;
    switch (calendar) {
    case 2: hebrew_from_fixed(f, day, month, year); return true;
    case 3: islamic_from_fixed(f, day, month, year); return true;
    case 4: french_from_fixed(f, day, month, year); return true;
    case 5: persian_from_fixed(f, day, month, year); return true;
    default: return false;
    }
}

bool arithmetic_calendar_day(long long day, int month, long long year, int calendar,
                             long long* day_number) {
    long long f;
    switch (calendar) {
    case 2: f = fixed_from_hebrew(year, month, day); break;
    case 3: f = fixed_from_islamic(year, month, day); break;
    case 4: f = fixed_from_french(year, month, day); break;
    case 5: f = fixed_from_persian(year, month, day); break;
    default: return false;
    }
    *day_number = f + kFixedToDayNumber;
    return true;
}
