// HD, HDE and Bright Star records on small fixtures in the readers' layouts: the HD table
// and its block-file fall-back, the HDE columns and line ends, the HDE search through gaps
// (and its end when it comes back to a record already read), the Bright Star records.
#include "catalogs/bright_star_records.h"
#include "catalogs/hd_records.h"
#include "catalogs/tests/fixtures/star_catalogue_fixtures.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace {

class StarRecords : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        forget_hd_files();
    }
    void TearDown() override {
        forget_hd_files();
        WorkFolderTest::TearDown();
    }
};

using fixtures::HdeStar;
using fixtures::HdStar;

TEST_F(StarRecords, HdStarsComeFromTheTableAndFromTheBlockFileOnceTheTableFails) {
    HdStar a{3};
    a.ra_hours = "05";
    a.ra_tenths = "497";  // 5h 49.7m
    a.sign = "-";
    a.dec_degrees = "07";
    a.dec_minutes = "23";
    HdStar b{5};
    b.dm = "CD-23 4567";
    HdStar a_small = a;
    a_small.dm = "BD+01 1";  // the block file's copy is told apart by its designation
    HdStar c{9};
    c.dm = "CP-60 12";
    write_file("hd/hd.fit", fixtures::hd_table({a, b}, 6));
    write_file("hd/hd_small.rai", fixtures::hd_block_file({a_small, b, c}, 10));

    char record[kHdeRecordLength + 1];
    double position[2];
    ASSERT_EQ(lookup_hd_record(record, 3, position), 0);
    EXPECT_EQ(std::string(record, 18), "     3BD+07 1055  ");
    EXPECT_NEAR(-position[0], (5 + 49.7 / 60) * 15 * kDegToRad, 1e-12);
    EXPECT_NEAR(position[1], -(7 + 23.0 / 60) * kDegToRad, 1e-12);
    // HD 9 lies beyond the table: the block file answers, and from then on every star.
    ASSERT_EQ(lookup_hd_record(record, 9, position), 0);
    EXPECT_EQ(std::string(record + 6, 8), "CP-60 12");
    ASSERT_EQ(lookup_hd_record(record, 3, position), 0);
    EXPECT_EQ(std::string(record + 6, 7), "BD+01 1");
    EXPECT_EQ(lookup_hd_record(record, 11, position), -1);
    EXPECT_EQ(lookup_hd_record(record, 0, position), -1);

    // Without the table the block file serves from the start, also under its ".dat" name.
    forget_hd_files();
    std::filesystem::remove(folder / "hd/hd.fit");
    std::filesystem::rename(folder / "hd/hd_small.rai", folder / "hd/hd_small.dat");
    ASSERT_EQ(lookup_hd_record(nullptr, 5, position), 0);
    ASSERT_EQ(lookup_hd_record(record, 3, position), 0);
    EXPECT_EQ(std::string(record + 6, 7), "BD+01 1");
    forget_hd_files();
    std::filesystem::remove(folder / "hd/hd_small.dat");
    EXPECT_EQ(lookup_hd_record(record, 3, position), -2);
}

TEST_F(StarRecords, HdeColumnsAndLineEnds) {
    HdeStar s{300000};  // 01h 23m 45.67s -12 34' 56.7"
    HdeStar north{300001};
    north.sign = "+";
    north.ra_hours = "23";
    north.ra_minutes = "05";
    north.ra_seconds = "09";
    north.ra_hundredths = "01";
    const double ra = ((1 * 60 + 23) * 60 + 45.67) * 15 * kArcsecToRad;
    const double dec = -((12 * 60 + 34) * 60 + 56.7) * kArcsecToRad;
    const double ra_north = ((23 * 60 + 5) * 60 + 9.01) * 15 * kArcsecToRad;
    for (const char* end : {"\r\n", "\n"}) {
        forget_hd_files();
        write_file("hd/hde.dat", fixtures::hde_file({s, north}, end));
        char record[kHdeRecordLength + 1];
        double position[2];
        ASSERT_EQ(lookup_hd_record(record, 300000, position), 0) << end;
        EXPECT_NEAR(-position[0], ra, 1e-12);
        EXPECT_NEAR(position[1], dec, 1e-12);
        EXPECT_EQ(std::string(record).size(), 59u);
        ASSERT_EQ(lookup_hd_record(record, 300001, position), 0) << end;
        EXPECT_NEAR(-position[0], ra_north, 1e-12);
        EXPECT_NEAR(position[1], -dec, 1e-12);
    }
}

