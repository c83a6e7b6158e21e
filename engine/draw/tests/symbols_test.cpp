// Symbol strings, star sizes and dots, the lattice walk and the cross-hair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/draw/draw_surface.h"
#include "engine/draw/star_dot_plan.h"
#include "engine/testing/draw_test_util.h"
#include "ephemkit/constants.h"

namespace {

struct Symbols : ::testing::Test {
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    DrawSurface s;
    RecordingDc dc;
    void SetUp() override {
        init_surface(s, 400, 400);
        dc.w = dc.h = 400;
        s.dc = &dc;
        chart->surface = &s;
        chart->width_px = chart->height_px = 400;
        chart->projection.scale = 1; // so that g = size
        set_pen_colour(&s, 0x00FFFF);
    }
    int max_extent() const {
        int m = 0;
        for (const auto& l : dc.lines)
            m = std::max({m, std::abs(l.x1 - 200), std::abs(l.y1 - 200)});
        return m;
    }
};

TEST_F(Symbols, BoxesFromOneOrTwoNumbers) {
    draw_symbol(chart.get(), "b32;", 200, 200, 64, 0, 0);
    ASSERT_EQ(dc.lines.size(), 4u);
    EXPECT_EQ(dc.lines[0].x0, 264);
    EXPECT_EQ(dc.lines[0].y0, 264);
    EXPECT_EQ(dc.lines[0].x1, 136);
    EXPECT_EQ(dc.lines[1].y1, 136);
    dc.lines.clear();
    draw_symbol(chart.get(), "b16,8;", 200, 200, 64, 0, 0);
    EXPECT_EQ(dc.lines[0].x0, 232);
    EXPECT_EQ(dc.lines[0].y0, 216);
    EXPECT_EQ(dc.lines[1].x1, 168);
    EXPECT_EQ(dc.lines[1].y1, 184);
}

TEST_F(Symbols, CirclesAndDiscs) {
    draw_symbol(chart.get(), "e0,0,32;", 200, 200, 64, 0, 0);
    EXPECT_EQ(max_extent(), 64);
    dc.lines.clear();
    draw_symbol(chart.get(), "E16;", 200, 200, 64, 0, 0);
    ASSERT_FALSE(dc.lines.empty());
    EXPECT_EQ(dc.lines[0].x0, 200 - 31); // middle row of a disc of radius 32
}

TEST_F(Symbols, PolylinesClosedOpenAndFilled) {
    draw_symbol(chart.get(), "k3;0,-16;14,8;-14,8;", 200, 200, 32, 0, 0);
    ASSERT_EQ(dc.lines.size(), 3u);
    EXPECT_EQ(dc.lines[2].x1, 200);
    EXPECT_EQ(dc.lines[2].y1, 184);
    dc.lines.clear();
    draw_symbol(chart.get(), "p3;0,-16;14,8;-14,8;", 200, 200, 32, 0, 0);
    EXPECT_EQ(dc.lines.size(), 2u);
    draw_symbol(chart.get(), "f3;0,-16;14,8;-14,8;", 200, 200, 32, 0, 0);
    ASSERT_FALSE(dc.calls.empty());
    EXPECT_EQ(dc.calls[0], "polygon 3");
}

TEST_F(Symbols, TooManyPolygonPointsAreCut) {
    std::string k = "k80;";
    for (int i = 0; i < 80; ++i)
        k += std::to_string(i % 20) + "," + std::to_string(i / 20) + ";";
    k += "l5,5;"; // the command after the points still runs
    draw_symbol(chart.get(), k.c_str(), 200, 200, 32, 0, 0);
    // 49 points kept, the first repeated: 49 lines, then the last command.
    EXPECT_EQ(dc.lines.size(), 50u);
    std::string f = "f70;";
    for (int i = 0; i < 70; ++i)
        f += std::to_string(i) + ",1;";
    draw_symbol(chart.get(), f.c_str(), 200, 200, 32, 0, 0);
    ASSERT_FALSE(dc.calls.empty());
    EXPECT_EQ(dc.calls[0], "polygon " + std::to_string(SYMBOL_MAX_POINTS));
}

TEST_F(Symbols, ColourCommandsAndStyleReset) {
    draw_symbol(chart.get(), "C1200FF00;l32,0;", 200, 200, 32, 0, 0);
    ASSERT_FALSE(dc.lines.empty());
    EXPECT_EQ(dc.lines.back().pen.rgb, 0x00FF00);
    EXPECT_EQ(s.colour, 0x00FF00); // style and width dropped at the end
    draw_symbol(chart.get(), "c12;s33;x8;", 200, 200, 32, 0, 0);
    EXPECT_EQ(s.colour, palette_colour(12) & 0xFFFFFF);
    draw_symbol(chart.get(), "Z9;q;m0,0;l8,0;", 200, 200, 32, 0, 0); // unknown letters skipped
    EXPECT_EQ(dc.lines.back().x1, 208);
}

TEST(StarSizes, TableAndDots) {
    DrawSurface s;
    init_surface(s, 100, 100);
    s.star_size_count = 10;
    s.star_size_a = 100;
    s.star_size_b = 200;
    build_star_sizes(&s);
    ASSERT_NE(s.star_sizes, nullptr);
    EXPECT_EQ(s.star_sizes[0], 2412);
    EXPECT_NEAR(s.star_sizes[10], 9649, 2); // four times the area at twice the radius
    RecordingDc dc;
    s.dc = &dc;
    // Step 0: g = 9, n = 3, a disc of squared radius 1: one pixel.
    EXPECT_EQ(draw_star_dot(&s, 50, 50, 0, 15), 1);
    ASSERT_EQ(dc.lines.size(), 1u);
    EXPECT_EQ(dc.lines[0].x1 - dc.lines[0].x0, 1);
    // Every step in between: the area grows geometrically, four times over ten steps, so
    // each entry is 2^0.2 times the one before, and the dots drawn never shrink.
    int previous_pixels = 0;
    for (int k = 0; k <= 10; ++k) {
        const double expected = 100.0 * 100.0 * 0.0003141 * 768 * std::pow(2.0, 0.2 * k);
        EXPECT_NEAR(s.star_sizes[k], expected, expected * 0.002 + 1) << k;
        if (k > 0) { EXPECT_GT(s.star_sizes[k], s.star_sizes[k - 1]) << k; }
        dc.lines.clear();
        dc.rows.clear();
        draw_star_dot(&s, 50, 50, k, 15);
        int pixels = 0;
        for (const auto& l : dc.lines) pixels += std::abs(l.x1 - l.x0) + std::abs(l.y1 - l.y0);
        for (const auto& r : dc.rows) pixels += r.count;
        EXPECT_GE(pixels, previous_pixels) << k;
        previous_pixels = pixels;
    }
    EXPECT_GT(previous_pixels, 1);
    free_star_sizes(&s);
}

TEST(StarSizes, VariableStarsOnPostScript) {
    DrawSurface s;
    init_surface(s, 100, 100);
    PsCapture ps;
    s.ps_file = ps.f;
    s.star_size_count = 1;
    s.star_size_a = 170; // v = 6971: g = 27, n = 9, hole 0
    s.star_size_b = 255; // v = 15685: g = 61, n = 20, hole 5
    build_star_sizes(&s);
    draw_star_dot(&s, 10, 10, 0, 0xFF05);
    draw_star_dot(&s, 20, 20, 1, 0xFF05);
    draw_star_dot(&s, 30, 30, 1, 7);
    EXPECT_EQ(ps.text(), "10 90 9 ostar\n20 80 13 vstar\n30 70 13 ostar\n");
    EXPECT_EQ(render_with_ghostscript(ps.text(), "stars"), "");
    free_star_sizes(&s);
}

// A planned dot draws what draw_star_dot draws, on every kind of surface: each size step
// (and steps beyond the table at both ends), plain and variable-star colour codes, and
// points on and just off the surface's edges.
TEST(StarSizes, PlannedDotsDrawWhatEachDotDraws) {
    struct Setup {
        const char* name;
        int colour_count, output_kind, font_class, star_outline, star_rings, drawing;
    } setups[] = {
        {"palette", 16, 0, 0, 0, 0, 1},     {"two colours", 2, 0, 0, 0, 0, 1},
        {"full colour", 256, 0, 0, 0, 0, 1}, {"full colour printer", 256, 1, 0, 0, 0, 1},
        {"big font", 16, 0, 2, 0, 0, 1},    {"outlines", 16, 0, 0, 1, 0, 1},
        {"rings", 16, 0, 0, 0, 2, 1},       {"not drawing", 16, 0, 0, 0, 0, 0},
    };
    const int codes[] = {0, 3, 15, 16, 47, 75, 76, 0xFF05, 0x1F00};
    const int points[][2] = {{50, 50}, {0, 0}, {99, 99}, {-1, 40}, {40, 100}};
    for (const Setup& setup : setups) {
        // The same surface twice, one drawing each dot, the other through the plan.
        DrawSurface surfaces[2];
        RecordingDc each, planned;
        for (DrawSurface& s : surfaces) {
            init_surface(s, 100, 100);
            s.colour_count = setup.colour_count;
            s.output_kind = setup.output_kind;
            s.font_class = setup.font_class;
            s.star_outline = setup.star_outline;
            s.star_rings = setup.star_rings;
            s.drawing = setup.drawing;
            // From one pixel (v < 768 blends on a full-colour screen) to discs several
            // pixels wide.
            s.star_size_count = 12;
            s.star_size_a = 40;
            s.star_size_b = 260;
            build_star_sizes(&s);
        }
        surfaces[0].dc = &each;
        surfaces[1].dc = &planned;
        StarDotPlan plan;
        plan_star_dots(&surfaces[1], &plan);
        // One surface after the other: the blended pixels wait in a batch of their own.
        std::vector<int> results[2];
        for (int k = 0; k < 2; ++k) {
            for (int step = -1; step <= 14; ++step)
                for (int code : codes)
                    for (const auto& at : points)
                        results[k].push_back(k == 0 ? draw_star_dot(&surfaces[0], at[0], at[1], step, code)
                                                    : draw_planned_star_dot(&surfaces[1], plan, at[0], at[1], step, code));
            plot_pixel(&surfaces[k], 0, 0, -1);
        }
        EXPECT_EQ(results[1], results[0]) << setup.name;
        EXPECT_EQ(planned.calls, each.calls) << setup.name;
        ASSERT_EQ(planned.lines.size(), each.lines.size()) << setup.name;
        for (size_t i = 0; i < each.lines.size(); ++i) {
            const RecordingDc::Line &a = each.lines[i], &b = planned.lines[i];
            EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.pen.rgb == b.pen.rgb)
                << setup.name << " line " << i;
        }
        ASSERT_EQ(planned.rows.size(), each.rows.size()) << setup.name;
        for (size_t i = 0; i < each.rows.size(); ++i) EXPECT_EQ(planned.rows[i].rgb, each.rows[i].rgb) << setup.name;
        for (DrawSurface& s : surfaces) free_star_sizes(&s);
    }
}

