// Back-history reads: the chart states the redraw driver stores as "cache\prev<n>".
#include "drive/back_history.h"

#include <cstdio>

#include "drive/chart_settings.h"
#include "drive/redraw.h"

namespace {

int read_history_file(ChartState* chart, int n) {
    if (n < 0) return -1; // nothing was stored before the first state
    char name[32];
    std::snprintf(name, sizeof name, "cache\\prev%d", n);
    return read_chart_settings(chart, name);
}

} // namespace

int history_back(ChartState* chart) {
    const int counter = back_history_counter();
    const int result = read_history_file(chart, counter - 2);
    if (result == 0) set_back_history_counter(counter - 2);
    return result;
}

int history_reload(ChartState* chart) {
    return read_history_file(chart, back_history_counter());
}
