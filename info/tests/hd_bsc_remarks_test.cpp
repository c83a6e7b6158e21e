// Bright Star, HD and HDE remarks and the HR and HD search codes on small fixtures: a Bright
// Star text leads to the star's HD and SAO remarks once each, negative magnitudes, the notes
// file found from its offset table or, when the offsets do not fit the copy, by a scan, data
// text through the mark-up filter, the HD magnitudes and spectral classification, the HDE
// line, and the epochs of the HD positions in the search.
#include "catalogs/bright_star_records.h"
#include "catalogs/hd_records.h"
#include "catalogs/tests/fixtures/star_catalogue_fixtures.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/crunch.h"
#include "engine/core/markup_data.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "info/bright_star_remarks.h"
#include "engine/core/canned_templates.h"
#include "info/hd_remarks.h"
#include "info/object_search.h"
#include "info/tests/info_fixture.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace {

using fixtures::HdeStar;
using fixtures::HdStar;

// The true right ascension of an engine pair within 0..2 pi.
double right_ascension(const double position[2]) {
    const double ra = std::fmod(-position[0], 2 * kPi);
    return ra < 0 ? ra + 2 * kPi : ra;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

BrightStarRecord sirius() {
    BrightStarRecord s{};
    s.hr = 2491;
    s.hd = 48915;
    s.sao = 151881;
    s.dm_number = 1591;
    s.dm_zone_code = -16;  // CD -16
    s.ra = 6 * 36000 + 45 * 600 + 89;
    s.dec = -(16 * 3600 + 42 * 60 + 58);
    s.magnitude = -146;
    s.pm_ra = -546;
    s.pm_dec = -1223;
    s.parallax = 375;
    s.parallax_flag = ' ';
    std::snprintf(s.name, sizeof s.name, "9Alp CMa");
    std::snprintf(s.variable, sizeof s.variable, "alf CMa");
    return s;
}

class StarRemarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        forget_missing_template_files();
        forget_hd_files();
        saved_edition = engine_state.data_edition;
        engine_state.data_edition = 8;
        chart = std::make_unique<ChartState>();
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        chart->chart_jd = 2451545.0;
        const std::filesystem::path strings = std::filesystem::path(PORLA_DATA_DIR) / "text" / "strings.dat";
        if (std::filesystem::exists(strings)) std::filesystem::copy_file(strings, home / "text" / "strings.dat");
        get_text_string(-1);
    }
    void TearDown() override {
        engine_state.data_edition = saved_edition;
        forget_hd_files();
        InfoFolder::TearDown();
        forget_missing_template_files();
        get_text_string(-1);
    }
    std::string bsc_text(long n) {
        chart->remarks_done = 0;
        collect();
        print_bsc_remarks(chart.get(), n);
        return collected();
    }
    std::string hd_text(long n) {
        chart->remarks_done = 0;
        collect();
        print_hd_remarks(chart.get(), n);
        return collected();
    }
    std::unique_ptr<ChartState> chart;
    int saved_edition = 0;
};

TEST_F(StarRemarks, ABrightStarLeadsToItsHdAndSaoRemarksOnceEach) {
    write("bsc/compbsc4.dat", fixtures::bright_star_file({sirius()}));
    HdStar hd{48915};
    hd.dm = "BD-16 1591";
    write("hd/hd.fit", fixtures::hd_table({hd}, 48915));
    write("bsc/rem.txt", "~HR 2490\r\nnot this one\r\n~HR 2491\r\nThe Dog Star.\r\n~HR 2492\r\nnor this\r\n");
    const std::string text = bsc_text(2491);
    const size_t bsc = text.find("Bright Star Catalogue:\n");
    ASSERT_NE(bsc, std::string::npos) << text;
    for (const char* line : {"Magnitude: -1.46\n", "^CD^ -16 1591\n", "Name: 9Alp CMa\n",
                             "^HR^ #2491   ^SAO^ #151881   ^HD^ #48915\n", "^parallax^  +375\n",
                             "The Dog Star.\n", "Variable star alf CMa\n"})
        EXPECT_EQ(count(text, line), 1u) << line << " in\n" << text;
    EXPECT_EQ(text.find("not this one"), std::string::npos);
    EXPECT_EQ(text.find("nor this"), std::string::npos);
    // After its own data: the HD remarks and then the SAO remarks, each once.
    const size_t hd_at = text.find("Henry Draper Catalogue:\n");
    ASSERT_NE(hd_at, std::string::npos) << text;
    EXPECT_GT(hd_at, text.find("The Dog Star."));
    EXPECT_EQ(count(text, "Henry Draper Catalogue:"), 1u);
    EXPECT_EQ(count(text, "^HD^ 48915\n"), 1u) << text;
    EXPECT_NE(text.find("151881", hd_at), std::string::npos) << text;
    EXPECT_TRUE(chart->remarks_done & kDoneSao);
    EXPECT_TRUE(chart->remarks_done & kDoneGcvs);  // the variable-star field led to its GCVS remarks
    // Within the same text nothing is printed again.
    collect();
    print_bsc_remarks(chart.get(), 2491);
    print_hd_remarks(chart.get(), 48915);
    EXPECT_EQ(collected(), "");
}