TEST(LatticeWalk, VisitsPointsByDistance) {
    // After the fixed first 21 offsets ending at (-2, 1), the walk goes on with (2, 2).
    int dx = -2, dy = 1;
    disc_radius_search(&dx, &dy);
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, 2);
    std::set<std::pair<int, int>> seen;
    int last = 8;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(seen.insert({dx, dy}).second) << dx << "," << dy;
        int d = dx * dx + dy * dy;
        ASSERT_GE(d, last);
        last = d;
        disc_radius_search(&dx, &dy);
    }
    // Every lattice point within the radius reached is visited.
    int r2 = last;
    int count = 0;
    for (int x = -40; x <= 40; ++x)
        for (int y = -40; y <= 40; ++y)
            if (x * x + y * y < r2 && x * x + y * y >= 8) ++count;
    int visited = 0;
    for (auto [x, y] : seen)
        if (x * x + y * y < r2) ++visited;
    EXPECT_EQ(visited, count);
}

TEST_F(Symbols, CrosshairLeavesItsMiddleFree) {
    chart->symbol_size_px = 64; // g = 32: units are pixels
    chart->colour_words_more[6] = 0x00FF00;
    draw_crosshair(chart.get(), -1, -1);
    ASSERT_EQ(dc.lines.size(), 4u);
    EXPECT_EQ(dc.lines[0].x0, 208);
    EXPECT_EQ(dc.lines[0].x1, 232);
    EXPECT_EQ(dc.lines[3].y0, 192);
    EXPECT_EQ(dc.lines[3].y1, 168);
    EXPECT_EQ(dc.lines[0].rop, GDI_ROP_XOR);
    EXPECT_EQ(dc.rop, GDI_ROP_COPY);
    // On a printer the same cross-hair is drawn plainly.
    dc.lines.clear();
    chart->surface->output_kind = 1;
    draw_crosshair(chart.get(), -1, -1);
    chart->surface->output_kind = 0;
    ASSERT_EQ(dc.lines.size(), 4u);
    for (const auto& l : dc.lines) EXPECT_EQ(l.rop, GDI_ROP_COPY);
}

