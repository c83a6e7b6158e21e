// The star catalogues of the object search on small fixture files: supernovae by designation
// and early year, double stars by binary search in files of either line end and through the
// discoverer list of the name search, open-cluster aliases, Hipparcos variables behind the
// GCVS, catalogue lines with proper motion, USNO-A2.0 designations (and "A25,40" still a
// horizon position), UCAC2 and UCAC3 numbers, PPM lines. Older equinoxes are checked against
// astropy's FK5 precession from B1900 and B1950.
#include "info/star_search.h"

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_state.h"
#include "engine/core/crunch.h"
#include "info/object_search.h"
#include "info/tests/fixtures/star_search_files.h"
#include "info/tests/info_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "ephemkit/constants.h"

namespace {

namespace fs = std::filesystem;
using namespace star_search_files;

// Angular distance between an engine pair and a true RA, dec in degrees, arc seconds.
double separation_arcsec(const double pos[2], double ra_deg, double dec_deg) {
    const double ra1 = -pos[0], d1 = pos[1], ra2 = ra_deg * kDegToRad, d2 = dec_deg * kDegToRad;
    const double c = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(ra1 - ra2);
    return std::acos(std::min(1.0, c)) / kArcsecToRad;
}

class StarSearch : public InfoFolder {
  protected:
    void TearDown() override {
        if (slot >= 0) {
            api_free_chart(slot);
            api_shutdown();
        }
        InfoFolder::TearDown();
    }
    // A chart at Munich on 2026 January 15, 18:00 UT, for the searches that need one.
    // The engine's start-up names the installed data as a root: the fixtures' roots are put
    // back so that only the fixture files answer.
    ChartState* make_chart() {
        const std::string roots = data_roots();
        slot = api_create_chart();
        set_data_roots(roots.c_str());
        if (slot < 0) return nullptr;
        ChartState* chart = chart_at(slot);
        chart->site_latitude = 48.137 * kDegToRad;
        chart->site_longitude = -11.575 * kDegToRad;
        chart->observer_body = 3;
        chart->chart_jd = 2461056.25;
        return chart;
    }
    int find(const char* text, double pos[2]) { return api_find_object(slot, -1, text, pos); }
    int slot = -1;
};

TEST_F(StarSearch, SupernovaeByDesignationOrEarlyYear) {
    write("text/supernov.txt",
          join({supernova_line("1987AB  ", 1987, "01 10.0", "+10 00"),
                supernova_line("1987A   ", 1987, "05 35.5", "-69 16", "05 35 27.990", "-69 16 11.10"),
                supernova_line("1572A   ", 1572, "00 25.3", "+64 09"),
                supernova_line("1885A   ", 1885, "00 42.7", "+41 16")},
               "\r\n"));
    const struct {
        const char* text;
        int result;
        double ra, dec;  // degrees
    } cases[] = {
        {"1987A", 0, (5 + 35 / 60.0 + 27.99 / 3600) * 15, -(69 + 16 / 60.0 + 11.1 / 3600)},
        {"1987a", 0, (5 + 35 / 60.0 + 27.99 / 3600) * 15, -(69 + 16 / 60.0 + 11.1 / 3600)},
        {"1987AB", 0, 17.5, 10.0},
        {"1572", 0, (25.3 / 60) * 15, 64.15},               // a year before 1700 finds its star
        {"1885", -1, 0, 0},                                // a later year alone does not
        {"1987B", -1, 0, 0}, {"999A", -1, 0, 0}, {"2040A", -1, 0, 0},
    };
    for (const auto& c : cases) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_code(nullptr, kSearchSupernova, c.text, pos), c.result) << c.text;
        if (c.result == 0) { EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), 0.01) << c.text; }
    }
    // The name search reaches the list after the star, variable and minor-body names.
    ASSERT_NE(make_chart(), nullptr);
    double pos[2] = {0, 0};
    ASSERT_EQ(find("1987A", pos), 0);
    EXPECT_LT(separation_arcsec(pos, cases[0].ra, cases[0].dec), 0.01);
}

// B1900 places of the fixture lines brought to J2000 by astropy's FK5 precession.
struct DoubleCase {
    const char* key;
    double ra, dec;  // J2000, degrees
};

