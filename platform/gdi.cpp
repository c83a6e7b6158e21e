// Pens, brushes and the system-colour hooks of the device-context layer: plain records that
// any device implementation reads when they are selected.
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>

namespace {

GdiBrush g_hollow_brush{GDI_BRUSH_HOLLOW, 0, {}};
GdiPen g_null_pen{GDI_PEN_NULL, 1, 0, 0, {}};
GdiPen g_default_pen{GDI_PEN_SOLID, 1, 0, 0, {}};

GdiSystemColoursGet g_get_system = nullptr;
GdiSystemColoursSet g_set_system = nullptr;
// Kept table when no application is there to show the colours (tests, batch output).
int g_system_colours[GDI_SYSTEM_COLOUR_COUNT] = {
    0xC8D0D4, 0x000000, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xC8D0D4, 0x000000};

} // namespace

GdiPen* gdi_create_pen(int style, int width, int rgb) {
    auto* pen = new GdiPen{};
    pen->style = style;
    pen->width = std::max(width, 1);
    pen->rgb = rgb & 0xFFFFFF;
    return pen;
}

GdiPen* gdi_create_user_pen(int width, int rgb, const int* dashes, int count) {
    GdiPen* pen = gdi_create_pen(GDI_PEN_USER, width, rgb);
    pen->dash_count = std::clamp(count, 0, 8);
    for (int i = 0; i < pen->dash_count; ++i)
        pen->dashes[i] = std::max(dashes[i], 1);
    return pen;
}

void gdi_delete_pen(GdiPen* pen) {
    if (pen != &g_null_pen && pen != &g_default_pen) delete pen;
}

GdiBrush* gdi_create_solid_brush(int rgb) {
    return new GdiBrush{GDI_BRUSH_SOLID, rgb & 0xFFFFFF, {}};
}

GdiBrush* gdi_create_pattern_brush(int rgb, const uint8_t pattern[8]) {
    auto* brush = new GdiBrush{GDI_BRUSH_PATTERN, rgb & 0xFFFFFF, {}};
    std::memcpy(brush->pattern, pattern, 8);
    return brush;
}

GdiBrush* gdi_hollow_brush() {
    return &g_hollow_brush;
}
GdiPen* gdi_null_pen() {
    return &g_null_pen;
}
GdiPen* gdi_default_pen() {
    return &g_default_pen;
}

void gdi_delete_brush(GdiBrush* brush) {
    if (brush != &g_hollow_brush) delete brush;
}

namespace {
GdiDialogColoursSet g_set_dialog = nullptr;
int g_dialog_background = 0xC0C0C0, g_dialog_text = 0;
} // namespace

void gdi_set_dialog_colour_hook(GdiDialogColoursSet set) {
    g_set_dialog = set;
}

void gdi_set_dialog_colours(int background, int text) {
    g_dialog_background = background;
    g_dialog_text = text;
    if (g_set_dialog) g_set_dialog(background, text);
}

void gdi_get_dialog_colours(int* background, int* text) {
    if (background) *background = g_dialog_background;
    if (text) *text = g_dialog_text;
}

void gdi_set_system_colour_hooks(GdiSystemColoursGet get, GdiSystemColoursSet set) {
    g_get_system = get;
    g_set_system = set;
}

void gdi_get_system_colours(int colours[GDI_SYSTEM_COLOUR_COUNT]) {
    if (g_get_system) {
        g_get_system(colours);
        return;
    }
    std::memcpy(colours, g_system_colours, sizeof g_system_colours);
}

void gdi_set_system_colours(const int colours[GDI_SYSTEM_COLOUR_COUNT]) {
    if (g_set_system) {
        g_set_system(colours);
        return;
    }
    std::memcpy(g_system_colours, colours, sizeof g_system_colours);
}
