// Going back through the last chart states. Each screen redraw stores the chart as the
// chart-settings file "cache\prev<n>" with the engine's back-history counter and raises the
// counter; the last 40 states stay on disc, and going back reads a stored state again.
#pragma once

struct ChartState;

// The engine-wide back-history counter: the number of the next "cache\prev%d" file.
int back_history_counter();
void set_back_history_counter(int counter);

// Stores the chart as "cache\prev<counter>" with its own faint limit (tenths of a
// magnitude; the redraw draws with the one the catalogues reach), deletes the state 40
// before it and raises the counter.
void store_back_history_state(ChartState* chart, int own_faint_limit_x10);

// Reads the state stored before the current one ("cache\prev<counter - 2>"); when it loads
// (result 0) the counter is lowered by 2, so the redraw that follows stores it again under
// that number. Returns the chart-settings reader's result.
int history_back(ChartState* chart);
// Reads "cache\prev<counter>" and leaves the counter as it is. Returns the reader's result.
int history_reload(ChartState* chart);
