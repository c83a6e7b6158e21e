// The order in which the binding calls the bridge's entry points, against stand-in libraries
// that record every call: drivers once per process, the scope once per load, TermScope before
// each unload when the library has it, and the library loaded again after an unload.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "telescope/bridge_binding.h"
#include "telescope/scope_location.h"
#include "telescope/scope_setup.h"
#include "telescope/tests/scope_fixture.h"
#include "ephemkit/constants.h"

namespace {

class BridgeCalls : public ScopeTest {
  protected:
    std::string log;

    void SetUp() override {
        ScopeTest::SetUp();
        log = (folder / "calls.txt").string();
        setenv("FAKE_BRIDGE_LOG", log.c_str(), 1);
        reset_bridge_binding();
        set_bridge_library_path(FAKE_BRIDGE);
    }
    void TearDown() override {
        reset_bridge_binding();
        set_bridge_library_path("");
        unsetenv("FAKE_BRIDGE_LOG");
        ScopeTest::TearDown();
    }
    // The ordinals called since the last look, space-separated.
    std::string calls() {
        std::ifstream in(log);
        std::string all, line;
        while (std::getline(in, line)) all += (all.empty() ? "" : " ") + line;
        in.close();
        std::remove(log.c_str());
        return all;
    }
    void read_position() {
        double p[2] = {0, 0};
        EXPECT_EQ(get_scope_loc(0, 5, p), 0);
        EXPECT_NEAR(p[0], -kPi / 2, 1e-12);
    }
    void choose(int scope_type) {
        ScopeSetupForm form = scope_setup_form(slot);
        form.type_radio = scope_type + 1;
        EXPECT_EQ(apply_scope_setup(slot, form), 0) << scope_type;
    }
    static bool loaded(const char* path) {
        void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }
};

TEST_F(BridgeCalls, FirstReadInitialisesThenReadsOnly) {
    read_position();
    EXPECT_EQ(calls(), "1 3 4 5");
    read_position();
    EXPECT_EQ(calls(), "4 5");
    const double target[2] = {-kPi / 2, 0.3};
    EXPECT_EQ(slew_scope_loc(0, kBridgeSlew, target), 0);
    EXPECT_EQ(calls(), "6");
    // A slew the library answers with a refusal was still made: its status is 0, and the
    // library has told the user why the mount did not take it.
    setenv("FAKE_BRIDGE_SLEW_ANSWER", "-1", 1);
    EXPECT_EQ(slew_scope_loc(0, kBridgeSlew, target), 0);
    unsetenv("FAKE_BRIDGE_SLEW_ANSWER");
    EXPECT_EQ(calls(), "6");
}

TEST_F(BridgeCalls, TheLibrarysDebugLinesGoToTheDebugLog) {
    set_config("DEBUG_FILENAME", "debug.txt");
    read_position();
    set_config("DEBUG_FILENAME", "");
    std::ifstream in(folder / "debug.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("  fake bridge: scope initialised\n"), std::string::npos) << text.str();
}

TEST_F(BridgeCalls, ChoosingAnotherTypeEndsTheScopeAndTheBridgeIsLoadedAgain) {
    choose(5);
    EXPECT_EQ(calls(), "1 2 3");
    read_position();
    EXPECT_EQ(calls(), "4 5");
    choose(0);
    EXPECT_EQ(calls(), "22");
    EXPECT_FALSE(loaded(FAKE_BRIDGE));
    // The drivers stay initialised across the unload; the scope does not.
    choose(5);
    EXPECT_EQ(calls(), "2 3");
    EXPECT_TRUE(loaded(FAKE_BRIDGE));
    read_position();
    EXPECT_EQ(calls(), "4 5");
}

TEST_F(BridgeCalls, ALibraryWithoutTermScopeIsFreedWithoutIt) {
    set_bridge_library_path(FAKE_BRIDGE_NOTERM);
    read_position();
    EXPECT_EQ(calls(), "1 3 4 5");
    unload_scope_bridge();
    EXPECT_EQ(calls(), "");
    EXPECT_FALSE(loaded(FAKE_BRIDGE_NOTERM));
    read_position();
    EXPECT_EQ(calls(), "3 4 5");
}

} // namespace
