// The bridge binding against the built libscopebridge.so driving indiserver with
// indi_simulator_telescope: a J2000 target goes to the mount precessed to the date (checked
// against ERFA), positions come back as J2000, and a missing library fails cleanly.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include <erfa.h>

#include <cmath>
#include <dlfcn.h>
#include <cstdlib>

#include "platform/registry.h"
#include "scopebridge/tests/sim_server.h"
#include "telescope/bridge_binding.h"
#include "telescope/scope_location.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"

namespace {

// ERFA's IAU 2006 precession (frame bias left out) of a J2000 position to the epoch year.
void erfa_precess(double ra, double dec, double year, double* ra_out, double* dec_out) {
    double rb[3][3], rp[3][3], rbp[3][3], v[3], w[3];
    eraBp06(2451545.0, (year - 2000.0) * 365.25, rb, rp, rbp);
    eraS2c(ra, dec, v);
    eraRxp(rp, v, w);
    eraC2s(w, ra_out, dec_out);
    *ra_out = eraAnp(*ra_out);
}

double angle_apart(double a, double b) { return std::fabs(std::remainder(a - b, 2 * kPi)); }

class BridgeBinding : public ScopeTest {
  protected:
    static bridge_test::SimServer& server() {
        static bridge_test::SimServer s;
        return s;
    }
    static inline bool skip_ = false;
    static void SetUpTestSuite() {
        if (!server().start()) {
            server().stop();
            skip_ = true;
        }
    }
    static void TearDownTestSuite() {
        unload_scope_bridge();
        server().stop();
    }
    void SetUp() override {
        ScopeTest::SetUp();
        if (skip_) ORACLE_MISSING() << "no indiserver with indi_simulator_telescope";
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        const std::string id = "indi://127.0.0.1:" + std::to_string(server().port) +
                               "/Telescope Simulator";
        ASSERT_EQ(registry_write_string("Software\\Orvana\\Kelvane Telescope Plugin",
                                        "ASCOM Driver ID", id),
                  RegistryStatus::ok);
        set_bridge_library_path(SCOPEBRIDGE_LIBRARY);
        set_config("SCOPE_EPOCH", "");
    }
    void TearDown() override {
        set_bridge_library_path("");
        ScopeTest::TearDown();
    }
};

TEST_F(BridgeBinding, TargetsArriveOfDateAndReadBackAsJ2000) {
    const double ra = 5.5 * kHourToRad, dec = 22.0 * kDegToRad;
    const double target[2] = {-ra, dec};
    const double year = scope_epoch().year;
    double ra_date, dec_date;
    erfa_precess(ra, dec, year, &ra_date, &dec_date);

    // A sync puts the simulator exactly where the target of date is.
    slew_scope_loc(0, kBridgeSync, target);
    int s1 = -1, s2 = -1;
    const double hours = bridge_get_double(4, &s1), degrees = bridge_get_double(5, &s2);
    ASSERT_EQ(s1, 0);
    ASSERT_EQ(s2, 0);
    EXPECT_LT(angle_apart(hours * kHourToRad, ra_date), 15 * kArcsecToRad);
    EXPECT_NEAR(degrees * kDegToRad, dec_date, 1 * kArcsecToRad);
    double p[2];
    ASSERT_EQ(get_scope_loc(0, 5, p), 0);
    EXPECT_LT(angle_apart(-p[0], ra), 15 * kArcsecToRad);
    EXPECT_NEAR(p[1], dec, 1 * kArcsecToRad);

    // A slew a little way off ends at its target.
    const double goal[2] = {-(5.6 * kHourToRad), 22.5 * kDegToRad};
    ASSERT_EQ(slew_scope_loc(0, kBridgeSlew, goal), 0);
    bool arrived = false;
    for (int i = 0; i < 300 && !arrived; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        arrived = get_scope_loc(0, 5, p) == 0 && angle_apart(p[0], goal[0]) < 20 * kArcsecToRad &&
                  std::fabs(p[1] - goal[1]) < 5 * kArcsecToRad;
    }
    EXPECT_TRUE(arrived);

    // After an unload the next read loads the library again and reconnects. The library
    // stays mapped: Qt's type registry, which outlives the unload, points into it.
    unload_scope_bridge();
    void* kept = dlopen(SCOPEBRIDGE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(kept, nullptr);
    if (kept) dlclose(kept);
    EXPECT_EQ(get_scope_loc(0, 5, p), 0);
}

TEST_F(BridgeBinding, AMissingLibraryFailsEveryOperation) {
    unload_scope_bridge();
    set_bridge_library_path((folder / "libscopebridge.so").string());
    double p[2] = {1, 1};
    EXPECT_EQ(get_scope_loc(0, 5, p), -1);
    EXPECT_EQ(p[0], 1.0);
    const double target[2] = {-1.0, 0.2};
    EXPECT_EQ(slew_scope_loc(0, kBridgeSlew, target), -1);
    EXPECT_EQ(bridge_sync_scope(target), -2);
    EXPECT_EQ(configure_scope_bridge(), -1);
    EXPECT_DOUBLE_EQ(bridge_hours(-kPi / 2), 6.0);
    EXPECT_DOUBLE_EQ(bridge_hours(kPi / 2), 18.0);
}

} // namespace
