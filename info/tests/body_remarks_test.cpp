// The body remarks with the installed data kit at Meeus's worked examples (Astronomical
// Algorithms, 2nd ed.: the Sun's L0 of example 29.a, the Moon's libration and colongitude of
// 53.a, Jupiter's System II of 43.a), and the Red Spot longitudes, Galilean events and
// satellite-table text from small fixtures.
#include "info/body_remarks.h"
#include "info/thousands.h"
#include "info/remarks_texts.h"

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "drive/engine_startup.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "engine/chart/object_kind.h"
#include "info/tests/info_fixture.h"
#include "platform/ui.h"
#include "solar/body_table.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "platform/testing/oracle.h"
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

// The number after `caption` in text, NaN when the caption is missing.
double number_after(const std::string& text, const std::string& caption) {
    const size_t at = text.find(caption);
    if (at == std::string::npos) return NAN;
    return std::atof(text.c_str() + at + caption.size());
}

// A chart at the centre of the Earth (the worked examples are geocentric) on the data kit.
class BodyRemarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        if (!fs::exists(std::string(PORLA_DATA_DIR) + "/text/strings.dat")) ORACLE_MISSING() << "no data kit";
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        set_data_roots("");
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->geocentric = 1;
        chart->site_latitude = 48.137 * kPi / 180;
        chart->site_longitude = -11.575 * kPi / 180;
        chart->zone_code = 0;
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        std::snprintf(chart->zone_name, sizeof chart->zone_name, "UT");
        forget_grs_longitudes();
    }
    void TearDown() override {
        if (slot >= 0) {
            api_free_chart(slot);
            api_shutdown();
        }
        unsetenv("PORLA8_DATA");
        InfoFolder::TearDown();
    }
    // The remarks of body b at the TT Julian date td.
    std::string remarks_of(int body, double td) {
        chart->chart_jd = td - delta_t(td) / 86400.0;
        chart->found = FoundObject{};
        chart->found.kind = kKindBody;
        chart->found.number = body;
        std::snprintf(chart->found.text, sizeof chart->found.text, "body %d", body);
        collect();
        print_planet_remarks(chart);
        return collected();
    }
    int slot = -1;
    ChartState* chart = nullptr;
};

TEST_F(BodyRemarks, TheWorkedExamplesOfTheSunTheMoonAndJupiter) {
    // The Sun, 1992 October 13.0 TD: L0 = 238.63 (example 29.a).
    const std::string sun = remarks_of(0, 2448908.5);
    EXPECT_NEAR(number_after(sun, "Heliographic longitude of the centre: "), 238.63, 0.1) << sun;
    EXPECT_NE(sun.find("Carrington rotation 1861 began"), std::string::npos) << sun;

    // The Moon, 1992 April 12.0 TD: total libration in longitude -1.23 (the optical -1.206
    // and the physical -0.025), selenographic colongitude of the Sun 22.11 (example 53.a).
    const std::string moon = remarks_of(10, 2448724.5);
    EXPECT_NEAR(number_after(moon, "Libration in longitude: "), -1.23, 0.1) << moon;
    EXPECT_NEAR(number_after(moon, "Colongitude: "), 22.11, 0.1) << moon;
    EXPECT_NEAR(number_after(moon, "Latitude of the Earth seen from the Moon: "), 4.20, 0.1) << moon;

    // Jupiter, 1992 December 16.0 UT: System II 72.74 (example 43.a; the 1985 rotation model
    // of System II that the text uses gives about 72.3).
    chart->geocentric = 1;
    const double td = 2448972.5 + delta_t(2448972.5) / 86400.0;
    const std::string jupiter = remarks_of(5, td);
    EXPECT_NEAR(number_after(jupiter, "Central meridian, System II: "), 72.74, 0.6) << jupiter;
    EXPECT_NEAR(number_after(jupiter, "Central meridian, System I: "), 268.06, 0.6) << jupiter;
    // Without Red Spot longitudes there is no transit line.
    EXPECT_EQ(jupiter.find("Great Red Spot"), std::string::npos) << jupiter;

    // The spot at System II 100 (a record older than the date holds): it reaches the
    // meridian when System II has turned on from the printed meridian to 100 degrees.
    write("text/grs_lon.txt", "1992 6 1 100.0\nEnd\n");
    forget_grs_longitudes();
    const std::string with_spot = remarks_of(5, td);
    const double meridian = number_after(with_spot, "Central meridian, System II: ");
    const double transit = number_after(with_spot, "//ch3;j");
    EXPECT_NEAR(transit - chart->chart_jd, (100.0 - meridian) * 0.0011490686798349937, 1.5 / 1440) << with_spot;
    EXPECT_NE(with_spot.find("Great Red Spot: System II 100.0"), std::string::npos) << with_spot;
}

