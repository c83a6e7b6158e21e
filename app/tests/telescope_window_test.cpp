// The telescope as a user drives it from the window: the set-up dialog with its mount-type
// question, the slew pad against an LX200 simulator on a pseudo-terminal, the status and
// modem commands, and the chart following the mount's marker (an LX200 mount, and the INDI
// simulator behind the telescope bridge).
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <algorithm>
#include <functional>
#include <mutex>

#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/scope_pad_dialog.h"
#include "app/telescope_commands.h"
#include "app/tests/dialog_driver.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "platform/qt/gdi_qt.h"
#include "platform/registry.h"
#include "platform/testing/oracle.h"
#include "scopebridge/tests/sim_server.h"
#include "telescope/bridge_binding.h"
#include "telescope/scope_location.h"
#include "telescope/scope_types.h"
#include "telescope/tests/indi_tools.h"
#include "telescope/tests/lx200_simulator.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

constexpr double kHour = kPi / 12, kDegree = kPi / 180;
constexpr int kTrueColourParam = 76; // the chart draws in true colour (as the view does on the window)

bool wait_for(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Acts on the next modal dialog whose object name (or class) is `name` once it is up.
void when_dialog(const char* name, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QString wanted = name;
    QObject::connect(timer, &QTimer::timeout, [timer, act, wanted] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || (w->objectName() != wanted && !w->inherits(wanted.toLatin1().constData())))
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

QAbstractButton* button(QWidget* dialog, int id) {
    return dialog->findChild<QAbstractButton*>(QString::number(id));
}

void click(QWidget* dialog, int id) {
    QAbstractButton* b = button(dialog, id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

// Keeps a picture of a window where PORLA_KEEP_SCREENSHOT_DIR names a folder.
void keep_picture(QWidget* w, const char* name) {
    if (const char* dir = std::getenv("PORLA_KEEP_SCREENSHOT_DIR"))
        w->grab().save(QString(dir) + "/" + name);
}

bool on_menu_bar(CMainFrame* frame, int command) {
    for (QAction* a : frame->menuBar()->actions())
        if (a->data().toInt() == command) return true;
    return false;
}

class TelescopeWindowTest : public ChartWindowTest {
  protected:
    void SetUp() override {
        ChartWindowTest::SetUp();
        // The mount's epoch is J2000, so that targets reach the simulator unprecessed.
        set_config("SCOPE_EPOCH", "2000");
        api_set_param_int(0, kParamBaudRate, 9600);
        api_set_param_int(0, kParamReplyWait, 2); // reply wait, seconds
        api_set_param_int(0, kParamCommandDelay, 0); // no delay between commands
    }
    void TearDown() override {
        if (telescope_pad()) view->DispatchCommand(2133);
        ChartWindowTest::TearDown();
    }
    void use_lx200(const std::string& device) {
        set_config("COM1", device.c_str());
        api_set_param_int(0, kParamScopeType, 0);
        api_set_param_int(0, kParamComPort, 1);
    }
    void centre_on(double ra_hours, double dec_degrees) {
        const double p[2] = {-ra_hours * kHour, dec_degrees * kDegree};
        api_set_centre(0, p, 1);
    }
    // The chart centre (J2000) as right ascension hours 0..24 and declination degrees.
    std::pair<double, double> centre() {
        double c[2] = {0, 0};
        api_get_centre(0, c, 1);
        return {std::fmod(-c[0] / kHour + 48.0, 24.0), c[1] / kDegree};
    }
    std::string box_texts() const {
        std::string all;
        for (const RecordedBox& b : boxes) all += b.text + "|";
        return all;
    }
};

} // namespace

TEST_F(TelescopeWindowTest, SetupShowsTheStoredChoiceAndStoresTheNewOne) {
    struct Case {
        int port, type;
        const char* is_ap;
        int shown_port, shown_type; // radios expected checked
        const char* other_text;     // the "Other" edit
        int click_port, click_type; // radios clicked (0: none)
        bool ok;
        int stored_port, stored_type;
        const char* stored_ap;
    };
    const Case cases[] = {
        // port 12 is "Other"; Astro-Physics is type 0 with IS_AP set
        {12, 0, "", 559, 568, "12", 553, 577, true, 3, 0, "Y"},
        // reopened: the Astro-Physics radio; plain LX200 clears IS_AP
        {3, 0, "Y", 553, 577, "3", 0, 568, true, 3, 0, ""},
        // None stores port 0 whatever radio the port had
        {3, 0, "", 553, 568, "3", 554, 567, true, 0, -1, ""},
        // Cancel changes nothing
        {5, 8, "", 555, 576, "5", 551, 568, false, 5, 8, ""},
        // an "Other" port typed by the user
        {0, -1, "", 551, 567, "0", 559, 569, true, 0, 1, ""},
    };
    for (const Case& c : cases) {
        api_set_param_int(0, kParamComPort, c.port);
        api_set_param_int(0, kParamScopeType, c.type);
        set_config("IS_AP", c.is_ap);
        bool seen = false;
        when_dialog("CScopeSetupDlg", [&](QWidget* d) {
            seen = true;
            keep_picture(d, "scope_setup.png");
            EXPECT_TRUE(button(d, c.shown_port)->isChecked()) << c.port;
            EXPECT_TRUE(button(d, c.shown_type)->isChecked()) << c.type;
            EXPECT_EQ(d->findChild<QLineEdit*>("372")->text(), c.other_text);
            if (c.click_type) click(d, c.click_type);
            if (c.click_port) click(d, c.click_port);
            if (c.click_port == 559) d->findChild<QLineEdit*>("372")->setText("17");
            click(d, c.ok ? 1 : 2);
        });
        view->DispatchCommand(108);
        ASSERT_TRUE(seen);
        const int expected_port = c.click_port == 559 && c.ok ? 17 : c.stored_port;
        EXPECT_EQ(api_get_param_int(0, kParamComPort), expected_port) << c.port << "/" << c.type;
        EXPECT_EQ(api_get_param_int(0, kParamScopeType), c.stored_type) << c.port << "/" << c.type;
        EXPECT_STREQ(get_config("IS_AP"), c.stored_ap) << c.port << "/" << c.type;
    }
    // The last choice (SkyComm on a port, SKY_TRACKER empty) puts only "read" on the menu bar.
    EXPECT_TRUE(on_menu_bar(frame, 2010));
    EXPECT_FALSE(on_menu_bar(frame, 2132));
    EXPECT_TRUE(boxes.empty()) << box_texts();
}

TEST_F(TelescopeWindowTest, SetupPortControlsOnlyForTypesOnAPort) {
    api_set_param_int(0, kParamScopeType, 0);
    api_set_param_int(0, kParamComPort, 1);
    when_dialog("CScopeSetupDlg", [&](QWidget* d) {
        auto* ports = button(d, 551)->parentWidget();
        const struct {
            int radio;
            bool port;
        } types[] = {{567, false}, {568, true},  {569, true}, {570, false}, {571, false},
                     {572, true},  {573, false}, {574, true}, {575, true},  {576, true},
                     {577, true}};
        QImage enabled_look, disabled_look;
        for (const auto& t : types) {
            click(d, t.radio);
            EXPECT_EQ(ports->isEnabled(), t.port) << t.radio;
            (t.port ? enabled_look : disabled_look) = ports->grab().toImage();
        }
        // Port controls that cannot be used look it.
        EXPECT_TRUE(enabled_look != disabled_look);
        // An "Other" port of 0 cannot be taken: the dialog stays open.
        click(d, 568);
        click(d, 559);
        d->findChild<QLineEdit*>("372")->setText("0");
        click(d, 1);
        EXPECT_TRUE(d->isVisible());
        click(d, 2);
    });
    view->DispatchCommand(108);
    EXPECT_EQ(api_get_param_int(0, kParamComPort), 1);
}

// The LX200's own commands of the Telescope menu are offered only with an LX200 on a port.
TEST_F(TelescopeWindowTest, Lx200ItemsFollowTheChosenType) {
    QMenu* telescope = nullptr;
    for (QAction* title : frame->menuBar()->actions())
        if (QMenu* m = title->menu())
            for (QAction* item : m->actions())
                if (item->data().toInt() == 2708) telescope = m;
    ASSERT_NE(telescope, nullptr);
    auto offered = [&](int command) {
        telescope->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        bool enabled = false;
        for (QAction* item : telescope->actions())
            if (item->data().toInt() == command) enabled = item->isEnabled();
        telescope->hide();
        return enabled;
    };
    const struct {
        int type, port;
        bool lx200;
    } cases[] = {{0, 1, true}, {5, 0, false}, {5, 1, false}, {-1, 0, false}, {0, 0, false}, {8, 2, false}};
    for (const auto& c : cases) {
        api_set_param_int(0, kParamScopeType, c.type);
        api_set_param_int(0, kParamComPort, c.port);
        for (int command : {2422, 2706, 2708})
            EXPECT_EQ(offered(command), c.lx200) << c.type << "/" << c.port << ": " << command;
        EXPECT_TRUE(offered(108)); // the set-up itself always
    }
}

TEST_F(TelescopeWindowTest, FailedBridgeChooserKeepsTheSettingsAndOpensItsHelp) {
    const std::string installed = bridge_library_path();
    set_bridge_library_path((folder / "missing" / "libscopebridge.so").string());
    api_set_param_int(0, kParamScopeType, 0);
    api_set_param_int(0, kParamComPort, 2);
    api_set_param_int(0, kParamEncoderStepsAxis1, 4000);
    bool help = false;
    when_dialog("CScopeSetupDlg", [&](QWidget* d) {
        click(d, 573); // the bridge
        d->findChild<QLineEdit*>("471")->setText("8192");
        when_dialog("CHelpViewer", [&](QWidget* h) {
            help = true;
            h->close();
        });
        click(d, 1);
    });
    view->DispatchCommand(108);
    set_bridge_library_path(installed);
    EXPECT_TRUE(wait_for([&] { return help; }));
    EXPECT_EQ(api_get_param_int(0, kParamScopeType), 0);
    EXPECT_EQ(api_get_param_int(0, kParamComPort), 2);
    EXPECT_EQ(api_get_param_int(0, kParamEncoderStepsAxis1), 4000);
}

TEST_F(TelescopeWindowTest, TypedCountsAskTheMountTypeOnceAndAlignOnTheCentre) {
    api_set_param_int(0, kParamComPort, 0);
    api_set_param_int(0, kParamScopeType, -1);
    when_dialog("CScopeSetupDlg", [&](QWidget* d) {
        click(d, 570); // encoder counts typed in
        d->findChild<QLineEdit*>("471")->setText("8192");
        d->findChild<QLineEdit*>("472")->setText("4096");
        when_dialog("CMountTypeDlg", [](QWidget* m) {
            keep_picture(m, "mount_type.png");
            EXPECT_TRUE(button(m, 551)->isChecked());
            click(m, 552); // alt-azimuth
            click(m, 1);
        });
        click(d, 1);
    });
    view->DispatchCommand(108);
    EXPECT_EQ(api_get_param_int(0, kParamScopeType), 2);
    int count = -1, r1 = 0, r2 = 0, type = -1;
    double lat = 0, lon = 0;
    const std::string header = read_bytes(folder / "align.dat");
    ASSERT_EQ(std::sscanf(header.c_str(), "%d %lf %lf %d %d %d", &count, &lat, &lon, &r1, &r2, &type), 6)
        << header;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(r1, 8192);
    EXPECT_EQ(r2, 4096);
    EXPECT_EQ(type, 1);

    // The pad's align asks the counts (the mount type is not asked again) and adds a star.
    view->DispatchCommand(2132);
    ASSERT_NE(telescope_pad(), nullptr);
    bool asked = false;
    when_dialog("CEditDlg", [&](QWidget* e) {
        asked = true;
        e->findChild<QLineEdit*>("107")->setText("1200,3400");
        click(e, 1);
    });
    click(telescope_pad(), 193);
    EXPECT_TRUE(asked);
    EXPECT_EQ(box_texts(), "The alignment star was added.|");
    const std::string file = read_bytes(folder / "align.dat");
    EXPECT_EQ(file.rfind("1 ", 0), 0u) << file;
    EXPECT_NE(file.find("1200.000000 3400.000000"), std::string::npos) << file;
    // The answer is proposed the next time.
    EXPECT_STREQ(get_config("DLG_21"), "1200,3400");
}

// A slew the mount takes, from the Telescope menu or from the pad, switches the marker on:
// the view then reads the mount again and again to draw it. A slew the mount refuses (below
// its horizon) leaves the marker off.
TEST_F(TelescopeWindowTest, SlewTheMountTakesSwitchesTheMarkerOn) {
    Lx200Simulator sim;
    use_lx200(sim.path());
    set_config("SCOPE_UPDATE_RATE", "0.5");
    auto reads = [&] {
        std::lock_guard<std::mutex> hold(sim.lock);
        return std::count(sim.state.commands.begin(), sim.state.commands.end(), ":GR#");
    };
    view->DispatchCommand(2132);
    ASSERT_NE(telescope_pad(), nullptr);
    const struct {
        bool from_pad;
        double dec, horizon;
        bool shown;
    } cases[] = {{false, 20.0, -90, true}, {false, -35.0, -30, false},
                 {true, 20.0, -90, true},  {true, -35.0, -30, false}};
    for (const auto& c : cases) {
        api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~4);
        {
            std::lock_guard<std::mutex> hold(sim.lock);
            sim.state.ra_hours = 1.0;
            sim.state.dec_deg = 0.0;
            sim.state.horizon_dec = c.horizon;
            sim.state.upper_dec = 90;
        }
        centre_on(5.25, c.dec);
        if (c.from_pad) click(telescope_pad(), 192);
        else view->DispatchCommand(2011);
        EXPECT_EQ((api_get_param_int(0, kParamClockBits) & 4) != 0, c.shown) << (c.from_pad ? "pad " : "menu ") << c.dec;
        if (c.shown) {
            const auto before = reads();
            EXPECT_TRUE(wait_for([&] { return reads() >= before + 2; }, 20000)) << "the view reads the mount";
        }
    }
    api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~4);
}

TEST_F(TelescopeWindowTest, PadMovesStopsSlewsAndReadsTheMount) {
    Lx200Simulator sim;
    use_lx200(sim.path());
    view->DispatchCommand(2132);
    CScopePadDlg* pad = telescope_pad();
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->isVisible());
    keep_picture(pad, "scope_pad.png");
    EXPECT_TRUE(button(pad, 554)->isChecked());
    EXPECT_EQ(button(pad, 187)->text(), "N");
    EXPECT_EQ(button(pad, 188)->text(), "E");

    auto commands = [&] {
        std::lock_guard<std::mutex> hold(sim.lock);
        return sim.state.commands;
    };
    // Guide rate north, then slew rate west, then stop: both axes were moving.
    click(pad, 187);
    click(pad, 551);
    click(pad, 189);
    click(pad, 194);
    const std::vector<std::string> moves = {":RG#", ":Mn#", ":RS#", ":Mw#", ":Q#",
                                            ":Qn#", ":Qs#", ":Qe#", ":Qw#"};
    EXPECT_TRUE(wait_for([&] { return commands().size() >= moves.size(); }));
    EXPECT_EQ(commands(), moves);

    // Slew to the chart's centre; the table covers a refusal below the horizon and one
    // beyond the upper limit.
    const struct {
        double dec, horizon, upper;
        bool moved;
        const char* shown; // a part of the message shown, empty for none
    } slews[] = {{22.5, -90, 90, true, ""},
                 {-35.0, -30, 90, false, "'1'"},
                 {80.0, -90, 70, false, "elevation limit"}};
    for (const auto& s : slews) {
        {
            std::lock_guard<std::mutex> hold(sim.lock);
            sim.state.ra_hours = 1.0;
            sim.state.dec_deg = 0.0;
            sim.state.horizon_dec = s.horizon;
            sim.state.upper_dec = s.upper;
        }
        boxes.clear();
        centre_on(5.25, s.dec);
        click(pad, 192);
        std::lock_guard<std::mutex> hold(sim.lock);
        if (s.moved) {
            EXPECT_NEAR(sim.state.ra_hours, 5.25, 0.1 / 60);
            EXPECT_NEAR(sim.state.dec_deg, s.dec, 1.0 / 60);
            EXPECT_TRUE(boxes.empty()) << box_texts();
        } else {
            EXPECT_EQ(sim.state.ra_hours, 1.0) << s.dec;
            ASSERT_EQ(boxes.size(), 1u) << box_texts();
            EXPECT_NE(boxes[0].text.find(s.shown), std::string::npos) << boxes[0].text;
        }
    }

    // The mount's position becomes the chart's centre.
    {
        std::lock_guard<std::mutex> hold(sim.lock);
        sim.state.ra_hours = 13.5;
        sim.state.dec_deg = -12.25;
    }
    centre_on(2.0, 40.0);
    boxes.clear();
    click(pad, 191);
    const auto [ra, dec] = centre();
    EXPECT_NEAR(ra, 13.5, 0.1 / 60);
    EXPECT_NEAR(dec, -12.25, 1.0 / 60);
    EXPECT_TRUE(boxes.empty()) << box_texts();

    // A mount that cannot be read leaves the chart where it is.
    set_config("COM1", (folder / "no-such-port").c_str());
    click(pad, 191);
    EXPECT_NE(box_texts().find("Position unread"), std::string::npos) << box_texts();
    EXPECT_NEAR(centre().first, 13.5, 0.1 / 60);

    // OK asks the view to close the pad, which keeps its place.
    pad->move(120, 140);
    const QPoint kept = pad->frameGeometry().topLeft();
    click(pad, 1);
    EXPECT_TRUE(wait_for([] { return telescope_pad() == nullptr; }));
    EXPECT_EQ(window_state.dialog_x[0], kept.x());
    EXPECT_EQ(window_state.dialog_y[0], kept.y());
    // The pad command opens it again there, and closes it.
    view->DispatchCommand(2132);
    ASSERT_NE(telescope_pad(), nullptr);
    EXPECT_EQ(telescope_pad()->frameGeometry().topLeft(), kept);
    view->DispatchCommand(2132);
    EXPECT_TRUE(wait_for([] { return telescope_pad() == nullptr; }));
}

