// Deep-sky symbols on screen and in PostScript, the galaxy ellipse and the size codes.
#include "catalogs/deep_sky_symbols.h"

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr double HUNDREDTH_ARCMIN = 2.9088820866572157e-6;  // 0.01 arc minute in radians
constexpr double ANGLE_CODE = 0.02454369260617026;          // 1/256 of a turn in radians

// One member of the symbol family: everything that differs between the symbols.
struct SymbolKind {
    int code;
    int object_class;
    int legend_bit;
    const char* procedure;  // PostScript procedure of the page prologue
    const char* key;        // configuration key of a user's symbol string
    const char* built_in;   // symbol string, or null for a shape drawn below
};

constexpr SymbolKind KINDS[] = {
    {DSO_OPEN_CLUSTER, 7, 1, "openclus", "OPEN_CLUS_SYM", "s2;e0,0,32;"},
    {DSO_CLUSTER_WITH_NEBULA, 7, 32, "openclusneb", "OPEN_CLUS_NEB_SYM", nullptr},
    {DSO_GLOBULAR_CLUSTER, 11, 2, "globclus", "GLOB_CLUS_SYM", "e0,0,32;m32,0;l-32,0;m0,32;l0,-32;"},
    {DSO_DIFFUSE_NEBULA, 3, 4, "diffneb", "DIFF_NEB_SYM", "b32;"},
    {DSO_DARK_NEBULA, 13, 128, "darkneb", "DARK_NEB_SYM", "s2;b32;"},
    {DSO_PLANETARY_NEBULA, 12, 8, "planneb", "PLANET_NEB_SYM", nullptr},
    {DSO_GALAXY, 2, 16, "galaxysym", "GALAXY_SYM", nullptr},
    {DSO_GALAXY_CLUSTER, 9, 64, "galclus", "GALAXY_CLUS_SYM", nullptr},
    {DSO_UNKNOWN, 0, 0, nullptr, nullptr, nullptr},
};

const SymbolKind* kind_of(int code) {
    for (const SymbolKind& k : KINDS)
        if (k.code == code) return &k;
    return nullptr;
}

// The axis ratio of the galaxy symbol in 1/255 from the chart's two galaxy sizes; a first
// size of 0 (no setting) gives a half-flat symbol rather than a division by zero.
int galaxy_symbol_ratio(const ChartState* chart) {
    if (chart->symbol_size == 0) return 128;
    return static_cast<int>(std::min<unsigned long>(255UL, 255UL * chart->galaxy_minor_axis / chart->symbol_size));
}

void draw_built_in(ChartState* chart, const SymbolKind* kind, int code, int x, int y, int r) {
    DrawSurface* s = chart->surface;
    const double angular = chart->projection.scale != 0 ? r / std::fabs(chart->projection.scale) : 0.0;
    switch (code) {
    case DSO_CLUSTER_WITH_NEBULA:
        surface_moveto(s, x - r, y);
        surface_lineto(s, x + r, y);
        surface_moveto(s, x, y - r);
        surface_lineto(s, x, y + r);
        draw_symbol(chart, "s2;e0,0,32;", x, y, angular, 0, 0);
        return;
    case DSO_PLANETARY_NEBULA: {
        draw_circle(s, x, y, r);
        const int outer = 3 * r / 2 + 4;
        surface_moveto(s, x + r, y);
        surface_lineto(s, x + outer, y);
        surface_moveto(s, x - r, y);
        surface_lineto(s, x - outer, y);
        surface_moveto(s, x, y - r);
        surface_lineto(s, x, y - outer);
        surface_moveto(s, x, y + r);
        surface_lineto(s, x, y + outer);
        return;
    }
    case DSO_GALAXY: {
        const int ratio = galaxy_symbol_ratio(chart);
        draw_half_ellipse(s, x, y, r, 0, ratio);
        draw_half_ellipse(s, x, y, -r, 0, ratio);
        return;
    }
    case DSO_GALAXY_CLUSTER:
        for (int i = 0; i <= 5; ++i) {
            const double a = i * 72.0 * kPi / 180.0;  // from straight up, clockwise
            const int px = x + static_cast<int>(std::lround(r * std::sin(a)));
            const int py = y - static_cast<int>(std::lround(r * std::cos(a)));
            if (i == 0)
                surface_moveto(s, px, py);
            else
                surface_lineto(s, px, py);
        }
        return;
    case DSO_UNKNOWN: {
        // The text routine sets the device's text colour that the glyph is drawn in.
        const int align = s->align;
        s->align = ALIGN_HCENTRE | ALIGN_VCENTRE;
        draw_text(s, "?", x, y, s->colour & 0xFFFFFF);
        s->align = align;
        return;
    }
    default:
        break;
    }
    if (kind && kind->built_in)
        draw_symbol(chart, kind->built_in, x, y, angular, 0, 0);
    else
        draw_circle(s, x, y, r);
}

}  // namespace

