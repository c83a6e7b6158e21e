// The pass search against a brute-force search of the same state at every second: rise, set,
// shadow transition and greatest altitude of ISS passes over a site in Germany.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "ephemkit/ephemkit.h"
#include "solar/satellite_passes.h"
#include "solar/satellite_state.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kSecond = 1.0 / 86400.0;

const char* kIss1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
const char* kIss2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";

struct Truth {
    double rise = 0, set = 0, shadow_change = 0, highest = 0, altitude = -1;
    int initial_shadow = -1, changes = 0;
};

// Every second from `from` to `to`: where the satellite is above the horizon plane, when it
// rises, sets and changes its shadow state while up, and where it is highest.
Truth brute_force(ChartState* chart, const TleElements& e, double from, double to) {
    SatelliteModelState work;
    init_satellite_model(&work, e);
    Truth truth;
    bool was_up = false;
    int shadow = -1;
    for (double t = from; t <= to; t += kSecond) {
        SatelliteState s;
        satellite_state(chart, t, &e, SAT_OBSERVER | SAT_PROPAGATE | SAT_TOPOCENTRIC | SAT_ABOVE | SAT_SUN | SAT_SHADOW,
                        &work, &s);
        const double observer = std::sqrt(s.v[0] * s.v[0] + s.v[1] * s.v[1] + s.v[2] * s.v[2]);
        const double up = s.v[25] / (observer * s.v[12]);
        if (up > 0 && !was_up && truth.rise == 0) truth.rise = t;
        if (up <= 0 && was_up && truth.set == 0) truth.set = t - kSecond;
        if (up > 0 && truth.set == 0) {
            const int now = s.v[18] > 0.5;
            if (shadow < 0) truth.initial_shadow = now;
            else if (now != shadow && truth.changes++ == 0) truth.shadow_change = t;
            shadow = now;
            if (std::asin(up) > truth.altitude) truth.altitude = std::asin(up), truth.highest = t;
        }
        was_up = up > 0;
    }
    return truth;
}

class SatellitePasses : public ::testing::Test {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    TleElements iss{};
    void SetUp() override {
        ASSERT_EQ(parse_tle(kIss1, kIss2, &iss), 0);
        chart->observer_body = 3;
        chart->site_latitude = 50 * kDegToRad;
        chart->site_longitude = -10 * kDegToRad;
    }
};

TEST_F(SatellitePasses, RiseSetShadowAndHighestAgreeWithASearchByTheSecond) {
    // A pass of the night of 2018 January 21 in progress at the chart time, then the passes
    // of the evening of January 23, which enter the Earth's shadow.
    double t = 2458140.4291666667;
    int checked = 0, transitions = 0;
    for (int n = 0; n < 4; ++n) {
        if (n == 1) t = 2458142.25 + 1.0 / 24.0;
        double pass[10];
        const int status = find_satellite_pass(chart.get(), t - 1.0 / 24.0, t + 1.0, iss, pass, 999.0);
        ASSERT_GE(status, 0);
        if (n == 0) {
            EXPECT_LT(pass[PASS_RISE], t); // already up at the chart time
        }
        const Truth truth = brute_force(chart.get(), iss, pass[PASS_RISE] - 600 * kSecond, pass[PASS_SET] + 600 * kSecond);
        EXPECT_NEAR((pass[PASS_RISE] - truth.rise) / kSecond, 0.0, 2.0) << n;
        EXPECT_NEAR((pass[PASS_SET] - truth.set) / kSecond, 0.0, 2.0) << n;
        EXPECT_NEAR((pass[PASS_HIGHEST] - truth.highest) / kSecond, 0.0, 5.0) << n;
        EXPECT_NEAR(pass[PASS_ALTITUDE] / kDegToRad, truth.altitude / kDegToRad, 0.02) << n;
        EXPECT_GE(pass[PASS_RISE_AZIMUTH], 0.0);
        EXPECT_LT(pass[PASS_SET_AZIMUTH], 2 * kPi);
        if (truth.changes == 0) {
            EXPECT_EQ(status, truth.initial_shadow) << n;
        } else {
            // Entering the shadow (status 2) or leaving it (3), at the second.
            EXPECT_EQ(status, truth.initial_shadow ? 3 : 2) << n;
            EXPECT_NEAR((pass[PASS_SHADOW_CHANGE] - truth.shadow_change) / kSecond, 0.0, 2.0) << n;
            ++transitions;
        }
        ++checked;
        t = pass[PASS_SET] + 1.0 / 48.0 + 1.0 / 24.0;
    }
    EXPECT_EQ(checked, 4);
    EXPECT_GT(transitions, 0);
}

