// The action dispatcher: a table of actions with their effect on a chart, the ranges of the
// dispatch order, date and time stepping, the animation step, panning and looking along the
// horizon, site texts and zone abbreviations, macros (including one that reaches itself
// again), display ranges, the error report, and numbers and texts that are unknown, too
// long or malformed.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/actions.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/chart/frames.h"
#include "commands/outside_programs.h"
#include "engine/chart/projection.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "engine/chart/zoom.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// Each test gets its own work folder, data root, text file and one 800 by 600 chart, then sends
// action numbers through act() and reads the resulting ChartState fields directly. The order in
// SetUp matters: the folder comes from the base class, and the start-up and text files are written
// into it before the chart is created. TearDown undoes process-wide state such as chart slots and
// the language letter, so that one test cannot colour the next.
class ActionsTest : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    int slot = -1;

    // The base class must run first because write_file and folder depend on it. If chart creation
    // fails, the ASSERT leaves chart null; googletest then skips the test body but still calls
    // TearDown.
    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        write_file("root/asteroid/cometg.dat", "0000 Comet\n");
        write_file("startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " +
                                      (folder / "root").string() + "\n");
        // The texts the actions use: the unit words of the animation step and the macro stop.
        std::string strings;
        for (int n = 1; n <= 1990; ++n)
            strings += n == 1393   ? "seconds,minutes,hours,days,years\n"
                       : n == 1990 ? "A macro calls itself too often.\n"
                                   : "\n";
        write_file("text/strings.dat", strings);
        get_text_string(-1);
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        // These values are set explicitly so the tests do not depend on the start-up defaults.
        // With zone 0, local time and UT agree until a test changes the zone.
        chart->time_format = 0; // Gregorian
        chart->zone_code = 0;   // UT
        chart->site_longitude = 0;
        chart->site_latitude = 45 * kDegToRad;
    }
    // This frees the whole range of slots, not just the fixture's own, before the shutdown, so a
    // further chart opened by an action does not survive. The language goes back to 'e' because a
    // test may have failed halfway through switching it.
    void TearDown() override {
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        set_language_letter('e');
        get_text_string(-1);
        WorkFolderTest::TearDown();
    }
    // do_action with a writable copy of the text, as the chart API hands it over.
    int act(int action, const std::string& text = "") {
        // The buffer is never smaller than kActionTextSize and is zero-filled, so the copied text
        // is terminated and an action may write back into it up to that size. The copy is dropped
        // on return; tests that need the rewritten text call do_action with their own array.
        std::vector<char> buffer(std::max<size_t>(text.size() + 1, kActionTextSize), 0);
        std::memcpy(buffer.data(), text.data(), text.size());
        return do_action(chart, action, buffer.data());
    }
    // Day 0 of the month is taken as the base and the fractional day is added, so a day past the
    // month's end simply runs on. The 0.5 is subtracted because Julian days begin at noon:
    // 2024-01-01.0 gives 2460310 + 1 - 0.5 = 2460310.5, which is midnight.
    double jd_of(long year, int month, double day) {
        return static_cast<double>(day_number_from_date(0, month, year, 0)) + day - 0.5;
    }
    void date_of(double jd, long* year, int* month, double* day) {
        jd_to_year_month_day(jd, year, month, day, 0);
    }
    // Uses the spherical law of cosines, with element 0 as the longitude-like angle and element 1
    // as the latitude-like one, in radians. Without the clamp, rounding can push the cosine of two
    // nearly equal points just above 1 and acos would return NaN.
    double centre_separation(const double a[2], const double b[2]) {
        return std::acos(std::clamp(std::sin(a[1]) * std::sin(b[1]) +
                                        std::cos(a[1]) * std::cos(b[1]) * std::cos(a[0] - b[0]),
                                    -1.0, 1.0));
    }
};

// ---- a table of single actions and ranges with their result and effect ----

struct ActionCase {
    const char* name;
    int action;
    const char* text;
    // The answer is checked apart from the effect, because the two can differ: the cross-hair row
    // flips a bit and still answers 0.
    int result;
    // Runs after the action on the live chart. Rows for toggles capture the starting value by
    // reference and compare against it with one bit flipped.
    std::function<bool(const ChartState&)> effect;
};

// The rows share one chart and run in order, so some build on earlier ones. The contrast goes 10
// to 15 and back to 10, the empty magnitude label must keep the 7 set by the row before, and the
// second asteroid label answers 0 because the first already set the form. Take care when
// reordering or inserting rows.
TEST_F(ActionsTest, ToggleAndValueActionsChangeTheirFieldAndAnswerAsListed) {
    // Starting values are remembered instead of assumed, so the toggle rows hold whatever the
    // start-up chart contains.
    const int misc = chart->misc_bits, legend = chart->legend_bits,
              catalogues = chart->catalogue_bits, frame = chart->frame;
    // The border row compares the whole word, so no earlier row may touch another feature bit. The
    // cross-hair row comes after it and therefore compares its own bit alone; the two misc_bits
    // rows follow the same pattern.
    const unsigned features = chart->feature_bits;
    const int circles = chart->field_circle_count, zoom_whole = chart->whole_zoom_levels;
    chart->planet_contrast = 10.0;
    const std::vector<ActionCase> cases = {
        {"catalogue bit 3", 2070, "", 1,
         [&](const ChartState& c) { return c.catalogue_bits == (catalogues ^ 8u); }},
        {"projection type 1..7", 2086, "", 1,
         [](const ChartState& c) { return c.projection.type == 4; }},
        {"projection type 8..17", 2439, "", 1,
         [](const ChartState& c) { return c.projection.type == 17; }},
        {"misc bit 2", 2461, "", 1,
         [&](const ChartState& c) { return c.misc_bits == (misc ^ 4u); }},
        {"field circles", 2475, "", 1,
         [&](const ChartState& c) { return c.field_circle_count == (circles ^ 1); }},
        {"legend bit 31", 2541, "", 1,
         [&](const ChartState& c) { return c.legend_bits == (legend ^ 0x80000000u); }},
        {"frame bit", 2018, "", 1, [&](const ChartState& c) { return c.frame == (frame ^ 1); }},
        {"frame number", 2153, "", 1, [](const ChartState& c) { return c.frame == 2; }},
        {"whole zoom levels", 2027, "", 1,
         [&](const ChartState& c) { return c.whole_zoom_levels == (zoom_whole ^ 1); }},
        {"border", 2047, "", 1,
         [&](const ChartState& c) { return c.feature_bits == (features ^ kFeatureBorder); }},
        {"cross-hair redraws nothing", 2114, "", 0,
         [&](const ChartState& c) { return (c.feature_bits & kFeatureCrossHair) == ((features ^ kFeatureCrossHair) & kFeatureCrossHair); }},
        {"reply wait", 2039, "17 s", 0, [](const ChartState& c) { return c.reply_wait_s == 17; }},
        {"line value", 2051, "2.5", 1, [](const ChartState& c) { return c.motion_line_days == 2.5; }},
        {"user rotation in degrees", 2038, "90", 1,
         [](const ChartState& c) { return std::fabs(c.user_rotation - kPi / 2) < 1e-12; }},
        {"ccd rotation", 2704, "", 1,
         [](const ChartState& c) { return std::fabs(c.ccd_rotation - 5 * kDegToRad) < 1e-12; }},
        {"magnitude label", 2131, "7.9", 1, [](const ChartState& c) { return c.mag_text == 7; }},
        {"magnitude label, empty text", 2131, "", 0,
         [](const ChartState& c) { return c.mag_text == 7; }},
        {"scope type", 2314, "3", 0, [](const ChartState& c) { return c.scope_type == 3; }},
        {"planet contrast up", 2364, "", 1,
         [](const ChartState& c) { return std::fabs(c.planet_contrast - 15.0) < 1e-12; }},
        {"planet contrast down", 2365, "", 1,
         [](const ChartState& c) { return std::fabs(c.planet_contrast - 10.0) < 1e-12; }},
        {"asteroid label", 2794, "", 1,
         [](const ChartState& c) { return c.asteroid_label_form == 1; }},
        {"asteroid label unchanged", 2794, "", 0,
         [](const ChartState& c) { return c.asteroid_label_form == 1; }},
        {"geocentric", 2160, "", 1, [](const ChartState& c) { return c.geocentric == 1; }},
        {"eclipse value bit 1", 2145, "", 0,
         [](const ChartState& c) { return c.eclipse_options == 2; }},
        {"zero-latitude circle of the horizon grid", 2129, "", 1,
         [](const ChartState& c) {
             // The action configures grid 6 as a whole. System 2 is the same frame number that the
             // horizon test passes to convert_frame to get azimuth and altitude.
             return c.grids[6].system == 2 && c.grids[6].auto_step == 1 && c.grids[6].kind == 5;
         }},
        {"humidity", 2157, "55", 0, [](const ChartState& c) { return c.humidity == 55; }},
        {"eyepiece circle bit", 2702, "", 1,
         [&](const ChartState& c) { return (c.misc_bits & kMiscChipAnnulus) != (misc & kMiscChipAnnulus); }},
        {"observe from a body", 2375, "4", 1,
         [](const ChartState& c) { return c.observer_body == 4 && c.site_text[0] == 0; }},
        {"site text and body", 2544, "4 Mars base", 1,
         [](const ChartState& c) {
             // The leading number is taken as the body and the text after the blank becomes the
             // site text. The row before passes a bare number and expects the site text to be
             // empty.
             return c.observer_body == 4 && std::string(c.site_text) == "Mars base";
         }},
    };
    // Both checks are EXPECTs, so a wrong answer does not hide a wrong effect and the remaining
    // rows still run. After a failure, look at the first failing row, since later ones may fail as
    // a consequence.
    for (const ActionCase& k : cases) {
        EXPECT_EQ(act(k.action, k.text), k.result) << k.name;
        EXPECT_TRUE(k.effect(*chart)) << k.name;
    }
}

