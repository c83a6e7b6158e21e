// The redraw driver: the list and pick passes over the Tycho layer, the second pass of a
// chart that straddles right ascension 0, the bright limit and the catalogue switch, and the
// zoom layer flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "catalogs/block_file_writer.h"
#include "catalogs/block_files.h"
#include "engine/core/block_cache.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "drive/redraw.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/zoom.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// The fields are fixed-point. Right ascension and declination are in units of 1e-7 degree, with
// declination counted from the south pole so that it stays unsigned: 1.25 becomes 912500000. Right
// ascension 359.99 becomes 3599900000, which fits 32 bits only without a sign. Magnitude is in
// thousandths, so 5.0 becomes 5000. The region lookup takes units of 1e-5 degree instead, and a
// declination without the offset of 90.
TychoStar star_at(double ra_deg, double dec_deg, double v, int hip) {
    TychoStar s{};
    s.ra = static_cast<uint32_t>(std::llround(ra_deg * 1e7));
    s.dec = static_cast<uint32_t>(std::llround((dec_deg + 90) * 1e7));
    s.magnitude = static_cast<int16_t>(std::lround(v * 1000));
    s.hip = hip;
    s.region = static_cast<int16_t>(
        small_region_at(static_cast<int32_t>(ra_deg * 1e5), static_cast<int32_t>(dec_deg * 1e5)));
    s.epoch_ra = s.epoch_dec = 91;
    return s;
}

// A chart of the engine on a working folder whose data root holds a few Tycho stars.
class RedrawTest : public WorkFolderTest {
  protected:
    // Comes from chart_at(slot) and is not deleted here: TearDown gives it back through
    // api_free_chart.
    ChartState* chart = nullptr;
    int slot = -1;

    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");  // the start-up settings name the roots
        write_file("root/asteroid/cometg.dat", "0000 Comet\n");
        write_file("installed/readme", "");
        setenv("PORLA8_DATA", (folder / "installed").c_str(), 1);
        write_file("startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " +
                                      (folder / "root").string() + "\n");
        // The data folders, the environment variable and startup.mar are all in place before the
        // first chart is created.
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        // The same edition number that install() passes to build_tycho_files.
        engine_state.data_edition = 7;
        engine_state.data_edition_known = true;
        chart->catalogue_bits = kCatalogueLayersAfterShading;
        chart->pass_mode = Pass::kDraw;
    }
    void TearDown() override {
        // The block files are closed while the charts and the engine still exist. Every slot is
        // then freed, used or not, before the shutdown, and the variable is unset so that no later
        // test inherits it.
        close_catalogue_block_files();
        for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    void install(const std::vector<TychoStar>& stars) {
        TychoFiles files;
        build_tycho_files(stars, 7, TychoLevelLimits{}, &files);
        std::vector<uint8_t> index = read_index_image("");
        // The offsets belong to the two star files built just above, so the index and both files
        // must be written as one set. Each entry takes four bytes: k = 3 lands 12 bytes past the
        // start of the table.
        for (int k = 0; k < TYCHO_OFFSET_COUNT; ++k)
            index_put_int32(index, GSC_INDEX_TYCHO_OFFSETS + 4L * k, files.offsets[k]);
        std::filesystem::create_directories(folder / "root/text");
        std::filesystem::create_directories(folder / "root/hipp");
        ASSERT_EQ(write_file_atomically((folder / "root/text/gscdata2.idx").c_str(), index), 0);
        ASSERT_EQ(write_file_atomically((folder / "root/hipp/lg_tycho.lmp").c_str(), files.large), 0);
        ASSERT_EQ(write_file_atomically((folder / "root/hipp/sm_tycho.lmp").c_str(), files.small), 0);
    }
    // Centres the chart (true RA and dec in degrees) at a zoom level, with a faint limit.
    void look_at(double ra_deg, double dec_deg, double zoom, int faint_x10) {
        set_zoom_level(chart, zoom, 0);
        // The engine holds right ascension negated: 10 degrees is stored as about -0.1745 radians.
        chart->projection.centre_ra = -ra_deg * kDegToRad;
        chart->projection.centre_dec = dec_deg * kDegToRad;
        // Tenths of a magnitude: 95 means 9.5.
        chart->faint_limit_x10 = faint_x10;
    }
    std::vector<std::string> list_lines() {
        std::vector<std::string> lines;
        std::istringstream in(read_file("remarks.txt"));
        for (std::string line; std::getline(in, line);)
            if (line.find("//ggTYC") != std::string::npos) lines.push_back(line);
        return lines;
    }
};

}  // namespace

TEST_F(RedrawTest, ChartAcrossRaZeroIsDrawnTwiceAndListsEachStarOnce) {
    // One star on each side of RA 0, in the two small regions the view touches.
    install({star_at(359.99, 1.25, 5.0, 1001), star_at(0.01, 1.25, 6.0, 1002)});
    // By the zoom formula in restart_test.cpp, level 12 spans 360 / 2^11, about 0.18 degrees, so
    // both stars, 0.01 degrees either side of the centre, are in view.
    look_at(0.0, 1.25, 12, 95);
    ASSERT_LT(chart->projection.scale, 1e6);
    ASSERT_EQ(list_objects_run(chart, 95, 0), 0);
    std::vector<std::string> lines = list_lines();
    ASSERT_EQ(lines.size(), 2u) << read_file("remarks.txt");
    // The count alone would also pass if one star were listed twice and the other not at all, so
    // each number is looked for.
    EXPECT_NE(read_file("remarks.txt").find("1001"), std::string::npos);
    EXPECT_NE(read_file("remarks.txt").find("1002"), std::string::npos);
    // The run must close its list and return to drawing, or the next redraw would still act as a
    // list pass.
    EXPECT_EQ(chart->list_file, nullptr);
    EXPECT_EQ(chart->pass_mode, Pass::kDraw);
}

