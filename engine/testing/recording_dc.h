// A device context for the drawing tests that records what the engine asks of it, so that the
// primitives can be checked without a window system.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi.h"

// Turns the engine's drawing requests into data that a test can inspect; nothing is painted. The
// selecting and moving calls change the current pen, mode, position, font and text colour, and
// later drawing calls read some of that state. Straight strokes and pixel rows go into typed lists
// of their own and the rest into a list of texts, so order is kept within a list but not between
// lists. Clipping, antialiasing and flushing leave no trace.
struct RecordingDc : DeviceContext {
    struct Line {
        int x0, y0, x1, y1;
        // Held by value, so a line keeps the pen it was drawn with after another is selected.
        GdiPen pen;
        int rop;
    };
    struct Row {
        int x, y, count;
        std::vector<unsigned char> rgb;
    };
    std::vector<Line> lines;
    std::vector<Row> rows;
    std::vector<std::string> calls; // everything else, as short texts
    int w = 200, h = 100;
    GdiPen pen{};
    GdiPen* pen_ptr = gdi_default_pen();
    GdiBrush* brush_ptr = nullptr;
    int rop = GDI_ROP_COPY;
    int cx = 0, cy = 0;
    int text_rgb = 0;
    const GdiFontDesc* font = nullptr;

    int width() const override { return w; }
    int height() const override { return h; }
    int pixels_per_inch_y() const override { return 96; }
    bool is_printer() const override { return false; }
    bool fonts_fail = false; // no font can be made: can_make_font answers false
    bool can_make_font(const GdiFontDesc*) const override { return !fonts_fail; }
    // A null pen leaves the selection alone and just returns the current one. The pen's contents
    // are copied here, so a later change to *p shows in recorded lines only once it is selected
    // again.
    GdiPen* select_pen(GdiPen* p) override {
        GdiPen* old = pen_ptr;
        if (p) {
            pen = *p;
            pen_ptr = p;
        }
        return old;
    }
    GdiBrush* select_brush(GdiBrush* b) override {
        GdiBrush* old = brush_ptr;
        if (b) brush_ptr = b;
        return old;
    }
    int set_rop(int r) override {
        int old = rop;
        rop = r;
        // Any mode other than XOR is logged as "rop copy"; the exact value stays in rop and in
        // each line.
        calls.push_back(r == GDI_ROP_XOR ? "rop xor" : "rop copy");
        return old;
    }
    void set_antialias(bool) override {}
    void set_clip_rect(int, int, int, int) override {}
    void clear_clip() override {}
    void move_to(int x, int y) override {
        cx = x;
        cy = y;
    }
    void line_to(int x, int y) override {
        // The stroke starts at the current position and then moves it: move_to(0,0), line_to(5,0),
        // line_to(5,5) records 0,0 to 5,0 and 5,0 to 5,5.
        lines.push_back({cx, cy, x, y, pen, rop});
        cx = x;
        cy = y;
    }
    void polyline(const int (*p)[2], int n) override {
        // A polyline of n points adds n + 1 texts, the header and then one per point, and leaves
        // the current position alone.
        calls.push_back("polyline " + std::to_string(n));
        for (int i = 0; i < n; ++i)
            calls.push_back(std::to_string(p[i][0]) + "," + std::to_string(p[i][1]));
    }
    void polygon(const int (*p)[2], int n) override {
        calls.push_back("polygon " + std::to_string(n));
        for (int i = 0; i < n; ++i)
            calls.push_back(std::to_string(p[i][0]) + "," + std::to_string(p[i][1]));
    }
    void fill_rect(int l, int t, int r, int b, const GdiBrush* br) override {
        char s[96];
        // A null brush passes -1, which prints as ffffffff and so stands apart from a six-digit
        // colour.
        std::snprintf(s, sizeof s, "fill %d %d %d %d %06x", l, t, r, b, br ? br->rgb : -1);
        calls.push_back(s);
    }
    void pattern_fill(int x, int y, int ww, int hh, int op) override {
        char s[96];
        std::snprintf(s, sizeof s, "pattern %d %d %d %d %s", x, y, ww, hh,
                      op == GDI_WHITENESS ? "white" : "black");
        calls.push_back(s);
    }
    void set_pixel(int x, int y, int rgb) override {
        char s[64];
        std::snprintf(s, sizeof s, "pixel %d %d %06x", x, y, rgb);
        calls.push_back(s);
    }
    int get_pixel(int, int) const override { return 0; }
    void set_rgb_row(int x, int y, int n, const uint8_t* rgb) override {
        // Copies three bytes per pixel, 6 for n = 2, so the record outlives the caller's buffer.
        rows.push_back({x, y, n, std::vector<unsigned char>(rgb, rgb + 3 * n)});
    }
    void blit_mono(int x, int y, int ww, int hh, const uint8_t*, int, int r) override {
        char s[64];
        std::snprintf(s, sizeof s, "blit %d %d %d %d %s", x, y, ww, hh,
                      r == GDI_ROP_XOR ? "xor" : "copy");
        calls.push_back(s);
    }
    int set_text_colour(int rgb) override {
        int old = text_rgb;
        text_rgb = rgb;
        return old;
    }
    int set_background_colour(int) override { return 0; }
    int set_background_transparent(bool) override { return 1; }
    const GdiFontDesc* select_font(const GdiFontDesc* f) override {
        const GdiFontDesc* old = font;
        // Unlike a pen or brush, a null font is stored, which is why text_out tests for it.
        font = f;
        return old;
    }
    void current_face(char face[32]) const override { std::snprintf(face, 32, "Test"); }
    void text_out(int x, int y, const char* t, int n) override {
        // The length comes from n, so t needs no terminating zero.
        calls.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::string(t, static_cast<size_t>(n)) +
                        (font && font->char_set == GDI_SYMBOL_CHARSET ? " symbol" : ""));
    }
    // Every character 6 pixels wide, 12 high.
    void text_extent(const char*, int n, int* ww, int* hh) const override {
        if (ww) *ww = 6 * n;
        if (hh) *hh = 12;
    }
    void text_metrics(int* aw, int* hh) const override {
        if (aw) *aw = 6;
        if (hh) *hh = 12;
    }
    void flush() override {}
};
