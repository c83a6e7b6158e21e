// Formatting and parsing of angles, right ascensions, arcs, spans and fixed-point values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/format.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/texts.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kTenMicrodegrees = kDegToRad * 1e-5; // radians

// Degrees from degrees, minutes and seconds.
double dms(double d, double m, double s) {
    return d + m / 60.0 + s / 3600.0;
}

std::string arc(double degrees) {
    char out[kFormatTextSize];
    format_arc(out, degrees);
    return out;
}

TEST(FormatArc, UnitByMagnitude) {
    EXPECT_EQ(arc(0.5), "30.000'");
    EXPECT_EQ(arc(2.25), "2.250");
    EXPECT_EQ(arc(1.0), "60.000'");
    EXPECT_EQ(arc(0.01), "36.000\"");
    EXPECT_EQ(arc(1e300).size() < kFormatTextSize, true);
}

TEST(ParseArc, MarksChooseTheUnit) {
    EXPECT_DOUBLE_EQ(parse_arc("15\""), 15.0);
    EXPECT_DOUBLE_EQ(parse_arc("30'"), 1800.0);
    EXPECT_DOUBLE_EQ(parse_arc(" 0.5"), 1800.0);
    EXPECT_DOUBLE_EQ(parse_arc("2 '"), 120.0);
    EXPECT_DOUBLE_EQ(parse_arc("x"), 0.0);
    EXPECT_DOUBLE_EQ(parse_arc(""), 0.0);
    EXPECT_DOUBLE_EQ(parse_arc("nan"), 0.0);
    // The arc a formatted text stands for reads back.
    EXPECT_NEAR(parse_arc(arc(0.5).c_str()), 1800.0, 1e-9);
    EXPECT_NEAR(parse_arc(arc(0.01).c_str()), 36.0, 1e-9);
}

TEST(FormatFixedPoint, Cases) {
    struct Case {
        long value;
        int width;
        const char* out;
    } cases[] = {
        {-12345, 3, "-12.345"}, {12345, 3, "12.345"}, {5, 3, "0.005"},           {-5, 2, "-0.05"},
        {120, 1, "12.0"},       {42, 0, "42.0"},      {7, 12, "0.000000000007"},
    };
    for (const Case& c : cases) {
        char out[kFormatTextSize];
        format_fixed_point(out, c.value, c.width);
        EXPECT_STREQ(out, c.out) << c.value << " " << c.width;
    }
    char out[kFormatTextSize];
    format_fixed_point(out, LONG_MIN, 3);
    EXPECT_STREQ(out, "-9223372036854775.808");
}

TEST(FormatWithUncertainty, Cases) {
    struct Case {
        double value, u;
        const char* out;
    } cases[] = {
        {12345.6, 150.0, "12350 \xF1 150"},
        {12345.6, 1500.0, "12300 \xF1 1500"},
        {-12345.6, 150.0, "-12350 \xF1 150"},
        {3.0, 150.0, "0 \xF1 150"},
        {12.3456, 10.0, "12 \xF1 10"},
        {12.3456, 5.0, "12.3 \xF1 5.0"},
        {12.3456, 1.0, "12.3 \xF1 1.0"},
        {12.3456, 0.5, "12.35 \xF1 0.50"},
        {1.23456789012345, 1e-10, "1.23456789012 \xF1 0.00000000010"},
        {2.5, 3e-12, "2.5000000000000 \xF1 0.0000000000030"},
        // No usable uncertainty: the value alone.
        {12.3456, 0.0, "12.3456"},
        {12.3456, -1.0, "12.3456"},
        {12.3456, NAN, "12.3456"},
        {12.3456, INFINITY, "12.3456"},
    };
    for (const Case& c : cases) {
        char out[kFormatTextSize];
        format_with_uncertainty(out, c.value, c.u);
        EXPECT_STREQ(out, c.out) << c.value << " +- " << c.u;
    }
    char out[kFormatTextSize];
    format_with_uncertainty(out, 1e300, 1e-300); // stays within the output size
    EXPECT_LT(strlen(out), kFormatTextSize);
    format_with_uncertainty(out, 1e300, 1e299);
    EXPECT_LT(strlen(out), kFormatTextSize);
}

