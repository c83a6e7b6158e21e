// Decorations, the CCD frame and its image list and the shadow cone, on engine charts drawn on
// a recording device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/texts.h"
#include "engine/core/config.h"
#include "layers/decorations.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "drive/redraw.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/time_zone.h"
#include "engine/chart/zoom.h"
#include "platform/gdi.h"
#include "platform/keys.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// An engine chart of 400 x 300 pixels on a recording device context.
class DecorationsTest : public WorkFolderTest {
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
        set_key_state_query(nullptr);
        abort_requested(nullptr);
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    // Cursor at a pixel (column, row) and a fresh pick pass.
    void start_pick(int x, int row) {
        chart->pass_mode = Pass::kPick;
        begin_pick(chart, x, row, 0);
        start_pick_pass(chart);
        chart->found.kind = 0;
        chart->found.number = 0;
    }
    bool has_line(int x0, int y0, int x1, int y1, int tolerance = 1) const {
        for (const auto& l : dc.lines) {
            auto near = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
            if ((near(l.x0, x0) && near(l.y0, y0) && near(l.x1, x1) && near(l.y1, y1)) ||
                (near(l.x0, x1) && near(l.y0, y1) && near(l.x1, x0) && near(l.y1, y0)))
                return true;
        }
        return false;
    }
    // Distances from (cx, cy) of every recorded line end: min and max.
    std::pair<double, double> radial_extent(double cx, double cy) const {
        double lo = 1e9, hi = -1;
        for (const auto& l : dc.lines)
            for (auto [x, y] : {std::pair{l.x0, l.y0}, std::pair{l.x1, l.y1}}) {
                const double r = std::hypot(x - cx, y - cy);
                lo = std::min(lo, r);
                hi = std::max(hi, r);
            }
        return {lo, hi};
    }
};

} // namespace

TEST(GuiderChipText, EntriesParseAndBadEntriesEndTheList) {
    struct Case {
        const char* text;
        int count;
        GuiderChip first;
    };
    const Case cases[] = {
        {"", 0, {}},
        {"0.5,-0.25", 1, {0.5, -0.25, 1.0, 1.0, 1, 1}},
        {"0.5,-0.25,0.2,0.1,64,32;1,2", 2, {0.5, -0.25, 0.2, 0.1, 64, 32}},
        {"0.5,0.5;", 1, {0.5, 0.5, 1.0, 1.0, 1, 1}},
        {"abc", 0, {}}, // not numbers: the list ends, no endless loop
        {"0.1,0.2;junk;0.3,0.4", 1, {0.1, 0.2, 1.0, 1.0, 1, 1}},
        {"0.1,0.2,bad", 0, {}}, // the optional part does not read
        {"0.1", 0, {}},
    };
    for (const Case& c : cases) {
        GuiderChip chips[8];
        ASSERT_EQ(parse_guider_chips(c.text, chips, 8), c.count) << c.text;
        if (c.count) {
            EXPECT_DOUBLE_EQ(chips[0].dx, c.first.dx) << c.text;
            EXPECT_DOUBLE_EQ(chips[0].dy, c.first.dy) << c.text;
            EXPECT_DOUBLE_EQ(chips[0].w, c.first.w) << c.text;
            EXPECT_DOUBLE_EQ(chips[0].h, c.first.h) << c.text;
            EXPECT_EQ(chips[0].nx, c.first.nx) << c.text;
            EXPECT_EQ(chips[0].ny, c.first.ny) << c.text;
        }
    }
}

TEST(BitmapListKind, OnlyTwentyFourBitBitmapsAreDirectColour) {
    for (unsigned bits : {1u, 4u, 8u, 16u, 32u})
        EXPECT_EQ(bitmap_list_kind(1u | (bits << 16)), 2) << bits;
    EXPECT_EQ(bitmap_list_kind(1u | (24u << 16)), 5);
}

TEST_F(DecorationsTest, BorderIsDrawnOnTheEdgePixelsAndPickedByEdgeDistance) {
    chart->feature_bits = kFeatureBorder;
    draw_decorations(chart);
    EXPECT_TRUE(has_line(0, 0, 399, 0, 0));
    EXPECT_TRUE(has_line(399, 0, 399, 299, 0));
    EXPECT_TRUE(has_line(0, 299, 399, 299, 0));
    EXPECT_TRUE(has_line(0, 0, 0, 299, 0));

    start_pick(7, 150);
    draw_decorations(chart);
    EXPECT_EQ(chart->found.kind, 10016);
    EXPECT_EQ(chart->found.number, 10);
    EXPECT_DOUBLE_EQ(chart->pick_best, 7.0); // the plain distance, no tie growth
    EXPECT_EQ(chart->found.found_x, -1);
}

