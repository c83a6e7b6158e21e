// The full planetary series of the data kit ("vsop/big_vsop.bin", VSOP87D) against npm
// astronomia's own evaluation of VSOP87D run under node, on dates outside the JPL export
// (1000 to 3000); and the checks of damaged blocks of both full theories. Skipped when the
// kit or node is missing.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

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
        const double equinox = (5029.0966 - 5028.796195) * t * kArcsecToRad;
        EXPECT_NEAR(std::remainder(out[0] + equinox - r[2], 2 * kPi), 0.0, 0.1 * kArcsecToRad) << r[0] << " " << r[1];
        EXPECT_NEAR(out[1], r[3], 0.1 * kArcsecToRad) << r[0] << " " << r[1];
        EXPECT_NEAR(out[2], r[4], 0.1 * kArcsecToRad * r[4]) << r[0] << " " << r[1];
    }
}

// Heliocentric ecliptic rectangular position (AU) of a (longitude, latitude, radius) triple.
template <typename T> void rectangular(const T lbr[3], long double v[3]) {
    v[0] = lbr[2] * std::cos(static_cast<long double>(lbr[1])) * std::cos(static_cast<long double>(lbr[0]));
    v[1] = lbr[2] * std::cos(static_cast<long double>(lbr[1])) * std::sin(static_cast<long double>(lbr[0]));
    v[2] = lbr[2] * std::sin(static_cast<long double>(lbr[1]));
}

template <typename T, typename U> double separation_au(const T a[3], const U b[3]) {
    long double u[3], v[3];
    rectangular(a, u);
    rectangular(b, v);
    return static_cast<double>(std::sqrt((u[0] - v[0]) * (u[0] - v[0]) + (u[1] - v[1]) * (u[1] - v[1]) +
                                         (u[2] - v[2]) * (u[2] - v[2])));
}

// The series of the block summed term by term in extended precision (the straightforward
// evaluation, without the rounding of a double sum), with the library's equinox correction.
void extended_sum(const std::vector<unsigned char>& block, int body, double t, long double out[3]) {
    const unsigned char* index = block.data() + 8 + (body - 1) * 3 * 6 * 8;
    const unsigned char* terms = block.data() + 8 + 8 * 3 * 6 * 8;
    const long double tau = static_cast<long double>(t) / 10;
    for (int c = 0; c < 3; ++c) {
        long double total = 0, power = 1;
        for (int p = 0; p < 6; ++p) {
            uint32_t first, count;
            std::memcpy(&first, index + (c * 6 + p) * 8, 4);
            std::memcpy(&count, index + (c * 6 + p) * 8 + 4, 4);
            long double sum = 0;
            for (uint32_t k = 0; k < count; ++k) {
                double abc[3];
                std::memcpy(abc, terms + (first + k) * 24, sizeof abc);
                sum += abc[0] * std::cos(abc[1] + abc[2] * tau);
            }
            total += sum * power;
            power *= tau;
        }
        out[c] = total;
    }
    out[0] -= (5029.0966L - 5028.796195L) * t * 3.14159265358979323846264L / 648000;
}

// The prepared series, every planet on dates spread over 1000..3000 and a few out to
// -8000..+12000: within 1e-12 AU of the extended-precision sum, and within the rounding of
// the plain double sum (vsop_full_position, up to 1.3e-11 AU over these years) of it.
TEST(FullSeries, PreparedSeriesGivesTheSeriesPlaces) {
    auto block = kit_file("big_vsop.bin");
    if (block.empty()) ORACLE_MISSING() << "the data kit has no full series";
    VsopFullSeries* series = vsop_full_prepare(block.data(), block.size());
    ASSERT_NE(series, nullptr);
    double worst = 0.0, worst_plain = 0.0;
    unsigned s = 2024;
    for (int i = 0; i < 300; ++i) {
        s = s * 1103515245u + 12345u;
        const double u = (s >> 8) / 16777216.0; // 0..1
        const bool far = i % 10 == 9;
        const double t = far ? (u - 0.4) * 200.0 : (u - 0.5) * 20.0;
        for (int body = 1; body <= 8; ++body) {
            double plain[3], fast[3];
            long double exact[3];
            ASSERT_EQ(vsop_full_position(block.data(), block.size(), body, plain, t), 0);
            ASSERT_EQ(vsop_full_evaluate(series, body, fast, t), 0);
            extended_sum(block, body, t, exact);
            EXPECT_GE(fast[0], 0.0);
            EXPECT_LT(fast[0], 2 * kPi);
            const double d = separation_au(fast, exact), dp = separation_au(fast, plain);
            // Out in the far millennia each argument B + C tau carries the rounding of a
            // double as the plain sum forms it (up to 1e-11 AU at 10 millennia).
            ASSERT_LT(d, far ? 1e-11 : 1e-12) << "body " << body << " T " << t;
            ASSERT_LT(dp, far ? 1e-10 : 2e-11) << "body " << body << " T " << t;
            if (!far && d > worst) worst = d;
            if (!far && dp > worst_plain) worst_plain = dp;
        }
    }
    std::printf("1000..3000: largest difference %.3g AU from the extended sum, %.3g AU from the plain one\n",
                worst, worst_plain);
    vsop_full_release(series);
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
    // Prepared: a block cut short or foreign gives no series; a damaged body gives nothing
    // for that body alone.
    EXPECT_EQ(vsop_full_prepare(vsop.data(), vsop.size() - 1000), nullptr);
    EXPECT_EQ(vsop_full_prepare(elp.data(), elp.size()), nullptr);
    EXPECT_EQ(vsop_full_evaluate(nullptr, 3, out, 0.1), -1);
    VsopFullSeries* damaged = vsop_full_prepare(bad.data(), bad.size());
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(vsop_full_evaluate(damaged, 3, out, 0.1), -1);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(vsop_full_evaluate(damaged, 4, out, 0.1), 0);
    EXPECT_EQ(vsop_full_evaluate(damaged, 9, out, 0.1), -1);
    EXPECT_EQ(vsop_full_evaluate(damaged, 4, out, NAN), -1);
    vsop_full_release(damaged);
    bad = elp;
    bad[48] ^= 1; // the counts no longer add up to the total
    EXPECT_EQ(elp82_moon_position(bad.data(), bad.size(), 0.1, out), -1);
}

} // namespace
