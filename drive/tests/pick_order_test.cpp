// What a click at an object's centre offers first, on the installed data: the body whose
// disc holds the click, or the deep-sky object whose outline holds it, comes before a star
// beside the click. Skipped without the data kit.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "drive/chart_api.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

class PickOrder : public InstalledChartTest {
  protected:
    PickOrder() : InstalledChartTest("hipp/lg_tycho.lmp") {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(api_load_settings(slot, "default.mar"), 0);
        ASSERT_EQ(api_set_chart_size(slot, 1000, 800), 0);
        // Sydney during the total lunar eclipse of 2026 March 3 (greatest at 11:33 UT).
        api_set_param_int(slot, kParamClockBits, api_get_param_int(slot, kParamClockBits) & ~1);
        api_set_param_double(slot, kParamSiteLatitude, -33.87 * kDegToRad);
        api_set_param_double(slot, kParamSiteLongitude, -151.21 * kDegToRad);
        api_set_param_double(slot, kParamChartJd, 2461102.98);
    }
};

TEST_F(PickOrder, AClickAtTheCentreOfADiscOrAnOutlineOffersThatObjectFirst) {
    struct Case {
        const char* find;
        const char* name; // as the pick names it
    } cases[] = {{"Moon", "Moon"}, {"Saturn", "Saturn"}, {"M42", "M 42"}};
    for (const Case& c : cases) {
        double position[2];
        ASSERT_EQ(api_find_object(slot, -1, c.find, position), 0) << c.find;
        api_set_centre(slot, position, 1);
        for (int level : {3, 4, 5, 6, 7, 8}) {
            api_set_zoom_level(slot, level, 0);
            ASSERT_EQ(api_redraw(slot, nullptr), 0);
            char text[500] = {};
            ASSERT_EQ(api_identify_object(slot, position, 1, text, 0), 0);
            // The name stands in the first line, or in the second under a body's magnitude.
            const std::string all = text;
            const std::string head = all.substr(0, all.find('\n', all.find('\n') + 1));
            EXPECT_NE(head.find(c.name), std::string::npos) << c.find << " at level " << level << ":\n" << text;
        }
    }
}

} // namespace
