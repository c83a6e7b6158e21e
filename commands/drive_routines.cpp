// The drive's routines as the commands reach them: stand-ins that fail until the drive
// registers its own.
#include "commands/drive_routines.h"

namespace {

int no_chart(ChartState*) {
    return -1;
}
int no_file(ChartState*, const char*) {
    return -1;
}
// Fails with 1, not -1, because the settings writer reports 0 or 1.
int no_write(ChartState*, const char*, const char*) {
    return 1;
}
int no_list(ChartState*, int, int) {
    return -1;
}
void no_tle_file(ChartState*, const char*) {}

// Filled by position, so the order must follow the members of DriveRoutines.
DriveRoutines routines = {no_chart, no_chart, no_file,  no_write,
                          no_list,  no_file,  no_chart, no_tle_file};

// Skips null, which keeps every slot callable.
template <typename F> void take(F& slot, F given) {
    if (given) slot = given;
}

} // namespace

// May be called again with only some members set; the others keep their present routine.
void register_drive_routines(const DriveRoutines& given) {
    take(routines.history_back, given.history_back);
    take(routines.history_reload, given.history_reload);
    take(routines.read_chart_settings, given.read_chart_settings);
    take(routines.write_chart_settings, given.write_chart_settings);
    take(routines.list_objects_run, given.list_objects_run);
    take(routines.write_postscript, given.write_postscript);
    take(routines.count_asteroids, given.count_asteroids);
    take(routines.set_tle_file, given.set_tle_file);
}

// Refers to the live table, so a reference kept by a caller also sees later registrations.
const DriveRoutines& drive_routines() {
    return routines;
}
