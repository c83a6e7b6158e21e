// Chart-settings files (".mar"): a text file of numbered lines that holds the whole state of
// a chart (view, time, place, display switches and colours, telescope settings, eclipse
// elements). "startup.mar", the user's named charts and the back-history files
// "cache\prev%d" are all written and read here. One table of lines gives each line's number,
// key word and values (chart_settings_lines.cpp); the writer emits the lines in its order and
// layout (chart_settings_write.cpp); the reader makes two passes and converts the files of
// older versions (chart_settings_read.cpp).
//
// Conventions: angles are degrees in the file and radians in the chart; site longitudes
// stay negated (west positive) in both; colour words are six hex digits with red in the low
// byte, as in the chart.
#pragma once

#include <cstdio>

#include <string>
#include <vector>

#include "engine/core/engine_state.h"

struct ChartState;

// The version the writer puts on line 998; files without that line count as version 0.
constexpr int kChartSettingsVersion = 702;
// Longest line the reader keeps (after trailing blanks are cut); the rest of a longer line
// is skipped.
constexpr int kSettingsLineMax = 449;
// Number of eclipse-element doubles: eight cubics of four coefficients, then t0.
constexpr int kEclipseElementDoubles = 33;

// Writes the chart to the file (".mar" added to a name without one), line 999 only when a
// chart name is given. The file is written whole to a scratch file next to it, flushed and
// checked, then renamed over the old one: a failed write leaves the old file as it was.
// 0, or 1 when the file cannot be created or written.
int write_chart_settings(ChartState* chart, const char* file_name, const char* chart_name);

// Reads a settings file into the chart (user folder first, ".mar" added to a name without
// one). 0 when the file was read; -1 when it is missing, or holds no settings line at all
// (empty, binary or foreign), and then the chart is unchanged.
int read_chart_settings(ChartState* chart, const char* file_name);

// What a read did besides its result: the version it saw and the lines it skipped or could
// read only in part (malformed numbers, values out of range, unknown numbers, junk). Each
// skipped line is also written to the debug log.
struct ChartSettingsReport {
    int version = 0;
    int lines_read = 0;             // numbered lines acted on
    std::vector<int> partial_lines; // numbers of lines whose values stopped early
    std::vector<int> unknown_lines; // numbers the reader does not know (ignored)
    int junk_lines = 0;             // lines without a leading number or 'a'
    int refused_link_commands = 0;  // link commands of 'a' lines that were not run
};
int read_chart_settings_report(ChartState* chart, const char* file_name,
                               ChartSettingsReport* report);

// The same read from an open stream (closed here) of the settings file named `file_name`
// (the name the reader's messages and link commands give).
int read_chart_settings_stream(ChartState* chart, FILE* stream, const char* file_name,
                               ChartSettingsReport* report);

// The whole file text the writer produces (what write_chart_settings puts into the file).
// A line of the table whose values hold the same bytes as when it was last written is
// taken as that text again.
std::string format_chart_settings(ChartState* chart, const char* chart_name);
// Whether those kept line texts are used (on unless a test compares with fresh ones).
void set_settings_line_reuse(bool on);

// The file name the writer and reader use: the name as given when its last path part has a
// '.', else the name followed by ".mar".
std::string chart_settings_file_name(const char* file_name);

// The name of back-history file n: "cache\prev<n>.mar".
std::string back_history_file_name(int n);

// Engine start-up calls this: the next file read takes the engine-wide values of line 59.
void note_engine_started_for_settings();

// The engine-wide values that settings lines carry (SettingsEngineValues) are in
// engine/core/engine_state.h.
