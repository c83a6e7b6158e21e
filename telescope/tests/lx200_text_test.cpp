// LX200 command texts and the reply parser.
#include <gtest/gtest.h>

#include <cmath>

#include "telescope/lx200_text.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"

namespace {

// Checks the texts sent to an LX200 mount and the reading of its replies, by comparing whole
// strings and angles in radians. Positions are pairs of negated right ascension and declination.
// The digits of a goto text follow a precision that outlives the call: the formatter reads it, a
// forced setting replaces it and a parsed reply sets it, so the tests that depend on it set it
// first.
class Lx200Text : public ScopeTest {};

// Cutting matters at the end of a range: 23h 59m 59.97s is 59.9995 minutes and goes out as
// 23:59.9, where rounding would carry to 24:00.0.
TEST_F(Lx200Text, GotoTextsAtEveryPrecisionAreCutNotRounded) {
    set_config("IS_AP", "Y");
    struct Case {
        int precision;
        double ra_hours, dec_deg;
        const char *ra, *dec;
    } cases[] = {
        {0, 23 + 59 / 60.0 + 59.97 / 3600, -0.5, "#:Sr 23:59.9#", "#:Sd -00*30#"},
        {0, 12.5, 0.0, "#:Sr 12:30.0#", "#:Sd +00*00#"},
        {1, 12 + 34 / 60.0 + 56.789 / 3600, 45 + 30 / 60.0 + 15.9 / 3600, "#:Sr 12:34:56#",
         "#:Sd +45*30:15#"},
        {3, 12 + 34 / 60.0 + 56.789 / 3600, -(10 + 1 / 60.0 + 2.345 / 3600), "#:Sr 12:34:56.78#",
         "#:Sd -10*01:02.34#"},
        {4, 1 + 2.5 / 3600, 89.999, "#:Sr 01:00:02.500#", "#:Sd +89*59:56.400#"},
        // Angles beyond a turn either way wrap into 0..24 hours.
        {0, -1.0, 10.0, "#:Sr 23:00.0#", "#:Sd +10*00#"},
        {0, 25.5, 10.0, "#:Sr 01:30.0#", "#:Sd +10*00#"},
    };
    for (const Case& c : cases) {
        set_lx200_precision(c.precision);
        // The sign flip turns the table's hours into the stored form; -1.0 hours becomes a
        // positive angle and must still come out as 23:00.0.
        const double position[2] = {-c.ra_hours * kHourToRad, c.dec_deg * kDegToRad};
        const Lx200Goto go = format_lx200_goto(position);
        EXPECT_EQ(go.ra, c.ra) << c.precision << " " << c.ra_hours;
        EXPECT_EQ(go.dec, c.dec) << c.precision << " " << c.dec_deg;
        EXPECT_EQ(go.slew, "#:MS#");
    }
}

TEST_F(Lx200Text, ForcedPrecisionWinsAndSticks) {
    set_lx200_precision(0);
    set_config("FORCED_LX200", "3");
    // The extra 1e-9 hours (3.6 microseconds) keeps the radian conversion from landing just under
    // 56.78, which cutting would turn into 56.77.
    const double position[2] = {-(12 + 34 / 60.0 + 56.78 / 3600 + 1e-9) * kHourToRad, 0.0};
    EXPECT_EQ(format_lx200_goto(position).ra, "#:Sr 12:34:56.78#");
    EXPECT_EQ(lx200_precision(), 3);
    // The plain LX200 uses its own degree character.
    EXPECT_EQ(format_lx200_goto(position).dec, "#:Sd +00\xdf" "00:00.00#");
}

// East longitudes come in negative and wrap: -151.25 becomes 208.75, sent as 208*45. Unlike the
// goto texts, these round to the minute, so 51.4769 gives 51*29.
TEST_F(Lx200Text, SiteLongitudeIsSentWestPositive) {
    set_config("IS_AP", "Y");
    char out[28];
    struct Case {
        double latitude, longitude_west;
        const char *sg, *st;
    } cases[] = {
        {40.0, 75.0, ":Sg075*00#", ":St+40*00#"},   // 75 W, as the mount expects
        {-33.5, -151.25, ":Sg208*45#", ":St-33*30#"}, // 151.25 E
        {51.4769, 0.0, ":Sg000*00#", ":St+51*29#"},
        {0.0, 359.999, ":Sg000*00#", ":St+00*00#"},   // rounds to a full turn
    };
    for (const Case& c : cases) {
        format_lx200_site(out, c.latitude, c.longitude_west);
        EXPECT_STREQ(out, c.sg) << c.longitude_west;
        // The latitude text has its own NUL-terminated place in the same buffer, 14 bytes in.
        EXPECT_STREQ(out + 14, c.st) << c.latitude;
    }
}

// The offset sent is UTC minus local time, so a clock 5.5 hours ahead gives -05.5. The three texts
// start at bytes 0, 10 and 23, and each place holds its longest text here plus the NUL.
TEST(Lx200Time, OffsetDateAndLocalTime) {
    char out[36];
    const double utc = 2460000.5 + 3.25 / 24; // 2023-02-25 03:15 UTC
    format_lx200_time_at(out, utc, utc + 5.5 / 24);
    EXPECT_STREQ(out, ":SG-05.5#");
    EXPECT_STREQ(out + 10, ":SC02/25/23#");
    EXPECT_STREQ(out + 23, ":SL08:45:00#");
    // Five hours behind 03:15 UTC is 22:15 the day before, so the date must follow local time.
    format_lx200_time_at(out, utc, utc - 5.0 / 24);
    EXPECT_STREQ(out, ":SG+05#");
    EXPECT_STREQ(out + 10, ":SC02/24/23#");
    EXPECT_STREQ(out + 23, ":SL22:15:00#");
    format_lx200_time_at(out, utc, utc + 10.0 / 24);
    EXPECT_STREQ(out, ":SG-10#");
}

// Replies carry the declination first, then the right ascension, whose form decides the precision:
// tenths of a minute give 0, seconds give 1.
TEST(Lx200Parse, RepliesOfBothFormsAndOfWrongShapes) {
    struct Case {
        const char* reply;
        int status;
        double ra_hours, dec_deg;
        int precision;
    } cases[] = {
        {"-05*30#12:34.5#", 0, 12 + 34.5 / 60, -5.5, 0},
        {"+45*30:15#12:34:56#", 0, 12 + 34 / 60.0 + 56 / 3600.0, 45 + 30 / 60.0 + 15 / 3600.0, 1},
        {"+45\xdf" "30'15#00:00:01#", 0, 1 / 3600.0, 45 + 30 / 60.0 + 15 / 3600.0, 1},
        {"-00\xdf" "30#23:59.9#", 0, 23 + 59.9 / 60, -0.5, 0},
        {"", -1, 0, 0, 0},
        {"-05*30", -1, 0, 0, 0},           // no '#'
        {"-05*30#", -1, 0, 0, 0},          // right ascension missing
        {"-05*30#12:3", -1, 0, 0, 0},      // cut short
        {"#12:34.5#", -1, 0, 0, 0},        // declination missing
        {"-5*30#12:34.5#", -1, 0, 0, 0},   // one digit of degrees
        {"+45*75#12:34.5#", -1, 0, 0, 0},  // minutes out of range
        {"+95*00#12:34.5#", -1, 0, 0, 0},  // beyond the pole
        {"+45*30#25:00.0#", -1, 0, 0, 0},  // hours out of range
        {"+45*30#12:34#", -1, 0, 0, 0},    // neither form of right ascension
        {"+45*3\0#12:34.5#", -1, 0, 0, 0}, // a NUL inside
    };
    for (const Case& c : cases) {
        double position[2] = {7.0, 7.0};
        // Neither 5 nor the 7.0 above is an expected result, so a rejected reply that changed them
        // would show. Setting it on each pass also clears what the previous reply left.
        set_lx200_precision(5);
        EXPECT_EQ(parse_lx200_radec(position, c.reply), c.status) << c.reply;
        if (c.status != 0) {
            EXPECT_EQ(position[0], 7.0) << c.reply;
            EXPECT_EQ(lx200_precision(), 5) << c.reply;
            continue;
        }
        EXPECT_NEAR(position[0], -c.ra_hours * kHourToRad, 1e-12) << c.reply;
        EXPECT_NEAR(position[1], c.dec_deg * kDegToRad, 1e-12) << c.reply;
        EXPECT_EQ(lx200_precision(), c.precision) << c.reply;
    }
}

} // namespace
