// The Tycho layer in its pick and list passes, its level choice, proper motion against ERFA,
// and binary pairs drawn at their orbit positions.
#include "catalogs/binary_orbits.h"
#include "catalogs/block_file_writer.h"
#include "catalogs/block_files.h"
#include "catalogs/tycho_layer.h"
#include "engine/core/block_cache.h"
#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/draw_test_util.h"
#include "engine/chart/params.h"
#include "engine/chart/projection.h"
#include "platform/paths.h"
#include "engine/testing/work_folder_fixture.h"

#include <erfa.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

namespace fs = std::filesystem;

namespace {

TychoStar star_at(double ra_deg, double dec_deg, double v, int hip) {
    TychoStar s{};
    s.ra = static_cast<uint32_t>(std::llround(ra_deg * 1e7));
    s.dec = static_cast<uint32_t>(std::llround((dec_deg + 90) * 1e7));
    s.magnitude = static_cast<int16_t>(std::lround(v * 1000));
    s.hip = hip;
    s.region = static_cast<int16_t>(small_region_at(static_cast<int32_t>(ra_deg * 1e5),
                                                    static_cast<int32_t>(dec_deg * 1e5)));
    s.number = static_cast<int16_t>(hip % 30000);
    s.epoch_ra = s.epoch_dec = 91;
    return s;
}

// The box of the one small region holding a position (1e-5 degree), shrunk so that no
// neighbouring region meets it: the layer stops at the first empty block it meets.
void region_box(double ra_deg, double dec_deg, SkyCorner* lo, SkyCorner* hi) {
    SkyCorner c[2];
    gsc_region_bounds(c, small_region_at(static_cast<int32_t>(ra_deg * 1e5), static_cast<int32_t>(dec_deg * 1e5)));
    *lo = {c[0].ra + 1, c[0].dec + 1};
    *hi = {c[1].ra - 1, c[1].dec - 1};
}

class TychoLayer : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        base = folder; // the test's data tree and working folder go below it
        fs::create_directories(base / "root" / "text");
        fs::create_directories(base / "root" / "hipp");
        set_working_folder(base / "home");
        roots = (base / "root").string() + ";" + PORLA_FIXTURES + "/orbits";
        set_data_roots(roots.c_str());
        reset_binary_orbit_catalogue(); // an earlier test's tree may have had edition 5 only
        engine_state.data_edition = 7;
        engine_state.data_edition_known = true;
        chart = std::make_unique<ChartState>();
        chart->width_px = 800;
        chart->height_px = 600;
        chart->faint_limit_x10 = 120;
        chart->bright_limit = -50;
        chart->field_width = 10.0;
        chart->chart_jd = 2451545.0;
    }
    void TearDown() override {
        close_catalogue_block_files();
        while (free_cache_memory() == 0) {
        }
        find_binary_orbit(-1);
        if (chart->list_file) std::fclose(chart->list_file);
        WorkFolderTest::TearDown();
    }
    // A gnomonic chart centred on (ra, dec) degrees, `width` degrees wide.
    void centre(double ra_deg, double dec_deg, double width_deg) {
        Projection& p = chart->projection;
        p = Projection{};
        p.type = kProjGnomonic;
        p.centre_ra = -ra_deg * kDegToRad;
        p.centre_dec = dec_deg * kDegToRad;
        p.centre_x = chart->width_px / 2.0;
        p.centre_y = chart->height_px / 2.0;
        p.view_x1 = chart->width_px;
        p.view_y1 = chart->height_px;
        p.scale = chart->width_px / (width_deg * kDegToRad);
        prepare_projection(&p);
        chart->field_width = width_deg;
    }
    // The files in data edition 7; with `marked`, the index says so itself.
    void install(const std::vector<TychoStar>& stars, bool marked = false) {
        TychoFiles files;
        build_tycho_files(stars, 7, TychoLevelLimits{}, &files);
        std::vector<uint8_t> index = read_index_image("");
        for (int k = 0; k < TYCHO_OFFSET_COUNT; ++k)
            index_put_int32(index, GSC_INDEX_TYCHO_OFFSETS + 4L * k, files.offsets[k]);
        if (marked) {
            index_put_int32(index, GSC_INDEX_TYCHO_EDITION, TYCHO_EDITION_MARK);
            index_put_int32(index, GSC_INDEX_TYCHO_EDITION + 4, 7);
        }
        ASSERT_EQ(write_file_atomically((base / "root/text/gscdata2.idx").c_str(), index), 0);
        ASSERT_EQ(write_file_atomically((base / "root/hipp/lg_tycho.lmp").c_str(), files.large), 0);
        ASSERT_EQ(write_file_atomically((base / "root/hipp/sm_tycho.lmp").c_str(), files.small), 0);
    }
    // A pick pass over the level-0 cells of the view, with the cursor at a pixel.
    FoundObject pick_at(int x, int y, SkyCorner lo, SkyCorner hi) {
        chart->pass_mode = Pass::kPick;
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        EXPECT_EQ(draw_tycho_stars(chart.get(), lo, hi, 0), 0);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    fs::path base;
    std::string roots;
    std::unique_ptr<ChartState> chart;
};

}  // namespace

