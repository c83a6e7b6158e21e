// A new user's first start of the real window: the installed start-up chart opens on the sky
// above the place's horizon at the present time with its clock running; a user's own saved
// start-up chart wins over that; a time the user gives stands still.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <cmath>
#include <functional>
#include <string>

#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/tests/shell_fixture.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "app/tests/event_pump.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

namespace {

class FirstStartTest : public ShellFolderTest {
  protected:
    CPorla8App* app = nullptr;
    CMainFrame* frame = nullptr;
    CPorla8View* view = nullptr;

    void start(const std::string& command_line = "") {
        window_state = WindowState{};
        app = new CPorla8App;
        app->InitInstance(command_line);
        frame = app->main_window();
        ASSERT_NE(frame, nullptr);
        frame->resize(900, 700);
        frame->show();
        view = frame->view();
        ASSERT_TRUE(wait_for([this] { return view->drawn_once != 0; }));
        pump(50);
    }
    // Closing the window is the ordinary exit: it saves the chart to startup.mar.
    void stop() {
        if (frame) frame->close();
        delete app;
        app = nullptr;
        frame = nullptr;
    }
    void TearDown() override {
        stop();
        ShellFolderTest::TearDown();
    }
    // The centre's altitude, degrees, at the chart time.
    double centre_altitude() const {
        double horizon[2];
        api_get_centre(0, horizon, 2);
        return horizon[1] / kDegToRad;
    }
    double seconds_from_clock() const {
        return std::fabs(api_get_param_double(0, kParamChartJd) - api_clock_jd(0)) * 86400;
    }
};

TEST_F(FirstStartTest, TheInstalledChartOpensOnTheZenithNowWithTheClockRunning) {
    start();
    EXPECT_EQ(api_get_param_int(0, kParamFrame), 1); // the horizon frame
    EXPECT_NEAR(centre_altitude(), 90.0, 0.05);
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & (kClockMode | kClockHoldNow), kClockMode | kClockHoldNow);
    EXPECT_LT(seconds_from_clock(), 5.0);
    // The whole sky above the horizon: the zenith chart of the Zenith command, level 1.
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamZoomLevel), 1.0);

    // The caption's time runs with the clock.
    const QString caption = frame->windowTitle();
    ASSERT_TRUE(caption.startsWith("PORLA 8.0"));
    EXPECT_TRUE(wait_for([&] { return frame->windowTitle() != caption; }, 60000))
        << caption.toStdString();
    EXPECT_TRUE(frame->windowTitle().startsWith("PORLA 8.0"));
    EXPECT_LT(seconds_from_clock(), 15.0);
    EXPECT_NEAR(centre_altitude(), 90.0, 0.5); // the zenith runs off only a little at a time
}

// A chart the user left looking at the zenith, closed hours ago, opens on today's zenith at
// its own zoom; a chart in the equator's frame keeps its right ascension and declination.
TEST_F(FirstStartTest, ASavedChartWinsAndOpensOnThePresent) {
    struct Case {
        int frame;
        bool horizon_held;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.frame);
        start();
        api_set_param_int(0, kParamClockBits, 0);
        api_set_param_int(0, kParamFrame, c.frame);
        api_set_param_double(0, kParamChartJd, api_clock_jd(0) - 0.3);
        api_do_action(0, 2134, ""); // the zenith of that hour
        api_set_zoom_level(0, 5.0, 0);
        double saved[2];
        api_get_centre(0, saved, 0);
        stop();

        start();
        EXPECT_EQ(api_get_param_int(0, kParamFrame), c.frame);
        EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamZoomLevel), 5.0);
        EXPECT_LT(seconds_from_clock(), 5.0);
        EXPECT_EQ(api_get_param_int(0, kParamClockBits) & (kClockMode | kClockHoldNow), kClockMode | kClockHoldNow);
        double now[2];
        api_get_centre(0, now, 0);
        if (c.horizon_held) {
            EXPECT_NEAR(centre_altitude(), 90.0, 0.05);
        } else {
            EXPECT_NEAR(now[0], saved[0], 1e-7); // degrees to six places in the file
            EXPECT_NEAR(now[1], saved[1], 1e-7);
            EXPECT_LT(centre_altitude(), 80.0); // 0.3 day on, the old zenith has moved away
        }
        stop();
        std::filesystem::remove(folder / "startup.mar");
    }
}

