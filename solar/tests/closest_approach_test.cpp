// The selected pair with the installed data kit: closest approaches of the Moon and two
// planets against a fine search on astropy's geocentric places (fixtures/approach_reference.py),
// found by the walk in both directions, by the refinement and by the actions that move the
// chart there; a right ascension stored across 0 h; pairs that cannot be searched, a
// satellite that cannot be computed and an aborted walk; the classes, periods and sizes.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "commands/actions.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/ephemkit.h"
#include "solar/closest_approach.h"
#include "solar/orbit_elements.h"
#include "solar/tle_cache.h"
#include "solar/tle_elements.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kMinute = 1.0 / 1440.0;

class PairTest : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;

    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        if (!std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/vsop/vsop.bin"))
            ORACLE_MISSING() << "the data kit is not built (make data)";
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->geocentric = 1;
        chart->planet_bits |= 1;
    }
    void TearDown() override {
        for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    void select(int kind0, int number0, int kind1, int number1) {
        chart->selection_kind[0] = kind0;
        chart->selection_number[0] = number0;
        chart->selection_kind[1] = kind1;
        chart->selection_number[1] = number1;
        chart->selection_position[0][0] = chart->selection_position[0][1] = 0.0;
        chart->selection_position[1][0] = chart->selection_position[1][1] = 0.0;
    }
    int act(int action) {
        char text[kActionTextSize] = {0};
        return do_action(chart, action, text);
    }
};

// Least geocentric separation of the Moon and a planet in January 2021: astropy's GCRS places
// ("builtin" ephemeris) searched every 10 minutes and then to a tenth of a second.
struct Approach {
    int planet;
    double jd;            // UT
    double least_degrees; // the separation at that time
};
const Approach kApproaches[] = {
    {5, 2459228.6060182652, 3.2420863374158166}, // Jupiter
    {2, 2459226.3328218474, 1.480209161793171},  // Venus
};
constexpr double kStart = 2459215.5; // 2021 January 1, 0 h UT

// The differences of right ascension and of ecliptic longitude (previous minus current) of
// two fixed stars, stored as the program stores positions (minus the right ascension): the
// longitudes from PyEphem's Ecliptic of J2000 for the same places (a mirrored right
// ascension gives other longitudes, not their negatives).
TEST_F(PairTest, RightAscensionAndLongitudeDifferencesOfAStoredPair) {
    const struct {
        double ra0, dec0, ra1, dec1;    // degrees
        double ra_difference, longitude_difference;  // degrees, previous minus current
    } cases[] = {
        {152.093, 11.967, 201.298, -11.161, -49.205, -54.01177188164735},   // Regulus, Spica
        {10.0, 60.0, 350.0, -20.0, 20.0, 57.90093626476141},               // across 0 h
        {280.0, -23.0, 95.0, 22.0, -175.0, -175.43853662666243},
        {45.0, 80.0, 200.0, -70.0, -155.0, -159.9381051750895},
    };
    for (const auto& c : cases) {
        select(1, 1, 1, 2);
        chart->selection_position[0][0] = -c.ra0 * kDegToRad;
        chart->selection_position[0][1] = c.dec0 * kDegToRad;
        chart->selection_position[1][0] = -c.ra1 * kDegToRad;
        chart->selection_position[1][1] = c.dec1 * kDegToRad;
        double places[2][2];
        double value = 0;
        const double ra = pair_separation(chart, 2451545.0, places, nullptr, &value, 1);
        EXPECT_NEAR(ra / kDegToRad, c.ra_difference, 1e-9) << c.ra0 << " " << c.ra1;
        const double longitude = pair_separation(chart, 2451545.0, places, nullptr, &value, 2);
        EXPECT_NEAR(longitude / kDegToRad, c.longitude_difference, 1e-6) << c.ra0 << " " << c.ra1;
        EXPECT_DOUBLE_EQ(value, longitude);
    }
}