TEST(TychoLevels, FaintLimitChoosesTheFirstLevelAndFailuresStepCoarser) {
    struct Case {
        int faint, level;
    } cases[] = {{120, 0}, {86, 0}, {85, 2}, {71, 2}, {70, 3}, {56, 3}, {55, 4}, {30, 4}};
    for (auto c : cases) EXPECT_EQ(first_tycho_level(c.faint), c.level) << c.faint;
    EXPECT_EQ(next_tycho_level(0), 2);
    EXPECT_EQ(next_tycho_level(2), 3);
    EXPECT_EQ(next_tycho_level(3), 4);
    EXPECT_EQ(next_tycho_level(4), -1);
}

TEST(TychoMotion, SiriusAlwaysGetsEightAndThreeQuarterYearsMore) {
    engine_state.data_edition = 7;
    engine_state.data_edition_known = true;
    TychoStar sirius{};
    sirius.hip = 32349;
    sirius.pm_ra = -54601;
    sirius.pm_dec = -122307;
    sirius.epoch_ra = sirius.epoch_dec = 91;
    double out[2];
    tycho_proper_motion(0.0, sirius, out);
    EXPECT_NEAR(out[0], 54601 * 4.2421197097084396e-10, 1e-15);
    EXPECT_NEAR(out[1], -122307 * 4.2421197097084396e-10, 1e-15);
    TychoStar other = sirius;
    other.hip = 1;
    tycho_proper_motion(0.0, other, out);
    EXPECT_EQ(out[0], 0.0);
    // From edition 8, stars without mean epochs get the same treatment.
    engine_state.data_edition = 8;
    engine_state.data_edition_known = true;
    other.epoch_ra = other.epoch_dec = 0;
    tycho_proper_motion(0.0, other, out);
    EXPECT_NE(out[1], 0.0);
}

TEST(TychoMotion, VectorFormAgreesWithErfaWithinOneMilliarcsecond) {
    // Barnard's star over a century, and a near star displaced by an observer 1 AU away.
    const double ra = 269.452 * kDegToRad, dec = 4.6933 * kDegToRad;
    const double pm_ra_star = -798.58, pm_dec = 10328.12;  // mas/year, RA times cos dec
    const double years = 100.0;
    const double mas = kDegToRad / 3.6e6;
    const double observer[3] = {0.3, -0.8, 0.35};  // AU, equatorial
    const double parallax = 548.31;                 // mas
    double pco[3];
    double pob[3] = {observer[0], observer[1], observer[2]};
    eraPmpx(ra, dec, pm_ra_star * mas / std::cos(dec), pm_dec * mas, parallax / 1000.0, 0.0, years, pob, pco);
    double ref_ra, ref_dec;
    eraC2s(pco, &ref_ra, &ref_dec);

    // The engine: minus RA, offsets from the motion in 0.01 mas/year, the vector in the
    // engine's frame (y negated) in radians per mas.
    double pos[2] = {-ra, dec};
    const double offset[2] = {-pm_ra_star * 100 * years * (kArcsecToRad / 1e5),
                              pm_dec * 100 * years * (kArcsecToRad / 1e5)};
    const double vector[3] = {observer[0] * (kArcsecToRad * 1e-3), -observer[1] * (kArcsecToRad * 1e-3),
                              observer[2] * (kArcsecToRad * 1e-3)};
    int magnitude = 9540;
    tycho_apply_motion(pos, offset, static_cast<int>(parallax), vector, &magnitude);
    // The record's parallax is whole mas: allow for the 0.31 mas it drops.
    const double tolerance = (1.0 + 0.31) * mas;
    EXPECT_NEAR(std::remainder(-pos[0] - ref_ra, 2 * kPi) * std::cos(dec), 0.0, tolerance);
    EXPECT_NEAR(pos[1] - ref_dec, 0.0, tolerance);
    EXPECT_EQ(magnitude, 9540);  // the distance changed by far less than 1%
}

TEST(TychoMotion, ArcMinuteDecidesBetweenTheSimpleSumAndTheVectorForm) {
    const double zero[3] = {};
    for (double arcsec : {59.0, 61.0}) {
        const double off = arcsec / 3600.0 * kDegToRad;
        double pos[2] = {-1.0, 80.0 * kDegToRad};
        int m = 5000;
        const double offset[2] = {off, off};
        tycho_apply_motion(pos, offset, 0, zero, &m);
        const double simple[2] = {-1.0 + off / std::cos(80.0 * kDegToRad), 80.0 * kDegToRad + off};
        const double difference = std::hypot(pos[0] - simple[0], pos[1] - simple[1]);
        if (arcsec < 60)
            EXPECT_EQ(difference, 0.0);
        else
            EXPECT_GT(difference, 1e-8);  // the second-order terms of the vector form
    }
}

