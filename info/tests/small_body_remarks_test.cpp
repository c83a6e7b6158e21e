// Asteroid and comet remarks: 46P/Wirtanen's close approach of 2018 December 16 from its JPL
// elements (epoch 2018 December 13, kstars-data's comets.dat), the motion of a body crossing
// 0h, the size estimated from H, and Ceres with the data kit's size, light-curve and MPCORB
// files.
#include "info/small_body_remarks.h"

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/orbits.h"
#include "engine/core/canned_templates.h"
#include "engine/chart/object_kind.h"
#include "info/object_remarks.h"
#include "info/tests/info_fixture.h"
#include "solar/asteroid_files.h"
#include "solar/body_table.h"
#include "solar/comet_layer.h"
#include "solar/orbit_elements.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include "platform/testing/oracle.h"
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

double number_after(const std::string& text, const std::string& caption) {
    const size_t at = text.find(caption);
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + caption.size());
}

OrbitElements elements(double tp, double q, double e, double i, double w, double node, double epoch, int kind) {
    OrbitElements o{};
    o.perihelion_time = tp;
    o.perihelion_distance = q;
    o.eccentricity = e;
    o.inclination = i * kDegToRad;
    o.arg_perihelion = w * kDegToRad;
    o.ascending_node = node * kDegToRad;
    o.epoch = epoch;
    o.kind = kind;
    o.abs_mag = 99;
    complete_orbit_elements(&o, kGaussGm);
    return o;
}

class SmallBodyRemarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        if (!fs::exists(std::string(PORLA_DATA_DIR) + "/text/strings.dat")) ORACLE_MISSING() << "no data kit";
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        set_data_roots("");
        forget_missing_template_files();
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->geocentric = 1;
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        chart->zone_code = 0;
        chart->time_format = 0;
        std::snprintf(chart->zone_name, sizeof chart->zone_name, "UT");
    }
    void TearDown() override {
        if (slot >= 0) {
            api_free_chart(slot);
            api_shutdown();
        }
        unsetenv("PORLA8_DATA");
        InfoFolder::TearDown();
    }
    std::string remarks_for(const char* name, int kind, int sub_kind, int number) {
        chart->found = FoundObject{};
        chart->found.kind = kind;
        chart->found.sub_kind = sub_kind;
        chart->found.number = number;
        set_current_orbit_name(name);
        collect();
        print_asteroid_remarks(chart);
        return collected();
    }
    int slot = -1;
    ChartState* chart = nullptr;
};

TEST_F(SmallBodyRemarks, WirtanensApproachOf2018December16) {
    current_orbit_elements() = elements(2458465.431202202407, 1.055355767895463, .6587597216166052, 11.74759274314818,
                                        356.3410943543136, 82.15763882934478, 2458465.5, 0);
    chart->chart_jd = 2458462.5; // 2018 December 10.0 UT
    const std::string text = remarks_for("46P/Wirtanen", kKindComet, 0, -1);
    // JPL: closest approach 2018 December 16 near 13:00 UT at 0.0774 AU.
    EXPECT_NE(text.find("Closest approach to the observer: 16 Dec 2018 1"), std::string::npos) << text;
    EXPECT_NEAR(number_after(text, "Distance at the approach: "), 0.0774, 0.0005) << text;
    // A comet's element block gives its perihelion time and no size or catalogue lines.
    EXPECT_NEAR(number_after(text, "Perihelion: JD "), 2458465.4312, 1e-4) << text;
    EXPECT_NE(text.find("Perihelion distance:  1.0553558 AU"), std::string::npos) << text;
    EXPECT_EQ(text.find("Diameter"), std::string::npos) << text;
    // Beyond 1 AU there is no approach search.
    chart->chart_jd = 2458465.5 + 300;
    EXPECT_EQ(remarks_for("46P/Wirtanen", kKindComet, 0, -1).find("Closest approach"), std::string::npos);
}

