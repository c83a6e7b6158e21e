// What the commands ask of the drive: loading, saving and going back through charts, the
// list pass, the PostScript page, the asteroid counts and the TLE file. The drive stands
// above the commands and runs them, so it hands these routines over at engine start-up
// (register_drive_routines) instead of the commands including it. Until then each routine
// fails as its drive counterpart does when it finds nothing to work on.
#pragma once

struct ChartState;

struct DriveRoutines {
    // The back-history: 0 when the earlier (or current) stored chart was read.
    int (*history_back)(ChartState* chart);
    int (*history_reload)(ChartState* chart);
    // The chart-settings reader (0 read, -1 missing or no settings) and writer (0 written, 1
    // not).
    int (*read_chart_settings)(ChartState* chart, const char* file_name);
    int (*write_chart_settings)(ChartState* chart, const char* file_name, const char* chart_name);
    // The list pass (0, -1 when the list file cannot be written) and the PostScript page (0,
    // -1 when the file cannot be opened).
    int (*list_objects_run)(ChartState* chart, int list_kind, int count_flag);
    int (*write_postscript)(ChartState* chart, const char* file_name);
    // The asteroid counts (0 read, else failed) and the chart's TLE file.
    int (*count_asteroids)(ChartState* chart);
    void (*set_tle_file)(ChartState* chart, const char* name);
};

// Takes the drive's routines; a null member keeps the failing stand-in.
void register_drive_routines(const DriveRoutines& routines);
// The routines in force (never null members).
const DriveRoutines& drive_routines();
