// Menu item labels: the grayed and checked marks of the ranges and single items, the
// three-state texts of object classes and feature switches, the labels built from the chart
// (site, height units, weather, time spans, file names), one text alternative and the
// fallback to the item's own text.
#include "commands/menu_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_state.h"
#include "engine/core/format.h"
#include "layers/legend.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/texts.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// Checks the labels that menu_item_text writes for a chart against a strings.dat made up for the
// test. SetUp writes the item texts, points the chart at a drawing surface and picks the first
// language. Each test then changes chart fields, work folder files or shell state and compares the
// label of an item number. A leading '@' marks a grayed item and '$' a checked one, with '@' first
// when both apply. The language and the shell state live outside the chart, so SetUp resets the
// one and TearDown the other.
class MenuTextsTest : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    std::unique_ptr<DrawSurface> surface = std::make_unique<DrawSurface>();

    void SetUp() override {
        WorkFolderTest::SetUp();
        // Text numbers start at 1, so text n goes to lines[n - 1] and n must stay within 1 to
        // 1600. Lines that no put call fills stay empty, which is why table items such as 1286
        // expect nothing but their marks.
        std::vector<std::string> lines(1600);
        auto put = [&](int n, const std::string& t) { lines[size_t(n - 1)] = t; };
        put(60, "Grid &labels zzzz");
        put(76, "off");
        put(77, "zoomed in");
        put(78, "on");
        put(1351, "fixed");
        put(390, "&Stars: zzzz");
        put(391, "&Galaxies xxxx");
        put(392, "Hi");
        put(66, "&Border");
        put(91, "&Rotation %.1lf");
        put(94, "Track &frame %d");
        put(212, "Track &frame");
        put(114, "&Longitude %s...");
        put(115, "L&atitude %s...");
        put(116, "&Height %.0lf");
        put(122, "&Place: %s");
        put(221, "Step");
        put(222, "Step: clock");
        put(662, "Earth");
        put(740, "&Tycho");
        put(744, "&RealSky");
        put(964, "&Label magnitudes");
        put(1189, "&Satellites ");
        put(1297, "&Temperature");
        put(1298, "&Pressure");
        put(1386, "&Overlay: none");
        put(1091, "&Flat");
        put(1100, "Plain item   ");
        put(1101, "&Print<1> screen<1><2> paper<2>");
        put(1393, "seconds,minutes,hours,days,years");
        put(1406, "Eclipse &marks");
        put(1296, "&Humidity");
        put(856, "Star &sizes %d.%d");
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        write_file("strings.dat", text);
        // Called after the file is written, so that the lookups in the tests find these lines and
        // not texts read earlier.
        get_text_string(-1);
        set_language_letter('e');
        engine_state.language_number = 0;
        // The chart only borrows the surface. The fixture declares surface after chart, so it is
        // destroyed first, and TearDown clears this pointer before that happens.
        chart->surface = surface.get();
    }
    void TearDown() override {
        get_text_string(-1);
        // These are the values the first two checks of FilesAndShellStateDecideMarks count on.
        // Without this call, that test's (0, 1) would carry over into whichever test runs next.
        set_menu_shell_state(1, 0);
        chart->surface = nullptr;
        WorkFolderTest::TearDown();
    }
    // A negative item number asks for the value alone: with a height of 2e11, item 116 gives
    // "&Height 1.337 AU" and -116 gives "1.337 AU". The buffer starts uninitialised, so the result
    // relies on menu_item_text writing it even for an empty label.
    std::string label(int item) {
        char out[kMenuItemTextSize];
        EXPECT_EQ(menu_item_text(chart.get(), out, item), 0);
        return out;
    }
};

