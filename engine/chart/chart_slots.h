// The table of chart slots: up to 20 charts, each a ChartState owned by its slot, created by
// api_create_chart (first free slot) and freed by api_free_chart, both of engine start-up
// (drive/engine_startup.h). Every chart API entry point takes the slot first and
// checks it here. Also the engine's allocation policy for the entry points (a new-handler
// that gives up at once) and the redraw-abort test.
#pragma once

#include <initializer_list>
#include <new>

struct ChartState;

constexpr int kChartSlotCount = 20;

// The slot table: null or the chart of the slot.
extern ChartState* chart_slot_table[kChartSlotCount];

// 0 for a slot 0..19 in use, else -1.
int check_chart_index(int slot);
// The chart of a valid slot, else null.
inline ChartState* chart_at(int slot) {
    return unsigned(slot) < unsigned(kChartSlotCount) ? chart_slot_table[slot] : nullptr;
}

// Holds the engine's new-handler for the length of an entry point and puts the caller's
// handler back on every return path.
class EngineAllocationScope {
  public:
    EngineAllocationScope();
    ~EngineAllocationScope();
    EngineAllocationScope(const EngineAllocationScope&) = delete;
    EngineAllocationScope& operator=(const EngineAllocationScope&) = delete;

  private:
    std::new_handler previous_;
};

// Runs work (returning int) under the engine's allocation policy and answers -1 when an
// allocation failed, as the chart API's entry points do; for engine code that the shell
// calls without going through the API.
template <class Work>
int guarded_by_engine_policy(Work&& work) {
    try {
        EngineAllocationScope scope;
        return work();
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
// The handler itself: an allocation that cannot be served fails at once.
void engine_new_handler();

// Redraw-abort test, every chart's abort_callback: a null chart clears the latch and answers
// 0; while the chart draws an eclipse path it answers 0; otherwise a Space or Esc key pressed
// since the last query sets the latch, which it answers until the next reset.
int abort_requested(ChartState* chart);
// The key query the test uses (tests replace it): returns the asynchronous key state with
// 0x8000 down now and 0x0001 pressed since the last query. Virtual key 0x20 Space, 0x1B Esc.
using KeyStateQuery = int (*)(int virtual_key);
KeyStateQuery set_key_state_query(KeyStateQuery query);
