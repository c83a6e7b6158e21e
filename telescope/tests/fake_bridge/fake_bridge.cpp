// A stand-in for libscopebridge.so that answers every entry point the binding uses and writes
// the ordinal of each call, one a line, to the file named by FAKE_BRIDGE_LOG; InitScope hands
// the line "fake bridge: scope initialised" to the host's log handler when there is one. Built a second
// time without TermScope (FAKE_WITHOUT_TERM) for a library that lacks it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void note(int ordinal) {
    const char* log = std::getenv("FAKE_BRIDGE_LOG");
    if (!log) return;
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%d\n", ordinal);
        std::fclose(f);
    }
}

} // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int InitDrivers() { note(1); return 1; }
FAKE_EXPORT std::int16_t ConfigScope() { note(2); return 0; }
using LogHandler = void (*)(const char*, void*);
static LogHandler log_handler = nullptr;
static void* log_user = nullptr;
FAKE_EXPORT void SetBridgeLogHandler(LogHandler handler, void* user) {
    log_handler = handler;
    log_user = user;
}
FAKE_EXPORT int InitScope() {
    note(3);
    if (log_handler) log_handler("fake bridge: scope initialised\n", log_user);
    return 0;
}
FAKE_EXPORT double GetRightAscension() { note(4); return 6.0; }
FAKE_EXPORT double GetDeclination() { note(5); return 20.0; }
// FAKE_BRIDGE_SLEW_ANSWER makes SlewScope answer that value, as a mount that refuses does.
FAKE_EXPORT std::int16_t SlewScope(double, double) {
    note(6);
    const char* answer = std::getenv("FAKE_BRIDGE_SLEW_ANSWER");
    return std::int16_t(answer ? std::atoi(answer) : 0);
}
FAKE_EXPORT std::int16_t SyncScope(double, double) { note(8); return 0; }
#ifndef FAKE_WITHOUT_TERM
FAKE_EXPORT void TermScope() { note(22); }
#endif