// Several rows pin a conversion. A height of 2e11 m divided by 1.496e11 m gives 1.337 AU, and 100
// m gives 328 ft. Magnitudes are stored in tenths, so 125 shows as 12.5, and -5 must keep its sign
// as -0.5 although its whole part is zero. A step of 0.5 days reads 12 hours, while -1/24 puts the
// minus where the blank stood and uses the singular "hour".
TEST_F(MenuTextsTest, MarksOfRangesAndSingleItems) {
    struct Case {
        // Changes a freshly reset chart, so a row states just the fields that differ from the
        // defaults.
        std::function<void(ChartState&)> set;
        int item;
        const char* expected;
    } cases[] = {
        {[](ChartState&) {}, 1100, "Plain item"}, // no rule: its text
        {[](ChartState&) {}, 740, "$&Tycho"},     // bit 0 clear: checked
        {[](ChartState& c) { c.catalogue_bits = 1u; }, 740, "&Tycho"},
        {[](ChartState&) {}, 744, "@$&RealSky"}, // no "realsky.dat" too
        {[](ChartState& c) { c.projection.type = 1; }, 1091, "$&Flat"},
        {[](ChartState& c) { c.projection.type = 2; }, 1091, "&Flat"},
        {[](ChartState& c) { c.feature_bits = kFeatureBorder; }, 66, "$&Border"},
        {[](ChartState& c) { c.feature_bits = 16; }, 66, "&Border"},
        {[](ChartState& c) { c.site_height = 2e11; }, 116, "&Height 1.337 AU"},
        {[](ChartState& c) { c.site_height = 2e11; }, -116, "1.337 AU"},
        {[](ChartState& c) { c.site_height = 150000; }, 116, "&Height 150 km"},
        {[](ChartState& c) { c.site_height = 512.4; }, 116, "&Height 512m"},
        {[](ChartState& c) { c.site_height = 100, c.place_format = kStrfmtImperial; }, 116, "&Height 328 ft"},
        {[](ChartState& c) { c.site_height = 100, c.geocentric = 1; }, 116, "@&Height 100m"},
        {[](ChartState& c) { c.site_height = 100, c.geocentric = 1; }, -116, "100m"},
        {[](ChartState& c) { c.user_rotation = 30 * kDegToRad; }, 91, "&Rotation 30.0"},
        {[](ChartState&) {}, 94, "@Track &frame"},
        {[](ChartState& c) { c.track_tick_rows = 3; }, 212, "@Track &frame 3"},
        {[](ChartState& c) { std::strcpy(c.site_text, "Xvienna"); }, 122, "&Place: vienna"},
        {[](ChartState& c) { c.observer_body = 3; }, 122, "&Place: Earth"},
        {[](ChartState& c) { c.clock_bits = kClockHoldNow; }, 221, "Step: clock"},
        {[](ChartState& c) { c.temperature = 10; }, 1297, "&Temperature 10.0C"},
        {[](ChartState& c) { c.temperature = 10, c.place_format = kStrfmtImperial; }, 1297, "&Temperature 50.0F"},
        {[](ChartState& c) { c.pressure = 1; }, 1298, "&Pressure 750.06mm Hg"},
        {[](ChartState& c) { c.pressure = 1, c.place_format = kStrfmtImperial; }, 1298, "&Pressure 29.53\" Hg"},
        {[](ChartState& c) { c.mag_text = 125; }, 964, "&Label magnitudes 12.5"},
        {[](ChartState& c) { c.mag_text = -5; }, 964, "&Label magnitudes -0.5"},
        {[](ChartState&) {}, 809, "&Overlay: none"},
        {[](ChartState& c) { c.current_overlay = 2, c.drawing_tool = 7; }, 819, "@$"},
        {[](ChartState& c) { c.current_overlay = 3, c.drawing_tool = 8; }, 820, "$"},
        {[](ChartState& c) { c.zoom_level = 1.5; }, 1286, "@"},
        {[](ChartState& c) { c.zoom_level = 2; }, 1286, ""},
        {[](ChartState& c) { c.projection.type = 17; }, 1559, "$"},
        {[](ChartState& c) { c.projection.type = 13; }, 1503, "$"},
        {[](ChartState& c) { c.projection.type = 8; }, 1495, "$"},
        {[](ChartState& c) { c.ephemeris_bits = 4; }, 1220, "$"},
        {[](ChartState& c) { c.observer_body = 4; }, 1400, "@"},
        {[](ChartState& c) { c.observer_body = 3; }, 1400, ""},
        {[](ChartState& c) { c.planet_bits = 4; }, 1195, ""},
        {[](ChartState& c) { c.com_port = 1, c.found.kind = 10012; }, 1325, ""},
        {[](ChartState& c) { c.com_port = 1, c.found.kind = 1; }, 1325, "@"},
        {[](ChartState&) {}, 1461, "@"},
        {[](ChartState& c) { c.selection_kind[1] = 10013; }, 1265, "@"},
        // Labels built from the chart.
        {[](ChartState& c) { c.animation_step = 0.5; }, 221, "Step 12 hours"},
        {[](ChartState& c) { c.animation_step = -1.0 / 24; }, 221, "Step-1 hour"},
        {[](ChartState& c) { c.eclipse_mark_minutes = 10; }, 1406, "Eclipse &marks 10 minutes"},
        {[](ChartState& c) { c.eclipse_mark_minutes = 90; }, 1406, "Eclipse &marks 1.5 hours"},
        {[](ChartState& c) { c.humidity = 55.3; }, 1296, "&Humidity 55.3"},
        {[](ChartState& c) { c.surface->star_size_count = 37; }, 856, "Star &sizes 3.7"},
        // Checked and grayed marks of single items.
        {[](ChartState& c) { c.deep_sky_bits = kDeepSkyShading; }, 1150, "$"},
        {[](ChartState& c) { c.deep_sky_bits = kDeepSkyOutlines; }, 1150, ""},
        {[](ChartState& c) { c.earth_map = 1; }, 1266, "$"},
        {[](ChartState&) {}, 1266, ""},
        {[](ChartState& c) { c.mpcorb_epoch = 2461000; }, 1327, "@$"},
        {[](ChartState&) {}, 1338, "@"},
        {[](ChartState& c) { c.selection_kind[0] = 10013; }, 1269, "@"},
        {[](ChartState&) {}, 1270, "@"},
    };
    int i = 0;
    for (const Case& c : cases) {
        *chart = ChartState{};
        // The reset also wiped the surface pointer. It has to be back before c.set runs, because
        // the star size row writes through it. The surface itself is not reset, so that row's
        // count of 37 stays for the rows after it.
        chart->surface = surface.get();
        c.set(*chart);
        // Many rows share an item number, so the message carries the row index as well.
        EXPECT_EQ(label(c.item), c.expected) << "case " << i << ", item " << c.item;
        ++i;
    }
}

