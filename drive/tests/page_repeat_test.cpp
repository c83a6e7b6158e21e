// The same chart state draws the same page: a PostScript page written right after the
// installed start-up settings are loaded equals the next one, and the one after a pick pass.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "drive/chart_api.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/constants.h"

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
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
};

// The field holds the Moon's textured disc, whose rows show a light time taken from an
// earlier draw's distance.
TEST_F(PageRepeat, TheSameChartWritesTheSamePage) {
    const int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    ASSERT_EQ(api_load_settings(slot, "startup.mar"), 0);
    // Stop the clock, so that every page is drawn for the same moment.
    api_set_param_int(slot, 53, 0);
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

} // namespace
