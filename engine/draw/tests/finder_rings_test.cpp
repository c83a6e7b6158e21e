// The finder rings: 0.25, 1 and 2 degrees around a point, drawn in 5-degree segments with the
// gaps of the two outer rings, skipped when too large to draw, and picked as a chart marking
// with the ring's index.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/draw/finder_rings.h"
#include "engine/testing/draw_test_util.h"
#include "ephemkit/constants.h"

namespace {


class FinderRings : public ::testing::Test {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    DrawSurface surface;
    RecordingDc dc;
    void SetUp() override {
        init_surface(surface, 3000, 2400);
        dc.w = 3000;
        dc.h = 2400;
        surface.dc = &dc;
        chart->surface = &surface;
        chart->width_px = 3000;
        chart->height_px = 2400;
        chart->projection.scale = 100.0 / kDegToRad; // 100 pixels a degree
    }
    void TearDown() override {
        chart->surface = nullptr;
        free_star_sizes(&surface);
    }
    // The drawn segments by ring radius (pixels from the centre, rounded).
    std::map<int, int> segments_by_radius(int x, int y) {
        std::map<int, int> count;
        for (const auto& l : dc.lines) {
            const double r0 = std::hypot(l.x0 - x, l.y0 - y), r1 = std::hypot(l.x1 - x, l.y1 - y);
            EXPECT_NEAR(r0, r1, 2.0);
            ++count[int(std::lround(r0 / 5.0) * 5)];
        }
        return count;
    }
};

TEST_F(FinderRings, ThreeRingsWithTheirGaps) {
    ASSERT_EQ(draw_finder_rings(chart.get(), 1500, 1200, 0), 0);
    // 71 segments a ring (j = 1..71); the 1-degree ring leaves out the 15 with j + 1 = 0..3
    // mod 18, the 2-degree ring the 7 with j = 0 or 1 mod 18.
    const std::map<int, int> want = {{25, 71}, {100, 71 - 15}, {200, 71 - 7}};
    EXPECT_EQ(segments_by_radius(1500, 1200), want);
    // At 1000 pixels a degree the 2-degree ring (2000 pixels) is not drawn.
    dc.lines.clear();
    chart->projection.scale = 1000.0 / kDegToRad;
    ASSERT_EQ(draw_finder_rings(chart.get(), 1500, 1200, 0), 0);
    const std::map<int, int> near = {{250, 71}, {1000, 71 - 15}};
    EXPECT_EQ(segments_by_radius(1500, 1200), near);
}

TEST_F(FinderRings, APickOnARingFindsThatRing) {
    chart->pass_mode = Pass::kPick;
    for (int ring : {0, 1, 2}) {
        const int r = ring == 0 ? 25 : ring == 1 ? 100 : 200;
        chart->found = FoundObject{};
        chart->found.cursor_x = int16_t(1500 + r);
        chart->found.cursor_y = int16_t(1200); // rows from the bottom: the centre row
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        ASSERT_EQ(draw_finder_rings(chart.get(), 1500, 1200, 0), 0);
        EXPECT_EQ(chart->found.kind, 10016) << ring;
        EXPECT_EQ(chart->found.number, 7) << ring;
        EXPECT_EQ(chart->found.sub_kind, ring);
    }
    EXPECT_TRUE(dc.lines.empty());
}

} // namespace