TEST_F(TychoLayer, PickFindsTheNearestStarWithItsIdentifiers) {
    TychoStar betelgeuse = star_at(88.7929, 7.4071, 0.45, 27989);
    betelgeuse.hd = 39801;
    betelgeuse.sao = 113271;
    betelgeuse.ppm = 149643;
    betelgeuse.hr = 2061;
    betelgeuse.bayer = 1;
    betelgeuse.constellation = 60;  // Ori, counted from 1
    TychoStar neighbour = star_at(88.95, 7.30, 6.1, 28000);
    install({betelgeuse, neighbour});
    centre(88.8, 7.4, 2.0);
    int x = 0, y = 0;
    const double pos[2] = {-88.7929 * kDegToRad, 7.4071 * kDegToRad};
    ASSERT_EQ(sky_to_pixel(chart.get(), pos, &x, &y), 0);
    ASSERT_EQ(betelgeuse.region, neighbour.region);
    SkyCorner lo, hi;
    region_box(88.7929, 7.4071, &lo, &hi);
    FoundObject found = pick_at(x + 3, y - 2, lo, hi);
    EXPECT_EQ(found.kind, 10012);
    EXPECT_EQ(found.ids[0], 113271);
    EXPECT_EQ(found.ids[1], 149643);
    EXPECT_EQ(found.ids[2], 39801);
    EXPECT_EQ(found.ids[3], 27989);
    EXPECT_EQ(found.number, 2061);
    EXPECT_EQ(found.extra[0], betelgeuse.region);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.tag_bytes), 3), "Ori");
    EXPECT_EQ(found.tag_bytes[5], 1);
    EXPECT_NEAR(found.ra, -88.7929 * kDegToRad, 1e-9);
    TychoStar copied;
    std::memcpy(&copied, found.text, sizeof copied);
    EXPECT_EQ(copied.hip, 27989);
}

// A star with a Bayer letter and a common name is labelled with the name, whose letters are
// letters: drawn in the page font (e acute as itself), never in the symbol font of the Greek
// letters (e acute, code 233, was printed as the Greek kappa), and the Bayer letter of a star
// without a name in the symbol font.
TEST_F(TychoLayer, ACommonNameIsLabelledInLettersAndABayerLetterInGreek) {
    TychoStar named = star_at(88.7929, 7.4071, 0.45, 27989);
    named.ppm = 149643;
    named.bayer = 1;
    named.constellation = 60;
    TychoStar lettered = star_at(88.95, 7.30, 3.1, 28000);
    lettered.bayer = 2;
    lettered.constellation = 60;
    install({named, lettered});
    centre(88.8, 7.4, 2.0);
    static char names[] = "0149643 B\xE9telg\xE8use\n";
    chart->tycho_cache = names;
    chart->zoom_layer_flags = 0x10 | 0x2000;
    DrawSurface surface;
    init_surface(surface, chart->width_px, chart->height_px);
    PsCapture ps;
    surface.ps_file = ps.f;
    chart->surface = &surface;
    SkyCorner lo, hi;
    region_box(88.7929, 7.4071, &lo, &hi);
    EXPECT_EQ(draw_tycho_stars(chart.get(), lo, hi, 0), 0);
    place_label(&surface, nullptr, 0, 0, -1, 0, 0); // draw the queued labels
    chart->surface = nullptr;
    chart->tycho_cache = nullptr;
    place_label(&surface, nullptr, 0, 0, 0, 0, 0);
    free_star_sizes(&surface);
    const std::string text = ps.text();
    EXPECT_NE(text.find("(B) show"), std::string::npos) << text;
    EXPECT_NE(text.find("(\\351) show"), std::string::npos) << text;
    EXPECT_NE(text.find("(\\350) show"), std::string::npos) << text;
    EXPECT_EQ(text.find("(k) grshow"), std::string::npos) << text;
    EXPECT_NE(text.find("(b) grshow"), std::string::npos) << text; // beta, the other star's letter
}