TEST_F(Symbols, RectangleCentredOnThePoleKeepsItsCorners) {
    // An 'r' rectangle centred on the north pole: its four corners stand apart around the
    // pole instead of collapsing onto one meridian.
    chart->projection.type = 2;
    chart->projection.centre_ra = 0.0;
    chart->projection.centre_dec = kHalfPi;
    chart->projection.scale = 2000;
    chart->projection.centre_x = chart->projection.centre_y = 200;
    chart->projection.view_x1 = chart->projection.view_y1 = 400;
    prepare_projection(&chart->projection);
    int x = 0, y = 0;
    const double pole[2] = {0.0, kHalfPi};
    sky_to_pixel(chart.get(), pole, &x, &y);
    draw_symbol(chart.get(), "r0,2,1;", x, y, 1.0, 1.0, 0.0);
    ASSERT_EQ(dc.lines.size(), 4u);
    std::set<std::pair<int, int>> corners;
    for (const auto& l : dc.lines) corners.insert({l.x1, l.y1});
    EXPECT_EQ(corners.size(), 4u);
    // Opposite corners lie on opposite sides of the pole.
    EXPECT_NEAR(dc.lines[0].x1 + dc.lines[2].x1, 2 * x, 2);
    EXPECT_NEAR(dc.lines[0].y1 + dc.lines[2].y1, 2 * y, 2);
}

} // namespace
