// The LX200 position read and goto against a mount simulator on a pseudo-terminal, and the
// reply cases a real serial line produces.
#include <gtest/gtest.h>
#include <erfa.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "telescope/lx200_text.h"
#include "telescope/scope_location.h"
#include "telescope/tests/lx200_simulator.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"

namespace {

class Lx200Mount : public ScopeTest {
  protected:
    Lx200Simulator sim;
    void SetUp() override {
        ScopeTest::SetUp();
        use_device(sim.path());
    }
    Lx200State state() {
        std::lock_guard<std::mutex> hold(sim.lock);
        return sim.state;
    }
    template <typename F>
    void change(F f) {
        std::lock_guard<std::mutex> hold(sim.lock);
        f(sim.state);
    }
};

TEST_F(Lx200Mount, ReadsThePositionInTheShortAndTheLongForm) {
    change([](Lx200State& s) {
        s.ra_hours = 5 + 30 / 60.0 + 15 / 3600.0;
        s.dec_deg = -(20 + 10 / 60.0 + 30 / 3600.0);
    });
    double p[2];
    ASSERT_EQ(get_scope_loc(1, 0, p), 0);
    EXPECT_NEAR(p[0], -(5 + 30.3 / 60.0) * kHourToRad, 1e-9); // HH:MM.T: 15 s shows as .2 or .3
    EXPECT_NEAR(p[1], -(20 + 11 / 60.0) * kDegToRad, 1e-9);
    EXPECT_EQ(lx200_precision(), 0);

    change([](Lx200State& s) { s.long_form = true; });
    ASSERT_EQ(get_scope_loc(1, 0, p), 0);
    EXPECT_NEAR(p[0], -(5 + 30 / 60.0 + 15 / 3600.0) * kHourToRad, 1e-9);
    EXPECT_NEAR(p[1], -(20 + 10 / 60.0 + 30 / 3600.0) * kDegToRad, 1e-9);
    EXPECT_EQ(lx200_precision(), 1);
    // The replies came to ":GD#" and ":GR#", in that order.
    const std::vector<std::string> c = state().commands;
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[c.size() - 2], ":GD#");
    EXPECT_EQ(c.back(), ":GR#");
}

TEST_F(Lx200Mount, NoPortAndAMissingDevice) {
    double p[2];
    EXPECT_EQ(get_scope_loc(0, 0, p), -1);
    EXPECT_EQ(slew_scope_loc(0, kLx200Slew, p), -1);
    use_device((folder / "no-such-tty").string());
    EXPECT_EQ(get_scope_loc(1, 0, p), 557);
    const double target[2] = {-1.0, 0.5};
    EXPECT_EQ(slew_scope_loc(1, kLx200Slew, target), 557);
}

// A J2000 target goes to the mount in the telescope's epoch: the simulator ends where ERFA's
// IAU 2006 precession puts the target, within the long form's one second.
TEST_F(Lx200Mount, GotoPrecessesTheTargetAndMovesTheMount) {
    set_config("SCOPE_EPOCH", "2025");
    change([](Lx200State& s) { s.long_form = true; });
    set_lx200_precision(1);
    const double ra = 10.0 * kHourToRad, dec = 20.0 * kDegToRad;
    const double target[2] = {-ra, dec};
    ASSERT_EQ(slew_scope_loc(1, kLx200Slew, target), 0);

    double rb[3][3], rp[3][3], rbp[3][3], v[3], w[3];
    eraBp06(2451545.0, 25 * 365.25, rb, rp, rbp);
    eraS2c(ra, dec, v);
    eraRxp(rp, v, w);
    double ra_ref, dec_ref;
    eraC2s(w, &ra_ref, &dec_ref);
    const Lx200State s = state();
    EXPECT_NEAR(s.ra_hours * kHourToRad, eraAnp(ra_ref), 15 * kArcsecToRad);
    EXPECT_NEAR(s.dec_deg * kDegToRad, dec_ref, 1 * kArcsecToRad);
    EXPECT_EQ(s.commands.back(), ":MS#");

    // Read back, the position is the J2000 target again within the same precision.
    double p[2];
    ASSERT_EQ(get_scope_loc(1, 0, p), 0);
    EXPECT_NEAR(p[0], -ra, 15 * kArcsecToRad);
    EXPECT_NEAR(p[1], dec, 1 * kArcsecToRad);
}

