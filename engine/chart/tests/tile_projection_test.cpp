// Fast tile projection: grid sizes, the reach mask, the interpolation against the exact
// projection and the 64-bit products at high zoom.
#include "engine/chart/tile_projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/core/heap.h"
#include "engine/chart/projection.h"
#include "ephemkit/constants.h"

namespace {

Projection chart(int type, double ra, double dec, double scale) {
    Projection p{};
    p.type = type;
    p.centre_ra = ra;
    p.centre_dec = dec;
    p.view_x1 = 800;
    p.view_y1 = 600;
    p.centre_x = 400;
    p.centre_y = 300;
    p.scale = scale;
    prepare_projection(&p);
    return p;
}

class TileGridTest : public ::testing::Test {
  protected:
    void TearDown() override { build_tile_grid(nullptr, nullptr, nullptr); }
};

TEST_F(TileGridTest, GridSizes) {
    Projection p = chart(4, 1.0, 0.3, 3000);
    int sx, sy;
    const double lo[2] = {1.0, 0.3}, hi[2] = {1.0 + 0.5 * kDegToRad, 0.3 + 0.5 * kDegToRad};
    build_tile_grid(lo, hi, &p);
    tile_grid_shape(&sx, &sy);
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 2);
    EXPECT_NE(tile_grid_point(4, 4), nullptr); // 5 x 5 points
    const double tall[2] = {1.0 + 2 * kDegToRad, 0.3 + 10 * kDegToRad};
    build_tile_grid(lo, tall, &p);
    tile_grid_shape(&sx, &sy);
    EXPECT_EQ(sy, 4); // 3-degree base: 12 degrees, ky = 2
    EXPECT_EQ(sx, 2); // 2 degrees of RA fit in one 3-degree base cell
    build_tile_grid(nullptr, nullptr, &p);
    tile_grid_shape(&sx, &sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(tile_grid_point(0, 0), nullptr);
}

TEST_F(TileGridTest, ReachMask) {
    Projection p = chart(1, 0.0, 0.0, 2000);
    // Engine RA grows westward, which the chart shows to the right; a tile at larger
    // right ascension (more negative engine RA) lies to the left.
    const double left_lo[2] = {-0.5, -0.01}, left_hi[2] = {-0.45, 0.01};
    EXPECT_EQ(build_tile_grid(left_lo, left_hi, &p) & 1, 1);
    const double above_lo[2] = {-0.01, 0.3}, above_hi[2] = {0.01, 0.32};
    EXPECT_EQ(build_tile_grid(above_lo, above_hi, &p), 8);
    const double in_lo[2] = {-0.01, -0.01}, in_hi[2] = {0.01, 0.01};
    EXPECT_EQ(build_tile_grid(in_lo, in_hi, &p), 0);
}

// Stars placed through the grid land within a pixel of their exact projection, for the
// closed orthographic form, the general path and the orthographic chart with a chart matrix.
TEST_F(TileGridTest, InterpolationMatchesProjection) {
    double m[3][3] = {
        {1, 0, 0}, {0, std::cos(0.2), std::sin(0.2)}, {0, -std::sin(0.2), std::cos(0.2)}};
    struct Case {
        int type;
        bool matrix;
        double scale;
    };
    for (const Case& c : {Case{2, false, 20000}, Case{4, false, 20000}, Case{13, false, 8000},
                          Case{2, true, 20000}}) {
        Projection p{};
        p.type = c.type;
        p.centre_ra = -1.2;
        p.centre_dec = 0.5;
        p.view_x1 = 800;
        p.view_y1 = 600;
        p.centre_x = 400;
        p.centre_y = 300;
        p.scale = c.scale;
        if (c.matrix) set_second_rotation(&p, m);
        prepare_projection(&p);
        double lo[2] = {-1.2 - 0.01, 0.49}, hi[2] = {-1.2 + 0.012, 0.51};
        if (c.matrix) { // a tile around where the chart centre's input position is
            double in[2];
            const double centre[2] = {p.rot_centre_ra, p.rot_centre_dec};
            convert_by_matrix(m, in, centre, 1);
            lo[0] = in[0] - 0.01;
            lo[1] = in[1] - 0.01;
            hi[0] = in[0] + 0.012;
            hi[1] = in[1] + 0.01;
        }
        ASSERT_EQ(build_tile_grid(lo, hi, &p), 0) << c.type;
        // The interpolated pixel is floored (arithmetic shift); its centre lies within one
        // pixel of the exact point in each coordinate.
        double worst = 0;
        for (unsigned fd = 0; fd < 65536; fd += 4099) {
            for (unsigned fr = 0; fr < 65536; fr += 3001) {
                int px[2];
                interpolate_tile_point(px, fd, fr);
                const double sky[2] = {lo[0] + (hi[0] - lo[0]) * fr / 65536.0,
                                       lo[1] + (hi[1] - lo[1]) * fd / 65536.0};
                double xy[2];
                project_point(&p, xy, sky);
                worst = std::fmax(worst, std::fabs(px[0] + 0.5 - xy[0]));
                worst = std::fmax(worst, std::fabs(px[1] + 0.5 - xy[1]));
            }
        }
        EXPECT_LT(worst, 1.0) << "type " << c.type << (c.matrix ? " with matrix" : "");
        int first[2], last[2];
        interpolate_tile_point(first, 0, 0);
        EXPECT_EQ(first[0], tile_grid_point(0, 0)[0]);
        EXPECT_EQ(first[1], tile_grid_point(0, 0)[1]);
        int sx, sy;
        tile_grid_shape(&sx, &sy);
        interpolate_tile_point(last, 65535, 65535);
        const int* end = tile_grid_point(1 << sx, 1 << sy);
        EXPECT_LE(std::abs(last[0] - end[0]), 1);
        EXPECT_LE(std::abs(last[1] - end[1]), 1);
    }
}

// At high zoom grid points sit at the clamp limits, 65534 pixels apart; fraction times
// difference then exceeds 32 bits and must not wrap.
TEST_F(TileGridTest, HighZoomProductsDoNotOverflow) {
    Projection p = chart(1, 0.0, 0.0, 4.6e7);
    // A half-degree tile whose first cell (about 100000 pixels wide) holds the chart centre:
    // the cell's two columns clamp to opposite limits.
    const double cell = 0.125 * kDegToRad;
    const double lo[2] = {-cell / 2, -cell / 2}, hi[2] = {-cell / 2 + 4 * cell, cell * 3.5};
    build_tile_grid(lo, hi, &p);
    int sx, sy;
    tile_grid_shape(&sx, &sy);
    const int* a = tile_grid_point(0, 0);
    const int* b = tile_grid_point(1, 0);
    ASSERT_EQ(a[0], -32767);
    ASSERT_EQ(b[0], 32767);
    // Far along the first cell (fc = 65535 << ...), first row: x near b's.
    int out[2];
    const unsigned ra_fraction = (65535u >> sx); // last position inside column 0
    interpolate_tile_point(out, 0, ra_fraction);
    const int64_t fc = (static_cast<int64_t>(ra_fraction) << sx) & 0xFFFF;
    const int64_t expect = a[0] + ((fc * (b[0] - a[0])) >> 16);
    EXPECT_EQ(out[0], expect);
    EXPECT_GT(out[0], 32000);
}

TEST_F(TileGridTest, FreesItsBlock) {
    set_heap_report(heap_report_line);
    Projection p = chart(4, 1.0, 0.3, 3000);
    const long before = heap_live_blocks();
    const double lo[2] = {1.0, 0.3}, hi[2] = {1.01, 0.31};
    build_tile_grid(lo, hi, &p);
    build_tile_grid(lo, hi, &p);
    EXPECT_EQ(heap_live_blocks(), before + 1);
    build_tile_grid(nullptr, nullptr, &p);
    EXPECT_EQ(heap_live_blocks(), before);
}

} // namespace
