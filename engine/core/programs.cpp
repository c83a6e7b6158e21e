// Outside programs: the command line is split into argv by the Windows quoting rules and
// started through platform/process, never through a shell.
#include "engine/core/programs.h"

#include <cstdio>

#include "platform/paths.h"
#include "platform/process.h"

int run_program(const char* command_line, int flags) {
    SpawnOptions options;
    options.wait = (flags & RUN_WAIT) != 0;
    // Programs run in the working folder, where the program folder's files are kept.
    options.folder = working_folder().string();
    // Minimised or hidden windows have no counterpart for a child without a window of ours;
    // the desktop decides how the program shows itself.
    SpawnResult r = command_line && *command_line ? spawn_command_line(command_line, options)
                                                  : SpawnResult{-1, 2, -1};
    if (r.status == 0) return 0;
    if (FILE* f = open_path("debug.dat", "a")) {
        std::fprintf(f, "'%s' failed on error %d\n", command_line ? command_line : "", r.error);
        std::fclose(f);
    }
    return -1;
}
