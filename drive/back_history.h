// Going back through the last chart states. Each screen redraw stores the chart as the
// chart-settings file "cache\prev<n>" with the engine's back-history counter (drive/redraw.h)
// and raises the counter; these two read a stored state back.
#pragma once

struct ChartState;

// Reads the state stored before the current one ("cache\prev<counter - 2>"); when it loads
// (result 0) the counter is lowered by 2, so the redraw that follows stores it again under
// that number. Returns the chart-settings reader's result.
int history_back(ChartState* chart);
// Reads "cache\prev<counter>" and leaves the counter as it is. Returns the reader's result.
int history_reload(ChartState* chart);