ClassDecision class_decision(const ChartState* chart, int object_class, int magnitude) {
    if (object_class < 0 || object_class >= kClassCount) return {false, false};
    const int word = chart->class_bits[object_class];
    const int mode = word & 3;
    const bool shown = mode == 1 || (mode == 2 && magnitude < chart->class_faint_limits[object_class]);
    return {shown, shown && (word & 4) != 0};
}

int variable_class_code(int symbol) {
    const SymbolKind* k = kind_of(symbol);
    return k ? k->object_class : -1;
}

int deep_sky_colour(const ChartState* chart, int symbol) {
    const int c = variable_class_code(symbol);
    return chart->class_colours[c >= 0 && c < kClassCount ? c : 2];
}

int draw_deep_sky_symbol(ChartState* chart, int symbol, int x, int y, int radius) {
    DrawSurface* s = chart->surface;
    const SymbolKind* kind = kind_of(symbol);
    if (!s || symbol == DSO_NO_SYMBOL) return 0;
    if (s->ps_file) radius = std::max(radius, s->glyph_height / 3);
    radius = std::max(radius, chart->symbol_size_px / 2);
    set_pen_colour(s, deep_sky_colour(chart, symbol));
    if (s->ps_file) {
        // Codes without a procedure (the unknown object) leave the page as it is.
        if (kind && kind->procedure)
            std::fprintf(s->ps_file, "%d %d %d %s\n", x, s->height - y, radius, kind->procedure);
        return kind ? kind->legend_bit : 0;
    }
    const char* user = kind && kind->key ? get_config(kind->key) : "";
    if (user && user[0]) {
        const double angular = chart->projection.scale != 0 ? radius / std::fabs(chart->projection.scale) : 0.0;
        draw_symbol(chart, user, x, y, angular, 0, 0);
    } else {
        draw_built_in(chart, kind, symbol, x, y, radius);
    }
    return kind ? kind->legend_bit : 0;
}

LabelGaps draw_galaxy_ellipse(ChartState* chart, int x, int y, int major, int minor, int angle_code) {
    DrawSurface* s = chart->surface;
    const int symbol_radius = chart->symbol_size_px / 2;
    if (!s) return ellipse_label_gaps(symbol_radius, 0, 256, symbol_radius);
    const double g = chart->projection.scale * HUNDREDTH_ARCMIN * major;  // major axis, pixels
    const bool shaped = major != 0 && minor != 0 && (major >= minor - 1 || angle_code != 0);
    if (!shaped || std::fabs(g) <= 5 || std::fabs(g) < chart->symbol_size_px) {
        draw_deep_sky_symbol(chart, DSO_GALAXY, x, y, symbol_radius);
        LabelGaps gaps;
        for (auto& g : gaps.gap)
            g[0] = g[1] = symbol_radius;
        return gaps;
    }
    set_pen_colour(s, chart->class_colours[2]);
    double o = angle_code * ANGLE_CODE - chart->north_angle;
    if (chart->flip_bits & kFlipMirrored) o = -o;
    const double half = g / 2;
    const int ax = static_cast<int>(std::sin(o) * half), ay = static_cast<int>(std::cos(o) * half);
    const int ratio = static_cast<int>(static_cast<long long>(minor) * 255 / major);
    const LabelGaps gap = ellipse_label_gaps(ax, ay, ratio, symbol_radius);
    if (s->ps_file) {
        int degrees = static_cast<int>(630.0 + o * 180.0 / kPi) % 360;
        if (degrees < 0) degrees += 360;
        std::fprintf(s->ps_file, "%d %d %d %d %d galaxy\n", x, s->height - y, static_cast<int>(half),
                     static_cast<int>(half * minor / major), degrees);
        return gap;
    }
    draw_half_ellipse(s, x, y, ax, ay, ratio);
    draw_half_ellipse(s, x, y, ax, ay, -ratio);
    return gap;
}

int decode_size_nibble(int code) {
    code &= 0xFF;
    return (code % 16) << (code / 16);
}

int decode_size_byte(int code) {
    code &= 0xFF;
    if (code < 175) return 10 * code;
    if (code < 195) return 40 * code - 5250;
    if (code < 215) return 130 * code - 22850;
    if (code < 235) return 250 * code - 48750;
    if (code < 245) return 1000 * code - 225000;
    return 2000 * code - 470000;
}
