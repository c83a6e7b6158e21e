// Star designations and names: small name files written per test (Bayer and Flamsteed
// records, version-2 common-name lines, Durchmusterung zones), the language variants, and the
// installed names of Betelgeuse against its Hipparcos place.
#include "catalogs/star_names.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace {

void put16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

struct GazStar {
    const char* constellation;
    int letter, superscript, flamsteed;
    double ra_deg, dec_deg;
};

// "text\stars.gaz" holding the given stars (grouped by constellation in the order given).
std::string gaz_file(std::vector<GazStar> stars) {
    std::stable_sort(stars.begin(), stars.end(), [](const GazStar& a, const GazStar& b) {
        return constellation_index(a.constellation) < constellation_index(b.constellation);
    });
    std::string out(constellation_table(), 264);
    for (int c = 0; c <= 88; ++c) {
        int first = 0;
        for (const GazStar& s : stars)
            if (constellation_index(s.constellation) < c) ++first;
        put16(out, first);
    }
    for (const GazStar& s : stars) {
        out.push_back(static_cast<char>(s.letter));
        out.push_back(static_cast<char>(s.superscript));
        out.push_back(static_cast<char>(s.flamsteed));
        out.push_back(0);
        put16(out, (static_cast<int>(std::lround(s.ra_deg * kDegToRad * 32768 / kPi)) - 1) & 0xFFFF);
        put16(out, static_cast<int>(std::lround(s.dec_deg * kDegToRad * 65536 / kPi)));
    }
    return out;
}

// The engine pair's true RA in degrees, 0..360.
double true_ra(const double position[2]) {
    double ra = std::fmod(-position[0] / kDegToRad, 360.0);
    return ra < 0 ? ra + 360.0 : ra;
}

class StarNames : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        set_language_letter('e');
    }
    void TearDown() override {
        set_language_letter('e');
        WorkFolderTest::TearDown();
    }
};

TEST_F(StarNames, DesignationsFindTheirRecords) {
    write_file("text/stars.gaz", gaz_file({
                                     {"CMa", 1, 2, 0, 101.0, -16.0},  // alp2 CMa
                                     {"CMa", 1, 0, 9, 101.3, -16.7},  // alp CMa = 9 CMa
                                     {"Cep", 12, 0, 0, 325.9, 58.8},  // mu Cep
                                     {"Cen", 1, 2, 0, 219.9, -60.8},  // alp2 Cen
                                     {"Cen", 1, 1, 0, 219.9, -60.9},  // alp1 Cen
                                     {"And", 0, 0, 12, 9.6, 38.0},    // 12 And
                                     {"Ori", 1, 0, 58, 88.79, 7.41},  // alp Ori
                                 }));
    struct Case {
        const char* text;
        int result;
        double ra, dec;
    } cases[] = {
        {"alp2 CMa", 0, 101.0, -16.0}, {"alp CMa", 0, 101.3, -16.7}, {"ALP cma", 0, 101.3, -16.7},
        {"9 CMa", 0, 101.3, -16.7},    {"mu Cep", 0, 325.9, 58.8},   {"12 And", 0, 9.6, 38.0},
        {"alf Ori", 0, 88.79, 7.41},   {" alp  Ori ", 0, 88.79, 7.41},
        {"alp", -5, 0, 0},             {"alp Ori x", -5, 0, 0},      {"alp Xyz", -1, 0, 0},
        {"alp Orion", -1, 0, 0},       {"foo Ori", -2, 0, 0},        {"alpine Ori", -2, 0, 0},
        {"alpha Ori", 0, 88.79, 7.41}, {"Alpha2 CMa", 0, 101.0, -16.0},
        // Without a star of the letter alone: the letter's first superscript, not the second.
        {"alp Cen", 0, 219.9, -60.9},  {"alp2 Cen", 0, 219.9, -60.8}, {"bet Cen", -4, 0, 0},
        {"bet Ori", -4, 0, 0},         {"alp3 CMa", -4, 0, 0},       {"13 And", -4, 0, 0},
    };
    for (const Case& c : cases) {
        double position[2] = {0, 0};
        ASSERT_EQ(find_bayer_star(c.text, position), c.result) << c.text;
        if (c.result != 0) continue;
        // The record keeps RA in 2^-15 half-turns and dec in 2^-16: 20" and 10" steps.
        EXPECT_NEAR(true_ra(position), c.ra, 20.0 / 3600) << c.text;
        EXPECT_NEAR(position[1] / kDegToRad, c.dec, 10.0 / 3600) << c.text;
    }
    // Gone from the data paths and from the working folder's local copy.
    std::filesystem::remove(folder / "text" / "stars.gaz");
    std::filesystem::remove(folder / "stars.gaz");
    double position[2];
    EXPECT_EQ(find_bayer_star("alp Ori", position), -3);
}