// The edition the records are read in: the index's own word wins over "asteroid\astnum",
// and with neither the layer draws and finds nothing instead of misreading every record.
TEST_F(TychoLayer, TheFilesOwnEditionWinsAndAnUnknownOneDrawsNothing) {
    const TychoStar star = star_at(88.7929, 7.4071, 0.45, 27989);
    centre(88.8, 7.4, 2.0);
    int x = 0, y = 0;
    const double pos[2] = {-88.7929 * kDegToRad, 7.4071 * kDegToRad};
    ASSERT_EQ(sky_to_pixel(chart.get(), pos, &x, &y), 0);
    SkyCorner lo, hi;
    region_box(88.7929, 7.4071, &lo, &hi);
    struct Case {
        bool marked, astnum_known;
        int astnum_edition;
        bool found;
    } cases[] = {
        {true, true, 8, true},    // a damaged or foreign astnum cannot change the files' edition
        {true, false, 0, true},   // an empty astnum: the index still knows
        {false, true, 7, true},   // files of other origins go by astnum
        {false, false, 6, false}, // nobody knows: nothing is drawn
    };
    for (const Case& c : cases) {
        close_catalogue_block_files();
        while (free_cache_memory() == 0) {
        }
        for (const char* copy : {"gscdata2.idx", "sm_tycho.lmp"})  // local copies of the last case
            fs::remove(base / "home" / copy);
        install({star}, c.marked);
        engine_state.data_edition = c.astnum_edition;
        engine_state.data_edition_known = c.astnum_known;
        chart->pass_mode = Pass::kPick;
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        const int drawn = draw_tycho_stars(chart.get(), lo, hi, 0);
        chart->pass_mode = Pass::kDraw;
        EXPECT_EQ(drawn, c.found ? 0 : -1) << c.marked << c.astnum_known;
        EXPECT_EQ(chart->found.ids[3], c.found ? 27989 : 0) << c.marked << c.astnum_known;
        TychoStar out{};
        EXPECT_EQ(find_tycho_star(star.region, star.number, 0, &out), c.found ? 0 : -2);
    }
    engine_state.data_edition = 7;
    engine_state.data_edition_known = true;
}

TEST_F(TychoLayer, ListLineLeavesBlanksForMissingNumbers) {
    TychoStar star = star_at(56.75, 24.1167, 3.7, 17702);  // Alcyone
    star.sao = 76199;
    star.spectral[0] = 'B';
    star.spectral[1] = '7';
    install({star});
    centre(56.75, 24.1, 2.0);
    chart->list_file = std::tmpfile();
    chart->list_kind = 95;
    chart->list_counter = 1;  // header already written
    chart->pass_mode = Pass::kPick;
    SkyCorner lo, hi;
    region_box(56.75, 24.1167, &lo, &hi);
    ASSERT_EQ(draw_tycho_stars(chart.get(), lo, hi, 0), 0);
    chart->pass_mode = Pass::kDraw;
    std::rewind(chart->list_file);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, chart->list_file), nullptr);
    std::string text(line);
    EXPECT_EQ(text.rfind("^", 0), 0u);
    EXPECT_NE(text.find("//ggTYC"), std::string::npos);
    EXPECT_NE(text.find(" 3.70 B7"), std::string::npos) << text;
    // Seven blanks for the missing PPM, " %6ld" for HIP, seven blanks for HD, then SAO.
    EXPECT_NE(text.find("B7         17702         76199\n"), std::string::npos) << text;
    EXPECT_EQ(chart->list_counter, 2);
}

TEST_F(TychoLayer, ListMagnitudeKeepsItsSignBetweenMinusOneAndZero) {
    install({star_at(10.0, 10.0, -0.5, 1), star_at(10.05, 10.05, -1.44, 2)});
    centre(10.0, 10.0, 1.0);
    chart->list_file = std::tmpfile();
    chart->list_counter = 1;
    chart->list_kind = 95;
    chart->pass_mode = Pass::kPick;
    SkyCorner lo, hi;
    region_box(10.0, 10.0, &lo, &hi);
    draw_tycho_stars(chart.get(), lo, hi, 0);
    chart->pass_mode = Pass::kDraw;
    std::rewind(chart->list_file);
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof line, chart->list_file)) text += line;
    EXPECT_NE(text.find(" -0.50 "), std::string::npos) << text;
    EXPECT_NE(text.find(" -1.44 "), std::string::npos) << text;
}

TEST_F(TychoLayer, FaintAndBrightLimitsAndTheListLimit) {
    install({star_at(10.0, 10.0, 9.0, 1), star_at(10.05, 10.05, 4.0, 2)});
    centre(10.0, 10.0, 1.0);
    chart->list_file = std::tmpfile();
    chart->list_counter = 1;
    chart->list_kind = 50;  // 5.0 mag: only the bright star
    chart->pass_mode = Pass::kPick;
    SkyCorner lo, hi;
    region_box(10.0, 10.0, &lo, &hi);
    ASSERT_EQ(small_region_at(1000000, 1000000), small_region_at(1005000, 1005000));
    draw_tycho_stars(chart.get(), lo, hi, 0);
    EXPECT_EQ(chart->list_counter, 2);
    chart->list_kind = 95;
    chart->bright_limit = 45;  // nothing brighter than 4.5 mag
    draw_tycho_stars(chart.get(), lo, hi, 0);
    EXPECT_EQ(chart->list_counter, 3);
    chart->pass_mode = Pass::kDraw;
}

