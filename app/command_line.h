// porla8's command line: options "-letter value" read one at a time, and the start-up acts
// of -a (a command with an optional text), -m (a chart-settings file), -o (go to an object)
// and -t (set the chart time).
#pragma once

#include <functional>

constexpr int kOptionBufferSize = 200; // letter, value and terminator

// Finds the next '-' at or after `text`, puts the letter after it followed by its value into
// `out` (kOptionBufferSize bytes) and returns the position after the value; null when no
// option is left. The value starts after the blanks that follow the letter and runs to the
// end of the text or to a blank directly followed by '-'; its trailing blanks are cut.
const char* next_option(const char* text, char* out);

// What the options act on (the chart API by default; tests record the calls).
struct CommandLineTargets {
    std::function<int(int slot, int action, const char* text)> do_action;
    std::function<int(int slot, const char* file)> load_settings;
    std::function<void(int slot, double jd)> set_chart_time;
};
CommandLineTargets chart_api_targets();

// Acts on every option in the order they stand. `remembered_jd` is the chart time of the
// start-up settings, which "-t" with no value puts back.
void run_command_line(int slot, const char* text, double remembered_jd,
                      const CommandLineTargets& targets = chart_api_targets());
