// The element sets the data kit ships (every 50 days about the kit's epoch, every 200 days
// through its DE405 span): a chart without an MPCORB set takes the set nearest its date, and
// the large asteroids' places from it are checked against the Swiss Ephemeris' asteroid file
// (JPL's own integration, which the kit's builder never reads); the zone file of a set is
// checked to hold every asteroid's place through the days it serves.
#include <erfa.h>
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "ephemkit/constants.h"
#include "solar/tests/reference_rows.h"
#include "ephemkit/ephemkit.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_layer.h"
#include "solar/body_table.h"
#include "solar/orbit_elements.h"
#include "engine/testing/installed_chart_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr double kEclipticJ2000 = 0.4090928022830742;

// The geocentric astrometric vector (AU, ICRS, light time included) of a Swiss Ephemeris body
// at a TT Julian date; empty when swetest fails.
std::vector<double> swiss_vector(const char* body, double tt) {
    char cmd[256];
    std::snprintf(cmd, sizeof cmd,
                  "swetest -edir/usr/share/libswe/ephe -bj%.9f -p%s -fx -j2000 -icrs -noaberr -nodefl -head",
                  tt, body);
    const auto rows = run_reference(cmd, 3);
    return rows.empty() ? std::vector<double>{} : std::vector<double>(rows[0].begin(), rows[0].begin() + 3);
}

class ShippedAsteroidSets : public InstalledChartTest {
  protected:
    ShippedAsteroidSets() : InstalledChartTest("asteroid/astnames.dat") {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        read_startup_chart();
        chart->mpcorb_epoch = 0; // the shipped sets
        chart->geocentric = 1;
        if (engine_state.asteroid_count_3 <= 0 || engine_state.asteroid_count_4 <= engine_state.asteroid_count_3)
            ORACLE_MISSING() << "the kit's asteroid\\astnum names no window of element sets";
    }

    // The astrometric place of asteroid n at the TT date as the chart computes it from the set
    // for that date; false when no set serves it.
    bool place_of(long n, double tt, BodyState* state) {
        const double ut = tt - delta_t(tt) / 86400.0;
        if (load_asteroid_position(chart, n, ut, nullptr) != 0) return false;
        *state = BodyState{};
        small_body_apparent_place(chart, &current_orbit_elements(), ut, state);
        return true;
    }
};

const struct {
    long number;
    const char* swiss;
} kLarge[] = {{1, "F"}, {2, "G"}, {3, "H"}, {4, "I"}};

// Ceres, Pallas, Juno and Vesta every 10 days through the years either side of 2026 December
// 20, where sets 50 days apart leave at most 25 days of two-body motion; and at dates far out
// in the 200-day sets, each 100 days from its set's epoch (the worst the 200-day step gives),
// where the elements of 2022 have been integrated for decades. (Two-body motion from one set
// at the kit's epoch is 92" off a year away.)
TEST_F(ShippedAsteroidSets, TheLargeAsteroidsAgainstTheSwissEphemeris) {
    if (!fs::exists("/usr/share/libswe/ephe/seas_18.se1")) ORACLE_MISSING() << "swe-standard-data is missing";
    const struct {
        double first, last, step, arcsec;
        const char* what;
    } spans[] = {
        {2461029.5, 2461759.5, 10.0, 5.0, "2026"},
        // 1960, 1965, 1986, 2005, 2041, 2058 and 2060: the ends of the span gather the most drift
        // (15" in 1960, 11" in 2058 as measured).
        {2437100.5, 2437100.5, 1, 20.0, "1960"},
        {2439100.5, 2439100.5, 1, 20.0, "1965"},
        {2446500.5, 2446500.5, 1, 20.0, "1986"},
        {2453500.5, 2453500.5, 1, 20.0, "2005"},
        {2466500.5, 2466500.5, 1, 20.0, "2041"},
        {2472900.5, 2472900.5, 1, 20.0, "2058"},
        {2473480.5, 2473480.5, 1, 20.0, "2060"}, // the last set, at the JPL file's end
    };
    for (const auto& span : spans) {
        double worst = 0;
        for (double tt = span.first; tt <= span.last; tt += span.step)
            for (const auto& b : kLarge) {
                const std::vector<double> ref = swiss_vector(b.swiss, tt);
                if (ref.size() != 3) ORACLE_MISSING() << "swetest failed for " << b.swiss << " at " << tt;
                BodyState state;
                ASSERT_TRUE(place_of(b.number, tt, &state)) << "no shipped set for JD " << tt;
                const double e = angle_between(state.observer_vector, ref.data()) / kArcsecToRad;
                worst = std::max(worst, e);
                EXPECT_LT(e, span.arcsec) << "asteroid " << b.number << " at JD " << tt << " (" << span.what << ")";
            }
        RecordProperty(std::string("worst_arcsec_") + span.what, std::to_string(worst));
    }
}

