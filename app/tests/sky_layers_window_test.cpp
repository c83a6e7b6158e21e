// The grids as a user meets them in the window: a grid switched on through Chart > Grids and
// lines... draws what its dialog promises.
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

} // namespace
