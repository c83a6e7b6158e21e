// The Tycho stars of the installed data as a user moves the chart: what the layer keeps from
// one redraw to the next (the moved places of the stars, their pixels for the last two
// projections, the on-screen answers and outline points of the cells) must leave the image a
// fresh chart draws. Skipped when the data kit has not been built into the installed tree.
#include "drive/redraw.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "platform/qt/gdi_qt.h"

#include <gtest/gtest.h>
#include "engine/testing/installed_chart_fixture.h"

#include <QImage>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// 2026 Dec 18, 21:00 UT, and fifty years later: the stars' proper motions and the precession
// of the chart's epoch of date move them by pixels between the two.
constexpr double kFirstJd = 2461393.375;
constexpr double kLaterJd = kFirstJd + 50 * 365.25;

struct View {
    double ra_deg, dec_deg;
};
constexpr View kWest = {72.0, 0.0}, kOrion = {83.8, 5.0}, kBeside = {86.3, 6.0};

class MovingChart : public InstalledChartTest {
  protected:
    MovingChart() : InstalledChartTest("hipp/lg_tycho.lmp") {}

    void before_start() override {
        // The stars alone: no constellation lines over them.
        std::ofstream(folder / "overlays.nam") << "0000" << std::string(47, ' ') << "!\n";
    }

    // The Tycho stars to magnitude 10 in a stereographic chart 30 degrees wide in the
    // co-ordinates of its date.
    void set_up_chart(ChartState* c) {
        set_chart_size(c, 900, 700);
        set_zoom_level(c, 1.0 + std::log2(360.0 / 30.0), 0);
        c->projection.type = 4;
        c->catalogue_bits |= kCatalogueLayersAfterShading | kCatalogueProperMotion;
        for (int& bits : c->class_bits) bits = 0;
        for (GridSpec& g : c->grids) g.kind = 0;
        c->deep_sky_bits = 0;
        c->feature_bits = 0;
        c->epoch_letter = 'D';
        c->clock_bits &= ~(kClockMode | kClockHoldNow);
        c->faint_limit_x10 = 100;
    }

    QImage draw(ChartState* c, QtDeviceContext& dc, View view, double jd) {
        c->projection.centre_ra = -view.ra_deg * kDegToRad;
        c->projection.centre_dec = view.dec_deg * kDegToRad;
        c->chart_jd = jd;
        c->surface->dc = &dc;
        dc.image().fill(0xFF000000u);
        EXPECT_EQ(redraw_chart(c), 0);
        dc.flush();
        c->surface->dc = nullptr;
        return dc.image().copy();
    }

    static int differing_pixels(const QImage& a, const QImage& b) {
        int differ = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differ += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
        return differ;
    }
};

} // namespace

// A pan, a time step and a pan back draw what a chart made afresh at the last view and time
// draws; so do the views in between, each against its own fresh chart, and the first view
// again after the step.
TEST_F(MovingChart, KeptStarStateNeverOutlivesWhatItWasMadeFor) {
    if (!chart) return;
    gdi_ensure_gui_application();
    struct Step {
        View view;
        double jd;
    };
    const Step steps[] = {{kWest, kFirstJd},   {kOrion, kFirstJd},  {kBeside, kFirstJd},
                          {kBeside, kLaterJd}, {kOrion, kLaterJd},  {kBeside, kLaterJd},
                          {kOrion, kFirstJd}};
    QtDeviceContext dc(900, 700);
    set_up_chart(chart);
    std::vector<QImage> moved;
    for (const Step& s : steps) moved.push_back(draw(chart, dc, s.view, s.jd));
    // The stars moved between the times: otherwise the test would show nothing.
    EXPECT_GT(differing_pixels(moved[1], moved[4]), 50);

    // The fresh charts go through the steps backwards, so that what the layer keeps across
    // engines (the answers of the cells for the last two projections) comes to each from
    // another step than in the moving chart. (A cell's answer kept past its projection shows
    // on none of these views: the cells met keep their answers from view to view.)
    for (size_t i = std::size(steps); i-- > 0;) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        // A fresh engine: the kept blocks and their kept values are made again from the files.
        for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
        api_shutdown();
        const int fresh_slot = api_create_chart();
        ASSERT_GE(fresh_slot, 0);
        ChartState* fresh = chart_at(fresh_slot);
        set_up_chart(fresh);
        QtDeviceContext fresh_dc(900, 700);
        const QImage expected = draw(fresh, fresh_dc, steps[i].view, steps[i].jd);
        QImage black(900, 700, QImage::Format_RGB32);
        black.fill(0xFF000000u);
        EXPECT_GT(differing_pixels(expected, black), 200);
        EXPECT_EQ(differing_pixels(moved[i], expected), 0);
        api_free_chart(fresh_slot);
    }
}
