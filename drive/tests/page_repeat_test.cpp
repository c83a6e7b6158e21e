// The same chart state draws the same page: a PostScript page written right after the
// installed start-up settings are loaded equals the next one, and the one after a pick pass.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "drive/chart_api.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

class PageRepeat : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        if (!std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/startup.mar"))
            ORACLE_MISSING() << "the data kit is not built (make data)";
    }
    void TearDown() override {
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }

    // What a chart gives: its page, and its centre in the horizon frame just before the page
    // (to the bit).
    struct DrawnChart {
        std::string page;
        double horizon_centre[2] = {0.0, 0.0};
    };

    // Chart creation (the engine starting), the installed start-up chart in the horizon frame
    // with the clock stopped, at the creation's moment or `seconds` after it and with the site
    // `degrees_north` of its own, `pages` pages in turn, then the chart freed and the engine
    // shut down.
    std::vector<DrawnChart> draw_in_a_new_engine(double seconds, int pages, double degrees_north = 0.0) {
        std::vector<DrawnChart> out;
        const int slot = api_create_chart();
        EXPECT_GE(slot, 0);
        if (slot < 0) return out;
        EXPECT_EQ(api_load_settings(slot, "startup.mar"), 0);
        api_set_param_int(slot, kParamClockBits, 0);
        api_set_param_int(slot, kParamFrame, 1);
        api_set_param_double(slot, kParamChartJd, api_get_param_double(slot, kParamChartJd) + seconds / 86400.0);
        api_set_param_double(slot, kParamSiteLatitude, api_get_param_double(slot, kParamSiteLatitude) + degrees_north * kPi / 180.0);
        const double centre[2] = {-0.0, 5.7 * kPi / 180.0};
        api_set_centre(slot, centre, 1);
        for (int n = 0; n < pages; ++n) {
            DrawnChart drawn;
            EXPECT_EQ(centre_in_frame(chart_at(slot), drawn.horizon_centre, 2), 0);
            EXPECT_EQ(api_write_postscript(slot, "page.ps"), 0);
            drawn.page = read_file("page.ps");
            out.push_back(drawn);
        }
        api_free_chart(slot);
        api_shutdown();
        return out;
    }
};

// The field holds the Milky Way's shading, turned with the horizon frame at the chart's moment.
TEST_F(PageRepeat, TheSameChartWritesTheSamePage) {
    const int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    ASSERT_EQ(api_load_settings(slot, "startup.mar"), 0);
    // Stop the clock, so that every page is drawn for the same moment.
    api_set_param_int(slot, kParamClockBits, 0);
    const double centre[2] = {-0.0, 5.7 * kPi / 180.0};
    api_set_centre(slot, centre, 1);
    ASSERT_EQ(api_write_postscript(slot, "a.ps"), 0);
    ASSERT_EQ(api_write_postscript(slot, "b.ps"), 0);
    const double point[2] = {300, 200};
    char text[400];
    ASSERT_EQ(api_identify_object(slot, point, 0, text, 0), 0);
    ASSERT_EQ(api_write_postscript(slot, "c.ps"), 0);
    const std::string first = read_file("a.ps");
    ASSERT_GT(first.size(), 1000u);
    EXPECT_TRUE(first == read_file("b.ps")) << "the first page differs from the second";
    EXPECT_TRUE(first == read_file("c.ps")) << "the page after a pick differs";
}

// A restart begins from nothing: after a chart of another site at a moment close to the
// clock, a shutdown and a new start, a chart's first page and its place on the horizon before
// it are those of the chart drawn again.
TEST_F(PageRepeat, AChartAfterARestartDrawsAsItDoesAgain) {
    for (double seconds_away : {-40.0, 40.0}) {
        SCOPED_TRACE(seconds_away);
        draw_in_a_new_engine(seconds_away, 1, 2.0);
        const std::vector<DrawnChart> pages = draw_in_a_new_engine(0.0, 2);
        ASSERT_EQ(pages.size(), 2u);
        ASSERT_GT(pages[0].page.size(), 1000u);
        EXPECT_EQ(pages[0].horizon_centre[0], pages[1].horizon_centre[0]);
        EXPECT_EQ(pages[0].horizon_centre[1], pages[1].horizon_centre[1]);
        EXPECT_TRUE(pages[0].page == pages[1].page) << "the first page differs from the second";
    }
}

} // namespace