class DoubleStars : public StarSearch {
  protected:
    // Files of many sorted lines so that the binary search takes every kind of step; the
    // ADS file with CRLF, the name file with LF line ends.
    void SetUp() override {
        StarSearch::SetUp();
        std::vector<std::string> ads;
        for (int n = 1; n <= 301; n += 3) ads.push_back(ads_line(n, n == 148 ? "17583+4005" : "00000+0000"));
        write("crossid/adssort.dat", join(ads, "\r\n"));
        std::vector<std::string> names;
        for (int n = 10; n < 40; ++n) names.push_back(name_line("BU", n, "01000+0100"));
        names.push_back(name_line("KR", 60, "22245+5712"));
        for (int n = 100; n < 3000; n += 50) names.push_back(name_line("STF", n, "02000+0200"));
        names.push_back(name_line("STF", 3001, "02000+0200"));
        // 2272 sits among the STF lines in its order.
        names.insert(std::find_if(names.begin(), names.end(),
                                  [](const std::string& l) { return l.compare(0, 3, "STF") == 0 && std::atoi(l.c_str() + 3) > 2272; }),
                     name_line("STF", 2272, " 180527+023000"));
        write("crossid/namesort.dat", join(names, "\n"));
    }
};

TEST_F(DoubleStars, BinarySearchInFilesOfEitherLineEnd) {
    const DoubleCase found[] = {
        {"ADS148", 270.387153, 40.083156},   {"ADS 148", 270.387153, 40.083156},
        {"STF2272", 272.618877, 2.519349},   {"STF 2272", 272.618877, 2.519349},
        {"KRU 60", 337.059135, 57.711002},  // "KRU" is filed as "KR "
    };
    for (const auto& c : found) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_code(nullptr, 4146, c.key, pos), 0) << c.key;
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), 0.3) << c.key;
    }
    // The first and last lines of each file, and numbers between or beyond those filed.
    double pos[2];
    for (const char* key : {"ADS1", "ADS301", "BU 10", "STF3001"})
        EXPECT_EQ(find_double_star(key, pos), 0) << key;
    for (const char* key : {"ADS 2", "ADS 302", "BU 9", "BU 40", "STF2273", "STF", "XYZ 12", "KR 61"})
        EXPECT_EQ(find_double_star(key, pos), -1) << key;
    fs::remove(home / "crossid" / "adssort.dat");
    EXPECT_EQ(find_double_star("ADS 148", pos), -1);
}

TEST_F(DoubleStars, TheNameSearchTakesDiscovererCodesOfItsList) {
    write("text/double.nam", "BU  Burnham\r\nKRU Kruger\r\nSTF Struve (W.)\r\n");
    ASSERT_NE(make_chart(), nullptr);
    const DoubleCase found[] = {
        {"STF 2272", 272.618877, 2.519349}, {"stf2272", 272.618877, 2.519349}, {"Kru 60", 337.059135, 57.711002}};
    for (const auto& c : found) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find(c.key, pos), 0) << c.key;
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), 0.3) << c.key;
    }
    double pos[2];
    EXPECT_NE(find("ADS 148", pos), 0);  // "ADS" is not in this list
    EXPECT_NE(find("STFX 2272", pos), 0);  // four letters are a word, not a code
}

TEST_F(StarSearch, OpenClusterAliases) {
    // B1950 19h23m +20.0 (J2000 by astropy: 291.295648, +20.099873) and two more clusters.
    write("clusters/open/alias.dat",
          alias_record(alias_field("C1923+200 Cr 399 Brocchi"), alias_field(" Al Sufi 1"), alias_field("")) +
              alias_record(alias_field("C0345+240 Mel 22 Pleiades"), alias_field("C0345+240 M 45"), alias_field("")) +
              alias_record(alias_field("C0224+569 Stock 23"), alias_field("C0219+589 Stock 2"), alias_field("")));
    const struct {
        const char* text;
        int result;
        double ra, dec;  // B1950, degrees
    } cases[] = {
        {"Cr 399", 0, (19 + 23 / 60.0) * 15, 20.0},      {"cr399", 0, (19 + 23 / 60.0) * 15, 20.0},
        {"Brocchi", 0, (19 + 23 / 60.0) * 15, 20.0},     {"Pleiades", 0, (3 + 45 / 60.0) * 15, 24.0},
        {"M 45", 0, (3 + 45 / 60.0) * 15, 24.0},         {"Stock 2", 0, (2 + 19 / 60.0) * 15, 58.9},
        {"Stock 23", 0, (2 + 24 / 60.0) * 15, 56.9},     {"Stock 3", -1, 0, 0},
        {"Cr 39", -1, 0, 0},                             {"C", -1, 0, 0},  // "C" stands between no blanks
        {"Al Sufi 1", -1, 0, 0},                         // a field without coordinates
        {"123", -1, 0, 0},
    };
    for (const auto& c : cases) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find_open_cluster_alias(c.text, pos), c.result) << c.text;
        if (c.result == 0) { EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), 0.01) << c.text; }
    }
    double pos[2];
    ASSERT_EQ(find_object_by_code(nullptr, 4147, "Cr 399", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 291.295648, 20.099873), 0.3);
}

