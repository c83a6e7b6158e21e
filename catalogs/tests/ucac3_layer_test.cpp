// The compressed UCAC3 form: columns written by hand from the layout, damaged columns and
// blocks refused, and the layer on zone files from the writer: places with proper motion
// against ERFA, the two record sets, level-1 numbers, and the look-up by number.
#include "catalogs/ucac3_layer.h"

#include <algorithm>
#include "catalogs/ucac3_writer.h"
#include "catalogs/block_file_writer.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/draw_test_util.h"
#include "platform/paths.h"
#include "engine/testing/work_folder_fixture.h"

#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace fs = std::filesystem;

namespace {

// One milliarcsecond in radians: a degree holds 3600 arcseconds, so 3,600,000 mas.
constexpr double MAS = kDegToRad / 3600000.0;

// Builds a column from int literals; each is cut to its low byte, so only 0 to 255 comes through
// unchanged.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Each column opens with a range count (0 for plain) and a little-endian 32-bit value count. A
// plain column then holds 32-bit values. Otherwise come low/high pairs with the high end
// exclusive, a 4-bit range selector per value with the low nibble first, and a bit stream padded
// to 32-bit words. In "straddle", selector byte 0x10 sends value 0 to range 0 and value 1 to range
// 1, where all four bits set give 1000 + 15 = 1015.
TEST(Uc3Columns, HandWrittenColumnsDecode) {
    struct Case {
        const char* what;
        std::vector<uint8_t> column;
        std::vector<int32_t> values;
    } cases[] = {
        {"plain", bytes({0, 3, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0}), {7, -1, 256}},
        // One range of one value: no bits at all.
        {"one value", bytes({1, 3, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0, 0}), {5, 5, 5}},
        // A range of width 256 takes 8 bits a value: 0x01, 0xFF from low 100.
        {"eight bits", bytes({1, 2, 0, 0, 0, 100, 0, 0, 0, 0x64, 1, 0, 0, 0, 0x01, 0xFF, 0, 0}), {101, 355}},
        // Two ranges: 30 bits (low 0) then 4 bits (low 1000), the second straddling the
        // first 32-bit word: its low two bits in word 0, its high two in word 1.
        {"straddle",
         bytes({2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xE8, 3, 0, 0, 0xF8, 3, 0, 0, 0x10,
                0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0, 0, 0}),
         {0x3FFFFFFF, 1015}},
    };
    for (const Case& c : cases) {
        int32_t out[8] = {};
        ASSERT_EQ(unpack_bit_columns(out, 8, c.column.data(), c.column.size()), static_cast<int>(c.values.size()))
            << c.what;
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(out[i], c.values[i]) << c.what << " " << i;
    }
}

TEST(Uc3Columns, DamagedColumnsAreRefused) {
    // The valid "eight bits" column, which two of the cases spoil. It holds two values, so a
    // capacity of 1 is too small, and cutting three bytes leaves 8 of the 16 stream bits.
    const std::vector<uint8_t> good = bytes({1, 2, 0, 0, 0, 100, 0, 0, 0, 0x64, 1, 0, 0, 0, 0x01, 0xFF, 0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> column;
        int capacity;
    } cases[] = {
        {"more values than room", good, 1},
        {"short bit stream", std::vector<uint8_t>(good.begin(), good.end() - 3), 8},
        {"selector past the ranges", bytes({1, 2, 0, 0, 0, 100, 0, 0, 0, 0x64, 1, 0, 0, 0x10, 0x01, 0xFF, 0, 0}), 8},
        {"seventeen ranges", bytes({17, 0, 0, 0, 0}), 8},
        {"empty range", bytes({1, 1, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0}), 8},
        {"plain past the end", bytes({0, 2, 0, 0, 0, 1, 0, 0, 0}), 8},
        {"negative count", bytes({0, 0xFF, 0xFF, 0xFF, 0xFF}), 8},
    };
    // One selector nibble can name at most 16 ranges, so 17 is refused even with a value count of
    // zero. Every refusal must return -1, which a caller can tell from an empty column's count of
    // 0.
    for (const Case& c : cases) {
        int32_t out[8];
        EXPECT_EQ(unpack_bit_columns(out, c.capacity, c.column.data(), c.column.size()), -1) << c.what;
    }
}

TEST(Uc3Columns, WriterRoundTripsEveryWidth) {
    // Span 1 makes all 200 values equal, and the others spread them from -1000 upwards. The
    // largest span exceeds 199 * 7919 = 1,575,881, so the modulo changes nothing there and the
    // values climb to 1,574,881.
    for (int32_t span : {1, 2, 255, 256, 65537, 2147483647}) {
        std::vector<int32_t> values;
        for (int i = 0; i < 200; ++i) values.push_back(-1000 + static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % span));
        const std::vector<uint8_t> packed = pack_bit_column(values);
        std::vector<int32_t> out(values.size());
        ASSERT_EQ(unpack_bit_columns(out.data(), static_cast<int>(out.size()), packed.data(), packed.size()),
                  static_cast<int>(values.size()));
        EXPECT_EQ(out, values) << span;
    }
    // Thirty-two bits starting at bit 1 touch five bytes, so a read confined to one 32-bit word
    // would lose the top bit. The zero-width read below must give 0, the case of a range holding a
    // single value.
    EXPECT_EQ(extract_bits(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01}).data(), 5, 1, 32), 0xFFFFFFFFu);
    EXPECT_EQ(extract_bits(bytes({0xAB}).data(), 1, 0, 0), 0u);
}

