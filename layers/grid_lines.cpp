// Grid lines and crosses: one line between two unit positions as a chain of projected
// points (drawn, or measured against the cursor in a pick pass), the full-line grid and the
// crosses at the intersections.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "layers/grids.h"
#include "engine/chart/projection.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kRadiansPerUnit = kDegToRad * 1e-5;

// First grid value at or below v on a grid of spacing step (units).
int first_on_grid(int v, double step) {
    return static_cast<int>(std::trunc(std::floor(v / step) * step));
}

// The box's dec range is exactly 0 to 1: the zero circle alone, no meridians.
bool zero_circle_box(const int lo[2], const int hi[2]) {
    return lo[1] == 0 && hi[1] == 1;
}

// A grid finer than this over its box would draw a solid field (and take minutes): a step
// read from a settings file can be as small as one unit on a whole-sky chart.
constexpr long kMostGridLines = 5000;    // parallels or meridians of one grid
constexpr long kMostGridCrosses = 100000;

// The number of grid values from first below end by inc (inc >= 1).
long grid_count(long first, long end, long inc) {
    return end > first ? (end - first + inc - 1) / inc : 0;
}

} // namespace

// Input: two positions in units (RA unit value, dec); each point goes to the engine pair
// (minus the right ascension, dec) in radians, plus the grid's dec offset, before projection.
int draw_grid_line(ChartState* chart, int ra0, int dec0, int ra1, int dec1) {
    const long span =
        std::labs(static_cast<long>(ra0) - ra1) + std::labs(static_cast<long>(dec0) - dec1);
    const long n = span / 1000000 + 1;
    const long dra = (static_cast<long>(ra1) - ra0) / n;
    const long ddec = (static_cast<long>(dec1) - dec0) / n;
    const bool picking = !drawing_pass(chart);
    DrawSurface* surface = chart->surface;
    const int cursor_x = chart->found.cursor_x;
    const int cursor_row = chart->height_px - chart->found.cursor_y;
    int prev_x = 0, prev_y = 0;
    for (long i = 0; i <= n; ++i) {
        const int units[2] = {static_cast<int>(ra0 + i * dra), static_cast<int>(dec0 + i * ddec)};
        double pos[2];
        units_to_radec(pos, units);
        pos[1] += grid_dec_offset;
        int x = 0, y = 0;
        const int status = sky_to_pixel(chart, pos, &x, &y);
        const bool wrapped = chart->projection.wrapped != 0;
        if (picking) {
            if (i > 0 && !wrapped) {
                int nx = 0, ny = 0;
                const int d =
                    nearest_on_segment(cursor_x, cursor_row, prev_x, prev_y, x, y, &nx, &ny);
                if (grid_pick.distance < 0 || d < grid_pick.distance) {
                    grid_pick.distance = d;
                    grid_pick.x = nx;
                    grid_pick.y = ny;
                    grid_pick.seg[0] = prev_x;
                    grid_pick.seg[1] = prev_y;
                    grid_pick.seg[2] = x;
                    grid_pick.seg[3] = y;
                }
            }
        } else if (surface) {
            if (i == 0 || status != 0 || wrapped)
                surface_moveto(surface, x, y);
            else
                surface_lineto(surface, x, y);
        }
        prev_x = x;
        prev_y = y;
    }
    return 0;
}

int draw_grid_lines(ChartState* chart, const int lo[2], const int hi[2], GridSpec* spec) {
    const int ra_inc = grid_loop_step(spec->ra_step);
    const int dec_inc = grid_loop_step(spec->dec_step);
    if (ra_inc == 0 || dec_inc == 0) return 0; // a step below one unit is refused
    const int ra_first = first_on_grid(lo[0], spec->ra_step);
    const int dec_first = first_on_grid(lo[1], spec->dec_step);
    if (grid_count(dec_first, hi[1], dec_inc) > kMostGridLines ||
        grid_count(ra_first, hi[0], ra_inc) > kMostGridLines)
        return 0;
    int counter = 0;
    // Parallels; the poles themselves are points, not lines.
    for (long d = dec_first; d < hi[1]; d += dec_inc) {
        if (d < -8999999 || d >= 9000000) continue;
        if (grid_poll_abort(chart, &counter)) return 0;
        draw_grid_line(chart, lo[0], static_cast<int>(d), hi[0], static_cast<int>(d));
    }
    if (zero_circle_box(lo, hi)) return 0;
    for (long r = ra_first; r < hi[0]; r += ra_inc) {
        if (grid_poll_abort(chart, &counter)) return 0;
        draw_grid_line(chart, static_cast<int>(r), lo[1], static_cast<int>(r), hi[1]);
    }
    return 0;
}

int draw_grid_ticks(ChartState* chart, const int lo[2], const int hi[2], GridSpec* spec) {
    const int ra_inc = grid_loop_step(spec->ra_step);
    const int dec_inc = grid_loop_step(spec->dec_step);
    if (ra_inc == 0 || dec_inc == 0) return 0; // a step below one unit is refused
    const int ra_first = first_on_grid(lo[0], spec->ra_step);
    const int dec_first = first_on_grid(lo[1], spec->dec_step);
    const int t = chart->grid_label_spacing / 2;
    const long hd = dec_inc / 2;
    const bool zero_circle = zero_circle_box(lo, hi);
    const long rows = grid_count(dec_first, static_cast<long>(hi[1]) + t, dec_inc);
    const long columns = grid_count(ra_first, hi[0], ra_inc);
    if (rows > kMostGridLines || columns > kMostGridLines || rows * columns > kMostGridCrosses)
        return 0;
    int counter = 0;
    for (long d = dec_first; d < static_cast<long>(hi[1]) + t; d += dec_inc) {
        const int di = static_cast<int>(d);
        if (hd - 9000000 < d && d < 9000000 - hd) {
            // Arms of t units along the meridian; along the parallel widened by 1/cos(dec)
            // so that both arms are equally long on the sky.
            const int w =
                static_cast<int>(std::trunc(t / (std::cos(d * kRadiansPerUnit) + 0.000001)));
            for (long r = ra_first; r < hi[0]; r += ra_inc) {
                if (grid_poll_abort(chart, &counter)) return 0;
                const int ri = static_cast<int>(r);
                if (!zero_circle) draw_grid_line(chart, ri - w, di, ri + w, di);
                draw_grid_line(chart, ri, di - t, ri, di + t);
            }
        } else if (-9000000 - hd < d && d < 9000000 + hd) {
            // A pole row: two arms through the pole along the meridians 0 and 90 degrees.
            if (grid_poll_abort(chart, &counter)) return 0;
            for (int m : {0, 9000000})
                draw_grid_line(chart, m, di - t, m, di + t);
        }
    }
    return 0;
}
