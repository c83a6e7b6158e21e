// The one engine-wide state record.
#include "engine/core/engine_state.h"

#include "engine/core/kept_state.h"

EngineState engine_state = {};

SettingsEngineValues& settings_engine_values() {
    static SettingsEngineValues values;
    return values;
}

// The language, the time format, the comet checksum and the asteroid counts are read again
// from "startup.mar" and the data files at the next start, and the values of settings lines
// are the defaults until a settings file is read.
namespace {
const KeptState kept_state("engine state", KeptState::Roots, [] {
    engine_state = EngineState{};
    settings_engine_values() = SettingsEngineValues{};
});
} // namespace
