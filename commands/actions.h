// The action dispatcher: do_action runs one numbered chart action (a menu item, toolbar
// button, hotkey, help link, command-line 'a' option or macro line) on a chart, and the small
// helpers that only these actions use: date and time stepping, the animation step,
// time-zone abbreviations and the second zone, place lookup by name, display-interval
// adjustment and the catalogue error report.
//
// Results of every action: 0 nothing to redraw, 1 redraw, above 1 the number of a text the
// shell shows as a message, negative: the action could not run in the chart's present state.
#pragma once

struct ChartState;

// The text argument of do_action is writable and holds at least this many bytes (the macro
// family reads its lines into it and some actions rewrite it).
constexpr int kActionTextSize = 81;
// Macros that call macros stop at this depth (a macro that reaches itself again).
constexpr int kMacroDepthLimit = 16;

// Runs action `action` on the chart with its text argument (writable, kActionTextSize bytes
// at least; null counts as empty).
int do_action(ChartState* chart, int action, char* text);

// True for the actions that reach beyond the chart: they start a program or a download,
// delete files, write a file at a path their text names, or change the configuration. Link
// commands from a loaded chart-settings file (which may come from anywhere) should not run
// these.
bool action_leaves_chart(int action);

// Steps or rounds chart_jd in the chart's zone and calendar for actions 2552..2593.
void step_date_time(ChartState* chart, int action);

// Moves (2401, 2402), narrows (2403) or widens (2404) the integer range low..high inside
// 0..65535. 1 for those numbers, else 0 and nothing changes.
int adjust_interval(int* low, int* high, int action);

// Appends the selected object's catalogue number and position with the text to
// "errata.dat". 1 written, 0 the object is of no reportable kind (or the file fails).
int append_error_report(ChartState* chart, const char* text);

// Exchanges the chart's time zone (code, name, time format) with its second zone; returns
// the previous time format.
int swap_time_zones(ChartState* chart);

// Hours east of UT of the zone abbreviation ending the text (cut off the text when found),
// or -9999 when the text ends in no known abbreviation ("timezone.nam").
double zone_abbreviation_hours(char* text);
