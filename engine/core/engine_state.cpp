// The one engine-wide state record.
#include "engine/core/engine_state.h"

EngineState engine_state = {};

SettingsEngineValues& settings_engine_values() {
    static SettingsEngineValues values;
    return values;
}
