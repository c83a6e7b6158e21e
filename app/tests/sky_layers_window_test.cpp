// The grids and the Milky Way as a user meets them in the window: a grid switched on through
// Chart > Grids and lines... draws what its dialog promises, and the Milky Way's shading
// stays on the Milky Way.
#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <cmath>
#include <string>

#include "app/tests/menu_driver.h"
#include "drive/chart_api.h"
#include "engine/chart/param_numbers.h"
#include "engine/chart/params.h"
#include "ephemkit/constants.h"

namespace {

class SkyLayersWindow : public MenuWindowTest {
  protected:
    SkyLayersWindow() : MenuWindowTest(1000, 760, 30000) {}

    QImage fresh_chart() {
        view->drawn_once = 0;
        view->DispatchCommand(2999);
        EXPECT_TRUE(wait_until([&] { return view->drawn_once != 0; }, 30000));
        settle();
        return view->window_image().copy();
    }
};

// Pixels of the chart's inner part (away from the edge ticks and labels) that `after` shows
// in about the colour word `colour` (red in the low byte) where `before` showed something else.
int new_inner_pixels_of(const QImage& before, const QImage& after, int colour) {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int n = 0;
    for (int y = 100; y < after.height() - 100; ++y)
        for (int x = 100; x < after.width() - 100; ++x) {
            const QRgb p = after.pixel(x, y);
            if (p == before.pixel(x, y)) continue;
            if (std::abs(qRed(p) - r) + std::abs(qGreen(p) - g) + std::abs(qBlue(p) - b) < 60) ++n;
        }
    return n;
}

// The horizon grid, switched on as a user does it (its box in Chart > Grids and lines..., then
// "on" in its own dialog), draws lines of altitude and azimuth across the chart, not only
// labels at its edges.
TEST_F(SkyLayersWindow, TheHorizonGridSwitchedOnDrawsItsLines) {
    const QImage before = fresh_chart();
    int horizon = -1;
    auto give_up = answer_next_modal([&](QWidget* w) {
        if (!w->findChild<QAbstractButton*>("183")) return false;
        QAbstractButton* box = nullptr;
        for (int k = 0; k <= 6 && !box; ++k) {
            auto* b = w->findChild<QAbstractButton*>(QString::number(173 + k));
            if (b && b->text().endsWith("horizon (altitude and azimuth)")) box = b, horizon = k;
        }
        if (box) {
            auto inner = answer_next_modal([](QWidget* g) {
                auto* on = g->findChild<QAbstractButton*>("173");
                if (!on) return false;
                on->setChecked(true);
                g->findChild<QAbstractButton*>("1")->click();
                return true;
            });
            box->click();
            inner();
        }
        w->findChild<QAbstractButton*>("2")->click();
        return true;
    });
    ASSERT_TRUE(run({"Chart", "Grids and lines..."})) << "no Chart > Grids and lines...";
    give_up();
    ASSERT_GE(horizon, 0) << "no grid of the list follows the horizon";
    ApiGridRecord record{};
    api_get_grid(0, horizon, &record);
    ASSERT_NE(record.settings[2], 0) << "the horizon grid stayed off";
    const QImage after = fresh_chart();
    save_png(view, "horizon_grid.png");
    // A line grid crosses the inner part many times over; ticks and labels stay at the edges.
    EXPECT_GT(new_inner_pixels_of(before, after, record.settings[4]), 2000)
        << "grid " << horizon + 1 << " drawn as kind " << record.settings[2];
}

// Madrid, 2026 August 13 00:25 summer time, 45 degrees wide on Perseus: north of the Milky
// Way's edge, along declination +60 from 4h20m to 5h40m, the sky is dark (a polygon of the
// shading drew a grey sliver there).
TEST_F(SkyLayersWindow, NoMilkyWayShadingNorthOfPerseus) {
    api_set_param_double(0, kParamSiteLatitude, 40.4168 * kDegToRad);
    api_set_param_double(0, kParamSiteLongitude, 3.7038 * kDegToRad);
    set_time(2461265.3125 + 175.0 / 1440.0);
    const double centre[2] = {-62.5 * kDegToRad, 46.0 * kDegToRad};
    api_set_centre(0, centre, 1);
    api_set_zoom_level(0, 3, 0);
    const QImage image = fresh_chart();
    save_png(view, "milky_way_perseus.png");
    int grey = 0, looked = 0;
    for (double ra = 65.0; ra <= 85.0; ra += 0.5)
        for (double dec : {60.3, 60.6}) {
            const double sky[2] = {-ra * kDegToRad, dec * kDegToRad};
            double px[2];
            api_sky_to_screen(0, px, sky);
            const int x = static_cast<int>(px[0]), y = static_cast<int>(px[1]);
            if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
            ++looked;
            const QRgb p = image.pixel(x, y);
            grey += qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 10 && qRed(p) < 128;
        }
    EXPECT_GT(looked, 60);
    EXPECT_LE(grey, 2) << "of " << looked;
}

} // namespace
