// Starting outside programs without a shell. A command line written the Windows way
// ("prog arg \"two words\"") is split into argv by the Windows quoting rules and started with
// posix_spawnp; nothing of it is ever interpreted by a shell. Children that are not waited
// for are reaped on later calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a command line by the rules of the Windows C runtime: blanks and tabs separate
// arguments; a double quote toggles quoting; 2n backslashes before a quote give n backslashes
// and the quote acts; 2n+1 give n backslashes and a literal quote; "" inside quotes is a quote.
std::vector<std::string> split_command_line(std::string_view command_line);

struct SpawnOptions {
    bool wait = false;       // wait until the child has ended
    std::string folder;      // working folder of the child (empty: ours)
    bool quiet = false;      // child's standard output and error go to /dev/null
};

struct SpawnResult {
    int status = 0;      // 0 started (and, when waited for, exited 0); -1 failed to start
    int error = 0;       // errno of a failed start
    int exit_code = -1;  // exit code when waited for and exited normally
};

// Starts argv[0] found on PATH (or as a path) with the given arguments.
SpawnResult spawn_program(const std::vector<std::string>& argv, const SpawnOptions& options = {});
// Splits the command line and starts it.
SpawnResult spawn_command_line(std::string_view command_line, const SpawnOptions& options = {});
// Opens a document or folder with the desktop's handler (xdg-open), not waiting.
SpawnResult open_with_desktop(const std::string& path_or_url);
// Collects every child that has ended; returns how many were collected.
int reap_children();
