// The kit's satellite orbit list ("vsop/nat_sats.dat") against the JPL satellite ephemerides
// of the Swiss Ephemeris (swe-sat-data, read through swetest), and the list reader's handling
// of damaged lines. The oracle is skipped when missing unless PORLA8_REQUIRE_ORACLES=1.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kAuKm = 149597870.7;

bool oracles_required() {
    const char* v = std::getenv("PORLA8_REQUIRE_ORACLES");
    return v && std::string(v) == "1";
}

std::string kit_text(const char* name) {
    std::ifstream f(std::string(PORLA_DATA_DIR) + "/vsop/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Geometric geocentric ICRF vector (AU) of a Swiss Ephemeris body at jd (TT), or empty.
std::vector<double> swe_vector(int body, double jd) {
    char cmd[256];
    std::snprintf(cmd, sizeof cmd,
                  "swetest -bj%.6f -p -pv -xv%d -j2000 -icrs -fPx -head -true -noaberr -nodefl -ep "
                  "2>/dev/null",
                  jd, body);
    std::vector<double> v(3);
    FILE* p = popen(cmd, "r");
    if (!p) return {};
    char line[512];
    bool ok = false;
    while (std::fgets(line, sizeof line, p)) {
        const char* s = line;
        while (*s && *s != ' ') ++s; // the body's name ("Triton/Neptune")
        if (std::sscanf(s, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) ok = true;
    }
    pclose(p);
    return ok ? v : std::vector<double>{};
}

// 2005 Jan 1, 2010 Jul 1 and 2015 Jan 1 (TT).
const double kDecade[3] = {2453371.5, 2455378.5, 2457023.5};
// 1950, 1980 and 2040 Jan 1: Nereid (e = 0.75, out to 9.6 million km) turns under the Sun's
// pull, and the kit carries its orbit over 1900-2100 (one osculating ellipse of 2008 was off by
// 57000 km in 2005 and 223000 km in 2015).
const double kCentury[3] = {2433282.5, 2444239.5, 2466154.5};

struct Case {
    const char* name;
    int number;  // the list's satellite number
    int swe;     // the Swiss Ephemeris body
    int swe_cob; // the planet's centre in the Swiss Ephemeris (Mars: the planet itself)
    double radius_km;
    const double* dates;
};

// Every satellite of the list that the satellite files cover.
const Case kCases[] = {
    {"Phobos", 401, 9401, 4, 3393, kDecade},         {"Deimos", 402, 9402, 4, 3393, kDecade},
    {"Triton", 801, 9801, 9899, 24764, kDecade},     {"Nereid", 802, 9802, 9899, 24764, kDecade},
    {"Proteus", 808, 9808, 9899, 24764, kDecade},    {"Charon", 901, 9901, 9999, 1195, kDecade},
    {"Nereid", 802, 9802, 9899, 24764, kCentury},
};

TEST(NaturalSatellites, KitOrbitsFollowTheSatelliteEphemerides) {
    const std::string text = kit_text("nat_sats.dat");
    if (text.empty()) ORACLE_MISSING() << "the data kit has no satellite orbit list";
    ASSERT_GT(load_natural_satellite_orbits(text.data(), text.size()), 40);
    if (swe_vector(9801, 2451545.0).empty()) {
        if (oracles_required()) FAIL() << "swetest with swe-sat-data is missing";
        ORACLE_MISSING() << "swetest with swe-sat-data is missing";
    }
    for (const Case& c : kCases) {
        for (int d = 0; d < 3; ++d) {
            const double jd = c.dates[d];
            SCOPED_TRACE(std::string(c.name) + " at JD " + std::to_string(jd));
            const auto moon = swe_vector(c.swe, jd), planet = swe_vector(c.swe_cob, jd);
            ASSERT_FALSE(moon.empty());
            ASSERT_FALSE(planet.empty());
            double v[3];
            ASSERT_EQ(natural_satellite_position(jd, c.number, v), 0);
            double d2 = 0.0, g2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double ref = (moon[k] - planet[k]) * kAuKm;
                d2 += (v[k] - ref) * (v[k] - ref);
                g2 += planet[k] * planet[k];
            }
            // 0.05 of the planet's radius or 2" at the planet's distance, the larger.
            const double bound = std::max(0.05 * c.radius_km, 2.0 * kArcsecToRad * std::sqrt(g2) * kAuKm);
            EXPECT_LT(std::sqrt(d2), bound) << "km off";
        }
    }
    // Triton through its own entry point: the same orbit in AU.
    double km[3], au[3];
    ASSERT_EQ(natural_satellite_position(2455378.5, 801, km), 0);
    ASSERT_EQ(neptune_moon_position(2455378.5, au), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(au[k], km[k] / kAuKm, 1e-12);
}

// The Galilean satellites against the same ephemerides, in Jupiter radii (71492 km): each
// within 0.05 at the decade's three dates and at 2000, 2020 and 2030 (Io's and Europa's
// resonance-forced pericentres must regress for this; advancing, Europa is 0.3 off).
TEST(NaturalSatellites, GalileanSatellitesFollowTheSatelliteEphemerides) {
    if (swe_vector(9501, 2451545.0).empty()) {
        if (oracles_required()) FAIL() << "swetest with swe-sat-data is missing";
        GTEST_SKIP() << "swetest with swe-sat-data is missing";
    }
    const double dates[] = {kDecade[0], kDecade[1], kDecade[2], 2451545.0, 2458849.5, 2462502.5};
    for (double jd : dates) {
        double moons[4][3];
        ASSERT_EQ(galilean_moons(jd, moons), 0);
        const double t = (jd - 2451545.0) / 36525.0;
        double p[3][3];
        precession_matrix(p, 2000.0 + 100.0 * t, 2000.0); // equator of date -> J2000
        const auto centre = swe_vector(9599, jd);
        ASSERT_FALSE(centre.empty());
        for (int i = 0; i < 4; ++i) {
            double v[3], w[3];
            for (int k = 0; k < 3; ++k) v[k] = moons[i][k] * 0.0004773506311964917 * kAuKm;
            rotate_about_axis(v, mean_obliquity(t), 0);
            rotate_by_matrix(p, v, w);
            const auto moon = swe_vector(9501 + i, jd);
            ASSERT_FALSE(moon.empty());
            double d2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double ref = (moon[k] - centre[k]) * kAuKm;
                d2 += (w[k] - ref) * (w[k] - ref);
            }
            EXPECT_LT(std::sqrt(d2) / 71492.0, 0.05) << "satellite " << i + 1 << " at JD " << jd;
        }
    }
}

TEST(NaturalSatellites, ListLinesThatHoldNoOrbitAreSkipped) {
    const std::string text =
        "# comment\r\n"
        "401 2433282.5 9376 0.0151 1.075 207.784 150.057 91.059 1128.8447569 0 0 317.671 52.893\r\n"
        "402 2433282.5 23458 1.5 1.788 24.525 260.729 325.329 285.16 0 0 316.657 53.529\n" // e >= 1
        "403 2433282.5 nan 0.1 1 2 3 4 5 0 0 1 2\n"
        "404 2433282.5 100 0.1 1 2 3\n"                                                       // short
        "801 2454619.5 354765 0.00002 156.8 182.2 104.8 13.65 61.256 0 0 299.36 43.46";     // no LF
    EXPECT_EQ(load_natural_satellite_orbits(text.data(), text.size()), 2);
    double v[3] = {1, 1, 1};
    EXPECT_EQ(natural_satellite_position(2451545.0, 401, v), 0);
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 9376, 9376 * 0.016);
    for (int bad : {402, 403, 404, 505}) {
        EXPECT_EQ(natural_satellite_position(2451545.0, bad, v), -1) << bad;
        EXPECT_EQ(v[0], 0.0);
    }
    EXPECT_EQ(natural_satellite_position(NAN, 801, v), -1);
    EXPECT_EQ(natural_satellite_position(2451545.0, 801, v), 0);
    EXPECT_EQ(load_natural_satellite_orbits("", 0), -1);
    EXPECT_EQ(natural_satellite_position(2451545.0, 801, v), -1); // the old list is gone
}

TEST(NaturalSatellites, HighEccentricityOrbitStaysOnItsEllipse) {
    // Nereid-like e = 0.75: the solver must converge at every phase (r between q and Q).
    const std::string text = "802 2451545.0 5513400 0.75 7.2 335.0 296.0 0.0 1.0 0 0 299.36 43.46\n";
    ASSERT_EQ(load_natural_satellite_orbits(text.data(), text.size()), 1);
    for (int d = 0; d < 360; d += 7) {
        double v[3];
        ASSERT_EQ(natural_satellite_position(2451545.0 + d + 0.5, 802, v), 0);
        const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_GE(r, 5513400 * 0.25 * (1 - 1e-9));
        EXPECT_LE(r, 5513400 * 1.75 * (1 + 1e-9));
        // The mean anomaly: the ellipse's radius at the eccentric anomaly solving Kepler.
        const double m = std::remainder((d + 0.5) * kPi / 180.0, 2 * kPi);
        double e_anom = m;
        for (int k = 0; k < 200; ++k) e_anom = m + 0.75 * std::sin(e_anom);
        EXPECT_NEAR(r, 5513400 * (1 - 0.75 * std::cos(e_anom)), 1e-3) << d;
    }
}

TEST(NaturalSatellites, OrbitOfTheNearestEpochIsUsed) {
    // Three orbits of one satellite, alike but for their size, at epochs 0, 100 and 300 days
    // from J2000; the fourth line is another satellite's.
    const std::string text =
        "802 2451545.0 1000 0 0 0 0 0 1 0 0 0 90\n"
        "802 2451845.0 3000 0 0 0 0 0 1 0 0 0 90\n"
        "802 2451645.0 2000 0 0 0 0 0 1 0 0 0 90\n"
        "801 2451745.0 9000 0 0 0 0 0 1 0 0 0 90\n";
    ASSERT_EQ(load_natural_satellite_orbits(text.data(), text.size()), 4);
    const struct {
        double days;
        double radius;
    } cases[] = {{-500, 1000}, {0, 1000}, {49, 1000}, {51, 2000}, {100, 2000},
                 {199, 2000}, {201, 3000}, {300, 3000}, {5000, 3000}};
    for (const auto& c : cases) {
        double v[3];
        ASSERT_EQ(natural_satellite_position(2451545.0 + c.days, 802, v), 0) << c.days;
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), c.radius, 1e-6) << c.days;
    }
}

} // namespace
