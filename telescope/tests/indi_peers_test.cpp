// INDI's own drivers vouch for the mount simulators and for our LX200 link: the digital
// setting circle driver reads the encoder box simulator's counts, the Celestron driver reads
// and moves the NexStar simulator as our link does, and a goto sent by our LX200 link through
// INDI's LX200 server (indi_skysafari, relayed from a pseudo-terminal to its TCP port) moves
// indi_simulator_telescope to the target.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "scopebridge/tests/sim_server.h"
#include "telescope/encoder_box.h"
#include "telescope/nexstar_link.h"
#include "telescope/scope_location.h"
#include "telescope/scope_types.h"
#include "telescope/tests/indi_tools.h"
#include "telescope/tests/nexstar_simulator.h"
#include "telescope/tests/pty_mount.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

using indi_tools::eventually;
using indi_tools::get_property;
using indi_tools::set_property;

double number(const std::string& text) {
    return text.empty() ? NAN : std::atof(text.c_str());
}

// Right ascension hours apart, across 0h.
double hours_apart(double a, double b) {
    return std::fabs(std::remainder(a - b, 24.0));
}

class IndiPeers : public ScopeTest {
  protected:
    bridge_test::SimServer server;

    // Starts indiserver with the drivers; false (the test skips) when INDI is not installed.
    bool start(std::vector<std::string> drivers) {
        if (!indi_tools::tools_present()) return false;
        server.drivers = std::move(drivers);
        if (server.start()) return true;
        server.stop();
        return false;
    }
    // Points a serial driver at a device and connects it; true once INDI says it is connected.
    bool connect_serial(const std::string& device, const std::string& path) {
        set_property(server.port, device + ".DEVICE_AUTO_SEARCH.INDI_ENABLED=Off;INDI_DISABLED=On");
        set_property(server.port, device + ".DEVICE_PORT.PORT=" + path);
        return connect(device);
    }
    bool connect(const std::string& device) {
        set_property(server.port, device + ".CONNECTION.CONNECT=On");
        return eventually([&] { return get_property(server.port, device + ".CONNECTION.CONNECT") == "On"; });
    }
    bool disconnect(const std::string& device) {
        set_property(server.port, device + ".CONNECTION.DISCONNECT=On");
        return eventually([&] { return get_property(server.port, device + ".CONNECTION.CONNECT") == "Off"; });
    }
    void TearDown() override {
        server.stop();
        ScopeTest::TearDown();
    }
};

TEST_F(IndiPeers, SettingCircleDriverReadsTheEncoderBoxCountsWeRead) {
    std::mutex lock;
    std::string answer;
    PtyMount box([&](std::string& pending) {
        std::string out;
        std::lock_guard<std::mutex> hold(lock);
        for (char c : pending)
            if (c == 'Q') out += answer;
        pending.clear();
        return out;
    });
    use_device(box.path());
    reset_encoder_state();
    if (!start({"indi_dsc_telescope"})) ORACLE_MISSING() << "no indiserver with indi_dsc_telescope";
    const std::string dsc = "Digital Setting Circle";
    const struct {
        const char* reply;
        int first, second;
    } cases[] = {{"+01234\t-00567", 1234, -567}, {"-04095\t+00012", -4095, 12}};
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> hold(lock);
            answer = c.reply;
        }
        // One reader on the line at a time: ours first, then INDI's driver.
        int counts[2] = {0, 0};
        ASSERT_EQ(get_mgiii_loc(1, counts), 0) << c.reply;
        EXPECT_EQ(counts[0], c.first);
        EXPECT_EQ(counts[1], c.second);
        ASSERT_TRUE(connect_serial(dsc, box.path()));
        EXPECT_TRUE(eventually([&] {
            return number(get_property(server.port, dsc + ".DCS_ENCODER.AXIS1_RAW_ENCODER")) == c.first &&
                   number(get_property(server.port, dsc + ".DCS_ENCODER.AXIS2_RAW_ENCODER")) == c.second;
        })) << c.reply;
        ASSERT_TRUE(disconnect(dsc));
    }
}