// The cells a box meets are those of that box, whichever boxes were asked for before: boxes
// that share a corner, a box met again after others, and one small region's box at level 0
// and as part of its large region at level 2.
TEST_F(TychoLayer, EachBoxListsTheStarsOfItsOwnCells) {
    SkyCorner first[2], second[2];
    const int32_t ra = 1000000, dec = 1000000;
    gsc_region_bounds(first, small_region_at(ra, dec));
    gsc_region_bounds(second, small_region_at(first[1].ra + 100, dec)); // the cell east of it
    ASSERT_EQ(first[0].dec, second[0].dec);
    const double dec_deg = (first[0].dec + first[1].dec) / 2e5;
    const double ra_1 = (first[0].ra + first[1].ra) / 2e5, ra_2 = (second[0].ra + second[1].ra) / 2e5;
    install({star_at(ra_1, dec_deg, 6.0, 1), star_at(ra_2, dec_deg, 6.0, 2), star_at(30.0, -20.0, 6.0, 3)});
    centre((ra_1 + ra_2) / 2, dec_deg, 10.0);
    chart->list_file = std::tmpfile();
    chart->list_kind = 95;
    chart->pass_mode = Pass::kPick;
    const SkyCorner one_lo{first[0].ra + 1, first[0].dec + 1}, one_hi{first[1].ra - 1, first[1].dec - 1};
    const SkyCorner both_hi{second[1].ra - 1, second[1].dec - 1};
    SkyCorner far_lo, far_hi;
    region_box(30.0, -20.0, &far_lo, &far_hi);
    const struct {
        SkyCorner lo, hi;
        int level, listed;
    } boxes[] = {{one_lo, one_hi, 0, 1}, {one_lo, both_hi, 0, 2}, {one_lo, one_hi, 0, 1},
                 {far_lo, far_hi, 0, 1}, {one_lo, both_hi, 0, 2}, {one_lo, one_hi, 0, 1},
                 {one_lo, one_hi, 2, 2}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(testing::Message() << "box " << (&b - boxes) << " level " << b.level);
        chart->list_counter = 1; // header already written
        centre(b.lo.ra == far_lo.ra ? 30.0 : (ra_1 + ra_2) / 2, b.lo.ra == far_lo.ra ? -20.0 : dec_deg, 10.0);
        draw_tycho_stars(chart.get(), b.lo, b.hi, b.level);
        EXPECT_EQ(chart->list_counter - 1, b.listed);
    }
    chart->pass_mode = Pass::kDraw;
}

TEST_F(TychoLayer, BinaryPairIsDrawnAtItsOrbitPositions) {
    // alpha Centauri A and B in one block; the fixture catalogue holds the orbit of 71683.
    TychoStar a = star_at(219.9021, -60.8340, -0.01, 71683);
    TychoStar b = star_at(219.8961, -60.8375, 1.33, 71681);
    install({a, b});
    centre(219.90, -60.835, 0.5);
    const char* line = find_binary_orbit(71683);
    ASSERT_NE(line, nullptr);
    double angle, separation;
    ASSERT_EQ(binary_orbit_position(line, 2000.0, &angle, &separation), 0);
    const double sep = separation * kArcsecToRad;
    const double dec_a = -60.8340 * kDegToRad;
    const double d_ra = -std::sin(angle) * sep / std::cos(dec_a), d_dec = std::cos(angle) * sep;
    const double f = std::exp(0.26315257142857146 * (1.33 - (-0.01)));
    const double primary[2] = {-219.9021 * kDegToRad - d_ra / (f + 1), dec_a - d_dec / (f + 1)};
    const double companion[2] = {primary[0] + d_ra, primary[1] + d_dec};

    ASSERT_EQ(a.region, b.region);
    SkyCorner lo, hi;
    region_box(219.9021, -60.8340, &lo, &hi);
    int x, y;
    ASSERT_EQ(sky_to_pixel(chart.get(), primary, &x, &y), 0);
    FoundObject found = pick_at(x, y, lo, hi);
    ASSERT_EQ(found.ids[3], 71683);
    EXPECT_NEAR(found.ra, primary[0], 1e-9);
    EXPECT_NEAR(found.dec, primary[1], 1e-9);
    ASSERT_EQ(sky_to_pixel(chart.get(), companion, &x, &y), 0);
    found = pick_at(x, y, lo, hi);
    ASSERT_EQ(found.ids[3], 71681);
    EXPECT_NEAR(found.ra, companion[0], 1e-9);
    EXPECT_NEAR(found.dec, companion[1], 1e-9);
}