TEST_F(TelescopeWindowTest, StatusShowsEveryAnswerAndNoReplyWhereThereIsNone) {
    PtyMount mount([](std::string& pending) {
        static const std::pair<const char*, const char*> answers[] = {
            {":GVP#", "Autostar#"},  {":GVD#", "Mar 13 2008#"}, {":GVT#", "10:44:53#"},
            {":Gt#", "+52\xdf" "30#"}, {":Gg#", "004\xdf" "54#"},  {":GG#", "-01#"},
            {":GC#", "12/18/26#"}};
        std::string out;
        for (size_t end; (end = pending.find('#')) != std::string::npos;) {
            const std::string command = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            for (const auto& a : answers)
                if (command == a.first) out += a.second;
        }
        return out;
    });
    use_lx200(mount.path());
    view->DispatchCommand(2708);
    EXPECT_EQ(box_texts(), "Scope: Autostar\nFirmware date: Mar 13 2008\nFirmware time: 10:44:53\n"
                           "Latitude: +52 30\nLongitude: 004 54\nUT-local: -01\nDate: 12/18/26\n"
                           "Time (local): (No reply)\n|");
    // The longer reply wait was for these queries only.
    EXPECT_EQ(api_get_param_int(0, kParamReplyWait), 2);
}

TEST_F(TelescopeWindowTest, ModemCallWithoutANumberSaysSo) {
    set_config("TIME_SERVICE_NUMBER", "");
    api_set_param_int(0, kParamComPort, 1);
    view->DispatchCommand(2500);
    EXPECT_EQ(box_texts(), "Modem:  rval -1|");
}