// The Moon at the greatest phase of the total eclipse of 2022 November 8 (10:59:11 UT, umbral
// magnitude 1.3587 by the Swiss Ephemeris) says where it stands in the Earth's shadow and
// gives its dimmed magnitude; twelve hours later neither. A satellite's place is its planet's.
TEST_F(BodyRemarks, TheEclipsedMoonSaysSoAndASatellitesPlaceIsAboutItsPlanet) {
    const double greatest = 2459891.957772 + 69.2 / 86400.0;  // TT
    const std::string eclipsed = remarks_of(10, greatest);
    EXPECT_NEAR(number_after(eclipsed, "umbral magnitude "), 1.359, 0.002) << eclipsed;
    EXPECT_NE(eclipsed.find("In the Earth's umbra (total eclipse)"), std::string::npos) << eclipsed;
    EXPECT_NEAR(number_after(eclipsed, "mag "), -1.4, 0.5) << eclipsed;
    const std::string full = remarks_of(10, greatest + 0.5);
    EXPECT_EQ(full.find("Earth's umbra"), std::string::npos) << full;
    EXPECT_EQ(full.find("Earth's penumbra"), std::string::npos) << full;
    EXPECT_LT(number_after(full, "mag "), -12.0) << full;

    EXPECT_NE(remarks_of(6, 2460000.5).find("Heliocentric longitude"), std::string::npos);
    const std::string titan = remarks_of(20, 2460000.5);
    EXPECT_EQ(titan.find("Heliocentric longitude"), std::string::npos) << titan;
    EXPECT_NE(titan.find("Planetocentric longitude"), std::string::npos) << titan;
    EXPECT_NE(remarks_of(10, 2460000.5).find("Geocentric longitude"), std::string::npos);
}

// The Red Spot table is optional (the installation has none): its absence goes once to the
// debug log, never into a message box, however often Jupiter's text is opened.
TEST_F(BodyRemarks, AMissingRedSpotTableIsLoggedOnceAndShownInNoBox) {
    write("porla.dat", "DEBUG_FILENAME=debug.log\n");  // the working folder's copy
    release_config_store();
    int boxes = 0;
    const MessageBoxHandler old = set_message_box_handler([&](const std::string&, const std::string&, int) {
        ++boxes;
        return int(ANSWER_OK);
    });
    forget_grs_longitudes();
    for (int opening = 0; opening < 3; ++opening) {
        EXPECT_NE(remarks_of(5, 2460000.5).find("System II: "), std::string::npos);
    }
    set_message_box_handler(old);
    EXPECT_EQ(boxes, 0);
    const std::string log = read("debug.log");
    const size_t first = log.find("grs_lon.txt");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("grs_lon.txt", first + 1), std::string::npos) << log;
}

