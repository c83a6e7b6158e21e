// The pick answers from the chart as it stands now, whatever was drawn last: after a new
// centre, a new zoom level, a written page or a redraw, the first pick at a sky position (and
// at its pixel) gives the same object as the second. Skipped without the data kit.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "drive/chart_api.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

class PickAfterChange : public InstalledChartTest {
  protected:
    PickAfterChange() : InstalledChartTest("hipp/lg_tycho.lmp") {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(api_load_settings(slot, "default.mar"), 0);
        ASSERT_EQ(api_set_chart_size(slot, 1000, 800), 0);
        // The clock stopped at a fixed evening, so that every pass is of the same moment.
        api_set_param_int(slot, kParamClockBits, api_get_param_int(slot, kParamClockBits) & ~1);
        api_set_param_double(slot, kParamChartJd, 2461394.33);
    }

    // The first line of the pick's text at a sky position (point_is_sky 1) or a pixel.
    std::string first_line(const double point[2], int point_is_sky) {
        char text[500] = {};
        EXPECT_EQ(api_identify_object(slot, point, point_is_sky, text, 0), 0);
        const std::string all = text;
        return all.substr(0, all.find('\n'));
    }
};

TEST_F(PickAfterChange, TheFirstPickAnswersFromTheChangedChart) {
    // Betelgeuse, J2000, as a position of the engine (minus the right ascension).
    const double betelgeuse[2] = {-88.7929 * kDegToRad, 7.4071 * kDegToRad};
    // A chart elsewhere, drawn on screen first: its projection is the one left behind.
    const double elsewhere[2] = {-250.0 * kDegToRad, -40.0 * kDegToRad};
    api_set_centre(slot, elsewhere, 1);
    api_set_zoom_level(slot, 5, 0);
    ASSERT_EQ(api_redraw(slot, nullptr), 0);

    const std::function<void()> changes[] = {
        [&] { api_set_centre(slot, betelgeuse, 1); },
        [&] { api_set_zoom_level(slot, 6, 0); },
        [&] { ASSERT_EQ(api_write_postscript(slot, "page.ps"), 0); },
        [&] { ASSERT_EQ(api_redraw(slot, nullptr), 0); },
        [&] { api_set_zoom_level(slot, 7, 0); },
    };
    const char* names[] = {"after the centre", "after the zoom", "after the page", "after the redraw",
                           "after a second zoom"};
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(names[i]);
        changes[i]();
        EXPECT_EQ(first_line(betelgeuse, 1), "Betelgeuse");
        EXPECT_EQ(first_line(betelgeuse, 1), "Betelgeuse");
        double pixel[2];
        ASSERT_EQ(api_sky_to_screen(slot, pixel, betelgeuse), 0);
        pixel[0] = std::floor(pixel[0] + 1e-6);
        pixel[1] = std::floor(pixel[1] + 1e-6);
        EXPECT_EQ(first_line(pixel, 0), "Betelgeuse");
    }
}

// The asteroids are picked from the list of the last drawing: a list drawn for another
// centre (or on a page) holds another chart's pixels, and an asteroid left on the cursor's
// pixel there is no answer for this chart.
TEST_F(PickAfterChange, AnAsteroidDrawnOnlyOnTheChartBeforeIsNotPicked) {
    double eros[2];
    ASSERT_EQ(api_find_object(slot, 4103, "Eros", eros), 0);
    api_set_centre(slot, eros, 1);
    api_set_zoom_level(slot, 6, 0);
    ASSERT_EQ(api_redraw(slot, nullptr), 0);
    const double centre_pixel[2] = {500, 400};
    ASSERT_EQ(first_line(centre_pixel, 0).find("(433) Eros"), 0u) << "Eros is drawn at the centre";
    // The same pixel of a chart twenty degrees north: no asteroid of the drawing before.
    const double north[2] = {eros[0], eros[1] + 20 * kDegToRad};
    for (auto change : {+[](int s, const double* p) { api_set_centre(s, p, 1); },
                        +[](int s, const double*) { ASSERT_EQ(api_write_postscript(s, "page.ps"), 0); }}) {
        change(slot, north);
        EXPECT_EQ(first_line(centre_pixel, 0).find("Eros"), std::string::npos);
        EXPECT_EQ(first_line(north, 1).find("Eros"), std::string::npos);
    }
}

} // namespace