TEST_F(IndiPeers, CelestronDriverAndOurLinkSeeAndMoveTheSameNexStar) {
    NexStarSimulator hand;
    use_device(hand.path());
    set_nexstar_flavor(0);
    if (!start({"indi_celestron_gps"})) ORACLE_MISSING() << "no indiserver with indi_celestron_gps";
    const std::string gps = "Celestron GPS";
    auto indi_position = [&](double ra_h, double dec_deg) {
        return eventually([&] {
            const double ra = number(get_property(server.port, gps + ".EQUATORIAL_EOD_COORD.RA"));
            const double dec = number(get_property(server.port, gps + ".EQUATORIAL_EOD_COORD.DEC"));
            // Our link's 16-bit fractions of a turn come in 20" steps.
            return hours_apart(ra, ra_h) < 25.0 / 15 / 3600 && std::fabs(dec - dec_deg) < 25.0 / 3600;
        });
    };

    // 6h, -22.5 degrees, read by both.
    uint16_t v[2] = {0, 0};
    ASSERT_EQ(get_nexstar_loc(1, v), 0);
    EXPECT_EQ(v[0], 0x4000);
    EXPECT_EQ(v[1], 0xF000);
    ASSERT_TRUE(connect_serial(gps, hand.path()));
    EXPECT_TRUE(indi_position(6.0, -22.5));

    // INDI's goto, read back by our link: 10.5h, +33.75 degrees.
    set_property(server.port, gps + ".ON_COORD_SET.TRACK=Off;SLEW=On;SYNC=Off");
    set_property(server.port, gps + ".EQUATORIAL_EOD_COORD.RA=10.5;DEC=33.75");
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> hold(hand.lock);
        return !hand.state.gotos.empty();
    }));
    ASSERT_TRUE(disconnect(gps));
    ASSERT_EQ(get_nexstar_loc(1, v), 0);
    EXPECT_EQ(v[0], 0x7000);
    EXPECT_EQ(v[1], 0x1800);

    // Our goto, read by INDI's driver: 3h, +11.25 degrees.
    const uint16_t target[2] = {turn_fraction16(3 * kHourToRad), turn_fraction16(11.25 * kDegToRad)};
    ASSERT_EQ(slew_nexstar_loc(1, target), 0);
    ASSERT_TRUE(connect_serial(gps, hand.path()));
    EXPECT_TRUE(indi_position(3.0, 11.25));
    set_nexstar_flavor(0);
}

TEST_F(IndiPeers, GotoThroughTheLx200ServerMovesTheSimulator) {
    if (!start({"indi_skysafari", "indi_simulator_telescope"}))
        ORACLE_MISSING() << "no indiserver with indi_skysafari and indi_simulator_telescope";
    const int lx200_port = bridge_test::free_loopback_port();
    set_property(server.port, "SkySafari.SKYSAFARI_SETTINGS.INDISERVER_HOST=localhost;INDISERVER_PORT=" +
                                  std::to_string(server.port) +
                                  ";SKYSAFARI_PORT=" + std::to_string(lx200_port));
    ASSERT_TRUE(connect("Telescope Simulator"));
    ASSERT_TRUE(connect("SkySafari"));
    ASSERT_TRUE(eventually([&] { return bridge_test::port_answers(lx200_port); }));
    indi_tools::PtyTcpRelay relay(lx200_port);
    ASSERT_TRUE(relay.connected());
    use_device(relay.path());
    set_param_int(chart, kParamScopeType, kScopeLx200);
    set_param_int(chart, kParamReplyWait, 3);
    set_config("SCOPE_EPOCH", ""); // the mount works in the equinox of date, as the simulator does

    // The first read tells the link the server's precision (the long form).
    double here[2] = {0, 0};
    ASSERT_EQ(get_scope_loc(1, kScopeLx200, here), 0);
    const double sim_ra = number(get_property(server.port, "Telescope Simulator.EQUATORIAL_EOD_COORD.RA"));
    ASSERT_FALSE(std::isnan(sim_ra));

    // A target an hour east of the simulator's parked right ascension, near the pole, so that
    // the simulated slew is short.
    const double target[2] = {-std::fmod(sim_ra + 1.0, 24.0) * kHourToRad, 75.0 * kDegToRad};
    ASSERT_EQ(slew_scope_loc(1, kLx200Slew, target), 0);
    double of_date[2];
    scope_target_in_epoch(target, of_date);
    const double want_ra = std::fmod(-of_date[0] / kHourToRad + 48.0, 24.0), want_dec = of_date[1] / kDegToRad;
    // The server hands the simulator the target as sent: the long form carries whole
    // seconds of time and of arc, cut.
    const std::string sim = "Telescope Simulator.";
    auto sim_value = [&](const char* name) { return number(get_property(server.port, sim + name)); };
    EXPECT_TRUE(eventually([&] {
        return hours_apart(sim_value("TARGET_EOD_COORD.RA"), want_ra) < 1.0 / 3600 &&
               std::fabs(sim_value("TARGET_EOD_COORD.DEC") - want_dec) < 1.0 / 3600;
    })) << want_ra << " " << want_dec << " taken " << sim_value("TARGET_EOD_COORD.RA") << " "
        << sim_value("TARGET_EOD_COORD.DEC");
    // The simulator settles on its target to some arcseconds of its own.
    auto on_sky_arcsec = [](double ra1_h, double dec1_deg, double ra2_h, double dec2_deg) {
        const double dra = hours_apart(ra1_h, ra2_h) * 15 * std::cos(dec1_deg * kDegToRad);
        return std::hypot(dra, dec1_deg - dec2_deg) * 3600;
    };
    EXPECT_TRUE(eventually([&] {
        return on_sky_arcsec(sim_value("EQUATORIAL_EOD_COORD.RA"), sim_value("EQUATORIAL_EOD_COORD.DEC"),
                             want_ra, want_dec) < 30;
    }, 90)) << "reached " << sim_value("EQUATORIAL_EOD_COORD.RA") << " "
            << sim_value("EQUATORIAL_EOD_COORD.DEC");

    // Read back through the server as J2000.
    double back[2] = {0, 0};
    ASSERT_EQ(get_scope_loc(1, kScopeLx200, back), 0);
    EXPECT_LT(on_sky_arcsec(-back[0] / kHourToRad, back[1] / kDegToRad, -target[0] / kHourToRad, target[1] / kDegToRad), 32);
}

} // namespace
