// The engine's drawing on the Qt device context, checked pixel by pixel: dashes, clipping,
// exclusive-or undo, bitmap glyphs, star dots and discs, fills and outline text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "engine/testing/work_folder_fixture.h"

namespace {

constexpr int kGreen = 0x00FF00;

struct Raster : WorkFolderTest {
    std::unique_ptr<QtDeviceContext> dc;
    DrawSurface s{};
    void SetUp() override {
        WorkFolderTest::SetUp();
        gdi_ensure_gui_application();
        set_drawing_palette(nullptr, 0);  // the built-in palette, whatever a chart loaded before
        dc = std::make_unique<QtDeviceContext>(200, 100);
        set_draw_surface_defaults(&s);
        s.width = 200;
        s.height = 100;
        s.dc = dc.get();
        s.colour = 0x123456;
        set_pen_colour(&s, -2);
    }
    void TearDown() override {
        set_pen_colour(&s, -1);
        plot_pixel(&s, 0, 0, -2);
        WorkFolderTest::TearDown();
    }
    int px(int x, int y) const { return dc->get_pixel(x, y); }
    int count(int colour) const {
        int n = 0;
        for (int y = 0; y < dc->height(); ++y)
            for (int x = 0; x < dc->width(); ++x)
                n += px(x, y) == colour;
        return n;
    }
    std::vector<int> snapshot() const {
        std::vector<int> v;
        for (int y = 0; y < dc->height(); ++y)
            for (int x = 0; x < dc->width(); ++x)
                v.push_back(px(x, y));
        return v;
    }
};

TEST_F(Raster, ColourWordsKeepRedInTheLowByte) {
    set_pen_colour(&s, 0x0000FF); // red
    surface_moveto(&s, 0, 5);
    surface_lineto(&s, 10, 5);
    EXPECT_EQ(px(3, 5), 0x0000FF);
    EXPECT_EQ(dc->image().pixel(3, 5), 0xFFFF0000u); // Qt's own order inside the layer
    EXPECT_EQ(px(10, 5), 0);                         // the end point is not drawn
}

TEST_F(Raster, DashesOfWidePensAndDevicePens) {
    set_pen_colour(&s, 0x1200FF00); // style 2, width 2: the engine's 2, 7 dots
    surface_moveto(&s, 0, 10);
    surface_lineto(&s, 40, 10);
    EXPECT_EQ(px(0, 10), kGreen);
    EXPECT_EQ(px(1, 10), kGreen);
    EXPECT_EQ(px(5, 10), 0);
    EXPECT_EQ(px(6, 10), 0);
    EXPECT_EQ(px(9, 10), kGreen);
    EXPECT_EQ(px(18, 10), kGreen);
    set_pen_colour(&s, 0x0200FF00); // width 1: the device's dotted pen, 3 on, 3 off
    surface_moveto(&s, 0, 30);
    surface_lineto(&s, 40, 30);
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(px(x, 30), (x / 3) % 2 == 0 ? kGreen : 0) << x;
    set_pen_colour(&s, kGreen);
    surface_moveto(&s, 0, 50);
    surface_lineto(&s, 40, 50);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(px(x, 50), kGreen) << x;
}

TEST_F(Raster, ClippingToTheSurfaceAndToAClipBox) {
    set_pen_colour(&s, kGreen);
    surface_moveto(&s, -50, -50);
    surface_lineto(&s, 300, 300);
    EXPECT_EQ(px(0, 0), kGreen);
    EXPECT_EQ(px(99, 99), kGreen);
    const double seg[4] = {-100.0, 20.0, 500.0, 20.0};
    draw_clipped_line(&s, seg);
    EXPECT_EQ(px(0, 20), kGreen);
    EXPECT_EQ(px(199, 20), kGreen);
    dc->set_clip_rect(10, 60, 20, 70);
    fill_rect(&s, 0, 50, 100, 100, 0x0000FF);
    EXPECT_EQ(px(10, 60), 0x0000FF);
    EXPECT_EQ(px(19, 69), 0x0000FF);
    EXPECT_EQ(px(20, 69), 0);
    EXPECT_EQ(px(9, 65), 0);
    // Fills beside the box, above it and below it leave everything as it was.
    fill_rect(&s, 30, 50, 60, 100, 0xFF0000);
    fill_rect(&s, 0, 50, 5, 100, 0xFF0000);
    fill_rect(&s, 0, 0, 100, 40, 0xFF0000);
    fill_rect(&s, 0, 80, 100, 100, 0xFF0000);
    dc->clear_clip();
    EXPECT_EQ(count(0x0000FF), 100);
    EXPECT_EQ(count(0xFF0000), 0);
}

TEST_F(Raster, ExclusiveOrDrawingUndoesItself) {
    // Something under the cross-hair first.
    fill_rect(&s, 90, 40, 110, 60, 0x808080);
    set_pen_colour(&s, 0x0000FF);
    surface_moveto(&s, 0, 50);
    surface_lineto(&s, 200, 50);
    std::vector<int> before = snapshot();
    auto chart = std::make_unique<ChartState>();
    chart->surface = &s;
    chart->width_px = 200;
    chart->height_px = 100;
    chart->symbol_size_px = 64;
    chart->colour_words_more[6] = 0x00FFFF;
    draw_crosshair(chart.get(), -1, -1);
    EXPECT_NE(snapshot(), before);
    EXPECT_EQ(px(120, 50), 0x0000FF ^ 0x00FFFF);
    draw_crosshair(chart.get(), -1, -1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(s.xor_on, 0);
}

TEST_F(Raster, BitmapGlyphsInCopyAndExclusiveOr) {
    std::vector<uint8_t> font(BITFONT_BYTES, 0);
    for (int r = 0; r < 16; ++r)
        font[65 * 16 + r] = (r % 2) ? 0x81 : 0x18; // a test glyph for 'A'
    for (int r = 0; r < 16; ++r)
        font[(133 + 128) * 16 + r] = 0xF0; // the planet glyph 261
    s.bitmap_font = font.data();
    dc->set_text_colour(0x00FFFF);
    dc->set_background_transparent(true);
    blit_glyph(&s, 'A', 10, 10);
    EXPECT_EQ(px(13, 10), 0x00FFFF);
    EXPECT_EQ(px(12, 10), 0);
    EXPECT_EQ(px(10, 11), 0x00FFFF);
    EXPECT_EQ(px(11, 11), 0);
    EXPECT_EQ(count(0x00FFFF), 8 * 2 + 8 * 2);
    // Codes 129..150 take the glyphs stored after the first 256.
    set_text_language('e');
    blit_glyph(&s, 133, 30, 10);
    EXPECT_EQ(px(30, 12), 0x00FFFF);
    EXPECT_EQ(px(34, 12), 0);
    // Exclusive-or glyph text drawn twice leaves the surface as it was.
    std::vector<int> before = snapshot();
    s.text_flags = 1;
    blit_glyph(&s, 'A', 12, 12);
    EXPECT_NE(snapshot(), before);
    blit_glyph(&s, 'A', 12, 12);
    EXPECT_EQ(snapshot(), before);
    // A glyph that would leave the surface is not drawn.
    s.text_flags = 0;
    blit_glyph(&s, 'A', 195, 10);
    EXPECT_EQ(px(198, 11), 0);
    s.bitmap_font = nullptr;
}

TEST_F(Raster, StarDotsAndDiscs) {
    s.star_size_count = 10;
    s.star_size_a = 100;
    s.star_size_b = 400;
    build_star_sizes(&s);
    // The faintest step: a single pixel in the palette colour.
    EXPECT_EQ(draw_star_dot(&s, 20, 20, 0, 15), 1);
    EXPECT_EQ(px(20, 20), palette_colour(15));
    EXPECT_EQ(px(21, 20), 0);
    // A disc of squared radius 9: rows of 5 pixels out to two rows, one pixel at three.
    set_pen_colour(&s, kGreen);
    EXPECT_EQ(fill_disc(&s, 100, 50, 9), 3);
    EXPECT_EQ(count(kGreen), 27);
    EXPECT_EQ(px(100, 47), kGreen);
    EXPECT_EQ(px(102, 48), kGreen);
    EXPECT_EQ(px(103, 50), 0);
    // The brightest step: a disc whose radius is returned.
    int r = draw_star_dot(&s, 150, 50, 10, 12);
    EXPECT_GE(r, 2);
    EXPECT_EQ(px(150, 50), palette_colour(12));
    EXPECT_EQ(px(150 + r - 1, 50), palette_colour(12));
    EXPECT_EQ(px(150 + r + 1, 50), 0);
    // With rings the dot is a spiral of pixels fading toward the background.
    s.star_rings = 4;
    int widest = draw_star_dot(&s, 60, 80, 10, 12);
    EXPECT_GE(widest, 2);
    EXPECT_EQ(px(60, 80), palette_colour(12));
    EXPECT_NE(px(60 + widest, 80), 0);
    s.star_rings = 0;
    // Nothing while drawing is off.
    s.drawing = 0;
    draw_star_dot(&s, 5, 5, 0, 15);
    EXPECT_EQ(px(5, 5), 0);
    free_star_sizes(&s);
}

TEST_F(Raster, FillsPolygonsAndRows) {
    fill_rect(&s, 0, 0, 10, 10, 0xFFFFFF);
    EXPECT_EQ(px(9, 9), 0xFFFFFF);
    EXPECT_EQ(px(10, 9), 0);
    const int tri[3][2] = {{50, 10}, {90, 10}, {70, 40}};
    draw_polygon(&s, 0x0000FF, 3, tri, 0);
    EXPECT_EQ(px(70, 20), 0x0000FF);
    EXPECT_EQ(px(52, 35), 0);
    const unsigned char rgb[6] = {1, 2, 3, 4, 5, 6};
    draw_rgb_row(&s, 198, 90, 2, rgb);
    EXPECT_EQ(px(198, 90), rgb_word(1, 2, 3));
    EXPECT_EQ(px(199, 90), rgb_word(4, 5, 6));
    plot_pixel(&s, 120, 80, 0x00FFFF);
    plot_pixel(&s, 121, 80, 0xFF00FF);
    EXPECT_EQ(px(120, 80), 0); // still queued
    plot_pixel(&s, 0, 0, -1);
    EXPECT_EQ(px(120, 80), 0x00FFFF);
    EXPECT_EQ(px(121, 80), 0xFF00FF);
    const uint8_t hatch[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    GdiBrush* brush = gdi_create_pattern_brush(kGreen, hatch);
    dc->set_background_transparent(true);
    dc->fill_rect(100, 0, 116, 16, brush);
    gdi_delete_brush(brush);
    EXPECT_EQ(px(105, 0), kGreen);
    EXPECT_EQ(px(105, 8), kGreen);
    EXPECT_EQ(px(105, 3), 0);
}

TEST_F(Raster, OutlineTextAndSymbolFont) {
    GdiFontDesc desc{};
    desc.height = -14;
    set_outline_font(0, &desc);
    draw_text(&s, nullptr, 0, 0, -2);
    EXPECT_GT(s.char_height, 8);
    EXPECT_GT(s.char_width, 3);
    s.text_mode = 0;
    draw_text(&s, "Vega", 10, 10, 0xFFFFFF);
    int lit = 0;
    for (int y = 10; y < 10 + s.char_height; ++y)
        for (int x = 10; x < 60; ++x)
            lit += px(x, y) == 0xFFFFFF;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(px(5, 5), 0);
    // The Greek letter and a rotated text draw too.
    const char beta[] = {static_cast<char>(225), 0};
    draw_text(&s, beta, 100, 10, 0x00FFFF);
    EXPECT_GT(count(0x00FFFF), 5);
    draw_text_rotated(&s, "Ecliptic", 100, 90, 0x0000FF, 900);
    int above = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 95; x < 120; ++x)
            above += px(x, y) == 0x0000FF;
    EXPECT_GT(above, 10); // turned upwards from its anchor
    draw_text(&s, nullptr, 0, 0, -1);
}

// The fonts the data kit builds: loaded from the data tree and drawn glyph by glyph.
TEST_F(Raster, KitFontsLoadAndDraw) {
    std::string dir = std::string(PORLA_BINARY_DIR) + "/test-output/kit";
    std::string cmd =
        "python3 '" + std::string(PORLA_SOURCE_DIR) + "/tools/kit-fonts.py' '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    setenv("PORLA8_DATA", dir.c_str(), 1);
    setenv("PORLA8_HOME", (dir + "/home").c_str(), 1);
    uint8_t* small = load_bitmap_font("bitfont");
    ASSERT_NE(small, nullptr);
    for (int r = 1; r <= 14; ++r)
        EXPECT_EQ(small[202 * 16 + r], 255); // the solid bar
    s.bitmap_font = small;
    dc->set_text_colour(0xFFFFFF);
    dc->set_background_transparent(true);
    s.text_flags = 1; // exclusive-or text: every character is a bitmap glyph
    draw_text(&s, "A", 10, 10, 0xFFFFFF);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(px(10 + c, 10 + r), (small['A' * 16 + r] & (0x80 >> c)) ? 0xFFFFFF : 0)
                << r << "," << c;
    draw_text(&s, "A", 10, 10, 0xFFFFFF); // and gone again
    EXPECT_EQ(count(0xFFFFFF), 0);
    s.text_flags = 0;
    free_bitmap_font(small);

    uint8_t* big = load_bitmap_font("bigfont");
    ASSERT_NE(big, nullptr);
    s.bitmap_font = big;
    s.font_class = 2;
    s.glyph_width = 16;
    s.glyph_height = 32;
    blit_glyph(&s, 'H', 40, 40);
    int lit = count(0xFFFFFF);
    EXPECT_GT(lit, 40);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (px(x, y) == 0xFFFFFF) {
                EXPECT_GE(x, 40);
                EXPECT_LT(x, 56);
                EXPECT_GE(y, 40);
                EXPECT_LT(y, 72);
            }
    s.font_class = 3; // doubled: four times the ink
    blit_glyph(&s, 'H', 100, 20);
    EXPECT_EQ(count(0xFFFFFF), lit * 5);
    s.bitmap_font = nullptr;
    free_bitmap_font(big);
}

TEST_F(Raster, AntialiasingIsASurfaceSettingOffForExclusiveOr) {
    s.antialias = 1;
    set_pen_colour(&s, -1);
    set_pen_colour(&s, -2);
    set_pen_colour(&s, 0xFFFFFF);
    surface_moveto(&s, 0, 0);
    surface_lineto(&s, 60, 25);
    int partial = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 70; ++x)
            partial += px(x, y) != 0 && px(x, y) != 0xFFFFFF;
    EXPECT_GT(partial, 10); // smoothed edges
    std::vector<int> before = snapshot();
    set_xor_mode(&s, 1);
    surface_moveto(&s, 10, 90);
    surface_lineto(&s, 190, 40);
    surface_moveto(&s, 10, 90);
    surface_lineto(&s, 190, 40);
    set_xor_mode(&s, 0);
    EXPECT_EQ(snapshot(), before); // exclusive-or drawing stays exact
    s.antialias = 0;
}

// A context on a paint device without direct pixels (as on a printer) draws everything
// through QPainter; checked here on an image taken as a plain paint device.
// Turned text on an image is drawn from the pixels kept for its angle and text: the same
// pixels as Qt's own drawing through the painter, at any angle and place, clipped alike,
// drawn anew and from the kept pixels. One context draws every case in turn, so that each
// text is drawn on the scratch image the longer and shorter texts before it left behind.
TEST(TurnedText, KeptPixelsAreQtsOwnDrawingAtEveryAngleAndPlace) {
    gdi_ensure_gui_application();
    struct Case {
        int tenths, x, y;
        bool clip;
        const char* text;
    } cases[] = {{450, 60, 60, false, "Ecliptic 120"},  {900, 30, 110, false, "Ecliptic 120"},
                 {1, 100, 50, false, "W"},              {1799, 150, 70, false, "Ecliptic longitude 120"},
                 {2700, 190, 10, false, "56 35'"},      {3599, 3, 3, false, "Ecliptic 120"},
                 {1234, 199, 119, false, "Ecliptic 120"}, {2251, 90, 40, true, "Ecliptic 120"},
                 {600, 40, 100, true, "Ecliptic 120"},  {450, 60, 60, false, "56"}};
    auto draw = [](QtDeviceContext& dc, const Case& c) {
        GdiFontDesc desc{};
        desc.height = -15;
        desc.escapement = desc.orientation = c.tenths;
        dc.select_font(&desc);
        dc.set_text_colour(0x40C0FF);
        dc.set_background_transparent(true);
        if (c.clip) dc.set_clip_rect(50, 30, 130, 90);
        dc.text_out(c.x, c.y, c.text, static_cast<int>(std::strlen(c.text)));
        dc.clear_clip();
    };
    QtDeviceContext kept(200, 120);
    for (const Case& c : cases) {
        QImage reference(200, 120, QImage::Format_RGB32);
        reference.fill(0xFF000000u);
        {
            QtDeviceContext painter_only(static_cast<QPaintDevice*>(&reference));
            draw(painter_only, c);
        }
        for (int pass = 0; pass < 2; ++pass) {
            kept.image().fill(0xFF000000u);
            draw(kept, c);
            int inked = 0, differ = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 200; ++x) {
                    const QRgb a = reference.pixel(x, y), b = kept.image().pixel(x, y);
                    inked += (a & 0xFFFFFF) != 0;
                    differ += (a & 0xFFFFFF) != (b & 0xFFFFFF);
                }
            EXPECT_GT(inked, 5) << c.tenths << " " << c.text;
            EXPECT_EQ(differ, 0) << c.text << " at angle " << c.tenths << " at " << c.x << "," << c.y << " pass " << pass;
        }
    }
}