// The printed approach is the least distance of the same elements, to a minute (the time is
// printed to the minute): the distance the remarks print, sampled hourly over 30 days and
// narrowed by a golden-section search here. A forward difference over 0.2 x distance days put
// C/2020 F3 (NEOWISE, MPC elements of kstars-data's comets.dat) at 22 Jul 2020 23:30, 1.6
// hours early, and 46P at 16 Dec 2018 13:17, 18 minutes late.
TEST_F(SmallBodyRemarks, TheApproachIsTheLeastDistanceOfTheElements) {
    const struct {
        const char* name;
        OrbitElements elements;
        double chart_jd;
    } cases[] = {
        {"C/2020 F3 (NEOWISE)",
         elements(2459034.17890, 0.294651, 0.99917803, 128.93750, 37.27866, 61.01043, 2459034.5, 0), 2459050.5},
        {"46P/Wirtanen",
         elements(2458465.431202202407, 1.055355767895463, .6587597216166052, 11.74759274314818, 356.3410943543136,
                  82.15763882934478, 2458465.5, 0),
         2458455.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto distance = [&](double jd) {
            BodyState s{};
            small_body_apparent_place(chart, &c.elements, jd, &s);
            return s.distance;
        };
        double a = c.chart_jd, least = distance(a);
        for (int h = 1; h < 30 * 24; ++h)
            if (const double d = distance(c.chart_jd + h / 24.0); d < least) {
                least = d;
                a = c.chart_jd + h / 24.0;
            }
        double b = a + 1.0 / 24.0;
        a -= 1.0 / 24.0;
        constexpr double kGolden = 0.3819660112501051;
        while (b - a > 1.0 / 86400.0) {
            const double x1 = a + kGolden * (b - a), x2 = b - kGolden * (b - a);
            if (distance(x1) <= distance(x2))
                b = x2;
            else
                a = x1;
        }
        const double reference = 0.5 * (a + b);

        current_orbit_elements() = c.elements;
        chart->chart_jd = c.chart_jd;
        const std::string text = remarks_for(c.name, kKindComet, 0, -1);
        const std::string caption = "Closest approach to the observer: ";
        const size_t at = text.find(caption);
        ASSERT_NE(at, std::string::npos) << text;
        int day = 0, year = 0, hour = 0, minute = 0;
        char month[4] = {};
        ASSERT_EQ(std::sscanf(text.c_str() + at + caption.size(), "%d %3s %d %d:%d", &day, month, &year, &hour, &minute), 5)
            << text;
        const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
        int m = static_cast<int>(months.find(month)) / 3 + 1, y = year;
        if (m <= 2) {
            y -= 1;
            m += 12;
        }
        // Gregorian calendar date to JD.
        const double jd = std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + day + 2 - y / 100 +
                          y / 400 - 1524.5 + (hour + minute / 60.0) / 24.0;
        EXPECT_NEAR(jd, reference, 1.0 / 1440.0) << text;
        EXPECT_NEAR(number_after(text, "Distance at the approach: "), distance(reference), 1e-5) << text;
    }
}

// The same 2018 set on a chart of 2024 May: the text says the place is approximate, with the
// set's epoch and the years between, and so does an asteroid's (Ceres' elements of 2022
// August 9 on charts of 2026 and 2019); within a year of the epoch neither says so.
TEST_F(SmallBodyRemarks, ElementsYearsAwayAreSaidToGiveAnApproximatePlace) {
    struct Case {
        const char* name;
        int found_kind, sub_kind;
        OrbitElements el;
        double days;
        const char* says;
    };
    const OrbitElements wirtanen = elements(2458465.431202202407, 1.055355767895463, .6587597216166052,
                                            11.74759274314818, 356.3410943543136, 82.15763882934478, 2458465.5, 0);
    const OrbitElements ceres =
        elements(2459800.5 + 25.6729 / 0.21413, 2.549063861972717, .07863575691875528, 10.58679512153367,
                 73.53162522557164, 80.2664361119415, 2459800.5, 1);
    const Case cases[] = {
        {"46P/Wirtanen", kKindComet, 0, wirtanen, 2000,
         "The nearest elements of this comet are of 13 Dec 2018 00:00:00, 5.5 years from the chart's date: its place "
         "is approximate."},
        {"2022 QA", kKindAsteroid, 8, ceres, 1600,
         "The elements of this asteroid are of 09 Aug 2022 00:00:00, 4.4 years from the chart's date: its place is "
         "approximate."},
        {"2022 QA", kKindAsteroid, 8, ceres, -1200, "of 09 Aug 2022 00:00:00, 3.3 years from the chart's date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current_orbit_elements() = c.el;
        chart->chart_jd = c.el.epoch + c.days;
        const std::string text = remarks_for(c.name, c.found_kind, c.sub_kind, -1);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        chart->chart_jd = c.el.epoch + (c.days > 0 ? 300 : -300);
        EXPECT_EQ(remarks_for(c.name, c.found_kind, c.sub_kind, -1).find("approximate"), std::string::npos);
    }
}

TEST_F(SmallBodyRemarks, ABodyCrossingTheStoredPlacesSeamMovesArcSecondsNotATurn) {
    // The stored first component (minus the right ascension) jumps by a turn at 12h: a
    // circular orbit at 2 AU in the ecliptic, in opposition there on 2024 March 20.
    current_orbit_elements() = elements(2460389.5, 2.0, 0.0, 0.0, 180.0, 0.0, 2460389.5, 1);
    double before = 0, jd = 2460370.5;
    for (; jd < 2460410.5; jd += 0.01) {
        BodyState s{};
        small_body_apparent_place(chart, &current_orbit_elements(), jd, &s);
        if (jd > 2460370.5 && s.ra * before < 0 && std::fabs(s.ra) > 3) break;
        before = s.ra;
    }
    ASSERT_LT(jd, 2460410.5);
    chart->chart_jd = jd - 0.1; // the seam lies within the motion's step (0.2 days per AU)
    const std::string text = remarks_for("crossing", kKindAsteroid, 8, 1);
    const size_t rates = text.find("Motion: ", text.find("Motion: ") + 1);
    ASSERT_NE(rates, std::string::npos) << text;
    const double ra_rate = std::atof(text.c_str() + rates + 8);
    // Retrograde at opposition: 8.8 km/s across 1 AU, some 0.29 degrees a day, -43"/h.
    EXPECT_NEAR(ra_rate, -43.0, 5.0) << text;
}

TEST_F(SmallBodyRemarks, ASizeEstimatedFromTheAbsoluteMagnitude) {
    current_orbit_elements() = elements(2460000.5, 2.5, 0.1, 5, 10, 20, 2460000.5, 1);
    chart->chart_jd = 2460000.5;
    const struct {
        double h;
        const char* line;
    } cases[] = {{15.6, " 5.0 ^km^\n"}, {22.0, " 262 ^meter^s\n"}};
    for (const auto& c : cases) {
        current_orbit_elements().abs_mag = c.h;
        const std::string text = remarks_for("(4000) Hipparchus", kKindAsteroid, 8, 4000);
        EXPECT_NE(text.find(std::string("Diameter estimated for a dark surface (albedo 0.04):") + c.line),
                  std::string::npos)
            << text;
    }
}

TEST_F(SmallBodyRemarks, CeresWithTheKitsSizeLightCurveAndMpcorbLine) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/asteroid/magetal.dat") ||
        !fs::exists(std::string(PORLA_DATA_DIR) + "/asteroid/mpcorb.dat"))
        ORACLE_MISSING() << "no size or MPCORB file in the data kit";
    chart->chart_jd = 2460000.5;
    long count = 0, numbered = 0;
    const int epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(epoch, 0);
    chart->mpcorb_epoch = epoch;
    double place[2];
    ASSERT_EQ(load_asteroid_position(chart, 1, chart->chart_jd, place), 0);
    const std::string text = remarks_for("(1) Ceres", kKindAsteroid, 8, 1);
    EXPECT_NE(text.find("Diameter: 939.4 km\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Albedo: .090\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Rotation period: 9.074170 hours\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Absolute magnitude H: 3.33\n"), std::string::npos) << text;
    EXPECT_NEAR(number_after(text, "   Period: "), 4.60, 0.01) << text;
}

