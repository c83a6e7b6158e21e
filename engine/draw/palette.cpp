// The palette of the chart's drawing: its 93 colour words and their hand-over to the surface.
#include "engine/draw/palette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"

namespace {

int palette[kPaletteSize];

// 6-bit channels in colour-word order (red low).
constexpr int rgb6(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
int channel(int word, int i) {
    return (word >> (8 * i)) & 0xFF;
}

} // namespace

int* palette_entries() {
    return palette;
}

// Entries 16..75 are the star colours, 76 the last colour before the grey ramp 77..91.
constexpr int kLastStarColour = 76;

void build_palette(ChartState* chart, int colour_count, int display_mode) {
    static const int base[16] = {
        rgb6(0, 0, 0),   rgb6(0, 63, 0),   rgb6(63, 31, 0),  rgb6(0, 63, 63),
        rgb6(63, 63, 0), rgb6(63, 0, 0),   rgb6(42, 21, 0),  rgb6(63, 21, 63),
        rgb6(0, 0, 63),  rgb6(42, 0, 42),  rgb6(0, 31, 0),   rgb6(0, 47, 0),
        rgb6(0, 63, 0),  rgb6(31, 31, 31), rgb6(47, 47, 47), rgb6(63, 63, 63),
    };
    int p[kPaletteSize];
    memcpy(p, base, sizeof base);
    for (int i = 0; i < 20; ++i) {
        int k = 63 * i / 20;
        p[16 + i] = rgb6(k, k, 63);
        p[36 + i] = rgb6(63, 63, 63 - k);
        p[56 + i] = rgb6(63, 63 - k, 0);
    }
    // Engine parameter 158 may hold anything: past 0..200 the blend would only clip (or overflow).
    const int saturation =
        chart ? std::clamp(chart->star_colour_saturation, 0, kMostStarColourSaturation) : 100;
    if (saturation != 100) {
        int f = 255 - saturation * 51 / 20;
        for (int i = 16; i < 76; ++i) {
            int c[3];
            for (int ch = 0; ch < 3; ++ch) {
                int a = channel(p[i], ch);
                c[ch] = a + (63 - a) * f / 256;
                if (c[ch] < 0) c[ch] = 0;
                if (c[ch] > 63) c[ch] = 63;
            }
            p[i] = rgb6(c[0], c[1], c[2]);
        }
    }
    p[76] = rgb6(0, 63, 0);
    for (int i = 0; i < 15; ++i)
        p[77 + i] = rgb6(4 * (i + 1), 4 * (i + 1), 4 * (i + 1));
    p[92] = rgb6(32, 32, 32); // not set by the original builder: a mid grey
    if (display_mode & 8) {
        if (FILE* f = open_path("palette.dat", "r")) {
            for (int i = 0; i < 15; ++i) {
                int r, g, b;
                if (fscanf(f, "%d%d%d", &r, &g, &b) != 3) break;
                auto clip = [](int v) { return v < 0 ? 0 : (v > 63 ? 63 : v); };
                p[77 + i] = rgb6(clip(r), clip(g), clip(b));
            }
            fclose(f);
        }
    }
    for (int i = 0; i < kPaletteSize; ++i) {
        int w = p[i];
        palette[i] = (channel(w, 0) * 4) | ((channel(w, 1) * 4) << 8) | ((channel(w, 2) * 4) << 16);
    }
    if ((display_mode & 1) && !(display_mode & 2)) {
        // Black on white: the colours drawn on the ground (the base colours and the star
        // colours) are darkened so that they show on it; the grey ramp of the shadings stays.
        for (int i = 1; i <= kLastStarColour; ++i)
            palette[i] = dark_on_light_colour(palette[i]);
    }
    if (display_mode & 1) {
        palette[0] = 0xFFFFFF;
        palette[15] = 0;
        palette[13] = 0xAAAAAA;
        palette[14] = 0x555555;
    } else {
        palette[15] = 0xFFFFFF;
        palette[0] = 0;
        palette[14] = 0xAAAAAA;
        palette[13] = 0x555555;
    }
    if (colour_count == 2) {
        palette[0] = 0xFFFFFF;
        for (int i = 1; i < kPaletteSize; ++i)
            palette[i] = 0;
    }
    set_drawing_palette(palette, kPaletteSize);
}

void load_palette(ChartState* chart) {
    DrawSurface* s = chart->surface;
    if (!s) {
        build_palette(chart, 16, 0);
        return;
    }
    build_palette(chart, s->colour_count, s->display_mode);
    if (!s->ps_file) {
        tint_system_colours(s->tint, (s->display_mode & 2) != 0);
        set_dialog_colours_for_mode(s->display_mode, s->tint);
    }
}
