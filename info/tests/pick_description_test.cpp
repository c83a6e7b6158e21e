// The pick description and the measurement texts on a chart of their own: distances on the
// sky and on the Earth map, angle texts by size and precision, the pick file of a
// measurement, objects that never rise or never set, magnitudes, marking names, star
// designations and dialog mark-up.
#include "info/pick_description.h"

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/frames.h"
#include "engine/chart/zoom.h"
#include "info/distance_text.h"
#include "engine/chart/object_kind.h"
#include "info/pick_texts.h"
#include "info/rise_transit_set.h"
#include "info/tests/info_fixture.h"
#include "solar/orbit_elements.h"
#include "solar/satellite_lists.h"
#include "ephemkit/ephemkit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include "platform/testing/oracle.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

class Pick : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        write("root/asteroid/cometg.dat", "0000 Comet\n");
        write("installed/readme", "");
        setenv("PORLA8_DATA", (home / "installed").c_str(), 1);
        write("startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " + (home / "root").string() + "\n");
        // The language texts of the build.
        const std::string strings = std::string(PORLA_DATA_DIR) + "/text/strings.dat";
        if (!std::filesystem::exists(strings)) ORACLE_MISSING() << "the text table is not built";
        std::filesystem::copy_file(strings, home / "text/strings.dat");
        get_text_string(-1);
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        set_zoom_level(chart, 4, 0);
        prepare_projection(&chart->projection);
        chart->observer_body = 3;
        chart->site_latitude = 48.0 * kDegToRad;
        chart->chart_jd = 2461056.25;
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        std::snprintf(chart->zone_name, sizeof chart->zone_name, "UT");
    }
    void TearDown() override {
        if (slot >= 0) {
            api_free_chart(slot);
            api_shutdown();
        }
        unsetenv("PORLA8_DATA");
        get_text_string(-1);
        InfoFolder::TearDown();
    }
    std::string describe() {
        char text[kPickTextSize];
        EXPECT_EQ(describe_picked_object(chart, text), 0);
        return text;
    }
    std::string distance(const double a[2], const double b[2]) {
        char text[kPickTextSize];
        EXPECT_EQ(format_distance_text(chart, a, b, text), 0);
        return text;
    }
    int slot = -1;
    ChartState* chart = nullptr;
};

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(Pick, OneDegreeAlongTheEquatorOfTheEarthMap) {
    chart->earth_map = 1;
    const double a[2] = {0, 0}, b[2] = {-1 * kDegToRad, 0};
    EXPECT_TRUE(holds(distance(a, b), "111.3 km\n")) << distance(a, b);
    chart->place_format |= kStrfmtImperial;
    EXPECT_TRUE(holds(distance(a, b), "69.2 mi\n")) << distance(a, b);
    EXPECT_NEAR(earth_arc_miles(1.0), 3963.19, 0.01);
}

// The map's coordinates are east longitude and latitude: the angle from the first point to
// the second is a compass bearing, east of north.
TEST_F(Pick, TheEarthMapsAngleIsABearingEastOfNorth) {
    chart->earth_map = 1;
    struct Case {
        double east, north;
        const char* bearing;
    } cases[] = {{-1, 0, "Position angle 270.0\n"}, {1, 0, "Position angle 90.0\n"}, {1, 1, "Position angle 45.0\n"},
                 {1, -1, "Position angle 135.0\n"}};
    const double a[2] = {0, 0};
    for (const Case& c : cases) {
        const double b[2] = {c.east * kDegToRad, c.north * kDegToRad};
        const std::string text = distance(a, b);
        EXPECT_TRUE(holds(text, c.bearing)) << c.east << " " << c.north << "\n" << text;
    }
}