TEST_F(StarNames, AConstellationListNamesEachStarOnce) {
    write_file("text/stars.gaz", gaz_file({{"Ori", 1, 0, 58, 88.79, 7.41},
                                           {"Ori", 16, 1, 9, 72.5, 6.9},
                                           {"Ori", 0, 0, 12, 80.0, 1.0},
                                           {"Tau", 2, 0, 112, 81.6, 28.6}}));
    int count = 0;
    NamedStar** list = list_constellation_stars(constellation_index("Ori"), &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0]->text, "alp  (fl. 58)");
    EXPECT_STREQ(list[1]->text, "pi 1 (fl. 9)");
    EXPECT_STREQ(list[2]->text, "fl. 12");
    EXPECT_NEAR(true_ra(&list[2]->ra), 80.0, 0.01);
    EXPECT_NEAR(list[2]->dec / kDegToRad, 1.0, 0.01);
    TRACKED_FREE(list);
    EXPECT_EQ(list_constellation_stars(88, &count), nullptr);
}

std::string common_line(int hip, long ra_tenths, long dec_arcsec, const std::string& names) {
    char head[64];
    std::snprintf(head, sizeof head, "%-28d%-7s%7ld %7ld", hip, "", ra_tenths, dec_arcsec);
    std::string line = head;
    line.resize(50, ' ');
    return line + names + "\n";
}

TEST_F(StarNames, CommonNamesCompareWholeNamesInLatin1AndTheLastLineWins) {
    write_file("text/common2.nam",
               "VER 2  test names\n" + common_line(27989, 213103, 26666, "Betelgeuse; B\xe9telgeuse") +
                   common_line(24436, 188140, -29528, "Rigel") +
                   common_line(99999, 10, 20, "Rigel; Test\r"));
    struct Case {
        const char* name;
        int result;
        long ra_tenths, dec_arcsec;
    } cases[] = {
        {"Betelgeuse", 0, 213103, 26666},
        {"BETELGEUSE", 0, 213103, 26666},
        {"B\xc9TELGEUSE", 0, 213103, 26666}, // capital E acute folds to its small letter
        {"Betelgeus", -1, 0, 0},
        {"Betelgeuse;", -1, 0, 0},
        {"Rigel", 0, 10, 20}, // the last matching line
        {"Test", 0, 10, 20},  // a CR line end is not part of the name
        {"", -1, 0, 0},
    };
    for (const Case& c : cases) {
        double position[2] = {0, 0};
        ASSERT_EQ(find_common_star_name(c.name, position, 2451545.0), c.result) << c.name;
        if (c.result != 0) continue;
        EXPECT_NEAR(-position[0], c.ra_tenths * 7.27220521664304e-6, 1e-12) << c.name;
        EXPECT_NEAR(position[1], c.dec_arcsec * kArcsecToRad, 1e-12) << c.name;
    }
}

TEST_F(StarNames, TheLanguageVariantComesFirst) {
    write_file("text/common2.nam", "VER 2\n" + common_line(1, 100, 0, "English"));
    write_file("text/common2.nad", "VER 2\n" + common_line(2, 200, 0, "Deutsch"));
    write_file("text/common2.nae", "VER 2\n" + common_line(3, 300, 0, "Variant e"));
    struct Case {
        char letter;
        const char* name;
        int result;
    } cases[] = {{'e', "English", 0}, {'e', "Deutsch", -1}, {'d', "Deutsch", 0}, {'d', "English", -1},
                 {'m', "Variant e", 0}, {'f', "English", 0}};
    for (const Case& c : cases) {
        set_language_letter(c.letter);
        double position[2];
        EXPECT_EQ(find_common_star_name(c.name, position, 2451545.0), c.result)
            << c.letter << " " << c.name;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StarNames, CommonNameLabelsAreOptional) {
    set_language_letter('d');
    EXPECT_EQ(load_common_name_text(), nullptr);
    EXPECT_TRUE(boxes.empty()); // a missing file only removes the names
    write_file("text/comm_lab.nam", "0000012 Polaris\n");
    write_file("text/comm_lab.nad", "0000012 Polarstern\n");
    char* text = load_common_name_text();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "0000012 Polarstern\n");
    TRACKED_FREE(text);
}

// "dm\dm.dat" with a few zones: counts by entry, then 5-byte records in entry order.
struct DmZone {
    int entry;
    std::vector<uint32_t> stars;
};
std::string dm_file(const std::vector<DmZone>& zones) {
    std::vector<int> counts(255, 0);
    for (const DmZone& z : zones) counts[z.entry] = static_cast<int>(z.stars.size());
    std::string out;
    for (int c : counts) put16(out, c);
    for (int e = 0; e < 255; ++e)
        for (const DmZone& z : zones)
            if (z.entry == e)
                for (uint32_t g : z.stars) {
                    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((g >> (8 * b)) & 0xFF));
                    out.push_back(0);
                }
    return out;
}

