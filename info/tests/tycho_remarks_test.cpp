// The Tycho star's text on small fixture files: the ACT motion found by region and number
// (its dec sign in the error word, the region's run ended by the next region's index) moving
// the found object's position, the fields of the older data editions taken from the file kept
// beside their records, the errors of the later editions, and the colour fit's range.
#include "info/tycho_remarks.h"

#include "catalogs/block_files.h"
#include "catalogs/hipparcos_records.h"
#include "catalogs/star_records.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "info/tests/info_fixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

namespace fs = std::filesystem;

void put16(std::string& b, int v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, uint32_t v) {
    put16(b, static_cast<int>(v & 0xFFFF));
    put16(b, static_cast<int>(v >> 16));
}

// A file of per-region record runs: the first index of every region (and one past the last)
// as 32-bit words, then the records. `records` holds (region, record bytes), by region.
std::string region_file(const std::vector<std::pair<int, std::string>>& records) {
    std::string index, body;
    uint32_t count = 0;
    size_t next = 0;
    for (int region = 1; region <= 9538; ++region) {
        put32(index, count);
        while (next < records.size() && records[next].first == region) {
            body += records[next++].second;
            ++count;
        }
    }
    return index + body;
}

// An ACT record: the packed motion pair and the two error words.
std::string act_record(int number, int ra_motion, int dec_motion, int ra_error, int dec_error) {
    std::string r;
    put16(r, number);
    put32(r, static_cast<uint32_t>(std::abs(dec_motion)) * 101000u + static_cast<uint32_t>(ra_motion + 44764));
    put16(r, ra_error);
    put16(r, dec_error | (dec_motion < 0 ? 0x4000 : 0));
    return r;
}

std::string extension_record(int number, int parallax, int parallax_error, int bt, int vt, int pm_errors) {
    std::string r;
    put16(r, number);
    for (int v : {parallax, parallax_error, 20, 30, bt, vt}) put16(r, v);
    r += static_cast<char>(pm_errors);
    r += static_cast<char>(pm_errors);
    return r;
}

class TychoRemarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        open_gsc_index(1);  // the edition comes from the engine, not from an index left open
        saved_edition = engine_state.data_edition;
        saved_known = engine_state.data_edition_known;
        engine_state.data_edition_known = true;
        engine_state.data_edition = 8;
        chart = std::make_unique<ChartState>();
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        chart->chart_jd = 2451545.0 + 26.0 * 365.25;  // 2026.0
        const fs::path strings = fs::path(PORLA_DATA_DIR) / "text" / "strings.dat";
        if (fs::exists(strings)) fs::copy_file(strings, home / "text" / "strings.dat");
        get_text_string(-1);
    }
    void TearDown() override {
        engine_state.data_edition = saved_edition;
        engine_state.data_edition_known = saved_known;
        InfoFolder::TearDown();
        get_text_string(-1);
    }
    // A picked star TYC 129 1873 at RA 80, dec +30 degrees.
    TychoStar star() const {
        TychoStar s{};
        s.region = 129;
        s.number = 1873;
        s.ra = 800000000u;
        s.dec = 1200000000u;
        s.pm_ra = 1000;  // 10 mas/yr
        s.pm_dec = -500;
        s.magnitude = 6000;
        return s;
    }
    std::string remarks_of(const TychoStar& s) {
        FoundObject& f = chart->found;
        f = FoundObject{};
        f.kind = 10012;
        f.ra = -80.0 * kDegToRad;
        f.dec = 30.0 * kDegToRad;
        f.extra[0] = s.region;
        f.extra[1] = s.number;
        std::memcpy(f.text, &s, sizeof s);
        collect();
        print_tycho_remarks(chart.get());
        return collected();
    }
    static bool has(const std::string& text, const std::string& line) {
        return text.find(line) != std::string::npos;
    }
    std::unique_ptr<ChartState> chart;
    int saved_edition = 0;
    bool saved_known = false;
};

}  // namespace

TEST_F(TychoRemarks, TheActMotionMovesTheFoundObjectToTheChartsYear) {
    // Region 129 holds another star and then ours; region 130 holds a star of our number that
    // must not be taken for it.
    write("act.dat", region_file({{129, act_record(77, 5, 5, 1, 1)},
                                  {129, act_record(1873, 2000, -1234, 150, 80)},
                                  {130, act_record(1874, 9, 9, 1, 1)},
                                  {130, act_record(1873, 9, 9, 1, 1)}}));
    const std::string text = remarks_of(star());
    // 0.02 s/yr x 15 x cos 30 = 259.81 mas/yr on the sky; -0.1234"/yr.
    EXPECT_TRUE(has(text, "ACT proper motion")) << text;
    EXPECT_TRUE(has(text, "Proper motion in RA (on the sky): 259.81 +/- 1.50 mas/yr\n")) << text;
    EXPECT_TRUE(has(text, "Proper motion in declination: -123.40 +/- 0.80 mas/yr\n")) << text;
    // 26 years from the catalogue epoch 2000: 6.755" east on the sky, 3.208" south.
    EXPECT_NEAR(-chart->found.ra, 80.0 * kDegToRad + 0.2598076 * 26.0 * kArcsecToRad / std::cos(30.0 * kDegToRad), 0.002 * kArcsecToRad);
    EXPECT_NEAR(chart->found.dec, 30.0 * kDegToRad - 0.1234 * 26.0 * kArcsecToRad, 0.002 * kArcsecToRad);

    // A star of another number in the region, or of a region without records, has no ACT
    // motion and keeps the layer's position; so does every star without the file.
    for (int number : {1875, 1874}) {
        TychoStar other = star();
        other.number = static_cast<int16_t>(number);
        const std::string t = remarks_of(other);
        EXPECT_FALSE(has(t, "ACT")) << number << t;
        EXPECT_DOUBLE_EQ(chart->found.ra, -80.0 * kDegToRad) << number;
    }
    double out[4];
    EXPECT_EQ(lookup_act_record(131, 1873, out), -2);
    fs::remove(home / "act.dat");
    EXPECT_EQ(lookup_act_record(129, 1873, out), -1);
    EXPECT_FALSE(has(remarks_of(star()), "ACT"));
}

