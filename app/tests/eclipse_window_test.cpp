// The window's Earth-map command on the installed data: from a sky chart of 2017 August 1,
// command 2400 finds the eclipse of August 21 and shows it on the Earth map (the window is
// saved to eclipse_window.png in the build tree for a look); the caption was the search's.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <cmath>
#include <functional>

#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/tests/shell_fixture.h"
#include "app/window_state.h"
#include "engine/chart/chart_api.h"
#include "engine/chart/params.h"

namespace {

bool wait_until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class EclipseWindow : public ShellFolderTest {
  protected:
    CPorla8App* app = nullptr;
    CMainFrame* frame = nullptr;
    CPorla8View* view = nullptr;

    void SetUp() override {
        ShellFolderTest::SetUp();
        window_state = WindowState{};
        app = new CPorla8App;
        app->InitInstance("");
        frame = app->main_window();
        ASSERT_NE(frame, nullptr);
        frame->resize(900, 700);
        frame->show();
        view = frame->view();
        ASSERT_TRUE(wait_until([this] { return view->drawn_once != 0; }));
    }
    void TearDown() override {
        if (frame) frame->close();
        delete app;
        ShellFolderTest::TearDown();
    }
};

TEST_F(EclipseWindow, TheEarthMapCommandFindsTheNextSolarEclipse) {
    api_set_param_double(0, 2, 2457966.5); // the chart time: 2017 August 1, 0h UT
    ASSERT_EQ(api_get_param_int(0, 98), 0);
    view->DispatchCommand(2400);
    ASSERT_TRUE(wait_until([this] { return api_get_param_int(0, 98) == 1 && !view->rendering; }));
    // The chart is at the eclipse's reference time, within a minute of 18:25 UT.
    EXPECT_NEAR(api_get_param_double(0, 2), 2457987.2677, 1.0 / 1440);
    // The elements are the chart's (parameter 97 gives their first 32 bits, -1 without).
    EXPECT_NE(api_get_param_int(0, 97), -1);
    EXPECT_TRUE(boxes.empty());
    QCoreApplication::processEvents();
    view->grab().save(QString::fromStdString(std::string(PORLA_BINARY_DIR) + "/eclipse_window.png"));
}

} // namespace