// Gives each test its own data tree and an 800-pixel chart one degree wide at RA 80, dec +20.25. A
// test first calls install to write a zone file under the data root, then runs the layer through
// pick or draw, which share the chart and its settings.
class Ucac3Layer : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        base = folder; // the test's data tree and working folder go below it
        fs::create_directories(base / "root" / "ucac3");
        set_working_folder(base / "home");
        root = (base / "root").string();
        set_data_roots(root.c_str());
        chart = std::make_unique<ChartState>();
        chart->width_px = chart->height_px = 800;
        chart->faint_limit_x10 = 160;
        chart->bright_limit = -50;
        // J2000.0, the epoch of the stored places, so proper motion shifts nothing until a test
        // changes the date.
        chart->chart_jd = 2451545.0;
        centre(80.0, 20.25, 1.0);
    }
    void TearDown() override { WorkFolderTest::TearDown(); }
    void centre(double ra_deg, double dec_deg, double width_deg) {
        Projection& p = chart->projection;
        p = Projection{};
        p.type = kProjGnomonic;
        // Chart longitude runs against right ascension, so it is stored as 360 - RA: RA 80 becomes
        // 280 degrees. pick makes the same change, and results have to be turned back before they
        // are compared with RA.
        p.centre_ra = (360 - ra_deg) * kDegToRad;
        p.centre_dec = dec_deg * kDegToRad;
        p.centre_x = p.centre_y = 400;
        p.view_x1 = p.view_y1 = 800;
        // Pixels per radian: a width of 1 degree spreads over the 800 pixels, making one pixel 4.5
        // arcseconds.
        p.scale = 800 / (width_deg * kDegToRad);
        prepare_projection(&p);
    }
    // Takes degrees and magnitudes and stores integers: angles in 0.01 arcsecond (360,000 to the
    // degree), declination as distance from the south pole, magnitude in hundredths. Dec +20.25
    // becomes 110.25 * 360000 = 39,690,000, and magnitude 12.5 becomes 1250. Proper motions stay
    // in mas per year.
    static Uc3Star star(double ra_deg, double dec_deg, double magnitude, int pm_ra = 0, int pm_dec = 0) {
        Uc3Star s;
        s.ra = static_cast<int32_t>(std::llround(ra_deg * 360000));
        s.spd = static_cast<int32_t>(std::llround((dec_deg + 90) * 360000));
        s.magnitude = static_cast<int32_t>(std::lround(magnitude * 100));
        s.pm_ra = pm_ra;
        s.pm_dec = pm_dec;
        return s;
    }
    // Zone file of zone index z at a level.
    void install(int z, int level, std::vector<Uc3Star> stars, int per_block) {
        // Stars go into the file in RA order, and a level-0 star's number is its 1-based place in
        // that order, so the order a test lists them in does not matter.
        std::sort(stars.begin(), stars.end(), [](const Uc3Star& a, const Uc3Star& b) { return a.ra < b.ra; });
        char name[32];
        // The level picks the letter (0 is z, 1 is y, 2 is x) and must lie in 0 to 2. File numbers
        // start at 1, so zone index 220 at level 0 is z221.uc3.
        std::snprintf(name, sizeof name, "ucac3/%c%03d.uc3", "zyx"[level], z + 1);
        ASSERT_EQ(write_file_atomically((base / "root" / name).c_str(), build_uc3_zone_file(stars, per_block, level)), 0);
    }
    // Runs the layer in pick mode with the cursor on a sky place and returns what it found. The
    // checks are EXPECT because ASSERT needs a function returning void.
    FoundObject pick(double ra_deg, double dec_deg, int level) {
        const double pos[2] = {(360 - ra_deg) * kDegToRad, dec_deg * kDegToRad};
        int x = 0, y = 0;
        EXPECT_EQ(sky_to_pixel(chart.get(), pos, &x, &y), 0);
        chart->pass_mode = Pass::kPick;
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        // The cursor's y counts from the opposite edge to the y that sky_to_pixel gives.
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        // Both limits are reset for each call, so an earlier pick cannot decide this one.
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        EXPECT_EQ(draw_ucac3_stars(chart.get(), level), 1);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    // Draws as PostScript: the star dots and the label texts.
    void draw(int level, int* dots, std::vector<std::string>* labels) {
        DrawSurface surface;
        init_surface(surface, chart->width_px, chart->height_px);
        PsCapture ps;
        surface.ps_file = ps.f;
        surface.char_width = 7;
        surface.char_height = 12;
        chart->surface = &surface;
        draw_ucac3_stars(chart.get(), level);
        place_label(&surface, nullptr, 0, 0, -1, 0, 0);
        // The surface is local to this function, so the chart must let go of it before returning.
        chart->surface = nullptr;
        free_star_sizes(&surface);
        const std::string text = ps.text();
        *dots = 0;
        // Stepping one past each match keeps the search from finding the same dot again.
        for (size_t at = 0; (at = text.find(" ostar", at)) != std::string::npos; ++at) ++*dots;
        labels->clear();
        std::regex shown("\\(([^)]*)\\) show");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), shown); it != std::sregex_iterator(); ++it)
            labels->push_back((*it)[1]);
    }
    fs::path base;
    std::string root;
    std::unique_ptr<ChartState> chart;
};

