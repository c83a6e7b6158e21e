// Whole redraws of charts that straddle right ascension 0 in every chart frame: the shifted
// second pass must leave the chart with its own blocks and matrices (nothing of the copy it
// worked on may stay referenced, nothing may be freed twice), and the decorations drawn after
// it land at their pixels.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/scratch_file.h"
#include "platform/testing/file_size_limit.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/core/heap.h"
#include "drive/redraw.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/zoom.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

class RenderTest : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    int slot = -1;
    RecordingDc dc;

    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        write_file("root/asteroid/cometg.dat", "0000 Comet\n");
        write_file("installed/readme", "");
        setenv("PORLA8_DATA", (folder / "installed").c_str(), 1);
        write_file("startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " +
                                      (folder / "root").string() + "\n");
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 400, 300);
        dc.w = 400;
        dc.h = 300;
        chart->surface->dc = &dc;
        chart->catalogue_bits = kCatalogueLayersAfterShading;
        chart->faint_limit_x10 = 60;
        chart->feature_bits = kFeatureBorder; // border
        chart->misc_bits = 0;
        chart->pass_mode = Pass::kDraw;
    }
    void TearDown() override {
        if (chart) chart->surface->dc = nullptr;
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
};

} // namespace

TEST_F(RenderTest, WrapPassLeavesTheChartWithItsOwnBlocks) {
    set_tle_file(chart, "visual.tle");
    ASSERT_EQ(api_add_caption(slot, "caption across RA 0"), 0);
    char* const tle = chart->tle_file_name;
    char* const caption = chart->caption_lines[0];
    ASSERT_NE(tle, nullptr);
    ASSERT_NE(caption, nullptr);
    DrawSurface* const surface = chart->surface;

    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        chart->frame = frame;
        chart->projection.type = kProjEquirectangular; // a second rotation for every frame
        set_zoom_level(chart, 3, 0);
        chart->projection.centre_ra = -0.5 * kDegToRad; // RA 0.5 degrees: the view spans RA 0
        chart->projection.centre_dec = 10 * kDegToRad;
        dc.lines.clear();
        ASSERT_EQ(redraw_chart(chart), 0);
        ASSERT_GT(chart->projection.box_ra_max, 2 * kPi - 4.85e-6)
            << "the view must straddle RA 0";
        // The chart keeps its own blocks, still intact.
        EXPECT_EQ(chart->tle_file_name, tle);
        EXPECT_STREQ(chart->tle_file_name, "visual.tle");
        EXPECT_EQ(chart->caption_lines[0], caption);
        EXPECT_STREQ(chart->caption_lines[0], "caption across RA 0");
        EXPECT_EQ(chart->surface, surface);
        EXPECT_EQ(chart->wrap_pass, 0);
        // Matrices the projection points at live in this chart, not in the freed copy.
        if (chart->projection.chart_matrix) {
            EXPECT_EQ(static_cast<const void*>(chart->projection.chart_matrix),
                      static_cast<const void*>(chart->projection.chart_matrix_copy));
        }
        // The border after the layers, on its pixels.
        bool top = false;
        for (const auto& l : dc.lines)
            top |= l.y0 == 0 && l.y1 == 0 && std::abs(l.x1 - l.x0) == 399;
        EXPECT_TRUE(top);
        EXPECT_EQ(check_heap_counts(), 0);
    }
    // A pick pass over the same chart, then the chart is freed with the heap consistent.
    chart->pass_mode = Pass::kPick;
    begin_pick(chart, 3, 150, 0);
    redraw_chart(chart);
    chart->pass_mode = Pass::kDraw;
    EXPECT_EQ(chart->found.kind, 10016); // the border, three pixels away
    EXPECT_EQ(chart->tle_file_name, tle);
    EXPECT_EQ(check_heap_counts(), 0);
    chart->surface->dc = nullptr;
    api_free_chart(slot);
    chart = nullptr;
    EXPECT_EQ(check_heap_counts(), 0);
}

