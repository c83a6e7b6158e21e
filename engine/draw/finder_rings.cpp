// Finder rings: three circles around a point, drawn as 5-degree chords so that the gaps of the
// outer two fall on whole chords, and picked as a chart marking.
#include "engine/draw/finder_rings.h"

#include <cmath>

#include "engine/chart/chart_state.h"
#include "engine/chart/object_kind.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/constants.h"

namespace {


} // namespace

// In a pick pass the rings are only tested against the cursor; otherwise each is drawn by turning
// a radius vector in 5-degree steps and joining its successive ends.
int draw_finder_rings(ChartState* chart, int x, int y, int colour_choice) {
    const double radii[3] = {0.25, 1.0, 2.0};
    DrawSurface* surface = chart->surface;
    if (!drawing_pass(chart)) {
        for (int ring = 0; ring < 3; ++ring) {
            const int r = static_cast<int>(radii[ring] * kDegToRad * std::fabs(chart->projection.scale));
            // True only when this ring beats the best candidate so far, so a farther ring never
            // overwrites a nearer one.
            if (pick_circle(chart, chart->width_px / 2, chart->height_px / 2, r)) {
                chart->found.kind = kKindMarking;
                chart->found.number = 7;
                chart->found.sub_kind = ring;
                chart->found.detail = -1;
            }
        }
        return 0;
    }
    if (!surface) return 0;
    set_pen_colour(surface, colour_choice ? chart->colour_words_more[7] : surface->contrast);
    for (int ring = 0; ring < 3; ++ring) {
        const double r = radii[ring] * kDegToRad * std::fabs(chart->projection.scale);
        if (r >= 2000.0) continue;
        double px = r, py = 0.0;
        int prev_x = x + static_cast<int>(px), prev_y = y;
        for (int j = 1; j < 72; ++j) {
            // Turns by 5 degrees in doubles, so pixel truncation does not build up.
            const double nx = px * 0.9961947 - py * 0.08715574, ny = py * 0.9961947 + px * 0.08715574;
            px = nx;
            py = ny;
            const int cx = x + static_cast<int>(px), cy = y - static_cast<int>(py);
            // Chord j spans 5(j-1) to 5j degrees: around 90, ring 1 omits j = 17 to 20 (80 to 100
            // degrees), ring 2 omits 18 and 19 (85 to 95).
            bool gap = (ring == 1 && (j + 1) % 18 <= 3) || (ring == 2 && j % 18 <= 1);
            if (!gap) {
                surface_moveto(surface, prev_x, prev_y);
                surface_lineto(surface, cx, cy);
            }
            // Advances through gaps too, or the next chord would bridge them.
            prev_x = cx;
            prev_y = cy;
        }
    }
    return 0;
}