TEST_F(DecorationsTest, FieldCircleRadiusAndTheLimitOfLargeCircles) {
    chart->field_circle_count = 2;
    chart->field_circle_diameters[0] = 1.0;
    chart->field_circle_diameters[1] = 0.0; // skipped
    chart->field_circle_colours[0] = 0x00FF00;
    draw_decorations(chart);
    const double a = 0.5 * kDegToRad;
    const double r = std::fabs(chart->projection.scale) * 2 * std::sin(a) / (std::cos(a) + 1);
    ASSERT_FALSE(dc.lines.empty());
    auto [lo, hi] = radial_extent(200, 150);
    EXPECT_NEAR(lo, std::trunc(r), 1.5);
    EXPECT_NEAR(hi, std::trunc(r), 1.5);
    EXPECT_EQ(dc.lines.front().pen.rgb & 0xFFFFFF, 0x00FF00);

    start_pick(200 + static_cast<int>(r), 150);
    draw_decorations(chart);
    EXPECT_EQ(chart->found.kind, 10016);
    EXPECT_EQ(chart->found.number, 8);
    EXPECT_EQ(chart->found.extra[0], 0);

    // A circle whose pixel radius reaches 32767 is neither drawn nor picked.
    chart->pass_mode = Pass::kDraw;
    dc.lines.clear();
    chart->field_circle_diameters[0] = 179.0;
    chart->projection.scale = 1e6;
    draw_decorations(chart);
    EXPECT_TRUE(dc.lines.empty());
    start_pick(200, 150);
    draw_decorations(chart);
    EXPECT_NE(chart->found.kind, 10016);
}

TEST_F(DecorationsTest, CcdFrameCornersChipsAndPick) {
    // A 1 x 0.5 degree camera at the chart centre, unturned, drawn in exclusive-or.
    chart->misc_bits = kMiscCcdFrames;
    chart->ccd_frame_flags = 1;
    chart->ccd_field_size[0] = 1.0;
    chart->ccd_field_size[1] = 0.5;
    chart->ccd_rotation = 0;
    set_config("GUIDER_CHIP", "0.75,0,0.2,0.2,1,1");
    draw_decorations(chart);
    const double s = chart->projection.scale * kPi / 360;
    const int hw = static_cast<int>(1.0 * s), hh = static_cast<int>(0.5 * s);
    ASSERT_GT(hw, 20);
    // P0 = (X + a, Y + b), P1 = (X + a, Y - b): the right edge of the camera, and the others.
    EXPECT_TRUE(has_line(200 + hw, 150 + hh, 200 + hw, 150 - hh));
    EXPECT_TRUE(has_line(200 - hw, 150 - hh, 200 - hw, 150 + hh));
    EXPECT_TRUE(has_line(200 + hw, 150 - hh, 200 - hw, 150 - hh));
    // The chip 1.5 frame half-widths to the right, 0.2 of the frame's size.
    const double chip_x = 200 + 2 * 1.0 * s * 0.75, chip_a = 0.2 * 1.0 * s, chip_b = 0.2 * 0.5 * s;
    EXPECT_TRUE(has_line(static_cast<int>(chip_x + chip_a), static_cast<int>(150 + chip_b),
                         static_cast<int>(chip_x + chip_a), static_cast<int>(150 - chip_b)));
    for (const auto& l : dc.lines)
        EXPECT_EQ(l.rop, GDI_ROP_XOR);
    EXPECT_EQ(dc.rop, GDI_ROP_COPY); // exclusive-or is off again

    // Pick: three pixels outside the right edge of the camera.
    start_pick(200 + hw + 3, 150);
    draw_decorations(chart);
    EXPECT_EQ(chart->found.kind, 10016);
    EXPECT_EQ(chart->found.number, 11);
    EXPECT_NEAR(chart->found.found_x, 200 + hw, 1);
    EXPECT_NEAR(chart->pick_best, std::sqrt(1 + 1.1 * 9) + kLineBehindObjects, 0.01); // a line ranks behind objects
}