class FormatTimeSpan : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        get_text_string(-1);
        set_language_letter('e');
        write_file("strings.dat", std::string(1392, '\n') + "sec,min,hr,day,yr\n");
    }
    void TearDown() override {
        get_text_string(-1);
        WorkFolderTest::TearDown();
    }
    std::string span(double seconds) {
        char out[kFormatTextSize];
        format_time_span(out, seconds);
        return out;
    }
};

TEST_F(FormatTimeSpan, UnitsAndTrailingZeros) {
    EXPECT_EQ(span(-90), "-1.5 min");
    EXPECT_EQ(span(30), " 30 sec");
    EXPECT_EQ(span(59.98), " 59.98 sec");
    EXPECT_EQ(span(59.99), " 1 min");
    EXPECT_EQ(span(7200), " 2 hr");
    EXPECT_EQ(span(86400 * 1.25), " 1.25 day");
    EXPECT_EQ(span(63071992.6), " 730 day");
    EXPECT_EQ(span(63071992.7), " 1.999 yr");
    EXPECT_EQ(span(31557600.0 * 2.5), " 2.5 yr");
    EXPECT_EQ(span(0), " 0 sec");
    EXPECT_LT(span(1e300).size(), kFormatTextSize);
}

// The program's words are plurals: one of a unit drops the plural 's', and only then.
TEST_F(FormatTimeSpan, OneOfAUnitIsSingular) {
    write_file("strings.dat", std::string(1392, '\n') + "seconds,minutes,hours,days,years\n");
    get_text_string(-1);
    const std::pair<double, const char*> cases[] = {
        {60, " 1 minute"},      {-60, "-1 minute"},      {1, " 1 second"},          {3600, " 1 hour"},
        {86400, " 1 day"},      {31557600.0 * 3, " 3 years"}, {90, " 1.5 minutes"}, {600, " 10 minutes"},
        {0, " 0 seconds"},
    };
    for (const auto& [seconds, expected] : cases) EXPECT_EQ(span(seconds), expected) << seconds;
}

TEST_F(FormatTimeSpan, EnglishWordsWhenTheTextLacksThem) {
    write_file("strings.dat", std::string(1392, '\n') + "sec,min\n");
    get_text_string(-1);
    EXPECT_EQ(span(7200), " 2 hours");
    EXPECT_EQ(span(120), " 2 min");
}

struct AngleCase {
    double degrees;
    int flags;
    double tolerance;
    const char* out;
};

TEST(FormatAngle, FormsBySexagesimalBitsAndTolerance) {
    const double whole = 0.1; // radians: 5.7 degrees, whole degrees
    const double hundredths = 0.05 / kRadToDeg;
    const AngleCase cases[] = {
        {5.4, 0, whole, "N 5 deg"},
        {-5.6, 0, whole, "S 6 deg"},
        {5.4, 4 | 0x20, whole, "+ 5"},
        {5.4, 4 | 8, whole, "+05 deg"},
        {12.3456, 0, hundredths, "N12.35 deg"},
        {5.5, 8, hundredths, "N05.50 deg"},
        {-5.5, 4, hundredths, "- 5.50 deg"},
        {12.3456, 2, hundredths, "N12 20'"},
        {12.3456, 2 | 0x20, hundredths, "N12 20"},
        {dms(12, 30, 15), 1, 2.7777e-5, "N12 30.25'"},
        {dms(12, 30, 15), 1, kArcsecToRad, "N12 30.250'"},
        {dms(12, 30, 15), 1, kTenMicrodegrees, "N12 30.2500'"},
        {-dms(12, 30, 0), 4 | 2, kArcsecToRad, "-12 30' 00.0\""},
        {dms(12, 30, 15), 2, kTenMicrodegrees, "N12 30' 15.00\""},
        {dms(12, 30, 15.678), 2, kTenMicrodegrees / 10, "N12 30' 15.678\""},
        {dms(12, 30, 15.9), 2, 2.7777e-5, "N12 30' 15\""},
        {-dms(33, 15, 0), 2, kArcsecToRad, "S33 15' 00.0\""},
        {dms(5, 30, 12.34), 0xae, kTenMicrodegrees, "+05 30 12.34"},
        {-dms(5, 30, 12.34), 0xae, kTenMicrodegrees, "-05 30 12.34"},
        {dms(89, 59, 59.9999), 2, kArcsecToRad, "N90 00' 00.0\""},
        {0.0, 2, kArcsecToRad, "N 0 00' 00.0\""},
    };
    for (const AngleCase& c : cases) {
        char out[kFormatTextSize];
        format_angle(out, c.degrees, c.flags, c.tolerance);
        EXPECT_STREQ(out, c.out) << c.degrees << " flags " << c.flags;
    }
}