// The element set names Vesta without its number, as the pick and the search leave it; the
// asteroid's number leads to its size all the same (the kit's JPL values: 525.4 km, albedo
// 0.423), not to an estimate from H.
TEST_F(SmallBodyRemarks, VestaPickedByItsNameAloneGetsTheKitsSize) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/asteroid/magetal.dat") ||
        !fs::exists(std::string(PORLA_DATA_DIR) + "/asteroid/mpcorb.dat"))
        ORACLE_MISSING() << "no size or MPCORB file in the data kit";
    chart->chart_jd = 2461393.0;
    long count = 0, numbered = 0;
    const int epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(epoch, 0);
    chart->mpcorb_epoch = epoch;
    double place[2];
    ASSERT_EQ(load_asteroid_position(chart, 4, chart->chart_jd, place), 0);
    const std::string name = current_orbit_name() ? current_orbit_name() : "";
    ASSERT_EQ(name, "Vesta");
    const std::string text = remarks_for(name.c_str(), kKindAsteroid, 8, 4);
    EXPECT_NE(text.find("Diameter: 525.4 km\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Albedo: .423\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Diameter estimated"), std::string::npos) << text;
}

TEST_F(SmallBodyRemarks, ASpaceProbeFoundByNameGetsTheProbesNotes) {
    // A 'P' line of the probe list: found by name it carries the probe class, which the
    // information text must take for a probe and not for a comet.
    std::string line(153, ' ');
    line.replace(0, 9, "Voyager 9");
    line.replace(43, 11, "15.0 9 2020");
    const std::string numbers = "1.01 0.7 35.0 338.0 179.0 2000.0 99 0";
    line.replace(72, numbers.size(), numbers);
    line[152] = 'P';
    write("comets.dat", "0\n");
    write("planets/probes.dat", "1\n" + line + "\n");
    write("text/probes.not", "~Voyager 9\nfrom the probe notes\n");
    write("text/comet.not", "~Voyager 9\nfrom the comet notes\n");
    chart->chart_jd = 2459107.5;
    double place[2];
    ASSERT_EQ(find_comet_by_name(chart, "Voyager 9", chart->chart_jd, place), 0);
    EXPECT_EQ(chart->found.kind, kKindComet);
    EXPECT_EQ(chart->found.detail, kProbeClass);
    ASSERT_EQ(write_object_remarks(chart), 1);
    const std::string text = read("remarks.txt");
    EXPECT_NE(text.find("from the probe notes"), std::string::npos) << text;
    EXPECT_EQ(text.find("from the comet notes"), std::string::npos) << text;
}