// Turned labels are set character by character from pixels kept per angle, character and
// pen position. Every label the coordinate grids write (hours, degrees, minutes and seconds,
// signs, the degree mark), kerned pairs and a ligature that must be drawn whole, at angles all
// round the circle, in three sizes: the pixels are Qt's own drawing of the whole text. The
// texts share characters at the same angles, so later ones are set from what earlier ones
// left. The image is large enough that no text meets its edges: Qt's own drawing of a glyph
// across the device's edge is not its drawing inside, cut.
TEST(TurnedText, LabelsSetCharacterByCharacterAreQtsOwnDrawing) {
    gdi_ensure_gui_application();
    const char* texts[] = {"05h36m20s ", "+ 5 30' ", "- 18 25'30\" ", "N 56\xb0 ", "AVAT To Wa 7",
                           "office fi"};
    constexpr int kW = 260, kH = 260;
    QtDeviceContext kept(kW, kH);
    QImage reference(kW, kH, QImage::Format_RGB32);
    // Angles all round, and three whose sine is a half: there pen positions fall on the edges
    // of pixels, where the place alone does not tell which pixel the engine takes.
    std::vector<int> angles{300, 1500, 2100};
    for (int tenths = 1; tenths < 3600; tenths += 37) angles.push_back(tenths);
    long compared = 0;
    for (int height : {-11, -15, -22})
        for (int tenths : angles)
            for (const char* text : texts) {
                GdiFontDesc desc{};
                desc.height = height;
                desc.escapement = desc.orientation = tenths;
                auto draw = [&](QtDeviceContext& dc) {
                    dc.select_font(&desc);
                    dc.set_text_colour(0xFFFFFF);
                    dc.set_background_transparent(true);
                    dc.text_out(kW / 2, kH / 2, text, static_cast<int>(std::strlen(text)));
                };
                reference.fill(0xFF000000u);
                {
                    QtDeviceContext painter_only(static_cast<QPaintDevice*>(&reference));
                    draw(painter_only);
                }
                kept.image().fill(0xFF000000u);
                draw(kept);
                int inked = 0, differ = 0;
                for (int y = 0; y < kH; ++y) {
                    const auto* a = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
                    const auto* b = reinterpret_cast<const QRgb*>(std::as_const(kept.image()).constScanLine(y));
                    for (int x = 0; x < kW; ++x) {
                        inked += (a[x] & 0xFFFFFF) != 0;
                        differ += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF);
                    }
                }
                ++compared;
                ASSERT_GT(inked, 10) << text << " at angle " << tenths;
                ASSERT_EQ(differ, 0) << text << " at angle " << tenths << " height " << height;
            }
    EXPECT_GT(compared, 1000);
}

