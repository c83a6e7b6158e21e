// The bridge against indiserver with indi_simulator_telescope on a free loopback port: connect,
// read the position, sync, slew to the end, abort, read and set the site and the clock, and
// lose the device in the middle of a slew. Each answer of the bridge is checked against what
// the simulator reports to a second, independent connection (the observer).
#include "scopebridge/tests/bridge_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <algorithm>

#include "scopebridge/indi_link.h"
#include "platform/testing/oracle.h"

namespace bridge_test {
namespace {

using Clock = std::chrono::steady_clock;
const char* kDevice = "Telescope Simulator";

// Angles the simulator and the bridge must agree on: 0.002 h (about 7 s of time: the
// simulator's position moves between the two connections' reads) and 0.01 degree.
constexpr double kHoursTolerance = 0.002;
constexpr double kDegreesTolerance = 0.01;

double hours_apart(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 24.0);
    return std::min(d, 24.0 - d);
}

class SimulatorTest : public BridgeTest {
  protected:
    static void SetUpTestSuite() {
        BridgeTest::SetUpTestSuite();
        if (!server().start()) {
            server().stop();
            skip_ = true;
        }
    }
    static void TearDownTestSuite() {
        BridgeTest::TearDownTestSuite();
        server().stop(); // the server and its driver, by process group id
    }
    void SetUp() override {
        if (skip_)
            ORACLE_MISSING() << "indiserver or indi_simulator_telescope is not installed "
                            "(Debian package indi-bin)";
        BridgeTest::SetUp();
        observer_ = std::make_unique<IndiLink>("127.0.0.1", server().port, kDevice);
        ASSERT_TRUE(observer_->open(std::chrono::seconds(3)));
        choose("indi://127.0.0.1:" + std::to_string(server().port) + "/" + kDevice);
        ASSERT_EQ(b.InitScope(), 0) << (messages_.shown.empty() ? "" : messages_.shown[0].first);
        // The observer sees the device's position: pushed since the connection, or defined
        // with real values when the device was connected before (a fresh one defines 0, 0).
        ASSERT_TRUE(
            observer_->wait_until(Clock::now() + std::chrono::seconds(5), [](const LinkState& s) {
                auto* p = s.property(kDevice, "EQUATORIAL_EOD_COORD");
                return p && (p->updates > 0 || *p->number("RA") != 0 || *p->number("DEC") != 0);
            }));
    }
    void TearDown() override {
        if (skip_) return;
        BridgeTest::TearDown();
        observer_.reset();
    }
    CachedProperty seen(const char* property) {
        auto p = observer_->property(kDevice, property);
        EXPECT_TRUE(p.has_value()) << property;
        return p.value_or(CachedProperty{});
    }
    // Waits for the observer to see the position at (ra, dec) and no longer Busy.
    bool observer_sees(double ra, double dec, double seconds) {
        return observer_->wait_until(
            Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000)),
            [&](const LinkState& s) {
                auto* p = s.property(kDevice, "EQUATORIAL_EOD_COORD");
                return p && p->state != IPS_BUSY &&
                       hours_apart(*p->number("RA"), ra) < kHoursTolerance &&
                       std::fabs(*p->number("DEC") - dec) < kDegreesTolerance;
            });
    }
    static SimServer& server() {
        static SimServer s;
        return s;
    }
    static inline bool skip_ = false;
    std::unique_ptr<IndiLink> observer_;
};

