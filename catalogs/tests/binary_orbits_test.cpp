// Binary-star orbits: index, lookup, edition fallback, and the pair's position against the
// Thiele-Innes form of the same orbit.
#include "catalogs/binary_orbits.h"

#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

class BinaryOrbits : public WorkFolderTest {
  protected:
    void use_roots(const std::string& fixture_folder) {
        roots = std::string(PORLA_FIXTURES) + "/" + fixture_folder;
        set_data_roots(roots.c_str());
        find_binary_orbit(-1);
    }
    void TearDown() override {
        find_binary_orbit(-1);
        WorkFolderTest::TearDown();
    }
    std::string roots;
};

// The same orbit through the Thiele-Innes constants: x to the north, y to the east.
void thiele_innes(double P, double T, double e, double a, double i, double node, double w,
                  double year, double* pa, double* sep) {
    double M = 2 * kPi * (year - T) / P;
    double E = M;
    for (int k = 0; k < 50; ++k) E -= (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
    double A = a * (std::cos(w) * std::cos(node) - std::sin(w) * std::sin(node) * std::cos(i));
    double B = a * (std::cos(w) * std::sin(node) + std::sin(w) * std::cos(node) * std::cos(i));
    double F = a * (-std::sin(w) * std::cos(node) - std::cos(w) * std::sin(node) * std::cos(i));
    double G = a * (-std::sin(w) * std::sin(node) + std::cos(w) * std::cos(node) * std::cos(i));
    double X = std::cos(E) - e, Y = std::sqrt(1 - e * e) * std::sin(E);
    double x = A * X + F * Y, y = B * X + G * Y;
    *pa = std::atan2(y, x);
    *sep = std::hypot(x, y);
}

double angle_difference(double a, double b) { return std::remainder(a - b, 2 * kPi); }

}  // namespace

TEST_F(BinaryOrbits, IndexIsBuiltSortedAndEveryOrbitIsFound) {
    use_roots("orbits");
    EXPECT_EQ(find_binary_orbit(99999), nullptr);
    ASSERT_TRUE(fs::exists(folder / "orbital.idx"));
    EXPECT_EQ(fs::file_size(folder / "orbital.idx"), 3u * 6u);  // xi UMa Aa and the junk line skipped
    const char* smallest = find_binary_orbit(1234);
    ASSERT_NE(smallest, nullptr);
    EXPECT_EQ(smallest[0], '6');
    EXPECT_NE(std::string(smallest).find("circ test"), std::string::npos);
    const char* sirius = find_binary_orbit(32349);
    ASSERT_NE(sirius, nullptr);
    EXPECT_NE(std::string(sirius).find("alf CMaAB"), std::string::npos);
    EXPECT_EQ(find_binary_orbit(55203), nullptr);
    // A second run reads the index from the working folder.
    find_binary_orbit(-1);
    ASSERT_NE(find_binary_orbit(71683), nullptr);
}

TEST_F(BinaryOrbits, DamagedIndexIsRebuilt) {
    use_roots("orbits");
    // Entries of three bytes of HIP number and three of offset, little-endian.
    const std::string unsorted("\x5d\x7e\x00\x00\x00\x00\xd2\x04\x00\x00\x00\x00", 12);  // 32349, 1234
    for (const std::string& damaged : {std::string("junk!"), unsorted}) {
        SCOPED_TRACE(damaged.size());
        find_binary_orbit(-1);
        FILE* f = std::fopen((folder / "orbital.idx").c_str(), "wb");
        std::fwrite(damaged.data(), 1, damaged.size(), f);
        std::fclose(f);
        ASSERT_NE(find_binary_orbit(32349), nullptr);
        const char* smallest = find_binary_orbit(1234);
        ASSERT_NE(smallest, nullptr);
        EXPECT_NE(std::string(smallest).find("circ test"), std::string::npos);
        EXPECT_EQ(fs::file_size(folder / "orbital.idx"), 18u);
    }
}

TEST_F(BinaryOrbits, EditionFiveFallbackStaysInForce) {
    // The fallback lasts for the rest of the process, so it runs in a child of its own.
    EXPECT_EXIT(
        {
            use_roots("orbits5");
            const char* line = find_binary_orbit(91926);  // 70 Oph, renumbered from 173582
            bool ok = line && line[0] == '5' &&
                      std::string(binary_orbit_catalogue_name()) == "bincat5\\qbx5orbi.htm";
            // With an edition-6 catalogue appearing later, lookups keep using edition 5.
            set_data_roots((std::string(PORLA_FIXTURES) + "/orbits5;" + PORLA_FIXTURES + "/orbits").c_str());
            find_binary_orbit(-1);
            fs::remove(folder / "orbital.idx");
            const char* again = find_binary_orbit(1234);
            ok = ok && again && again[0] == '5' && find_binary_orbit(32349) == nullptr;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BinaryOrbits, PositionAgreesWithThieleInnes) {
    use_roots("orbits");
    const char* sirius = find_binary_orbit(32349);
    ASSERT_NE(sirius, nullptr);
    for (double year : {1994.5715, 2000.0, 2010.3, 2025.0, 2044.0}) {
        double pa, sep, ref_pa, ref_sep;
        ASSERT_EQ(binary_orbit_position(sirius, year, &pa, &sep), 0);
        thiele_innes(50.128, 1994.5715, 0.5923, 7.5, 136.53 * kDegToRad, 44.57 * kDegToRad, 149.16 * kDegToRad, year,
                     &ref_pa, &ref_sep);
        EXPECT_NEAR(angle_difference(pa, ref_pa), 0.0, 1e-5) << year;
        EXPECT_NEAR(sep, ref_sep, 1e-5) << year;
    }
}

TEST_F(BinaryOrbits, CircularOrbitHasEccentricAnomalyEqualToMeanAnomaly) {
    use_roots("orbits");
    const char* circ = find_binary_orbit(1234);
    ASSERT_NE(circ, nullptr);
    // A quarter period after periastron: M = E = v = 90 degrees, u = 90 degrees.
    double pa, sep;
    ASSERT_EQ(binary_orbit_position(circ, 2002.5 - 1e-9, &pa, &sep), 0);
    double theta = std::atan2(std::sin(kPi / 2 - 1e-9) * std::cos(30 * kDegToRad), std::cos(kPi / 2 - 1e-9));
    EXPECT_NEAR(angle_difference(pa, theta + 60 * kDegToRad), 0.0, 1e-6);
    EXPECT_NEAR(sep, std::cos(30 * kDegToRad), 1e-6);  // a cos u / cos theta at u -> 90 degrees
}

TEST(BinaryOrbitLine, UnusableElementsAreRefused) {
    std::string line(150, ' ');
    line[0] = '6';  // edition digit, then the line
    double pa = 0, sep = 0;
    EXPECT_EQ(binary_orbit_position(line.c_str(), 2000.0, &pa, &sep), -1);  // zero period
    EXPECT_EQ(binary_orbit_position("", 2000.0, &pa, &sep), -1);
    EXPECT_EQ(binary_orbit_position(nullptr, 2000.0, &pa, &sep), -1);
}
