// The short lunar series and the Pluto series of the built series block: the Moon against
// ERFA's eraMoon98 (the same truncated theory, written independently), Pluto against npm
// astronomia's Pluto module run under node; both also on damaged blocks. Skipped when the data
// kit has not built "vsop/vsop.bin".
#include <erfa.h>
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
#include "ephemkit/constants.h"

namespace {

std::vector<unsigned char> kit_block() {
    std::ifstream f(std::string(PORLA_DATA_DIR) + "/vsop/vsop.bin", std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

TEST(ShortLunarSeries, FollowsErfasMoon98) {
    auto block = kit_block();
    if (block.size() != size_t(kVsopBlockSize)) ORACLE_MISSING() << "no vsop/vsop.bin in the data kit";
    double worst = 0.0, worst_km = 0.0;
    for (double jd = 2415020.5; jd < 2488070.0; jd += 397.3) { // 1900 to 2100
        const double t = (jd - 2451545.0) / 36525.0;
        double work[kMoonWorkSize], lon, dist;
        ASSERT_EQ(moon_series_evaluate(block.data(), t, work), 0);
        const double lat = moon_series_latitude(block.data(), work, 0);
        ASSERT_EQ(moon_series_longitude_distance(block.data(), work, &lon, &dist, 0), 0);
        // Ecliptic of date -> equator of date -> J2000.
        double v[3], w[3], m[3][3];
        unit_vector_from_angles(lon * kPi / 180.0, lat * kPi / 180.0, v);
        rotate_about_axis(v, mean_obliquity(t), 0);
        precession_matrix(m, 2000.0 + 100.0 * t, 2000.0);
        rotate_by_matrix(m, v, w);
        double pv[2][3];
        eraMoon98(jd, 0.0, pv);
        double ref[3];
        const double r = eraPm(pv[0]);
        for (int k = 0; k < 3; ++k) ref[k] = pv[0][k] / r;
        worst = std::max(worst, std::acos(std::min(1.0, eraPdp(w, ref))) / kArcsecToRad);
        worst_km = std::max(worst_km, std::fabs(dist - r * 149597870.7));
    }
    EXPECT_LT(worst, 1.0);
    EXPECT_LT(worst_km, 1.0);
}

// Pluto from astronomia's module of the kit cache (node, ES modules); empty when either is
// missing. One line "l b r" per JDE.
std::vector<std::vector<double>> astronomia_pluto(const std::vector<double>& jdes) {
    const std::string module = std::string(PORLA_DATA_DIR) + "/../kit-cache/astronomia-4.3.0/src/pluto.js";
    std::vector<std::vector<double>> rows;
    if (!std::filesystem::exists(module)) return rows;
    std::string list;
    for (double j : jdes) list += (list.empty() ? "" : ",") + std::to_string(j);
    const std::string cmd = "node --input-type=module -e \"import p from '" + module +
                            "'; for (const j of [" + list +
                            "]) { const h = p.heliocentric(j); console.log(h.lon, h.lat, h.range) }\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return rows;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::vector<double> v(3);
        if (std::sscanf(line, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) rows.push_back(v);
    }
    pclose(p);
    return rows;
}

TEST(PlutoSeries, FollowsAstronomiasPlutoAndRefusesForeignBlocks) {
    auto block = kit_block();
    if (block.size() != size_t(kVsopBlockSize)) ORACLE_MISSING() << "no vsop/vsop.bin in the data kit";
    const std::vector<double> jdes = {2408000.5, 2433282.5, 2448908.5, 2451545.0, 2466000.25, 2487000.5};
    const auto ref = astronomia_pluto(jdes);
    if (ref.size() != jdes.size()) ORACLE_MISSING() << "node or the kit's astronomia is missing";
    for (size_t i = 0; i < jdes.size(); ++i) {
        double out[3];
        ASSERT_EQ(pluto_position(block.data(), out, (jdes[i] - 2451545.0) / 36525.0, 0), 0);
        EXPECT_NEAR(std::remainder(out[0] - ref[i][0], 2 * kPi), 0.0, 1e-4 * kArcsecToRad) << jdes[i];
        EXPECT_NEAR(out[1], ref[i][1], 1e-4 * kArcsecToRad) << jdes[i];
        EXPECT_NEAR(out[2], ref[i][2], 1e-9) << jdes[i];
    }
    double out[3] = {1, 1, 1}, work[kMoonWorkSize];
    auto bad = block;
    bad[0] = 'X';
    EXPECT_EQ(pluto_position(bad.data(), out, 0.1, 0), -1);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(moon_series_evaluate(bad.data(), 0.1, work), -1);
    bad = block; // a lunar section claiming more terms than it has room for
    const unsigned char huge[4] = {0xff, 0xff, 0, 0};
    std::copy(huge, huge + 4, bad.begin() + 55808);
    EXPECT_EQ(moon_series_evaluate(bad.data(), 0.1, work), -1);
}

} // namespace
