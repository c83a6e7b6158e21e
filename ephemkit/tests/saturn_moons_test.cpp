// Saturn's eight major satellites against npm astronomia's implementation of the same theory
// run under node, and against Meeus's worked example: the satellites' apparent offsets X
// (west) and Y (north of Saturn's equator) in Saturn radii, from our planet-centred vectors
// seen in perspective along the line of sight of ERFA's Earth and Saturn. The node comparison is skipped
// without node or the kit's astronomia.
#include <erfa.h>
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/tests/astronomia_runner.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kSaturnRadiusAu = 60268.0 / kAuKm;

std::vector<std::vector<double>> astronomia_positions(const std::vector<double>& jdes) {
    const std::string root = astronomia_root();
    std::string list;
    for (double j : jdes) list += (list.empty() ? "" : ",") + std::to_string(j);
    return run_astronomia("import m from '" + root + "/src/saturnmoons.js'; import {Planet} from '" + root +
                              "/src/planetposition.js'; import e from '" + root + "/data/vsop87Bearth.js'; import s from '" +
                              root + "/data/vsop87Bsaturn.js'; const E = new Planet(e), S = new Planet(s);"
                              " for (const d of [" + list + "]) { const p = m.positions(d, E, S);"
                              " console.log(d, p.map(q => q.x + ' ' + q.y).join(' ')) }",
                          "src/saturnmoons.js", 17);
}

// J2000 equatorial -> ecliptic of date at T.
void to_ecliptic_of_date(const double in[3], double t, double out[3]) {
    double m[3][3];
    precession_matrix(m, 2000.0, 2000.0 + 100.0 * t);
    rotate_by_matrix(m, in, out);
    rotate_about_axis(out, -mean_obliquity(t), 0);
}

// X (west) and Y (north) in Saturn radii of the eight satellites at jde, 16 values.
std::vector<double> apparent_offsets(double jde) {
    const double t = (jde - 2451545.0) / 36525.0;
    double pvh[2][3], pvb[2][3], ps[2][3];
    eraEpv00(jde, 0.0, pvh, pvb);
    eraPlan94(jde, 0.0, 6, ps);
    double s[3], se[3];
    for (int k = 0; k < 3; ++k) s[k] = ps[0][k] - pvh[0][k];
    const double dist = eraPm(s);
    to_ecliptic_of_date(s, t, se);
    double pm[3][3], pole[3];
    body_orientation_matrix(6, 0, jde - 65.0 / 86400.0, pm);
    to_ecliptic_of_date(pm[2], t, pole);
    double u[3], north[3], west[3];
    for (int k = 0; k < 3; ++k) u[k] = se[k] / eraPm(se);
    const double a = eraPdp(pole, u);
    for (int k = 0; k < 3; ++k) north[k] = pole[k] - a * u[k];
    double len;
    eraPn(north, &len, north);
    cross_product(west, u, north);
    std::vector<double> xy;
    for (int i = 0; i < 8; ++i) {
        double v[3];
        EXPECT_EQ(saturn_moon_position(jde - dist * kLightTimeAuDays, v, i), 0);
        // Offsets as angles at Saturn's distance: a satellite beyond the planet looks closer.
        const double perspective = dist / (dist + eraPdp(v, u));
        xy.push_back(eraPdp(v, west) * perspective / kSaturnRadiusAu);
        xy.push_back(eraPdp(v, north) * perspective / kSaturnRadiusAu);
    }
    return xy;
}

TEST(SaturnMoons, MeeusWorkedExample) {
    // 1999 July 15 0h TD (Meeus, example 46.a), X and Y to three decimals.
    const double want[16] = {3.102, -0.204, 3.823, 0.318,  4.027,   -1.061, -5.365, -1.148,
                             -0.972, -3.136, 14.568, 4.738, -18.001, -5.328, -48.760, 4.137};
    const std::vector<double> got = apparent_offsets(2451439.50074);
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(got[2 * i], want[2 * i], 0.03) << "satellite " << i;
        EXPECT_NEAR(got[2 * i + 1], want[2 * i + 1], 0.03) << "satellite " << i;
    }
}

TEST(SaturnMoons, StandWhereTheSameTheoryInAstronomiaPutsThem) {
    const std::vector<double> jdes = {2415020.5, 2433282.5, 2444000.3, 2451545.0, 2455000.25,
                                      2460400.7, 2470000.1};
    const auto ref = astronomia_positions(jdes);
    if (ref.size() != jdes.size()) ORACLE_MISSING() << "node or the kit's astronomia is missing";
    double worst = 0.0;
    for (const auto& r : ref) {
        const std::vector<double> got = apparent_offsets(r[0]);
        for (int i = 0; i < 8; ++i) {
            const double d = std::hypot(got[2 * i] - r[1 + 2 * i], got[2 * i + 1] - r[2 + 2 * i]);
            worst = std::max(worst, d);
            EXPECT_LT(d, 0.03)
                << r[0] << " satellite " << i;
        }
    }
    RecordProperty("worst_radii", std::to_string(worst));
}

TEST(SaturnMoons, RefusesOtherSatellitesAndDates) {
    double v[3] = {1, 1, 1};
    EXPECT_EQ(saturn_moon_position(2451545.0, v, 8), -1);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(saturn_moon_position(2451545.0, v, -1), -1);
    EXPECT_EQ(saturn_moon_position(NAN, v, 0), -1);
}

} // namespace
