// The library as porla8 sees it: loaded with dlopen, entry points bound by ordinal, the
// registry stand-in pointed at a scratch config folder, messages recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "platform/registry.h"
#include "scopebridge/check/bridge_loader.h"
#include "scopebridge/tests/sim_server.h"

namespace bridge_test {

struct Bridge {
    InitDriversFn InitDrivers;
    ConfigScopeFn ConfigScope;
    InitScopeFn InitScope;
    GetRightAscensionFn GetRightAscension;
    GetDeclinationFn GetDeclination;
    SlewScopeFn SlewScope;
    IsSlewingFn IsSlewing;
    SyncScopeFn SyncScope;
    GetLatitudeFn GetLatitude;
    GetLongitudeFn GetLongitude;
    GetJulianDateFn GetJulianDate;
    SetLatitudeFn SetLatitude;
    SetLongitudeFn SetLongitude;
    AbortSlewFn AbortSlew;
    GetAltitudeFn GetAltitude;
    GetAzimuthFn GetAzimuth;
    GetCanSlewFn GetCanSlew;
    GetCanSlewAsyncFn GetCanSlewAsync;
    GetCanSyncFn GetCanSync;
    GetNameFn GetName;
    TermScopeFn TermScope;
    GetLastBridgeErrorFn GetLastBridgeError;
    SetBridgeMessageHandlerFn SetBridgeMessageHandler;
    SetBridgeLogHandlerFn SetBridgeLogHandler;
};

inline const char* kKey = "Software\\Orvana\\Kelvane Telescope Plugin";
inline const char* kValue = "ASCOM Driver ID";

class BridgeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(library().load(SCOPEBRIDGE_LIBRARY)) << library().error;
        Bridge& b = bridge();
        const BridgeLibrary& l = library();
        b.InitDrivers = l.at<InitDriversFn>(1);
        b.ConfigScope = l.at<ConfigScopeFn>(2);
        b.InitScope = l.at<InitScopeFn>(3);
        b.GetRightAscension = l.at<GetRightAscensionFn>(4);
        b.GetDeclination = l.at<GetDeclinationFn>(5);
        b.SlewScope = l.at<SlewScopeFn>(6);
        b.IsSlewing = l.at<IsSlewingFn>(7);
        b.SyncScope = l.at<SyncScopeFn>(8);
        b.GetLatitude = l.at<GetLatitudeFn>(9);
        b.GetLongitude = l.at<GetLongitudeFn>(10);
        b.GetJulianDate = l.at<GetJulianDateFn>(11);
        b.SetLatitude = l.at<SetLatitudeFn>(12);
        b.SetLongitude = l.at<SetLongitudeFn>(13);
        b.AbortSlew = l.at<AbortSlewFn>(14);
        b.GetAltitude = l.at<GetAltitudeFn>(15);
        b.GetAzimuth = l.at<GetAzimuthFn>(16);
        b.GetCanSlew = l.at<GetCanSlewFn>(17);
        b.GetCanSlewAsync = l.at<GetCanSlewAsyncFn>(18);
        b.GetCanSync = l.at<GetCanSyncFn>(19);
        b.GetName = l.at<GetNameFn>(21);
        b.TermScope = l.at<TermScopeFn>(22);
        b.GetLastBridgeError = l.at<GetLastBridgeErrorFn>(23);
        b.SetBridgeMessageHandler = l.at<SetBridgeMessageHandlerFn>(24);
        b.SetBridgeLogHandler = l.at<SetBridgeLogHandlerFn>(25);
    }
    static void TearDownTestSuite() {
        if (bridge().TermScope) bridge().TermScope();
        library().unload();
    }
    void SetUp() override {
        char pattern[] = "/tmp/scopebridge_cfg.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        config_ = pattern;
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        b.SetBridgeMessageHandler(&MessageLog::handler, &messages_);
        ASSERT_EQ(b.InitDrivers(), 1);
    }
    void TearDown() override {
        b.TermScope();
        b.SetBridgeMessageHandler(nullptr, nullptr);
        b.SetBridgeLogHandler(nullptr, nullptr);
        std::filesystem::remove_all(config_);
    }
    static void choose(const std::string& id) {
        ASSERT_EQ(registry_write_string(kKey, kValue, id), RegistryStatus::ok);
    }
    static double seconds_since(std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
    static BridgeLibrary& library() {
        static BridgeLibrary l;
        return l;
    }
    static Bridge& bridge() {
        static Bridge b;
        return b;
    }

    Bridge& b = bridge();
    MessageLog messages_;
    std::filesystem::path config_;
};

} // namespace bridge_test