// The end of a redraw draws the pixels still waiting in the batch and gives the batch back.
TEST_F(RenderTest, RedrawEndFlushesAndFreesThePixelBatch) {
    set_zoom_level(chart, 3, 0);
    ASSERT_EQ(redraw_chart(chart), 0);
    const long live = heap_live_blocks();
    plot_pixel(chart->surface, 10, 20, 0x0000FF);
    plot_pixel(chart->surface, 11, 20, 0x0000FF);
    ASSERT_EQ(heap_live_blocks(), live + 1);  // the batch
    dc.rows.clear();
    ASSERT_EQ(redraw_chart(chart), 0);
    bool drawn = false;
    for (const auto& row : dc.rows)
        if (row.y == 20 && row.x == 10 && row.count == 2) drawn = true;
    EXPECT_TRUE(drawn) << "the waiting pixels were drawn";
    EXPECT_EQ(heap_live_blocks(), live);
}

// Each write a full disc fails is said once, with its cause, by whoever can say what it was:
// the list by the engine (its old text is what the information window then shows), the page
// by the shell (the engine says nothing of it, and never that its header, which is there on
// the data root, was not found). Asked again, nothing more is said.
TEST_F(RenderTest, AFullDiscSaysEachFailedWriteOnceWithItsCause) {
    set_zoom_level(chart, 3, 0);
    chart->catalogue_bits = 0; // no star layer: the root has none of its files
    write_file("root/text/header.ps", "%!PS-Adobe-2.0\nBEGIN\n");
    write_file("remarks.txt", "old list\n");
    struct Case {
        const char* name;
        std::function<int()> write;
        const char* said; // the name the one box gives, or null for none
    } cases[] = {
        {"PostScript page", [&] { return write_postscript(chart, "page.ps"); }, nullptr},
        {"object list", [&] { return list_objects_run(chart, 60, 1); }, "remarks.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        {
            const FileSizeLimit full_disc;
            EXPECT_EQ(c.write(), -1);
            EXPECT_EQ(c.write(), -1);
        }
        for (const ShownBox& b : boxes) EXPECT_EQ(b.text.find("not found"), std::string::npos) << b.text;
        if (!c.said) {
            EXPECT_TRUE(boxes.empty()) << boxes[0].text;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.said), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(std::strerror(EFBIG)), std::string::npos) << boxes[0].text;
    }
    EXPECT_EQ(read_file("remarks.txt"), "old list\n");
    // With room the page has the header from the root.
    EXPECT_EQ(write_postscript(chart, "page.ps"), 0);
    EXPECT_EQ(read_file("page.ps").rfind("%!PS-Adobe-2.0\n", 0), 0u);
}

// On a full disc the page and the list are not reported written, the files they would
// replace stay as they were, and no scratch file is left beside them.
TEST_F(RenderTest, AFullDiscKeepsTheOldPageAndList) {
    set_zoom_level(chart, 3, 0);
    write_file("page.ps", "old page\n");
    write_file("remarks.txt", "old list\n");
    {
        const FileSizeLimit full_disc;
        EXPECT_EQ(write_postscript(chart, "page.ps"), -1);
        EXPECT_EQ(list_objects_run(chart, 60, 1), -1);
    }
    EXPECT_EQ(read_file("page.ps"), "old page\n");
    EXPECT_EQ(read_file("remarks.txt"), "old list\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_FALSE(is_scratch_name(entry.path().filename().string())) << entry.path();
    EXPECT_EQ(chart->width_px, 400);  // the chart is given back its own size
    // With room on the disc both are written.
    EXPECT_EQ(write_postscript(chart, "page.ps"), 0);
    EXPECT_NE(read_file("page.ps").find("showpage"), std::string::npos);
    EXPECT_EQ(list_objects_run(chart, 60, 1), 0);
    EXPECT_EQ(read_file("remarks.txt").substr(0, 6), "00000\n");
}