TEST_F(PairTest, MoonPlanetApproachesAgreeWithAstropyWithinAMinute) {
    for (const Approach& a : kApproaches) {
        SCOPED_TRACE(a.planet);
        select(10000, kMoonBody, 10000, a.planet);
        ClosestApproach forward{}, backward{}, refined{};
        ASSERT_EQ(find_closest_approach(chart, kStart, &forward, 0), 0);
        EXPECT_NEAR(forward.jd, a.jd, kMinute);
        EXPECT_NEAR(std::sqrt(forward.separation_squared) / kDegToRad, a.least_degrees, 0.01);
        // Distances in AU of the Moon and the planet; the mean place lies between the two.
        EXPECT_NEAR(forward.distance[0], 0.0026, 0.0003);
        EXPECT_GT(forward.distance[1], 0.25);
        double places[2][2];
        pair_separation(chart, forward.jd, places, nullptr, nullptr, 0);
        const double mid[2] = {forward.ra, forward.dec};
        const double half = std::sqrt(forward.separation_squared) / 2;
        EXPECT_NEAR(angular_separation(mid, places[0], nullptr), half, 0.01 * kDegToRad);
        EXPECT_NEAR(angular_separation(mid, places[1], nullptr), half, 0.01 * kDegToRad);
        // The same event walking back from ten days later, and refined from a day off.
        ASSERT_EQ(find_closest_approach(chart, a.jd + 10.0, &backward, 1), 0);
        EXPECT_NEAR(backward.jd, a.jd, kMinute);
        ASSERT_EQ(refine_closest_approach(chart, a.jd - 0.4, &refined), 0);
        EXPECT_NEAR(refined.jd, a.jd, kMinute);
        EXPECT_NEAR(last_refined_approach_jd(), refined.jd, kMinute);
    }
    // The high-precision switch the walk turns off is back as it was.
    EXPECT_EQ(chart->planet_bits & 1, 1);
}

// Planet pairs from their own starts: the walk's closest approach against a fine search of
// the same separations (quarter-day samples from the start to the first minimum, then every
// half minute around it). Among them Mercury and Venus where the old parabola fits stopped
// 8 h short of the minimum, and from a start where a shallow minimum comes 66 days later.
TEST_F(PairTest, PlanetPairsMeetWhereAFineSearchFindsThem) {
    struct Case {
        int a, b;
        double start;
    };
    const Case cases[] = {{1, 2, 2461836.084}, {1, 2, 2452146.7466}, {0, 1, 2455000.3},
                          {0, 2, 2458100.7},   {0, 4, 2449900.1},    {0, 5, 2462500.6},
                          {1, 4, 2460321.2},   {1, 5, 2447777.9},    {2, 4, 2453333.4},
                          {2, 5, 2456789.5},   {4, 5, 2451000.8},    {1, 6, 2466000.2}};
    auto separation = [&](double jd) {
        double places[2][2];
        return pair_separation(chart, jd, places, nullptr, nullptr, 0);
    };
    double worst = 0.0;
    for (const Case& c : cases) {
        select(10000, c.a, 10000, c.b);
        SCOPED_TRACE(std::to_string(c.a) + "-" + std::to_string(c.b) + " from " + std::to_string(c.start));
        ClosestApproach found{};
        ASSERT_EQ(find_closest_approach(chart, c.start, &found, 0), 0);
        double before = separation(c.start), now = separation(c.start + 0.25), t = c.start + 0.25;
        for (;;) {
            const double next = separation(t + 0.25);
            if (now <= before && now < next) break;
            before = now;
            now = next;
            t += 0.25;
            ASSERT_LT(t, c.start + 2000.0);
        }
        double best = t, least = now;
        for (double u = t - 0.25; u <= t + 0.25; u += 0.5 / 1440.0) {
            const double v = separation(u);
            if (v < least) {
                least = v;
                best = u;
            }
        }
        const double off = std::fabs(found.jd - best) / kMinute;
        worst = std::max(worst, off);
        EXPECT_LT(off, 1.0);
        EXPECT_LE(std::sqrt(found.separation_squared), least + 1e-9);
    }
    RecordProperty("worst_minutes", std::to_string(worst));
}