TEST_F(Ucac3Layer, PlacesWithProperMotionAgreeWithErfa) {
    // Zone index 220 covers dec +20.0 .. +20.5. Proper motions as UCAC3 gives them: RA times
    // cos dec, mas/year.
    struct Case {
        double ra, dec;
        int pm_ra, pm_dec;
    } cases[] = {{80.0, 20.25, 0, 0}, {80.1, 20.3, 4000, -3000}, {79.9, 20.2, -1500, 10327}};
    std::vector<Uc3Star> stars;
    for (const Case& c : cases) stars.push_back(star(c.ra, c.dec, 12.0, c.pm_ra, c.pm_dec));
    install(220, 0, stars, 2);
    chart->chart_jd = 2460000.0;
    for (const Case& c : cases) {
        double ra1, dec1, pmr1, pmd1, px1, rv1;
        const Uc3Star stored = star(c.ra, c.dec, 12.0);  // the catalogue place, to 0.01 arcsec
        // ERFA takes the RA motion as a change of the coordinate itself, so the catalogue's value
        // is divided by cos dec: 4000 mas at +20.3 becomes about 4265.
        const double ra0 = stored.ra / 360000.0 * kDegToRad, dec0 = (stored.spd / 360000.0 - 90) * kDegToRad;
        // A parallax of 0.5 arcsec keeps ERFA's space velocity small; it does not move the
        // star across the sky by itself.
        ASSERT_EQ(eraStarpm(ra0, dec0, c.pm_ra * MAS / std::cos(dec0), c.pm_dec * MAS, 0.5, 0, 2451545.0, 0,
                            2460000.0, 0, &ra1, &dec1, &pmr1, &pmd1, &px1, &rv1), 0);
        const FoundObject f = pick(ra1 / kDegToRad, dec1 / kDegToRad, 0);
        ASSERT_EQ(f.kind, 10020);
        const double ra = 2 * kPi - f.ra, dec = f.dec;
        // eraAnp brings the difference into 0 to 2 pi, so a tiny negative one comes out just under
        // 2 pi and is folded back. The RA tolerance widens by 1 / cos dec to stay 1 mas on the
        // sky.
        EXPECT_NEAR(eraAnp(ra - ra1) > kPi ? eraAnp(ra - ra1) - 2 * kPi : eraAnp(ra - ra1), 0, 1 * MAS / std::cos(dec1));
        EXPECT_NEAR(dec, dec1, 1 * MAS);
        EXPECT_EQ(f.extra[2], c.pm_ra);
        EXPECT_EQ(f.extra[3], c.pm_dec);
    }
}

