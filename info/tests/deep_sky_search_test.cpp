// The search's deep-sky catalogue codes on small copies of their files: galaxy designations
// through the identification file (the MCG zone "-00", components, families kept apart),
// cluster and nebula records with their equinoxes precessed, the planetary-nebula list's three
// forms, Barnard's and Abell's lists, catalogue lines, and the numbers that must not be found.
// Reference places: ERFA's IAU 2006 precession (bp06) from the Julian epochs 1950 and 1875,
// astropy's galactic frame into FK5 J2000.
#include "info/deep_sky_search.h"
#include "info/object_search.h"

#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "info/tests/fixtures/deep_sky_search_files.h"
#include "info/tests/info_fixture.h"

#include <cmath>
#include <memory>
#include "ephemkit/constants.h"

namespace {

using dso_fixtures::fixed_records;
using dso_fixtures::put;
using dso_fixtures::text_lines;

double separation_arcsec(const double pos[2], double ra_deg, double dec_deg) {
    const double ra1 = -pos[0], d1 = pos[1], ra2 = ra_deg * kDegToRad, d2 = dec_deg * kDegToRad;
    const double c = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(ra1 - ra2);
    return std::acos(std::min(1.0, c)) / kDegToRad * 3600.0;
}

class DeepSkySearch : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        saved_edition = engine_state.data_edition;
        // The installed text table keeps the name search's body names quiet.
        const auto strings = std::filesystem::path(PORLA_DATA_DIR) / "text" / "strings.dat";
        if (std::filesystem::exists(strings)) std::filesystem::copy_file(strings, home / "text" / "strings.dat");
    }
    void TearDown() override {
        engine_state.data_edition = saved_edition;
        InfoFolder::TearDown();
    }
    int saved_edition = 0;
};

struct Expected {
    int code;
    const char* text;
    double ra, dec;  // J2000 degrees
};

void expect_places(const std::vector<Expected>& cases, double tolerance_arcsec) {
    for (const Expected& c : cases) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_code(nullptr, c.code, c.text, pos), 0) << c.code << " " << c.text;
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), tolerance_arcsec) << c.code << " " << c.text;
    }
}

}  // namespace