TEST(FormatAngle, ColumnsOfTheUserObjectList) {
    // Flags 142 with one arcsecond: sign, degrees from 1, minutes from 4, seconds read from 7.
    char out[kFormatTextSize];
    format_angle(out, -dms(5, 7, 9.5), 142, kArcsecToRad);
    EXPECT_STREQ(out, "-05 07' 09.5\"");
    EXPECT_EQ(atof(out + 1) + atof(out + 4) / 60 + atof(out + 7) / 3600, dms(5, 7, 9.5));
}

TEST(FormatAngle, ExtremeInputsStayInTheBuffer) {
    const double values[] = {1e300, -1e300, NAN, INFINITY, -INFINITY, 1e-300};
    const double tolerances[] = {0.0, -1.0, NAN, 1e-300, 1e300};
    for (double v : values)
        for (double t : tolerances)
            for (int flags : {0, 1, 2, 0xae, 0x20, 8}) {
                char out[kFormatTextSize];
                format_angle(out, v, flags, t);
                EXPECT_LT(strlen(out), kFormatTextSize);
                format_ra(out, v, flags | 0x40, t);
                EXPECT_LT(strlen(out), kFormatTextSize);
                format_ra(out, v, flags | 0x80, t);
                format_ra(out, v, flags | 0x400, t);
                format_ra(out, v, flags, t);
                format_angle_flags(out, v, flags, t, 0);
                EXPECT_LT(strlen(out), kFormatTextSize);
            }
}

TEST(FormatAngleFlags, LongitudesAndLatitudes) {
    struct Case {
        double degrees;
        int mode;
        int plain;
        const char* out;
    } cases[] = {
        {12.5, 8, 0, "E 12 30' 00.0\""},        {-12.5, 8, 0, "W 12 30' 00.0\""},
        {-123.25, 8 | 1, 0, "+123 15' 00.0\""}, // sign form 1 negates (west-positive in)
        {123.25, 8 | 2, 0, "+123 15' 00.0\""},  {-45.5, 8, 1, "S45 30' 00.0\""},
        {45.5, 8 | 1, 1, "+45 30' 00.0\""}, // latitudes are never negated
        {12.5, 4, 0, "E 12 30.000'"},           {12.5, 0, 0, "E 12.50000 deg"},
    };
    for (const Case& c : cases) {
        char out[kFormatTextSize];
        format_angle_flags(out, c.degrees, c.mode, kArcsecToRad, c.plain);
        EXPECT_STREQ(out, c.out) << c.degrees << " mode " << c.mode << " plain " << c.plain;
    }
}