TEST_F(BodyRemarks, SaturnHasSystemsOneAndThreeAndNoGuessedSystemTwo) {
    const std::string saturn = remarks_of(6, 2460000.5);
    EXPECT_NE(saturn.find("Central meridian, System I: "), std::string::npos) << saturn;
    EXPECT_NE(saturn.find("Central meridian, System III: "), std::string::npos) << saturn;
    EXPECT_EQ(saturn.find("System II: "), std::string::npos) << saturn;
    // A planet has its phase and elongation, the Sun neither.
    EXPECT_NE(saturn.find("Illuminated: "), std::string::npos) << saturn;
    EXPECT_EQ(remarks_of(0, 2460000.5).find("Illuminated: "), std::string::npos);
}

TEST_F(BodyRemarks, CentralMeridiansGrowAsTheBodiesTurn) {
    // West longitudes for the prograde planets grow with time; the Sun's east longitude falls
    // by 13.2 degrees a day (Carrington); Venus, retrograde, counts east longitudes that grow.
    struct Case {
        int body;
        const char* caption;
        double per_day; // the expected change of the printed meridian in a tenth of a day
    } cases[] = {
        {4, "Central meridian: ", 350.89 * 0.1},
        {0, "Heliographic longitude of the centre: ", -13.2 * 0.1},
        {2, "Central meridian: ", 1.48 * 0.1},
    };
    for (const Case& c : cases) {
        const double a = number_after(remarks_of(c.body, 2460000.5), c.caption);
        const double b = number_after(remarks_of(c.body, 2460000.6), c.caption);
        EXPECT_NEAR(std::remainder(b - a - c.per_day, 360.0), 0.0, 1.0) << c.body << ": " << a << " " << b;
    }
}

TEST_F(BodyRemarks, GalileanEventsAfterTheChartTimeForSevenDays) {
    // Events every six hours from 2024 January 1.0 TT, minutes from J2000 in the records.
    std::string file;
    const double start_td = 2460310.5;
    for (int i = 0; i < 60; ++i) {
        const int32_t minutes = static_cast<int32_t>(std::lround((start_td - 2451545.0) * 1440.0)) + i * 360;
        const uint8_t flag = static_cast<uint8_t>((i % 4) << 3 | (i % 2) << 2 | (i % 4));
        for (int k = 0; k < 4; ++k) file += static_cast<char>(static_cast<uint32_t>(minutes) >> (8 * k) & 0xff);
        file += static_cast<char>(flag);
    }
    write("vsop/ejevent.dat", file);
    chart->geocentric = 0;
    chart->chart_jd = start_td + 2.0; // eight events lie at or before the chart time
    collect();
    ASSERT_EQ(list_galilean_events(chart, chart->chart_jd, 7.0), 0);
    const std::string text = collected();
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // Events within seven days after the chart time: 28 of them (the heading is one line).
    EXPECT_EQ(lines, 29u) << text;
    EXPECT_NE(text.find("IV : Transit ends:  ^"), std::string::npos) << text;
    EXPECT_NE(text.find(";gp14^"), std::string::npos) << text;
    EXPECT_NE(text.find("I  : Shadow transit begins:  ^"), std::string::npos) << text;
    // The first listed event is the first after the chart time (2024 January 3.0 TT is the
    // ninth record, at the chart time itself, and is left out).
    EXPECT_EQ(text.find("03 Jan 2024 05:59"), text.find('^') + 1) << text;
    std::filesystem::remove(home / "vsop/ejevent.dat");
    unsetenv("PORLA8_DATA"); // the kit's own list stays out of reach
    set_data_roots("");
    EXPECT_EQ(list_galilean_events(chart, chart->chart_jd, 7.0), -1);
}

TEST_F(BodyRemarks, ASatelliteTableAddsItsTextLinesThroughTheFilter) {
    // Header line, 128 bytes with three samples of 12 bytes, then the text lines.
    std::string table = "   5001 2451545.0 1.0 3\n";
    table.resize(128, ' ');
    table += std::string(36, '\0');
    table += "# built from the fixture\n";
    table += "Io: volcanic ^moon^\n";
    write("jsats/5001.b32", table);
    collect();
    chart->found.number = 11;
    remarks_of(11, 2460000.5);
    const std::string text = collected();
    EXPECT_EQ(text.find("# built"), std::string::npos) << text;
    EXPECT_EQ(text.find("^moon^"), std::string::npos) << text;
    EXPECT_NE(text.find("Io: volcanic"), std::string::npos) << text;
    // A sample count beyond the file's size reads no text.
    table.replace(22, 1, "9");
    write("jsats/5001.b32", table);
    EXPECT_EQ(remarks_of(11, 2460000.5).find("Io: volcanic"), std::string::npos);
}