TEST_F(TelescopeWindowTest, MarkerShowsTheMountAndTheChartFollowsIt) {
    Lx200Simulator sim;
    use_lx200(sim.path());
    set_config("SCOPE_UPDATE_RATE", "0.5");
    {
        std::lock_guard<std::mutex> hold(sim.lock);
        sim.state.ra_hours = 6.0;
        sim.state.dec_deg = 20.0;
    }
    centre_on(18.0, -20.0);
    api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~4);
    view->DispatchCommand(2421);
    ASSERT_EQ(api_get_param_int(0, kParamClockBits) & 4, 4);
    // The mount is on the far side: the chart is centred on it.
    EXPECT_TRUE(wait_for([&] {
        const auto [ra, dec] = centre();
        return std::fabs(ra - 6.0) < 0.01 && std::fabs(dec - 20.0) < 0.1;
    }, 20000));
    // Later polls draw the marker at the centre without moving the chart again.
    auto reads = [&] {
        std::lock_guard<std::mutex> hold(sim.lock);
        return std::count(sim.state.commands.begin(), sim.state.commands.end(), ":GR#");
    };
    const auto before = reads();
    ASSERT_TRUE(wait_for([&] { return reads() >= before + 2; }, 20000));
    const QImage with_marker = view->window_image().copy();
    if (const char* dir = std::getenv("PORLA_KEEP_SCREENSHOT_DIR"))
        with_marker.save(QString(dir) + "/scope_marker.png");
    view->DispatchCommand(2421);
    view->drawn_once = 0;
    view->DispatchCommand(2999);
    ASSERT_TRUE(wait_for([&] { return view->drawn_once != 0; }));
    const QImage without = view->window_image();
    ASSERT_EQ(with_marker.size(), without.size());
    const int cx = without.width() / 2, cy = without.height() / 2;
    int near = 0, far = 0;
    for (int y = 0; y < without.height(); ++y)
        for (int x = 0; x < without.width(); ++x) {
            if (with_marker.pixel(x, y) == without.pixel(x, y)) continue;
            (std::abs(x - cx) < 40 && std::abs(y - cy) < 40 ? near : far)++;
        }
    EXPECT_GT(near, 20);
    EXPECT_EQ(far, 0);
    const auto [ra, dec] = centre();
    EXPECT_NEAR(ra, 6.0, 0.01);
    EXPECT_NEAR(dec, 20.0, 0.1);
}

