// Binding of the telescope bridge library.
#include "telescope/bridge_binding.h"

#include <cmath>
#include <cstdint>

#include "engine/core/debug_log.h"
#include "platform/dynlib.h"
#include "platform/ui.h"
#include "scopebridge/scopebridge_exports.h"
#include "ephemkit/constants.h"

static int bridge_init_drivers();

static int bridge_init_scope(int* status);

static void* bridge_module(bool free_it = false);

namespace {

void* g_module = nullptr;
bool g_drivers_ready = false; // survives unloads: the library's drivers are process-wide
bool g_scope_ready = false;
std::string g_library_path;

constexpr int kExportCount =
    static_cast<int>(sizeof kScopeBridgeExports / sizeof kScopeBridgeExports[0]);

template <typename Fn>
Fn entry(int ordinal) {
    void* module = bridge_module();
    if (!module) return nullptr;
    static_assert(sizeof(ScopeBridgeExport) == sizeof(DynlibExport));
    return reinterpret_cast<Fn>(dynlib_symbol(
        module, reinterpret_cast<const DynlibExport*>(kScopeBridgeExports), kExportCount, ordinal));
}

// The library's messages come up as our own message boxes.
void show_bridge_message(const char* text, const char* caption, void*) {
    show_message_box(text ? text : "", caption && caption[0] ? caption : "PORLA", MB_ICON_ERROR);
}

// The library's debug lines (the INDI client library's own output) go to our debug log.
void log_bridge_line(const char* line, void*) {
    if (line) debug_log("%s", line);
}

// Runs a call into the library; anything it raises is a failure, never ours to propagate.
template <typename F>
bool guarded(F&& call) {
    try {
        call();
        return true;
    } catch (...) {
        return false;
    }
}

bool ready() {
    if (bridge_init_drivers() != 0) return false;
    int status = -1;
    return bridge_init_scope(&status) == 0 && status == 0;
}

} // namespace

void set_bridge_library_path(const std::string& absolute_path) { g_library_path = absolute_path; }

std::string bridge_library_path() {
    return g_library_path.empty() ? dynlib_installed_path("libscopebridge.so") : g_library_path;
}

// The cached module, loading it on first use; with `free_it` the library is freed instead
// and null returned.
static void* bridge_module(bool free_it) {
    if (free_it) {
        dynlib_close(g_module);
        g_module = nullptr;
        return nullptr;
    }
    if (!g_module) {
        g_module = dynlib_open(bridge_library_path().c_str());
        if (g_module) {
            auto set_handler = reinterpret_cast<SetBridgeMessageHandlerFn>(dynlib_symbol(
                g_module, reinterpret_cast<const DynlibExport*>(kScopeBridgeExports),
                kExportCount, 24));
            if (set_handler) set_handler(show_bridge_message, nullptr);
            auto set_log = reinterpret_cast<SetBridgeLogHandlerFn>(dynlib_symbol(
                g_module, reinterpret_cast<const DynlibExport*>(kScopeBridgeExports),
                kExportCount, 25));
            if (set_log) set_log(log_bridge_line, nullptr);
        }
    }
    return g_module;
}

// 0 done now or earlier, -1 InitDrivers refused, -2 no library.
static int bridge_init_drivers() {
    if (g_drivers_ready) return 0;
    if (!bridge_module()) return -2;
    auto fn = entry<InitDriversFn>(1);
    int result = 0;
    if (!fn || !guarded([&] { result = fn(); })) return -1;
    g_drivers_ready = result != 0;
    return g_drivers_ready ? 0 : -1;
}

// 0 when the scope is initialised (now or earlier), else InitScope's result (-1).
static int bridge_init_scope(int* status) {
    if (status) *status = 0;
    if (g_scope_ready) return 0;
    auto fn = entry<InitScopeFn>(3);
    int result = -1;
    if (!fn || !guarded([&] { result = fn(); })) {
        if (status) *status = -1;
        return -1;
    }
    g_scope_ready = result == 0;
    return result;
}

double bridge_get_double(int ordinal, int* status) {
    *status = -1;
    if (!bridge_module() || !ready()) return 0.0;
    auto fn = entry<double (*)()>(ordinal);
    double value = 0.0;
    if (!fn || !guarded([&] { value = fn(); }) || !std::isfinite(value)) return 0.0;
    *status = 0;
    return value;
}

double bridge_hours(double minus_ra) {
    double h = std::fmod(minus_ra * (-12.0 / kPi), 24.0);
    return h < 0 ? h + 24.0 : h;
}

void bridge_slew_scope(const double position[2], int* status) {
    *status = -1;
    if (!bridge_module() || !ready()) return;
    auto fn = entry<SlewScopeFn>(6);
    // The slew is made once SlewScope returns: a mount that refuses it answers non-zero, and
    // the library has already told the user why, so the status is 0 either way. Only a call
    // that could not be made or that raised the library's error fails.
    if (!fn || !guarded([&] { fn(bridge_hours(position[0]), position[1] * 180.0 / kPi); })) return;
    *status = 0;
}

int bridge_sync_scope(const double position[2]) {
    if (!bridge_module() || !ready()) return -2;
    auto fn = entry<SyncScopeFn>(8);
    std::int16_t result = -2;
    if (!fn || !guarded([&] { result = fn(bridge_hours(position[0]), position[1] * 180.0 / kPi); }))
        return -2;
    return result;
}

int configure_scope_bridge() {
    if (bridge_init_drivers() != 0) return -1;
    auto fn = entry<ConfigScopeFn>(2);
    if (!fn || !guarded([&] { fn(); })) return -1;
    int status = 0;
    return bridge_init_scope(&status) == 0 && status == 0 ? 0 : -1;
}

void reset_bridge_binding() {
    bridge_module(true);
    g_drivers_ready = false;
    g_scope_ready = false;
}

void unload_scope_bridge() {
    if (!g_scope_ready) return;
    if (auto fn = entry<TermScopeFn>(22)) guarded([&] { fn(); });
    bridge_module(true);
    g_scope_ready = false;
}
