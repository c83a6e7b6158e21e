// The truncated planetary series: the block layout on a hand-made block, hostile blocks, and,
// when the data kit has built "vsop/vsop.bin", its accuracy against the full VSOP87B series
// (reference values computed once from kstars-data's complete series).
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

template <typename T> void put(std::vector<unsigned char>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// A block with the Earth's longitude L0 = 1 + 0.5 cos(0.25 + 10 tau) and L1 = 2 (times tau).
std::vector<unsigned char> tiny_block() {
    std::vector<unsigned char> b(kVsopBlockSize, 0);
    std::memcpy(b.data(), "VSB1", 4);
    put<uint16_t>(b, 4, 1);
    put<uint16_t>(b, 6, 3);
    put<uint32_t>(b, 8, 1);
    put<uint32_t>(b, 12, 256);
    put<uint32_t>(b, 16, 52736 - 256);
    size_t index = 256, terms = 256 + 8 * 3 * 6 * 8;
    size_t earth_l = index + ((3 - 1) * 3 + 0) * 6 * 8;
    put<uint32_t>(b, earth_l, 0);
    put<uint16_t>(b, earth_l + 4, 2);
    put<uint32_t>(b, earth_l + 8, 2);
    put<uint16_t>(b, earth_l + 12, 1);
    double a[3] = {1.0, 0.5, 2.0};
    float ph[3] = {0.0f, 0.25f, 0.0f};
    double c[3] = {0.0, 10.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        put<double>(b, terms + 20 * i, a[i]);
        put<float>(b, terms + 20 * i + 8, ph[i]);
        put<double>(b, terms + 20 * i + 12, c[i]);
    }
    return b;
}

TEST(VsopBlock, EvaluatesTheLayoutAndRefusesForeignBlocks) {
    auto b = tiny_block();
    double t = 0.3, tau = 0.03;
    double want = 1.0 + 0.5 * std::cos(0.25 + 10 * tau) + 2.0 * tau;
    EXPECT_NEAR(vsop_coordinate(b.data(), 3, 3, t, 0), want, 1e-12);            // the series' frame
    EXPECT_NEAR(vsop_coordinate(b.data(), 3, 3, t, 1), 1.0 + 2.0 * tau, 1e-12); // largest only
    EXPECT_EQ(vsop_coordinate(b.data(), 3, 4, t, 0), 0.0);                      // no terms
    // Of date: on the ecliptic the longitude gains the general precession, 5028.8" a century.
    double of_date = vsop_coordinate(b.data(), 3, 0, t, 0);
    EXPECT_NEAR((of_date - want) / (kPi / 648000.0), 5028.8 * t, 2.0);
    // The ecliptic itself moves by about 47" a century.
    EXPECT_LT(std::fabs(vsop_coordinate(b.data(), 3, 1, t, 0)), 47.0 * t * kPi / 648000.0);
    EXPECT_NEAR(vsop_coordinate(b.data(), 3, 0, 0.0, 0), 1.0 + 0.5 * std::cos(0.25), 1e-12);
    b[60468] = 255; // the engine's mark changes nothing
    EXPECT_NEAR(vsop_coordinate(b.data(), 3, 3, t, 0), want, 1e-12);
    EXPECT_EQ(vsop_coordinate(b.data(), 0, 0, t, 0), 0.0);
    EXPECT_EQ(vsop_coordinate(b.data(), 9, 0, t, 0), 0.0);
    EXPECT_EQ(vsop_coordinate(b.data(), 3, 6, t, 0), 0.0);
    EXPECT_EQ(vsop_coordinate(nullptr, 3, 0, t, 0), 0.0);
    auto bad = b;
    bad[0] = 'X';
    EXPECT_EQ(vsop_coordinate(bad.data(), 3, 3, t, 0), 0.0);
    bad = b; // an index pointing past the section
    put<uint32_t>(bad, 256 + ((3 - 1) * 3) * 6 * 8, 0xFFFFFFF0u);
    EXPECT_EQ(vsop_coordinate(bad.data(), 3, 3, t, 0), 0.0);
    bad = b; // a section running past the block
    put<uint32_t>(bad, 16, 0x7FFFFFFFu);
    EXPECT_EQ(vsop_coordinate(bad.data(), 3, 3, t, 0), 0.0);
}

// A block freed and another loaded at its address: the longitude asked again comes from the
// new block, not from the value kept for the same address, body and time.
TEST(VsopBlock, ABlockLoadedWhereAFreedOneLayReadsAfresh) {
    auto block = tiny_block();
    auto other = tiny_block();
    put<double>(other, 256 + 8 * 3 * 6 * 8, 1.5); // L0's constant term 1.5 instead of 1
    const double t = 0.3;
    const double wanted = vsop_coordinate(other.data(), 3, 0, t, 0);
    const double before = vsop_coordinate(block.data(), 3, 0, t, 0);
    ASSERT_NE(before, wanted);
    block = other; // the same storage, the other series
    forget_series_block_values();
    EXPECT_EQ(vsop_coordinate(block.data(), 3, 0, t, 0), wanted);
}

// The longitude kept for a truncated call is not handed to a full call at the same time (and
// the other way round): the kept pair is keyed by the truncation too.
TEST(VsopBlock, ATruncatedCallLeavesNothingForAFullOne) {
    auto b = tiny_block();
    forget_series_block_values(); // b may lie where an earlier test's block lay
    const double t = 0.3;
    const double full = vsop_coordinate(b.data(), 3, 0, t, 0);
    vsop_coordinate(b.data(), 3, 0, 0.1, 0); // another time in between
    const double truncated = vsop_coordinate(b.data(), 3, 0, t, 1);
    ASSERT_NE(truncated, full);
    EXPECT_EQ(vsop_coordinate(b.data(), 3, 0, t, 0), full);
    EXPECT_EQ(vsop_coordinate(b.data(), 3, 0, t, 1), truncated);
}

TEST(VsopBlock, BuiltBlockFollowsTheFullSeries) {
    std::ifstream f(std::string(PORLA_DATA_DIR) + "/vsop/vsop.bin", std::ios::binary);
    if (!f) ORACLE_MISSING() << "the data kit has not built vsop/vsop.bin (needs kstars-data)";
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(b.size(), static_cast<size_t>(kVsopBlockSize));
    b[60468] = 255;
    // body, T, longitude, latitude (radians), radius (AU) from the complete VSOP87B series.
    const double ref[][5] = {
        {1, -1.5, 5.3058897812828505, -0.11854644598276466, 0.4313388322961781},
        {1, 0.0, 4.429348111300474, -0.05275733710596313, 0.4664714739299097},
        {1, 0.2537, 6.116693718089245, -0.10362349488087785, 0.367078215229083},
        {1, 1.9, 3.9265336320816075, 0.0066738120953130555, 0.44820710293390903},
        {3, -1.5, 1.7692696006082684, 0.00032981086090360604, 0.9832315813598334},
        {3, 0.0, 1.7519238597848923, -3.965571593088023e-06, 0.9833276823001528},
        {3, 0.2537, 4.100394978045024, 5.456822647026429e-05, 1.0109539092016249},
        {3, 1.9, 1.7300699349982978, -0.0004209379355057482, 0.983447713706789},
        {4, -1.5, 1.6515377352777492, 0.022834178227819944, 1.582606712707102},
        {4, 0.0, 6.273539018637842, -0.024777983821804832, 1.39120768820656},
        {4, 0.2537, 2.9466521713441125, 0.0281101768965759, 1.661892779009999},
        {4, 1.9, 0.12408846137621765, -0.021380236580628362, 1.3974133974558196},
        {5, -1.5, 2.8806640265289403, 0.020653386987943334, 5.419485572085604},
        {5, 0.0, 0.6334614079936766, -0.02050010415438399, 4.965381287457199},
        {5, 0.2537, 1.564367967212707, -0.004297407143906608, 5.128653242521572},
        {5, 1.9, 0.7493721484709965, -0.019213461191039206, 4.974916058452967},
        {8, -1.5, 5.8690292105146336, -0.012801700948755396, 29.975567750828045},
        {8, 0.0, 5.304562928809758, 0.004223678709327995, 30.120532941288623},
        {8, 0.2537, 6.2762354259621755, -0.02289616606976609, 29.890692248657555},
        {8, 1.9, 6.269234032526935, -0.022757725266431147, 29.887042381622287},
    };
    for (auto& r : ref) {
        int body = static_cast<int>(r[0]);
        double t = r[1];
        // The Earth within 1" over 1800..2200 (the truncation's promise), a few arcseconds
        // elsewhere and outside that span.
        double tol = (body == 3 && std::fabs(t) <= 2.0) ? 1.0 * kArcsecToRad : 20.0 * kArcsecToRad;
        double l = vsop_coordinate(b.data(), body, 3, t, 0);
        EXPECT_NEAR(std::remainder(l - r[2], 2 * kPi), 0.0, tol) << body << " " << t;
        EXPECT_NEAR(vsop_coordinate(b.data(), body, 4, t, 0), r[3], tol) << body << " " << t;
        EXPECT_NEAR(vsop_coordinate(b.data(), body, 5, t, 0), r[4], tol * r[4]) << body << " " << t;
        EXPECT_EQ(vsop_coordinate(b.data(), body, 2, t, 0),
                  vsop_coordinate(b.data(), body, 5, t, 0));
        // Of date: the J2000 direction turned to the ecliptic of date through ERFA's IAU 2006
        // ecliptic (eraEqec06; its frame bias differs by a few hundredths of an arcsecond).
        double v[3], ra, dec, dl, db;
        unit_vector_from_angles(r[2], r[3], v);
        rotate_about_axis(v, mean_obliquity(0.0), 0); // J2000 ecliptic -> J2000 equator
        eraC2s(v, &ra, &dec);
        eraEqec06(ERFA_DJ00, 36525.0 * t, ra, dec, &dl, &db);
        double tol_date = tol + 0.1 * kArcsecToRad;
        EXPECT_NEAR(std::remainder(vsop_coordinate(b.data(), body, 0, t, 0) - dl, 2 * kPi), 0.0,
                    tol_date)
            << body << " " << t;
        EXPECT_NEAR(vsop_coordinate(b.data(), body, 1, t, 0), db, tol_date) << body << " " << t;
    }
}

} // namespace