TEST_F(StarRecords, HdeSearchWalksThroughGapsAndEndsWhereItWasBefore) {
    // Numbers with a gap: 272151..272160, then 272170..272179.
    std::vector<HdeStar> stars;
    for (long n = 272151; n <= 272160; ++n) stars.push_back(HdeStar{n});
    for (long n = 272170; n <= 272179; ++n) stars.push_back(HdeStar{n});
    write_file("hd/hde.dat", fixtures::hde_file(stars));
    char record[kHdeRecordLength + 1];
    for (long n : {272151L, 272160L, 272170L, 272175L, 272179L}) {
        ASSERT_EQ(lookup_hde_record(n, record), 0) << n;
        EXPECT_EQ(std::atol(record), n);
    }
    // 272165 would be record 14, which holds 272174: back 9 to record 5 (272156), on 9 to
    // record 14 again: not in the file.
    EXPECT_EQ(lookup_hde_record(272165, record), -1);
    EXPECT_EQ(lookup_hde_record(272180, record), -1);  // beyond the last record
    // A record index reads that record.
    ASSERT_EQ(lookup_hde_record(1000000 + 12, record), 0);
    EXPECT_EQ(std::atol(record), 272172);
    EXPECT_EQ(lookup_hde_record(1000000 + 20, record), -1);
    for (long n : {272150L, 359084L}) EXPECT_EQ(lookup_hde_record(n, record), -1) << n;
    forget_hd_files();
    std::filesystem::remove(folder / "hd/hde.dat");
    EXPECT_EQ(lookup_hde_record(272151, record), -2);
}

TEST_F(StarRecords, BrightStarRecordsByNumber) {
    BrightStarRecord sirius{};
    sirius.hr = 2491;
    sirius.hd = 48915;
    sirius.sao = 151881;
    sirius.ra = 6 * 36000 + 45 * 600 + 89;
    sirius.dec = -(16 * 3600 + 42 * 60 + 58);
    sirius.magnitude = -146;
    std::snprintf(sirius.name, sizeof sirius.name, "9Alp CMa");
    std::snprintf(sirius.variable, sizeof sirius.variable, "alf CMa");
    write_file("bsc/compbsc4.dat", fixtures::bright_star_file({sirius}));
    BrightStarRecord s;
    ASSERT_EQ(read_bright_star_record(2491, &s), 0);
    EXPECT_EQ(s.hd, 48915);
    EXPECT_EQ(s.sao, 151881);
    EXPECT_EQ(s.magnitude, -146);
    EXPECT_STREQ(s.name, "9Alp CMa");
    EXPECT_STREQ(s.variable, "alf CMa");
    double position[2];
    bright_star_position(s, position);
    EXPECT_NEAR(-position[0], (6 + 45 / 60.0 + 8.9 / 3600) * 15 * kDegToRad, 1e-12);
    EXPECT_NEAR(position[1], -(16 + 42 / 60.0 + 58 / 3600.0) * kDegToRad, 1e-12);
    ASSERT_EQ(read_bright_star_record(1, &s), 0);  // an empty record before it
    EXPECT_EQ(s.ra, 0);
    EXPECT_EQ(read_bright_star_record(2492, &s), -1);
    EXPECT_EQ(read_bright_star_record(0, &s), -1);
    std::filesystem::remove(folder / "bsc/compbsc4.dat");
    EXPECT_EQ(read_bright_star_record(2491, &s), -2);
}

}  // namespace
