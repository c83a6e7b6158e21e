// Colour words, pens, lines, clipping and fills of the drawing surface, on a recording device
// and as PostScript.
#include <gtest/gtest.h>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/draw_test_util.h"
#include "platform/gdi.h"

#include <vector>

namespace {

TEST(ColourWord, FieldsAndHelpers) {
    int c = make_colour_word(0x00FF00, 2, 2);
    EXPECT_EQ(c, 0x1200FF00);
    EXPECT_EQ(colour_style(c), 2);
    EXPECT_EQ(colour_width(c), 2);
    EXPECT_EQ(colour_rgb(c), 0x00FF00);
    EXPECT_EQ(rgb_word(0xFF, 0, 0), 0x0000FF); // red in the low byte
    EXPECT_EQ(blend_colour(0x000000, 0xFFFFFF, 0), 0);
    EXPECT_EQ(blend_colour(0x000000, 0xFFFFFF, 256), 0xFFFFFF);
    EXPECT_EQ(blend_colour(0x0000FF, 0x000000, 128), 0x00007F);
    EXPECT_EQ(blend_colour(0x1F000000, 0x1F000000, 100), 0); // bits 24-31 cleared
    // Tint: each channel of the tint times the brightest channel of the colour / 256.
    EXPECT_EQ(tint_colour(0x0000FF, 0x13808080), 0x1300007F);
}

TEST(PostScriptColour, WrittenOnceAndInTheRightForm) {
    DrawSurface s;
    init_surface(s, 100, 100);
    PsCapture ps;
    s.ps_file = ps.f;
    set_pen_colour(&s, 0x808080);
    set_pen_colour(&s, 0x808080);
    EXPECT_EQ(ps.text(), "stroke 0.502 setgray\n");
    set_pen_colour(&s, 0x0000FF);
    EXPECT_EQ(ps.text(), "stroke 0.502 setgray\nstroke 1 0 0 setrgbcolor\n");
    set_pen_colour(&s, make_colour_word(0x0000FF, 1, 3));
    EXPECT_NE(ps.text().find("stroke 1 0 0 setrgbcolor\nstyle1\n2 width\n"), std::string::npos);
}

TEST(PostScriptColour, TwoColourSurfaceWritesGreyLevels) {
    DrawSurface s;
    init_surface(s, 100, 100);
    s.colour_count = 2;
    s.background = 0xFFFFFF;
    PsCapture ps;
    s.ps_file = ps.f;
    set_palette_pen(&s, 12);
    EXPECT_EQ(ps.text().substr(0, 17), "stroke 0 setgray\n");
    // Entry 2 draws dashed on black and white output, entry 7 dotted.
    set_palette_pen(&s, 2);
    EXPECT_EQ(colour_style(s.colour), 1);
    EXPECT_EQ(colour_rgb(s.colour), 0);
    set_palette_pen(&s, 7);
    EXPECT_EQ(colour_style(s.colour), 2);
}

TEST(PostScriptPrimitives, LinesRectanglesAndImages) {
    DrawSurface s;
    init_surface(s, 100, 50);
    s.contrast = 0xFFFFFF;
    PsCapture ps;
    s.ps_file = ps.f;
    s.colour = 0xFFFFFF;
    surface_moveto(&s, 10, 5);
    surface_lineto(&s, 20, 45);
    EXPECT_EQ(ps.text(), "10 45 moveto\n20 5 lineto\n");
    ps_fill_rect(&s, 1, 2, 3, 4, 0x00FF00);
    std::string t = ps.text();
    EXPECT_NE(t.find("1 48 moveto\n3 48 lineto\n3 46 lineto\n1 46 lineto\nclosepath fill\n"),
              std::string::npos);
    EXPECT_NE(t.rfind("stroke 1 setgray\n"), std::string::npos); // back to the contrast colour
    unsigned char rgb[6] = {0xFF, 0x00, 0x10, 0x20, 0x30, 0x40};
    ps_colour_image(&s, 5, 10, 2, rgb);
    EXPECT_NE(ps.text().find("gsave\n5 40 translate\n2 1 scale\n2 1 8 [2 0 0 1 0 0] {<\nff20>}\n "
                             "{<\n0030>}\n {<\n1040\n>} true 3 colorimage\ngrestore\n"),
              std::string::npos);
    EXPECT_EQ(render_with_ghostscript(ps.text(), "primitives"), "");
}

TEST(Clipping, SegmentsAgainstTheSurface) {
    struct Case {
        double in[4];
        int result;
        double out[4];
    };
    const Case cases[] = {
        {{10, 10, 20, 20}, 0, {10, 10, 20, 20}},   {{-10, 10, 10, 10}, 0, {0, 10, 10, 10}},
        {{50, 50, 150, 50}, 0, {50, 50, 100, 50}}, {{-10, -10, -5, 200}, -1, {}},
        {{20, -20, 20, 120}, 0, {20, 0, 20, 100}}, {{-50, 50, 50, -50}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        double seg[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        ASSERT_EQ(clip_segment(seg, 100, 100), c.result) << c.in[0] << "," << c.in[1];
        if (c.result == 0) {
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(seg[i], c.out[i], 1e-9) << i;
        }
        int iseg[4] = {static_cast<int>(c.in[0]), static_cast<int>(c.in[1]),
                       static_cast<int>(c.in[2]), static_cast<int>(c.in[3])};
        ASSERT_EQ(clip_segment_int(iseg, 100, 100), c.result);
        if (c.result == 0) {
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(iseg[i], c.out[i], 1) << i;
        }
    }
}

// Whole pixels: a segment with both ends on the rectangle 0..w, 0..h (edges included) is kept
// as it is, and an end one pixel past any edge is brought onto it.
TEST(Clipping, IntegerSegmentsAtTheEdges) {
    struct Case {
        int in[4];
        int result;
        int out[4];
    };
    const Case cases[] = {
        {{0, 0, 100, 80}, 0, {0, 0, 100, 80}},    {{100, 80, 0, 0}, 0, {100, 80, 0, 0}},
        {{50, 40, 101, 40}, 0, {50, 40, 100, 40}}, {{-1, 40, 50, 40}, 0, {0, 40, 50, 40}},
        {{50, -1, 50, 40}, 0, {50, 0, 50, 40}},    {{50, 40, 50, 81}, 0, {50, 40, 50, 80}},
        {{101, 0, 101, 80}, -1, {}},               {{0, 81, 100, 81}, -1, {}},
    };
    for (const Case& c : cases) {
        int seg[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        ASSERT_EQ(clip_segment_int(seg, 100, 80), c.result) << c.in[0] << "," << c.in[1] << " " << c.in[2] << "," << c.in[3];
        if (c.result == 0) {
            EXPECT_EQ(std::vector<int>(seg, seg + 4), std::vector<int>(c.out, c.out + 4))
                << c.in[0] << "," << c.in[1] << " " << c.in[2] << "," << c.in[3];
        }
    }
}

TEST(Lines, LineToOffTheSurfaceMovesThePenPointOnly) {
    DrawSurface s;
    init_surface(s, 200, 100);
    RecordingDc dc;
    s.dc = &dc;
    set_pen_colour(&s, 0x00FF00);
    surface_moveto(&s, -50, -50);
    surface_lineto(&s, -10, -20);
    EXPECT_TRUE(dc.lines.empty());
    surface_lineto(&s, 10, 10); // from (-10, -20): the visible part only
    ASSERT_EQ(dc.lines.size(), 1u);
    EXPECT_EQ(dc.lines[0].x1, 10);
    EXPECT_EQ(dc.lines[0].y1, 10);
    EXPECT_GE(dc.lines[0].x0, 0);
    EXPECT_GE(dc.lines[0].y0, 0);
}

TEST(Lines, WideStyledPensAreDashedByTheEngine) {
    DrawSurface s;
    init_surface(s, 200, 100);
    RecordingDc dc;
    s.dc = &dc;
    // Style 2, width 2: the dash routine with the 2, 7 pattern.
    set_pen_colour(&s, 0x1200FF00);
    surface_moveto(&s, 0, 10);
    surface_lineto(&s, 30, 10);
    ASSERT_EQ(dc.lines.size(), 4u); // dots at 0, 9, 18 and 27
    EXPECT_EQ(dc.lines[0].x0, 0);
    EXPECT_EQ(dc.lines[0].x1, 2);
    EXPECT_EQ(dc.lines[1].x0, 9);
    EXPECT_EQ(dc.lines[3].x0, 27);
    EXPECT_EQ(dc.lines[3].x1, 29);
    dc.lines.clear();
    surface_moveto(&s, 0, 10);
    surface_lineto(&s, 28, 10); // the fourth dot would run past the end: not drawn
    EXPECT_EQ(dc.lines.size(), 3u);
    EXPECT_EQ(dc.lines[0].pen.width, 2);
    // Style 2, width 1: one line with the device's dotted pen.
    dc.lines.clear();
    set_pen_colour(&s, 0x0200FF00);
    surface_moveto(&s, 0, 10);
    surface_lineto(&s, 30, 10);
    ASSERT_EQ(dc.lines.size(), 1u);
    EXPECT_EQ(dc.lines[0].pen.style, GDI_PEN_DOT);
    // Style 1: 10 pixels draw nothing, 30 pixels one 15-pixel dash.
    const int short_seg[4] = {0, 0, 10, 0}, long_seg[4] = {0, 0, 30, 0};
    dc.lines.clear();
    draw_dashed_line(&s, short_seg, 1);
    EXPECT_TRUE(dc.lines.empty());
    draw_dashed_line(&s, long_seg, 1);
    ASSERT_EQ(dc.lines.size(), 1u);
    EXPECT_EQ(dc.lines[0].x1 - dc.lines[0].x0, 15);
    const int zero[4] = {5, 5, 5, 5};
    dc.lines.clear();
    draw_dashed_line(&s, zero, 3);
    EXPECT_TRUE(dc.lines.empty());
}

TEST(Pens, NightTintAndBracketing) {
    DrawSurface s;
    init_surface(s, 200, 100);
    RecordingDc dc;
    s.dc = &dc;
    set_pen_colour(&s, -2);
    EXPECT_EQ(dc.pen.rgb, 0);
    EXPECT_EQ(dc.pen.style, 0);
    s.display_mode = 2;
    set_pen_colour(&s, 0x00FFFF); // yellow, brightest channel 255
    EXPECT_EQ(dc.pen.rgb, 0x0000FE);
    set_pen_colour(&s, -1); // -1 and -2 keep their meaning in night mode
    EXPECT_EQ(s.colour, -1);
    EXPECT_EQ(dc.pen_ptr, gdi_default_pen());
}

TEST(Fills, WhiteAndBlackUsePatternsOthersABrush) {
    DrawSurface s;
    init_surface(s, 200, 100);
    RecordingDc dc;
    s.dc = &dc;
    fill_rect(&s, 10, 20, 5, 8, 0xFFFFFF);
    fill_rect(&s, 0, 0, 4, 4, 0);
    fill_rect(&s, 0, 0, 4, 4, 0x00FF00);
    ASSERT_EQ(dc.calls.size(), 3u);
    EXPECT_EQ(dc.calls[0], "pattern 5 8 5 12 white");
    EXPECT_EQ(dc.calls[1], "pattern 0 0 4 4 black");
    EXPECT_EQ(dc.calls[2], "fill 0 0 4 4 00ff00");
}

TEST(Outcodes, ScreenCodesThinningAndPointSets) {
    auto chart = std::make_unique<ChartState>();
    chart->width_px = 100;
    chart->height_px = 50;
    EXPECT_EQ(screen_outcode_xy(chart.get(), -1, 60), 1 | 8);
    EXPECT_EQ(screen_outcode_xy(chart.get(), 101, -3), 2 | 4);
    EXPECT_EQ(screen_outcode_xy(chart.get(), 100, 50), 0);
    // Points far to the left in a row are thinned to the first, the last and their
    // neighbours on the surface.
    int pts[] = {10, 10, -10, 10, -20, 10, -30, 10, -20, 20, 10, 20};
    int n = thin_polyline(chart.get(), 6, pts);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(pts[2], -10);
    EXPECT_EQ(pts[4], -20);
    EXPECT_EQ(pts[5], 20);
    const double inside[] = {10, 10};
    EXPECT_EQ(outcode_points(chart.get(), inside, 1), 15);
    const double left_only[] = {-5, 10, -1, 20};
    EXPECT_NE(outcode_points(chart.get(), left_only, 2), 15);
    EXPECT_EQ(outcode_points(chart.get(), nullptr, 0), 0);
}

TEST(Background, DaylightSkyAndContrast) {
    DrawSurface s;
    init_surface(s, 10, 10);
    s.display_mode = 4;
    set_background_colours(&s, 0xFFFFFF, 0, 1, 0.5);
    EXPECT_EQ(s.background, 0xFFFF80);
    EXPECT_EQ(s.contrast, 0);
    set_background_colours(&s, 0xFFFFFF, 0, 1, -0.2);
    EXPECT_EQ(s.background, rgb_word(0, 0, 127));
    set_background_colours(&s, 0xFFFFFF, 0, 1, -0.05);
    EXPECT_EQ(s.background, rgb_word(64, 128, 255));
    EXPECT_EQ(s.contrast, 0);
    set_background_colours(&s, 0xFFFFFF, 0, 0, 0.5); // not on the Earth: black
    EXPECT_EQ(s.background, 0);
    EXPECT_EQ(s.contrast, 0xFFFFFF);
    s.display_mode = 3; // night on a tinted background
    set_background_colours(&s, 0xFFFFFF, 0, 0, 0);
    EXPECT_EQ(s.background, s.tint);
    EXPECT_EQ(s.contrast, 0);
    s.display_mode = 0;
    s.colour_count = 2;
    set_background_colours(&s, 0xFFFFFF, 0x303030, 0, 0);
    EXPECT_EQ(s.background, 0xFFFFFF);
}

TEST(Pens, CacheServesRepeatsButNotTheNewestEntry) {
    get_cached_pen(-1, 0, 0);
    GdiPen* a = get_cached_pen(0, 1, 0x0000FF);
    GdiPen* b = get_cached_pen(0, 1, 0x0000FF); // the first entry is not reused
    EXPECT_NE(a, b);
    GdiPen* c = get_cached_pen(2, 1, 0x00FF00);
    EXPECT_EQ(get_cached_pen(0, 1, 0x0000FF), b); // served from the second entry
    EXPECT_EQ(c->style, GDI_PEN_DOT);
    GdiPen* user = get_cached_pen(15, 1, 0);
    ASSERT_EQ(user->dash_count, 4);
    EXPECT_EQ(user->dashes[3], 4);
    get_cached_pen(-1, 0, 0);
}

TEST(SystemColours, TintedAndPutBack) {
    int before[GDI_SYSTEM_COLOUR_COUNT];
    gdi_get_system_colours(before);
    tint_system_colours(0x0000FF, 1);
    int tinted[GDI_SYSTEM_COLOUR_COUNT];
    gdi_get_system_colours(tinted);
    EXPECT_EQ(tinted[0], 0x00007F); // grey level 128
    EXPECT_EQ(tinted[1], 0);
    EXPECT_EQ(tinted[6], 0x0000FE);
    tint_system_colours(0x0000FF, 0);
    int after[GDI_SYSTEM_COLOUR_COUNT];
    gdi_get_system_colours(after);
    for (int i = 0; i < GDI_SYSTEM_COLOUR_COUNT; ++i)
        EXPECT_EQ(after[i], before[i]) << i;
}

} // namespace
