// The search by catalogue number through the catalogues' own records, on fixture files and
// without Tycho records: an SAO star from its packed record, a PPM star from its record moved
// to the chart's time, a UGC galaxy from its B1950 record, and a GSC designation that no Tycho
// star carries from the GSC region's star.
#include "info/object_search.h"

#include "catalogs/sky_tiling.h"
#include "info/tests/star_catalogue_fixture.h"

#include <cmath>
#include <fstream>
#include <string>
#include "ephemkit/constants.h"

namespace {

namespace fx = star_fixtures;
using CatalogueRecordSearch = StarCatalogueRemarks;

double separation_arcsec(const double pos[2], double ra, double dec) {
    const double c = std::sin(pos[1]) * std::sin(dec) + std::cos(pos[1]) * std::cos(dec) * std::cos(-pos[0] - ra);
    return std::acos(std::min(1.0, c)) / kArcsecToRad;
}

} // namespace

TEST_F(CatalogueRecordSearch, SaoAndPpmNumbersThroughTheirOwnRecords) {
    fx::Sao sao;
    sao.number = 120000;
    sao.ra = (6 + 45 / 60.0) * 15 * kDegToRad;
    sao.dec = -16.7 * kDegToRad;
    fx::write_sao_files(home, {sao});
    fx::Ppm ppm;
    ppm.number = 12;
    ppm.ra = ((5 * 60 + 55) * 60) * 1000 + 10305;    // 5h 55m 10.305s
    ppm.dec = -((7 * 3600 + 24 * 60) * 100 + 2543);  // -7 24' 25.43"
    ppm.pm_dec = -1234;                              // -1.234"/yr, 26 years to the chart's 2026.0
    fx::write_ppm_file(home, {ppm});

    double pos[2] = {0, 0};
    ASSERT_EQ(find_object_by_code(chart.get(), kSearchSao, "120000", pos), 0);
    EXPECT_LT(separation_arcsec(pos, sao.ra, sao.dec), 0.01);
    ASSERT_EQ(find_object_by_name(chart.get(), "SAO 120000", pos), 0);
    EXPECT_LT(separation_arcsec(pos, sao.ra, sao.dec), 0.01);
    EXPECT_NE(find_object_by_code(chart.get(), kSearchSao, "120001", pos), 0);

    ASSERT_EQ(find_object_by_name(chart.get(), "PPM 12", pos), 0);
    const double ra = (5 + 55 / 60.0 + 10.305 / 3600) * 15 * kDegToRad;
    const double dec = -(7 + 24 / 60.0 + 25.43 / 3600) * kDegToRad - 26 * 1.234 * kArcsecToRad;
    EXPECT_LT(separation_arcsec(pos, ra, dec), 0.01);
    EXPECT_NE(find_object_by_code(chart.get(), kSearchPpm, "13", pos), 0);
}

// The record's B1950 place (whole minutes) of M31, and its J2000 place (SIMBAD: 00h 42m 44.3s
// +41 16' 09"), which the B1950 minutes round off by up to half a minute of time and of arc.
TEST_F(CatalogueRecordSearch, AUgcNumberThroughItsB1950Record) {
    std::filesystem::create_directories(home / "galaxies" / "ugc");
    std::ofstream ugc(home / "galaxies" / "ugc" / "ugc.dat", std::ios::binary);
    for (int n = 1; n <= 455; ++n) {
        std::string line(81, ' ');
        const std::string number = std::to_string(n);
        line.replace(9 - number.size(), number.size(), number);
        if (n == 454) line.replace(11, 4, "0040").replace(17, 5, "+4100");
        ugc << line << "\r\n";
    }
    ugc.close();
    double pos[2] = {0, 0};
    ASSERT_EQ(find_object_by_name(chart.get(), "UGC 454", pos), 0);
    EXPECT_LT(separation_arcsec(pos, (42 / 60.0 + 44.3 / 3600) * 15 * kDegToRad, (41 + 16 / 60.0 + 9 / 3600.0) * kDegToRad), 20.0);
    EXPECT_NE(find_object_by_name(chart.get(), "UGC 500", pos), 0);
}

TEST_F(CatalogueRecordSearch, AGscDesignationWithoutATychoStarFindsTheGscStar) {
    SkyCorner corners[2];
    gsc_region_bounds(corners, 1);
    const int32_t ra = corners[0].ra + 1000, dec = corners[0].dec + 1000;
    fx::write_gsc_region(home, 1, 2,
                         {fx::gsc_entry(ra, dec, 1234, 25, 3, 0, 0, false),
                          fx::gsc_entry(ra + 500, dec + 200, 1500, 30, 4, 0, 0, false)},
                         {"05BB"});
    double pos[2] = {0, 0};
    ASSERT_EQ(find_object_by_name(chart.get(), "GSC 1-2", pos), 0);
    EXPECT_LT(separation_arcsec(pos, (ra + 500) * 1e-5 * kDegToRad, (dec + 200) * 1e-5 * kDegToRad), 0.01);
    EXPECT_NE(find_object_by_name(chart.get(), "GSC 1-3", pos), 0);
}
