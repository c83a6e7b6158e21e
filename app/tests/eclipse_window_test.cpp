// The window's Earth-map command on the installed data: from a sky chart of 2017 August 1,
// command 2400 finds the eclipse of August 21 and shows it on the Earth map (the window is
// saved to eclipse_window.png in the build tree for a look); the caption was the search's.
// The menus of both views have a label on every item.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/tests/dialog_driver.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/chart/param_numbers.h"

namespace {

// The eclipse search and the Earth map can take a while on a loaded machine.
constexpr int kSearchMs = 20000;

// The items of the window's menus whose label is empty once their menu has opened (the
// engine relabels the items that have menu texts of their own), as "menu title: command".
std::vector<std::string> unlabelled_items(CMainFrame* frame) {
    std::vector<std::string> unlabelled;
    for (QAction* title : frame->menuBar()->actions()) {
        QMenu* menu = title->menu();
        if (!menu) continue;
        frame->OnInitMenuPopup(menu, 0, false);
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->text().remove('&').trimmed().isEmpty())
                unlabelled.push_back(title->text().toStdString() + ": " +
                                     std::to_string(item->data().toInt()));
        frame->OnExitMenuLoop();
    }
    return unlabelled;
}

class EclipseWindow : public ChartWindowTest {
  protected:
    EclipseWindow() : ChartWindowTest(900, 700, kSearchMs) {}
};

TEST_F(EclipseWindow, TheEarthMapCommandFindsTheNextSolarEclipse) {
    api_set_param_double(0, kParamChartJd, 2457966.5); // the chart time: 2017 August 1, 0h UT
    ASSERT_EQ(api_get_param_int(0, kParamEarthMap), 0);
    view->DispatchCommand(2400);
    ASSERT_TRUE(wait_until(
        [this] { return api_get_param_int(0, kParamEarthMap) == 1 && !view->rendering; }, kSearchMs));
    // The chart is at the eclipse's reference time, within a minute of 18:25 UT.
    EXPECT_NEAR(api_get_param_double(0, kParamChartJd), 2457987.2677, 1.0 / 1440);
    // The elements are the chart's (parameter 97 gives their first 32 bits, -1 without).
    EXPECT_NE(api_get_param_int(0, kParamBesselian), -1);
    EXPECT_TRUE(boxes.empty());
    QCoreApplication::processEvents();
    view->grab().save(QString::fromStdString(std::string(PORLA_BINARY_DIR) + "/eclipse_window.png"));
}

TEST_F(EclipseWindow, EveryMenuItemOfTheSkyChartAndTheEarthMapHasALabel) {
    EXPECT_EQ(unlabelled_items(frame), std::vector<std::string>{});
    api_set_param_double(0, kParamChartJd, 2457966.5);
    view->DispatchCommand(2400);
    ASSERT_TRUE(wait_until(
        [this] { return api_get_param_int(0, kParamEarthMap) == 1 && !view->rendering; }, kSearchMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(window_state.menu_file_name[7], 'g');
    EXPECT_EQ(unlabelled_items(frame), std::vector<std::string>{});
}

} // namespace