TEST_F(PairTest, ApproachActionsMoveTheChartToTheEvent) {
    select(10000, kMoonBody, 10000, 5);
    chart->bodies_jd = kStart;
    ASSERT_EQ(act(2440), 1);
    EXPECT_NEAR(chart->chart_jd, kApproaches[0].jd, kMinute);
    EXPECT_NEAR(chart->pair_event_jd, kApproaches[0].jd, kMinute);
    double moon[2];
    ASSERT_EQ(object_position(chart, chart->chart_jd, 10000, kMoonBody, moon, nullptr), 0);
    const double centre[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    EXPECT_NEAR(angular_separation(centre, moon, nullptr) / kDegToRad, kApproaches[0].least_degrees / 2, 0.01);
    // 2139 within half a period of the last event looks one period on: February's approach.
    chart->bodies_jd = chart->chart_jd + 1.0;
    ASSERT_EQ(act(2139), 1);
    EXPECT_GT(chart->chart_jd, kApproaches[0].jd + 25.0);
    EXPECT_LT(chart->chart_jd, kApproaches[0].jd + 30.0);
    // Nothing selected: not searchable, nothing to do.
    select(0, 0, 0, 0);
    EXPECT_EQ(act(2440), 0);
}

TEST_F(PairTest, RightAscensionStoredAcrossZeroHours) {
    // A star exactly where the Moon is at t, its right ascension written one turn further
    // on: the same point of the sky, so the closest approach is t itself.
    select(10000, kMoonBody, 1, 7);
    const double t = kApproaches[0].jd;
    double moon[2];
    ASSERT_EQ(object_position(chart, t, 10000, kMoonBody, moon, nullptr), 0);
    chart->selection_position[1][0] = moon[0] - 2 * kPi;
    chart->selection_position[1][1] = moon[1];
    ClosestApproach r{};
    ASSERT_EQ(refine_closest_approach(chart, t + 0.2, &r), 0);
    EXPECT_NEAR(r.jd, t, kMinute);
    EXPECT_LT(std::sqrt(r.separation_squared), 1e-5);
    ClosestApproach w{};
    ASSERT_EQ(find_closest_approach(chart, t - 3.0, &w, 0), 0);
    EXPECT_NEAR(w.jd, t, kMinute);
}

TEST_F(PairTest, TheChartApiGivesThePairsDistanceInAu) {
    // The Moon and Jupiter of 2021 January 23: astropy's GCRS vectors ("builtin" ephemeris)
    // put them 6.04790 AU apart, Jupiter 6.05042 AU from the Earth.
    select(10000, kMoonBody, 10000, 5);
    const int slot = [&] {
        for (int s = 0; s < kChartSlotCount; ++s)
            if (chart_at(s) == chart) return s;
        return -1;
    }();
    ASSERT_GE(slot, 0);
    EXPECT_NEAR(api_separation(slot, kApproaches[0].jd), 6.047902, 0.001);
    select(1, 1, 9998, 224); // two stars: no distance
    EXPECT_EQ(api_separation(slot, kApproaches[0].jd), 0.0);
}

TEST_F(PairTest, PairsThatCannotBeSearchedFailCleanly) {
    // Two stars: stored places kept, 10000 AU, no relative motion, a constant separation.
    select(1, 1, 9998, 224);
    chart->selection_position[0][0] = -10 * kDegToRad;
    chart->selection_position[1][0] = -11 * kDegToRad;
    double p[2] = {-10 * kDegToRad, 0.0}, d = 0.0;
    EXPECT_EQ(object_position(chart, kStart, 1, 1, p, &d), -1);
    EXPECT_EQ(p[0], -10 * kDegToRad);
    EXPECT_EQ(d, 10000.0);
    EXPECT_EQ(pair_distance(chart, kStart), 0.0);
    ClosestApproach r{};
    EXPECT_EQ(refine_closest_approach(chart, kStart, &r), -1);
    EXPECT_EQ(find_closest_approach(chart, kStart, &r, 0), -1);
    EXPECT_EQ(r.jd, 0.0);

    // A satellite whose elements are too old to propagate: -1, never a NaN time.
    TleElements iss{};
    ASSERT_EQ(parse_tle("1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992",
                        "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614", &iss),
              0);
    current_satellite_elements() = iss;
    select(10000, kMoonBody, 10013, 25544);
    const double late = 2458139.4 + 4000.0;
    EXPECT_EQ(object_position(chart, late, 10013, 25544, p, &d), -1);
    EXPECT_EQ(refine_closest_approach(chart, late, &r), -1);
    EXPECT_EQ(find_closest_approach(chart, late, &r, 0), -1);
    EXPECT_EQ(r.jd, 0.0);

    // An aborted walk gives up and puts the precision switch back.
    select(10000, kMoonBody, 10000, 5);
    chart->abort_callback = [](ChartState*) { return 1; };
    EXPECT_EQ(find_closest_approach(chart, kStart, &r, 0), -1);
    EXPECT_EQ(chart->planet_bits & 1, 1);
    chart->abort_callback = nullptr;
}

TEST_F(PairTest, ClassesAndPeriodsOfPairs) {
    struct Case {
        int k0, n0, k1, n1, observer;
        int searchable;
        double period;
    } cases[] = {
        {1, 1, 9998, 224, 3, 0, 0.0},                // two stars
        {10000, kMoonBody, 10000, 5, 3, 1, 27.3},    // the Moon and a planet
        {10000, kMoonBody, 10000, 5, 4, 1, 0.0},     // ... seen from Mars
        {10000, kMoonBody, 1, 7, 3, 1, 27.3},        // the Moon and a star
        {10000, 0, 10000, kMoonBody, 3, 1, 29.5},    // the Sun and the Moon
        {10000, 2, 10000, 0, 3, 1, 583.9213611},     // Venus and the Sun
        {10000, 0, 10000, 1, 3, 1, 115.8774771},     // the Sun and Mercury
        {10000, 5, 10000, 6, 3, 1, 0.0},             // Jupiter and Saturn
        {10000, 5, 10000, 5, 3, 0, 0.0},             // a planet with itself
        {10004, 4, 10013, 25544, 3, 0, 0.0},         // an asteroid and a satellite
        {10000, 5, 10004, 4, 3, 1, 0.0},             // a planet and an asteroid
        {10006, 1, 10000, kMoonBody, 3, 0, 0.0},     // an overlay item does not move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k0 << "/" << c.n0 << " " << c.k1 << "/" << c.n1);
        select(c.k0, c.n0, c.k1, c.n1);
        chart->observer_body = c.observer;
        EXPECT_EQ(pair_is_searchable(chart), c.searchable);
        EXPECT_EQ(synodic_search_period(chart), c.period);
    }
}

TEST_F(PairTest, SizesOfObjects) {
    EXPECT_NEAR(object_radius_au(10000, kMoonBody) * kAuKm, 1738.0, 1.0);
    EXPECT_EQ(object_radius_au(1, 5), 0.0);
    // An asteroid without a measured diameter: H = 15.6 gives 5 km across.
    current_orbit_elements().abs_mag = 15.6;
    current_orbit_elements().kind = 1;
    EXPECT_NEAR(object_radius_au(10004, 999999) * kAuKm, 2.5, 1e-6);
    // A measured diameter in the records of "asteroid\magetal.dat" wins.
    std::string records;
    for (const char* diameter : {"948.8", "     ", "525.4"}) {
        std::string r(74, '7'); // the columns either side hold other numbers
        r.replace(58, 5, diameter);
        records += r;
    }
    write_file("asteroid/magetal.dat", records);
    EXPECT_NEAR(object_radius_au(10004, 1) * kAuKm, 474.4, 1e-3);
    EXPECT_NEAR(object_radius_au(10004, 2) * kAuKm, 2.5, 1e-6); // empty: from H
    EXPECT_NEAR(object_radius_au(10004, 3) * kAuKm, 262.7, 1e-3);
    // A comet is 5 km in radius; an asteroid's record loaded as the comet gets its H size.
    current_orbit_elements().kind = 0;
    EXPECT_NEAR(object_radius_au(10007, -1) * kAuKm, 5.0, 1e-6);
    current_orbit_elements().kind = 1;
    EXPECT_NEAR(object_radius_au(10007, -1) * kAuKm, 2.5, 1e-6);
}

} // namespace