// Upright aliased text is set from each glyph's kept pixels: wherever it is written, under a
// clip box or across the image's edges, it leaves exactly the pixels of the same text written
// well inside that fall inside the box (or the image), and in exclusive-or mode the text drawn
// twice leaves the image as it was.
TEST(UprightText, TextAcrossAnEdgeIsTheWholeTextCutAtIt) {
    gdi_ensure_gui_application();
    constexpr int kW = 200, kH = 120, kL = 50, kT = 30, kR = 130, kB = 90;
    constexpr int kX = 60, kY = 50; // the whole text
    struct Case {
        int x, y;
    };
    // Every place at which a glyph's box meets an edge of the box or the image: the text's
    // start moved pixel by pixel across each edge, along a row and down a column.
    std::vector<Case> cases{{kX, kY}};
    for (int x = -80; x <= kW + 2; ++x) cases.push_back({x, kY});
    for (int y = -20; y <= kH + 2; ++y) cases.push_back({kX, y});
    auto draw = [](QtDeviceContext& dc, int x, int y, bool clip, int rop) {
        GdiFontDesc desc{};
        desc.height = -15;
        dc.select_font(&desc);
        dc.set_text_colour(0x40C0FF);
        dc.set_background_transparent(true);
        dc.set_rop(rop);
        if (clip) dc.set_clip_rect(kL, kT, kR, kB);
        dc.text_out(x, y, "Wg Orion 7", 10);
        dc.clear_clip();
        dc.set_rop(GDI_ROP_COPY);
    };
    QtDeviceContext whole(kW, kH);
    draw(whole, kX, kY, false, GDI_ROP_COPY);
    int whole_ink = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) whole_ink += whole.get_pixel(x, y) != 0;
    ASSERT_GT(whole_ink, 100);
    for (const Case& c : cases) {
        for (bool clip : {false, true}) {
            QtDeviceContext cut(kW, kH);
            draw(cut, c.x, c.y, clip, GDI_ROP_COPY);
            int inked = 0, differ = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const int wx = x - c.x + kX, wy = y - c.y + kY;
                    const bool shown = !clip || (x >= kL && x < kR && y >= kT && y < kB);
                    const bool held = wx >= 0 && wx < kW && wy >= 0 && wy < kH;
                    const int want = shown && held ? whole.get_pixel(wx, wy) : 0;
                    inked += want != 0;
                    differ += cut.get_pixel(x, y) != want;
                }
            EXPECT_EQ(differ, 0) << "text at " << c.x << "," << c.y << (clip ? " clipped" : "");
            QtDeviceContext twice(kW, kH);
            twice.image().fill(0xFF224466u);
            const QImage before = twice.image().copy();
            draw(twice, c.x, c.y, clip, GDI_ROP_XOR);
            if (inked) {
                EXPECT_NE(twice.image(), before) << c.x << "," << c.y;
            }
            draw(twice, c.x, c.y, clip, GDI_ROP_XOR);
            EXPECT_EQ(twice.image(), before) << c.x << "," << c.y;
        }
    }
}