// Whether the geocentric J2000 ecliptic place (radians) lies in the bins of a zone word: the
// latitude bins counted from the north between those of its northern and southern extremes,
// the longitude bin within the circle's arc from its western to its eastern bin.
bool in_zone(uint32_t word, double lon, double lat) {
    const int north = static_cast<int>(word & 63) ^ 31, south = static_cast<int>((word >> 6) & 63) ^ 31;
    const int east = static_cast<int>((word >> 12) & 63), west = static_cast<int>((word >> 18) & 63);
    const int at = latitude_bin(lat) ^ 31;
    if (at < north || at > south) return false;
    const int l = longitude_bin(lon);
    return east >= west ? l >= west && l <= east : l >= west || l <= east;
}

// For sets of both steps, near the kit's epoch and far from it: every asteroid's place and
// magnitude, as the chart computes them from the set for each date, at dates through the
// days its zone file serves (off the builder's grid), lie within its zone word, so that the
// drawing culls no asteroid that is in the field or bright enough.
TEST_F(ShippedAsteroidSets, TheZoneFilesHoldEveryPlaceTheyServe) {
    const long window_start = engine_state.asteroid_count_3, window_end = engine_state.asteroid_count_4;
    const struct {
        long epoch, days;
        double step;
    } zones[] = {
        {window_start + 1000 - 50, 50, 1.9},  // the 50-day sets about the kit's epoch
        {window_end, 200, 3.7},              // the first 200-day set after them
        {2444200, 200, 3.7},                 // 1980
    };
    long checked = 0, fine = 0;
    for (const auto& z : zones) {
        char name[64];
        std::snprintf(name, sizeof name, "asteroid/asteroid/%ld/%ld.lim", z.epoch / 1000, z.epoch);
        std::ifstream lim(installed(name), std::ios::binary);
        ASSERT_TRUE(lim.good()) << name;
        BodyState probe;
        ASSERT_TRUE(place_of(1, z.epoch + 0.5, &probe)); // opens the set, which tells its count
        std::vector<uint32_t> words(static_cast<size_t>(asteroid_set_count()), 0u);
        ASSERT_GT(words.size(), 1000u);
        lim.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
        ASSERT_EQ(static_cast<size_t>(lim.gcount()), words.size() * 4) << name;
        ASSERT_EQ(element_set_epoch(z.epoch + 0.3, 1), z.epoch);
        ASSERT_EQ(element_set_epoch(z.epoch + z.days - 0.3, 1), z.epoch);
        for (double tt = z.epoch + 0.13; tt < z.epoch + z.days; tt += z.step) {
            for (long k = 0; k < static_cast<long>(words.size()); ++k) {
                const uint32_t word = words[static_cast<size_t>(k)];
                BodyState s;
                ASSERT_TRUE(place_of(k + 1, tt, &s));
                if (word == 0) continue; // no orbit: drawn by no one
                double v[3] = {s.observer_vector[0], s.observer_vector[1], s.observer_vector[2]};
                const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                ASSERT_GT(d, 0) << k;
                rotate_about_axis(v, -kEclipticJ2000, 0);
                const double lon = std::atan2(v[1], v[0]), lat = std::asin(v[2] / d);
                ++checked;
                EXPECT_TRUE(in_zone(word, lon, lat))
                    << "asteroid " << k + 1 << " at JD " << tt << " outside its zone word " << std::hex << word;
                const OrbitElements& e = current_orbit_elements();
                if (e.abs_mag < 99.0) {
                    double sun[3];
                    for (int c = 0; c < 3; ++c) sun[c] = s.position[c] - s.observer_vector[c];
                    const double m = minor_body_magnitude_at(&e, s.radius, d, std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]));
                    EXPECT_LE(static_cast<int>(word >> 24), static_cast<int>(10 * m))
                        << "asteroid " << k + 1 << " at JD " << tt << " brighter than its zone word";
                }
                if ((((word >> 12) & 63) - ((word >> 18) & 63) + 64) % 64 < 16) ++fine;
            }
        }
    }
    // Most words span less than a quarter of the circle: the zone files cull.
    EXPECT_GT(fine, checked * 3 / 4);
}

} // namespace