TEST_F(StarSearch, HipparcosVariablesAnswerWhatTheGcvsDoesNotHold) {
    double pos[2];
    EXPECT_EQ(find_hipparcos_variable("AB Aur"), -1);  // no files
    write("hipp/hip_va_1", hip_variable_record(1001, "RR_Lyr") + hip_variable_record(1002, "V0509_Cas"));
    EXPECT_EQ(find_hipparcos_variable("AB Aur"), -1);  // the second file is missing
    // The second file as an LF copy: its records are one byte shorter.
    std::string second = hip_variable_record(22910, "AB_Aur");
    second.erase(second.size() - 2, 1);
    write("hipp/hip_va_2", second + hip_variable_record(1004, "XX_Cyg").erase(141, 1));
    EXPECT_EQ(find_hipparcos_variable("RR Lyr"), 1001);
    EXPECT_EQ(find_hipparcos_variable("ab aur"), 22910);
    EXPECT_EQ(find_hipparcos_variable("XX Cyg"), 1004);
    EXPECT_EQ(find_hipparcos_variable("XX Cy"), 0);
    EXPECT_EQ(find_hipparcos_variable("R Lyr"), 0);

    // No GCVS files: the Hipparcos record of the star at the chart's time; its motion of 1"
    // a year north carries it 34.75" from J1991.25 to 2026.0.
    std::vector<std::string> records(22911);
    records[22910] = hip_main_line(22910, 80.0, 30.0, 0.0, 1000.0);
    write("hipp/hip_comp.dat", [&] {
        const std::vector<uint8_t> bytes = build_crunched_file(records);
        return std::string(bytes.begin(), bytes.end());
    }());
    ChartState* chart = make_chart();
    ASSERT_NE(chart, nullptr);
    chart->chart_jd = 2451545.0 + 26 * 365.25;
    ASSERT_EQ(find_object_by_code(chart, kSearchGcvs, "AB Aur", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 80.0, 30.0 + 34.75 / 3600), 0.01);
    // A variable that neither knows (its record missing counts as not known).
    EXPECT_EQ(find_object_by_code(chart, kSearchGcvs, "BC Aur", pos), -4);
    EXPECT_EQ(find_object_by_code(chart, kSearchGcvs, "XX Cyg", pos), -4);
}

TEST_F(StarSearch, CatalogueLinesWithProperMotionMoveFrom1950) {
    // 05h35m17s -05 23.4 (B1950), 1.234" a year at 45.6 degrees; references: astropy's offset
    // by 50 (76) years of motion along the angle, then FK5 precession from B1950.
    const char* line = "05 35 17 -05 23.4 1.234  45.6";
    double pos[2] = {0, 0};
    ASSERT_EQ(find_object_by_code(nullptr, 4151, line, pos), 0);
    EXPECT_LT(separation_arcsec(pos, 84.447616, -5.349591), 0.3);
    ChartState* chart = make_chart();
    ASSERT_NE(chart, nullptr);
    chart->chart_jd = 2451545.0 + 26 * 365.25;
    ASSERT_EQ(find_object_by_code(chart, 4151, line, pos), 0);
    EXPECT_LT(separation_arcsec(pos, 84.454042, -5.343386), 0.3);
    for (const char* bad : {"", "hello world", "05 35"}) EXPECT_EQ(find_object_by_code(nullptr, 4151, bad, pos), -1) << bad;
}

TEST_F(StarSearch, UsnoA2DesignationsReadWithDashOrBlanks) {
    const fs::path folder = home / "a2";
    fs::create_directories(folder);
    {
        std::ofstream z(folder / "zone0900.cat", std::ios::binary);
        z << usno_record(10.0, 5.0, 1) << usno_record(200.25, 2.5, 45120131) << usno_record(11.0, 6.0, 1);
    }
    set_config("A2_PATH", ("0;" + folder.string()).c_str());
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"0900-00000002", 0}, {"0900 00000002", 0}, {" 900 - 2 ", 0}, {"0900  2", 0},
        {"0900-00000004", -1},                      // beyond the zone file
        {"0975-00000002", -1},                      // no such zone file
        {"-900-2", -1}, {"0900--2", -1}, {"0900-+2", -1}, {"0900-2x", -1}, {"0900,2", -1},
        {"09002", -1}, {"1800-1", -1}, {"0900-0", -1}, {"0900-99999999999999999999", -1},
    };
    for (const auto& c : cases) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_code(nullptr, 4152, c.text, pos), c.result) << c.text;
        if (c.result == 0) { EXPECT_LT(separation_arcsec(pos, 200.25, 2.5), 0.01) << c.text; }
    }
    // Through the prefix; a horizon position that begins with "A2" is still one.
    ASSERT_NE(make_chart(), nullptr);
    double pos[2] = {0, 0};
    ASSERT_EQ(find("A2 0900-00000002", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 200.25, 2.5), 0.01);
    ASSERT_EQ(find("A25,40", pos), 0);
    EXPECT_GT(separation_arcsec(pos, 10.0, 5.0), 3600.0);
    EXPECT_LT(separation_arcsec(pos, 141.411, 70.510), 360.0);  // where the horizon test puts it
}

