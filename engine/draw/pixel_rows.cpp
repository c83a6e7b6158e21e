// Rows of pixels from the raster code (shaded discs, images, batched pixels) to the surface:
// full colour on colour screens and printers and in PostScript, a dithered one-bit row on
// two-colour surfaces.
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "platform/gdi.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWhiteSum = 765;  // R + G + B of white

// The 8 x 8 ordered-dither (Bayer) matrix, values 0..63: the bits of x XOR y and of y
// interleaved, lowest bits first, so that every row and column spreads over the range.
int bayer(int x, int y) {
    int v = 0;
    for (int bit = 0; bit < 3; ++bit) {
        const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
        v = (v << 2) | ((xb ^ yb) << 1) | yb;
    }
    return v;
}

// One-bit row: a set bit is a lit pixel. Ordered: lit when the matrix value lies below the
// brightness in 64 steps; diffused: the brightness error is carried along the row, starting
// from the matrix value so that neighbouring rows do not line up.
std::vector<uint8_t> one_bit_row(int x, int y, int count, const unsigned char rgb[], bool ordered) {
    std::vector<uint8_t> bits(static_cast<size_t>(count + 7) / 8, 0);
    int sum = bayer(x, y) * kWhiteSum / 64 - kWhiteSum;
    for (int i = 0; i < count; ++i) {
        const int brightness = rgb[3 * i] + rgb[3 * i + 1] + rgb[3 * i + 2];
        bool lit;
        if (ordered) {
            lit = bayer(x + i, y) < brightness / 12;
        } else {
            sum += brightness;
            lit = sum >= 0;
            if (lit) sum -= kWhiteSum;
        }
        if (lit) bits[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    return bits;
}

}  // namespace

void draw_rgb_row(DrawSurface* s, int x, int y, int count, const unsigned char rgb[]) {
    if (!s || count <= 0 || !rgb) return;
    s->rgb_direct = 1;
    if (s->ps_file) {
        ps_colour_image(s, x, y, count, rgb);
        return;
    }
    if (!s->dc) return;
    if (s->colour_count == 2) {
        const std::vector<uint8_t> bits = one_bit_row(x, y, count, rgb, get_config("MATRIX_DITHER")[0] != 0);
        // Set bits take the background colour: white for lit pixels on black.
        const int text = s->dc->set_text_colour(0x000000);
        const int background = s->dc->set_background_colour(0xFFFFFF);
        const bool transparent = s->dc->set_background_transparent(false);
        s->dc->blit_mono(x, y, count, 1, bits.data(), static_cast<int>(bits.size()),
                         s->xor_on ? GDI_ROP_XOR : GDI_ROP_COPY);
        s->dc->set_background_transparent(transparent);
        s->dc->set_background_colour(background);
        s->dc->set_text_colour(text);
        return;
    }
    if (s->display_mode & 2) {
        std::vector<unsigned char> tinted(rgb, rgb + 3 * count);
        tint_pixel_row(tinted.data(), count, s->tint);
        s->dc->set_rgb_row(x, y, count, tinted.data());
        return;
    }
    s->dc->set_rgb_row(x, y, count, rgb);
}

void draw_grey_row(DrawSurface* s, int x, int y, int count, const unsigned char grey[]) {
    if (!s || count <= 0 || !grey) return;
    if (s->ps_file) {
        s->rgb_direct = 1;
        FILE* out = s->ps_file;
        ps_image_header(s, x, y, count, 8);
        for (int i = 0; i < count; ++i) {
            if (i % 30 == 0) std::fputc('\n', out);
            std::fprintf(out, "%02x", grey[i]);
        }
        std::fputs("\n>} image\ngrestore\n", out);
        return;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(count) * 3);
    for (int i = 0; i < count; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
    draw_rgb_row(s, x, y, count, rgb.data());
}