// The right-ascension step as an arc is measured on the parallel half way between the two
// declinations, whichever point comes first.
TEST_F(Pick, TheRightAscensionArcIsTakenAtTheMeanDeclination) {
    const double a[2] = {-10 * kDegToRad, 20 * kDegToRad}, b[2] = {-12.5 * kDegToRad, -5 * kDegToRad};
    const double arc = 2.5 * std::cos(7.5 * kDegToRad);
    char east[128], west[128];
    format_angle_text(east, sizeof east, arc * kDegToRad, 2.5 * kDegToRad);
    format_angle_text(west, sizeof west, -arc * kDegToRad, 2.5 * kDegToRad);
    EXPECT_TRUE(holds(distance(a, b), east)) << east << "\n" << distance(a, b);
    EXPECT_TRUE(holds(distance(b, a), west)) << west << "\n" << distance(b, a);
}

TEST_F(Pick, ARightAscensionStepHasItsTimeEquivalent) {
    struct Case {
        double ra_arcsec;
        const char* time;
    } cases[] = {{30, " = 2.0 sec\n"}, {7.5, " = 0.50 sec\n"}, {3600, " = 4.0 min\n"}, {180000, " = 3.3 hr\n"}};
    for (const Case& c : cases) {
        const double a[2] = {-10 * kDegToRad, 0}, b[2] = {-10 * kDegToRad - c.ra_arcsec * kDegToRad / 3600, 0};
        const std::string text = distance(a, b);
        EXPECT_TRUE(holds(text, c.time)) << text;
        EXPECT_TRUE(holds(text, "Position angle 90.0\n")) << text;
    }
    // Across 0h the difference is the short one, not nearly a whole turn.
    const double a[2] = {-359.99 * kDegToRad, 0}, b[2] = {-0.01 * kDegToRad, 0};
    EXPECT_TRUE(holds(distance(a, b), " = 4.8 sec\n")) << distance(a, b);
}

TEST_F(Pick, AngleTextsByTheSizeOfTheAngle) {
    char text[128];
    format_angle_text(text, sizeof text, 2 * kDegToRad, 2 * kDegToRad);
    EXPECT_STREQ(text, "2.0000 = 120.00' = 7200.0\"");
    format_angle_text(text, sizeof text, 10 * kDegToRad, 10 * kDegToRad);
    EXPECT_STREQ(text, "10.000 = 600.00'");
    format_angle_text(text, sizeof text, 0.5 * kDegToRad, 0.5 * kDegToRad);
    EXPECT_STREQ(text, "30.000' = 1800.0\"");
    ASSERT_EQ(set_config("DISTANCE_PREC", "2"), 0);
    format_angle_text(text, sizeof text, 10 * kDegToRad, 10 * kDegToRad);
    EXPECT_STREQ(text, "600.0000' = 36000.00\"");
}

TEST_F(Pick, AMeasurementGoesIntoThePickFile) {
    ASSERT_EQ(set_config("PICK_FILE", "measure.txt"), 0);
    const double a[2] = {-10 * kDegToRad, 20 * kDegToRad}, b[2] = {-12.5 * kDegToRad, -5 * kDegToRad};
    const std::string text = distance(a, b);
    EXPECT_EQ(read("measure.txt"), " 10.000000  20.000000\n 12.500000  -5.000000\n" + text);
}

