// Telescope exchanges: an LX200 position read over a pseudo-terminal with a simulator of the
// mount, a dead mount that answers nothing (its real time is the reply wait; its CPU time
// shows that the wait sleeps), and a position read through the bridge library from an INDI
// telescope simulator.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "scopebridge/tests/sim_server.h"
#include "telescope/bridge_binding.h"
#include "telescope/scope_location.h"
#include "telescope/tests/lx200_simulator.h"
#include "engine/chart/param_numbers.h"

namespace {

int prepare_chart(const std::string& device, int reply_wait_s) {
    auto folder = std::filesystem::temp_directory_path() / "porla_bench_telescope";
    std::filesystem::create_directories(folder);
    set_working_folder(folder);
    set_data_roots("@");
    release_config_store();
    set_config("COM1", device.c_str());
    set_config("SCOPE_EPOCH", "2000");
    const int slot = chart_at(0) ? 0 : api_create_chart();
    ChartState* chart = chart_at(slot);
    set_param_int(chart, kParamComPort, 1);
    set_param_int(chart, kParamReplyWait, reply_wait_s);
    set_param_int(chart, kParamCommandDelay, 0);
    return slot;
}

void BM_Lx200PositionRead(benchmark::State& state) {
    Lx200Simulator sim;
    prepare_chart(sim.path(), 2);
    double p[2];
    for (auto _ : state) {
        if (get_scope_loc(1, 0, p) != 0) state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_Lx200PositionRead)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DeadMountTimeout(benchmark::State& state) {
    PtyMount dead([](std::string& pending) {
        pending.clear();
        return std::string();
    });
    prepare_chart(dead.path(), 1);
    double p[2];
    for (auto _ : state) benchmark::DoNotOptimize(get_scope_loc(1, 0, p));
}
BENCHMARK(BM_DeadMountTimeout)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BridgePositionRead(benchmark::State& state) {
    bridge_test::SimServer server;
    if (!server.start()) {
        state.SkipWithError("indiserver or indi_simulator_telescope is not installed");
        return;
    }
    prepare_chart("/dev/null", 1);
    const std::string config = (std::filesystem::temp_directory_path() / "porla_bench_telescope").string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    registry_write_string("Software\\Orvana\\Kelvane Telescope Plugin", "ASCOM Driver ID",
                          "indi://127.0.0.1:" + std::to_string(server.port) + "/Telescope Simulator");
    set_bridge_library_path(SCOPEBRIDGE_LIBRARY);
    double p[2];
    if (get_scope_loc(0, 5, p) != 0) state.SkipWithError("bridge read failed");
    for (auto _ : state) benchmark::DoNotOptimize(get_scope_loc(0, 5, p));
    unload_scope_bridge();
    server.stop();
}
BENCHMARK(BM_BridgePositionRead)->Unit(benchmark::kMicrosecond);

} // namespace
