// Delta T, TT - UTC, calendars and the split of Julian dates, against ERFA and published
// values.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "platform/testing/oracle.h"

namespace {

double jd_of_year(double y) {
    return 2451545.0 + (y - 2000.0) * 365.25;
}

TEST(DeltaT, PublishedValuesAndSmoothJoins) {
    set_delta_t_text(nullptr);
    struct {
        double year, seconds, tol;
    } cases[] = {
        {2000.0, 63.83, 0.01}, {1990.0, 56.86, 0.01}, {2017.0, 68.59, 0.01},
        {1900.0, -2.79, 0.05}, {1800.0, 13.72, 0.05}, {1700.0, 8.83, 0.05},
        {1000.0, 1574.2, 0.5}, {0.0, 10583.6, 1.0},   {-1000.0, 25428.0, 400.0},
    };
    for (auto& c : cases)
        EXPECT_NEAR(delta_t(jd_of_year(c.year)), c.seconds, c.tol) << c.year;
    // No jumps where the pieces meet (historic to table, table to prediction, prediction to
    // parabola), and the prediction stays plausible.
    for (double y : {1955.0, 2026.0, 2150.0, 1600.0, 500.0, -500.0}) {
        double a = delta_t(jd_of_year(y - 1e-6)), b = delta_t(jd_of_year(y + 1e-6));
        EXPECT_NEAR(a, b, 0.5) << y;
    }
    double d2050 = delta_t(jd_of_year(2050.0));
    EXPECT_GT(d2050, 69.0);
    EXPECT_LT(d2050, 120.0);
}

TEST(DeltaT, ObservedYearsMatchTheIersSeries) {
    // TT - UT1 on January 1 from the IERS B series (UT1 - UTC) and the leap seconds, computed
    // once with astropy 5.2.
    set_delta_t_text(nullptr);
    const double iers[][2] = {{1962, 33.997}, {1968, 38.295}, {1975, 45.476}, {1983, 52.957},
                              {1991, 57.565}, {1999, 63.468}, {2006, 64.845}, {2013, 66.907},
                              {2017, 68.593}, {2020, 69.361}, {2022, 69.295}};
    for (auto& r : iers) {
        double jd = day_number_from_date(1, 1, static_cast<long>(r[0]), 0) - 0.5;
        EXPECT_NEAR(delta_t(jd), r[1], 0.03) << r[0];
    }
}

TEST(DeltaT, AgreesWithLeapSecondsSinceUtcBegan) {
    // UT1 - UTC = TT - UTC - Delta T was kept within 0.9 s since 1972: a table that drifts
    // from the leap seconds would break that.
    set_delta_t_text(nullptr);
    for (double y = 1972.0; y < 2026.0; y += 0.25) {
        double jd = jd_of_year(y);
        double dut1 = time_scale_offset(jd) - delta_t(jd);
        EXPECT_LT(std::fabs(dut1), 0.95) << y;
    }
}

TEST(DeltaT, EveryObservedYearMatchesAstropyAndSkyfield) {
    // TT - UT1 on every January 1 the installed IERS B series (astropy) and skyfield's table
    // cover. The table is rounded to 0.01 s, so 0.0125 s leaves room for that rounding and
    // the references' own interpolation, and no more.
    const std::string cmd =
        "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/observed_delta_t.py' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<std::pair<int, double>> rows;
    if (p) {
        int year;
        double seconds;
        while (std::fscanf(p, "%d %lf", &year, &seconds) == 2) rows.emplace_back(year, seconds);
        pclose(p);
    }
    if (rows.size() < 50) ORACLE_MISSING() << "python3-astropy or python3-skyfield is missing";
    set_delta_t_text(nullptr);
    for (auto& [year, seconds] : rows) {
        double jd = day_number_from_date(1, 1, year, 0) - 0.5;
        EXPECT_NEAR(delta_t(jd), seconds, 0.0125) << year;
    }
}

TEST(DeltaT, StaysWithinTheLeapSecondsUntilTheListExpires) {
    // The IERS leap-second list (tzdata's copy): while it announces no new leap second,
    // UT1 - UTC stays within 0.9 s by the definition of UTC, so Delta T lies within 0.9 s of
    // 32.184 s + TAI - UTC. Checked at the start of every month from 2017 to the list's
    // expiry, with the list read here rather than through ERFA's own copy.
    std::ifstream in("/usr/share/zoneinfo/leap-seconds.list");
    if (!in) ORACLE_MISSING() << "no /usr/share/zoneinfo/leap-seconds.list (tzdata)";
    constexpr double kNtpEpochJd = 2415020.5; // 1900 Jan 1, 0h UTC
    std::vector<std::pair<double, double>> steps; // (JD from which it holds, TAI - UTC)
    double expires_jd = 0.0;
    std::string line;
    while (std::getline(in, line)) {
        double ntp, offset;
        if (line.rfind("#@", 0) == 0 && std::sscanf(line.c_str() + 2, "%lf", &ntp) == 1)
            expires_jd = kNtpEpochJd + ntp / 86400.0;
        else if (!line.empty() && line[0] != '#' &&
                 std::sscanf(line.c_str(), "%lf %lf", &ntp, &offset) == 2)
            steps.emplace_back(kNtpEpochJd + ntp / 86400.0, offset);
    }
    ASSERT_GT(steps.size(), 20u) << "the list has too few entries";
    ASSERT_GT(expires_jd, steps.back().first) << "the list has no expiry line";
    set_delta_t_text(nullptr);
    int months = 0;
    for (long year = 2017;; ++year) {
        bool past = false;
        for (int month = 1; month <= 12; ++month) {
            double jd = day_number_from_date(1, month, year, 0) - 0.5;
            if (jd > expires_jd) {
                past = true;
                break;
            }
            double tai_utc = 0.0;
            for (auto& [from, offset] : steps)
                if (from <= jd) tai_utc = offset;
            EXPECT_NEAR(delta_t(jd), 32.184 + tai_utc, 0.9) << year << "-" << month;
            ++months;
        }
        if (past) break;
    }
    EXPECT_GT(months, 100); // the tzdata list of 2025 runs to mid-2026
}

TEST(TimeScaleOffset, LeapSecondsThroughErfaAndUtBeforeUtc) {
    double jd;
    EXPECT_NEAR(time_scale_offset(2457754.5 + 0.1), 69.184, 1e-9); // 2017 Jan 1
    EXPECT_NEAR(time_scale_offset(2457754.5 - 0.1), 68.184, 1e-9); // the day before
    EXPECT_NEAR(time_scale_offset(2451544.5), 64.184, 1e-9);       // 2000 Jan 1
    jd = 2440000.5;                                                // 1968: drifting UTC
    double dat;
    eraDat(1968, 5, 24, 0.0, &dat);
    EXPECT_NEAR(time_scale_offset(jd), 32.184 + dat, 1e-6);
    jd = jd_of_year(1900.0);
    EXPECT_EQ(time_scale_offset(jd), delta_t(jd));
}

TEST(DeltaT, SettingOverridesTheModel) {
    set_delta_t_text("66.5");
    EXPECT_EQ(delta_t(jd_of_year(1500.0)), 66.5);
    set_delta_t_text("2020 69.4, 2030 72\r\nNEXT=1");
    EXPECT_NEAR(delta_t(jd_of_year(2025.0)), 70.7, 1e-9);
    EXPECT_NEAR(delta_t(jd_of_year(2000.0)), 63.83, 0.01); // outside the table: the model
    for (const char* bad : {"", "abc", "2020 69 2010 70", "1 2 3", "nan", "1e300", "2020 69 2030 -2e9"}) {
        set_delta_t_text("50");
        set_delta_t_text(bad);
        EXPECT_NEAR(delta_t(jd_of_year(2000.0)), 63.83, 0.01) << bad;
    }
    std::string huge(100000, '7');
    set_delta_t_text(huge.c_str()); // reads at most 4096 characters, never overruns
    set_delta_t_text(nullptr);
    EXPECT_NEAR(delta_t(jd_of_year(2000.0)), 63.83, 0.01);
}

TEST(Calendars, GregorianMatchesErfaOverFiveMillennia) {
    for (long y = -4000; y <= 3000; y += 7) {
        for (int m = 1; m <= 12; m += 5) {
            for (int d : {1, 15, 28}) {
                double djm0, djm;
                ASSERT_EQ(eraCal2jd(static_cast<int>(y), m, d, &djm0, &djm), 0);
                long n = day_number_from_date(d, m, y, 0);
                EXPECT_EQ(n, static_cast<long>(djm0 + djm + 0.5)) << y << "-" << m << "-" << d;
                int dd, mm;
                long yy;
                ASSERT_EQ(calendar_date_from_day(n, &dd, &mm, &yy, 0), 0);
                EXPECT_EQ(dd, d);
                EXPECT_EQ(mm, m);
                EXPECT_EQ(yy, y);
            }
        }
    }
}

TEST(Calendars, JulianReformAndOverflow) {
    // Julian day 0 is -4712 January 1 (Julian); the reform: 1582 Oct 4 (Julian) is followed by
    // Oct 15 (Gregorian).
    EXPECT_EQ(day_number_from_date(1, 1, -4712, 1), 0);
    EXPECT_EQ(day_number_from_date(4, 10, 1582, 1), 2299160);
    EXPECT_EQ(day_number_from_date(15, 10, 1582, 0), 2299161);
    EXPECT_EQ(day_number_from_date(4, 10, 1582, 6), 2299160);
    EXPECT_EQ(day_number_from_date(15, 10, 1582, 6), 2299161);
    int d, m;
    long y;
    calendar_date_from_day(2299160, &d, &m, &y, 6);
    EXPECT_EQ(d * 10000 + m * 100, 41000);
    calendar_date_from_day(2299161, &d, &m, &y, 6);
    EXPECT_EQ(d, 15);
    // Month 13 is January of the next year, month 0 December before; day 0 and day 32 carry.
    EXPECT_EQ(day_number_from_date(1, 13, 2000, 0), day_number_from_date(1, 1, 2001, 0));
    EXPECT_EQ(day_number_from_date(1, 0, 2000, 0), day_number_from_date(1, 12, 1999, 0));
    EXPECT_EQ(day_number_from_date(0, 3, 2000, 0), day_number_from_date(29, 2, 2000, 0));
    EXPECT_EQ(day_number_from_date(32, 1, 2001, 1), day_number_from_date(1, 2, 2001, 1));
    EXPECT_EQ(day_number_from_date(1, -11, 2000, 0), day_number_from_date(1, 1, 1999, 0));
    // Round trips for both calendars far into the past, across cycle shifts.
    for (long n = -3000000; n < 4000000; n += 9973) {
        for (int cal : {0, 1, 6}) {
            ASSERT_EQ(calendar_date_from_day(n, &d, &m, &y, cal), 0);
            EXPECT_EQ(day_number_from_date(d, m, y, cal), n) << n << " cal " << cal;
        }
    }
    EXPECT_EQ(calendar_date_from_day(2451545, &d, &m, &y, 9), -1);
    EXPECT_EQ(d, 0);
}

TEST(Calendars, SplitsOfJulianDates) {
    long y;
    int m, d, h, mi;
    double day, s;
    ASSERT_EQ(jd_to_year_month_day(2451545.25, &y, &m, &day, 0), 0);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(m, 1);
    EXPECT_DOUBLE_EQ(day, 1.75);
    ASSERT_EQ(jd_to_date_time(2451545.25, &y, &m, &d, &h, &mi, &s, 0), 0);
    EXPECT_EQ(d * 100 + h, 118);
    // Against ERFA's split of a date with a time.
    int iy, im, id;
    double fd;
    eraJd2cal(2460123.0, 0.3456789, &iy, &im, &id, &fd);
    ASSERT_EQ(jd_to_date_time(2460123.3456789, &y, &m, &d, &h, &mi, &s, 0), 0);
    EXPECT_EQ(y, iy);
    EXPECT_EQ(m, im);
    EXPECT_EQ(d, id);
    EXPECT_NEAR(h * 3600 + mi * 60 + s, fd * 86400.0, 1e-4);
    // 23:59:59.9999999 rounds to midnight of the next day, never to 60 seconds.
    ASSERT_EQ(jd_to_date_time(2451545.5 - 1e-12, &y, &m, &d, &h, &mi, &s, 0), 0);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(h + mi, 0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(jd_to_date_time(NAN, &y, &m, &d, &h, &mi, &s, 0), -1);
    EXPECT_EQ(jd_to_year_month_day(1e300, &y, &m, &day, 0), -1);
    EXPECT_EQ(y, 0);
}

} // namespace