TEST_F(Pick, ObjectsThatNeverRiseOrNeverSet) {
    chart->found = FoundObject{};
    chart->found.kind = kKindGalaxy;
    std::snprintf(chart->found.text, sizeof chart->found.text, "test galaxy");
    chart->found.ra = -100 * kDegToRad;
    chart->found.dec = -70 * kDegToRad;
    EXPECT_EQ(compute_rise_transit_set(chart, nullptr, nullptr, nullptr), kNeverRises);
    EXPECT_TRUE(holds(describe(), "Never rises")) << describe();
    EXPECT_FALSE(holds(describe(), "Transit"));
    chart->found.dec = 80 * kDegToRad;
    EXPECT_EQ(compute_rise_transit_set(chart, nullptr, nullptr, nullptr), kAlwaysUp);
    EXPECT_TRUE(holds(describe(), "Always above the horizon\nTransit ")) << describe();
    EXPECT_FALSE(holds(describe(), "Rise"));
    chart->found.dec = 10 * kDegToRad;
    EXPECT_EQ(compute_rise_transit_set(chart, nullptr, nullptr, nullptr), kRiseSetValid);
    const std::string text = describe();
    EXPECT_TRUE(holds(text, "\nRise ") && holds(text, "\nTransit ") && holds(text, "\nSet ")) << text;
    // No times off the Earth, on a geocentric chart, or for an overlay item.
    chart->geocentric = 1;
    EXPECT_EQ(compute_rise_transit_set(chart, nullptr, nullptr, nullptr), kRiseSetNotComputed);
    EXPECT_FALSE(holds(describe(), "Alt "));
    chart->geocentric = 0;
    chart->observer_body = 4;
    EXPECT_EQ(compute_rise_transit_set(chart, nullptr, nullptr, nullptr), kRiseSetNotComputed);
    chart->observer_body = 3;
    chart->found.kind = kKindOveItem;
    EXPECT_EQ(compute_rise_transit_set(chart, nullptr, nullptr, nullptr), kRiseSetNotComputed);
}

// With refraction turned on, the altitude shown is lifted by the refraction of the chart's
// weather: Saemundsson's formula for 10 C and 1010 hPa scaled by (P / 1010) (283 / (273 + T)),
// as Meeus gives it, near the horizon where a Celsius figure taken for kelvins (or the
// reverse) moves the altitude by a tenth of a degree or more.
TEST_F(Pick, RefractionOfTheChartsWeatherLiftsTheAltitude) {
    chart->found = FoundObject{};
    chart->found.kind = kKindGalaxy;
    std::snprintf(chart->found.text, sizeof chart->found.text, "test galaxy");
    // A place some 1.5 degrees above the horizon.
    double geometric = -1;
    for (double ra = 0; ra < 360 && !(geometric > 1.3 && geometric < 1.7); ra += 0.05) {
        chart->found.ra = -ra * kDegToRad;
        chart->found.dec = 0;
        const double j2000[2] = {chart->found.ra, chart->found.dec};
        double h[2];
        convert_frame(chart, h, j2000, 2);
        geometric = h[1] / kDegToRad;
    }
    ASSERT_TRUE(geometric > 1.3 && geometric < 1.7);
    const struct {
        double celsius, bar;
    } cases[] = {{-30, 1.05}, {35, 0.95}, {10, 1.01}};
    for (const auto& c : cases) {
        chart->refraction_on = 1;
        chart->temperature = c.celsius;
        chart->pressure = c.bar;
        chart->humidity = 0;
        const double r = 1.02 / std::tan((geometric + 10.3 / (geometric + 5.11)) * kDegToRad) / 60.0 *
                         (c.bar * 1000.0 / 1010.0) * (283.0 / (273.0 + c.celsius));
        const std::string text = describe();
        const size_t at = text.find("Alt ");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_NEAR(std::atof(text.c_str() + at + 4), geometric + r, 0.07) << c.celsius << "\n" << text;
    }
    chart->refraction_on = 0;
}