TEST_F(ActionsTest, ThreeStateSwitchCyclesThroughItsStates) {
    chart->feature_bits = chart->automark_bits = 0;
    // Each pair is the feature bit and the automark bit after one call. From both off, the switch
    // enters the cycle at 1,1, then goes to 1,0 and 0,1 and back to 1,1; it does not return to
    // both off.
    const int expected[4][2] = {{1, 1}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& e : expected) {
        EXPECT_EQ(act(2097), 1);
        EXPECT_EQ(int(chart->feature_bits & kFeatureCrossHair), e[0]);
        EXPECT_EQ(int(chart->automark_bits & kFeatureCrossHair), e[1]);
    }
    // The bit is the distance from the first switch number: 2112 - 2097 = 15, while 2097 itself
    // works on bit 0.
    act(2112); // the highest switch is bit 15
    EXPECT_EQ(chart->feature_bits & (1u << 15), 1u << 15);
}

TEST_F(ActionsTest, UnknownAndOutOfRangeNumbersDoNothing) {
    std::vector<unsigned char> before(sizeof(ChartState));
    // The chart is compared as raw bytes, so a write to any field of the struct is caught,
    // including fields no other test looks at.
    std::memcpy(before.data(), chart, sizeof(ChartState));
    // Several numbers sit right beside a valid range: 2192 follows the pan cells 2183 to 2191, and
    // 9699 and 9800 enclose the macros. The extreme integers catch a range test that subtracts
    // first and overflows.
    for (int n : {INT_MIN, -2150, -1, 0, 1, 4, 99, 9699, 9800, 12345, 2179, 2192, 2476, 2896, 2901,
                  INT_MAX}) {
        EXPECT_EQ(act(n, "12"), 0) << n;
        EXPECT_EQ(std::memcmp(before.data(), chart, sizeof(ChartState)), 0) << n;
    }
}

// ---- zoom, orientation, panning, looking ----

TEST_F(ActionsTest, ZoomActionsAnswerWhetherTheLevelChanged) {
    set_zoom_level(chart, 5, 0);
    EXPECT_EQ(act(2025), 1);
    EXPECT_DOUBLE_EQ(chart->zoom_level, 6);
    EXPECT_EQ(act(2026), 1);
    EXPECT_DOUBLE_EQ(chart->zoom_level, 5);
    // The expectations fit level = number - 2379, so 2390 means level 11 and 2380, used below,
    // means level 1.
    EXPECT_EQ(act(2390), 1); // absolute level 11
    EXPECT_DOUBLE_EQ(chart->zoom_level, 11);
    EXPECT_EQ(act(2390), 0); // already there
    // The relative shift fits number - 2275, so 2272 means -3 and 2250 means -25. From level 8 the
    // latter would reach -17 and is held at 1; it still answers 1 because the level did change.
    EXPECT_EQ(act(2272), 1); // relative -3
    EXPECT_DOUBLE_EQ(chart->zoom_level, 8);
    EXPECT_EQ(act(2250), 1); // -25 stops at level 1
    EXPECT_DOUBLE_EQ(chart->zoom_level, 1);
    EXPECT_EQ(act(2026), 0); // below the first level nothing changes
    EXPECT_EQ(act(2380), 0);
    // 107: the field width of the current level from an arc
    set_zoom_level(chart, 10, 0);
    EXPECT_EQ(act(107, "30'"), 1);
    // The width is stored in thousandths of an arc second: 30 arc minutes are 1800 arc seconds,
    // hence 1800000. field_width_of_level gives the same width in degrees, 0.5. A zero width is
    // refused below and leaves the stored one alone.
    EXPECT_EQ(chart->zoom_widths[10], 1800000);
    EXPECT_NEAR(field_width_of_level(chart, 10), 0.5, 1e-9);
    EXPECT_EQ(act(107, "0"), 0);
    EXPECT_EQ(chart->zoom_widths[10], 1800000);
    // Flips: a new value applies the zoom again, the same value does nothing.
    EXPECT_EQ(act(2148), 1);
    EXPECT_EQ(chart->flip_bits, 1u);
    // A mirrored chart is recognised by the negative sign of the scale. Code that needs a size,
    // such as the pan test, therefore takes the absolute value.
    EXPECT_LT(chart->projection.scale, 0);
    EXPECT_EQ(act(2148), 0);
    EXPECT_EQ(act(2548), 1); // flip_bits ^= 2
    EXPECT_EQ(chart->flip_bits, 3u);
}

