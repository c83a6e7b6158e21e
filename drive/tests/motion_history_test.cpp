// The motion of the view offset, the animation step (the time moves unless the chart holds
// the clock within its tolerance), the caption of an animated chart, and the back-history of
// charts (going back and reloading; forty files, the forty-first replacing the first), on an
// engine chart drawn on a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "drive/animation.h"
#include "drive/back_history.h"
#include "drive/engine_startup.h"
#include "drive/redraw.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/texts.h"
#include "engine/core/time_zone.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "platform/testing/file_size_limit.h"
#include "platform/gdi.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {


// An engine chart of 400 x 300 pixels on a recording device context.
class MotionHistoryTest : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    RecordingDc dc;

    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        write_file("root/asteroid/cometg.dat", "0000 Comet\n");
        write_file("installed/readme", "");
        setenv("PORLA8_DATA", (folder / "installed").c_str(), 1);
        write_file("startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " +
                                      (folder / "root").string() + "\n");
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 400, 300);
        dc.w = 400;
        dc.h = 300;
        chart->surface->dc = &dc;
        chart->pass_mode = Pass::kDraw;
        chart->catalogue_bits = 0;
        chart->feature_bits = 0;
        chart->misc_bits = 0;
        chart->field_circle_count = 0;
        chart->projection.type = kProjStereographic;
        chart->projection.centre_ra = -80 * kDegToRad;
        chart->projection.centre_dec = 20 * kDegToRad;
        chart->north_angle = 0;
        chart->frame = 0;
        chart->flip_bits = 0;
        set_zoom_level(chart, 6, 0);
        prepare_projection(&chart->projection);
        abort_requested(nullptr);
    }
    void TearDown() override {
        abort_requested(nullptr);
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
};

TEST_F(MotionHistoryTest, AnimationStepMovesTheTimeUnlessWithinTheClockTolerance) {
    chart->chart_jd = 2460000.5;
    chart->animation_step = 0.25;
    chart->clock_bits = 0;
    animate_step(chart);
    EXPECT_DOUBLE_EQ(chart->chart_jd, 2460000.5); // animation off
    chart->clock_bits = kClockMode;
    animate_step(chart);
    EXPECT_DOUBLE_EQ(chart->chart_jd, 2460000.75);
    EXPECT_EQ(chart->surface->pass_bits, 0);
    EXPECT_EQ(dc.rop, GDI_ROP_COPY);
    // Holding near the clock: a step below the tolerance changes nothing, not even the time.
    chart->clock_bits = (kClockMode | kClockHoldNow);
    chart->clock_tolerance = 10;
    const double now = clock_jd();
    chart->chart_jd = now + 2 * 1.1574074074074073e-05;
    const double before = chart->chart_jd;
    animate_step(chart);
    EXPECT_DOUBLE_EQ(chart->chart_jd, before);
    chart->chart_jd = now - 1.0;
    animate_step(chart);
    EXPECT_NEAR(chart->chart_jd, now, 1e-3);
}

TEST_F(MotionHistoryTest, FortyFirstHistoryFileReplacesTheFirst) {
    set_back_history_counter(0);
    // The states in the cache folder, by number.
    auto stored = [&] {
        std::vector<int> numbers;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "cache")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("prev", 0) == 0) numbers.push_back(std::atoi(name.c_str() + 4));
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    auto from = [](int first, int count) {
        std::vector<int> numbers(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) numbers[static_cast<size_t>(i)] = first + i;
        return numbers;
    };
    for (int i = 0; i < 40; ++i)
        redraw_chart(chart);
    EXPECT_EQ(back_history_counter(), 40);
    EXPECT_EQ(stored(), from(0, 40));
    EXPECT_TRUE(std::filesystem::exists(folder / "cache/prev0.mar"));
    redraw_chart(chart); // the 41st
    EXPECT_EQ(back_history_counter(), 41);
    EXPECT_FALSE(std::filesystem::exists(folder / "cache/prev0.mar"));
    EXPECT_EQ(read_file("cache/prev40.mar").rfind("999 name    prev40\n", 0), 0u);
    // However long the chart is moved, the folder holds the last forty states.
    for (int i = 0; i < 25; ++i)
        redraw_chart(chart);
    EXPECT_EQ(stored(), from(26, 40));
    // A pick pass stores nothing.
    chart->pass_mode = Pass::kPick;
    redraw_chart(chart);
    EXPECT_EQ(back_history_counter(), 66);
    chart->pass_mode = Pass::kDraw;
}