// With refraction turned on, a measurement also gives the distance between the two places
// as seen: each lifted by the refraction of the chart's weather, which above 15 degrees is
// ERFA's A tan z + B tan^3 z (A and B from eraRefco for the pressure and temperature, dry
// air, 0.574 micrometres).
TEST_F(Pick, AMeasurementOfRefractedPlacesAsErfaRefractsThem) {
    // A place on the equator some 25 degrees up, and one three degrees north of it.
    double a[2] = {0, 0}, ha[2] = {0, 0};
    for (double ra = 0; ra < 360 && !(ha[1] > 24 * kDegToRad && ha[1] < 26 * kDegToRad); ra += 0.1) {
        a[0] = -ra * kDegToRad;
        convert_frame(chart, ha, a, 2);
    }
    ASSERT_TRUE(ha[1] > 24 * kDegToRad && ha[1] < 26 * kDegToRad);
    const double b[2] = {a[0], 3 * kDegToRad};
    double hb[2];
    convert_frame(chart, hb, b, 2);
    const struct {
        double celsius, bar, A, B;
    } cases[] = {{10, 1.01, 2.810878283580894e-04, -3.148100886899038e-07},
                 {35, 0.95, 2.4291275245079036e-04, -3.0377626722075817e-07},
                 {-30, 1.05, 3.4035301909044624e-04, -3.1040563260989016e-07}};
    for (const auto& c : cases) {
        chart->refraction_on = 1;
        chart->temperature = c.celsius;
        chart->pressure = c.bar;
        chart->humidity = 0;
        auto lifted = [&](double h) {
            const double t = std::tan(kPi / 2 - h);
            return h + c.A * t + c.B * t * t * t;
        };
        const double h1 = lifted(ha[1]), h2 = lifted(hb[1]);
        const double seen = std::acos(std::sin(h1) * std::sin(h2) + std::cos(h1) * std::cos(h2) * std::cos(ha[0] - hb[0]));
        // The seen distance is the line after the declination difference, its arc seconds
        // cut to the whole second.
        const std::string text = distance(a, b);
        const size_t dec = text.find("Dec difference");
        ASSERT_NE(dec, std::string::npos) << text;
        const size_t line = text.find('\n', dec);
        ASSERT_NE(line, std::string::npos) << text;
        const size_t seconds = text.find("' = ", line);
        ASSERT_NE(seconds, std::string::npos) << text;
        EXPECT_NEAR(std::atof(text.c_str() + seconds + 4), seen / kDegToRad * 3600, 1.0) << c.celsius << "\n" << text;
    }
    chart->refraction_on = 0;
}

TEST_F(Pick, MagnitudesAndTheFirstLines) {
    struct Case {
        int kind, magnitude;
        const char* text;
    } cases[] = {
        {kKindGalaxy, -5, "Mag -0.5\nGalaxy\nM 31"},
        {kKindGalaxy, 990, "Magnitude not known\nGalaxy\nM 31"},
        {kKindGalaxy, 0, "Galaxy\nM 31"},
        {kKindComet, 123, "Mag 12.3\nM 31"},
        {kKindSatellite, 990, "Magnitude not known\nM 31\nCatalogue number 25544, designator 98067A"},
    };
    chart->observer_body = 0; // no times
    // No small body is current (an earlier search may have left a comet's far set there).
    const OrbitElements saved = current_orbit_elements();
    current_orbit_elements() = OrbitElements{};
    current_satellite_elements() = TleElements{};  // no set read: nothing to say of its age
    auto pick = [&](int kind, int magnitude) {
        chart->found = FoundObject{};
        chart->found.kind = kind;
        chart->found.magnitude = magnitude;
        std::snprintf(chart->found.text, sizeof chart->found.text, "M 31");
        std::snprintf(chart->found.text + 70, 7, "25544");
        std::snprintf(chart->found.text + 77, 10, "98067A");
        return describe();
    };
    for (const Case& c : cases) EXPECT_EQ(pick(c.kind, c.magnitude), c.text) << c.kind << " " << c.magnitude;
    // The picked set's elements 100 days from their epoch: the place is said to be extrapolated.
    current_satellite_elements().norad_number = 25544;
    current_satellite_elements().epoch = chart->chart_jd - 100.0;
    EXPECT_EQ(pick(kKindSatellite, 990), std::string(cases[4].text) +
                                             "\nElements 100 days from their epoch: the place is an extrapolation, "
                                             "not a prediction (elements serve for a few weeks)");
    current_satellite_elements().epoch = chart->chart_jd - 10.0;
    EXPECT_EQ(pick(kKindSatellite, 990), cases[4].text);
    current_satellite_elements() = TleElements{};
    current_orbit_elements() = saved;
}