// States 0, 1, 2 and 3 are texts 76, 77, 78 and 1351 of the test's list. Mode 1 therefore shows
// state 2, "on", and mode 3 shows state 1, "zoomed in".
TEST_F(MenuTextsTest, ThreeStateTexts) {
    // Object classes: display modes 0, 1, 2, 3 show states 0, 2, 3, 1.
    const char* by_mode[4] = {"&Stars: off", "&Stars: on", "&Stars: fixed", "&Stars: zoomed in"};
    for (int mode = 0; mode < 4; ++mode) {
        // The extra 8 sets a bit above the mode; if it were not masked off, mode 0 would be read
        // as 8.
        chart->class_bits[0] = 8 | mode; // only the low two bits count
        EXPECT_EQ(label(390), by_mode[mode]) << mode;
    }
    // Without "zzzz" the state text replaces the label's last four characters.
    chart->class_bits[1] = 1;
    EXPECT_EQ(label(391), "&Galaxies on");
    chart->class_bits[2] = 3;
    // "Hi" is shorter than the four characters that would be replaced, so the state text takes the
    // whole label.
    EXPECT_EQ(label(392), "zoomed in");
    // Feature switches: clear, set in both words, set in the first word only.
    EXPECT_EQ(label(60), "Grid &labels off");
    chart->feature_bits = chart->automark_bits = 16;
    EXPECT_EQ(label(60), "Grid &labels zoomed in");
    chart->automark_bits = 0;
    EXPECT_EQ(label(60), "Grid &labels on");
    chart->feature_bits = 0;
    // The first word decides whether the switch is on. A bit left in the second word alone still
    // reads "off".
    chart->automark_bits = 16;
    EXPECT_EQ(label(60), "Grid &labels off");
}

TEST_F(MenuTextsTest, FilesAndShellStateDecideMarks) {
    // Nothing has been set yet, so this is the state (1, 0). The first argument governs the check
    // mark of item 1064, the second that of item 1467.
    EXPECT_EQ(label(1064), "$");
    EXPECT_EQ(label(1467), "");
    set_menu_shell_state(0, 1);
    EXPECT_EQ(label(1064), "");
    EXPECT_EQ(label(1467), "$");
    write_file("realsky.dat", "x");
    write_file("tracks.uov", "x");
    write_file("eso_a2.dat", "x");
    // Item 744 needs both changes to lose both marks: realsky.dat in the folder takes away '@',
    // and bit 4 takes away '$', since a catalogue is checked while its bit is clear.
    chart->catalogue_bits = 1u << 4;
    EXPECT_EQ(label(744), "&RealSky");
    EXPECT_EQ(label(1063), "");
    EXPECT_EQ(label(94), "Track &frame");
    EXPECT_EQ(label(1461), "");
}