// The search by name answers from what the comet file holds now: a file rewritten with
// another body of the same line length, or found under another data root, is read again.
TEST_F(SmallBodyRemarks, ASearchByNameFollowsTheFileWhenItChanges) {
    auto body_line = [](const char* name) {
        std::string line(153, ' ');
        line.replace(0, std::strlen(name), name);
        line.replace(43, 11, "15.0 9 2020");
        const std::string numbers = "1.01 0.7 35.0 338.0 179.0 2000.0 99 0";
        line.replace(72, numbers.size(), numbers);
        line[152] = 'P';
        return line;
    };
    chart->chart_jd = 2459107.5;
    double place[2];
    write("comets.dat", "1\n" + body_line("Voyager 9") + "\n");
    ASSERT_EQ(find_comet_by_name(chart, "Voyager 9", chart->chart_jd, place), 0);
    EXPECT_EQ(find_comet_by_name(chart, "Pioneer 7", chart->chart_jd, place), 1);
    write("comets.dat", "1\n" + body_line("Pioneer 7") + "\n");
    EXPECT_EQ(find_comet_by_name(chart, "Voyager 9", chart->chart_jd, place), 1);
    EXPECT_EQ(find_comet_by_name(chart, "Pioneer 7", chart->chart_jd, place), 0);
    EXPECT_STREQ(chart->found.text, "Pioneer 7");
}

TEST(AsteroidNames, NumbersAndKeysFromTheName) {
    const struct {
        const char* name;
        int number;
        const char* key;
    } cases[] = {
        {"(1) Ceres", 1, "Ceres"},     {"  (433) Eros", 433, "  (433) Eros"}, {"(123", -1, "(123"},
        {"(0) Nothing", -1, "Nothing"}, {"2001 QX", -1, "2001 QX"},           {"(99942)", 99942, ""},
        {"(x) Odd", -1, "Odd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_asteroid_number(c.name), c.number) << c.name;
        EXPECT_EQ(asteroid_name_key(c.name), c.key) << c.name;
    }
}

} // namespace