// A comet whose nearest elements are more than a year from the chart's date is said to be at an
// approximate place, with the epoch and the years between, and so is an asteroid.
TEST_F(Pick, ACometOrAsteroidFromElementsYearsAwayIsAtAnApproximatePlace) {
    chart->observer_body = 0;
    chart->chart_jd = 2460000.5;  // 2023 February 25
    const OrbitElements saved = current_orbit_elements();
    const struct {
        int kind, element_kind;
        double epoch;
        bool approximate;
    } cases[] = {
        {kKindComet, 0, 2460000.5 - 3 * 365.25, true},
        {kKindComet, 0, 2460000.5 + 400, true},
        {kKindComet, 0, 2460000.5 - 300, false},
        {kKindAsteroid, 1, 2460000.5 - 3 * 365.25, true},
        {kKindAsteroid, 1, 2460000.5 + 200, false},
    };
    for (const auto& c : cases) {
        current_orbit_elements() = OrbitElements{};
        current_orbit_elements().kind = c.element_kind;
        current_orbit_elements().epoch = c.epoch;
        chart->found = FoundObject{};
        chart->found.kind = c.kind;
        std::snprintf(chart->found.text, sizeof chart->found.text, "46P/Wirtanen");
        const std::string text = describe();
        EXPECT_EQ(holds(text, "Approximate place: elements of "), c.approximate) << c.epoch << "\n" << text;
        if (c.approximate) {
            const char* away = std::abs(c.epoch - chart->chart_jd) > 1000 ? "(3.0 years away)" : "(1.1 years away)";
            EXPECT_TRUE(holds(text, away)) << text;
        }
    }
    current_orbit_elements() = saved;
}

TEST_F(Pick, ThePickFileOfAnEmptyPickAndALongName) {
    chart->found = FoundObject{};
    chart->found.cursor_x = 400;
    chart->found.cursor_y = 300;
    describe();
    std::string file = read("showpick.txt");
    // The cursor at the centre of the chart: its position on lines 1 and 2.
    double centre_ra = std::fmod(-chart->projection.centre_ra / kDegToRad + 360.0, 360.0);
    char expected[32];
    std::snprintf(expected, sizeof expected, "= %.6f\n", centre_ra);
    EXPECT_TRUE(holds(file.substr(0, file.find('\n') + 1), expected)) << file;
    EXPECT_TRUE(holds(file, "\nOBJECT=\n")) << file;
    // A name that fills the whole name area ends there.
    chart->found.kind = kKindComet;
    std::memset(chart->found.text, 'C', sizeof chart->found.text);
    describe();
    file = read("showpick.txt");
    EXPECT_TRUE(holds(file, "\nOBJECT=" + std::string(96, 'C') + "\n")) << file;
    EXPECT_FALSE(std::filesystem::exists(home / "showpick.txt.new"));
}

TEST(PickTexts, MarkingNamesDesignationsAndDialogMarkup) {
    char name[64];
    EXPECT_EQ(measurement_kind_name(name, sizeof name, 12), 0);
    EXPECT_STREQ(name, "");

    struct Designation {
        uint8_t tag[8];
        const char* text;
    } designations[] = {
        {{'O', 'r', 'i', 0, 58, 1, 0, 0}, "alp Ori (fl. 58)\n"},
        {{'C', 'e', 'p', 0, 0, 12, 0, 0}, "mu Cep\n"},
        {{'S', 'c', 'o', 0, 0, 15, 2, 0}, "omi2 Sco\n"},
        {{'C', 'y', 'g', 0, 61, 0, 0, 0}, "61 Cyg\n"},
        {{'C', 'y', 'g', 0, 0, 0, 0, 0}, ""},
        {{0, 0, 0, 0, 61, 1, 0, 0}, ""},
    };
    for (const Designation& d : designations) {
        char text[64];
        EXPECT_EQ(format_star_designation(d.tag, text, sizeof text), std::strlen(d.text));
        EXPECT_STREQ(text, d.text);
    }

    struct Markup {
        const char* in;
        const char* out;
    } markups[] = {{"&Open ^file^", "Open file"}, {"one ^ caret & more", "one ^ caret  more"}, {"plain", "plain"}};
    for (const Markup& m : markups) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", m.in);
        strip_dialog_markup(text);
        EXPECT_STREQ(text, m.out);
    }
}