TEST_F(TychoLayer, MissingBlocksFailTheLevelAndFindByNumber) {
    install({star_at(30.0, 30.0, 5.0, 9000)});
    centre(100.0, -30.0, 2.0);
    // A box where no star lies: the blocks are empty, so the level fails.
    EXPECT_EQ(draw_tycho_stars(chart.get(), {9900000, -3100000}, {10100000, -2900000}, 0), -1);
    TychoStar found;
    int region = small_region_at(3000000, 3000000);
    EXPECT_EQ(find_tycho_star(region, 9000, 0, &found), 0);
    EXPECT_EQ(found.hip, 9000);
    EXPECT_EQ(find_tycho_star(region, 9001, 0, &found), -1);
    EXPECT_EQ(find_tycho_star(small_region_at(10000000, -3000000), 1, 0, &found), -2);
}

// The records are decoded once per block and kept: what a redraw draws from them must be
// what the block's bytes say now. A block read again after the store was emptied (here from
// a file rewritten with the star moved) and an edition that changed under a kept block (the
// unmarked files go by astnum) are both decoded afresh.
TEST_F(TychoLayer, KeptDecodedRecordsFollowTheirBlockAndEdition) {
    const TychoStar star = star_at(88.7929, 7.4071, 0.45, 27989);
    TychoStar moved = star_at(88.60, 7.30, 0.45, 27989);
    ASSERT_EQ(moved.region, star.region);
    centre(88.8, 7.4, 2.0);
    SkyCorner lo, hi;
    region_box(88.7929, 7.4071, &lo, &hi);
    auto pick_star = [&](const TychoStar& s) {
        int x = 0, y = 0;
        const double pos[2] = {-(s.ra * 1e-7) * kDegToRad, (s.dec * 1e-7 - 90) * kDegToRad};
        EXPECT_EQ(sky_to_pixel(chart.get(), pos, &x, &y), 0);
        return pick_at(x, y, lo, hi);
    };
    install({star});
    EXPECT_NEAR(pick_star(star).ra, -88.7929 * kDegToRad, 1e-9);

    // The store emptied, the file rewritten: the star is where the new record puts it.
    while (free_cache_memory() == 0) {
    }
    close_catalogue_block_files();
    install({moved});
    const FoundObject found = pick_star(moved);
    EXPECT_EQ(found.ids[3], 27989);
    EXPECT_NEAR(found.ra, -88.60 * kDegToRad, 1e-9);

    // Edition 8 read from the kept block must be what a fresh decoding in edition 8 gives.
    engine_state.data_edition = 8;
    chart->found = FoundObject{};
    const FoundObject kept = pick_star(moved);
    while (free_cache_memory() == 0) {
    }
    const FoundObject fresh = pick_star(moved);
    EXPECT_EQ(kept.kind, fresh.kind);
    EXPECT_EQ(kept.ra, fresh.ra);
    EXPECT_EQ(kept.dec, fresh.dec);
    EXPECT_EQ(std::memcmp(kept.ids, fresh.ids, sizeof kept.ids), 0);
    engine_state.data_edition = 7;
}

// Memory running short empties the store a step at a time (the decoded records but the
// block last drawn, then the raw blocks, then the rest): at every step both stars are still
// found where they are. Ten thousand faint neighbours make the first block larger than a
// chunk of decoded records, so that the two blocks are held apart.
TEST_F(TychoLayer, EveryStepOfEmptyingTheStoreLeavesTheStarsFound) {
    const TychoStar stars[2] = {star_at(88.7929, 7.4071, 0.45, 27989), star_at(120.25, -20.5, 3.2, 39429)};
    std::vector<TychoStar> all = {stars[0], stars[1]};
    for (int i = 0; i < 10000; ++i)
        all.push_back(star_at(88.75 + 0.0008 * (i % 100), 7.30 + 0.0008 * (i / 100), 11.0, 100000 + i));
    install(all);
    auto find = [&](const TychoStar& s) {
        const double ra = s.ra * 1e-7, dec = s.dec * 1e-7 - 90;
        centre(ra, dec, 2.0);
        SkyCorner lo, hi;
        region_box(ra, dec, &lo, &hi);
        int x = 0, y = 0;
        const double pos[2] = {-ra * kDegToRad, dec * kDegToRad};
        EXPECT_EQ(sky_to_pixel(chart.get(), pos, &x, &y), 0);
        return pick_at(x, y, lo, hi).ids[3];
    };
    for (int step = 0; step < 200; ++step) {
        for (const TychoStar& s : stars) ASSERT_EQ(find(s), s.hip) << "step " << step;
        if (free_cache_memory() != 0) break;
    }
}