TEST_F(Ucac3Layer, RecordSetsDecideWhatIsDrawn) {
    std::vector<Uc3Star> stars = {star(79.9, 20.25, 12.0), star(80.0, 20.25, 12.5), star(80.1, 20.25, 13.0)};
    stars[1].sets = 1;  // shown as a number label only
    stars[2].sets = 2;  // never drawn
    install(220, 0, stars, 10);
    int dots = 0;
    std::vector<std::string> labels;
    draw(0, &dots, &labels);
    EXPECT_EQ(dots, 1);
    EXPECT_TRUE(labels.empty());
    chart->feature_bits = kFeatureStarNumbers;  // number labels on
    draw(0, &dots, &labels);
    EXPECT_EQ(dots, 1);
    // Sorted so that the check does not depend on the order in which labels are drawn.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2"}));
    chart->feature_bits = 0;
    chart->mag_text = 130;
    chart->faint_limit_x10 = 140;
    draw(0, &dots, &labels);
    // Only the star drawn as a dot gets a magnitude label, in hundredths; the label-only star at
    // 12.5 gets none.
    EXPECT_EQ(labels, (std::vector<std::string>{"1200"}));
}

TEST_F(Ucac3Layer, AnAbsentSetColumnKeepsNothingOfTheBlockBefore) {
    // Block 0 holds a set-2 star; block 1 has no set column at all.
    std::vector<Uc3Star> stars = {star(79.8, 20.25, 12.0), star(79.9, 20.25, 12.0), star(80.1, 20.25, 12.0),
                                  star(80.2, 20.25, 12.0)};
    stars[1].sets = 2;
    install(220, 0, stars, 2);
    int dots = 0;
    std::vector<std::string> labels;
    draw(0, &dots, &labels);
    // Only the star at 79.9 is hidden. If block 0's set column were still in force, the second
    // star of block 1 would vanish too and leave 2 dots.
    EXPECT_EQ(dots, 3);
}

TEST_F(Ucac3Layer, LevelOneNumbersAndZonesComeFromTheRecords) {
    std::vector<Uc3Star> stars = {star(79.9, 20.25, 12.0), star(80.1, 20.3, 12.0)};
    // Numbers that differ from the file order: the picked star is second in the file, yet must
    // report 17. Its zone comes back as the half-degree index 220, written as 221 in the name.
    stars[0].level0_number = 5000;
    stars[1].level0_number = 17;
    install(110, 1, stars, 10);  // 1-degree zone 110: dec +20 .. +21
    const FoundObject f = pick(80.1, 20.3, 1);
    EXPECT_EQ(f.ids[0], 17);
    EXPECT_EQ(f.extra[0], 220);
    EXPECT_STREQ(f.text, "3UC221-000017");
}

// Zone and star numbers both count from 1 here, so zone 221 is index 220, and star 3 lies in the
// second block. A number outside the zone gives -2, while a zone with no file installed gives -1.
TEST_F(Ucac3Layer, LookUpByNumber) {
    install(220, 0, {star(79.9, 20.25, 12.0), star(80.0, 20.3, 12.0), star(80.1, 20.35, 12.0)}, 2);
    double pos[2];
    ASSERT_EQ(find_ucac3_star(pos, 221, 3), 0);
    EXPECT_NEAR(360 - pos[0] / kDegToRad, 80.1, 1e-6);
    EXPECT_NEAR(pos[1] / kDegToRad, 20.35, 1e-6);
    EXPECT_EQ(find_ucac3_star(pos, 221, 4), -2);
    EXPECT_EQ(find_ucac3_star(pos, 221, 0), -2);
    EXPECT_EQ(find_ucac3_star(pos, 222, 1), -1);
}

}  // namespace