TEST_F(DecorationsTest, CcdFrameThatDoesNotProjectDrawsNothing) {
    chart->misc_bits = kMiscCcdFrames;
    chart->ccd_frame_flags = 0;
    chart->ccd_field_size[0] = chart->ccd_field_size[1] = 1.0;
    chart->projection.type = kProjOrthographic;
    prepare_projection(&chart->projection);
    chart->ccd_frame_position[0] = chart->projection.centre_ra + kPi; // far side
    chart->ccd_frame_position[1] = -chart->projection.centre_dec;
    draw_decorations(chart);
    EXPECT_TRUE(dc.lines.empty());
    for (const auto& c : dc.calls)
        EXPECT_NE(c, "rop xor");
}

TEST_F(DecorationsTest, CcdFramePickAdvancesTheTieWhenItsPositionProjects) {
    // A frame that projects but has no edge in view still counts as one pick test: the point
    // tested after it carries two steps of the tie accumulator. One that does not project at
    // all is no test.
    chart->misc_bits = kMiscCcdFrames;
    chart->ccd_frame_flags = 0;
    chart->ccd_field_size[0] = chart->ccd_field_size[1] = 0.2;
    struct Case {
        double ra_offset; // from the chart centre, degrees
        int type;
        int steps;
    } cases[] = {{40, kProjStereographic, 2}, {180, kProjOrthographic, 1}};
    for (const Case& c : cases) {
        chart->projection.type = c.type;
        prepare_projection(&chart->projection);
        chart->ccd_frame_position[0] = chart->projection.centre_ra + c.ra_offset * kDegToRad;
        chart->ccd_frame_position[1] = c.type == kProjOrthographic ? -chart->projection.centre_dec
                                                                   : chart->projection.centre_dec;
        start_pick(100, 100);
        draw_decorations(chart);
        EXPECT_NE(chart->found.kind, 10016);
        ASSERT_EQ(pick_point(chart, 100, 105), 1); // 5 pixel rows below the cursor
        EXPECT_NEAR(chart->pick_best, 5.0 + c.steps * 0.00001, 1e-9) << c.ra_offset;
    }
}