namespace {

// Whether a tile meets the chart, on a Mercator chart of the whole sky; and the projection's
// seam state after the test is the one its full walk over the 16 edge samples leaves, also
// when the answer was settled early, since the lines drawn next read it.
TEST(TychoTiles, TileOnScreenAnswersAndLeavesTheSeamStateOfTheFullWalk) {
    Projection p{};
    p.type = kProjMercator;
    p.centre_ra = -7.5 * kDegToRad;
    p.centre_dec = 0.0;
    p.view_x1 = 1600;
    p.view_y1 = 1000;
    p.centre_x = 800;
    p.centre_y = 500;
    p.scale = 240;
    prepare_projection(&p);
    auto tile = [](int32_t ra_low, int32_t ra_high, int32_t dec_low, int32_t dec_high) {
        SkyTile t{};
        t.ra_low = ra_low;
        t.ra_high = ra_high;
        t.dec_low = dec_low;
        t.dec_high = dec_high;
        return t;
    };
    struct Case {
        SkyTile tile; // 1e-5 degree
        bool on_screen;
    } cases[] = {
        {tile(500000, 1000000, 0, 500000), true},            // beside the centre
        {tile(18500000, 19000000, 0, 500000), true},         // across the seam at RA 187.5
        {tile(18500000, 19000000, 8900000, 8950000), false}, // at the pole, above the chart
        {tile(35000000, 35500000, -500000, 0), true},        // just west of RA 0
    };
    for (const Case& c : cases) {
        // The last two samples of the walk: the west edge at its fourth step, the east edge
        // at its fourth step.
        constexpr double kUnit = 1.7453292519943295e-7; // 1e-5 degree in radians
        const double d_dec = (c.tile.dec_high - c.tile.dec_low) / 4.0;
        const double fourteenth[2] = {-c.tile.ra_low * kUnit, (c.tile.dec_high - 3 * d_dec) * kUnit};
        const double fifteenth[2] = {-c.tile.ra_high * kUnit, (c.tile.dec_low + 3 * d_dec) * kUnit};
        Projection walked = p;
        double xy[2];
        project_point(&walked, xy, fourteenth);
        project_point(&walked, xy, fifteenth);
        p.last_longitude = 0.0;
        p.wrapped = 0;
        EXPECT_EQ(tile_on_screen(c.tile, &p), c.on_screen) << c.tile.ra_low;
        EXPECT_EQ(p.last_longitude, walked.last_longitude) << c.tile.ra_low;
        EXPECT_EQ(p.wrapped, walked.wrapped) << c.tile.ra_low;
    }
}

} // namespace

// The layer keeps each star's moved place with its record and its pixel for the last
// projections it met: every redraw must still find the star where a fresh computation puts
// it, whatever changed since the last one (the date, the colour setting, the magnitude
// mode, the chart's centre, back and forth between three centres).
TEST_F(TychoLayer, KeptPlacesAndPixelsFollowTheDateTheMagnitudesAndTheProjection) {
    TychoStar star = star_at(88.7929, 7.4071, 6.0, 27989);
    star.pm_dec = 4000000; // 40"/year
    star.bt = 7000;
    star.vt = 6200;
    install({star});
    chart->catalogue_bits |= kCatalogueProperMotion;
    SkyCorner lo, hi;
    region_box(88.7929, 7.4071, &lo, &hi);
    // The star as a fresh computation places it, found by a pick at that pixel.
    auto check = [&](const char* step) -> FoundObject {
        SCOPED_TRACE(step);
        double pos[2] = {-88.7929 * kDegToRad, 7.4071 * kDegToRad};
        double offset[2];
        const double zero[3] = {};
        int unused = 0;
        tycho_proper_motion(tycho_time_factor(chart.get()), star, offset);
        tycho_apply_motion(pos, offset, 0, zero, &unused);
        int x = 0, y = 0;
        EXPECT_EQ(sky_to_pixel(chart.get(), pos, &x, &y), 0);
        const FoundObject found = pick_at(x, y, lo, hi);
        EXPECT_EQ(found.kind, 10012);
        EXPECT_EQ(found.found_x, x);
        EXPECT_EQ(found.found_y, chart->height_px - y);
        EXPECT_NEAR(found.dec, pos[1], 1e-12);
        return found;
    };
    // First with the star's cell off the chart.
    centre(130.0, 8.0, 10.0);
    EXPECT_EQ(pick_at(400, 300, lo, hi).kind, 0);
    centre(88.8, 7.4, 10.0);
    const FoundObject first = check("first");
    chart->chart_jd += 100 * 365.25; // a century on: 4000" north
    const FoundObject later = check("a century later");
    EXPECT_NEAR(later.dec - first.dec, 4000 / 3600.0 * kDegToRad, 1e-5);

    // The magnitude by the colours, then with the colours switched off, then again.
    chart->catalogue_bits |= kCatalogueTychoFitColour;
    const FoundObject plain = check("colours off");
    chart->catalogue_bits &= ~kCatalogueTychoFitColour;
    EXPECT_NE(plain.magnitude, later.magnitude);
    EXPECT_EQ(check("colours on").magnitude, later.magnitude);
    set_param_int(chart.get(), kParamUserCatalogueBand, 3); // the BT magnitude
    EXPECT_EQ(check("BT").magnitude, 7000);
    set_param_int(chart.get(), kParamUserCatalogueBand, 0);

    for (const double ra : {87.0, 90.0, 88.8, 87.0, 90.0, 87.0, 88.8}) {
        centre(ra, 8.0, 10.0);
        check(("centred on " + std::to_string(ra)).c_str());
    }
}

