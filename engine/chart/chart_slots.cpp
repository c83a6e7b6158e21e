// The chart slot table, the engine's allocation policy and the redraw-abort test.
#include "engine/chart/chart_slots.h"

#include "engine/chart/chart_state.h"
#include "engine/core/kept_state.h"

ChartState* chart_slot_table[kChartSlotCount];

namespace {

// Set by the key test, cleared by a test with a null chart.
int abort_latch = 0;
const KeptState kept_state("abort latch", KeptState::Memory, [] { abort_latch = 0; });

// Until the platform key layer lands no key reads as pressed.
int no_keys(int) {
    return 0;
}
KeyStateQuery key_state_query = no_keys;

} // namespace

int check_chart_index(int slot) {
    return chart_at(slot) ? 0 : -1;
}

void engine_new_handler() {
    throw std::bad_alloc();
}

EngineAllocationScope::EngineAllocationScope()
    : previous_(std::set_new_handler(engine_new_handler)) {}
EngineAllocationScope::~EngineAllocationScope() {
    std::set_new_handler(previous_);
}

KeyStateQuery set_key_state_query(KeyStateQuery query) {
    KeyStateQuery old = key_state_query;
    key_state_query = query ? query : no_keys;
    return old;
}

int abort_requested(ChartState* chart) {
    if (!chart) {
        abort_latch = 0;
        return 0;
    }
    if (chart->eclipse_path_active) return 0;
    for (int key : {0x20, 0x1B}) {
        int state = key_state_query(key);
        if ((state & 0x8000) && (state & 0x0001)) abort_latch = 1;
    }
    return abort_latch;
}