// The INDI simulator behind the telescope bridge, synchronised to a place off the chart's
// centre (of date, as the mount takes it): after the reads the marker stands at that place's
// pixel and nowhere else, and the chart is not moved.
TEST_F(TelescopeWindowTest, MarkerStandsOnTheIndiSimulatorsMount) {
    bridge_test::SimServer sim;
    if (!sim.start() || !indi_tools::tools_present()) {
        sim.stop();
        ORACLE_MISSING() << "no indiserver with indi_simulator_telescope and INDI's clients";
    }
    // The bridge's choice stays in the test's folder; the bridge and the server are let go
    // however the test ends.
    struct BridgeSession {
        bridge_test::SimServer& sim;
        const char* kept = std::getenv("XDG_CONFIG_HOME");
        std::string kept_text = kept ? kept : "";
        BridgeSession(bridge_test::SimServer& s, const std::string& folder) : sim(s) {
            setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        }
        ~BridgeSession() {
            unload_scope_bridge();
            if (kept) setenv("XDG_CONFIG_HOME", kept_text.c_str(), 1);
            else unsetenv("XDG_CONFIG_HOME");
            sim.stop();
        }
    } session(sim, folder.string());
    ASSERT_EQ(registry_write_string("Software\\Orvana\\Kelvane Telescope Plugin", "ASCOM Driver ID",
                                    "indi://127.0.0.1:" + std::to_string(sim.port) + "/Telescope Simulator"),
              RegistryStatus::ok);
    set_config("SCOPE_EPOCH", "");
    set_config("SCOPE_UPDATE_RATE", "0.5");
    api_set_param_int(0, kParamScopeType, kScopeBridge);
    centre_on(5.5, 22.0);
    api_set_zoom_level(0, 6, 0);
    api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~4);
    view->drawn_once = 0;
    view->DispatchCommand(2999);
    ASSERT_TRUE(wait_for([&] { return view->drawn_once != 0; }));
    const QImage without = view->window_image().copy();
    // The mount a little east and north of the centre, at the pixel the chart puts it.
    const double mount[2] = {-5.58 * kHour, 22.5 * kDegree};
    double pixel[2] = {0, 0};
    ASSERT_EQ(api_sky_to_screen(0, pixel, mount), 0);
    const int mx = static_cast<int>(pixel[0]), my = static_cast<int>(pixel[1]);
    ASSERT_GT(std::abs(mx - without.width() / 2) + std::abs(my - without.height() / 2), 60);
    slew_scope_loc(0, kBridgeSync, mount); // a sync gives no status back
    ASSERT_TRUE(boxes.empty()) << box_texts();

    view->DispatchCommand(2421);
    auto marker_pixels = [&](const QImage& image, int* far) {
        int near = 0;
        *far = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == without.pixel(x, y)) continue;
                (std::abs(x - mx) < 30 && std::abs(y - my) < 30 ? near : *far)++;
            }
        return near;
    };
    int far = 0;
    EXPECT_TRUE(wait_for([&] { return marker_pixels(view->window_image(), &far) > 20; }, 20000))
        << "no marker at the mount's pixel";
    const QImage with_marker = view->window_image().copy();
    view->DispatchCommand(2421);
    if (const char* dir = std::getenv("PORLA_KEEP_SCREENSHOT_DIR"))
        with_marker.save(QString(dir) + "/scope_marker_indi.png");
    EXPECT_GT(marker_pixels(with_marker, &far), 20);
    EXPECT_EQ(far, 0);
    const auto [ra, dec] = centre();
    EXPECT_NEAR(ra, 5.5, 1e-6);
    EXPECT_NEAR(dec, 22.0, 1e-6);
}

