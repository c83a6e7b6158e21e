// Circles, discs, polygons, shaded triangles, the pixel batch and pixel rows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/draw/draw_surface.h"
#include "engine/draw/ps_fill.h"
#include "engine/testing/draw_test_util.h"

namespace {

struct ShapeSurface : ::testing::Test {
    DrawSurface s;
    RecordingDc dc;
    void SetUp() override {
        init_surface(s, 200, 100);
        s.dc = &dc;
        set_pen_colour(&s, 0x00FF00);
    }
};

TEST_F(ShapeSurface, FillDiscRadiiAndRows) {
    EXPECT_EQ(fill_disc(&s, 50, 50, 1), 1);
    ASSERT_EQ(dc.lines.size(), 1u); // one row of one pixel: line (50,50)-(51,50)
    EXPECT_EQ(dc.lines[0].x0, 50);
    EXPECT_EQ(dc.lines[0].x1, 51);
    dc.lines.clear();
    EXPECT_EQ(fill_disc(&s, 50, 50, 9), 3);
    ASSERT_FALSE(dc.lines.empty());
    EXPECT_EQ(dc.lines[0].x0, 48); // middle row: five pixels
    EXPECT_EQ(dc.lines[0].x1, 53);
    EXPECT_EQ(fill_disc(&s, 50, 50, 256000001), -1);
    s.drawing = 0;
    dc.lines.clear();
    EXPECT_EQ(fill_disc(&s, 50, 50, 16), 4); // the radius, but nothing drawn
    EXPECT_TRUE(dc.lines.empty());
}

TEST_F(ShapeSurface, PlainCircleIsTwoHalfEllipsesDottedFourArcs) {
    draw_circle(&s, 100, 50, 10);
    // Two half ellipses of 9 points each: 8 line-tos each, fewer only where points repeat.
    EXPECT_EQ(dc.lines.size(), 16u);
    for (const auto& l : dc.lines) {
        EXPECT_LE(std::abs(l.x1 - 100), 10);
        EXPECT_LE(std::abs(l.y1 - 50), 10);
    }
    EXPECT_EQ(dc.lines.front().x0, 110); // starts on the axis
    dc.lines.clear();
    set_pen_colour(&s, make_colour_word(0x00FF00, 2, 1));
    draw_circle(&s, 100, 50, 10);
    // Quarter arcs of 15 pixels: 4 steps each, mask 2 draws the steps 2 and 3.
    EXPECT_EQ(dc.lines.size(), 8u);
    EXPECT_EQ(s.colour, make_colour_word(0x00FF00, 2, 1)); // the colour word is back
}

TEST_F(ShapeSurface, PolygonOutlineAndFill) {
    const int tri[3][2] = {{10, 10}, {50, 10}, {30, 40}};
    draw_polygon(&s, 0x0000FF, 3, tri, 1);
    ASSERT_FALSE(dc.calls.empty());
    EXPECT_EQ(dc.calls[0], "polyline 3");
    dc.calls.clear();
    draw_polygon(&s, 0x0000FF, 3, tri, 0);
    EXPECT_EQ(dc.calls[0], "polygon 3");
    dc.calls.clear();
    const int off[3][2] = {{-50, 10}, {-10, 10}, {-30, 40}};
    draw_polygon(&s, 0x0000FF, 3, off, 0);
    EXPECT_TRUE(dc.calls.empty());
    int x0, y0, x1, y1;
    EXPECT_EQ(polygon_bounds(&s, 3, tri, &x0, &y0, &x1, &y1), 0);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(y1, 40);
}

TEST_F(ShapeSurface, ShadedTriangle) {
    const int same[3] = {0x102030, 0x102030, 0x102030};
    const int pts[3][2] = {{10, 10}, {60, 10}, {10, 40}};
    draw_shaded_triangle(&s, same, pts);
    ASSERT_FALSE(dc.rows.empty());
    for (const auto& r : dc.rows)
        for (int i = 0; i < r.count; ++i) {
            EXPECT_EQ(r.rgb[3 * i], 0x30);
            EXPECT_EQ(r.rgb[3 * i + 1], 0x20);
            EXPECT_EQ(r.rgb[3 * i + 2], 0x10);
        }
    dc.rows.clear();
    const int above[3][2] = {{10, -40}, {60, -40}, {10, -10}};
    draw_shaded_triangle(&s, same, above);
    EXPECT_TRUE(dc.rows.empty());
    // A span from black to white climbs steadily.
    shaded_span(&s, 5, 20, 0, 0xFFFFFF, 0);
    ASSERT_EQ(dc.rows.size(), 1u);
    EXPECT_EQ(dc.rows[0].x, 0);
    EXPECT_EQ(dc.rows[0].count, 20);
    EXPECT_LT(dc.rows[0].rgb[0], dc.rows[0].rgb[3 * 19]);
}

TEST(SideOfLine, Quadrants) {
    const double p[2] = {0, 0};
    struct Case {
        double a[2], b[2];
        int expected;
    };
    const Case cases[] = {{{1, 1}, {2, 3}, 32},  {{1, 1}, {3, 2}, 2},    {{-1, 1}, {-2, 3}, 34},
                          {{-1, 1}, {-3, 2}, 0}, {{-1, -1}, {0, 0}, 32}, {{1, -1}, {2, -3}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(side_of_line(p, c.a, c.b), c.expected) << c.a[0] << "," << c.a[1];
}

TEST_F(ShapeSurface, PixelBatchRunsAndOverflow) {
    plot_pixel(&s, 5, 7, 0x0000FF);
    plot_pixel(&s, 6, 7, 0x00FF00);
    plot_pixel(&s, 9, 7, 0xFF0000);
    plot_pixel(&s, 0, 0, -1);
    ASSERT_EQ(dc.rows.size(), 2u);
    EXPECT_EQ(dc.rows[0].x, 5);
    EXPECT_EQ(dc.rows[0].count, 2);
    EXPECT_EQ(dc.rows[0].rgb[0], 0xFF); // red first
    EXPECT_EQ(dc.rows[1].x, 9);
    dc.rows.clear();
    for (int i = 0; i < 1024; ++i)
        plot_pixel(&s, i % 100 * 2, i / 100, 0xFFFFFF);
    EXPECT_TRUE(dc.rows.empty());
    plot_pixel(&s, 199, 99, 0xFFFFFF); // the 1025th flushes the first 1024
    size_t drawn = 0;
    for (const auto& r : dc.rows)
        drawn += static_cast<size_t>(r.count);
    EXPECT_EQ(drawn, 1024u);
    EXPECT_GT(dc.rows.front().y, dc.rows.back().y); // larger rows first
    plot_pixel(&s, 0, 0, -2);                       // freed without drawing
    dc.rows.clear();
    plot_pixel(&s, 0, 0, -1);
    EXPECT_TRUE(dc.rows.empty());
}

TEST_F(ShapeSurface, PixelRows) {
    unsigned char idx[3] = {15, 0, 12};
    draw_pixel_row(&s, 10, 20, 3, idx);
    ASSERT_EQ(dc.calls.size(), 3u);
    EXPECT_EQ(dc.calls[0], "pixel 10 20 ffffff");
    dc.calls.clear();
    s.colour_count = 2;
    unsigned char one[1] = {0};
    draw_pixel_row(&s, 10, 20, 1, one); // room for one byte only: no overrun
    ASSERT_EQ(dc.calls.size(), 1u);
    EXPECT_EQ(dc.calls[0], "blit 10 20 1 1 copy");
    unsigned char rgb[6] = {255, 255, 255, 0, 128, 0};
    tint_pixel_row(rgb, 2, 0x0000FF);
    EXPECT_EQ(rgb[0], 254);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[3], 127);
}

TEST(ShapesPostScript, CirclesPolygonsRender) {
    DrawSurface s;
    init_surface(s, 200, 100);
    PsCapture ps;
    s.ps_file = ps.f;
    s.contrast = 0;
    set_pen_colour(&s, 0x0000FF);
    draw_circle(&s, 50, 50, 20);
    const int tri[4][2] = {{10, 10}, {50, 10}, {30, 40}, {10, 10}};
    draw_polygon(&s, 0x00FF00, 3, tri, 0);
    draw_polygon(&s, 0xFF0000, 4, tri, 1);
    std::string t = ps.text();
    EXPECT_NE(t.find("50 50 20 circle\n"), std::string::npos);
    EXPECT_NE(t.find("closepath\ngsave fill grestore"), std::string::npos);
    EXPECT_NE(t.find("closepath stroke\n"), std::string::npos);
    EXPECT_EQ(render_with_ghostscript(t, "shapes"), "");
}

} // namespace

namespace {

// A grey PGM of PostScript `body` after the page prologue, rendered by Ghostscript at 300 dpi
// with the given antialiasing bits; empty when Ghostscript fails.
std::vector<unsigned char> grey_render(const std::string& body, int alpha_bits, int* w, int* h) {
    const std::string dir = std::string(PORLA_BINARY_DIR) + "/test-output";
    std::filesystem::create_directories(dir);
    const std::string ps = dir + "/fan.ps", pgm = dir + "/fan.pgm";
    {
        std::ofstream out(ps, std::ios::binary);
        out << read_file(std::string(PORLA_SOURCE_DIR) + "/data/text/header.ps") << body << "stroke showpage\n";
    }
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r300 -g900x500 -dGraphicsAlphaBits=" +
                            std::to_string(alpha_bits) + " -sOutputFile='" + pgm + "' '" + ps + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    const std::string image = read_file(pgm);
    std::istringstream in(image);
    std::string magic;
    int maxval = 0;
    in >> magic;
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
    in >> *w >> *h >> maxval;
    in.get();
    const size_t header = static_cast<size_t>(in.tellg());
    if (magic != "P5" || image.size() < header + size_t(*w) * *h) return {};
    return std::vector<unsigned char>(image.begin() + long(header), image.begin() + long(header + size_t(*w) * *h));
}

} // namespace

TEST(PolygonRings, BridgesAreTakenOut) {
    struct Case {
        const char* what;
        std::vector<std::array<int, 2>> walk;
        std::vector<size_t> ring_sizes;
    } cases[] = {
        {"a triangle", {{0, 0}, {10, 0}, {5, 8}}, {3}},
        {"a closing point repeated and a point doubled", {{0, 0}, {10, 0}, {10, 0}, {5, 8}, {0, 0}}, {3}},
        // A square with a square hole, joined by a bridge from (0,0) to (4,4) and back.
        {"one hole", {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}, {4, 4}, {4, 16}, {16, 16}, {16, 4}, {4, 4}}, {4, 4}},
        // Outer ring, first hole, second hole, and back along both bridges.
        {"two holes on one chain of bridges",
         {{0, 0}, {30, 0}, {30, 10}, {0, 10}, {0, 0}, {2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2},
          {12, 2}, {12, 8}, {18, 8}, {18, 2}, {12, 2}, {2, 2}},
         {4, 4, 4}},
        {"nothing but a line out and back", {{0, 0}, {10, 0}}, {}},
    };
    for (const Case& c : cases) {
        const auto rings = polygon_rings(int(c.walk.size()), reinterpret_cast<const int(*)[2]>(c.walk.data()));
        std::vector<size_t> sizes;
        for (const auto& r : rings) sizes.push_back(r.size());
        EXPECT_EQ(sizes, c.ring_sizes) << c.what;
    }
}