TEST(PaintDevice, DrawsThroughThePainter) {
    gdi_ensure_gui_application();
    QImage image(100, 50, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    {
        QtDeviceContext dc(static_cast<QPaintDevice*>(&image));
        EXPECT_TRUE(dc.is_printer());
        DrawSurface s{};
        set_draw_surface_defaults(&s);
        s.width = 100;
        s.height = 50;
        s.dc = &dc;
        set_pen_colour(&s, 0x0000FF);
        surface_moveto(&s, 0, 10);
        surface_lineto(&s, 50, 10);
        fill_rect(&s, 60, 0, 70, 10, 0x00FF00);
        dc.set_pixel(90, 40, 0xFF0000);
        dc.set_text_colour(0xFFFFFF);
        dc.set_background_transparent(true);
        const uint8_t bits[2] = {0x0F, 0xFF}; // clear bits are ink
        dc.blit_mono(80, 20, 8, 2, bits, 1, GDI_ROP_COPY);
        set_pen_colour(&s, -1);
    }
    EXPECT_EQ(gdi_colour_word(image.pixel(20, 10)), 0x0000FF);
    EXPECT_EQ(gdi_colour_word(image.pixel(65, 5)), 0x00FF00);
    EXPECT_EQ(gdi_colour_word(image.pixel(90, 40)), 0xFF0000);
    EXPECT_EQ(gdi_colour_word(image.pixel(81, 20)), 0xFFFFFF);
    EXPECT_EQ(gdi_colour_word(image.pixel(85, 20)), 0);
    EXPECT_EQ(gdi_colour_word(image.pixel(81, 21)), 0);
}

// The image a device context makes for itself is an ordinary image whatever memory it lies
// in: the same rows, resolution and format as Qt's own, its pixels alive while any copy of it
// is, and a chart-sized device draws up to its last pixel.
TEST(OwnImage, IsAnOrdinaryImageOfItsSize) {
    gdi_ensure_gui_application();
    const struct { int w, h; } sizes[] = {{1, 1}, {200, 100}, {1920, 1080}, {1024, 512}, {1023, 2049}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        const QImage plain(size.w, size.h, QImage::Format_RGB32);
        QImage kept;
        {
            QImage made = gdi_new_image(size.w, size.h);
            EXPECT_EQ(made.size(), plain.size());
            EXPECT_EQ(made.format(), plain.format());
            EXPECT_EQ(made.bytesPerLine(), plain.bytesPerLine());
            EXPECT_EQ(made.dotsPerMeterX(), plain.dotsPerMeterX());
            EXPECT_EQ(made.dotsPerMeterY(), plain.dotsPerMeterY());
            EXPECT_EQ(made.devicePixelRatio(), plain.devicePixelRatio());
            made.fill(0xFF102030u);
            kept = made;
        }
        EXPECT_EQ(kept.pixel(size.w - 1, size.h - 1), 0xFF102030u);
    }
    QtDeviceContext dc(1920, 1080);
    EXPECT_EQ(dc.get_pixel(1919, 1079), 0);
    dc.set_pixel(1919, 1079, 0x0000FF);
    dc.prefetch_pixel(1920, 1080); // a hint outside the image does nothing
    dc.prefetch_pixel(-1, 5);
    EXPECT_EQ(dc.get_pixel(1919, 1079), 0x0000FF);
    EXPECT_EQ(gdi_colour_word(dc.image().pixel(1919, 1079)), 0x0000FF);
}

// Full-colour rows on a two-colour surface: one-bit rows, ordered with MATRIX_DITHER (the same
// pattern every eight pixels) or diffused along the row; either way the lit share follows the
// brightness, white is all lit and black none; exclusive-or mode inverts what is there.
TEST_F(Raster, TwoColourRowsAreDithered) {
    // The dither switch is a configuration line, kept in the test's own working folder.
    s.colour_count = 2;
    std::vector<unsigned char> grey(3 * 64, 96), white(3 * 64, 255), black(3 * 64, 0);
    auto lit_in_row = [&](int y) {
        int n = 0;
        for (int x = 0; x < 64; ++x) n += px(x, y) == 0xFFFFFF;
        return n;
    };
    for (const char* matrix : {"", "1"}) {
        set_config("MATRIX_DITHER", matrix);
        const int y = matrix[0] ? 10 : 40;
        int lit = 0;
        for (int k = 0; k < 8; ++k) {  // the ordered pattern evens out over eight rows
            draw_rgb_row(&s, 0, y + k, 64, grey.data());
            lit += lit_in_row(y + k);
        }
        EXPECT_NEAR(lit, 8 * 64 * 96 / 255, 8) << "matrix " << matrix;
        draw_rgb_row(&s, 0, y + 8, 64, white.data());
        EXPECT_EQ(lit_in_row(y + 8), 64);
        draw_rgb_row(&s, 0, y + 9, 64, black.data());
        EXPECT_EQ(lit_in_row(y + 9), 0);
        if (matrix[0])
            for (int x = 0; x + 8 < 64; ++x) EXPECT_EQ(px(x, y), px(x + 8, y)) << x;
        else
            EXPECT_NEAR(lit_in_row(y), 64 * 96 / 255, 1);  // diffusion keeps each row's share
    }
    s.xor_on = 1;
    draw_rgb_row(&s, 0, 18, 64, white.data());
    EXPECT_EQ(lit_in_row(18), 0);
    s.xor_on = 0;
    set_config("MATRIX_DITHER", "");
    EXPECT_EQ(s.rgb_direct, 1);
}

} // namespace