TEST_F(SimulatorTest, ConnectsAndReadsWhatTheSimulatorReports) {
    EXPECT_TRUE(messages_.shown.empty());
    const char* name = b.GetName();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, kDevice);
    EXPECT_EQ(b.GetCanSlew(), 1);
    EXPECT_EQ(b.GetCanSlewAsync(), 1);
    EXPECT_EQ(b.GetCanSync(), 1);
    EXPECT_EQ(b.IsSlewing(), 0);

    CachedProperty eq = seen("EQUATORIAL_EOD_COORD");
    double ra = b.GetRightAscension(), dec = b.GetDeclination();
    EXPECT_EQ(b.GetLastBridgeError(), 0u);
    EXPECT_LT(hours_apart(ra, *eq.number("RA")), kHoursTolerance);
    EXPECT_NEAR(dec, *eq.number("DEC"), kDegreesTolerance);
    EXPECT_GE(ra, 0.0);
    EXPECT_LT(ra, 24.0);

    // The simulator offers no horizontal coordinates: not implemented, without a message.
    EXPECT_TRUE(std::isnan(b.GetAltitude()));
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_NOT_IMPLEMENTED);
    EXPECT_TRUE(std::isnan(b.GetAzimuth()));
    EXPECT_TRUE(messages_.shown.empty());

    // GetName's text is the library's; a second call gives the same text, TermScope ends it.
    std::string first = name;
    EXPECT_STREQ(b.GetName(), first.c_str());
    b.TermScope();
    EXPECT_EQ(b.GetName(), nullptr);
    EXPECT_TRUE(std::isnan(b.GetRightAscension()));
    EXPECT_EQ(b.InitScope(), 0); // and it connects again
    EXPECT_STREQ(b.GetName(), kDevice);
}

