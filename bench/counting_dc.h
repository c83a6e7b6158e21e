// A device context for the benchmarks that only counts the lines and texts it is asked to
// draw, so that a benchmark measures the engine and not the pixels.
#pragma once

#include "platform/gdi.h"

struct CountingDc : DeviceContext {
    long lines = 0, texts = 0;
    GdiPen* pen = gdi_default_pen();
    int width() const override { return 1920; }
    int height() const override { return 1080; }
    int pixels_per_inch_y() const override { return 96; }
    bool is_printer() const override { return false; }
    GdiPen* select_pen(GdiPen* p) override {
        GdiPen* old = pen;
        if (p) pen = p;
        return old;
    }
    GdiBrush* select_brush(GdiBrush*) override { return nullptr; }
    int set_rop(int) override { return GDI_ROP_COPY; }
    void set_antialias(bool) override {}
    void set_clip_rect(int, int, int, int) override {}
    void clear_clip() override {}
    void move_to(int, int) override {}
    void line_to(int, int) override { ++lines; }
    void polyline(const int (*)[2], int n) override { lines += n; }
    void polygon(const int (*)[2], int) override {}
    void fill_rect(int, int, int, int, const GdiBrush*) override {}
    void pattern_fill(int, int, int, int, int) override {}
    void set_pixel(int, int, int) override {}
    int get_pixel(int, int) const override { return 0; }
    void set_rgb_row(int, int, int, const uint8_t*) override {}
    void blit_mono(int, int, int, int, const uint8_t*, int, int) override {}
    int set_text_colour(int) override { return 0; }
    int set_background_colour(int) override { return 0; }
    int set_background_transparent(bool) override { return 1; }
    const GdiFontDesc* select_font(const GdiFontDesc* f) override { return f; }
    void current_face(char face[32]) const override { face[0] = 0; }
    void text_out(int, int, const char*, int) override { ++texts; }
    void text_extent(const char*, int n, int* w, int* h) const override {
        if (w) *w = 7 * n;
        if (h) *h = 14;
    }
    void text_metrics(int* w, int* h) const override {
        if (w) *w = 7;
        if (h) *h = 14;
    }
    void flush() override {}
};
