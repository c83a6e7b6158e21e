// Engine start-up, chart creation and freeing, and engine shutdown: the one-time start-up
// that reads "startup.mar" and finds the data, the defaults of a new chart and of its drawing
// surface, the chart size, the TLE file, the asteroid counts, and the fixed orders in which a
// chart and the engine are torn down. The engine-wide state it fills is in engine/core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine_state.h"

struct ChartState;
struct DrawSurface;

// 0; -1 "startup.mar" cannot be opened; -2 "asteroid\cometg.dat" found nowhere.
int engine_startup();
// What the last start-up that failed could not find: the program path of the file and the
// folders (real paths) it was looked for in. Empty after a start-up that succeeded.
struct StartupMiss {
    std::string file;
    std::vector<std::string> folders;
};
const StartupMiss& startup_miss();
// Frees the chart lists: eclipse elements and caption lines (also before a settings file is read).
void free_chart_lists(ChartState* chart);
// Width and height in pixels into the chart, its surface and its projection; 0.
int set_chart_size(ChartState* chart, int width, int height);
// Stores a copy of the name (trailing blanks cut) and deletes "cache\temp.3le".
void set_tle_file(ChartState* chart, const char* name);
// Reads the asteroid counts; the result of rebuild_asteroid_files, -1 without count files.
int count_asteroids(ChartState* chart);
// Converts the MPCORB set when the chart uses one; 0, or -1 for a set without a valid date.
int rebuild_asteroid_files(ChartState* chart);
// Edition number that follows from the numbered count.
int edition_for_numbered(long numbered);

// Chart API entry points of this file's operations: a chart in the first free slot (its
// number; -2 no slot free, -1 the set-up failed), freeing a slot's chart, the engine's
// shutdown, and the chart size.
int api_create_chart();
void api_free_chart(int slot);
int api_shutdown();
int api_set_chart_size(int slot, int width, int height);
