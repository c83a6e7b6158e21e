// The fading track of a comet or asteroid over the last days.
#include "solar/small_body_track.h"

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/draw/draw_surface.h"
#include "solar/body_table.h"
#include "solar/orbit_elements.h"

namespace {

// A track point count a chart can use: forty points a radian of mean anomaly, at least four.
constexpr int kMaxTrackPoints = 2000;

} // namespace

void draw_small_body_track(ChartState* chart, const OrbitElements& e, double jd, double td_offset, double light_days,
                           int colour) {
    DrawSurface* surface = chart->surface;
    const double days = chart->track_days;
    if (!surface || days == 0.0 || !(e.days_per_radian > 0.0)) return;
    const double steps = days * 40.0 / e.days_per_radian;
    int v = !(steps < kMaxTrackPoints) ? kMaxTrackPoints : static_cast<int>(steps);
    if (v < 4) v = 4;
    bool pen_down = false;
    for (int k = v; k >= 0; --k) {
        const double t = jd - k * days / v;
        double observer[3];
        const double* home = prepare_small_body_places(chart, t, observer);
        BodyState s{};
        orbit_equatorial_position(&e, t + td_offset - light_days, &s);
        observer_relative_position(&s, home, observer);
        const double pos[2] = {s.ra, s.dec};
        int x, row;
        const bool ok = sky_to_pixel(chart, pos, &x, &row) == 0 && !chart->projection.wrapped;
        // The colour keeps its full weight at the body and a third of it at the track's start.
        set_pen_colour(surface, blend_colour(surface->background, colour, 256 - 180 * k / v));
        if (!ok) {
            pen_down = false;
            continue;
        }
        if (pen_down)
            surface_lineto(surface, x, row);
        else
            surface_moveto(surface, x, row);
        pen_down = true;
    }
    set_pen_colour(surface, colour);
    double observer[3];
    prepare_small_body_places(chart, jd, observer);
}
