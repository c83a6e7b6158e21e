// The drawing surface: surface defaults, the palette that drawing code names colours by, the
// pen selection with its small pen cache and night-vision tint, exclusive-or mode, the
// process-wide pen point with clipped move-to/line-to, dashes for wide pens, rectangles and
// fills, the PostScript colour words, outcodes and the background/contrast choice.
#include "engine/draw/draw_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "platform/gdi.h"

namespace {

// Built-in palette until the engine tables hand theirs over: the 16 classic colours, then a
// grey ramp. Colour words, red in the low byte.
int g_builtin_palette[PALETTE_SIZE];
const int* g_palette = nullptr;
int g_palette_count = 0;

void fill_builtin_palette() {
    static const int base[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                 0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < 16; ++i)
        g_builtin_palette[i] = base[i];
    for (int i = 16; i < PALETTE_SIZE; ++i) {
        int g = (i - 16) * 255 / (PALETTE_SIZE - 17);
        g_builtin_palette[i] = rgb_word(g, g, g);
    }
    g_palette = g_builtin_palette;
    g_palette_count = PALETTE_SIZE;
}

// Process-wide pen state: one pen point, one pen cache and one saved device pen for all
// surfaces (charts never draw at the same time).
double g_pen_x = 0, g_pen_y = 0;

struct PenCacheEntry {
    int style, width, rgb;
    GdiPen* pen;
};
PenCacheEntry g_pen_cache[5];
GdiPen* g_saved_pen = nullptr;
bool g_saved_pen_held = false;
bool g_first_colour = true;

// System colours as they were before the first tint, and the tint now applied (-1: none).
int g_kept_system[GDI_SYSTEM_COLOUR_COUNT];
bool g_have_kept_system = false;
int g_system_tint = -1;

GdiPen* create_pen_for(int style, int width, int rgb) {
    if (style == PEN_ALTERNATE) return gdi_create_pen(GDI_PEN_ALTERNATE, 1, rgb);
    if (style == PEN_USER) {
        static const int dashes[4] = {1, 2, 3, 4};
        return gdi_create_user_pen(width, rgb, dashes, 4);
    }
    return gdi_create_pen(style, width, rgb);
}

// Dash patterns of the wide styled pens, drawn and gap lengths alternately, in pixels.
struct DashPattern {
    int count;
    double len[6];
};
const DashPattern& dash_pattern(int style) {
    static const DashPattern dash{2, {15, 7}};
    static const DashPattern dot{2, {2, 7}};
    static const DashPattern dash_dot{4, {15, 7, 2, 7}};
    static const DashPattern dash_dot_dot{6, {15, 7, 2, 7, 2, 7}};
    switch (style) {
    case 1:
        return dash;
    case 2:
        return dot;
    case 3:
        return dash_dot;
    default:
        return dash_dot_dot;
    }
}

int ps_y(const DrawSurface* s, int y) {
    return s->height - y;
}

// Writes one channel of a PostScript colour: 0, 1, or the fraction with three decimals.
void ps_channel(FILE* out, int v) {
    if (v == 0)
        std::fputs("0 ", out);
    else if (v == 255)
        std::fputs("1 ", out);
    else
        std::fprintf(out, "%.3lf ", v * 0.00392156862745098);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void set_draw_surface_defaults(DrawSurface* s) {
    s->tint = 0x0000FF;
    s->colour_count = 16;
    s->glyph_width = 8;
    s->glyph_height = 16;
    s->text_mode = 1;
    s->text_transparent = 1;
    s->drawing = 1;
    s->preferred_label_slot = -1;
}

void free_draw_surface_parts(DrawSurface* s) {
    if (!s) return;
    free_star_sizes(s);
    free_bitmap_font(s->bitmap_font);
    s->bitmap_font = nullptr;
}

void set_drawing_palette(const int* colours, int count) {
    if (!colours || count <= 0) {
        fill_builtin_palette();
        return;
    }
    g_palette = colours;
    g_palette_count = count;
}

int palette_colour(int index) {
    if (!g_palette) fill_builtin_palette();
    if (index < 0 || index >= g_palette_count) return 0;
    return g_palette[index];
}

// ---------------------------------------------------------------------------------------------
// Colours and pens

int tint_colour(int tint, int c) {
    // Colour word in, colour word out: bits 24-31 kept, each channel = tint channel x the
    // brightest channel of c / 256.
    int m = std::max({colour_red(c), colour_green(c), colour_blue(c)});
    int r = colour_red(tint) * m / 256;
    int g = colour_green(tint) * m / 256;
    int b = colour_blue(tint) * m / 256;
    return static_cast<int>((static_cast<unsigned>(c) & 0xFF000000u) |
                            static_cast<unsigned>(rgb_word(r, g, b)));
}

int dark_on_light_colour(int c) {
    if (c < 0) return c;
    const int r = colour_red(c), g = colour_green(c), b = colour_blue(c);
    // Luminance in thousandths of a channel step (Rec. 601 weights).
    const int y = 299 * r + 587 * g + 114 * b;
    constexpr int kMostLuminance = 100 * 1000;
    if (y <= kMostLuminance) return c;
    auto scaled = [y](int v) { return static_cast<int>(static_cast<long long>(v) * kMostLuminance / y); };
    return static_cast<int>((static_cast<unsigned>(c) & 0xFF000000u) |
                            static_cast<unsigned>(rgb_word(scaled(r), scaled(g), scaled(b))));
}

int shown_colour(const DrawSurface* s, int c) {
    if (c < 0) return c;
    if (s->colour_count == 2)
        c &= ~0xFFFFFF; // everything black on the white ground
    else if (s->display_mode & 2)
        c = tint_colour(s->tint, c);
    else if ((s->display_mode & 1) || ((s->display_mode & 4) && s->ps_file))
        c = dark_on_light_colour(c); // the black-on-white display, and the daylight page's paper
    // Exclusive-or drawing (the telescope marker, the moving bodies of the clock) shows the
    // pen's colour where it falls on the background: on black that is the colour itself, on
    // white it needs the complement, else a red marker shows cyan there, and black shows
    // nothing at all.
    if (s->xor_on) c ^= s->background & 0xFFFFFF;
    return c;
}

GdiPen* get_cached_pen(int style, int width, int rgb) {
    if (style == -1) {
        for (auto& e : g_pen_cache) {
            if (e.pen) gdi_delete_pen(e.pen);
            e = PenCacheEntry{};
        }
        return nullptr;
    }
    for (int i = 1; i < 5; ++i) {
        PenCacheEntry& e = g_pen_cache[i];
        if (e.pen && e.style == style && e.width == width && e.rgb == rgb) {
            PenCacheEntry hit = e;
            std::memmove(&g_pen_cache[1], &g_pen_cache[0], sizeof(PenCacheEntry) * i);
            g_pen_cache[0] = hit;
            return hit.pen;
        }
    }
    if (g_pen_cache[4].pen) gdi_delete_pen(g_pen_cache[4].pen);
    std::memmove(&g_pen_cache[1], &g_pen_cache[0], sizeof(PenCacheEntry) * 4);
    g_pen_cache[0] = PenCacheEntry{style, width, rgb, create_pen_for(style, width, rgb)};
    return g_pen_cache[0].pen;
}

void set_pen_colour(DrawSurface* s, int c) {
    if (g_first_colour) {
        g_first_colour = false;
        s->colour = -1;
    }
    int style = colour_style(c);
    int width = colour_width(c);
    c = shown_colour(s, c);
    if (c == s->colour) return;
    if (s->ps_file) {
        ps_set_colour(s, c);
        s->colour = c;
        return;
    }
    if (s->dc) {
        if (c == COLOUR_DEFAULT_PEN) {
            // The pen the device holds may be one of the cache's, which is freed here: such a
            // pen is not kept as the one to give back (the default pen stands in for it).
            GdiPen* held = s->dc->select_pen(nullptr);
            bool held_cached = false;
            for (const PenCacheEntry& e : g_pen_cache) held_cached = held_cached || (held && e.pen == held);
            get_cached_pen(-1, 0, 0);
            s->dc->set_antialias(s->antialias && !s->xor_on);
            GdiPen* previous = s->dc->select_pen(get_cached_pen(0, 1, 0));
            if (held_cached) previous = nullptr;
            if (!g_saved_pen_held) {
                g_saved_pen = previous;
                g_saved_pen_held = true;
            }
        } else if (c == COLOUR_RESTORE_PEN) {
            if (g_saved_pen_held)
                s->dc->select_pen(g_saved_pen ? g_saved_pen : gdi_default_pen());
            else
                s->dc->select_pen(gdi_default_pen());
            g_saved_pen = nullptr;
            g_saved_pen_held = false;
            get_cached_pen(-1, 0, 0);
        } else {
            GdiPen* pen = get_cached_pen(style, width, c & 0xFFFFFF);
            if (pen) s->dc->select_pen(pen);
        }
    }
    s->colour = c;
}

void set_palette_pen(DrawSurface* s, int n) {
    if (n < 0) {
        set_pen_colour(s, n);
        return;
    }
    int c = palette_colour(n);
    if (s->colour_count == 2) {
        // Black and white output keeps the two grid colours apart by their dashes.
        if (n == 2) c = (c & ~0x0F000000) | (PEN_DASH << 24);
        if (n == 7) c = (c & ~0x0F000000) | (PEN_DOT << 24);
    }
    set_pen_colour(s, c);
}

void tint_system_colours(int tint, int on) {
    static const uint8_t grey[GDI_SYSTEM_COLOUR_COUNT] = {
        128, 0,   0,   0,   0,   0,   255, 255, 255, 255, 255, 128, 0, 255, 0, 0,
        255, 128, 255, 128, 192, 128, 192, 255, 0,   0,   192, 0,   0, 64,  0};
    if (on && g_system_tint == tint) return;
    if (!g_have_kept_system) {
        gdi_get_system_colours(g_kept_system);
        g_have_kept_system = true;
    }
    int colours[GDI_SYSTEM_COLOUR_COUNT];
    for (int i = 0; i < GDI_SYSTEM_COLOUR_COUNT; ++i)
        colours[i] = on ? tint_colour(tint, grey[i] * 0x010101) : g_kept_system[i];
    gdi_set_system_colours(colours);
    g_system_tint = on ? tint : -1;
}

void set_dialog_colours_for_mode(int display_mode, int tint) {
    if (display_mode == 2 || display_mode == 3)
        gdi_set_dialog_colours(0x000000, tint & 0xFFFFFF);
    else
        gdi_set_dialog_colours(0xC0C0C0, 0x000000);
}

void set_xor_mode(DrawSurface* s, int on) {
    if (!s->dc || s->ps_file) return;
    s->dc->set_rop(on ? GDI_ROP_XOR : GDI_ROP_COPY);
    s->dc->set_antialias(!on && s->antialias);
    s->xor_on = on;
}

// ---------------------------------------------------------------------------------------------
// Lines

int clip_segment(double seg[4], double w, double h) {
    // Edges x >= 0, y >= 0, x <= w, y <= h in turn; c and d are the signed distances of the
    // start and the end inside the edge.
    for (int edge = 0; edge < 4; ++edge) {
        double c, d;
        switch (edge) {
        case 0:
            c = seg[0];
            d = seg[2];
            break;
        case 1:
            c = seg[1];
            d = seg[3];
            break;
        case 2:
            c = w - seg[0];
            d = w - seg[2];
            break;
        default:
            c = h - seg[1];
            d = h - seg[3];
            break;
        }
        if (c < 0 && d < 0) return -1;
        if (c < 0 || d < 0) {
            double x = (d * seg[0] - c * seg[2]) / (d - c);
            double y = (d * seg[1] - c * seg[3]) / (d - c);
            if (c < 0) {
                seg[0] = x;
                seg[1] = y;
            } else {
                seg[2] = x;
                seg[3] = y;
            }
        }
    }
    return 0;
}

int clip_segment_int(int seg[4], int w, int h) {
    // Most segments of a chart lie inside it, where no edge moves an end.
    if (seg[0] >= 0 && seg[1] >= 0 && seg[2] >= 0 && seg[3] >= 0 && seg[0] <= w && seg[2] <= w &&
        seg[1] <= h && seg[3] <= h)
        return 0;
    for (int edge = 0; edge < 4; ++edge) {
        long long c, d;
        switch (edge) {
        case 0:
            c = seg[0];
            d = seg[2];
            break;
        case 1:
            c = seg[1];
            d = seg[3];
            break;
        case 2:
            c = static_cast<long long>(w) - seg[0];
            d = static_cast<long long>(w) - seg[2];
            break;
        default:
            c = static_cast<long long>(h) - seg[1];
            d = static_cast<long long>(h) - seg[3];
            break;
        }
        if (c < 0 && d < 0) return -1;
        if (c < 0 || d < 0) {
            int x = static_cast<int>((d * seg[0] - c * seg[2]) / (d - c));
            int y = static_cast<int>((d * seg[1] - c * seg[3]) / (d - c));
            if (c < 0) {
                seg[0] = x;
                seg[1] = y;
            } else {
                seg[2] = x;
                seg[3] = y;
            }
        }
    }
    return 0;
}

void draw_dashed_line(DrawSurface* s, const int seg[4], int style) {
    if (!s->dc) return;
    double dx = seg[2] - seg[0], dy = seg[3] - seg[1];
    double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return;
    double ux = dx / length, uy = dy / length;
    const DashPattern& p = dash_pattern(style);
    double pos = 0;
    for (int i = 0; pos < length; ++i) {
        double end = pos + p.len[i % p.count];
        bool cut = end > length;
        if (cut) end = length;
        if ((i & 1) == 0 && !cut) {
            s->dc->move_to(seg[0] + static_cast<int>(ux * pos),
                           seg[1] + static_cast<int>(uy * pos));
            s->dc->line_to(seg[0] + static_cast<int>(ux * end),
                           seg[1] + static_cast<int>(uy * end));
        }
        pos = end;
    }
}

void surface_moveto(DrawSurface* s, int x, int y) {
    if (s->ps_file) {
        std::fprintf(s->ps_file, "%d %d moveto\n", x, ps_y(s, y));
        return;
    }
    if (!s->dc) return;
    g_pen_x = x;
    g_pen_y = y;
}

void surface_lineto(DrawSurface* s, int x, int y) {
    if (s->ps_file) {
        std::fprintf(s->ps_file, "%d %d lineto\n", x, ps_y(s, y));
        return;
    }
    if (!s->dc) return;
    int seg[4] = {static_cast<int>(g_pen_x), static_cast<int>(g_pen_y), x, y};
    if (clip_segment_int(seg, s->width, s->height) == 0) {
        int c = s->colour;
        if (c >= 0 && colour_style(c) != 0 && (c & 0x70000000) != 0) {
            draw_dashed_line(s, seg, colour_style(c));
        } else {
            s->dc->move_to(seg[0], seg[1]);
            s->dc->line_to(seg[2], seg[3]);
        }
    }
    g_pen_x = x;
    g_pen_y = y;
}

void draw_clipped_line(DrawSurface* s, const double seg_in[4]) {
    double seg[4] = {seg_in[0], seg_in[1], seg_in[2], seg_in[3]};
    if (clip_segment(seg, s->width, s->height) != 0) return;
    surface_moveto(s, static_cast<int>(seg[0]), static_cast<int>(seg[1]));
    surface_lineto(s, static_cast<int>(seg[2]), static_cast<int>(seg[3]));
}

void draw_rect(DrawSurface* s, int x0, int y0, int x1, int y1) {
    surface_moveto(s, x0, y0);
    surface_lineto(s, x1, y0);
    surface_lineto(s, x1, y1);
    surface_lineto(s, x0, y1);
    surface_lineto(s, x0, y0);
}

void draw_line_palette(DrawSurface* s, int n, int x0, int y0, int x1, int y1) {
    if (n >= 0) set_palette_pen(s, n);
    surface_moveto(s, x0, y0);
    surface_lineto(s, x1, y1);
}

void draw_rect_palette(DrawSurface* s, int n, int x0, int y0, int x1, int y1) {
    if (n >= 0) set_palette_pen(s, n);
    draw_rect(s, x0, y0, x1, y1);
}

void fill_rect(DrawSurface* s, int x0, int y0, int x1, int y1, int rgb) {
    if (s->ps_file) {
        ps_fill_rect(s, x0, y0, x1, y1, rgb);
        return;
    }
    if (!s->dc) return;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (s->display_mode & 2) rgb = tint_colour(s->tint, rgb);
    rgb &= 0xFFFFFF;
    if (rgb == 0xFFFFFF) {
        s->dc->pattern_fill(x0, y0, x1 - x0, y1 - y0, GDI_WHITENESS);
    } else if (rgb == 0) {
        s->dc->pattern_fill(x0, y0, x1 - x0, y1 - y0, GDI_BLACKNESS);
    } else {
        GdiBrush* brush = gdi_create_solid_brush(rgb);
        s->dc->fill_rect(x0, y0, x1, y1, brush);
        gdi_delete_brush(brush);
    }
}

// ---------------------------------------------------------------------------------------------
// PostScript colour and fills

void ps_set_colour(DrawSurface* s, int c) {
    FILE* out = s->ps_file;
    if (!out || c == s->colour || c < 0) return;
    if (s->colour_count == 2) {
        std::fprintf(out, "stroke %d setgray\n",
                     colour_rgb(c) == colour_rgb(s->background) ? 1 : 0);
    } else {
        int r = colour_red(c), g = colour_green(c), b = colour_blue(c);
        std::fputs("stroke ", out);
        ps_channel(out, r);
        if (r == g && g == b) {
            std::fputs("setgray\n", out);
        } else {
            ps_channel(out, g);
            ps_channel(out, b);
            std::fputs("setrgbcolor\n", out);
        }
    }
    unsigned now = static_cast<unsigned>(c), before = static_cast<unsigned>(s->colour);
    if (((now ^ before) & 0x0F000000u) != 0) std::fprintf(out, "style%d\n", (now >> 24) & 15);
    if (((now ^ before) & 0xF0000000u) != 0) std::fprintf(out, "%d width\n", (now >> 28) & 7);
    s->colour = c;
}

void ps_fill_rect(DrawSurface* s, int x0, int y0, int x1, int y1, int rgb) {
    FILE* out = s->ps_file;
    if (!out) return;
    ps_set_colour(s, rgb);
    std::fprintf(out, "%d %d moveto\n", x0, ps_y(s, y0));
    std::fprintf(out, "%d %d lineto\n", x1, ps_y(s, y0));
    std::fprintf(out, "%d %d lineto\n", x1, ps_y(s, y1));
    std::fprintf(out, "%d %d lineto\n", x0, ps_y(s, y1));
    std::fputs("closepath fill\n", out);
    ps_set_colour(s, s->contrast);
}

// ---------------------------------------------------------------------------------------------
// Outcodes and thinning (chart width and height: engine parameters 3 and 4)

int screen_outcode_xy(const ChartState* chart, int x, int y) {
    int code = 0;
    if (x < 0) code |= 1;
    if (x > chart->width_px) code |= 2;
    if (y < 0) code |= 4;
    if (y > chart->height_px) code |= 8;
    return code;
}

int thin_polyline(const ChartState* chart, int count, int points[]) {
    if (count <= 0) return count;
    int kept = 1;
    for (int i = 1; i < count; ++i) {
        int qx = points[2 * i], qy = points[2 * i + 1];
        int code_q = i == count - 1 ? 0 : screen_outcode_xy(chart, qx, qy);
        bool keep = code_q == 0;
        if (!keep) {
            int code_last =
                screen_outcode_xy(chart, points[2 * (kept - 1)], points[2 * (kept - 1) + 1]);
            int code_next = screen_outcode_xy(chart, points[2 * (i + 1)], points[2 * (i + 1) + 1]);
            keep = (code_q & code_last & code_next) == 0;
        }
        if (keep) {
            points[2 * kept] = qx;
            points[2 * kept + 1] = qy;
            ++kept;
        }
    }
    return kept;
}

int outcode_points(const ChartState* chart, const double points[], int count) {
    int code = 0;
    for (int i = 0; i < count; ++i) {
        double x = points[2 * i], y = points[2 * i + 1];
        if (x > 0) code |= 1;
        if (y > 0) code |= 2;
        if (x < chart->width_px) code |= 4;
        if (y < chart->height_px) code |= 8;
    }
    return code;
}

int blend_colour(int a, int b, int f) {
    int out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        int v = ca + (((cb - ca) * f) >> 8);
        out |= (v & 0xFF) << shift;
    }
    return out;
}

void set_background_colours(DrawSurface* s, int inverse_background, int background_colour,
                            int daylight_sky, double sun_sine) {
    int bg;
    if (s->output_kind != 0 || s->colour_count == 2 || s->ps_file) {
        bg = 0xFFFFFF;
    } else if (s->display_mode & 2) {
        bg = (s->display_mode & 1) ? s->tint : 0;
    } else if (s->display_mode & 4) {
        bg = 0;
        if (daylight_sky) {
            if (sun_sine > 0) {
                bg = 0xFFFF80;
            } else if (sun_sine < -0.3) {
                bg = 0;
            } else if (sun_sine < -0.1) {
                bg = rgb_word(0, 0, static_cast<int>((sun_sine + 0.3) * 1275));
            } else {
                int g = static_cast<int>(0.5 + (sun_sine + 0.1) * 2550);
                bg = rgb_word(g / 2, g, 255);
            }
        }
    } else {
        bg = (s->display_mode & 1) ? inverse_background : background_colour;
    }
    s->background = bg;
    if (s->display_mode & 2) {
        s->contrast = s->tint - bg;
    } else {
        int sum = colour_red(bg) + colour_green(bg) + colour_blue(bg);
        s->contrast = sum <= 384 ? 0xFFFFFF : 0;
    }
}