TEST_F(ActionsTest, SpinStepTurnsTheChartAndWrapsIt) {
    chart->user_rotation = 0;
    EXPECT_EQ(act(2367), 1);
    EXPECT_NEAR(chart->user_rotation, 5 * kDegToRad, 1e-12);
    EXPECT_EQ(act(2368), 1);
    EXPECT_EQ(chart->user_rotation, 0.0); // below 0.0001 becomes exactly 0
    // Without this setting the step is 5 degrees, as the calls above show. With 100 degrees, 170 +
    // 100 = 270 has to come back as -90, so the rotation stays within half a turn either way.
    ASSERT_EQ(set_config("SPIN_STEP", "100"), 0);
    chart->user_rotation = 170 * kDegToRad;
    act(2367);
    EXPECT_NEAR(chart->user_rotation, -90 * kDegToRad, 1e-9);
}

TEST_F(ActionsTest, PanSettingMovesTheCentreInTheChartFrame) {
    ASSERT_EQ(set_config("PAN", "10',5'"), 0);
    // In frame 0 the pan works directly on right ascension and declination, which lets the
    // expected centre be written down without a frame conversion.
    chart->frame = 0;
    const double ra = -1.0, dec = 40 * kDegToRad;
    for (int n = 2183; n <= 2191; ++n) {
        chart->projection.centre_ra = ra;
        chart->projection.centre_dec = dec;
        EXPECT_EQ(act(n), 1);
        // The nine numbers form a 3 by 3 grid read row by row. For 2188, k is 5, so dx = 5 % 3 - 1
        // = 1 and dy = 5 / 3 - 1 = 0, a purely sideways step. 2187 is the middle cell, which moves
        // nothing but still answers 1.
        const int k = n - 2183, dx = k % 3 - 1, dy = k / 3 - 1;
        // The horizontal step is an arc on the sky, so the change in right ascension grows by 1 /
        // cos(dec): at 40 degrees, 10 arc minutes become about 13. wrap_angle keeps the comparison
        // valid if the result comes back a full turn away.
        EXPECT_NEAR(wrap_angle(chart->projection.centre_ra - ra),
                    dx * (10.0 / 60) * kDegToRad / std::cos(dec), 1e-12)
            << n;
        EXPECT_NEAR(chart->projection.centre_dec - dec, dy * (5.0 / 60) * kDegToRad, 1e-12) << n;
    }
}