TEST(FormatRa, FormsByFlags) {
    const double ra = -15.0 * dms(5, 30, 12.34); // minus the RA in degrees
    const AngleCase cases[] = {
        {ra, 0x8e, kArcsecToRad, "05h30m12.34s"},
        {ra, 0x80, kArcsecToRad, " 5h30m12.34s"},
        {ra, 0x80, kTenMicrodegrees, " 5h30m12.340s"},
        {ra, 0x80, kTenMicrodegrees / 100, " 5h30m12.3400s"},
        {ra, 0x80, 1e-4, " 5h30m12.3s"},
        {ra, 0x80, 0.01, " 5h30m12s"},
        {ra, 0x80, 0.2, " 5h30m"},
        {ra, 0xae, kDegToRad * 1e-4, "05 30 12.34"},
        {ra, 0x180, 1.7453292519943294e-06, " 5h30m12.34s"},
        {ra, 0x40, kArcsecToRad, " 5h30.20566m"},
        {ra, 0x40, 0.01, " 5h30.20m"},
        {ra, 0x40, 0.2, " 5h30m"},
        {ra, 0x400, kArcsecToRad, " 5.5034278h"},
        {ra, 0x408, kArcsecToRad, "05.5034278h"},
        {ra, 0, kArcsecToRad, " 82.551417 deg"},
        {ra, 0x20, kArcsecToRad, " 82.551417"},
        {ra, 0x8, 0.01, "082.551 deg"},
        // The right ascension is brought into 0..360 and a rounded 24h reads 0h.
        {15.0 * dms(5, 30, 12.34) - 360.0, 0x8e, kArcsecToRad, "18h29m47.66s"},
        {1e-7, 0x8e, kArcsecToRad, "00h00m00.00s"},
        {1e-7, 0x400, kArcsecToRad, " 0.0000000h"},
        {1e-9, 0, kArcsecToRad, "  0.000000 deg"},
    };
    for (const AngleCase& c : cases) {
        char out[kFormatTextSize];
        format_ra(out, c.degrees, c.flags, c.tolerance);
        EXPECT_STREQ(out, c.out) << c.degrees << " flags " << c.flags;
    }
}

TEST(FormatRa, ColumnsOfTheUserObjectList) {
    // Flags 142, one arcsecond: hours at 0, minutes at 3, seconds at 6.
    char out[kFormatTextSize];
    format_ra(out, -123.69679166666664, 142, kArcsecToRad);
    EXPECT_STREQ(out, "08h14m47.23s");
    EXPECT_NEAR(atof(out) + atof(out + 3) / 60 + atof(out + 6) / 3600, 123.69679166666664 / 15,
                0.01 / 3600);
}

TEST(ParseSexagesimal, SignsNumbersAndStatus) {
    struct Case {
        const char* text;
        int flags;
        double degrees;
        int status;
    } cases[] = {
        {"E 12 30", 0, 12.5, 0},
        {"e12d30'15\"", 0, dms(12, 30, 15), 0},
        {"W 12 30 15", 0, -dms(12, 30, 15), 0},
        {"  W 7.25", 0, -7.25, 0},
        {"N 45 30", 1, 45.5, 0},
        {"S 45", 1, -45.0, 0},
        {"+45 30", 1, 45.5, 0},
        {"-45 30", 1, -45.5, 0},
        {"+12", 0, 0.0, -1},
        {"+12", 4, 12.0, 0},
        {"-12", 4, -12.0, 0},
        {"+12", 2, -12.0, 0},
        {"-12", 2, 12.0, 0},
        {"12 30", 0, 0.0, -1},
        {"", 0, 0.0, -1},
        {"E", 0, 0.0, 1},
        {"E x", 0, 0.0, 1},
        {"N 91", 1, -1, 2},
        {"E 400", 0, -1, 2},
        {"E 270", 0, -90.0, 0},
        {"W 270", 0, 90.0, 0},
        {"E 1e999", 0, -1, 2},
        {"E nan", 0, 0.0, 1},
        {"E inf", 0, 0.0, 1},
    };
    for (const Case& c : cases) {
        int status = 99;
        double v = parse_sexagesimal(c.text, &status, c.flags);
        EXPECT_EQ(status, c.status) << c.text;
        if (c.status <= 1) { EXPECT_NEAR(v, c.degrees, 1e-12) << c.text; }
    }
}

