// Date texts: the format word of format_jd, month names, and every form parse_date_text
// reads, including texts that must fail and texts that must not overrun anything.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

const double kSample = 2452002.710345; // 2001 April 3, 05:02:53.808 (the dialog's sample)

std::string fmt(double jd, int flags) {
    char buf[kFormatJdSize];
    return format_jd(buf, jd, flags);
}

TEST(FormatJd, FlagCombinationsTheCallersUse) {
    struct {
        int flags;
        const char* text;
    } cases[] = {
        {0, "03 Apr 2001 05:02:54"},          // seconds rounded
        {0x20, "03 Apr 2001 05:02:53.81"},    // two decimals of the second
        {0x20020, "03 Apr 2001 05:02:53.81"}, // the debug log's word: English names
        {0x100, "03 Apr 2001 05:03"},         // minutes, rounded
        {0x200 | 0x10, "03 Apr 2001 05.0h"},  // hours with a decimal
        {0x300, "03 Apr 2001"},               // day with no decimals (0.21 rounds down)
        {9040, "03.21035 04 2001"},           // comet dates: day fraction, month number
        {0x400, "03 Apr 2001"},               // date only
        {0x4000, "05:02:54"},                 // time of day only
        {0x4100, "05:03"},
        {16384 | 0x30, "05:02:53.808"},
        {0x800 | 0x400, "2001 03 Apr"},           // Y D M
        {0x1000 | 0x400, "Apr 03 2001"},          // M D Y
        {0x1800 | 0x2000, "2001 04 03 05:02:54"}, // Y M D, month number
        {0x8000, "2001-04-03 05:02:54"},          // ISO
        {0x10000, "03 Apr 01 05:02:54"},          // two-digit year
        {1, "21 Mar 2001 05:02:54"},              // Julian calendar, 13 days behind
    };
    for (auto& c : cases)
        EXPECT_EQ(fmt(kSample, c.flags), c.text) << std::hex << c.flags;
    // The fixed layout that trimming by columns relies on: hour at 12, minutes 15, seconds 18.
    std::string t = fmt(kSample, 0x20);
    EXPECT_EQ(t.substr(12, 2), "05");
    EXPECT_EQ(t.substr(15, 2), "02");
    EXPECT_EQ(t.substr(18, 2), "53");
    EXPECT_EQ(t[20], '.');
}

TEST(FormatJd, RoundingCarriesIntoTheDateAndOddInputsStayBounded) {
    // 23:59:59.7 written without decimals is midnight of the next day; month and year follow.
    double jd = 2451910.5 - 0.3 / 86400.0; // 2000 Dec 31 23:59:59.7
    EXPECT_EQ(fmt(jd, 0), "01 Jan 2001 00:00:00");
    EXPECT_EQ(fmt(jd, 0x10), "31 Dec 2000 23:59:59.7");
    EXPECT_EQ(fmt(jd, 0x400), "31 Dec 2000"); // date only never rounds up
    EXPECT_EQ(fmt(day_number_from_date(1, 3, -500, 1) - 0.5, 0x401), "01 Mar -0500");
    EXPECT_EQ(fmt(NAN, 0), "?");
    EXPECT_EQ(fmt(1e300, 0), "?");
    // Month names as the engine hands them over (full, localized) show by their first three
    // characters; stored names are cut to the buffer; the English flag ignores them.
    std::string saved = month_name(4);
    month_name(4, "AprilAprilAprilAprilAprilAprilAprilApril");
    EXPECT_EQ(std::strlen(month_name(4)), static_cast<size_t>(kMonthNameSize - 1));
    month_name(4, "Avril");
    EXPECT_EQ(fmt(kSample, 0x400), "03 Avr 2001");
    EXPECT_EQ(fmt(kSample, 0x20400), "03 Apr 2001");
    EXPECT_NEAR(parse_date_text(0.0, "3 avril 2001", 0, nullptr), 2452002.5, 1e-9);
    month_name(4, month_name(4)); // aliasing its own buffer is harmless
    month_name(4, saved.c_str());
    EXPECT_STREQ(month_name(14), "");
    EXPECT_STREQ(month_name(-1, "x"), "");
    // Every flag word on extreme dates fits the buffer, with a guard byte that stays put.
    std::mt19937 rng(5);
    for (int i = 0; i < 20000; ++i) {
        char buf[kFormatJdSize + 1];
        buf[kFormatJdSize] = 0x5a;
        double jd2 = std::ldexp(static_cast<double>(rng()) - 2147483648.0, -1 - (i % 12));
        format_jd(buf, i % 3 ? jd2 : -jd2 * 400.0, static_cast<int>(rng()));
        ASSERT_EQ(buf[kFormatJdSize], 0x5a);
        ASSERT_LT(std::strlen(buf), static_cast<size_t>(kFormatJdSize));
    }
}