TEST_F(ActionsTest, PanWithoutSettingMovesByTheFractionOfTheChart) {
    set_zoom_level(chart, 10, 0);
    chart->projection.centre_ra = -2.0;
    chart->projection.centre_dec = 10 * kDegToRad;
    const double start[2] = {-2.0, 10 * kDegToRad};
    EXPECT_EQ(act(2187), 1); // the middle cell: the centre stays (within half a pixel)
    double now[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    const double scale = std::fabs(chart->projection.scale);
    // The scale is in pixels per radian, so 1 / scale is the angle of one pixel. The next move is
    // measured from this centre and not from the start, which keeps the small shift out of the
    // result.
    EXPECT_LT(centre_separation(start, now), 1.0 / scale);
    EXPECT_EQ(act(2188), 1); // half a chart width (pan_fraction 0.5) sideways
    const double moved[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    // 399 pixels is about half of the 800 pixel width, and dividing by the scale turns it into
    // radians. The 2 percent margin allows for the projection, which does not map equal pixels to
    // exactly equal angles.
    EXPECT_NEAR(centre_separation(now, moved), 399 / scale, 0.02 * 399 / scale);
    // A sideways step on the screen is not a step along a circle of declination, so a small change
    // in declination, here up to 20 pixels, is accepted.
    EXPECT_NEAR(moved[1], now[1], 0.1 * 200 / scale);
}

TEST_F(ActionsTest, LookingAlongTheHorizonSetsAltitudeFromTheScale) {
    // Turning right ascension and declination into azimuth and altitude depends on the moment, so
    // the time is fixed.
    chart->chart_jd = 2460000.5;
    struct {
        int action;
        // The altitude follows from the scale: 0.24 radians at 1000 pixels per radian are 240
        // pixels, so the horizon lies 240 pixels from the centre and still inside the 600 pixel
        // high chart. At scale 100 the same 240 pixels would be 2.4 radians, past the zenith, and
        // the result is held at 88 degrees, 1.5359 radians.
        double scale, azimuth, altitude;
    } cases[] = {
        {2442, 1000, 0, 0.24},
        {2442, 100, 0, 1.53588974175501},
        {2444, 1000, kPi / 2, 0.24},
        {2450, 1000, 0, kPi / 2},
    };
    for (const auto& k : cases) {
        chart->projection.scale = k.scale;
        EXPECT_EQ(act(k.action), 1);
        const double centre[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
        double horizon[2];
        ASSERT_EQ(convert_frame(chart, horizon, centre, 2), 0);
        EXPECT_NEAR(horizon[1], k.altitude, 1e-9) << k.action;
        // Close to the zenith a tiny shift of the centre swings the azimuth widely, so it is
        // compared only for lower altitudes. The 88 degree row is left out by this as well.
        if (k.altitude < 1.5) {
            EXPECT_NEAR(wrap_angle(horizon[0] - k.azimuth), 0, 1e-9) << k.action;
        }
    }
    EXPECT_EQ(act(2134), 1); // zenith at level 1
    EXPECT_DOUBLE_EQ(chart->zoom_level, 1);
    const double centre[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    double horizon[2];
    convert_frame(chart, horizon, centre, 2);
    EXPECT_NEAR(horizon[1], kPi / 2, 1e-9);
}

TEST_F(ActionsTest, ViewOffsetFollowsTheCentreDirection) {
    // With the axes cleared and a single 1 in the first row, the view direction is exactly one
    // coordinate axis, and each expected component can be worked out by hand.
    std::memset(chart->frame_axes, 0, sizeof chart->frame_axes);
    chart->frame_axes[0][1] = 1; // centre along y
    EXPECT_EQ(act(2126, "5"), 1);
    EXPECT_DOUBLE_EQ(chart->view_offset[1], 5); // -5 y, then the second component negated
    // A bare number replaces the offset while a leading plus adds to it, 5 + 2 = 7. The letters v,
    // a and p send the number to the velocity, the acceleration and the extra acceleration
    // instead.
    EXPECT_EQ(act(2126, "+2"), 1);
    EXPECT_DOUBLE_EQ(chart->view_offset[1], 7);
    EXPECT_EQ(act(2126, "v3"), 1);
    EXPECT_DOUBLE_EQ(chart->view_velocity[1], 3);
    EXPECT_EQ(act(2126, "a1"), 1);
    EXPECT_DOUBLE_EQ(chart->view_acceleration[1], 1);
    EXPECT_EQ(act(2126, "p4.5"), 1);
    EXPECT_DOUBLE_EQ(chart->view_acceleration_extra, 4.5);
    chart->frame_axes[0][1] = 0;
    chart->frame_axes[0][0] = 1; // 2127 keeps the length along the new direction
    EXPECT_EQ(act(2127), 1);
    // The length 7 from the two offsets above is laid along the new axis with a minus sign. Along
    // y the result was positive because that component is negated once more; x has no second
    // negation.
    EXPECT_DOUBLE_EQ(chart->view_offset[0], -7);
    EXPECT_DOUBLE_EQ(chart->view_offset[1], 0);
    // An empty text clears offset, velocity and acceleration together, which is the way back to
    // the undisplaced view.
    EXPECT_EQ(act(2126, ""), 1);
    EXPECT_EQ(chart->view_offset[0], 0);
    EXPECT_EQ(chart->view_velocity[1], 0);
    EXPECT_EQ(chart->view_acceleration[1], 0);
}

// ---- time ----

TEST_F(ActionsTest, DateStepsCrossMonthAndYearEnds) {
    struct {
        int action;
        long year;
        int month;
        double day;
        long want_year;
        int want_month;
        double want_day;
    } cases[] = {
        {2561, 2024, 1, 15.25, 2023, 12, 15.25}, // month back from January
        {2560, 2023, 12, 15.25, 2024, 1, 15.25}, // month 13 carries into January
        {2558, 2023, 6, 1.5, 2024, 6, 1.5},
        {2553, 2023, 6, 1.5, 1023, 6, 1.5},
        {2565, 2024, 3, 1.0, 2024, 2, 29.0}, // leap day
        {2569, 2024, 1, 1.0, 2023, 12, 32.0 - 1.0 / 24},
        {2588, 2024, 7, 20.7, 2024, 1, 1.0},
        {2589, 2024, 7, 20.7, 2024, 7, 1.0},
        {2590, 2024, 7, 20.7, 2024, 7, 21.0},
        {2591, 2024, 7, 20.51, 2024, 7, 20.5},
        {2584, 2024, 7, 20.7, 2024, 7, 20.7}, // no change, still through the calendar
    };
    // Local civil time follows UTC; compare local times.
    for (const auto& k : cases) {
        // The start is written as local time and converted, and the result is converted back
        // before the comparison, because the calendar steps work on local dates. The wanted day 32
        // - 1/24 in December is 23:00 on the 31st, since jd_of lets days run past the month's end.
        chart->chart_jd = time_from_zone(chart, jd_of(k.year, k.month, k.day));
        EXPECT_EQ(act(k.action), 1);
        // A tolerance of 1e-8 day is just under a millisecond. A double holds present-day Julian
        // dates to about 40 microseconds, so a much tighter limit would fail on rounding alone.
        EXPECT_NEAR(time_to_zone(chart, chart->chart_jd),
                    jd_of(k.want_year, k.want_month, k.want_day), 1e-8)
            << k.action;
    }
    // Small steps by their size; the local zone is used for the split.
    chart->chart_jd = time_from_zone(chart, jd_of(2024, 1, 1.0));
    act(2576);
    EXPECT_NEAR((time_to_zone(chart, chart->chart_jd) - jd_of(2024, 1, 1.0)) * 86400, 1, 1e-4);
    // This step takes back a tenth of a second from the one second added before, leaving 0.9. The
    // tolerance of 1e-4 s is only a few times the resolution of the stored date.
    act(2579);
    EXPECT_NEAR((time_to_zone(chart, chart->chart_jd) - jd_of(2024, 1, 1.0)) * 86400, 0.9, 1e-4);
    // A zone other than UT is needed here: a midnight taken in UT would miss the local one by the
    // zone's offset.
    chart->zone_code = 2; // the next local midnight
    chart->chart_jd = time_from_zone(chart, jd_of(2024, 1, 1.5));
    EXPECT_EQ(act(2016), 1);
    EXPECT_NEAR(time_to_zone(chart, chart->chart_jd), jd_of(2024, 1, 2.0), 1e-8);
}

TEST_F(ActionsTest, AnimationStepTableAndWords) {
    struct {
        int action;
        // 184 goes to the next larger step and 185 to the next smaller one, judged by size with
        // the sign kept, so -3600 becomes -7200 or -1800. A value between entries moves to the
        // neighbouring one, 45 to 60. At one second and below, and for very long steps, the value
        // is halved or doubled: 20 years, 631152000 s, become 40.
        double seconds, want_seconds;
    } cases[] = {
        {184, 45, 60},
        {185, 2, 1},
        {184, 2, 5},
        {184, 1, 2},
        {185, 1, 0.5},
        {184, 0.5, 1},
        {185, 0.5, 0.25},
        {185, -3600, -1800},
        {184, -3600, -7200},
        {185, 1, 0.5},
        {184, 631152000, 1262304000},
        {184, 2e9, 4e9},
        {185, 2e9, 1e9},
    };
    for (const auto& k : cases) {
        // The field holds days, the table seconds.
        chart->animation_step = k.seconds / 86400;
        EXPECT_EQ(act(k.action), 0);
        // The tolerance is relative because the wanted values run from 0.25 to 4e9 seconds.
        EXPECT_NEAR(chart->animation_step * 86400, k.want_seconds, 1e-6 * std::fabs(k.want_seconds))
            << k.action << " at " << k.seconds;
    }
    chart->animation_step = 0; // a zero step still ends
    act(184);
    EXPECT_GT(chart->animation_step, 0);
    // The unit is matched by its beginning and without regard to case against the words SetUp
    // stored as text 1393, so "min", "Hours" and "y" all work. A number without a unit counts as
    // days, and a year is 365.25 days.
    EXPECT_EQ(act(181, "10 min"), 0);
    EXPECT_NEAR(chart->animation_step, 10.0 / 1440, 1e-12);
    act(181, "2 Hours");
    EXPECT_NEAR(chart->animation_step, 2.0 / 24, 1e-12);
    act(181, "1.5 y");
    EXPECT_NEAR(chart->animation_step, 1.5 * 365.25, 1e-9);
    act(181, "3");
    EXPECT_NEAR(chart->animation_step, 3, 1e-12);
    act(181, "0 s"); // zero keeps the step
    EXPECT_NEAR(chart->animation_step, 3, 1e-12);
    act(183);
    EXPECT_NEAR(chart->animation_step, -3, 1e-12);
}

TEST_F(ActionsTest, ZoneAbbreviationsAndTimeFromText) {
    // The first line gives the number of entries that follow. EST is listed twice on purpose, to
    // show which entry wins.
    write_file("timezone.nam",
               "3\n1     CET Central Europe\n-5    EST Eastern\n-4    EST later line\n");
    char text[kActionTextSize] = "12:00 cet";
    // A found abbreviation is matched without regard to case and cut out of the caller's text,
    // leaving the blank before it, so the rest can then be read as a plain time. This is why the
    // argument must be a writable array.
    EXPECT_EQ(zone_abbreviation_hours(text), 1);
    EXPECT_STREQ(text, "12:00 ");
    std::strcpy(text, "12:00 EST");
    EXPECT_EQ(zone_abbreviation_hours(text), -4); // later lines override earlier ones
    // The beginning of an abbreviation ("ES" of EST) is none.
    for (const char* none : {"12:00 X", "12:00 ABCDE", "12:00 QQQ", "", "12:00 ES", "12:00 ce"}) {
        std::strcpy(text, none);
        // -9999 means that no abbreviation was found; it lies far outside real zone offsets, where
        // 0 or -1 would be ambiguous. In this case the text must stay untouched.
        EXPECT_EQ(zone_abbreviation_hours(text), -9999) << none;
        EXPECT_STREQ(text, none);
    }
    chart->zone_code = 1;
    EXPECT_EQ(act(2037, "2024-01-15 12:00"), 1); // read in the chart's zone
    EXPECT_NEAR(time_to_zone(chart, chart->chart_jd), jd_of(2024, 1, 15.5), 1e-8);
    EXPECT_EQ(act(2037, "2024-01-15 12:00 CET"), 1);
    EXPECT_NEAR(time_to_zone(chart, chart->chart_jd), jd_of(2024, 1, 15.5), 1e-8);
    EXPECT_EQ(act(2037, "2024-01-15 12:00 UT"), 1); // an absolute time is not converted
    EXPECT_NEAR(chart->chart_jd, jd_of(2024, 1, 15.5), 1e-8);
    EXPECT_EQ(chart->zone_code, 1);
    const double kept = chart->chart_jd;
    // Text without a date answers 0 and must leave the time exactly as it was, which is why the
    // comparison below has no tolerance.
    EXPECT_EQ(act(2037, "no date here"), 0);
    EXPECT_EQ(chart->chart_jd, kept);
    // 2596 reads the text in the second zone and leaves both zones as they were.
    chart->second_zone_code = -5;
    // Noon in zone -5 is 17:00 UT. Reading the text in the chart's own zone 1 would give 11:00 UT,
    // so the two readings cannot be confused.
    EXPECT_EQ(act(2596, "2024-01-15 12:00"), 1);
    EXPECT_NEAR(convert_time_to_zone(chart->chart_jd, -5, 0), jd_of(2024, 1, 15.5), 1e-8);
    EXPECT_EQ(chart->zone_code, 1);
    EXPECT_EQ(chart->second_zone_code, -5);
}

TEST_F(ActionsTest, SwapTimeZonesExchangesCodeNameAndFormat) {
    chart->zone_code = 1;
    std::strcpy(chart->zone_name, "CET");
    chart->time_format = 0x12;
    chart->second_zone_code = -5;
    std::strcpy(chart->second_zone_name, "EST");
    chart->second_time_format = 0x31;
    // The return value is the chart's time format from before the swap, 0x12, which afterwards
    // stands in the second format field.
    EXPECT_EQ(swap_time_zones(chart), 0x12);
    EXPECT_EQ(chart->zone_code, -5);
    EXPECT_STREQ(chart->zone_name, "EST");
    EXPECT_EQ(chart->time_format, 0x31);
    EXPECT_STREQ(chart->second_zone_name, "CET");
    EXPECT_EQ(chart->second_time_format, 0x12);
}

TEST_F(ActionsTest, EclipseMapTimeMarks) {
    chart->eclipse_mark_minutes = 0;
    // The interval is kept in minutes: "2 h" gives 120, a bare number is already minutes, and "30
    // s" gives 0.5. The answer is 1 only when the value changes, so "120" right after "2 h"
    // answers 0.
    EXPECT_EQ(act(2363, "2 h"), 1);
    EXPECT_EQ(chart->eclipse_mark_minutes, 120);
    EXPECT_EQ(act(2363, "120"), 0); // unchanged
    EXPECT_EQ(act(2363, "30 s"), 1);
    EXPECT_EQ(chart->eclipse_mark_minutes, 0.5);
    // A leading i addresses the number of marks per label and leaves the interval alone.
    EXPECT_EQ(act(2363, "i7"), 1);
    EXPECT_EQ(chart->eclipse_marks_per_label, 7);
    EXPECT_EQ(act(2363, "minutes?"), 0);
}

// ---- site ----

TEST_F(ActionsTest, SiteTextsAndUnits) {
    EXPECT_EQ(act(101, "W 10 30"), 1);
    EXPECT_NEAR(chart->site_longitude, 10.5 * kDegToRad, 1e-12); // stored west positive
    EXPECT_EQ(act(101, "E 10"), 1);
    EXPECT_NEAR(chart->site_longitude, -10 * kDegToRad, 1e-12);
    EXPECT_EQ(act(102, "S 33 52"), 1);
    EXPECT_NEAR(chart->site_latitude, -(33 + 52 / 60.0) * kDegToRad, 1e-12);
    EXPECT_EQ(act(101, ""), 0);
    // A failure has its own number, so the causes can be told apart: 136 for a missing direction,
    // 137 for a longitude without digits and 138 for a latitude without digits. An empty text is
    // no failure and answers 0.
    EXPECT_EQ(act(101, "10"), 136); // no direction
    EXPECT_EQ(act(102, "N"), 138);
    EXPECT_EQ(act(101, "E"), 137);
    struct {
        const char* text;
        // The imperial setting decides only when the text names no unit: "2" is then read as feet,
        // but "7 m" stays 7 metres. An unknown unit, as in "3 x", falls back to the setting.
        int imperial;
        double metres;
    } heights[] = {{"2 mi", 0, 3218},  {"2", 1, 2 * 0.3047348484848485}, {"2", 0, 2},
                   {"1.5km", 0, 1500}, {"100 ft", 0, 30.47348484848485}, {"7 m", 1, 7},
                   {"3 x", 0, 3}};
    for (const auto& h : heights) {
        chart->place_format = h.imperial ? 0x10 : 0;
        EXPECT_EQ(act(103, h.text), 0);
        EXPECT_NEAR(chart->site_height, h.metres, 1e-9) << h.text;
    }
    chart->site_height = 12;
    act(103, "tall");
    EXPECT_EQ(chart->site_height, 12); // a text without a number leaves the height
    chart->place_format = kStrfmtImperial;
    act(2158, "68");
    // The temperature is stored in Celsius: (68 - 32) * 5 / 9 = 20.
    EXPECT_NEAR(chart->temperature, 20, 1e-9);
    act(2159, "30");
    // The pressure is stored in bars. The imperial setting reads inches of mercury and the metric
    // one millimetres, so 750 mm gives just under 1 bar.
    EXPECT_NEAR(chart->pressure, 30 * 0.03386389018888601, 1e-12);
    chart->place_format = 0;
    act(2158, "15");
    EXPECT_NEAR(chart->temperature, 15, 1e-9);
    act(2159, "750");
    EXPECT_NEAR(chart->pressure, 750 * 0.0013332266751993175, 1e-12);
    // The inch mark overrides the metric setting that is active here.
    act(2159, "29.9\"");
    EXPECT_NEAR(chart->pressure, 29.9 * 0.03386389018888601, 1e-12);
    EXPECT_EQ(act(2357, "Nowhere at all"), 1392);
}

TEST_F(ActionsTest, ObserveFromTheSelectedObject) {
    chart->found.kind = 10015; // a surface feature of Mars, identifiers in 1e-4 degree
    chart->found.number = 4;
    // In units of 1e-4 degree, 1000000 is 100 degrees and -200000 is -20 degrees. Longitude and
    // latitude lie in elements 0 and 2, not side by side.
    chart->found.ids[0] = 1000000;
    chart->found.ids[2] = -200000;
    std::strcpy(chart->found.text, "Olympus");
    EXPECT_EQ(act(2377), 1);
    EXPECT_EQ(chart->observer_body, 4);
    EXPECT_EQ(chart->geocentric, 0);
    EXPECT_NEAR(chart->site_latitude, -20 * kDegToRad, 1e-9);
    // A one-letter prefix is put before the name: f for this kind and s for the kind tested below.
    EXPECT_STREQ(chart->site_text, "fOlympus");
    // The observer's zenith is the feature's own surface normal (longitude 100 degrees west in
    // the body frame), not its mirror image at 100 degrees east.
    double h[3][3], o[3][3], zenith[3], normal[3];
    const double up[3] = {0, 0, 1}, lat = -20 * kDegToRad, lon = 100 * kDegToRad;
    const double body_point[3] = {std::cos(lat) * std::cos(lon), -std::cos(lat) * std::sin(lon), std::sin(lat)};
    horizon_matrix(chart, 2460000.5, h);
    rotate_by_matrix(h, up, zenith);
    body_orientation_matrix(4, 0, 2460000.5, o);
    matrix_times_vector(o, body_point, normal);
    // The dot product of two unit vectors is 1 only when they point the same way. The mirrored
    // longitude lies 160 degrees away and would give about -0.71, so a sign mistake in the
    // longitude cannot slip through.
    EXPECT_NEAR(zenith[0] * normal[0] + zenith[1] * normal[1] + zenith[2] * normal[2], 1.0, 1e-9);
    chart->found.kind = 10013;
    // The fill letter is a capital S, so the small s expected at the start can come only from the
    // prefix. Without a terminator the copy has to stop at the size of the source and of the
    // target, leaving room for the closing zero.
    std::memset(chart->found.text, 'S', sizeof chart->found.text); // no terminating zero
    EXPECT_EQ(act(2377), 1);
    EXPECT_EQ(chart->observer_body, 3);
    EXPECT_EQ(chart->site_text[0], 's');
    EXPECT_EQ(std::strlen(chart->site_text), sizeof chart->site_text - 1);
    chart->found.kind = 1;
    EXPECT_EQ(act(2377), 0);
}

// ---- display ----

TEST_F(ActionsTest, MagnitudeShiftAndEarthMapDetail) {
    // Limits are held in tenths of a magnitude, so the step from 80 to 85 is half a magnitude. The
    // class limits move along by the same amount.
    chart->faint_limit_x10 = 80;
    for (int i = 0; i < kClassCount; ++i) {
        chart->class_bits[i] = i == 3 ? 2 : 1;
        chart->class_faint_limits[i] = 100;
    }
    EXPECT_EQ(act(142), 1);
    EXPECT_EQ(chart->faint_limit_x10, 85);
    EXPECT_EQ(chart->class_faint_limits[0], 105);
    EXPECT_EQ(chart->class_faint_limits[3], 100); // a class whose low bits are 2 keeps its limit
    EXPECT_EQ(act(141), 1);
    EXPECT_EQ(chart->faint_limit_x10, 80);
    // On the Earth map the same two actions step the map detail from 0 to 9 instead. At either end
    // they answer 0, and the star limit must not move, as the check for 80 further down confirms.
    chart->earth_map = 1;
    chart->map_detail = 9;
    EXPECT_EQ(act(142), 0);
    EXPECT_EQ(act(141), 1);
    EXPECT_EQ(chart->map_detail, 8);
    chart->map_detail = 0;
    EXPECT_EQ(act(141), 0);
    EXPECT_EQ(chart->faint_limit_x10, 80);
    // 2155: the site becomes the map centre (east longitude on the map, west positive site).
    chart->projection.centre_ra = 30 * kDegToRad;
    chart->projection.centre_dec = 50 * kDegToRad;
    EXPECT_EQ(act(2155), 1287);
    EXPECT_NEAR(chart->site_longitude, -30 * kDegToRad, 1e-12);
    EXPECT_NEAR(chart->site_latitude, 50 * kDegToRad, 1e-12);
    // -1 differs from 0: the list refuses to run on this type of chart, whereas 0 reports that
    // nothing changed.
    EXPECT_EQ(act(2008), -1); // the sky list does not run on a map
    chart->earth_map = 0;
    EXPECT_EQ(act(2155), 0);
    EXPECT_EQ(act(2311), -1); // the map list does not run on a sky chart
}

TEST_F(ActionsTest, DisplayModeActionsRebuildThePalette) {
    // The assertion has to stop the test, because the next line already dereferences the surface.
    ASSERT_NE(chart->surface, nullptr);
    chart->surface->display_mode = 0;
    chart->class_colours[0] = 11;
    chart->class_colours_alternate[0] = 22;
    EXPECT_EQ(act(2036), 1);
    EXPECT_EQ(chart->surface->display_mode, 1);
    // Leaving mode 0 exchanges the two colour sets, so the former colours stay available in the
    // alternate array. The two distinct values 11 and 22 tell an exchange from a plain copy.
    EXPECT_EQ(chart->class_colours[0], 22);
    EXPECT_EQ(chart->class_colours_alternate[0], 11);
    EXPECT_EQ(act(147), 1);
    EXPECT_EQ(chart->surface->display_mode, 3);
    EXPECT_EQ(act(2136), 1);
    EXPECT_EQ(chart->surface->display_mode, 4);
    EXPECT_EQ(act(2136), 1);
    EXPECT_EQ(chart->surface->display_mode, 0);
}

TEST_F(ActionsTest, ChoosingTheCurrentLanguageAgainReturnsToEnglish) {
    // Language files whose first text is there (a file without it falls back to English).
    write_file("text/deutsch.dat", "Eins\n");
    write_file("text/strings.dar", "Odin\n");
    ASSERT_EQ(language_letter(), 'e');
    EXPECT_EQ(act(2021), 1);
    EXPECT_EQ(language_letter(), 'd');
    EXPECT_EQ(act(2021), 1);
    EXPECT_EQ(language_letter(), 'e');
    // The letter is counted from j: 2170 - 2162 = 8, and eight letters after j comes r, the last
    // letter of the strings.dar file written above.
    EXPECT_EQ(act(2170), 1); // 2162..2178 are 'j'..'z'
    EXPECT_EQ(language_letter(), 'r');
    EXPECT_EQ(act(2091), 1);
    EXPECT_EQ(language_letter(), 'e');
}

// ---- ranges and reports ----

TEST_F(ActionsTest, AdjustIntervalMovesNarrowsWidensAndClamps) {
    struct {
        // Moving shifts both ends by a quarter of the width, 100 / 4 = 25. Narrowing takes 100 / 7
        // = 14 off each end in whole numbers, and widening adds a fifth, so 114 to 186 would grow
        // by 72 / 5 = 14 back to 100 to 200. Ends are held within 0 to 65535, and a collapsed
        // interval is opened by one: 5..5 becomes 4..5, while 0..0 can only become 0..1.
        int action, low, high, want_low, want_high, result;
    } cases[] = {
        {2401, 100, 200, 75, 175, 1},  {2402, 100, 200, 125, 225, 1},
        {2403, 100, 200, 114, 186, 1}, {2404, 100, 200, 80, 220, 1},
        {2401, 10, 110, 0, 85, 1},     {2402, 65500, 65535, 65508, 65535, 1},
        {2403, 0, 1, 0, 1, 1},         {2403, 5, 5, 4, 5, 1},
        {2401, 0, 0, 0, 1, 1},         {2405, 1, 2, 1, 2, 0},
        {2053, 1, 2, 1, 2, 0},
    };
    for (const auto& k : cases) {
        int low = k.low, high = k.high;
        // The answer tells whether the number is one of the four interval actions, not whether the
        // ends moved: narrowing 0..1 changes nothing and still answers 1.
        EXPECT_EQ(adjust_interval(&low, &high, k.action), k.result);
        EXPECT_EQ(low, k.want_low) << k.action << " " << k.low << ".." << k.high;
        EXPECT_EQ(high, k.want_high) << k.action << " " << k.low << ".." << k.high;
    }
}

TEST_F(ActionsTest, PickedOutlineShadeRange) {
    chart->found.kind = 10019;
    chart->outline_shade_low = 31;
    chart->outline_shade_high = 247;
    // For an outline this action raises the shades: 31 + 10 = 41, and 247 + 10 = 257 is held at
    // 255. The direction is the opposite of what adjust_interval does with the same number.
    EXPECT_EQ(act(2401), 1);
    EXPECT_EQ(chart->outline_shade_low, 41);
    EXPECT_EQ(chart->outline_shade_high, 255);
    chart->outline_shade_low = 1;
    chart->outline_shade_high = 3;
    act(2402);
    EXPECT_EQ(chart->outline_shade_low, -8);
    EXPECT_EQ(chart->outline_shade_high, -7); // low then falls to high - 1
    chart->found.kind = 0;                    // any other kind: the planet-map stretch
    chart->map_stretch_low = 0;
    chart->map_stretch_high = 256;
    EXPECT_EQ(act(2403), 1);
    // Narrowing the 256 wide stretch removes 256 / 7 = 36 at each end, leaving 36 to 220.
    EXPECT_EQ(chart->map_stretch_low, 36);
    EXPECT_EQ(chart->map_stretch_high, 220);
}

TEST_F(ActionsTest, PickedImageLevelsAreRewrittenInItsList) {
    const std::string pad(77, ' ');
    // The list has fixed columns: the nine characters of the name and 68 blanks put the two levels
    // at offset 77. Text after the levels has to survive the rewrite.
    write_file("imgs.dat", std::string("first line\nimage.fts") + pad.substr(0, 68) +
                               "100 200 tail\n" + "last line\n");
    chart->found.kind = 10009;
    std::memset(chart->found.text, 0, sizeof chart->found.text);
    std::strcpy(chart->found.text, "image.fts");
    // The found text holds two strings in one buffer. "image.fts" and its closing zero take ten
    // bytes, so the name of the list file starts at offset 10.
    std::strcpy(chart->found.text + 10, "imgs.dat");
    // The line index counts from zero, so 1 means the image line after "first line".
    chart->found.extra[2] = 1;
    EXPECT_EQ(act(2402), 1);
    const std::string out = read_file("imgs.dat");
    EXPECT_NE(out.find("125.000000 225.000000 tail\n"), std::string::npos) << out;
    EXPECT_EQ(out.rfind("first line\n", 0), 0u);
    EXPECT_NE(out.find("last line\n"), std::string::npos);
    // No file of this name may be left in the work folder after the rewrite.
    EXPECT_FALSE(exists("z.nam"));
    EXPECT_EQ(act(2053), 0); // copies every line unchanged
    write_file("image.fts", "x");
    EXPECT_EQ(act(2900), 1); // leaves the line out and deletes the image
    EXPECT_EQ(read_file("imgs.dat"), "first line\nlast line\n");
    EXPECT_FALSE(exists("image.fts"));
    // The selection is cleared together with the image, so a following action cannot address a
    // line that is gone.
    EXPECT_EQ(chart->found.kind, 0);
}

TEST_F(ActionsTest, ErrorReportIsAppendedForReportableKinds) {
    chart->found.kind = 10012;
    chart->found.extra[0] = 1234;
    chart->found.extra[1] = 567;
    chart->found.ra = -30 * kDegToRad;
    chart->found.dec = 10 * kDegToRad;
    // Action 107 sets the field width when given an arc, but a text beginning with m is taken as
    // an error report on the selected object.
    EXPECT_EQ(act(107, "m wrong magnitude"), 1);
    EXPECT_EQ(act(107, "m again"), 1);
    const std::string errata = read_file("errata.dat");
    // The object's identification must stand at the very start of the file. Since the second
    // report has already been written here, this also shows that it was added behind the first and
    // did not replace it.
    EXPECT_EQ(errata.rfind("GSC 1234  567   ", 0), 0u) << errata;
    EXPECT_NE(errata.find(" m wrong magnitude\n"), std::string::npos);
    EXPECT_NE(errata.find(" m again\n"), std::string::npos);
    chart->found.kind = 10000;
    EXPECT_EQ(act(107, "m planet"), 0);
    EXPECT_EQ(read_file("errata.dat"), errata);
}

TEST_F(ActionsTest, ActionsOfLayersNotBuiltAnswerNotAvailable) {
    EXPECT_EQ(act(2049), 1); // the survey images are built: nothing to delete is no error
    EXPECT_EQ(act(2139), 0); // nothing selected: the pair is not searchable
    EXPECT_EQ(act(2143), 1267); // no eclipse without the ephemeris data
    EXPECT_EQ(act(2, "10'"), 1); // the overlay lists are built: no "not available"
    EXPECT_EQ(act(2, ""), 0);
    // Drawing needs a current overlay; without one the action answers 825 and starts nothing. With
    // one, the same action switches tool 7 on and off again, answering 0 both times.
    chart->current_overlay = 0;
    EXPECT_EQ(act(8), 825);
    chart->current_overlay = 3;
    EXPECT_EQ(act(8), 0);
    EXPECT_EQ(chart->drawing_tool, 7);
    EXPECT_EQ(act(8), 0);
    EXPECT_EQ(chart->drawing_tool, 0);
    EXPECT_EQ(act(2052, "missing.dat"), 1040);
    EXPECT_EQ(act(2118, "missing.tle"), 1040);
    write_file("tracks.uov", "n tracks\n");
    EXPECT_EQ(act(188), 1);
    EXPECT_FALSE(exists("tracks.uov"));
}

// ---- macros ----

TEST_F(ActionsTest, SavingAsAMarkSaysWhenTheListOrTheFileCannotBeWritten) {
    // The first line holds the number of entries and each entry is a fixed-width record closed by
    // an exclamation mark, so the padding has to be kept when editing these texts.
    write_file("marks.nam", "0002                                               !\n"
                            "startup.mar    Start-up chart                      !\n"
                            "default.mar    Default chart                       !\n");
    EXPECT_EQ(act(2117, "Orion in winter"), 0);
    EXPECT_NE(read_file("marks.nam").find("Orion in winter"), std::string::npos);
    EXPECT_TRUE(exists("mark0000.mar"));
    // A full disk under the list's scratch file: the list stays as it was, and the save says
    // it failed instead of answering as if it had worked.
    const std::string before = read_file("marks.nam");
    // On Linux, /dev/full can be opened but refuses writes with a disk-full error. Through the
    // link, the scratch file appears to be created normally and the failure shows up only when
    // data is written out.
    std::filesystem::create_symlink("/dev/full", folder / "zlist.tmp");
    EXPECT_EQ(act(2117, "Taurus"), 34);
    EXPECT_EQ(read_file("marks.nam"), before);
    // This removes the link itself, not the device it points to.
    std::filesystem::remove(folder / "zlist.tmp");
    // No list at all: nothing to save into.
    std::filesystem::remove(folder / "marks.nam");
    EXPECT_EQ(act(2117, "Gemini"), 34);
}

TEST_F(ActionsTest, MacroLinesRunInFileOrder) {
    // Each line holds the macro number, the action number and, from column 10 on, the action's
    // text. The two 9700 lines are separated by a 9701 line to show that a macro collects its
    // lines from the whole file.
    write_file("text/actions.txt", "; comment line\n"
                                   "9700 2025\n"
                                   "9701 2038      45\n"
                                   "9700 2025\n"
                                   "9702 9701\n"
                                   "9703 2026\n");
    set_zoom_level(chart, 5, 0);
    EXPECT_EQ(act(9700), 1);
    // Both 9700 lines ran, 5 to 6 to 7; stopping at the first foreign line would have left level
    // 6.
    EXPECT_DOUBLE_EQ(chart->zoom_level, 7);
    EXPECT_EQ(act(9702), 1); // a macro that runs another one
    EXPECT_NEAR(chart->user_rotation, 45 * kDegToRad, 1e-12);
    EXPECT_EQ(act(9799), 0); // no lines
    set_zoom_level(chart, 1, 0);
    EXPECT_EQ(act(9703), 0); // its only action changed nothing
    // The caller's buffer holds the last line run, within its size.
    char text[kActionTextSize] = "";
    // do_action is called directly because act() works on a private copy and would hide what the
    // macro writes back.
    EXPECT_EQ(do_action(chart, 9701, text), 1);
    EXPECT_STREQ(text, "9701 2038      45");
}

TEST_F(ActionsTest, MacroThatReachesItselfStopsWithOneMessage) {
    // The macro calls itself twice, so a stop that ended only the deepest level would let each
    // level above start a second branch, and the number of runs would double per level. The limit
    // has to end the whole chain.
    write_file("text/actions.txt", "9710 2704\n9710 9710\n9710 9710\n");
    chart->ccd_rotation = 0;
    boxes.clear();
    EXPECT_EQ(act(9710), 1);
    ASSERT_EQ(boxes.size(), 1u) << boxes[0].text;
    // Each level turned the frame once before the limit stopped every level.
    EXPECT_NEAR(chart->ccd_rotation, kMacroDepthLimit * 5 * kDegToRad, 1e-9);
    boxes.clear();
    // If the depth count or the stop mark were left set, this second run would end at once or stay
    // silent; it has to behave exactly like the first.
    EXPECT_EQ(act(9710), 1); // the next run starts afresh
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ActionsTest, MacroFileMissingOrWithOverlongLines) {
    EXPECT_EQ(act(9700), 0);
    // The first line is far longer than the action buffer and has to be cut. What remains of it
    // must be skipped up to the line end, or the sevens would be read as a line of their own.
    std::string line = "9700 2051 " + std::string(300, '7') + "\n9700 2039 12\n";
    write_file("text/actions.txt", line);
    char text[kActionTextSize] = "";
    EXPECT_EQ(do_action(chart, 9700, text), 1);
    EXPECT_STREQ(text, "9700 2039 12"); // the last line run
    EXPECT_EQ(chart->reply_wait_s, 12); // the rest of the long line was not taken as a line
    EXPECT_GT(chart->motion_line_days, 1e60); // seventy sevens after column 10
}

// ---- texts that are too long or malformed never overrun ----

TEST_F(ActionsTest, LongAndMalformedTextsAreSafeForEveryAction) {
    // The texts aim at different ways to fail: lengths beyond the buffers, numbers at or beyond
    // the range of a double, printf directives that would act if a text were used as a format,
    // bytes that are not valid UTF-8, and the prefix letters of actions 107, 2126 and 2363 without
    // their number.
    const std::string texts[] = {
        std::string(1000, 'x'),
        std::string(1000, '9'),
        "-1e308 1e308",
        "nan inf",
        "%s%n%s%n",
        "\xff\xfe\x80",
        "2 mi mi mi",
        "m",
        "v",
        "a+",
        "p",
        "+",
        "i",
        "500",
        ",,,",
        "'\"%",
    };
    // Macro lines are an input of their own, so one carries an overlong site text and another
    // reaches it through a second macro.
    write_file("text/actions.txt", "9700 2544 " + std::string(200, 'z') + "\n9701 9700\n");
    std::vector<int> numbers;
    // The numbers run past both ends of the known ranges, with a second block around the macros.
    // One chart serves the whole loop, so the actions also meet the odd states left by earlier
    // ones.
    for (int n = -5; n < 3000; ++n)
        numbers.push_back(n);
    for (int n = 9690; n <= 9810; ++n)
        numbers.push_back(n);
    for (int n : numbers) {
        if (is_outside_program_action(n)) continue; // these start programs
        // A language switch would change the texts for the rest of the loop.
        if ((n >= 2162 && n <= 2178) || n == 2021 || n == 2028 || n == 2033 || n == 2034 ||
            (n >= 2091 && n <= 2094))
            continue; // languages: covered above
        for (const std::string& t : texts) {
            EXPECT_NO_FATAL_FAILURE(api_do_action(slot, n, t.c_str()));
            // These checks follow each single call, so a failure stops the test at the call that
            // broke the termination and not somewhere later.
            ASSERT_LT(std::strlen(chart->site_text), sizeof chart->site_text);
            ASSERT_LT(std::strlen(chart->stored_position_name), sizeof chart->stored_position_name);
        }
    }
    // A null text is accepted as no text. A null chart answers 0, while the outer interface
    // answers -1 for a slot that does not exist.
    EXPECT_EQ(api_do_action(slot, 2018, nullptr), 1);
    EXPECT_EQ(do_action(chart, 2018, nullptr), 1);
    EXPECT_EQ(do_action(nullptr, 2018, nullptr), 0);
    EXPECT_EQ(api_do_action(-1, 2018, ""), -1);
}

} // namespace

namespace {

TEST_F(ActionsTest, EarthMapSwitchKeepsTheSkyChartAndRestoresIt) {
    ASSERT_NE(chart->surface, nullptr);
    // Display mode, flip, frame and zoom are set to values the map does not use, so that both the
    // reset on the way in and the return on the way back are visible.
    chart->surface->display_mode = 1;
    chart->flip_bits = kFlipTurned;
    chart->frame = 2;
    set_zoom_level(chart, 9, 0);
    EXPECT_EQ(act(2141), 1); // to the map without a search
    EXPECT_EQ(chart->earth_map, 1);
    EXPECT_EQ(chart->flip_bits, 0u);
    EXPECT_DOUBLE_EQ(chart->zoom_level, 1);
    EXPECT_EQ(chart->surface->display_mode, 0);
    EXPECT_TRUE(exists("geoback.tmk"));
    // Site and map detail are changed while on the map and must keep the new values after the
    // return, whereas frame and zoom come back from the sky chart. Restoring the whole saved chart
    // would lose these two.
    chart->site_latitude = 12 * kDegToRad; // kept across the way back
    chart->map_detail = 3;
    EXPECT_EQ(act(2141), 1); // and back
    EXPECT_EQ(chart->earth_map, 0);
    EXPECT_EQ(chart->frame, 2);
    EXPECT_DOUBLE_EQ(chart->zoom_level, 9);
    EXPECT_NEAR(chart->site_latitude, 12 * kDegToRad, 1e-12);
    EXPECT_EQ(chart->map_detail, 3);
    EXPECT_EQ(act(2316), 1347); // nothing to list on an empty sky
}

} // namespace

namespace {

// The question depends on the action number alone, so plain TEST is enough and no chart or work
// folder is set up.
TEST(ActionsLeavingTheChart, ProgramsDeletionsAndNamedFilesAreMarked) {
    for (int n : {2378, 2090, 2355, 2054, 2796, 2895, 188, 2023, 2049, 2182, 2594, 2900, 2052})
        EXPECT_TRUE(action_leaves_chart(n)) << n;
    // Ordinary chart actions must not be marked. A macro number such as 9700 is not marked either;
    // the answer describes the number itself and says nothing about the lines the macro runs.
    for (int n : {2018, 2025, 2037, 2097, 2183, 2210, 2401, 2595, 9700, 0, -1})
        EXPECT_FALSE(action_leaves_chart(n)) << n;
}

} // namespace