// On the black-on-white chart the marker, drawn by exclusive or so that the next read can
// take it away, shows dark on the white ground as it shows light on the black one.
TEST_F(TelescopeWindowTest, MarkerReadsDarkOnTheBlackOnWhiteChart) {
    Lx200Simulator sim;
    use_lx200(sim.path());
    set_config("SCOPE_UPDATE_RATE", "0.5");
    {
        std::lock_guard<std::mutex> hold(sim.lock);
        sim.state.ra_hours = 6.0;
        sim.state.dec_deg = 20.0;
    }
    centre_on(6.0, 20.0);
    api_set_zoom_level(0, 8, 0); // few stars and labels under the marker
    api_set_param_int(0, kParamDisplayMode, (api_get_param_int(0, kParamDisplayMode) & ~3) | 1);
    api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~4);
    view->drawn_once = 0;
    view->DispatchCommand(2999);
    ASSERT_TRUE(wait_for([&] { return view->drawn_once != 0; }));
    auto reads = [&] {
        std::lock_guard<std::mutex> hold(sim.lock);
        return std::count(sim.state.commands.begin(), sim.state.commands.end(), ":GR#");
    };
    view->drawn_once = 0; // turning the marker on draws the chart afresh
    view->DispatchCommand(2421);
    ASSERT_TRUE(wait_for([&] { return view->drawn_once != 0 && reads() >= 2; }, 20000));
    const QImage with_marker = view->window_image().copy();
    // The same image without the marker, so that nothing else of the chart can have changed
    // between the two: the marker is drawn by exclusive or, and drawn once more where it
    // stands it goes away and leaves every other pixel as it was.
    QImage without = with_marker.copy();
    {
        QtDeviceContext dc(&without);
        api_draw_scope_marker(0, nullptr, 0); // forgets where it stands, so that it is drawn
        api_set_param_int(0, kTrueColourParam, 1);
        api_draw_scope_marker(0, &dc, 2);
        api_set_param_int(0, kTrueColourParam, 0);
    }
    view->DispatchCommand(2421);
    if (const char* dir = std::getenv("PORLA_KEEP_SCREENSHOT_DIR"))
        with_marker.save(QString(dir) + "/scope_marker_inverse.png");
    const int cx = without.width() / 2, cy = without.height() / 2;
    ASSERT_GT(qGray(without.pixel(cx + 20, cy + 20)), 200) << "the ground is not white";
    int dark = 0, light = 0;
    for (int y = cy - 40; y < cy + 40; ++y)
        for (int x = cx - 40; x < cx + 40; ++x) {
            const QRgb p = with_marker.pixel(x, y);
            if (p == without.pixel(x, y)) continue;
            const int luminance = (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000;
            (luminance < 110 ? dark : light)++;
        }
    EXPECT_GT(dark, 20);
    EXPECT_LT(light, dark / 5) << dark << " dark marker pixels";
}