// An epoch that precesses every position into NaN: the mount is sent no target, and what it
// reports is not handed back as a position.
TEST_F(Lx200Mount, AnEpochThatGivesNoPositionSendsNothing) {
    change([](Lx200State& s) { s.long_form = true; });
    for (const char* epoch : {"inf", "1e300"}) {
        set_config("SCOPE_EPOCH", epoch);
        const size_t sent = state().commands.size();
        const double target[2] = {-10.0 * kHourToRad, 20.0 * kDegToRad};
        EXPECT_EQ(slew_scope_loc(1, kLx200Slew, target), -1) << epoch;
        EXPECT_EQ(slew_scope_loc(1, kLx200SetTarget, target), -1) << epoch;
        EXPECT_EQ(state().commands.size(), sent) << epoch;
        double p[2] = {7.0, 7.0};
        EXPECT_EQ(get_scope_loc(1, 0, p), -1) << epoch;
        EXPECT_EQ(p[0], 7.0) << epoch;
        EXPECT_EQ(p[1], 7.0) << epoch;
    }
}

TEST_F(Lx200Mount, RefusalsAreReportedAndTheirMessagesDoNotLinger) {
    const double low[2] = {-3.0 * kHourToRad, -30 * kDegToRad};
    const double high[2] = {-3.0 * kHourToRad, 80 * kDegToRad};
    change([](Lx200State& s) {
        s.horizon_dec = -20;
        s.upper_dec = 70;
    });
    EXPECT_EQ(slew_scope_loc(1, kLx200Slew, low), ('1' << 12) + 799);
    EXPECT_EQ(slew_scope_loc(1, kLx200Slew, high), 360);
    EXPECT_EQ(state().dec_deg, 0.0); // never moved
    // The refusal's message was read to its '#': the next read gets a clean reply.
    double p[2];
    EXPECT_EQ(get_scope_loc(1, 0, p), 0);

    change([](Lx200State& s) { s.reject_targets = true; });
    const double fine[2] = {-3.0 * kHourToRad, 10 * kDegToRad};
    EXPECT_EQ(slew_scope_loc(1, kLx200Slew, fine), ('0' << 12) + 799);
    EXPECT_NE(state().commands.back(), ":MS#"); // no slew after a rejected target

    // A readout that answers no target at all is let through.
    change([](Lx200State& s) {
        s.reject_targets = false;
        s.answer_targets = false;
    });
    EXPECT_EQ(slew_scope_loc(1, kLx200SetTarget, fine), 0);
    EXPECT_NEAR(state().target_dec, 10.0, 1.0 / 60);
}

// Raw replies of a misbehaving line, each against the position read.
TEST_F(Lx200Mount, ReplyCasesOfARealLine) {
    struct Case {
        const char* name;
        std::string dec, ra; // what the line answers to ":GD#" and ":GR#"
        int dribble_ms;
        int status;
    } cases[] = {
        {"dribbled", "+10\xdf" "30#", "02:15.5#", 15, 0},
        {"no '#'", "+10\xdf" "30", "02:15.5", 0, 562},
        {"silence", "", "", 0, 562},
        {"NUL bytes", std::string("+1\0\xdf" "30#", 7), "02:15.5#", 0, -1},
        {"garbage", "hello#", "world#", 0, -1},
        {"one reply only", "+10\xdf" "30#", "", 0, 562},
        {"more than fits", std::string(40, '7'), "02:15.5#", 0, 562},
    };
    for (const Case& c : cases) {
        PtyMount line([&c](std::string& pending) {
            std::string out;
            for (size_t at; (at = pending.find('#', 1)) != std::string::npos;) {
                const std::string command = pending.substr(0, at + 1);
                pending.erase(0, at + 1);
                if (command.find(":GD#") != std::string::npos) out += c.dec;
                if (command.find(":GR#") != std::string::npos) out += c.ra;
            }
            return out;
        });
        line.set_dribble_ms(c.dribble_ms);
        use_device(line.path());
        double p[2] = {0, 0};
        EXPECT_EQ(get_scope_loc(1, 0, p), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_NEAR(p[1], 10.5 * kDegToRad, 1e-9) << c.name;
        }
    }
}

// A line that never stops sending holds the exchange only until its deadline.
TEST_F(Lx200Mount, AFloodEndsAtTheDeadline) {
    PtyMount line([](std::string& pending) {
        pending.clear();
        return std::string();
    });
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        while (!stop) line.push(std::string(64, 'x'));
    });
    use_device(line.path());
    double p[2];
    EXPECT_NE(get_scope_loc(1, 0, p), 0);
    stop = true;
    flood.join();
}

} // namespace