TEST_F(StarRemarks, MagnitudesAndZonesKeepTheirSigns) {
    struct Case {
        int magnitude, zone_code;
        const char* magnitude_line;
        const char* dm_line;
    } cases[] = {{-146, -16, "Magnitude: -1.46\n", "^CD^ -16 1591\n"},
                 {-5, 27, "Magnitude: -0.05\n", "^BD^ +7 1591\n"},
                 {5, 19, "Magnitude: 0.05\n", "^BD^ -1 1591\n"},
                 {45, 20, "Magnitude: 0.45\n", "^BD^ +0 1591\n"},
                 {600, -60, "Magnitude: 6.00\n", "^CP^ -40 1591\n"}};
    for (const Case& c : cases) {
        BrightStarRecord s = sirius();
        s.magnitude = static_cast<int16_t>(c.magnitude);
        s.dm_zone_code = static_cast<int8_t>(c.zone_code);
        s.hd = s.sao = 0;
        s.variable[0] = 0;
        write("bsc/compbsc4.dat", fixtures::bright_star_file({s}));
        const std::string text = bsc_text(2491);
        EXPECT_NE(text.find(c.magnitude_line), std::string::npos) << c.magnitude << "\n" << text;
        EXPECT_NE(text.find(c.dm_line), std::string::npos) << c.zone_code << "\n" << text;
    }
}

TEST_F(StarRemarks, NotesAreFoundWhereverTheCopyPutsThem) {
    const std::vector<long> offsets = {0, 33526, 68177};
    std::map<long, std::vector<std::string>> notes = {
        {12, {"note of 12"}},
        {499, {"note of 499"}},
        {500, {"note of 500", "a ^link^ in the data"}},
        {505, {"note of 505"}},
        {700, {"note of 700"}},
    };
    for (long n = 510; n < 600; ++n) notes[n] = {"note of " + std::to_string(n) + " with some words to fill the line"};
    const std::string published = fixtures::bright_star_notes(notes, offsets, 2);
    ASSERT_EQ(published.substr(33526, 9), "~HR 500\r\n");
    // A copy whose offsets are the table's; the same with LF line ends (the table's offsets
    // then land inside other stars' notes); a copy in which the offset of the stars from 500
    // lands on a later star.
    std::string later = "~HR 12\r\nnote of 12\r\n~HR 505\r\nnote of 505\r\n~HR 600\r\n";
    while (later.size() < 33526 - 62) later += std::string(60, 'x') + "\r\n";
    later += std::string(33526 - later.size() - 2, 'x') + "\r\n";
    later += "~HR 700\r\nnote of 700\r\n";
    ASSERT_EQ(later.substr(33526, 7), "~HR 700");
    struct Case {
        const char* name;
        std::string file;
        long n;
        std::string expected;
    } cases[] = {
        {"published", published, 500, "note of 500\na \x1elink\x1e in the data\n"},
        {"published", published, 12, "note of 12\n"},
        {"LF copy", fixtures::lf_copy(published), 500, "note of 500\na \x1elink\x1e in the data\n"},
        {"LF copy", fixtures::lf_copy(published), 505, "note of 505\n"},
        {"LF copy", fixtures::lf_copy(published), 700, "note of 700\n"},
        {"offset on a later star", later, 505, "note of 505\n"},
        {"offset on a later star", later, 700, "note of 700\n"},
    };
    for (const Case& c : cases) {
        write("bsc/rem.txt", c.file);
        collect();
        print_bsc_notes(c.n, remarks_stream());
        EXPECT_EQ(collected(), c.expected) << c.name << " HR " << c.n;
    }
}