// On paper, fills that meet edge to edge show no hairline between them: a fan of grey
// triangles (as the daylight sky and the Milky Way are drawn) rendered with antialiasing
// showed a light line along every slanted shared edge.
TEST(ShapesPostScript, AdjacentFillsLeaveNoHairlineSeams) {
    if (std::system("gs -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    DrawSurface s;
    init_surface(s, 216, 120);
    PsCapture ps;
    s.ps_file = ps.f;
    s.contrast = 0;
    constexpr int kSides = 24;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < kSides; ++i) {
        const double a0 = 2 * pi * i / kSides, a1 = 2 * pi * (i + 1) / kSides;
        const int tri[3][2] = {{108, 60},
                               {108 + int(50 * std::cos(a0)), 60 + int(50 * std::sin(a0))},
                               {108 + int(50 * std::cos(a1)), 60 + int(50 * std::sin(a1))}};
        draw_polygon(&s, 0x808080, 3, tri, 0);
    }
    int w = 0, h = 0;
    const std::vector<unsigned char> px = grey_render(ps.text(), 4, &w, &h);
    ASSERT_FALSE(px.empty()) << "Ghostscript failed";
    // Inside the fan (radius 5 to 45 points about its centre) every pixel has the fill's grey.
    const double k = 300.0 / 72;
    const int grey = px[size_t(int(h - 60 * k)) * w + size_t((108 + 25) * k)];
    ASSERT_LT(grey, 200) << "no fill";
    int light = 0, inside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x / k - 108, (h - y) / k - 60);
            if (r < 5 || r > 45) continue;
            ++inside;
            light += px[size_t(y) * w + x] > grey + 12;
        }
    ASSERT_GT(inside, 1000);
    EXPECT_EQ(light, 0) << "light pixels on the seams of " << inside;
}