TEST_F(Pick, AVariableStarIsExplainedByItsTypeFile) {
    write("variable/var_type.dat",
          "EA      ^Algol^ type eclipsing binaries\nDCEP    Delta Cephei type pulsating stars\n"
          "DCEP    (see also CEP)\n");
    chart->observer_body = 0; // no times
    chart->found = FoundObject{};
    chart->found.kind = kKindVariable;
    chart->found.tag_bytes[0] = 1; // And
    chart->found.number = 1;       // R
    chart->found.extra[1] = 1;     // the second type of the file
    chart->found.extra[0] = 0;
    chart->found.magnitude = 58;
    EXPECT_EQ(describe(), "DCEP    Delta Cephei\ntype pulsating stars\nDCEP    (see also\nCEP)\nR And\nVariable star\nmax. mag 5.8");
    chart->found.extra[1] = 0;
    chart->found.extra[0] = 12; // not below the type: text 988
    EXPECT_EQ(describe(), "EA      Algol type\neclipsing binaries\nR And\nVariable star\nmax. mag 5.8\nmin. mag 1.2");
}

TEST_F(Pick, ASatellitesNextPassWithinADay) {
    write("sats.tle", "ISS (ZARYA)\n"
                      "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                      "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n");
    set_tle_file(chart, "sats.tle");
    chart->site_latitude = 50 * kDegToRad;
    chart->site_longitude = -10 * kDegToRad;
    chart->chart_jd = 2458142.25;
    double out[2];
    ASSERT_EQ(select_satellite_by_name(chart, "sats.tle", "25544", out), 0);
    ASSERT_EQ(chart->found.kind, kKindSatellite);
    const std::string text = describe();
    EXPECT_TRUE(holds(text, "Magnitude not known\nISS (ZARYA)\nCatalogue number 25544U, designator 98067A\n")) << text;
    const size_t rise = text.find("\nRise 2"), highest = text.find("\nTransit 2"), set = text.find("\nSet");
    ASSERT_NE(rise, std::string::npos) << text;
    EXPECT_LT(rise, highest);
    EXPECT_LT(highest, set);
    EXPECT_NE(set, std::string::npos);
}

// Picked at any time of a day, a satellite's next rise is the first rise of its pass list for
// that time (a pass under way included): both come from the same search.
TEST_F(Pick, ASatellitesNextRiseIsThatOfItsPassList) {
    write("sats.tle", "ISS (ZARYA)\n"
                      "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                      "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n");
    set_tle_file(chart, "sats.tle");
    chart->site_latitude = 40.4 * kDegToRad;
    chart->site_longitude = 3.7 * kDegToRad;
    const std::string rise_word = std::string("\n") + get_text_string(865) + " ";
    int compared = 0;
    for (double jd = 2458142.0; jd < 2458143.0; jd += 7.0 / 1440.0) {
        chart->chart_jd = jd;
        double out[2];
        ASSERT_EQ(select_satellite_by_name(chart, "sats.tle", "25544", out), 0);
        const std::string text = describe();
        const size_t at = text.find(rise_word);
        ASSERT_EQ(write_pass_list(chart, "25544", 1.0, 0, -6, 5, 0), 0);
        const std::string list = read("z.nam");
        if (at == std::string::npos || list.size() < 13) {
            EXPECT_EQ(at == std::string::npos, list.size() < 13) << jd << "\n" << text << "\n" << list;
            continue;
        }
        const std::string shown = text.substr(at + rise_word.size(), text.find('\n', at + 1) - at - rise_word.size());
        // The list keys its lines by the rise to 1e-5 day: the minute either side of it.
        const double listed = std::atof(list.substr(0, 13).c_str());
        bool same = false;
        for (double d : {-1e-5, 0.0, 1e-5}) {
            char when[64];
            format_jd(when, listed + d, 0x100);
            same = same || shown == std::string(when) + " " + chart->zone_name;
        }
        EXPECT_TRUE(same) << "picked at " << jd << ": " << shown << ", listed " << listed;
        ++compared;
    }
    EXPECT_GT(compared, 150);
}

TEST_F(Pick, ConstellationAndUserOverlayItemsAreNamed) {
    write("text/constell.nam", "Constellations: number, label RA and dec (degrees), name, abbreviation\n"
                               "  60   85.0     3.0   Orion                Ori\n"
                               "  87   60.0    14.0   Taurus               Tau\n");
    write("overlays.nam", "0004\nmytrack.uov  * Comet track of March          180 0.0\n");
    chart->observer_body = 0; // no times
    struct Case {
        int kind, sub_kind;
        const char* name;  // the name area up to its first terminator
        const char* text;
    } cases[] = {
        {kKindOveItem, 1, "Ori\nTau\n", "Constellation boundary\nOrion\nOri"},
        {kKindOveItem, 1, "Xyz\nTau\n", "Constellation boundary\nTaurus\nTau"},
        {kKindOveItem, 2, "", "Constellation figure"},
        {kKindOveItem, 0, "ORION", "Orion\nOri"},
        {kKindOveItem, 0, "Betelgeuse", "Betelgeuse"}, // a label that names no constellation says itself
        {kKindUovItem, 2, "mytrack.uov", "Comet track of March"},
        {kKindUovItem, 2, "other.uov", ""},
    };
    for (const Case& c : cases) {
        chart->found = FoundObject{};
        chart->found.kind = c.kind;
        chart->found.sub_kind = c.sub_kind;
        std::snprintf(chart->found.text, sizeof chart->found.text, "%s", c.name);
        EXPECT_EQ(describe(), c.text) << c.kind << " " << c.sub_kind << " " << c.name;
    }
    // A text item carries its text after the file name; a star item its place.
    chart->found = FoundObject{};
    chart->found.kind = kKindUovItem;
    chart->found.sub_kind = 0;
    std::memcpy(chart->found.text, "mytrack.uov\0perihelion", 22);
    EXPECT_EQ(describe(), "Comet track of March\nperihelion");
    chart->found.sub_kind = 3;
    chart->found.magnitude = 0;
    chart->found.ra = -6.5 * 15 * kDegToRad; // 6h 30m
    chart->position_format = 0x40;      // hours
    chart->found.dec = -(20.5) * kDegToRad;
    const std::string star = describe();
    EXPECT_TRUE(holds(star, "Comet track of March\n")) << star;
    EXPECT_TRUE(holds(star, " 6h30.0") && holds(star, "S20.5")) << star;
}

TEST_F(Pick, AnNgcOrIcObjectNamesItsMessierNumber) {
    chart->observer_body = 0; // no times
    const struct {
        int number;
        const char* text;
    } cases[] = {
        {224, "M-31 (NGC 224)\nAndromeda Galaxy"},
        {7000, "NGC 7000\nAndromeda Galaxy"},
        {10000 + 4725, "M-25 (IC 4725)\nAndromeda Galaxy"},
        {10000 + 434, "IC 434\nAndromeda Galaxy"},
    };
    for (const auto& c : cases) {
        chart->found = FoundObject{};
        chart->found.kind = kKindNgcIc;
        chart->found.number = c.number;
        chart->found.magnitude = 0;
        std::snprintf(chart->found.text, sizeof chart->found.text, "Andromeda Galaxy");
        EXPECT_EQ(describe(), c.text) << c.number;
    }
}