TEST(ParseHms, ThreeNumbersOrPackedDigits) {
    struct Case {
        const char* text;
        int result;
        double hours;
    } cases[] = {
        {"12 30 15", 0, dms(12, 30, 15)},
        {" 12 30 15.5  ", 0, dms(12, 30, 15.5)},
        {"123015", 0, dms(12, 30, 15)},
        {"123015.25", 0, dms(12, 30, 15.25)},
        {"123015 ", 0, dms(12, 30, 15)},
        {"12 30", -1, 0},
        {"12 30 15 x", -1, 0},
        {"1230155", -1, 0},
        {"12301", -1, 0},
        {"123015x", -1, 0},
        {"123015.5.5", -1, 0},
        {"", -1, 0},
        {"nan nan nan", -1, 0},
        {"1e999 0 0", -1, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(parse_hms(c.text, &v), c.result) << c.text;
        if (c.result == 0) { EXPECT_NEAR(v, c.hours, 1e-12) << c.text; }
    }
}

TEST(ParseAngle, RightAscensionsAndDeclinations) {
    struct Case {
        const char* text;
        int is_signed;
        int result;
        double value;
        int format;
    } cases[] = {
        {"12h30m15s", 0, 0, dms(12, 30, 15), 2},
        {"12h 30m 15", 0, 0, dms(12, 30, 15), 2},
        {"12h30m", 0, 0, 12.5, 1},
        {"12h", 0, 0, 12.0, 0},
        {"187.5", 0, 0, 12.5, 0},
        {"187.5d", 0, 0, 12.5, 0},
        {"187.5 deg", 0, 0, 12.5, 0},
        {"12 30 15", 0, 0, dms(12, 30, 15), 2},
        {"123015", 0, 0, dms(12, 30, 15), 2},
        {"abc", 0, 1, 0, 0},
        {"12x", 0, 1, 0, 0},
        {"12 30", 0, 1, 0, 0},
        {"-12 30'15", 1, 0, -dms(12, 30, 15), 2 | 4},
        {"+05z30", 1, 0, 5.5, 1 | 4 | 8},
        {"+05deg30'", 1, 0, 5.5, 1 | 4 | 8},
        {"S 5 30", 1, 0, -5.5, 1 | 4},
        {"n 5d30'15\"", 1, 0, dms(5, 30, 15), 2 | 4},
        {"12.5", 1, 0, 12.5, 0},
        {"-12 30 15", 1, 0, -dms(12, 30, 15), 2 | 4},
        {"N", 1, 1, 0, 0},
        {"", 1, 1, 0, 0},
        {"12 30 x", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        int format = -1;
        EXPECT_EQ(parse_angle(c.text, c.is_signed, &v, &format), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_NEAR(v, c.value, 1e-12) << c.text;
            EXPECT_EQ(format, c.format) << c.text;
        }
    }
}

TEST(ParseAngle, FormattedTextsReadBack) {
    const double dec = -dms(23, 26, 21.406);
    char out[kFormatTextSize];
    format_angle(out, dec, 0x8e, kTenMicrodegrees);
    double v = 0;
    int format = 0;
    ASSERT_EQ(parse_angle(out, 1, &v, &format), 0) << out;
    EXPECT_NEAR(v, dec, 0.006 / 3600);
    format_ra(out, -15.0 * dms(18, 36, 56.336), 0x8e, kTenMicrodegrees);
    ASSERT_EQ(parse_angle(out, 0, &v, &format), 0) << out;
    EXPECT_NEAR(v, dms(18, 36, 56.336), 0.0001 / 3600);
}

TEST(Parsers, LongAndStrangeTextsAreReadSafely) {
    std::string texts[] = {std::string(100000, '9'),       std::string(5000, ' ') + "12h",
                           std::string(100000, 'd'),       "E" + std::string(100000, '1'),
                           std::string("\xff\xfe\x80 12"), "12h30m15s" + std::string(50, 's')};
    for (const std::string& t : texts) {
        double v;
        int status, format;
        parse_angle(t.c_str(), 0, &v, &format);
        parse_angle(t.c_str(), 1, &v, &format);
        parse_hms(t.c_str(), &v);
        parse_sexagesimal(t.c_str(), &status, 1);
        parse_sexagesimal(t.c_str(), &status, 6);
        parse_arc(t.c_str());
    }
    SUCCEED();
}

} // namespace
