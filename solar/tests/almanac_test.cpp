// The almanac helpers on the installed data: the calendar listing against python3-convertdate
// and python3-lunardate (fixtures of ephemkit/tests and fixtures/chinese_dates.txt), the
// Chinese table against an ERFA reckoning of its years (fixtures/chinese_years.txt), the
// quarter phases against an astropy search (fixtures/moon_phases.txt), the perigees and
// apogees against ERFA's moon98 (fixtures/moon_apsides.txt), and the phase table's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/core/engine_tables.h"
#include "engine/core/texts.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/remarks_output.h"
#include "solar/almanac.h"

namespace {

namespace fs = std::filesystem;

class Almanac : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    void SetUp() override {
        WorkFolderTest::SetUp();
        for (const char* f : {"text/strings.dat", "text/calendar.dat", "text/chi_cal.dat", "vsop/phases.dat", "vsop/vsop.bin"})
            install(f);
        get_text_string(-1);
        set_language_letter('e');
        reset_moon_phase_cache();
    }
    void TearDown() override {
        get_text_string(-1);
        reset_moon_phase_cache();
        WorkFolderTest::TearDown();
    }
    void install(const std::string& name) {
        fs::create_directories((folder / name).parent_path());
        fs::copy_file(std::string(PORLA_DATA_DIR) + "/" + name, folder / name,
                      fs::copy_options::overwrite_existing);
    }
    template <typename F> std::string collect(F&& write) {
        char* text = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&text, &size);
        set_remarks_stream(stream);
        write();
        set_remarks_stream(nullptr);
        std::fclose(stream);
        std::string s(text, size);
        std::free(text);
        return s;
    }
    std::string listing(long day) {
        return collect([day] { write_calendar_listing(day); });
    }
};

