// Fast projection of catalogue tiles: a tile is projected once on a grid of 2^sx by 2^sy
// cells and each star, given as 16-bit fractions across its tile, is placed by integer
// interpolation inside one triangle of its cell. One grid serves the whole process (the
// tile being drawn).
//
// Conventions: tile corners are engine (RA, dec) in radians (RA = minus the right
// ascension); grid points and results are chart-plane pixels with y counted upwards.
#pragma once

#include <cstdint>

struct Projection;

// Builds the grid of the tile with corners lo and hi (RA, dec). Returns 0 when the tile
// may reach the chart, otherwise a mask naming a side beyond which all of it lies: bit 1
// left (no x > 0), bit 2 below (no y > 0), bit 4 right (no x < width), bit 8 above (no
// y < height). With lo null the grid is freed and 0 returned. When the grid cannot be
// allocated the tile is rejected with 15.
int build_tile_grid(const double lo[2], const double hi[2], Projection* projection);

// The current grid; written only by build_tile_grid.
struct TileGrid {
    int* points = nullptr; // (nx + 1) x (ny + 1) pairs, row by row
    int sx = 0, sy = 0;    // nx = 2^sx columns and ny = 2^sy rows of cells
    int row_stride = 0;    // ints per row: 2 (nx + 1)
    // For the interpolation: 16 - sy and 16 - sx, 2^sy and 2^sx.
    int row_shift = 16, col_shift = 16;
    unsigned row_mult = 1, col_mult = 1;
};
extern TileGrid g_tile_grid;

// Chart-plane pixel of a star at fractions 0..65535 of the tile's height and width, by
// integer interpolation inside one triangle of its grid cell. Without a grid the result is
// (-32767, -32767), off every chart. Inline: the star layers call it once per star.
inline void interpolate_tile_point(int out[2], unsigned dec_fraction, unsigned ra_fraction) {
    const TileGrid& g = g_tile_grid;
    if (!g.points) {
        out[0] = out[1] = -32767;
        return;
    }
    dec_fraction &= 0xFFFF;
    ra_fraction &= 0xFFFF;
    const unsigned row = dec_fraction >> g.row_shift, col = ra_fraction >> g.col_shift;
    // The fractions inside the cell: (fraction << shift) AND 0xFFFF.
    const unsigned fr = (dec_fraction * g.row_mult) & 0xFFFF;
    const unsigned fc = (ra_fraction * g.col_mult) & 0xFFFF;
    const int stride = g.row_stride;
    const int* p00 = g.points + (row * stride + 2 * col);
    const int* p11 = p00 + stride + 2;
    // The triangle holding the star: through the next column (P01) when fc > fr, else
    // through the next row (P10); f1 runs along the first edge, f2 across to P11. Chosen
    // without a branch, since neighbouring stars fall either side at random.
    const bool upper = fc > fr;
    const int* q = p00 + (upper ? 2 : stride);
    const int64_t f1 = upper ? fc : fr, f2 = static_cast<int64_t>(fc + fr) - f1;
    const int ax = p00[0], ay = p00[1], qx = q[0], qy = q[1];
    // Coordinates span up to 65534 and fractions up to 65535: the products need 64 bits.
    out[0] = ax + static_cast<int>((f1 * (qx - ax) + f2 * (p11[0] - qx)) >> 16);
    out[1] = ay + static_cast<int>((f1 * (qy - ay) + f2 * (p11[1] - qy)) >> 16);
}

// Shifts of the current grid (columns 2^sx, rows 2^sy); both 0 when there is no grid.
void tile_grid_shape(int* sx, int* sy);
// Point (column, row) of the current grid; row-major, (2^sx + 1) x (2^sy + 1) points.
const int* tile_grid_point(int column, int row);