namespace {

// Everything a recording device was asked to do, as texts.
std::vector<std::string> recorded(const RecordingDc& dc) {
    std::vector<std::string> out = dc.calls;
    for (const RecordingDc::Line& l : dc.lines)
        out.push_back("line " + std::to_string(l.x0) + "," + std::to_string(l.y0) + " " + std::to_string(l.x1) +
                      "," + std::to_string(l.y1));
    return out;
}

} // namespace

// A redraw draws the dots of plain stars from what the layer keeps of them, and the others
// from their records: with every setting that sends a star one way or the other (labels,
// magnitude texts, star colours, motion lines, a field small enough for orbits), the first
// redraw and the next (from kept pixels) ask the device for exactly what drawing each record
// straight from the block's bytes asks for.
TEST_F(TychoLayer, DotsDrawnFromKeptValuesMatchTheRecordsDrawnOneByOne) {
    std::vector<TychoStar> stars;
    for (int i = 0; i < 6; ++i) stars.push_back(star_at(88.70 + 0.03 * i, 7.35 + 0.02 * i, -1.0 + 1.9 * i, 0));
    stars[0].spectral[0] = 'K';
    stars[0].spectral[1] = '5';
    stars[1].bt = 7300;
    stars[1].vt = 6500;
    stars[2].bayer = 3;
    stars[2].constellation = 60;
    stars[3].hip = 27989;
    stars[3].ppm = 149643;
    stars[4].pm_dec = 4000000;
    stars[5].hd = 39801;
    for (const TychoStar& s : stars) ASSERT_EQ(s.region, stars[0].region);
    install(stars);
    chart->catalogue_bits |= kCatalogueProperMotion;
    SkyCorner lo, hi;
    region_box(88.7929, 7.4071, &lo, &hi);
    static char names[] = "0149643 Betelgeuse\n";
    struct Setting {
        const char* name;
        int zoom_flags, mag_text, colours, star_colour, motion_years;
        double width;
    };
    const Setting settings[] = {
        {"plain", 0, 0, 16, 1, 0, 2.0},         {"star colours off", 0, 0, 16, 0, 0, 2.0},
        {"two colours", 0, 0, 2, 1, 0, 2.0},    {"Bayer letters", 0x10, 0, 16, 1, 0, 2.0},
        {"HIP numbers", 0x80, 0, 16, 1, 0, 2.0}, {"HD numbers", 0x40, 0, 16, 1, 0, 2.0},
        {"common names", 0x2000, 0, 16, 1, 0, 2.0}, {"magnitudes", 0, 90, 16, 1, 0, 2.0},
        {"motion lines", 0, 0, 16, 1, 1000, 2.0}, {"orbit field", 0, 0, 16, 1, 0, 0.5},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        centre(88.78, 7.40, setting.width);
        chart->zoom_layer_flags = setting.zoom_flags;
        chart->mag_text = setting.mag_text;
        chart->tycho_cache = names;
        set_param_int(chart.get(), kParamProperMotionYears, setting.motion_years);
        auto draw = [&](bool one_by_one) {
            RecordingDc dc;
            dc.w = chart->width_px;
            dc.h = chart->height_px;
            DrawSurface surface;
            init_surface(surface, chart->width_px, chart->height_px);
            surface.dc = &dc;
            surface.colour_count = setting.colours;
            surface.star_colour = setting.star_colour;
            chart->surface = &surface;
            if (one_by_one) {
                long length = 0;
                const uint8_t* block = get_tycho_region_block(stars[0].region, &length);
                EXPECT_GT(length, 0);
                for (long pos = 0; block && pos < length;) {
                    const size_t n = draw_tycho_star(chart.get(), block + pos, static_cast<size_t>(length - pos));
                    if (n == 0) break;
                    pos += static_cast<long>(n);
                }
            } else {
                EXPECT_EQ(draw_tycho_stars(chart.get(), lo, hi, 0), 0);
            }
            place_label(&surface, nullptr, 0, 0, -1, 0, 0); // draw the queued labels
            chart->surface = nullptr;
            place_label(&surface, nullptr, 0, 0, 0, 0, 0);
            free_star_sizes(&surface);
            return recorded(dc);
        };
        const std::vector<std::string> first = draw(false);
        const std::vector<std::string> again = draw(false);
        const std::vector<std::string> reference = draw(true);
        EXPECT_GE(reference.size(), stars.size()) << "a call at least for each dot";
        EXPECT_EQ(first, reference);
        EXPECT_EQ(again, reference);
    }
    chart->tycho_cache = nullptr;
    set_param_int(chart.get(), kParamProperMotionYears, 0);
}