// A full disc: the states that could not be written remove none of the forty before them,
// the failure is said once with its cause, and the history goes on once there is room.
TEST_F(MotionHistoryTest, AFullDiscKeepsTheFortyStatesAndSaysSoOnce) {
    set_back_history_counter(0);
    for (int i = 0; i < 45; ++i)
        redraw_chart(chart);
    auto count_states = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder / "cache"))
            n += entry.path().filename().string().rfind("prev", 0) == 0;
        return n;
    };
    ASSERT_EQ(count_states(), 40);
    boxes.clear();
    {
        const FileSizeLimit full_disc;
        for (int i = 0; i < 10; ++i)
            redraw_chart(chart);
    }
    EXPECT_EQ(count_states(), 40);
    EXPECT_TRUE(std::filesystem::exists(folder / "cache/prev5.mar"));
    EXPECT_EQ(back_history_counter(), 45);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("prev45"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(std::strerror(EFBIG)), std::string::npos) << boxes[0].text;
    // Going back still finds the state before the last one.
    EXPECT_EQ(history_back(chart), 0);
    EXPECT_EQ(back_history_counter(), 43);
    // With room again, the next state is written and replaces the fortieth before it.
    redraw_chart(chart);
    redraw_chart(chart);
    redraw_chart(chart);
    EXPECT_EQ(back_history_counter(), 46);
    EXPECT_TRUE(std::filesystem::exists(folder / "cache/prev45.mar"));
    EXPECT_FALSE(std::filesystem::exists(folder / "cache/prev5.mar"));
    EXPECT_EQ(count_states(), 40);
}

TEST(MotionState, UniformAccelerationFromTheLastDate) {
    ChartState chart{};
    chart.motion_jd = 100.0;
    chart.view_offset[0] = 1.0;
    chart.view_velocity[0] = 2.0;
    chart.view_acceleration[0] = 4.0;
    chart.view_acceleration[2] = -1.0;
    advance_motion_state(&chart, 102.0);
    EXPECT_DOUBLE_EQ(chart.view_offset[0], 1.0 + 2.0 * 2 + 4.0 * 2 * 2 / 2);
    EXPECT_DOUBLE_EQ(chart.view_velocity[0], 2.0 + 4.0 * 2);
    EXPECT_DOUBLE_EQ(chart.view_offset[2], -2.0);
    EXPECT_DOUBLE_EQ(chart.motion_jd, 102.0);
    // The same date again changes nothing.
    advance_motion_state(&chart, 102.0);
    EXPECT_DOUBLE_EQ(chart.view_offset[0], 13.0);
}

TEST_F(MotionHistoryTest, CaptionPlaceAndTime) {
    chart->chart_jd = 2451545.0; // 2000 Jan 1 12:00 UT
    chart->zone_code = 0;
    chart->time_format = 0x8000; // ISO dates: no month names needed
    std::snprintf(chart->zone_name, sizeof chart->zone_name, "UT");
    chart->earth_map = 0;
    chart->observer_body = 3;
    chart->geocentric = 0;
    chart->site_text[0] = 0;
    char out[256];

    std::snprintf(chart->site_text, sizeof chart->site_text, "cBerlin");
    chart_caption(chart, out);
    EXPECT_STREQ(out, "Berlin     2000-01-01 12:00:00 UT");

    chart->site_text[0] = 0;
    chart->site_longitude = -13.4 * kDegToRad;
    chart->site_latitude = 52.5 * kDegToRad;
    chart->stored_position[0] = chart->site_longitude + 5e-7;
    chart->stored_position[1] = chart->site_latitude;
    chart->stored_position_body = 3;
    std::snprintf(chart->stored_position_name, sizeof chart->stored_position_name, "Potsdam");
    chart_caption(chart, out);
    EXPECT_STREQ(out, "Potsdam     2000-01-01 12:00:00 UT");

    // Away from the stored place: the site's coordinates, longitude first.
    chart->stored_position[0] += 1e-3;
    chart_caption(chart, out);
    EXPECT_EQ(std::string(out).find("Potsdam"), std::string::npos);
    EXPECT_NE(std::string(out).find("52"), std::string::npos) << out;
    EXPECT_NE(std::string(out).find("13"), std::string::npos) << out;
    EXPECT_NE(std::string(out).find("     2000-01-01 12:00:00 UT"), std::string::npos) << out;

    // The Earth map has no place.
    chart->earth_map = 1;
    chart_caption(chart, out);
    EXPECT_STREQ(out, "2000-01-01 12:00:00 UT");
}

