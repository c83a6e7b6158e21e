// The telescope marker: drawn where the mount points, and the chart re-centred on the mount
// when it leaves the middle of the chart or goes round to the far side.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/recording_dc.h"
#include "telescope/scope_read.h"
#include "telescope/tests/lx200_simulator.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

class ScopeMarker : public ScopeTest {
  protected:
    Lx200Simulator sim;
    RecordingDc dc;
    void SetUp() override {
        ScopeTest::SetUp();
        use_device(sim.path());
        set_param_int(chart, kParamScopeType, 0);
        set_chart_size(chart, 800, 600);
        dc.w = 800;
        dc.h = 600;
        chart->surface->dc = &dc;
        set_zoom_level(chart, 4, 0);
        chart->projection.type = 3;
        chart->projection.centre_ra = -90 * kDegToRad;
        chart->projection.centre_dec = 0;
        prepare_projection(&chart->projection);
        draw_scope_marker(chart, 0);
    }
    void TearDown() override {
        chart->surface->dc = nullptr;
        ScopeTest::TearDown();
    }
    void point_mount(double ra_deg, double dec_deg) {
        std::lock_guard<std::mutex> hold(sim.lock);
        sim.state.ra_hours = ra_deg / 15;
        sim.state.dec_deg = dec_deg;
        sim.state.long_form = true;
    }
};

TEST_F(ScopeMarker, FollowsTheMountAndRecentresNearTheEdge) {
    point_mount(90, 0);
    EXPECT_EQ(draw_scope_marker(chart, 1), 0);
    EXPECT_FALSE(dc.lines.empty() && dc.calls.empty()); // something was drawn
    EXPECT_DOUBLE_EQ(chart->projection.centre_ra, -90 * kDegToRad);

    // Where the marker is on the chart: a degree or so off the centre keeps it.
    int x = 0, y = 0;
    const double near[2] = {-91 * kDegToRad, 0.5 * kDegToRad};
    sky_to_pixel(chart, near, &x, &y);
    ASSERT_GT(x, 200);
    ASSERT_LT(x, 600);
    point_mount(91, 0.5);
    EXPECT_EQ(draw_scope_marker(chart, 1), 0);

    // A mount near the left edge (within a quarter of the width) moves the centre to it.
    const double far_x = 400 - (400 - 150);
    (void)far_x;
    // The sky under pixel (100, 300) of this projection as the test set it up (chart-plane y
    // counts upwards from the bottom).
    double edge[2];
    const double plane[2] = {100, 600 - 300};
    unproject_point(&chart->projection, edge, plane);
    point_mount(-edge[0] / kDegToRad, edge[1] / kDegToRad);
    EXPECT_EQ(draw_scope_marker(chart, 1), -1);
    // The same direction, whichever turn of the circle the sky position was given in.
    EXPECT_NEAR(std::remainder(chart->projection.centre_ra - edge[0], 2 * kPi), 0, 1e-4);
}

TEST_F(ScopeMarker, FarSideAndAFailedReadAndTheSendOnlyType) {
    point_mount(270, 0); // behind the chart's hemisphere
    EXPECT_EQ(draw_scope_marker(chart, 1), -1);
    EXPECT_NEAR(chart->projection.centre_ra, -270 * kDegToRad, 1e-4);
    chart->projection.centre_ra = -90 * kDegToRad;
    use_device((folder / "gone").string()); // no mount: nothing drawn, nothing moved
    dc.lines.clear();
    EXPECT_EQ(draw_scope_marker(chart, 1), 0);
    EXPECT_TRUE(dc.lines.empty());
    set_param_int(chart, kParamScopeType, 6);
    EXPECT_EQ(draw_scope_marker(chart, 1), 0);
    EXPECT_DOUBLE_EQ(chart->projection.centre_ra, -90 * kDegToRad);
}

} // namespace