TEST_F(StarSearch, Ucac2AndUcac3StarsByNumber) {
    const fs::path u2 = home / "u2", u3 = home / "u3", root = home / "root";
    for (const fs::path& p : {u2, u3, root}) fs::create_directories(p);
    auto file = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
    // UCAC2: zone 1 holds stars 1 and 2, zone 2 stars 3 to 5.
    file(u2 / "z001", ucac2_record(1, -89.9) + ucac2_record(2, -89.8));
    file(u2 / "z002", ucac2_record(3, -89.6) + ucac2_record(123.456, -89.55) + ucac2_record(5, -89.7));
    file(u3 / "z123", ucac3_record(1, -29) + ucac3_record(250.5, -28.75));
    file(root / "z124", ucac3_record(9, -28.3));
    set_config("UCAC2_PATH", u2.string().c_str());
    set_config("UCAC3_PATH", u3.string().c_str());
    set_data_roots(root.string().c_str());
    double pos[2] = {0, 0};
    ASSERT_EQ(find_object_by_code(nullptr, 4153, "4", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 123.456, -89.55), 0.01);
    EXPECT_EQ(find_object_by_code(nullptr, 4153, "6", pos), -1);
    EXPECT_EQ(find_object_by_code(nullptr, 4153, "4a", pos), -1);
    ASSERT_EQ(find_object_by_code(nullptr, 4160, "123-000002", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 250.5, -28.75), 0.01);
    ASSERT_EQ(find_object_by_code(nullptr, 4160, "124-1", pos), 0);  // from the data root
    EXPECT_LT(separation_arcsec(pos, 9, -28.3), 0.01);
    for (const char* bad : {"123-3", "123 2", "123-", "0-1", "361-1", "123-2 x"})
        EXPECT_EQ(find_object_by_code(nullptr, 4160, bad, pos), -1) << bad;
    // UCAC2 from the data root once the key names nothing.
    fs::rename(u2, root / "u2");
    for (const char* name : {"z001", "z002"}) fs::rename(root / "u2" / name, root / name);
    ASSERT_EQ(find_object_by_code(nullptr, 4153, "4", pos), 0);
    ASSERT_NE(make_chart(), nullptr);
    ASSERT_EQ(find("2U 4", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 123.456, -89.55), 0.01);
    ASSERT_EQ(find("3UC123-000002", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 250.5, -28.75), 0.01);
}

TEST_F(StarSearch, PpmLinesWithoutTheirRecordCarryTheirOwnPlace) {
    // No PPM records are installed: number, RA in 0.1 s of time, dec in arc seconds.
    double pos[2] = {0, 0};
    ASSERT_EQ(find_object_by_code(nullptr, 4143, "  112233  123456  -98765", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 12345.6 / 240.0, -98765.0 / 3600), 0.01);
    for (const char* bad : {"", "112233", "112233 1 999999999"})
        EXPECT_EQ(find_object_by_code(nullptr, 4143, bad, pos), -1) << bad;
}

}  // namespace

namespace {

TEST(TychoDesignations, UnsignedNumbersWithDashColonOrBlankSeparators) {
    const struct {
        const char* text;
        int count, region, number, component;
    } cases[] = {
        {"129-1873-1", 3, 129, 1873, 1}, {" 129 1873 1 ", 3, 129, 1873, 1}, {"129-1873 1", 3, 129, 1873, 1},
        {"129:1873 1", 3, 129, 1873, 1}, {"129 - 1873 - 1", 3, 129, 1873, 1}, {"129-1873", 2, 129, 1873, 0},
        {"0129-01873", 2, 129, 1873, 0},
        {"-129-1873-1", 0, 0, 0, 0}, {"129--1873", 0, 0, 0, 0}, {"129-+1873-1", 0, 0, 0, 0},
        {"129-1873--1", 0, 0, 0, 0}, {"129-1873-1x", 0, 0, 0, 0}, {"129,1873", 0, 0, 0, 0},
        {"129", 0, 0, 0, 0},             {"129-1873:1", 0, 0, 0, 0},  {"99999-1", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int region = -1, number = -1, component = -1;
        ASSERT_EQ(read_tycho_designation(c.text, &region, &number, &component), c.count) << c.text;
        if (c.count == 0) continue;
        EXPECT_EQ(region, c.region) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
        EXPECT_EQ(component, c.component) << c.text;
    }
}

}  // namespace