TEST_F(RedrawTest, PickInEitherPassEndsAsTheSelection) {
    install({star_at(359.99, 1.25, 5.0, 1001), star_at(0.01, 1.25, 6.0, 1002)});
    look_at(0.0, 1.25, 12, 95);
    // look_at only stores the new centre, and sky_to_pixel is called here before any redraw, so
    // the projection is prepared by hand.
    prepare_projection(&chart->projection);
    for (int hip : {1001, 1002}) {
        double ra = hip == 1001 ? 359.99 : 0.01;
        double pos[2] = {-ra * kDegToRad, 1.25 * kDegToRad};
        int x = 0, y = 0;
        sky_to_pixel(chart, pos, &x, &y);
        // Cleared on each round, so that the first star's result cannot pass for the second's.
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        // The cursor's y is measured from the opposite edge to sky_to_pixel's: on this 600-pixel
        // chart y = 200 becomes 400.
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_floor = 0.0;
        chart->pass_mode = Pass::kPick;
        redraw_chart(chart);
        chart->pass_mode = Pass::kDraw;
        EXPECT_EQ(chart->found.kind, 10012) << hip;
        EXPECT_EQ(chart->found.ids[3], hip);
        EXPECT_EQ(chart->selection_kind[1], 10012);
        // The centre is put back after the shifted pass.
        EXPECT_NEAR(chart->projection.centre_ra, 0.0, 1e-12);
    }
}

TEST_F(RedrawTest, CatalogueSwitchAndBrightLimit) {
    install({star_at(10.0, 1.25, 5.0, 7)});
    look_at(10.0, 1.25, 12, 95);
    chart->catalogue_bits = 0;
    ASSERT_EQ(list_objects_run(chart, 95, 1), 0);
    EXPECT_TRUE(list_lines().empty());
    EXPECT_EQ(read_file("remarks.txt").substr(0, 5), "00000");
    // With no BRIGHT_LIMIT configured the limit is -1000 tenths, magnitude -100, which cuts off no
    // star.
    EXPECT_EQ(chart->bright_limit, -1000);

    chart->catalogue_bits = kCatalogueLayersAfterShading;
    ASSERT_EQ(list_objects_run(chart, 95, 1), 0);
    EXPECT_EQ(list_lines().size(), 1u);
    EXPECT_EQ(read_file("remarks.txt").substr(0, 5), "00002");  // header line and the star

    write_file("porla.dat", "BRIGHT_LIMIT=1\n");
    // Drops the configuration already held, so that the next run reads the new porla.dat.
    release_config_store();
    ASSERT_EQ(list_objects_run(chart, 95, 0), 0);
    EXPECT_EQ(chart->bright_limit, chart->faint_limit_x10 - chart->surface->star_size_count);
}

TEST_F(RedrawTest, ZoomLayerFlagsAppearAtTheirLevels) {
    chart->feature_bits = 0x10 | 0x80 | 0x1000;
    chart->automark_bits = 0x10 | 0x80 | 0x1000;
    struct Case {
        int zoom;
        int flags;
    } cases[] = {{2, 0}, {3, 0x10}, {6, 0x10 | 0x80}, {10, 0x10 | 0x80 | 0x1000}};
    // The table samples levels: it pins 0x10 to level 3 exactly, but 0x80 only to somewhere from 4
    // to 6 and 0x1000 from 7 to 10.
    for (auto c : cases) {
        chart->integer_zoom = c.zoom;
        set_zoom_layer_flags(chart);
        EXPECT_EQ(chart->zoom_layer_flags, c.flags) << c.zoom;
    }
    chart->automark_bits = 0;  // without the second word the switches hold at every level
    chart->integer_zoom = 1;
    set_zoom_layer_flags(chart);
    EXPECT_EQ(chart->zoom_layer_flags, 0x10 | 0x80 | 0x1000);
}

TEST_F(RedrawTest, FrameAxesFollowTheCentre) {
    chart->projection.centre_ra = 0.3;
    chart->projection.centre_dec = 0.2;
    chart->north_angle = 0.0;
    chart->flip_bits = 0;
    fixed_frame_matrix(chart);
    EXPECT_NEAR(chart->frame_axes[0][0], std::cos(0.2) * std::cos(0.3), 1e-12);
    EXPECT_NEAR(chart->frame_axes[2][2], std::cos(0.2), 1e-12);
    // The fixed-point copy truncates: 0.936293 * 32767 is 30679.52 and is stored as 30679, where
    // rounding would give 30680.
    EXPECT_EQ(chart->axes_fixed[0], static_cast<int16_t>(chart->frame_axes[0][0] * 32767.0));
    chart->flip_bits = kFlipMirrored;
    // Saved first, because the second call overwrites frame_axes. Mirroring must reverse the sign
    // of this row.
    const double row1 = chart->frame_axes[1][0];
    fixed_frame_matrix(chart);
    EXPECT_NEAR(chart->frame_axes[1][0], -row1, 1e-12);
}