TEST_F(StarRemarks, HdMagnitudesSpectralTypeAndClassification) {
    HdStar plain{3};
    plain.dm = "BD+07 1055";
    plain.inferred = '1';
    plain.visual = " 8.41";
    plain.photographic = " 9.12";
    plain.type = "K0";
    HdStar coded{5};
    coded.visual = "3    ";  // a remark code in place of the magnitudes
    write("hd/hd.fit", fixtures::hd_table({plain, coded}, 5));
    // The Michigan volume 2, line 1 with note 1.
    const uint8_t index[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x40, 1, 0};
    write("hd/mhd.idx", std::string(reinterpret_cast<const char*>(index), sizeof index));
    const std::vector<uint8_t> volume = build_crunched_file({"     3 K0 III"});
    write("hd/mhd2a.dat", std::string(volume.begin(), volume.end()));
    const std::string note = "Spectrum composite; the companion is an early A star seen as a faint "
                             "second set of lines in the blue^part.";
    const std::vector<uint8_t> notes = build_crunched_file({note});
    write("hd/mhd2b.dat", std::string(notes.begin(), notes.end()));

    std::string text = hd_text(3);
    for (const char* line : {"Henry Draper Catalogue:\n^HD^ 3\n^BD^ +07 1055\n", "Photovisual magnitude: 8.41\n  (inferred",
                             "Photographic magnitude: 9.12\n  (inferred", "Spectral type: K0\n",
                             "Michigan spectral classification:\nSpectral type: K0 III\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // The note in lines of at most 50 characters, broken at blanks, its data text filtered.
    const size_t at = text.find("Spectrum composite");
    ASSERT_NE(at, std::string::npos) << text;
    std::string joined;
    for (size_t from = at; from < text.size();) {
        const size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end - from);
        EXPECT_LE(line.size(), 50u) << line;
        joined += (joined.empty() ? "" : " ") + line;
        from = end + 1;
    }
    EXPECT_EQ(joined, markup_data(note.c_str()));

    text = hd_text(5);
    EXPECT_NE(text.find("Magnitudes: the light of this star and the entry before together\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("magnitude:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Michigan"), std::string::npos) << text;
}

TEST_F(StarRemarks, HdeLineWithMotionAndTheChartsEquinox) {
    HdeStar star{272152};
    star.motion_mark = 'T';
    star.pm_ra = -12;
    star.pm_dec = 0;
    write("hd/hde.dat", fixtures::hde_file({HdeStar{272151}, star}));
    chart->epoch = 1950.0;
    chart->epoch_letter = 'B';
    std::string text = hd_text(272152);
    for (const char* line : {"Henry Draper Catalogue:\n^HD^ 272152\n", "Spectral type: B8\n", "Photovisual magnitude: 9.80\n",
                             "Proper motion in RA:  -0.012\"/yr\n", "Proper motion in Dec: -0.000\"/yr\n",
                             "Mean place at the chart's epoch:\n", "Apparent place of date\n",
                             "Position at the equinox B1950.0:\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // Through the GSC cross index a record index names the star: its own number is shown.
    text = hd_text(1000000 + 1);
    EXPECT_NE(text.find("^HD^ 272152\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("1000001"), std::string::npos) << text;
    chart->epoch = 2000.0;
    chart->epoch_letter = 'J';
    text = hd_text(272151);
    EXPECT_EQ(text.find("equinox"), std::string::npos) << text;
    EXPECT_EQ(text.find("Proper motion"), std::string::npos) << text;
}

TEST_F(StarRemarks, SearchCodesReadTheCatalogues) {
    BrightStarRecord withdrawn{};
    withdrawn.hr = 92;
    write("bsc/compbsc4.dat", fixtures::bright_star_file({sirius(), withdrawn}));
    double position[2];
    ASSERT_EQ(find_object_by_code(nullptr, kSearchHr, "2491", position), 0);
    EXPECT_NEAR(right_ascension(position), (6 + 45 / 60.0 + 8.9 / 3600) * 15 * kDegToRad, 1e-9);
    EXPECT_NEAR(position[1], -(16 + 42 / 60.0 + 58 / 3600.0) * kDegToRad, 1e-9);
    EXPECT_NE(find_object_by_code(nullptr, kSearchHr, "92", position), 0);

    // HD 272150 is given for B1900 and precessed; HDE 272151 is already of J2000. Both at
    // 0h +0 in their records: a century of precession moves the first by about 5m 7s in RA
    // and 33' 24" north.
    HdStar last{272150};
    last.ra_hours = "00";
    last.ra_tenths = "000";
    last.dec_degrees = "00";
    last.dec_minutes = "00";
    write("hd/hd.fit", fixtures::hd_table({last}, 272150));
    HdeStar first{272151};
    first.ra_hours = first.ra_minutes = first.ra_seconds = first.ra_hundredths = "00";
    first.sign = "+";
    first.dec_degrees = first.dec_minutes = first.dec_seconds = "00";
    first.dec_tenths = "0";
    write("hd/hde.dat", fixtures::hde_file({first}));
    ASSERT_EQ(find_object_by_code(nullptr, kSearchHd, "272150", position), 0);
    EXPECT_NEAR(right_ascension(position) / (15 * kArcsecToRad), 307.4, 3.0);
    EXPECT_NEAR(position[1] / kArcsecToRad, 2004, 20);
    ASSERT_EQ(find_object_by_code(nullptr, kSearchHd, "272151", position), 0);
    EXPECT_NEAR(std::sin(position[0]), 0.0, 1e-12);
    EXPECT_NEAR(position[1], 0.0, 1e-12);
    EXPECT_NE(find_object_by_code(nullptr, kSearchHd, "359084", position), 0);
}

}  // namespace
