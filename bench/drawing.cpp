// Drawing speed on a 1920 x 1080 image: single-pixel star dots, small filled star discs,
// short labels through the label queue and clipped line segments.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/draw/draw_surface.h"
#include "platform/qt/gdi_qt.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Canvas {
    std::unique_ptr<QtDeviceContext> dc;
    DrawSurface s{};
    Canvas() {
        gdi_ensure_gui_application();
        dc = std::make_unique<QtDeviceContext>(kW, kH);
        set_draw_surface_defaults(&s);
        s.width = kW;
        s.height = kH;
        s.dc = dc.get();
        s.star_size_count = 60;
        s.star_size_a = 80; // the faintest step is a single pixel
        s.star_size_b = 600;
        build_star_sizes(&s);
        set_pen_colour(&s, -2);
    }
    ~Canvas() {
        set_pen_colour(&s, -1);
        free_star_sizes(&s);
    }
};

std::vector<int> positions(size_t n, int span_x, int span_y, int offset = 0) {
    std::vector<int> v(2 * n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[2 * i] = static_cast<int>((seed >> 8) % static_cast<uint32_t>(span_x)) - offset;
        seed = seed * 1664525u + 1013904223u;
        v[2 * i + 1] = static_cast<int>((seed >> 8) % static_cast<uint32_t>(span_y)) - offset;
    }
    return v;
}

void BM_StarPixels(benchmark::State& state) {
    Canvas c;
    const auto p = positions(1 << 16, kW, kH);
    size_t i = 0;
    for (auto _ : state) {
        draw_star_dot(&c.s, p[2 * i], p[2 * i + 1], 0, 15); // step 0: one pixel
        i = (i + 1) & 0xFFFF;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StarPixels);

void BM_StarDiscs(benchmark::State& state) {
    Canvas c;
    const auto p = positions(1 << 16, kW, kH);
    size_t i = 0;
    int step = 24; // a disc of radius 2
    for (auto _ : state) {
        draw_star_dot(&c.s, p[2 * i], p[2 * i + 1], step, static_cast<int>(i & 15));
        i = (i + 1) & 0xFFFF;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["radius"] = fill_disc(&c.s, 0, 0, (c.s.star_sizes[step] / 256) / 3 / 3);
}
BENCHMARK(BM_StarDiscs);

void BM_LabelQueue(benchmark::State& state) {
    Canvas c;
    GdiFontDesc desc{};
    desc.height = -13;
    set_outline_font(0, &desc);
    draw_text(&c.s, nullptr, 0, 0, -2);
    const auto p = positions(1 << 16, kW, kH);
    static const char* names[8] = {"M 31", "Vega",  "NGC 224", "Deneb",
                                   "HD 1", "Mizar", "IC 10",   "Sol"};
    size_t i = 0;
    int queued = 0;
    for (auto _ : state) {
        place_label(&c.s, names[i & 7], p[2 * i], p[2 * i + 1], 0xFFFFFF, 3, 3);
        i = (i + 1) & 0xFFFF;
        // One redraw's worth of labels, then the flush that draws them.
        if (++queued == 2000) {
            place_label(&c.s, nullptr, 0, 0, -1, 0, 0);
            place_label(&c.s, nullptr, 0, 0, 0, 0, 0);
            queued = 0;
        }
    }
    place_label(&c.s, nullptr, 0, 0, -1, 0, 0);
    place_label(&c.s, nullptr, 0, 0, 0, 0, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LabelQueue);

void BM_ClippedLines(benchmark::State& state) {
    Canvas c;
    set_pen_colour(&c.s, 0x00FF00);
    // Segments of up to 24 pixels scattered over and around the surface.
    const auto a = positions(1 << 16, kW + 200, kH + 200, 100);
    const auto d = positions(1 << 16, 48, 48, 24);
    size_t i = 0;
    for (auto _ : state) {
        double seg[4] = {static_cast<double>(a[2 * i]), static_cast<double>(a[2 * i + 1]),
                         static_cast<double>(a[2 * i] + d[2 * i]),
                         static_cast<double>(a[2 * i + 1] + d[2 * i + 1])};
        draw_clipped_line(&c.s, seg);
        i = (i + 1) & 0xFFFF;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClippedLines);

} // namespace