// The record code of RA t (0.1 s of time) and dec offset d (0.1 arc minute above the zone's
// base, 0..639): r = 11 (t / 10) + t mod 10, g = r + 950400 d.
uint32_t dm_code(long t, long d) { return static_cast<uint32_t>(11 * (t / 10) + t % 10 + 950400 * d); }

TEST_F(StarNames, DurchmusterungNumbersFindTheirZone) {
    // SD -6 is entry 138 + 6 = 144; BD +5 is 252 - 5 = 247; BD -0 (zone -1) is 253; CD -40
    // (zone -41) is 49 + 41 = 90; CP -51 is -19 + 52 = 33.
    write_file("dm/dm.dat", dm_file({{33, {dm_code(100, 0)}},
                                     {90, {dm_code(200, 0), dm_code(300, 5)}},
                                     {144, std::vector<uint32_t>(123, dm_code(1000, 1))},
                                     {247, {dm_code(864000 - 1, 639), dm_code(5, 20)}},
                                     {253, {dm_code(777, 30)}}}));
    struct Case {
        const char* text;
        int result;
        long t;     // 0.1 s of time
        long dec;   // 0.1 arc minute
    } cases[] = {
        {"BD -5 123", 0, 1000, 1 + 600 * -6 - 20},
        {"bd +5 2", 0, 5, 20 + 600 * 5 - 20},
        {"BD+5 1", 0, 863999, 639 + 600 * 5 - 20},
        {"BD -0 1", 0, 777, 30 + 600 * -1 - 20},
        {"CD -40 2", 0, 300, 5 + 600 * -41 - 20},
        {"CP -51 1", 0, 100, 600 * -52 - 20},
        {"XX 5 1", -1, 0, 0},
        {"B", -1, 0, 0},
        {"BD", -2, 0, 0},
        {"BD +5", -2, 0, 0},
        {"CD -10 1", -4, 0, 0},
        {"BD -5 124", -6, 0, 0},
        {"BD +5 0", -6, 0, 0},
        {"BD +6 1", -6, 0, 0},
    };
    for (const Case& c : cases) {
        double position[2] = {0, 0};
        ASSERT_EQ(find_dm_star(c.text, position), c.result) << c.text;
        if (c.result != 0) continue;
        EXPECT_NEAR(-position[0], c.t * 7.272205216643039e-6, 1e-12) << c.text;
        EXPECT_NEAR(position[1], c.dec * 2.908882086657216e-5, 1e-12) << c.text;
    }
    std::filesystem::remove(folder / "dm" / "dm.dat");
    double position[2];
    EXPECT_EQ(find_dm_star("BD +5 1", position), -5);
}

// ---- the installed names ----

class InstalledNames : public StarNames {
  protected:
    void SetUp() override {
        StarNames::SetUp();
        if (!std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/text/stars.gaz"))
            ORACLE_MISSING() << "the data kit is not built (make data)";
        set_data_roots(PORLA_DATA_DIR);
    }
};

// Betelgeuse, HIP 27989 of the Hipparcos catalogue (ICRS, J2000): RA 88.79293899 deg, dec
// 7.40706400 deg. The common name keeps 0.1 s of time and 1"; the designation record 20" in
// RA and 10" in dec.
TEST_F(InstalledNames, BetelgeuseByNameAndByDesignation) {
    const double ra = 88.79293899, dec = 7.40706400;
    struct Case {
        char language;
        const char* text;
        bool designation;
        double tolerance_arcsec;
    } cases[] = {{'e', "Betelgeuse", false, 2.0}, {'d', "Beteigeuze", false, 2.0},
                 {'f', "B\xe9telgeuse", false, 2.0}, {'e', "alf Ori", true, 20.0},
                 {'e', "58 Ori", true, 20.0}};
    for (const Case& c : cases) {
        set_language_letter(c.language);
        double position[2] = {0, 0};
        const int r = c.designation ? find_bayer_star(c.text, position)
                                    : find_common_star_name(c.text, position, 2451545.0);
        ASSERT_EQ(r, 0) << c.text;
        EXPECT_NEAR((true_ra(position) - ra) * std::cos(dec * kDegToRad) * 3600, 0.0, c.tolerance_arcsec) << c.text;
        EXPECT_NEAR((position[1] / kDegToRad - dec) * 3600, 0.0, c.tolerance_arcsec) << c.text;
    }
}

} // namespace
