// Fast tile projection: the per-tile grid and the integer triangle interpolation.
//
// Conventions: tile corners in engine (RA, dec) radians (RA = minus the right ascension);
// grid points in chart-plane pixels, y upwards, rounded and clamped to +-32767.
#include "engine/chart/tile_projection.h"

#include <cmath>
#include <cstdint>

#include "engine/core/heap.h"
#include "engine/chart/projection.h"
#include "ephemkit/constants.h"

namespace {

constexpr int kMaxShift = 12; // a full-sky tile needs 11; caps the grid's size

void free_grid() {
    if (g_tile_grid.points) TRACKED_FREE(g_tile_grid.points);
    g_tile_grid = TileGrid{};
}

// Least k >= 0 with base 2^k >= extent (both radians), plus 2: a cell spans at most a
// quarter of the base.
int grid_shift(double extent, double base) {
    int k = 0;
    while (base * std::ldexp(1.0, k) < extent && k < kMaxShift - 2)
        ++k;
    return k + 2;
}

} // namespace

TileGrid g_tile_grid;

int build_tile_grid(const double lo[2], const double hi[2], Projection* p) {
    free_grid();
    if (!lo) return 0;
    const double dra = hi[0] - lo[0], ddec = hi[1] - lo[1];
    const double base = (std::fabs(ddec) > 0.0872664625997164739 ? 3.0 : 1.0) * kDegToRad;
    const int sx = grid_shift(std::fabs(dra), base), sy = grid_shift(std::fabs(ddec), base);
    const int nx = 1 << sx, ny = 1 << sy;
    const int w = static_cast<int>(p->view_x1), h = static_cast<int>(p->view_y1);
    int* pts =
        static_cast<int*>(TRACKED_ALLOC(sizeof(int) * 2 * static_cast<size_t>(nx + 1) * (ny + 1)));
    if (!pts) return 15;
    g_tile_grid.points = pts;
    g_tile_grid.sx = sx;
    g_tile_grid.sy = sy;
    g_tile_grid.row_stride = 2 * (nx + 1);
    g_tile_grid.row_shift = 16 - sy;
    g_tile_grid.col_shift = 16 - sx;
    g_tile_grid.row_mult = 1u << sy;
    g_tile_grid.col_mult = 1u << sx;
    const double step_ra = dra / nx, step_dec = ddec / ny;
    int mask = 0;
    auto store = [&](int* q, double x, double y) {
        q[0] = clamp_coord(x + 0.5);
        q[1] = clamp_coord(y + 0.5);
        if (q[0] > 0) mask |= 1;
        if (q[1] > 0) mask |= 2;
        if (q[0] < w) mask |= 4;
        if (q[1] < h) mask |= 8;
    };
    // The closed orthographic form holds only while no frame or chart matrix turns the
    // positions; otherwise every point goes through the full projection.
    if (p->type == kProjOrthographic && p->rotation == 0.0 && !p->frame_matrix && !p->chart_matrix) {
        double cosd[(1 << kMaxShift) + 1], sind[(1 << kMaxShift) + 1];
        for (int r = 0; r <= ny; ++r) {
            const double d = lo[1] + r * step_dec;
            cosd[r] = std::cos(d);
            sind[r] = std::sin(d);
        }
        const double cy = p->scale * p->cos_dec0;
        for (int c = 0; c <= nx; ++c) {
            const double t = lo[0] + c * step_ra - p->centre_ra;
            double a = p->scale * std::sin(t);
            if (p->mirrored) a = -a;
            const double b = p->scale * p->sin_dec0 * std::cos(t);
            for (int r = 0; r <= ny; ++r)
                store(pts + r * g_tile_grid.row_stride + 2 * c, a * cosd[r] + p->offset_x,
                      cy * sind[r] - b * cosd[r] + p->offset_y);
        }
    } else {
        for (int r = 0; r <= ny; ++r) {
            for (int c = 0; c <= nx; ++c) {
                const double sky[2] = {lo[0] + c * step_ra, lo[1] + r * step_dec};
                double xy[2];
                project_point(p, xy, sky);
                store(pts + r * g_tile_grid.row_stride + 2 * c, xy[0], xy[1]);
            }
        }
    }
    return mask ^ 15;
}

void tile_grid_shape(int* sx, int* sy) {
    *sx = g_tile_grid.sx;
    *sy = g_tile_grid.sy;
}

const int* tile_grid_point(int column, int row) {
    if (!g_tile_grid.points) return nullptr;
    return g_tile_grid.points + row * g_tile_grid.row_stride + 2 * column;
}
