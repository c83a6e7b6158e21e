// The Hebrew, Islamic, French Republican and Persian calendars against python3-convertdate
// over a table of dates (fixtures/calendar_dates.txt), and the table-driven Chinese calendar
// on a small hand-made table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ephemkit/ephemkit.h"

namespace {

struct Row {
    long dn;
    long ymd[4][3]; // Hebrew, Islamic, French Republican, Persian
};

std::vector<Row> read_rows() {
    std::ifstream in(std::string(PORLA_FIXTURES) + "/calendar_dates.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Row r{};
        s >> r.dn;
        for (auto& c : r.ymd)
            s >> c[0] >> c[1] >> c[2];
        rows.push_back(r);
    }
    return rows;
}

TEST(Calendars, ArithmeticCalendarsAgreeWithConvertdate) {
    const auto rows = read_rows();
    ASSERT_GT(rows.size(), 100u);
    for (const Row& r : rows) {
        for (int c = 0; c < 4; ++c) {
            const int calendar = 2 + c;
            // convertdate's Persian calendar follows the equinox; the 2820-year cycle keeps
            // to it from 1925 until the year 1403 (2025) where the two part.
            if (calendar == 5 && (r.dn < 2424231 || r.dn >= 2460755)) continue;
            // convertdate's Romme conversions begin each century's correction twelve years
            // late (against its own leap-year rule): years x00 to x12.
            if (calendar == 4 && r.ymd[c][0] >= 100 && r.ymd[c][0] % 100 <= 12)
                continue;
            int d, m;
            long y;
            ASSERT_EQ(calendar_date_from_day(r.dn, &d, &m, &y, calendar), 0);
            EXPECT_EQ(y, r.ymd[c][0]) << "calendar " << calendar << " day " << r.dn;
            EXPECT_EQ(m, r.ymd[c][1]) << "calendar " << calendar << " day " << r.dn;
            EXPECT_EQ(d, r.ymd[c][2]) << "calendar " << calendar << " day " << r.dn;
            EXPECT_EQ(day_number_from_date(d, m, y, calendar), r.dn) << "calendar " << calendar;
        }
    }
}

TEST(Calendars, ArithmeticCalendarsRoundTripFarFromToday) {
    for (long n = -3000000; n < 4000000; n += 7919) {
        for (int cal : {2, 3, 4, 5}) {
            int d, m;
            long y;
            ASSERT_EQ(calendar_date_from_day(n, &d, &m, &y, cal), 0);
            ASSERT_GE(d, 1);
            ASSERT_LE(d, 31);
            ASSERT_GE(m, 1);
            ASSERT_LE(m, cal == 2 || cal == 4 ? 13 : 12);
            EXPECT_EQ(day_number_from_date(d, m, y, cal), n) << n << " cal " << cal;
        }
    }
}

TEST(Calendars, SplitsOfJulianDatesInTheArithmeticCalendars) {
    // 2000 January 1, 06:00 UT: 24 Ramadan 1420 (Islamic), 23 Tevet 5760 (Hebrew).
    long y;
    int m, d, h, mi;
    double s, day;
    ASSERT_EQ(jd_to_date_time(2451544.75, &y, &m, &d, &h, &mi, &s, 3), 0);
    EXPECT_EQ(y, 1420);
    EXPECT_EQ(m, 9);
    EXPECT_EQ(d, 24);
    EXPECT_EQ(h, 6);
    ASSERT_EQ(jd_to_year_month_day(2451544.75, &y, &m, &day, 2), 0);
    EXPECT_EQ(y, 5760);
    EXPECT_EQ(m, 10);
    EXPECT_DOUBLE_EQ(day, 23.25);
    // An unknown calendar splits as the Gregorian one and says so.
    ASSERT_EQ(jd_to_date_time(2451544.75, &y, &m, &d, &h, &mi, &s, 9), -1);
    EXPECT_EQ(y, 2000);
    EXPECT_EQ(d, 1);
}

// A table of two years: the first of 13 months with the leap month as the 5th, the second of
// 12 months.
std::vector<unsigned char> two_year_table() {
    std::vector<unsigned char> t(12 + 3 * 8, 0);
    auto put32 = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) t[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    };
    std::memcpy(t.data(), "CHC1", 4);
    put32(4, 2020);
    put32(8, 2);
    const int32_t first = 2458873; // 2020 January 25
    put32(12, first);
    t[16] = 0x55, t[17] = 0x1a, t[18] = 13, t[19] = 5; // months 1,3,5,7,10,12,13 long: 384 days
    put32(20, first + 384);
    t[24] = 0xff, t[25] = 0x00, t[26] = 12, t[27] = 0; // months 1..8 long: 356 days
    put32(28, first + 384 + 356);
    return t;
}

TEST(Calendars, ChineseCalendarFromItsTable) {
    int d, m;
    long y;
    EXPECT_EQ(set_chinese_calendar_data(nullptr, 0), 0);
    EXPECT_EQ(calendar_date_from_day(2458873, &d, &m, &y, 7), -1);
    EXPECT_EQ(chinese_leap_month(2458873), 0);

    auto t = two_year_table();
    ASSERT_EQ(set_chinese_calendar_data(t.data(), t.size()), 0);
    ASSERT_EQ(calendar_date_from_day(2458873, &d, &m, &y, 7), 0);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(y, 4717); // geng-zi: (4717 - 1) mod 10 = 6, mod 12 = 0
    // Month 1 has 30 days, month 2 29: day 60 of the year is the first of month 3.
    ASSERT_EQ(calendar_date_from_day(2458873 + 59, &d, &m, &y, 7), 0);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(chinese_leap_month(2458873 + 59), 5);
    // The last day of the first year and the first of the second.
    ASSERT_EQ(calendar_date_from_day(2458873 + 383, &d, &m, &y, 7), 0);
    EXPECT_EQ(m, 13);
    EXPECT_EQ(d, 30);
    ASSERT_EQ(calendar_date_from_day(2458873 + 384, &d, &m, &y, 7), 0);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(y, 4718);
    EXPECT_EQ(chinese_leap_month(2458873 + 384), 0);
    // Outside the table.
    EXPECT_EQ(calendar_date_from_day(2458873 + 740, &d, &m, &y, 7), -1);
    EXPECT_EQ(calendar_date_from_day(2458872, &d, &m, &y, 7), -1);

    // Month lengths that do not add up to the year are refused, and the table is cleared.
    t[16] = 0x54;
    EXPECT_EQ(set_chinese_calendar_data(t.data(), t.size()), -1);
    EXPECT_EQ(calendar_date_from_day(2458873, &d, &m, &y, 7), -1);
    EXPECT_EQ(set_chinese_calendar_data(t.data(), 20), -1);
    set_chinese_calendar_data(nullptr, 0);
}

} // namespace
