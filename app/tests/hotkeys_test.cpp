// The installed hotkeys typed on the chart window do what the menu's and the toolbar's items
// of the same command do, from the start, before any click (F7 turned clock mode neither on
// nor off: the window had no focus widget until the chart was clicked).
#include <QTest>

#include "app/tests/dialog_driver.h"
#include "app/tests/event_pump.h"
#include "drive/chart_api.h"
#include "engine/chart/param_numbers.h"

namespace {

using Hotkeys = ChartWindowTest;

TEST_F(Hotkeys, FunctionKeysToggleWhatTheirCommandsToggle) {
    const struct {
        Qt::Key key;
        int parameter, bit;
        const char* what;
    } cases[] = {{Qt::Key_F7, kParamClockBits, 1, "clock mode"}, {Qt::Key_F5, kParamFeatureBits, 4, "border"}};
    for (const auto& c : cases) {
        const int before = api_get_param_int(0, c.parameter) & c.bit;
        // The window given the focus as a window manager does it (or none), then the key
        // delivered where the window system delivers it: the focus widget, else the window.
        view->clearFocus();
        frame->setFocus();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
        QTest::keyClick(target, c.key);
        pump(100);
        wait_until([this] { return !view->rendering; });
        EXPECT_NE(api_get_param_int(0, c.parameter) & c.bit, before) << c.what << " on";
        QTest::keyClick(target, c.key);
        pump(100);
        wait_until([this] { return !view->rendering; });
        EXPECT_EQ(api_get_param_int(0, c.parameter) & c.bit, before) << c.what << " off";
    }
    stop_chart_clock();
}

}  // namespace