std::vector<std::vector<double>> read_table(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::vector<double> row;
        for (double v; s >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(Almanac, ListingOfADayInEveryCalendar) {
    EXPECT_EQ(listing(2451545), "\nCalendars\n"
                                "   Saturday, 1 January 2000 (Gregorian)\n"
                                "   19 December 1999 (Julian)\n"
                                "   Hebrew: 23 Tevet 5760 A.M.\n"
                                "   Islamic: 24 Ramadan 1420 A.H.\n"
                                "   French Republican: 12 Niv\xf4se 208\n"
                                "   Persian: 11 Dey 1378\n"
                                "   Chinese: 25 11 4696 Ji Mao (Rabbit)\n");
    // A complementary day of the French calendar is named, not numbered.
    EXPECT_NE(listing(day_number_from_date(6, 13, 208, 4)).find("French Republican: Jour de la r\xe9volution 208\n"),
              std::string::npos);
    // The French line only between day numbers 2007730 and 2598322.
    for (auto [day, shown] : {std::pair{2007729L, false}, {2007730L, true}, {2598322L, true}, {2598323L, false}})
        EXPECT_EQ(listing(day).find("French Republican:") != std::string::npos, shown) << day;
}

TEST_F(Almanac, LeapMonthsAreMarkedAndTheMonthsAfterThemNumberedOneLower) {
    // 2017 had a leap sixth month (July 23 to August 21).
    const long leap_start = day_number_from_date(23, 7, 2017, 0);
    EXPECT_NE(listing(leap_start - 1).find("Chinese: 29 6 4714 Ding You (Rooster)\n"), std::string::npos);
    EXPECT_NE(listing(leap_start).find("Chinese: 1 6 4714 (leap month) Ding You (Rooster)\n"), std::string::npos);
    EXPECT_NE(listing(leap_start + 30).find("Chinese: 1 7 4714 Ding You"), std::string::npos)
        << listing(leap_start + 30);
}

TEST_F(Almanac, ChineseDatesAgreeWithLunardateFrom1900To2099) {
    // Months where lunardate's table and ours part by one day at a month's first day; the
    // times are of the new moon that begins the later month, from an ERFA reckoning (JPL
    // DE405 for 1978 and 2057), and fixtures/chinese_years.txt holds these years whole.
    struct Disputed {
        int year, month;
        const char* why;
    };
    const Disputed disputed[] = {
        {1906, 3, "a day longer in lunardate, whose 4th month begins a day late"},
        {1906, 4, "new moon 23:52 Beijing mean time on 23 April; the calendar as published put it on the 24th"},
        {1933, 5, "a day shorter in lunardate, whose 6th month begins a day early"},
        {1933, 6, "new moon 00:03 UT+8 on 23 July; lunardate reckons it for Beijing's meridian (23:48 on the 22nd)"},
        {1954, 10, "a day longer in lunardate, whose 11th month begins a day late"},
        {1954, 11, "new moon 20:30 UT+8 on 25 November; lunardate begins the month on the 26th, a fault of its table"},
        {1956, 10, "a day longer in lunardate, whose 11th month begins a day late"},
        {1956, 11, "new moon 16:12 UT+8 on 2 December; lunardate begins the month on the 3rd, a fault of its table"},
        {1978, 7, "a day shorter in lunardate, whose 8th month begins a day early"},
        {1978, 8, "new moon 00:09 UT+8 on 3 September; lunardate reckons it for Beijing's meridian (23:55 on the 2nd)"},
        {2057, 8, "a day shorter in lunardate, whose 9th month begins a day early"},
        {2057, 9, "new moon 00:00:16 UT+8 on 29 September; a Delta T above 113 s (or a lesser lunar theory) puts it on the 28th"},
    };
    auto is_disputed = [&](int year, int month) {
        for (const auto& d : disputed)
            if (d.year == year && d.month == month) return true;
        return false;
    };
    const auto rows = read_table(std::string(PORLA_FIXTURES) + "/chinese_dates.txt");
    ASSERT_GT(rows.size(), 500u);
    int compared = 0;
    for (const auto& r : rows) {
        const long day = long(r[0]);
        const int year = int(r[1]), month = int(r[2]), d = int(r[3]);
        if (is_disputed(year, month)) continue;
        const std::string text = listing(day);
        char expected[96];
        std::snprintf(expected, sizeof expected, "Chinese: %d %d %d%s", d, month, year + 2697,
                      r[4] != 0 ? " (leap month)" : "");
        EXPECT_NE(text.find(expected), std::string::npos) << "day " << day << ": want " << expected << "\n" << text;
        ++compared;
    }
    EXPECT_GT(compared, 500);
}

TEST_F(Almanac, ChineseMonthsAgreeWithAnErfaReckoningFrom1645To2500) {
    // Every month's first day, its number through the year and the leap month of every year
    // of the table, against fixtures/chinese_years.txt (Beijing mean time before 1929).
    std::ifstream in(folder / "text/chi_cal.dat", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(set_chinese_calendar_data(table.data(), table.size()), 0);
    // The one month the reckonings do not settle: its new moon lies within seconds of
    // midnight, after it on DE405 (as the table has it), before it on the fixture's moon98.
    const long late_start = 2472635; // 28 September 2057 in the fixture, the 29th in the table
    std::ifstream fixture(std::string(PORLA_FIXTURES) + "/chinese_years.txt");
    std::string line;
    int years = 0, months = 0;
    while (std::getline(fixture, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        long year = 0, start = 0;
        std::string lengths;
        int leap = -1;
        ASSERT_TRUE(s >> year >> start >> lengths >> leap) << line;
        for (size_t i = 0; i < lengths.size(); ++i) {
            const long first = start + (start == late_start ? 1 : 0);
            int d = 0, m = 0;
            long y = 0;
            ASSERT_EQ(calendar_date_from_day(first, &d, &m, &y, 7), 0) << year;
            EXPECT_TRUE(d == 1 && m == int(i) + 1 && y == year + 2697)
                << "day " << first << " is " << d << " " << m << " " << y << ", want month " << i + 1 << " of " << year;
            EXPECT_EQ(chinese_leap_month(first), leap) << year;
            start += lengths[i] == '1' ? 30 : 29;
            ++months;
        }
        ++years;
    }
    set_chinese_calendar_data(nullptr, 0);
    EXPECT_EQ(years, 856);
    EXPECT_GT(months, 10500);
}

TEST_F(Almanac, ListingWithoutItsTextFiles) {
    fs::remove(folder / "text/calendar.dat");
    fs::remove(folder / "text/chi_cal.dat");
    const std::string text = listing(2451545);
    EXPECT_EQ(text.substr(0, 48), "\n\n   , 1 January 2000 ()\n   19 December 1999 ()\n");
    EXPECT_EQ(text.find("Chinese"), std::string::npos);
    EXPECT_EQ(text.find(": 11"), text.find("   : 11  1378\n") + 3) << text; // Persian with empty names
}

TEST_F(Almanac, QuarterPhasesAgreeWithAnAstropySearch) {
    const auto rows = read_table(std::string(PORLA_FIXTURES) + "/moon_phases.txt");
    ASSERT_GT(rows.size(), 100u);
    for (const auto& r : rows) {
        const double k = r[0];
        const int q = int(r[1]);
        // A time whose lunation is k: the lunation found is the one half a month back.
        const double jd = 2451550.09765 + 29.530588853 * (k + 1.0);
        double out[12];
        ASSERT_EQ(moon_phase_times(jd, out), 0) << k;
        const double tt = out[q] + delta_t(out[q]) / 86400.0;
        EXPECT_NEAR(tt, r[2], 60.0 / 86400.0) << "lunation " << k << " quarter " << q;
        // The next two lunations follow in the same call.
        EXPECT_NEAR(out[q + 4] - out[q], 29.53, 0.6);
    }
    // At the epoch itself the lunation found is the one before: out[4] is the new moon of
    // 2000 January 6, 18:14 UT.
    double out[12];
    ASSERT_EQ(moon_phase_times(2451550.09765, out), 0);
    EXPECT_NEAR(out[4], 2451550.2597, 2.0 / 1440);
}

TEST_F(Almanac, PhaseTableErrors) {
    double out[12];
    // Outside the table's lunations.
    EXPECT_EQ(moon_phase_times(2451550.09765 + 29.530588853 * 53000, out), -1);
    EXPECT_EQ(moon_phase_times(2451550.09765 - 29.530588853 * 55700, out), -1);
    EXPECT_EQ(moon_phase_times(NAN, out), -1);
    // A table cut short: the read fails, nothing is cached, and the next call reads again.
    const fs::path table = folder / "vsop/phases.dat";
    fs::resize_file(table, 890932 + 16 * 10);
    EXPECT_EQ(moon_phase_times(2451550.09765 + 29.530588853 * 20, out), -1);
    install("vsop/phases.dat");
    EXPECT_EQ(moon_phase_times(2451550.09765 + 29.530588853 * 20, out), 0);
    EXPECT_GT(out[0], 2451550.0 + 29.5 * 18);
    // A missing table: -2 once, then -1 without trying again.
    fs::remove(table);
    reset_moon_phase_cache();
    EXPECT_EQ(moon_phase_times(2451545.0, out), -2);
    install("vsop/phases.dat");
    EXPECT_EQ(moon_phase_times(2451545.0, out), -1);
}

TEST_F(Almanac, PerigeesAndApogeesAgreeWithErfa) {
    ASSERT_EQ(load_vsop_table(1), 0) << "the series block";
    chart->zone_code = 0.0;
    chart->time_format = 0;
    const double start = 2458112.0; // 2017 December 24: the list starts at the perigee of December 4
    const std::string text = collect([&] { write_moon_apsides_list(chart.get(), start, 8); });
    if (std::getenv("SHOW_PAGE")) std::fputs(text.c_str(), stderr);
    const auto rows = read_table(std::string(PORLA_FIXTURES) + "/moon_apsides.txt");
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(size_t(n), rows.size());
        // "^01 Dec 2017 08:42//j2458091.8625;gp10^  Perigee  357494 km"
        ASSERT_EQ(line[0], '^') << line;
        const size_t j = line.find("//j");
        ASSERT_NE(j, std::string::npos) << line;
        const double ut = std::atof(line.c_str() + j + 3);
        EXPECT_NE(line.find(";gp10^"), std::string::npos);
        const bool perigee = line.find("Perigee") != std::string::npos;
        EXPECT_EQ(perigee, n % 2 == 0) << line; // they alternate from a perigee here
        const double tt = ut + delta_t(ut) / 86400.0;
        EXPECT_NEAR(tt, rows[size_t(n)][0], 30.0 / 1440) << line;
        const double km = std::atof(line.c_str() + line.rfind("  ", line.size() - 4));
        EXPECT_NEAR(km, rows[size_t(n)][1], 30.0) << line;
        ++n;
    }
    EXPECT_EQ(n, 8);
    // The first event lies half to one anomalistic month before the given time.
    EXPECT_GT(start - rows[0][0], 13.0);
    EXPECT_LT(start - rows[0][0], 27.6);
    EXPECT_EQ(collect([&] { write_moon_apsides_list(chart.get(), start, 0); }), "");
    load_vsop_table(0);
}

// The Persian new year, with the engine's equinox given to the calendar, falls on the day
// of the first apparent noon at Tehran's meridian after the March equinox in every year
// 1800-2200, as PyEphem's equinox and noon place it (fixtures/persian_new_years.py): 1
// Farvardin 1404 is 2025 March 21, not the 20th of the 2820-year cycle. The noon that decides
// it lies within 10 s of PyEphem's transit at 52.5 E in every year. A year whose
// equinox comes within two minutes of that noon (2157: 50 s) turns on Delta T decades
// ahead and is left out. python3-convertdate, which follows the same rule, agrees in every
// year but 1864, 1876, 1880, 1888, 1892 and 1897, where its equinoxes lie 20 minutes to 5
// hours from PyEphem's and ERFA's.
TEST_F(Almanac, PersianNewYearFollowsTheEquinoxFrom1800To2200) {
    install("vsop/big_vsop.bin");
    set_march_equinox_source(march_equinox_tt);
    FILE* p = popen(("/usr/bin/python3 '" + std::string(PORLA_FIXTURES) +
                     "/persian_new_years.py' 1800 2200 2>/dev/null").c_str(), "r");
    std::vector<std::vector<double>> rows;
    char line[256];
    while (p && std::fgets(line, sizeof line, p)) {
        std::vector<double> v(5);
        if (std::sscanf(line, "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5) rows.push_back(v);
    }
    if (p) pclose(p);
    if (rows.size() != 401) {
        set_march_equinox_source(nullptr);
        GTEST_SKIP() << "PyEphem or convertdate is missing";
    }
    const std::vector<long> convertdate_off = {1864, 1876, 1880, 1888, 1892, 1897};
    int cycle_differs = 0;
    for (const auto& r : rows) {
        const long year = static_cast<long>(r[0]), persian_year = year - 621;
        const long day = day_number_from_date(1, 1, persian_year, 5);
        const bool clear = std::fabs(r[2]) >= 2.0;
        const bool convertdate_holds =
            std::find(convertdate_off.begin(), convertdate_off.end(), year) == convertdate_off.end();
        // The noon itself, which decides the day, within 10 s of PyEphem's transit.
        EXPECT_NEAR(persian_new_year_noon(year), r[4], 10.0 / 86400.0) << year;
        if (clear) {
            EXPECT_EQ(day, static_cast<long>(r[1])) << year;
            if (convertdate_holds) {
                EXPECT_EQ(day, static_cast<long>(r[3])) << year << " (convertdate)";
            }
        }
        // The new year's eve is the last day of the year before, in a year of 365 or 366 days.
        int d, m;
        long y;
        ASSERT_EQ(calendar_date_from_day(day - 1, &d, &m, &y, 5), 0);
        EXPECT_EQ(y, persian_year - 1);
        EXPECT_EQ(m, 12);
        EXPECT_TRUE(d == 29 || d == 30) << year << ": " << d;
        ASSERT_EQ(calendar_date_from_day(day, &d, &m, &y, 5), 0);
        EXPECT_EQ(y * 10000 + m * 100 + d, persian_year * 10000 + 101) << year;
    }
    // The arithmetic cycle, which the equinox replaces, is a day early in some of the years.
    set_march_equinox_source(nullptr);
    for (const auto& r : rows)
        if (day_number_from_date(1, 1, static_cast<long>(r[0]) - 621, 5) != static_cast<long>(r[1]))
            ++cycle_differs;
    EXPECT_GT(cycle_differs, 0);
}

} // namespace
