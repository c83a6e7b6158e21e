// The Galilean satellites against npm astronomia's high-accuracy theory (Lieske's E5 as Meeus
// gives it) run under node: the satellites' apparent offsets X (west) and Y (north of
// Jupiter's equator) in Jupiter radii, from our planet-centred vectors seen along the line of
// sight of ERFA's Earth and Jupiter. Skipped without node or the kit's astronomia.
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

std::vector<std::vector<double>> astronomia_e5(const std::vector<double>& jdes) {
    const std::string root = astronomia_root();
    std::string list;
    for (double j : jdes) list += (list.empty() ? "" : ",") + std::to_string(j);
    return run_astronomia("import m from '" + root + "/src/jupitermoons.js'; import {Planet} from '" + root +
                              "/src/planetposition.js'; import e from '" + root + "/data/vsop87Bearth.js'; import j from '" +
                              root + "/data/vsop87Bjupiter.js'; const E = new Planet(e), J = new Planet(j);"
                              " for (const d of [" + list + "]) { const p = m.e5(d, E, J);"
                              " console.log(d, p.map(q => q.x + ' ' + q.y).join(' ')) }",
                          "src/jupitermoons.js", 9);
}

// J2000 equatorial -> ecliptic of date at T.
void to_ecliptic_of_date(const double in[3], double t, double out[3]) {
    double m[3][3];
    precession_matrix(m, 2000.0, 2000.0 + 100.0 * t);
    rotate_by_matrix(m, in, out);
    rotate_about_axis(out, -mean_obliquity(t), 0);
}

TEST(GalileanMoons, StandWhereTheHighAccuracyTheoryPutsThem) {
    const std::vector<double> jdes = {2433282.5, 2448972.50068, 2451545.0, 2455000.25, 2460400.7, 2470000.1};
    const auto ref = astronomia_e5(jdes);
    if (ref.size() != jdes.size()) ORACLE_MISSING() << "node or the kit's astronomia is missing";
    double worst = 0.0;
    for (const auto& r : ref) {
        const double jde = r[0], t = (jde - 2451545.0) / 36525.0;
        // Line of sight and light time from ERFA's Earth and Jupiter.
        double pvh[2][3], pvb[2][3], pj[2][3];
        eraEpv00(jde, 0.0, pvh, pvb);
        eraPlan94(jde, 0.0, 5, pj);
        double s[3], se[3];
        for (int k = 0; k < 3; ++k) s[k] = pj[0][k] - pvh[0][k];
        const double dist = eraPm(s);
        to_ecliptic_of_date(s, t, se);
        double moons[4][3];
        ASSERT_EQ(galilean_moons(jde - dist * kLightTimeAuDays, moons), 0);
        // Jupiter's pole across the line of sight gives the north of X and Y.
        double pm[3][3], pole[3];
        body_orientation_matrix(5, 0, jde - 65.0 / 86400.0, pm);
        to_ecliptic_of_date(pm[2], t, pole);
        double u[3], north[3], west[3];
        for (int k = 0; k < 3; ++k) u[k] = se[k] / eraPm(se);
        const double a = eraPdp(pole, u);
        for (int k = 0; k < 3; ++k) north[k] = pole[k] - a * u[k];
        double len;
        eraPn(north, &len, north);
        cross_product(west, u, north);
        for (int i = 0; i < 4; ++i) {
            const double x = eraPdp(moons[i], west), y = eraPdp(moons[i], north);
            worst = std::max(worst, std::hypot(x - r[1 + 2 * i], y - r[2 + 2 * i]));
            EXPECT_NEAR(x, r[1 + 2 * i], 0.4) << jde << " satellite " << i + 1;
            EXPECT_NEAR(y, r[2 + 2 * i], 0.1) << jde << " satellite " << i + 1;
        }
    }
    RecordProperty("worst_radii", std::to_string(worst));
}

} // namespace