TEST_F(SatellitePasses, NoPassesOffTheEarthOrWithoutOne) {
    double pass[10];
    chart->observer_body = 4;
    EXPECT_EQ(find_satellite_pass(chart.get(), 2458140.4, 2458141.4, iss, pass, 999.0), -1);
    chart->observer_body = 3;
    // The ISS never rises above 65 degrees north.
    chart->site_latitude = 80 * kDegToRad;
    EXPECT_EQ(find_satellite_pass(chart.get(), 2458140.4, 2458141.4, iss, pass, 999.0), -1);
}

// The sets of the table below: the ISS set with its orbit, inclination and drag replaced.
TleElements orbit(double inclination, double eccentricity, double revolutions, const char* bstar, double node) {
    char l1[80], l2[80];
    std::snprintf(l1, sizeof l1, "1 25544U 98067A   18020.89808844  .00002078  00000-0 %8s 0  999", bstar);
    std::snprintf(l2, sizeof l2, "2 25544 %8.4f %8.4f %07d  28.7227 %8.4f %11.8f9561", inclination, node,
                  static_cast<int>(eccentricity * 1e7 + 0.5), std::fmod(node * 7.0, 360.0), revolutions);
    std::string a = l1, b = l2;
    for (std::string* line : {&a, &b}) {
        line->resize(69, '0');
        int sum = 0;
        for (int i = 0; i < 68; ++i)
            sum += (*line)[i] >= '1' && (*line)[i] <= '9' ? (*line)[i] - '0' : (*line)[i] == '-';
        (*line)[68] = char('0' + sum % 10);
    }
    TleElements e{};
    EXPECT_GE(parse_tle(a.c_str(), b.c_str(), &e), 0) << a << "\n" << b;
    return e;
}

// A set the bound passes over has no pass that the pass list would keep: over a few hundred
// sets (low, high, eccentric and decaying near-earth orbits, Molniya and geostationary ones,
// every inclination) and sites from the equator to the poles, the full search finds, for
// every set passed over, only passes below the least altitude or set before the chart time.
TEST_F(SatellitePasses, ASetPassedOverHasNoPassAboveTheLeastAltitude) {
    struct Orbit {
        double eccentricity, revolutions;
        const char* bstar;
    };
    const Orbit orbits[] = {
        {0.0004, 15.54, " 38550-4"}, // 400 km
        {0.0010, 14.20, " 10000-4"}, // 850 km
        {0.0020, 12.20, " 10000-5"}, // 1,900 km
        {0.0100, 6.60, " 00000-0"},  // 6,000 km, the longest near-earth period
        {0.3000, 8.00, " 10000-4"},  // eccentric: perigee 1,100 km, apogee 7,400 km
        {0.0005, 16.30, " 50000-2"}, // decaying fast
        {0.7200, 2.006, " 00000-0"}, // Molniya
        {0.0002, 1.0027, " 00000-0"}, // geostationary
    };
    const double latitudes[] = {0.0, 35.0, 50.0, 68.0, -80.0};
    const double least_altitudes[] = {0.0, 10.0, 30.0};
    const double jd = 2458140.4291666667, days = 2.0;
    int passed_over = 0, kept = 0;
    for (const Orbit& o : orbits)
        for (double inclination = 0.0; inclination <= 180.0; inclination += 15.0) {
            const TleElements e = orbit(inclination, o.eccentricity, o.revolutions, o.bstar, inclination * 2.7);
            for (double latitude : latitudes)
                for (double least_degrees : least_altitudes) {
                    chart->site_latitude = latitude * kDegToRad;
                    const double least = least_degrees * kDegToRad;
                    const double start = jd - 1.0 / 24.0, end = jd + days;
                    if (satellite_may_reach(chart.get(), e, start, end, least)) continue;
                    ++passed_over;
                    for (double t = start; t < end;) {
                        double pass[10];
                        if (find_satellite_pass(chart.get(), t, end, e, pass, 999.0) < 0) break;
                        t = pass[PASS_SET] + 1.0 / 48.0;
                        const bool would_be_kept = pass[PASS_ALTITUDE] >= least && pass[PASS_SET] > jd;
                        kept += would_be_kept;
                        EXPECT_FALSE(would_be_kept) << "inclination " << inclination << " revolutions " << o.revolutions
                                                    << " latitude " << latitude << " least " << least_degrees
                                                    << ": altitude " << pass[PASS_ALTITUDE] / kDegToRad;
                    }
                }
        }
    EXPECT_EQ(kept, 0);
    EXPECT_GT(passed_over, 100); // the bound does pass sets over
}