TEST_F(TychoRemarks, OlderEditionsTakeParallaxAndBandsFromTheFileBesideTheRecords) {
    engine_state.data_edition = 6;
    write("hipp/tyc_ext.dat", region_file({{128, extension_record(1873, 99, 1, 9000, 9000, 9)},
                                           {129, extension_record(1872, 99, 1, 9000, 9000, 9)},
                                           {129, extension_record(1873, 10, 1, 1300, 1200, 2)}}));
    const std::string text = remarks_of(star());
    for (const char* line : {"Parallax: 10 +/- 1 mas\n", "BT: 1.300\n", "VT: 1.200\n", "Colour BT-VT: 0.100\n",
                             "Distance: 100", "Proper motion in RA (on the sky): 10.00 +/- 2.00 mas/yr\n"})
        EXPECT_TRUE(has(text, line)) << line << " in\n" << text;
    // The errors of the position grow from the catalogue epoch 1991.25 by 2 mas/yr: at
    // 2026.0, sqrt((2 x 34.75)^2 + 20^2) = 72 and sqrt(69.5^2 + 30^2) = 76 mas.
    EXPECT_TRUE(has(text, "72, Dec 76 mas; motion 2, 2 mas/yr")) << text;

    // Without its record the star shows what its own record holds: no bands, no parallax.
    TychoStar other = star();
    other.number = 1874;
    const std::string bare = remarks_of(other);
    EXPECT_FALSE(has(bare, "BT:")) << bare;
    EXPECT_FALSE(has(bare, "Parallax:")) << bare;
    // From the seventh edition the records hold the fields and the file is not read.
    engine_state.data_edition = 7;
    EXPECT_FALSE(has(remarks_of(star()), "Parallax:"));
}

TEST_F(TychoRemarks, ErrorsOfTheBandsFromTheEighthEdition) {
    TychoStar s = star();
    s.parallax = 20;
    s.parallax_error = 2;
    s.bt = 1500;
    s.vt = 1000;
    s.bt_error = 30;
    s.vt_error = 40;
    struct Case {
        int edition;
        bool errors;
    } cases[] = {{7, false}, {8, true}, {9, true}};
    for (const Case& c : cases) {
        engine_state.data_edition = c.edition;
        const std::string text = remarks_of(s);
        // BT - VT of two bands measured apart: sqrt(30^2 + 40^2) = 50 mmag.
        EXPECT_EQ(has(text, "Colour BT-VT: 0.500 +/- 0.050\n"), c.errors) << c.edition << text;
        EXPECT_EQ(has(text, "BT: 1.500 +/- 0.030\n"), c.errors) << c.edition << text;
        EXPECT_EQ(has(text, "Colour BT-VT: 0.500\n"), !c.errors) << c.edition << text;
        EXPECT_TRUE(has(text, "Distance: 50")) << c.edition << text;
    }
}

TEST_F(TychoRemarks, TheColourFitGivesNoVOutsideItsRange) {
    chart->catalogue_bits |= kCatalogueTychoFitColour;  // V from the fit's B - V
    struct Case {
        int bt;
        bool v;
    } cases[] = {{700, false}, {1000 + 1900, false}, {1000 + 500, true}, {1000 - 150, true}};
    for (const Case& c : cases) {
        TychoStar s = star();
        s.vt = 1000;
        s.bt = static_cast<int16_t>(c.bt);
        const std::string text = remarks_of(s);
        EXPECT_EQ(has(text, "\nV: "), c.v) << c.bt << text;
        // Without a useful parallax the Johnson heading comes only with a V.
        EXPECT_EQ(has(text, "Johnson"), c.v) << c.bt << text;
    }
    // x = 0.5: B - V = 0.85 x 0.5 + 0.046 = 0.471, V = VT - 0.090 / 0.850 x 0.471 = 0.950.
    TychoStar s = star();
    s.vt = 1000;
    s.bt = 1500;
    EXPECT_TRUE(has(remarks_of(s), "\nV: 0.950 +/- 0.000\n"));
}

TEST(CombineErrors, PerAxisWithItsOwnSpanOrCopied) {
    const double values[2] = {3.0, 5.0};
    const double errors[2] = {0.4, 1.2};
    double out[2];
    combine_errors(out, values, errors, 10.0, 10.0);
    EXPECT_DOUBLE_EQ(out[0], 5.0);   // 4 and 3
    EXPECT_DOUBLE_EQ(out[1], 13.0);  // 12 and 5
    combine_errors(out, values, errors, 0.0, 10.0);
    EXPECT_DOUBLE_EQ(out[0], 3.0);
    EXPECT_DOUBLE_EQ(out[1], 13.0);
    combine_errors(out, values, nullptr, 10.0, 10.0);
    EXPECT_DOUBLE_EQ(out[0], 3.0);
    EXPECT_DOUBLE_EQ(out[1], 5.0);
}