using RedSpot = InfoFolder;

TEST_F(RedSpot, LongitudesInterpolatedTheShortWayAndHeldBeyondTheTable) {
    write("text/grs_lon.txt",
          "Great Red Spot, System II, newest first\n"
          "2024 3 1 2.0\n"
          "2024 1 1 358.0\n"
          "2023 11 1 350.0\n"
          "End\n"
          "2000 1 1 100.0\n");
    forget_grs_longitudes();
    const double jan1 = day_number_from_date(1, 1, 2024, 6), mar1 = day_number_from_date(1, 3, 2024, 6);
    const double middle = (jan1 + mar1) / 2;
    struct Case {
        double jd, expected;
    } cases[] = {
        {middle, 0.0},                                   // 358 -> 2 across 360/0
        {mar1 + 40, 2.0},                                // after the newest record
        {static_cast<double>(day_number_from_date(1, 1, 2020, 6)), 350.0},    // before the oldest (End stops the table)
        {jan1, 358.0},
        {(jan1 + day_number_from_date(1, 11, 2023, 6)) / 2, 354.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(std::remainder(grs_longitude(c.jd) - c.expected, 360.0), 0.0, 0.05) << c.jd;
        forget_grs_longitudes();
        EXPECT_NEAR(std::remainder(grs_longitude(c.jd) - c.expected, 360.0), 0.0, 0.05) << "uncached " << c.jd;
    }
}

TEST(CarringtonRotation, ARotationCountsFromItsOwnStart) {
    double start = 0;
    const long n = carrington_rotation(2460010.5, &start);
    double again = 0;
    EXPECT_EQ(carrington_rotation(start, &again), n);
    EXPECT_EQ(again, start);
    EXPECT_EQ(carrington_rotation(start - 1e-6, nullptr), n - 1);
    // Rotation 2268 began on 2023 February 24 (about JD 2460000.4).
    EXPECT_EQ(n, 2268);
}

TEST(Thousands, GroupsCountFromTheRightAndTheSignIsNoDigit) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{12, "12"},           {999, "999"},       {1234567, "1,234,567"}, {123456, "123,456"},
                 {-123456, "-123,456"}, {-1234, "-1,234"}, {1000, "1,000"},        {0.4, "0"}};
    for (const auto& c : cases) EXPECT_EQ(format_thousands(c.value), c.text) << c.value;
}

TEST(TimeOfDay, RoundsToTheSecondAndWrapsMidnight) {
    char text[16];
    format_time_of_day(2451545.0, text);
    EXPECT_STREQ(text, "12:00:00");
    format_time_of_day(2451545.5 - 0.2 / 86400, text);
    EXPECT_STREQ(text, "00:00:00");
    format_time_of_day(2451545.25 + 59.6 / 86400, text);
    EXPECT_STREQ(text, "18:01:00");
}

} // namespace

using CheckedTexts = InfoFolder;

TEST_F(CheckedTexts, ATextWhoseDirectivesDoNotFitItsArgumentsIsNotUsedAsAFormat) {
    std::string table;
    for (int n = 1; n < 313; ++n) table += "\n";
    table += "Libration %s %s\n"; // 313 takes one double
    table += "Next transit %s\n"; // 314
    write("text/strings.dat", table);
    get_text_string(-1);
    EXPECT_STREQ(format_text(313, "%lf"), "%lf");
    EXPECT_STREQ(format_text(314, "%s"), "Next transit %s");
    EXPECT_STREQ(plain_text(314), "");
    get_text_string(-1);
}