TEST(ParseDateText, EveryForm) {
    const double base = kJ2000; // 2000 Jan 1, 12:00 (local)
    const double t0321 = day_number_from_date(21, 3, 2001, 0) - 0.5;
    struct {
        const char* text;
        int flags;
        double jd;
        int is_ut;
    } cases[] = {
        {"JD 2451545.25", 0, 2451545.25, 1},
        {"jd=2451545.25", 0, 2451545.25, 1},
        {"MJD 51544.5", 0, 2451545.0, 1},
        {"2451545.25", 0, 2451545.25, 1},
        {"2001-03-21", 0, t0321, 0},
        {"2001-03-21T05:02:53.5", 0, t0321 + (5 * 3600 + 2 * 60 + 53.5) / 86400.0, 0},
        {"2001-03-21 05:02Z", 0, t0321 + (5 * 60 + 2) / 1440.0, 1},
        {"21 Mar 2001 5:02", 0, t0321 + (5 * 60 + 2) / 1440.0, 0},
        {"21 mar 2001 5:02 UT", 0, t0321 + (5 * 60 + 2) / 1440.0, 1},
        {"March 21, 2001 17h30", 0, t0321 + 17.5 / 24.0, 0},
        {"2001 March 21 17h30m15s", 0, t0321 + (17.5 * 3600 + 15) / 86400.0, 0},
        {"21.5 Mar 2001", 0, t0321 + 0.5, 0},
        {"21.3.2001", 0, t0321, 0},
        {"3/21/2001", 0x1000, t0321, 0}, // M D Y by the flags
        {"21 3 2001", 0, t0321, 0},      // D M Y by the flags
        {"2001 3 21", 0x1800, t0321, 0}, // Y M D
        {"2001 3 21", 0, t0321, 0},      // the year first: day and month keep their order
        {"10 4 2001", 0x1000, day_number_from_date(4, 10, 2001, 0) - 0.5, 0},
        {"-500 Mar 1", 1, day_number_from_date(1, 3, -500, 1) - 0.5, 0},
        {"5 Oct 1582", 6, day_number_from_date(5, 10, 1582, 1) - 0.5, 0}, // Julian side
        {"05:02:53", 0, 2451544.5 + (5 * 3600 + 2 * 60 + 53) / 86400.0, 0},
        {"17h", 0, 2451544.5 + 17.0 / 24.0, 0},
        {"+3d", 0, base + 3.0, 0},
        {"-12 h", 0, base - 0.5, 0},
        {"+30m", 0, base + 30.0 / 1440.0, 0},
        {"+2 years", 0, base + 730.5, 0},
    };
    for (auto& c : cases) {
        int ut = -1;
        double jd = parse_date_text(base, c.text, c.flags, &ut);
        EXPECT_NEAR(jd, c.jd, 1e-8) << c.text;
        EXPECT_EQ(ut, c.is_ut) << c.text;
    }
    // What format_jd writes reads back (English names, default and ISO forms).
    for (int flags : {0, 0x10, 0x1000, 0x1800, 0x8000, 0x2000}) {
        double jd = parse_date_text(0.0, fmt(kSample, flags).c_str(), flags, nullptr);
        EXPECT_NEAR(jd, kSample, 1.0 / 86400.0) << flags;
    }
}

TEST(ParseDateText, FailuresGiveZero) {
    const char* bad[] = {"",
                         "   ",
                         "hello",
                         "32 Mar 2001",
                         "21 Foo 2001",
                         "2001-13-01",
                         "25:00",
                         "12:61",
                         "21 Mar",
                         "1 2 3 4",
                         "JD",
                         "JD abc",
                         "+3q",
                         "21 Mar 2001 5:02 junk",
                         "2001-03-21T",
                         "::",
                         "1.5.",
                         "1e400 Mar 1",
                         "99999999999999999 Mar 1"};
    for (const char* t : bad) {
        int ut = 7;
        EXPECT_EQ(parse_date_text(2451545.0, t, 0, &ut), 0.0) << t;
        EXPECT_EQ(ut, 0) << t;
    }
    EXPECT_EQ(parse_date_text(2451545.0, nullptr, 0, nullptr), 0.0);
    std::string longtext(100000, '1');
    EXPECT_EQ(parse_date_text(2451545.0, longtext.c_str(), 0, nullptr), 0.0);
}

} // namespace
