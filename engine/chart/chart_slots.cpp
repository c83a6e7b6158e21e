// The chart slot table, the lifecycle entry points of the chart API, the engine's
// allocation policy and the redraw-abort test.
#include "engine/chart/chart_slots.h"

#include "engine/chart/chart_state.h"
#include "engine/drive/engine_startup.h"
#include "engine/core/heap.h"
#include "engine/chart/params.h"
#include "engine/core/time_zone.h"

ChartState* chart_slot_table[kChartSlotCount];

namespace {

// Set by the key test, cleared by a test with a null chart.
int abort_latch = 0;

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

int api_create_chart() {
    EngineAllocationScope policy;
    int slot = 0;
    while (slot < kChartSlotCount && chart_slot_table[slot])
        ++slot;
    if (slot == kChartSlotCount) return -2;

    set_heap_report(heap_report_line);
    auto* chart = static_cast<ChartState*>(TRACKED_CALLOC(sizeof(ChartState)));
    if (!chart) return -1;
    // An allocation the engine cannot have during the set-up fails the creation like any
    // other set-up failure.
    int status = -1;
    try {
        status = init_chart_state(chart);
    } catch (const std::bad_alloc&) {
        free_chart_state(chart);
        status = -1;
    }
    if (status != 0) {
        TRACKED_FREE(chart);
        return -1;
    }
    set_param_int(chart, 1, 16);
    if (chart->earth_map == 0) chart->chart_jd = clock_jd();
    chart->abort_callback = abort_requested;
    chart_slot_table[slot] = chart;
    return slot;
}

void api_free_chart(int slot) {
    ChartState* chart = chart_at(slot);
    if (!chart) return;
    if (check_heap_counts() != 0) report_blocks();
    free_chart_state(chart);
    if (check_heap_counts() != 0) report_blocks();
    TRACKED_FREE(chart);
    chart_slot_table[slot] = nullptr;
}

int api_shutdown() {
    return engine_shutdown(nullptr);
}
