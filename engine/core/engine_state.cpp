// The one engine-wide state record.
#include "engine/core/engine_state.h"

EngineState engine_state = {};
