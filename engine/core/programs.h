// Starting outside programs from the engine, never through a shell.
#pragma once

enum RunProgramFlags : int {
    RUN_WAIT = 4,      // wait until the program has ended
    RUN_MINIMISED = 8, // show its window minimised (else hidden)
};

// Splits the command line by the Windows quoting rules and starts it; 0 or -1 (then
// "'%s' failed on error %d\n" is appended to "debug.dat").
int run_program(const char* command_line, int flags);
