// The PPM and SAO texts on fixture records: signed fields read as their values (a negative
// magnitude, declination or motion, a motion of zero), motions of a second of time a year or
// more, the errors grown from the position's epoch, the Durchmusterung and AGK names, the
// flags, the record look-up, and the other catalogues each text leads to, each once.
#include "info/ppm_remarks.h"
#include "info/remarks_positions.h"
#include "info/sao_remarks.h"

#include "catalogs/bright_star_records.h"
#include "catalogs/tests/fixtures/star_catalogue_fixtures.h"
#include "info/tests/star_catalogue_fixture.h"

#include <cmath>
#include <vector>
#include "ephemkit/constants.h"

namespace {

namespace fx = star_fixtures;
using PpmSaoRemarks = StarCatalogueRemarks;

// Milliarc-seconds a year in the packed SAO record's unit of 2^-31 radian a year.
int32_t sao_motion(double mas) {
    return static_cast<int32_t>(std::lround(mas / 1000.0 / kRadToArcsec * 2147483648.0));
}

} // namespace

TEST_F(PpmSaoRemarks, PpmFieldsReadAsTheirSignedValues) {
    fx::Ppm bright; // m = 15: half a magnitude brighter than 0
    bright.number = 12;
    bright.magnitude = 15;
    bright.ra = ((5 * 60 + 55) * 60) * 1000 + 10305;            // 5h 55m 10.305s
    bright.dec = -((7 * 3600 + 24 * 60) * 100 + 2543);          // -7 24' 25.43"
    bright.pm_ra = 12345;                                       // 1.2345 s/yr
    bright.pm_dec = -1234;                                      // -1.234 "/yr
    bright.spectral = "M2";
    bright.designation_bits = 1 | 4;                            // BD, southern zone
    bright.dm_zone = 7;
    bright.dm_number = 1055 + 13000;                            // component A
    bright.agk_zone = 7;
    bright.agk_number = 345;
    bright.agk_letter = 'b';
    bright.flags = 1 << 3 | 1 << 6;                             // H, Q
    bright.epoch = 9000;                                        // 1990.00: 36 years before the chart
    bright.position_error[0] = 24;                              // 0.24"
    bright.motion_error[0] = 50;                                // 5 mas/yr
    bright.motion_error[1] = 10;

    fx::Ppm still; // no motion at all, magnitude 0.0
    still.number = 13;
    still.magnitude = 20;
    still.dec = 50; // +0.50"

    fx::Ppm faint; // m = 5 is -1.5; a southern star's BD reads CD; an AGK zone beyond -9 is a Cape number
    faint.number = 181800;
    faint.magnitude = 5;
    faint.pm_ra = -3;
    faint.designation_bits = 1 | 4 | 8;
    faint.dm_zone = 33;
    faint.dm_number = 812;
    faint.agk_zone = 12;
    faint.agk_number = 4567;
    fx::write_ppm_file(home, {bright, still, faint});

    struct Case {
        long number;
        std::vector<const char*> lines, absent;
    } cases[] = {
        {12,
         {"^PPM^ 12\n", "Magnitude: -0.5\n", "RA (2000.0)  05h 55m 10.305s\n", "Dec (2000.0) -07 24' 25.43\"\n",
          "Proper motion in RA:  +1.2345s/yr\n", "Proper motion in Dec: -1.234\"/yr\n",
          "Mean place at the chart's epoch:\n", "Apparent place of date\n",
          // RA: hypot(36 x 0.5, 24) x 10 mas; Dec: 36 x 0.1 x 10 mas
          "Errors: RA 300, Dec 36 mas; motion 5, 1 mas/yr\n", "Spectral type: M2\n", "^BD^ -07  1055A\n",
          "^AGK^ +07 0345b\n", "PPM flag H:", "PPM flag P/Q:"},
         {"PPM flag C:", "PPM flag D:"}},
        {13,
         {"Magnitude: 0.0\n", "Dec (2000.0) +00 00'  0.50\"\n", "Proper motion in RA:  -0.0000s/yr\n",
          "Proper motion in Dec: -0.000\"/yr\n"},
         {"Mean place at the chart's epoch:", "Spectral type:", "^BD^", "^AGK^", "^CP^"}},
        {181800, {"Magnitude: -1.5\n", "Proper motion in RA:  -0.0003s/yr\n", "^CD^ -33   812 \n", "^CP^ -12  4567\n"},
         {"^BD^", "^AGK^"}},
    };
    for (const Case& c : cases) {
        const std::string text = text_of([&] { print_ppm_remarks(chart.get(), c.number); });
        for (const char* line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
        for (const char* line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    // A star without a record prints nothing, not even its heading.
    EXPECT_EQ(text_of([&] { print_ppm_remarks(chart.get(), 14); }), "");
}

TEST_F(PpmSaoRemarks, APpmStarLeadsToItsGscSaoAndDoubleStarEntriesEachOnce) {
    fx::Ppm star;
    star.number = 12;
    star.sao = 5000;
    star.gsc_region = 1;
    star.gsc_number = 1;
    star.gsc_distance = 100; // below the chart's 150
    fx::write_ppm_file(home, {star});
    fx::Sao sao;
    sao.number = 5000;
    sao.dec = 10 * kDegToRad;
    fx::write_sao_files(home, {sao});
    fx::write_number_index(home / "ppm" / "saoindex", {{5000, 12}}); // and back to the PPM star
    fx::write_ppm_wds_index(home, {{11, 4}, {12, 7}, {13, 9}});
    SkyCorner corners[2];
    gsc_region_bounds(corners, 1);
    fx::write_gsc_region(home, 1, 1, {fx::gsc_entry(corners[0].ra + 100, corners[0].dec + 100, 1200, 20, 3, 0, 0, false)},
                         {"+056"});

    std::string text = text_of([&] { print_ppm_remarks(chart.get(), 12); });
    EXPECT_TRUE(in_order_once(text, {"^PPM^ 12\n", "^GSC^ 1 1\n", "^SAO^ 5000\n"}));
    // The GSC text also settles the HD star it could have led to.
    EXPECT_EQ(chart->remarks_done, static_cast<unsigned>(kDonePpm | kDoneGsc | kDoneHd | kDoneWds | kDoneSao));

    // At the threshold the GSC star is too far; a star without an entry in the WDS index
    // leaves the double-star bit to others.
    chart->gsc_ppm = 100;
    fx::write_ppm_wds_index(home, {{11, 4}, {13, 9}});
    text = text_of([&] { print_ppm_remarks(chart.get(), 12); });
    EXPECT_EQ(text.find("^GSC^"), std::string::npos) << text;
    EXPECT_EQ(chart->remarks_done, static_cast<unsigned>(kDonePpm | kDoneSao));
}

TEST_F(PpmSaoRemarks, SaoFieldsMotionsAndTheCataloguesTheyLeadTo) {
    fx::Sao star;
    star.number = 5000;
    star.ra = 30 * kDegToRad;
    star.dec = 60 * kDegToRad;                      // cos = 0.5
    star.pm_ra = sao_motion(2000.0);          // 1000 mas/yr on the sky
    star.pm_dec = sao_motion(-1234.0);
    star.magnitude = 190;                     // -0.10
    star.spectral = "K5 ";
    star.dm_zone = -23;
    star.dm_number = 4321;
    fx::Sao plain;
    plain.number = 5001;
    fx::Sao hr5459; // the one star whose record cannot say it is HR 5459
    hr5459.number = 252838;
    fx::write_sao_files(home, {star, plain, hr5459});
    fx::write_number_index(home / "ppm" / "saoindex", {{5000, 12}});
    fx::write_number_index(home / "ppm" / "sao2wds.idx", {{5000, 3}});
    fx::Ppm ppm;
    ppm.number = 12;
    ppm.sao = 5000;
    fx::write_ppm_file(home, {ppm});

    std::string text = text_of([&] { print_sao_remarks(chart.get(), 5000); });
    for (const char* line : {"Magnitude: -0.10\n", "Spectral type: K5\n", "^DM^ -23 4321\n",
                             "Proper motion in RA:  +1.000\"/yr\n", "Proper motion in Dec: -1.234\"/yr\n",
                             "Total proper motion:  1.588\"/yr\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_TRUE(in_order_once(text, {"^SAO^ 5000\n", "^PPM^ 12\n"}));
    EXPECT_EQ(chart->remarks_done, static_cast<unsigned>(kDoneSao | kDoneWds | kDonePpm));

    // No links, no DM number, no Bright Star number: only the star's own lines.
    text = text_of([&] { print_sao_remarks(chart.get(), 5001); });
    EXPECT_EQ(text.find("^DM^"), std::string::npos) << text;
    EXPECT_NE(text.find("Magnitude: 0.00\n"), std::string::npos) << text;
    EXPECT_EQ(chart->remarks_done, static_cast<unsigned>(kDoneSao));
    // SAO 252838 is HR 5459, whose Bright Star text follows the SAO data (and does not lead
    // back to the SAO text).
    BrightStarRecord alpha_centauri{};
    alpha_centauri.hr = 5459;
    alpha_centauri.sao = 252838;
    alpha_centauri.hd = 128620;
    write("bsc/compbsc4.dat", fixtures::bright_star_file({alpha_centauri}));
    text = text_of([&] { print_sao_remarks(chart.get(), 252838); });
    EXPECT_TRUE(in_order_once(text, {"^SAO^ 252838\n", "^HR^ #5459"}));
    // Without the catalogue a star keeps its heading only.
    std::filesystem::remove_all(home / "sao");
    forget_sao_record();
    text = text_of([&] { print_sao_remarks(chart.get(), 5000); });
    EXPECT_NE(text.find("^SAO^ 5000\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Magnitude"), std::string::npos) << text;
}

TEST_F(PpmSaoRemarks, SaoRecordsAreLookedUpInRangeAndTheLastOneIsKept) {
    fx::Sao star;
    star.number = 7;
    star.magnitude = 650 + 200;
    fx::write_sao_files(home, {star});
    SaoRecord r{};
    for (long n : {0L, -3L, 258998L}) EXPECT_EQ(lookup_sao_record(n, &r), -1) << n;
    ASSERT_EQ(lookup_sao_record(7, &r), 0);
    EXPECT_EQ(r.magnitude, 850);
    EXPECT_EQ(lookup_sao_record(8, &r), -1); // beyond the index
    ASSERT_EQ(lookup_sao_record(7, &r), 0);
    std::filesystem::remove_all(home / "sao");
    r = SaoRecord{};
    ASSERT_EQ(lookup_sao_record(7, &r), 0); // the kept record, without the files
    EXPECT_EQ(r.magnitude, 850);
    forget_sao_record();
    EXPECT_EQ(lookup_sao_record(7, &r), -1);
}

TEST_F(PpmSaoRemarks, OffsetPositionMotionsAreSignedWholesAndThousandths) {
    struct Case {
        double pm_ra, pm_dec;
        const char *ra, *dec, *total;
    } cases[] = {
        {-1234.4, 0.0, "-1.234", "-0.000", "1.234"}, // a motion of zero counts with the negative ones
        {999.6, 5.0, "+1.000", "+0.005", "1.000"},
        {-0.4, 12345.0, "-0.000", "+12.345", "12.345"},
    };
    const double position[2] = {-30 * kDegToRad, 10 * kDegToRad};
    for (const Case& c : cases) {
        const std::string text = text_of([&] { print_offset_position(chart.get(), position, c.pm_ra, c.pm_dec); });
        EXPECT_NE(text.find(std::string("Proper motion in RA:  ") + c.ra + "\"/yr\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Proper motion in Dec: ") + c.dec + "\"/yr\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Total proper motion:  ") + c.total + "\"/yr\n"), std::string::npos) << text;
    }
}
