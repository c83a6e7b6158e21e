// Star dots drawn through a plan: what draw_star_dot does for the dots it draws as one pixel,
// worked out once for a layer that draws many dots (the all-sky Tycho chart draws some 80,000
// a redraw, nearly all of them one pixel).
#pragma once

#include <cstdint>

#include "engine/draw/draw_surface.h"
#include "platform/gdi.h"

// What draw_star_dot does on a surface for the dots it draws as one pixel, worked out once for
// a layer that draws many dots while the surface's sizes, palette and drawing mode stay as
// they are: bit k of `single` for each size step k (after draw_star_dot's clamp to
// 0..steps) whose dot is one pixel, and that pixel's colour for each palette code below
// kPlannedDotCodes. steps -1: no dot is planned (a PostScript page, star rings or outlines).
constexpr int kPlannedDotCodes = 76; // the star-dot colours: white and the spectral classes
struct StarDotPlan {
    int steps = -1;
    uint64_t single = 0;
    int rgb[kPlannedDotCodes] = {};
};
void plan_star_dots(DrawSurface* surface, StarDotPlan* plan);
// draw_star_dot(surface, x, y, step, code) through a plan made for the surface as it stands:
// the same pixels and the same result; rows counted downwards.
inline int draw_planned_star_dot(DrawSurface* surface, const StarDotPlan& plan, int x, int y, int step, int code) {
    if (plan.steps >= 0 && code >= 0 && code < kPlannedDotCodes) {
        const int k = step < 0 ? 0 : step > plan.steps ? plan.steps : step;
        if ((plan.single >> k) & 1) {
            if (x >= 0 && y >= 0 && x < surface->width && y < surface->height)
                surface->dc->set_pixel(x, y, plan.rgb[code]);
            return 1;
        }
    }
    return draw_star_dot(surface, x, y, step, code);
}