// A time from the command line or from a command stands still; the clock command brings the
// running present back.
TEST_F(FirstStartTest, ATimeTheUserGivesStandsStill) {
    start("-t 2000 1 1");
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & kClockMode, 0);
    const double given = api_get_param_double(0, kParamChartJd);
    EXPECT_NEAR(given, 2451544.5, 1.0);
    stop();

    start();
    view->DispatchCommand(2568); // one hour later
    const double later = api_get_param_double(0, kParamChartJd);
    EXPECT_GT(seconds_from_clock(), 3000.0);
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & kClockMode, 0);
    for (int tick = 0; tick < 3; ++tick) view->OnTimer(1);
    pump(600);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamChartJd), later);

    view->DispatchCommand(182); // clock mode again: back to the present, running
    EXPECT_EQ(api_get_param_int(0, kParamClockBits) & (kClockMode | kClockHoldNow), kClockMode | kClockHoldNow);
    EXPECT_TRUE(wait_for([this] { return seconds_from_clock() < 15.0; }, 60000));
}

// A new place or a new time shows its own sky at once: the zenith chart stays on the zenith of
// the new place and hour, through the Place dialog, the Time dialog and Place by name.
TEST_F(FirstStartTest, ANewPlaceOrTimeKeepsTheChartOnItsZenith) {
    struct Case {
        const char* what;
        int command;
        std::function<void(QWidget*)> answer;
        double latitude; // degrees, of the place afterwards
    };
    auto button = [](QWidget* d, int id) {
        if (auto* b = d->findChild<QAbstractButton*>(QString::number(id))) b->click();
    };
    const Case cases[] = {
        {"place by name", 2357,
         [](QWidget* d) {
             d->findChild<QLineEdit*>("107")->setText("Dallas");
             static_cast<QDialog*>(d)->accept();
         },
         32.78},
        {"place dialog", 2156,
         [](QWidget* d) {
             auto* lon = d->findChild<QLineEdit*>("471");
             const bool letters = lon->text().contains('W') || lon->text().contains('E');
             lon->setText(letters ? "E 139 42 00" : "+139 42 00");
             d->findChild<QLineEdit*>("472")->setText(letters ? "N 35 41 00" : "+35 41 00");
             static_cast<QDialog*>(d)->accept();
         },
         35.68},
        {"time dialog", 105,
         [button](QWidget* d) {
             button(d, 195); // three hours on: one hour a press
             button(d, 195);
             button(d, 195);
             button(d, 1);
         },
         35.68},
    };
    start();
    stop_chart_clock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double before[2];
        api_get_centre(0, before, 0);
        auto give_up = answer_next_modal([&c](QWidget* w) {
            c.answer(w);
            return true;
        });
        view->DispatchCommand(c.command);
        give_up();
        EXPECT_NEAR(api_get_param_double(0, kParamSiteLatitude) / kDegToRad, c.latitude, 0.05);
        EXPECT_NEAR(centre_altitude(), 90.0, 0.05);
        double after[2];
        api_get_centre(0, after, 0);
        // The centre moved to the new zenith (of J2000, hence the looser declination).
        EXPECT_NEAR(after[1] / kDegToRad, c.latitude, 0.5);
        EXPECT_GT(std::fabs(after[0] - before[0]) + std::fabs(after[1] - before[1]), 0.01);
    }
}

} // namespace

namespace {

// A place found by its name reads in the window title as it is spelt: the gazetteer keeps some
// letters in the DOS character set, which the title must not show as control characters.
TEST_F(FirstStartTest, APlaceFoundByNameShowsItsLettersInTheTitle) {
    start();
    stop_chart_clock();
    auto give_up = answer_next_modal([](QWidget* d) {
        d->findChild<QLineEdit*>("107")->setText("Zurich");
        static_cast<QDialog*>(d)->accept();
        return true;
    });
    view->DispatchCommand(2357);
    give_up();
    EXPECT_TRUE(wait_for([this] { return frame->windowTitle().contains(QString::fromUtf8("Z\u00fcrich")); }, 60000))
        << frame->windowTitle().toStdString();
}

} // namespace