// The azimuth at the rise and the set is the one of the chart's horizon frame at that time.
TEST_F(SatellitePasses, RiseAndSetAzimuthsAreThoseOfTheHorizonFrame) {
    double t = 2458140.4291666667;
    for (int n = 0; n < 6; ++n) {
        double pass[10];
        ASSERT_GE(find_satellite_pass(chart.get(), t, t + 1.0, iss, pass, 999.0), 0);
        for (int end : {PASS_RISE, PASS_SET}) {
            SatelliteState s;
            satellite_state(chart.get(), pass[end], &iss, SAT_INIT | SAT_OBSERVER | SAT_PROPAGATE | SAT_TOPOCENTRIC,
                            nullptr, &s);
            double m[3][3], h[3];
            horizon_matrix(chart.get(), pass[end], m);
            matrix_times_vector(m, s.v + 9, h);
            const double azimuth = std::remainder(-std::atan2(h[1], h[0]), 2 * kPi);
            const double stored = pass[end == PASS_RISE ? PASS_RISE_AZIMUTH : PASS_SET_AZIMUTH];
            EXPECT_NEAR(std::remainder(stored - azimuth, 2 * kPi), 0.0, 1e-7) << n << " " << end;
        }
        t = pass[PASS_SET] + 1.0 / 48.0;
    }
}

// With no known magnitude the search takes its shortcuts to the rise, the set, the shadow
// transition and the highest point; with one it walks every step. Both give the same pass
// to the bit: over orbits of every kind (low, high, decaying, polar, retrograde, the ISS with
// its shadow transitions, eccentric, Molniya, transfer, navigation, geostationary) and sites
// from the equator to the polar circles.
TEST_F(SatellitePasses, AKnownMagnitudeLeavesEveryTimeOfThePassAsItIs) {
    struct Orbit {
        double inclination, eccentricity, revolutions;
        const char* bstar;
    };
    const Orbit orbits[] = {
        {51.6, 0.0004, 15.54, " 38550-4"}, {98.7, 0.0010, 14.20, " 10000-4"}, {63.4, 0.0020, 12.20, " 10000-5"},
        {28.5, 0.0080, 13.10, " 10000-5"}, {140.0, 0.0005, 16.30, " 50000-2"}, {86.4, 0.0300, 14.80, " 10000-4"},
        // Eccentric near-earth, Molniya, transfer, navigation and geostationary orbits
        // (bounded rather than bracketed).
        {30.0, 0.3000, 8.00, " 10000-4"}, {63.4, 0.7200, 2.006, " 00000-0"}, {27.0, 0.7300, 2.25, " 00000-0"},
        {55.0, 0.0050, 2.0056, " 00000-0"}, {0.05, 0.0002, 1.0027, " 00000-0"},
    };
    std::vector<TleElements> sets{iss};
    for (const Orbit& o : orbits)
        sets.push_back(orbit(o.inclination, o.eccentricity, o.revolutions, o.bstar, o.inclination * 2.7));
    const double jd = 2458140.4291666667;
    int passes = 0, transitions = 0;
    for (const double latitude : {50.0, 0.0, -35.0, 66.0})
        for (const TleElements& e : sets) {
            chart->site_latitude = latitude * kDegToRad;
            for (double t = jd; t < jd + 2.0;) {
                double shortcut[10], walked[10];
                const int status = find_satellite_pass(chart.get(), t, jd + 2.0, e, shortcut, 999.0);
                ASSERT_EQ(find_satellite_pass(chart.get(), t, jd + 2.0, e, walked, 3.0), status);
                if (status < 0) break;
                for (int i : {PASS_RISE, PASS_SET, PASS_SHADOW_CHANGE, PASS_ALTITUDE, PASS_SUN_ALTITUDE,
                              PASS_RISE_AZIMUTH, PASS_SET_AZIMUTH, PASS_HIGHEST}) {
                    EXPECT_EQ(shortcut[i], walked[i]) << "value " << i << " latitude " << latitude << " at "
                                                      << std::to_string(t);
                }
                transitions += status >= 2;
                ++passes;
                t = shortcut[PASS_SET] + 1.0 / 48.0;
            }
        }
    EXPECT_GT(passes, 200);
    EXPECT_GT(transitions, 5);
}

} // namespace