TEST_F(SimulatorTest, SyncThenSlewToTheEndThenAbort) {
    // Sync near the pole, where the simulator starts, so that the slews below are short.
    const double ra0 = std::fmod(b.GetRightAscension() + 1.0, 24.0);
    ASSERT_EQ(b.SyncScope(ra0, 80.0), 0);
    EXPECT_NEAR(b.GetDeclination(), 80.0, kDegreesTolerance);
    EXPECT_LT(hours_apart(b.GetRightAscension(), ra0), kHoursTolerance);
    EXPECT_TRUE(observer_sees(ra0, 80.0, 3));
    // The sync left the coordinate mode as it was.
    EXPECT_TRUE(
        observer_->wait_until(Clock::now() + std::chrono::seconds(2), [](const LinkState& s) {
            auto* p = s.property(kDevice, "ON_COORD_SET");
            return p && p->switch_on("TRACK");
        }));

    // Slew a little and wait for the end of the slew.
    const double ra1 = std::fmod(ra0 + 0.2, 24.0), dec1 = 77.0;
    ASSERT_EQ(b.SlewScope(ra1, dec1), 0);
    EXPECT_EQ(b.IsSlewing(), 1);
    auto start = Clock::now();
    while (b.IsSlewing() && seconds_since(start) < 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(b.GetLastBridgeError(), 0u);
    EXPECT_EQ(b.IsSlewing(), 0);
    EXPECT_LT(hours_apart(b.GetRightAscension(), ra1), kHoursTolerance);
    EXPECT_NEAR(b.GetDeclination(), dec1, kDegreesTolerance);
    EXPECT_TRUE(observer_sees(ra1, dec1, 2));
    std::printf("[ bridge   ] slew of 3 degrees took %.2f s\n", seconds_since(start));

    // A long slew, aborted on the way: it stops short of the target and is no longer slewing.
    ASSERT_EQ(b.SlewScope(ra1, 30.0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(b.IsSlewing(), 1);
    b.AbortSlew();
    EXPECT_EQ(b.GetLastBridgeError(), 0u);
    EXPECT_EQ(b.IsSlewing(), 0);
    double stopped = b.GetDeclination();
    EXPECT_GT(stopped, 35.0);
    EXPECT_LT(stopped, dec1);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_NEAR(b.GetDeclination(), stopped, kDegreesTolerance);
    EXPECT_NE(seen("EQUATORIAL_EOD_COORD").state, IPS_BUSY);
    EXPECT_NEAR(*seen("EQUATORIAL_EOD_COORD").number("DEC"), stopped, kDegreesTolerance);

    // A position off the sphere is refused before anything is sent.
    messages_.shown.clear();
    EXPECT_EQ(b.SlewScope(1.0, 95.0), -1);
    EXPECT_EQ(b.SyncScope(1.0, -91.0), -3);
    EXPECT_EQ(messages_.shown.size(), 2u);
    EXPECT_NE(seen("EQUATORIAL_EOD_COORD").state, IPS_BUSY);
    EXPECT_TRUE(messages_.shown.size() == 2 &&
                messages_.shown[0].first == "Slew to object failed internally.");
}

TEST_F(SimulatorTest, SiteAndClock) {
    ASSERT_EQ(b.SetLatitude(48.5), 0);
    ASSERT_EQ(b.SetLongitude(-11.25), 0); // 11.25 degrees west
    EXPECT_DOUBLE_EQ(b.GetLatitude(), 48.5);
    EXPECT_DOUBLE_EQ(b.GetLongitude(), -11.25);
    // INDI keeps longitudes 0..360 east.
    auto observer_site = [&](double lat, double lon) {
        return observer_->wait_until(
            Clock::now() + std::chrono::seconds(3), [&](const LinkState& s) {
                auto* p = s.property(kDevice, "GEOGRAPHIC_COORD");
                return p && *p->number("LAT") == lat && *p->number("LONG") == lon;
            });
    };
    EXPECT_TRUE(observer_site(48.5, 348.75));
    ASSERT_EQ(b.SetLongitude(120.5), 0);
    EXPECT_DOUBLE_EQ(b.GetLongitude(), 120.5);
    EXPECT_TRUE(observer_site(48.5, 120.5));
    EXPECT_TRUE(messages_.shown.empty());

    // A latitude off the sphere is refused and the site stays.
    EXPECT_EQ(b.SetLatitude(100.0), -1);
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "Internal error writing to the SiteLatitude property.");
    EXPECT_DOUBLE_EQ(b.GetLatitude(), 48.5);
    EXPECT_EQ(b.GetLastBridgeError(), 0u);

    // The simulator's clock may be empty until a client sets it: then the read fails.
    messages_.shown.clear();
    CachedProperty clock = seen("TIME_UTC");
    if (clock.texts.empty() || clock.texts[0].empty()) {
        EXPECT_TRUE(std::isnan(b.GetJulianDate()));
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.shown[0].first, "Internal error reading from the UTCDate property.");
    } else {
        EXPECT_FALSE(std::isnan(b.GetJulianDate())) << clock.texts[0];
    }
    observer_->sendNewText(kDevice, "TIME_UTC", "UTC", "2026-12-18T10:30:00");
    ASSERT_TRUE(
        observer_->wait_until(Clock::now() + std::chrono::seconds(3), [](const LinkState& s) {
            auto* p = s.property(kDevice, "TIME_UTC");
            return p && !p->texts.empty() && p->texts[0] == "2026-12-18T10:30:00";
        }));
    // JD 2451544.5 is 2000-01-01 0h UTC; 9848 days later is 2026-12-18.
    const double expected = 2451544.5 + 9848 + 10.5 / 24.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NEAR(b.GetJulianDate(), expected, 1e-6);
}

TEST_F(SimulatorTest, PositionReadsAnswerFromTheLastPushedValue) {
    // The cost of one read, and the time from the server's push (seen by the observer) to the
    // bridge answering with the new value. Logged, not asserted.
    constexpr int kReads = 20000;
    auto start = Clock::now();
    double sum = 0;
    for (int i = 0; i < kReads; ++i)
        sum += b.GetRightAscension();
    double per_read_us = seconds_since(start) * 1e6 / kReads;
    EXPECT_FALSE(std::isnan(sum));

    // Start a slew so that the simulator pushes a new position every quarter second.
    ASSERT_EQ(b.SlewScope(std::fmod(b.GetRightAscension() + 3.0, 24.0), 20.0), 0);
    std::vector<double> lags_ms;
    double last = b.GetDeclination();
    auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until) {
        double now = b.GetDeclination();
        if (now != last) {
            auto when = Clock::now();
            auto p = observer_->property(kDevice, "EQUATORIAL_EOD_COORD");
            if (p && *p->number("DEC") == now)
                lags_ms.push_back(
                    std::chrono::duration<double, std::milli>(when - p->updated).count());
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    b.AbortSlew();
    ASSERT_FALSE(lags_ms.empty());
    std::sort(lags_ms.begin(), lags_ms.end());
    std::printf("[ bridge   ] position read: %.3f us per call; push-to-answer lag over %zu pushes: "
                "median %.3f ms, max %.3f ms (target 50 ms)\n",
                per_read_us, lags_ms.size(), lags_ms[lags_ms.size() / 2], lags_ms.back());
}

TEST_F(SimulatorTest, DeviceLostMidSlewEndsInAnErrorCode) {
    ASSERT_EQ(b.SlewScope(std::fmod(b.GetRightAscension() + 6.0, 24.0), -30.0), 0);
    ASSERT_EQ(b.IsSlewing(), 1);
    pid_t driver = server().driver_pid();
    ASSERT_GT(driver, 0);
    kill(driver, SIGKILL);
    auto start = Clock::now();
    while (b.IsSlewing() && seconds_since(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double took = seconds_since(start);
    EXPECT_LT(took, 10.0);
    EXPECT_EQ(b.IsSlewing(), 0);
    // The loss was reported once and ended the scope; reads fail from then on.
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "Internal error getting Slewing property.");
    EXPECT_TRUE(std::isnan(b.GetRightAscension()));
    EXPECT_EQ(b.GetLastBridgeError(), SCOPEBRIDGE_ERROR);
    std::printf("[ bridge   ] device loss seen after %.3f s\n", took);
    // The server has lost its only driver: start a fresh one for the tests that follow.
    server().stop();
    EXPECT_TRUE(server().start());
}

TEST_F(SimulatorTest, ServerGoneMidSlewEndsInAnErrorCode) {
    ASSERT_EQ(b.SlewScope(std::fmod(b.GetRightAscension() + 6.0, 24.0), -30.0), 0);
    ASSERT_EQ(b.IsSlewing(), 1);
    server().stop();
    auto start = Clock::now();
    while (b.IsSlewing() && seconds_since(start) < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(seconds_since(start), 10.0);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].first, "Internal error getting Slewing property.");
    EXPECT_TRUE(std::isnan(b.GetDeclination()));
    EXPECT_EQ(b.SlewScope(1.0, 1.0), -1);
    // Connecting again fails while there is no server, within the bound, and works once it is
    // back.
    EXPECT_EQ(b.InitScope(), -1);
    observer_.reset();
    ASSERT_TRUE(server().start());
    choose("indi://127.0.0.1:" + std::to_string(server().port) + "/" + kDevice);
    EXPECT_EQ(b.InitScope(), 0);
    EXPECT_FALSE(std::isnan(b.GetDeclination()));
}

TEST_F(SimulatorTest, ChooserListsTheServersTelescopesAndStoresThePick) {
    // The chooser opens only under a running application (offscreen here).
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "scopebridge_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const std::string server_text = "127.0.0.1:" + std::to_string(server().port);
    choose("indi://" + server_text + "/Old Choice");

    // Answers the dialog once it is open: `pick` accepts the listed device, else cancels.
    QStringList listed;
    QString server_field;
    auto answer = [&](bool pick) {
        QTimer::singleShot(100, [&, pick] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                auto* list = dialog->findChild<QListWidget*>("devices");
                server_field = dialog->findChild<QLineEdit*>("server")->text();
                listed.clear();
                for (int i = 0; i < list->count(); ++i)
                    listed << list->item(i)->text();
                if (pick && list->count()) {
                    list->setCurrentRow(0);
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            }
        });
    };

    answer(false);
    EXPECT_EQ(b.ConfigScope(), 0);
    EXPECT_EQ(server_field.toStdString(), server_text); // the current server is asked
    EXPECT_EQ(listed, QStringList{kDevice});
    std::string v;
    ASSERT_EQ(registry_read_string(kKey, kValue, v), RegistryStatus::ok);
    EXPECT_EQ(v, "indi://" + server_text + "/Old Choice"); // cancelled: unchanged

    answer(true);
    EXPECT_EQ(b.ConfigScope(), 0);
    ASSERT_EQ(registry_read_string(kKey, kValue, v), RegistryStatus::ok);
    EXPECT_EQ(v, "indi://" + server_text + "/" + kDevice);
    EXPECT_TRUE(messages_.shown.empty());
    // The connected scope stays connected through a new choice.
    EXPECT_STREQ(b.GetName(), kDevice);
}

} // namespace
} // namespace bridge_test