// With the clock running the view draws the chart afresh at every tick, far more often than
// it reads the mount: each fresh image must show the marker where the mount was last read.
TEST_F(TelescopeWindowTest, MarkerStandsThroughTheRedrawsBetweenReads) {
    Lx200Simulator sim;
    use_lx200(sim.path());
    set_config("SCOPE_UPDATE_RATE", "60"); // one read while the test runs
    {
        std::lock_guard<std::mutex> hold(sim.lock);
        sim.state.ra_hours = 6.0;
        sim.state.dec_deg = 20.0;
    }
    centre_on(6.0, 20.0);
    // Clock mode holding the horizon with a time step of nothing: every tick redraws the same chart.
    api_set_param_double(0, kParamAnimationStep, 0.0);
    api_set_param_int(0, kParamFollowedObject, -2);
    api_set_param_int(0, kParamClockBits, 1);
    auto settle = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1600) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    settle();
    const QImage without = view->window_image().copy();
    auto reads = [&] {
        std::lock_guard<std::mutex> hold(sim.lock);
        return std::count(sim.state.commands.begin(), sim.state.commands.end(), ":GR#");
    };
    view->DispatchCommand(2421);
    ASSERT_EQ(api_get_param_int(0, kParamClockBits) & 4, 4);
    ASSERT_TRUE(wait_for([&] { return reads() >= 1; }, 20000));
    settle(); // several ticks, each a fresh chart
    const QImage with_marker = view->window_image().copy();
    api_set_param_int(0, kParamClockBits, 0);
    if (const char* dir = std::getenv("PORLA_KEEP_SCREENSHOT_DIR"))
        with_marker.save(QString(dir) + "/scope_marker_clock.png");
    EXPECT_EQ(reads(), 1);
    ASSERT_EQ(with_marker.size(), without.size());
    const int cx = without.width() / 2, cy = without.height() / 2;
    int near = 0, far = 0;
    for (int y = 0; y < without.height(); ++y)
        for (int x = 0; x < without.width(); ++x) {
            if (with_marker.pixel(x, y) == without.pixel(x, y)) continue;
            (std::abs(x - cx) < 40 && std::abs(y - cy) < 40 ? near : far)++;
        }
    EXPECT_GT(near, 20);
    EXPECT_EQ(far, 0);
}