TEST_F(MenuTextsTest, SiteAnglesFollowThePositionFormat) {
    chart->site_longitude = -16.5 * kDegToRad; // east longitude 16.5 (stored west positive)
    chart->site_latitude = 48.25 * kDegToRad;
    chart->place_format = 4; // degrees and minutes
    char lon[kFormatTextSize], lat[kFormatTextSize];
    format_angle_flags(lon, 16.5, 4, kArcsecToRad, 0); // the formatter takes east positive
    format_angle_flags(lat, 48.25, 4, kArcsecToRad, 1);
    // The expected strings come from the formatter itself, so this first makes sure that the sign
    // passed to it really means east.
    ASSERT_EQ(lon[0], compass_letter(kCompassEast));
    EXPECT_EQ(label(114), std::string("&Longitude ") + lon + "...");
    EXPECT_EQ(label(115), std::string("L&atitude ") + lat + "...");
    EXPECT_EQ(label(-114), lon);
    EXPECT_EQ(label(-115), lat);
    // A geocentric chart grays the site items, but the bare value of a negative item number
    // carries no mark.
    chart->geocentric = 1;
    EXPECT_EQ(label(114)[0], '@');
    EXPECT_NE(label(-115)[0], '@');
}

TEST_F(MenuTextsTest, SiteLongitudeLetterIsTheLegendsForBothHemispheres) {
    // The Place dialog and the sky summary show the site longitude as the legend does: a
    // west longitude (stored positive) with the west letter, an east one with the east letter.
    struct Case {
        const char* place;
        double west_degrees; // as stored
        int letter;
    } cases[] = {{"Dallas", 96.8, kCompassWest}, {"Tokyo", -139.7, kCompassEast}, {"Greenwich", 0.0, kCompassEast}};
    chart->site_latitude = 32.78 * kDegToRad;
    chart->place_format = 0; // a letter, decimal degrees
    for (const Case& c : cases) {
        chart->site_longitude = c.west_degrees * kDegToRad;
        const std::string shown = label(-114);
        ASSERT_FALSE(shown.empty()) << c.place;
        EXPECT_EQ(shown[0], compass_letter(c.letter)) << c.place << ": " << shown;
        // The legend formatter takes east positive, so the stored value changes sign: 96.8 for
        // Dallas becomes -96.8. Greenwich becomes -0.0, which must still give the east letter.
        const double legend_site[2] = {-chart->site_longitude, chart->site_latitude};
        char legend[2 * kFormatTextSize];
        format_coord_pair(legend, legend_site, chart->place_format, kArcsecToRad);
        // The legend text holds longitude and latitude, so just its first character can be
        // compared.
        EXPECT_EQ(legend[0], shown[0]) << c.place << ": " << legend;
    }
}

TEST_F(MenuTextsTest, LabelsKeepOneAlternativeAndTheTleFileName) {
    // Language number 0 keeps the part between the <1> marks and number 1 the part between the <2>
    // marks; text outside the marks stays in both.
    EXPECT_EQ(label(1101), "&Print screen");
    engine_state.language_number = 1;
    EXPECT_EQ(label(1101), "&Print paper");
    engine_state.language_number = 0;
    char name[] = "d:\\sat\\visual.tle";
    chart->tle_file_name = name;
    // The label's trailing blank is dropped and the name follows from its last backslash on. A
    // name without a folder is appended whole, with nothing between.
    EXPECT_EQ(label(1189), "&Satellites\\visual.tle");
    char bare[] = "visual.tle";
    chart->tle_file_name = bare;
    EXPECT_EQ(label(1189), "&Satellitesvisual.tle");
    // The name arrays are locals of this test and end before TearDown runs, so the chart must not
    // keep pointing at them.
    chart->tle_file_name = nullptr;
    // An item with no text and no rule: an empty label.
    EXPECT_EQ(label(1599), "");
    char out[kMenuItemTextSize] = "x";
    // The buffer is preset to "x" to prove that a null chart still gets an empty label written.
    EXPECT_EQ(menu_item_text(nullptr, out, 66), 0);
    EXPECT_STREQ(out, "");
}

} // namespace

TEST_F(MenuTextsTest, ZoomItemShowsTheLegendsScaleTextAsAMenuLabel) {
    *chart = ChartState{};
    chart->surface = surface.get();
    chart->zoom_level = 3;
    // Widths count 3600000 per degree and halve every four levels, so level 3 is 60 degrees wide
    // and level 20 is 1 degree.
    for (int i = 0; i < 21; ++i) chart->zoom_widths[i] = 3600000.0 * (60 >> (i / 4));
    char scale[kMenuItemTextSize] = "";
    scale_text(chart.get(), scale, -1);
    // An empty scale text would leave just "&" to compare, so the test stops here instead.
    ASSERT_NE(scale[0], 0);
    // The legend's text with '&' in front, as menu labels are kept: without trailing blanks.
    std::string expected = scale;
    if (expected.find('&') == std::string::npos) expected = "&" + expected;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(label(803), expected);
    // The expected text comes from scale_text as well; this fixed start keeps the comparison from
    // being purely circular.
    EXPECT_EQ(label(803).substr(0, 2), "&L");
}