TEST_F(MotionHistoryTest, CaptionLongitudeLetterIsTheLegendsForBothHemispheres) {
    // The window title shows a west site (stored positive) with the west letter, as the
    // legend does, and an east one with the east letter.
    chart->chart_jd = 2451545.0;
    chart->time_format = 0x8000;
    chart->earth_map = 0;
    chart->observer_body = 3;
    chart->geocentric = 0;
    chart->site_text[0] = 0;
    chart->stored_position_body = -1;
    chart->place_format = 0;
    chart->site_latitude = 35 * kDegToRad;
    struct Case {
        double west_degrees;
        int letter;
    } cases[] = {{96.8, kCompassWest}, {-139.7, kCompassEast}};
    for (const Case& c : cases) {
        chart->site_longitude = c.west_degrees * kDegToRad;
        char out[256];
        chart_caption(chart, out);
        EXPECT_EQ(out[0], compass_letter(c.letter)) << out;
        const double legend_site[2] = {-chart->site_longitude, chart->site_latitude};
        char legend[256];
        format_coord_pair(legend, legend_site, chart->place_format, 5.817764173314432e-05);
        EXPECT_EQ(out[0], legend[0]) << out << " / " << legend;
    }
}

TEST_F(MotionHistoryTest, HistoryBackLowersTheCounterOnlyWhenTheStateLoads) {
    set_back_history_counter(1);
    EXPECT_NE(history_back(chart), 0); // nothing before the first state
    EXPECT_EQ(back_history_counter(), 1);
    set_back_history_counter(5);
    const int result = history_back(chart); // "cache\prev3" does not exist
    EXPECT_NE(result, 0);
    EXPECT_EQ(back_history_counter(), 5);
    EXPECT_NE(history_reload(chart), 0);
    EXPECT_EQ(back_history_counter(), 5);

    // With a stored state (written by the chart-settings writer when it is there).
    set_back_history_counter(0);
    chart->projection.centre_dec = 33 * kDegToRad;
    redraw_chart(chart);
    chart->projection.centre_dec = 44 * kDegToRad;
    redraw_chart(chart);
    chart->projection.centre_dec = 55 * kDegToRad;
    const bool stored = std::filesystem::exists(folder / "cache/prev0.mar") ||
                        std::filesystem::exists(folder / "cache/prev0");
    if (stored) {
        // The state before the current one loads, and the counter goes back to its number.
        ASSERT_EQ(history_back(chart), 0);
        EXPECT_EQ(back_history_counter(), 0);
        EXPECT_NEAR(chart->projection.centre_dec, 33 * kDegToRad, 1e-6);
        chart->projection.centre_dec = 77 * kDegToRad;
        EXPECT_EQ(history_reload(chart), 0); // the same file again
        EXPECT_EQ(back_history_counter(), 0);
        EXPECT_NEAR(chart->projection.centre_dec, 33 * kDegToRad, 1e-6);
    } else {
        // The chart-settings writer wrote nothing: nothing to go back to.
        EXPECT_NE(history_back(chart), 0);
        EXPECT_EQ(back_history_counter(), 2);
    }
}

} // namespace
