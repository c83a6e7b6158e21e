// Back-history reads: the chart states the redraw driver stores as "cache\prev<n>".
#include "drive/back_history.h"

#include <cstdio>
#include <string>

#include "drive/chart_settings.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/zoom.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "engine/core/kept_state.h"

namespace {

int history_counter = 0;

int read_history_file(ChartState* chart, int n) {
    if (n < 0) return -1; // nothing was stored before the first state
    char name[32];
    std::snprintf(name, sizeof name, "cache\\prev%d", n);
    return read_chart_settings(chart, name);
}

} // namespace

int back_history_counter() { return history_counter; }
void set_back_history_counter(int counter) { history_counter = counter < 0 ? 0 : counter; }

void store_back_history_state(ChartState* chart, int own_faint_limit_x10) {
    // The state goes to "cache\prev<n>" with the ".mar" that the chart-settings writer
    // gives a name without one; the 40th before it is the one that holds a state then,
    // and the only name of it ever written. A state that could not be written (a full disc)
    // is said once and removes nothing: the forty before it stay, and the next redraw tries
    // the same number again.
    char line[32];
    std::snprintf(line, sizeof line, "prev%d", history_counter);
    chart->faint_limit_x10 = own_faint_limit_x10;
    const std::string name = back_history_file_name(history_counter);
    const bool stored = write_chart_settings(chart, name.c_str(), line) == 0;
    chart->faint_limit_x10 = drawn_faint_limit_x10(chart);
    if (!stored) {
        report_write_failure(name.c_str(), rewrite_error());
        return;
    }
    if (history_counter >= 40) remove_path(back_history_file_name(history_counter - 40));
    ++history_counter;
}

int history_back(ChartState* chart) {
    const int counter = back_history_counter();
    const int result = read_history_file(chart, counter - 2);
    if (result == 0) set_back_history_counter(counter - 2);
    return result;
}

int history_reload(ChartState* chart) {
    return read_history_file(chart, back_history_counter());
}

// The back-history counts from 0 again (its files went with the cache folder).
namespace {
const KeptState kept_state("back-history counter", KeptState::Memory, [] { set_back_history_counter(0); });
} // namespace
