// The full planetary series of the data kit ("vsop/big_vsop.bin", VSOP87D) against npm
// astronomia's own evaluation of VSOP87D run under node, on dates outside the JPL export
// (1000 to 3000); and the checks of damaged blocks of both full theories. Skipped when the
// kit or node is missing.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ephemkit/ephemkit.h"

namespace {

constexpr double kArcsec = M_PI / 648000.0;
const char* const kPlanets[8] = {"mercury", "venus", "earth", "mars",
                                 "jupiter", "saturn", "uranus", "neptune"};

std::vector<unsigned char> kit_file(const char* name) {
    std::ifstream f(std::string(PORLA_DATA_DIR) + "/vsop/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

// "body jde l b r" lines from astronomia's Planet.position on its VSOP87D data.
std::vector<std::vector<double>> astronomia_vsop87d(const std::vector<double>& jdes) {
    const std::string root = std::string(PORLA_DATA_DIR) + "/../kit-cache/astronomia-4.3.0";
    std::vector<std::vector<double>> rows;
    if (!std::filesystem::exists(root + "/src/planetposition.js")) return rows;
    std::string js = "import {Planet} from '" + root + "/src/planetposition.js';";
    std::string list;
    for (double j : jdes) list += (list.empty() ? "" : ",") + std::to_string(j);
    for (int b = 0; b < 8; ++b) {
        js += "import d" + std::to_string(b) + " from '" + root + "/data/vsop87D" + kPlanets[b] + ".js';";
    }
    js += "const ds = [d0,d1,d2,d3,d4,d5,d6,d7]; for (let b = 0; b < 8; ++b) { const p = new Planet(ds[b]);"
          " for (const j of [" + list + "]) { const c = p.position(j);"
          " console.log(b + 1, j, c.lon, c.lat, c.range) } }";
    FILE* p = popen(("node --input-type=module -e \"" + js + "\" 2>/dev/null").c_str(), "r");
    if (!p) return rows;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::vector<double> v(5);
        if (std::sscanf(line, "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5)
            rows.push_back(v);
    }
    pclose(p);
    return rows;
}

TEST(FullSeries, FollowsAstronomiasVsop87dOutsideTheJplYears) {
    auto block = kit_file("big_vsop.bin");
    if (block.empty()) ORACLE_MISSING() << "the data kit has no full series";
    const std::vector<double> jdes = {2086307.5, 2378496.5, 2433282.5, 2488069.5, 2634166.5, 2816787.5};
    const auto ref = astronomia_vsop87d(jdes);
    if (ref.size() != 8 * jdes.size()) ORACLE_MISSING() << "node or the kit's astronomia is missing";
    for (const auto& r : ref) {
        // astronomia's own Uranus and Neptune series hold NaN terms (the kit leaves them
        // out), so its evaluation of those two is no reference.
        if (r[0] == 7 || r[0] == 8) continue;
        double out[3];
        ASSERT_EQ(vsop_full_position(block.data(), block.size(), int(r[0]), out,
                                     (r[1] - 2451545.0) / 36525.0), 0);
        // astronomia gives VSOP87D's own equinox of date (IAU 1976 precession); ours moves
        // with IAU 2006, 0.30041" a century less.
        const double t = (r[1] - 2451545.0) / 36525.0;
        const double equinox = (5029.0966 - 5028.796195) * t * kArcsec;
        EXPECT_NEAR(std::remainder(out[0] + equinox - r[2], 2 * M_PI), 0.0, 0.1 * kArcsec) << r[0] << " " << r[1];
        EXPECT_NEAR(out[1], r[3], 0.1 * kArcsec) << r[0] << " " << r[1];
        EXPECT_NEAR(out[2], r[4], 0.1 * kArcsec * r[4]) << r[0] << " " << r[1];
    }
}

TEST(FullSeries, DamagedBlocksGiveNothing) {
    auto vsop = kit_file("big_vsop.bin"), elp = kit_file("elp82.dat");
    if (vsop.empty() || elp.empty()) ORACLE_MISSING() << "the data kit has no full theories";
    double out[3];
    ASSERT_EQ(vsop_full_position(vsop.data(), vsop.size(), 3, out, 0.1), 0);
    ASSERT_EQ(elp82_moon_position(elp.data(), elp.size(), 0.1, out), 0);
    EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]), 385000.0, 30000.0);
    EXPECT_EQ(vsop_full_position(vsop.data(), vsop.size() - 1000, 3, out, 0.1), -1); // cut short
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(vsop_full_position(vsop.data(), vsop.size(), 9, out, 0.1), -1);
    EXPECT_EQ(elp82_moon_position(elp.data(), elp.size() - 48, 0.1, out), -1);
    auto bad = vsop;
    bad[8 + 2 * 8 * 18 + 4] = 0xff; // a count of the Earth's longitude past the terms
    bad[8 + 2 * 8 * 18 + 5] = 0xff;
    bad[8 + 2 * 8 * 18 + 6] = 0xff;
    EXPECT_EQ(vsop_full_position(bad.data(), bad.size(), 3, out, 0.1), -1);
    bad = elp;
    bad[48] ^= 1; // the counts no longer add up to the total
    EXPECT_EQ(elp82_moon_position(bad.data(), bad.size(), 0.1, out), -1);
}

} // namespace