// Times are rounded to the nearest minute, never pushed to the next one. References, astropy
// 5.2: at Munich on 2026 January 15 the Sun's centre reaches -6 degrees at 06:24:00.8 UT, -12
// at 05:45:17.1 and 17:01:17.1, -18 at 05:08:01.7 (no refraction); the Sun's apparent
// longitude is 180 degrees on 2025 September 22 at 18:19:20 UT and 270 on December 21 at
// 15:03:05.
TEST_F(BodyRemarks, TwilightAndSeasonTimesAreRoundedToTheNearestMinute) {
    chart->geocentric = 0;
    chart->site_height = 0;
    chart->pressure = 1.0;
    chart->temperature = 10.0;
    const std::string text = remarks_of(0, 2461056.25 + delta_t(2461056.25) / 86400.0);
    for (const char* line : {"Civil twilight: ^06:24//", "Nautical twilight: ^05:45//", "Astronomical twilight: ^05:08//",
                             "Autumn equinox: ^22 Sep 2025 18:19//", "Winter solstice: ^21 Dec 2025 15:03//"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    const size_t nautical = text.find("Nautical twilight: ^");
    ASSERT_NE(nautical, std::string::npos) << text;
    EXPECT_EQ(text.find(" to ^17:01//", nautical), text.find(" to ^", nautical)) << text;
}

TEST_F(BodyRemarks, TheSunsTwilightsAndTheSeasonsOfEitherHemisphere) {
    chart->geocentric = 0;
    const double td = 2460400.5 + delta_t(2460400.5) / 86400.0; // 2024 March 31
    const std::string north = remarks_of(0, td);
    // Munich at the end of March: all three twilights, each with its two links and the zone.
    for (const char* caption : {"Civil twilight: ^", "Nautical twilight: ^", "Astronomical twilight: ^"})
        EXPECT_NE(north.find(caption), std::string::npos) << caption << "\n" << north;
    EXPECT_NE(north.find(";gp0^ UT\n"), std::string::npos) << north;
    const double morning = number_after(north, "Civil twilight: ^"), evening = number_after(north, "//j");
    EXPECT_FALSE(std::isnan(morning) || std::isnan(evening)) << north;
    // The March equinox is spring in the north and autumn in the south.
    EXPECT_NE(north.find("Spring equinox: ^20 Mar 2024"), std::string::npos) << north;
    chart->site_latitude = -33.9 * kPi / 180;
    const std::string south = remarks_of(0, td);
    EXPECT_NE(south.find("Autumn equinox: ^20 Mar 2024"), std::string::npos) << south;
}

// A link to a place takes the page colour of its altitude ("ch5" above 10 degrees, "ch4"
// between the horizon and 10 degrees, "ch3" below the horizon or for a geocentric observer).
TEST_F(BodyRemarks, ALinksColourFollowsTheAltitudeOfItsPlace) {
    chart->geocentric = 0;
    chart->chart_jd = 2460400.5;
    const struct {
        double altitude;
        int colour;
    } cases[] = {{-5, 3}, {-0.5, 3}, {0.5, 4}, {5, 4}, {9.5, 4}, {10.5, 5}, {60, 5}};
    for (const auto& c : cases) {
        const double h[2] = {-40 * kDegToRad, c.altitude * kDegToRad};
        double place[2], horizon[2];
        ASSERT_EQ(convert_frame(chart, place, h, -2), 0);
        EXPECT_EQ(chart_number_for_link(place, chart, chart->chart_jd, horizon), c.colour) << c.altitude;
        EXPECT_NEAR(horizon[1] / kDegToRad, c.altitude, 0.01) << c.altitude;
    }
    chart->geocentric = 1;
    const double h[2] = {0, 45 * kDegToRad};
    double place[2];
    convert_frame(chart, place, h, -2);
    EXPECT_EQ(chart_number_for_link(place, chart, chart->chart_jd, nullptr), 3);
}