TEST_F(DeepSkySearch, GalaxyDesignationsReachThePgcRecordOfTheirKey) {
    using dso_fixtures::Identification;
    // Keys as the designations read: MCG zone x 100 and the field (sign by the zone's text),
    // component + 10 x the third number; the other families by their numbers.
    write("pgc/idrom.bin", dso_fixtures::identification_file({
                               {0, 488, 450, 11}, {0, -488, 450, 12}, {0, -12, 450, 13}, {0, 12, 450, 14},
                               {0, 488, 451, 15}, {1, 123, 450, 16}, {2, 123, 450, 17}, {3, 421, 0, 18},
                               {4, 44, 1, 19},    {4, 44, 2, 20},    {5, 7, 0, 21},
                           }));
    struct Case {
        int family;
        const char* text;
        long pgc;
    } cases[] = {
        {0, "+05-12-045", 11}, {0, "05 12 45", 11},   {0, "-05-12-045", 12}, {0, "+00-12-045", 13},
        {0, "-00-12-045", 14}, {0, "+05-12-045a", 15}, {0, "+05-12-045 A", 15}, {1, "123-045", 16},
        {2, "123-045", 17},    {3, "421", 18},          {4, "44", 19},          {4, "44a", 19},
        {4, "44B", 20},        {5, "7", 21},            {0, "+05-12-046", -1},  {0, "+05-12", -1},
        {2, "123", -1},        {3, "422", -1},          {3, "x", -1},           {4, "44C", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(galaxy_designation_to_pgc(c.family, c.text), c.pgc) << c.text;

    // The PGC records (the short ones of an older edition) give the places.
    engine_state.data_edition = 7;
    std::vector<dso_fixtures::Row> rows;
    for (int n = 11; n <= 21; ++n) {
        char ra[16];
        std::snprintf(ra, sizeof ra, "%02d3000.0", n - 10);  // PGC n at (n - 10)h 30m, +40
        rows.push_back({n - 1, {{0, "PGC" + std::to_string(n)}, {12, ra}, {20, "+400000"}}});
    }
    write("pgc/tablep.dat", fixed_records(607, 21, rows, 0, "\r\n"));
    auto chart = std::make_unique<ChartState>();
    double pos[2] = {0, 0};
    ASSERT_EQ(find_object_by_name(chart.get(), "MCG -00-12-045", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 4.5 * 15.0, 40.0), 0.01);
    ASSERT_EQ(find_object_by_name(chart.get(), "Mark 421", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 8.5 * 15.0, 40.0), 0.01);
    ASSERT_EQ(find_object_by_name(chart.get(), "HICK 44B", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 10.5 * 15.0, 40.0), 0.01);
    EXPECT_NE(find_object_by_code(nullptr, kSearchCgcg, "123-046", pos), 0);
    // A key whose PGC number has no record is not found.
    write("pgc/idrom.bin", dso_fixtures::identification_file({{3, 421, 0, 99}}));
    EXPECT_NE(find_object_by_code(nullptr, kSearchMarkarian, "421", pos), 0);
}

TEST_F(DeepSkySearch, ClusterAndNebulaRecordsArePrecessedFromTheirEquinox) {
    // Rich clusters (J2000), with the southern supplement from record 4076.
    const std::vector<dso_fixtures::Row> clusters = {{0, {{72, "12 34.5"}, {80, "-12 34"}}},
                                                     {4085, {{72, "01 02.3"}, {80, "+03 04"}}}};
    write("galaxies/clusters/richclus.dat", fixed_records(142, 4090, clusters, 0, "\r\n"));
    write("galaxies/clusters/zwicky.dat", fixed_records(132, 6, {{4, {{7, "03 15.2"}, {16, "+41 20"}}}}));
    write("nebulae/hii/hii.fit", fixed_records(60, 242, {{241, {{34, "052030"}, {41, "-052030"}}}}));
    write("nebulae/lbn/lbn.fit", fixed_records(62, 4, {{2, {{14, "05 32"}, {21, "-05 25"}}}}, 11520));
    write("nebulae/reflect/reflect.fit", fixed_records(82, 5, {{3, {{24, "209.0"}, {29, "-19.4"}}}}, 11520));
    write("text/barnard.doc",
          text_lines({{{0, "Barnard's dark objects, equinox 1875"}},
                      {{0, "  33 is the dark bay in IC 434"}},
                      {{0, "  33"}, {5, " 5"}, {7, " 35"}, {10, " 45"}, {14, "-"}, {15, " 2"}, {17, " 30"}},
                      {{0, " 330"}, {5, "17"}, {7, " 35"}, {10, " 45"}, {14, "-"}, {15, "12"}, {17, " 30"}}}));
    std::vector<std::vector<std::pair<size_t, std::string>>> abell = {{{0, "Abell planetary nebulae"}}};
    for (int n = 1; n <= 39; ++n) abell.push_back({{0, "Abell " + std::to_string(n)}});
    abell.back().insert(abell.back().end(), {{72, "16 27.6"}, {81, "+27 55"}});
    write("text/abell.nam", text_lines(abell, "\n"));

    expect_places({{kSearchRichCluster, "1", 188.625, -12.5666667},
                   {kSearchRichCluster, "s10", 15.575, 3.0666667},
                   {kSearchRichCluster, "S 10", 15.575, 3.0666667},
                   {kSearchZwicky, "5", 49.6264717, 41.5151872},
                   {kSearchHii, "2", 80.7399267, -5.2953990},
                   {kSearchLbn, " 3", 83.6143441, -5.3842249},
                   {kSearchBarnard, "33", 85.5084858, -2.4359884},
                   {kSearchAbellPn, "39", 246.9, 27.9166667}},
                  0.05);
    // Galactic angles through the chart frames: the record's and the typed form.
    expect_places({{kSearchReflection, "4", 83.7997167, -5.3878751}, {kSearchReflection, "g209.0,-19.4", 83.7997167, -5.3878751}},
                  0.1);

    // A copy with LF line ends, and one without line ends as the data kit writes it.
    write("galaxies/clusters/richclus.dat", fixed_records(141, 4090, clusters, 0, "\n"));
    expect_places({{kSearchRichCluster, "S10", 15.575, 3.0666667}}, 0.05);
    write("galaxies/clusters/richclus.dat", fixed_records(142, 4090, clusters));
    expect_places({{kSearchRichCluster, "S10", 15.575, 3.0666667}}, 0.05);

    // Out of range, text after a lone number, blank records and lines without a place.
    const std::pair<int, const char*> missing[] = {
        {kSearchRichCluster, "2"},   {kSearchRichCluster, "5251"}, {kSearchRichCluster, "S1175"},
        {kSearchRichCluster, "x"},   {kSearchZwicky, "5 b"},       {kSearchZwicky, "9135"},
        {kSearchZwicky, "4"},        {kSearchHii, "314"},          {kSearchHii, "1"},
        {kSearchLbn, "0"},           {kSearchLbn, "1126"},         {kSearchReflection, "159"},
        {kSearchReflection, "g1,95"}, {kSearchBarnard, "34"},      {kSearchAbellPn, "38"},
        {kSearchAbellPn, "87"},
    };
    double pos[2];
    for (const auto& [code, text] : missing) EXPECT_EQ(find_object_by_code(nullptr, code, text, pos), -1) << code << " " << text;
    std::filesystem::remove(home / "galaxies/clusters/zwicky.dat");
    EXPECT_EQ(find_object_by_code(nullptr, kSearchZwicky, "5", pos), -1);
}

TEST_F(DeepSkySearch, PlanetaryNebulaeByPkGalacticFormOrName) {
    // NGC 6543: PK 96+29.1, PN G096.4+29.9, B1950 17h 58m 33.42s +66 38' 00.0".
    std::string line;
    put(line, 0, "096.4+29.9");
    put(line, 12, "17 58 33.42");
    put(line, 23, "+66 38 00.0");
    put(line, 45, "NGC 6543");
    put(line, 59, " 96+29 1");
    std::string other;
    put(other, 0, "096.4+29.8");
    put(other, 12, "01 00 00.00");
    put(other, 23, "+01 00 00.0");
    put(other, 45, "NGC 6543A");
    put(other, 59, " 96+29 2");
    write("nebulae/pln/pk2", other + "\n" + line + "\n");
    const double ra = 269.6354220, dec = 66.6315746;
    expect_places({{kSearchPk, "96+29.1", ra, dec},
                   {kSearchPk, "096.4+29.9", ra, dec},
                   {kSearchPk, "96.4+29.9", ra, dec},
                   {kSearchPk, "ngc 6543", ra, dec}},
                  0.05);
    double pos[2];
    auto chart = std::make_unique<ChartState>();
    ASSERT_EQ(find_object_by_name(chart.get(), "PK 96+29.1", pos), 0);
    EXPECT_LT(separation_arcsec(pos, ra, dec), 0.05);
    for (const char* text : {"96+29.3", "096.4+29.7", "NGC 654", ""})
        EXPECT_EQ(find_object_by_code(nullptr, kSearchPk, text, pos), -1) << text;
}

TEST_F(DeepSkySearch, CatalogueLinesGiveTheirPlaceInTheirEquinox) {
    // The Crab nebula: B1950 05h 31m 31s +21 58' 55", J2000 05h 34m 31s +22 00' 52".
    expect_places({{kSearchCatalogueLine, "05 31 31    +21 58 55  5", 83.6313377, 22.0146368},
                   {kSearchCatalogueLine2, "05 31 31    +21 58 55  5 extra", 83.6313377, 22.0146368},
                   {kSearchCatalogueLine, "05 34 31    +22 00 52  0", 83.6291667, 22.0144444},
                   {kSearchCatalogueLine, "05 34 31    +22 00 52", 83.6291667, 22.0144444},
                   {kSearchShortCatalogueLine, "05 31 31 +21 58.9", 83.6313361, 22.0143590}},
                  0.05);
    double pos[2];
    for (const char* text : {"05 31", "           +21 58 55", "25 00 00    +21 58 55"})
        EXPECT_EQ(find_object_by_code(nullptr, kSearchCatalogueLine, text, pos), -1) << text;
}