TEST_F(DecorationsTest, CcdImageListTakesTheBitCountItself) {
    chart->misc_bits = kMiscCcdFrames;
    chart->ccd_frame_flags = 1;
    chart->ccd_field_size[0] = chart->ccd_field_size[1] = 0.5;
    for (int bits : {8, 24, 16}) {
        // A bitmap file header and info header: 640 x 480, pixel data at 1078.
        std::string bmp(54, '\0');
        auto put32 = [&](int at, uint32_t v) {
            for (int k = 0; k < 4; ++k)
                bmp[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        put32(2, 54);
        put32(10, 1078);
        put32(14, 40);
        put32(18, 640);
        put32(22, 480);
        put32(26, 1u | (static_cast<uint32_t>(bits) << 16));
        write_file("frame.bmp", bmp);
        set_config("CCD_IMAGE", "frame.bmp");
        draw_decorations(chart);
        const std::string list = read_file("ccdimage.dat");
        ASSERT_FALSE(list.empty());
        const std::string tail =
            "   640   480      1078 " + std::to_string(bits == 24 ? 5 : 2) + " frame.bmp\n";
        EXPECT_NE(list.find(tail), std::string::npos) << list;
        // The first corner, P0 up and to the right of the centre, lies near the centre (80 deg, 20
        // deg).
        const double ra = std::atof(list.substr(0, 9).c_str()),
                     dec = std::atof(list.substr(9, 9).c_str());
        EXPECT_NEAR(ra, 80.0, 0.5);
        EXPECT_NEAR(dec, 20.0, 0.5);
    }
    // A bitmap that does not open writes nothing new.
    std::filesystem::remove(folder / "ccdimage.dat");
    set_config("CCD_IMAGE", "missing.bmp");
    draw_decorations(chart);
    EXPECT_FALSE(std::filesystem::exists(folder / "ccdimage.dat"));
}

TEST_F(DecorationsTest, ShadowConeCirclesAroundTheAntisolarPoint) {
    // The Earth on the x axis 1 AU from the Sun; the shadow at the Moon's distance lies
    // opposite the Sun, at RA 0, dec 0 seen from the Earth's centre.
    chart->projection.centre_ra = 0;
    chart->projection.centre_dec = 0;
    chart->projection.scale = 5000; // the penumbra about 110 pixels across
    prepare_projection(&chart->projection);
    ShadowConeInput in{};
    in.object_distance = 0.00257;
    in.body_position[0] = 1.0;
    in.body_radius_m = 6378140 * 1.02;
    in.sun_radius_m = 695992000;
    draw_shadow_cone_from(chart, in);
    ASSERT_FALSE(dc.lines.empty());
    EXPECT_EQ(dc.lines.front().pen.rgb & 0xFFFFFF, 0xFF00FF);
    // Radii seen from the Earth: umbra and penumbra radius over the distance.
    const double d = in.object_distance;
    const double umbra_m = in.body_radius_m - (in.sun_radius_m - in.body_radius_m) * d;
    const double penumbra_m = in.body_radius_m + (in.body_radius_m + in.sun_radius_m) * d;
    const double au_m = kAuMetres;
    const double s = chart->projection.scale;
    const double umbra_px = 2 * s * std::tan(std::atan(umbra_m / (d * au_m)) / 2);
    const double penumbra_px = 2 * s * std::tan(std::atan(penumbra_m / (d * au_m)) / 2);
    auto [lo, hi] = radial_extent(200, 150);
    EXPECT_NEAR(lo, umbra_px, 2.0);
    EXPECT_NEAR(hi, penumbra_px, 2.0);
    // Not drawn in a pick pass.
    dc.lines.clear();
    chart->pass_mode = Pass::kPick;
    draw_shadow_cone_from(chart, in);
    EXPECT_TRUE(dc.lines.empty());
}

TEST_F(DecorationsTest, HeldAbortKeyStopsTheFieldCirclesOfARedraw) {
    chart->field_circle_count = 1;
    chart->field_circle_diameters[0] = 2.0;
    set_key_state_query(nullptr);
    abort_requested(nullptr);
    redraw_chart(chart);
    ASSERT_FALSE(dc.lines.empty());

    // Space held, as the view reports it: the abort test latches and the redraw skips what
    // it guards.
    reset_key_events();
    set_key_state_query(event_key_state);
    note_key_event(kVirtualKeySpace, true);
    dc.lines.clear();
    abort_requested(nullptr);
    redraw_chart(chart);
    EXPECT_TRUE(dc.lines.empty());
    // Released: the next redraw draws them again.
    note_key_event(kVirtualKeySpace, false);
    abort_requested(nullptr);
    redraw_chart(chart);
    EXPECT_FALSE(dc.lines.empty());
    // Escape held does the same; a tap released before the poll does not (down now is needed).
    note_key_event(kVirtualKeyEscape, true);
    dc.lines.clear();
    abort_requested(nullptr);
    redraw_chart(chart);
    EXPECT_TRUE(dc.lines.empty());
    note_key_event(kVirtualKeyEscape, false);
    note_key_event(kVirtualKeySpace, true);
    note_key_event(kVirtualKeySpace, false);
    abort_requested(nullptr);
    redraw_chart(chart);
    EXPECT_FALSE(dc.lines.empty());
    // Down now but not pressed since the last query (the low bit clear): no abort.
    static int space_state = 0;
    set_key_state_query([](int key) { return key == 0x20 ? space_state : 0; });
    space_state = 0x8000;
    abort_requested(nullptr);
    redraw_chart(chart);
    EXPECT_FALSE(dc.lines.empty());
    reset_key_events();
}

TEST_F(DecorationsTest, OverlayListDrawsTheMarkedEntriesWithinTheirFieldLimits) {
    // Five overlay files, each one short line at its own declination near the chart centre
    // (RA 80 degrees, dec 20).
    auto put16 = [](std::string& out, int v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto dec_of = [](int i) { return 18.0 + i; };
    for (int i = 0; i < 5; ++i) {
        std::string ove;
        put16(ove, 2); // two points
        put16(ove, 9); // palette colour 9
        for (double ra : {79.0, 81.0}) {
            const double a = -ra * kDegToRad, d = dec_of(i) * kDegToRad; // the engine pair's longitude
            put16(ove, 0);
            put16(ove, 0);
            put16(ove, static_cast<int>(std::lround(std::cos(d) * std::cos(a) * 32767)));
            put16(ove, static_cast<int>(std::lround(std::cos(d) * std::sin(a) * 32767)));
            put16(ove, static_cast<int>(std::lround(std::sin(d) * 32767)));
        }
        write_file("text/ovl" + std::to_string(i) + ".ove", ove);
    }
    const int level = static_cast<int>(chart->zoom_level + 0.5);
    const double field = chart->zoom_widths[level] * 2.7777777777777776e-7;
    ASSERT_GT(field, 2.0);
    ASSERT_LT(field, 80.0);
    // Name in columns 0-12, '*' at 13, the widest field at 45, the narrowest at 49.
    auto entry = [](const std::string& name, bool marked, int widest, int narrowest) {
        char line[80];
        std::snprintf(line, sizeof line, "%-13s%c%31s%4d%4d", name.c_str(), marked ? '*' : ' ',
                      "", widest, narrowest);
        return std::string(line) + "\n";
    };
    const std::string list = "5\n" + entry("ovl0", true, 90, 0) + // marked, field inside
                             entry("ovl1", true, 1, 0) +           // marked, field too wide
                             entry("ovl2", false, 90, 0) +         // not marked
                             entry("ovl3", false, 1, 0) +          // the current overlay
                             entry("ovl4", true, 90, 80);          // field too narrow
    write_file("overlays.nam", list);
    fixed_frame_matrix(chart); // the axes the overlay drawing projects with, as a redraw sets them
    auto drawn_with_current = [&](int current) {
        chart->current_overlay = current;
        dc.lines.clear();
        EXPECT_EQ(draw_overlay_list(chart, "overlays.nam"), 0);
        std::vector<int> drawn;
        for (int i = 0; i < 5; ++i) {
            const double pos[2] = {-80.0 * kDegToRad, dec_of(i) * kDegToRad};
            int x = 0, y = 0;
            sky_to_pixel(chart, pos, &x, &y);
            for (const auto& l : dc.lines)
                if (std::abs((l.y0 + l.y1) / 2 - y) <= 2 && std::abs((l.x0 + l.x1) / 2 - x) <= 3) {
                    drawn.push_back(i);
                    break;
                }
        }
        return drawn;
    };
    EXPECT_EQ(drawn_with_current(3), (std::vector<int>{0, 3}));
    // Overlays 0..2 are never forced.
    EXPECT_EQ(drawn_with_current(2), (std::vector<int>{0}));
    EXPECT_EQ(draw_overlay_list(chart, "missing.nam"), 0);

    // A list far past any real one (its entries, then zeros) is drawn as far as its cap, and
    // the user told once.
    write_long_file("overlays.nam", list, kListFileLimit + 1);
    EXPECT_EQ(drawn_with_current(3), (std::vector<int>{0, 3}));
    EXPECT_EQ(drawn_with_current(3), (std::vector<int>{0, 3}));
    EXPECT_EQ(boxes_naming("overlays.nam", "64 MB"), 1);
}

TEST_F(DecorationsTest, CcdPixelGridAndChipAnnulus) {
    chart->misc_bits = kMiscCcdFrames | kMiscCcdPixelGrid | kMiscChipAnnulus;
    chart->ccd_frame_flags = 1;
    chart->ccd_field_size[0] = 1.0;
    chart->ccd_field_size[1] = 1.0;
    chart->ccd_columns = 4; // columns: a line after every column
    chart->ccd_rows = 3; // rows: a line after every second row
    chart->ccd_grid_columns = 1;
    chart->ccd_grid_rows = 2;
    set_config("GUIDER_CHIP", "0,0.75,0.5,0.25,1,1");
    draw_decorations(chart);
    const double s = chart->projection.scale * kPi / 360;
    const int a = static_cast<int>(s);
    // Column lines at a quarter, half and three quarters of the width, one row line at 2/3.
    int vertical = 0, horizontal = 0;
    for (const auto& l : dc.lines) {
        const bool inside = std::abs((l.y0 + l.y1) / 2 - 150) < a - 2; // not the chip above
        if (l.x0 == l.x1 && std::abs(l.x0 - 200) < a - 2 && inside) ++vertical;
        if (l.y0 == l.y1 && std::abs(l.y0 - 150) < a - 2 && std::abs(l.x1 - l.x0) > a) ++horizontal;
    }
    EXPECT_EQ(vertical, 3);
    EXPECT_EQ(horizontal, 1);
    // The annulus of the first chip: inner |(2 dy - h) hh|, outer sqrt((w hw)^2 + ((h + 2 dy)
    // hh)^2).
    const double inner = std::fabs((2 * 0.75 - 0.25) * s);
    const double outer = std::hypot(0.5 * s, (0.25 + 2 * 0.75) * s);
    bool inner_seen = false, outer_seen = false;
    for (const auto& l : dc.lines) {
        const double r = std::hypot(l.x0 - 200, l.y0 - 150);
        inner_seen |= std::fabs(r - inner) < 1.5;
        outer_seen |= std::fabs(r - outer) < 1.5;
    }
    EXPECT_TRUE(inner_seen);
    EXPECT_TRUE(outer_seen);

    // A grid step of 0 draws no grid (instead of never ending).
    chart->ccd_grid_columns = 0;
    chart->ccd_grid_rows = 0;
    dc.lines.clear();
    draw_decorations(chart);
    EXPECT_FALSE(dc.lines.empty());
}
