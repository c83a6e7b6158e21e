// The actions that hand work to programs outside the chart engine: the catalogue downloader
// fetchsky2, the sky-survey image tools, Ghostscript for printing, the companion program
// drovik and the program vev. Each builds its program's argument list from the chart and
// starts it through platform/process: values from the chart, the settings files and the data
// files are argv items of their own and never pass through a shell.
//
// A program that cannot be started (not installed, not executable) is reported by the line
// "'%s' failed on error %d\n" appended to "debug.dat", with the command line as it would be
// typed and the platform's error number.
//
// Positions: the chart centre is stored as minus the right ascension (radians); the command
// lines carry the true right ascension in degrees (0..360) unless an entry says otherwise.
#pragma once

#include <string>
#include <vector>

struct ChartState;

// True for the action numbers handled here: 2035, 2054, 2057, 2090, 2161, 2355, 2378, 2410,
// 2411, 2457, 2458, 2550, 2791 and 2796..2895.
bool is_outside_program_action(int action);

// Runs one of those actions. `action` is the number as the dispatcher settled it (2796 for the
// download list), `called_action` the number it was called with, which picks the line of
// "text\download.txt" for the range 2796..2895. `text` is the action's writable text (at
// least 81 bytes; the image actions rewrite it). Results: 0 nothing to redraw, 1 redraw.
int run_outside_program_action(ChartState* chart, int action, int called_action, char* text);

// Image extraction (2035, 2057, 2161, 2410): 1, or 0 when the size text does not read.
int extract_survey_image(ChartState* chart, int action, char* text);
// The size text of an extraction, "WIDTH[xHEIGHT][d|\"] rest": the sizes in arc minutes
// ('d' after them degrees, '"' arc seconds), a missing or zero height taken as the width,
// and the text from the first blank on as the rest. False when no width reads, or the width
// is 0 and a zero size is not allowed.
bool read_extraction_size(const char* text, bool zero_allowed, double* width_arcmin,
                          double* height_arcmin, std::string* rest);
// Printing through Ghostscript (2090): 1 started, 0 nothing done.
int print_through_ghostscript(ChartState* chart);
// The program vev (2054) for a selected asteroid: 1 started (or tried), 0 other kinds.
int start_vev(ChartState* chart);

// ---- argument lists (the actions above start exactly these) ----
// argv[0] is the program's bare name; the starter replaces it by the program found.
// The search radius every catalogue download asks for, arc minutes: half the diagonal of the
// chart's field, at most 5400 (90 degrees).
double download_radius_arcmin(ChartState* chart);
std::vector<std::string> download_arguments(ChartState* chart, int action, int called_action);
// The ESO archive query word of action 2411 ("!ra=hh+mm+ss.s&dec=%2D...&radmax=..").
std::string eso_query_word(ChartState* chart);
// Ghostscript for device entry `ghostscript_device` of "text\gsdevice.nam"; empty when the chart has
// no device chosen (ghostscript_device below 0) or its output port is refused (a pipe).
std::vector<std::string> ghostscript_arguments(ChartState* chart);
std::vector<std::string> companion_arguments(ChartState* chart, const char* text);
// Empty unless the selected object is an asteroid.
std::vector<std::string> vev_arguments(ChartState* chart);

// ---- finding and starting programs ----
// The folder searched first for the programs this system builds (fetchsky2): the running
// program's folder (from /proc/self/exe) unless set here; an empty text restores that.
void set_companion_folder(const std::string& folder);
std::string companion_folder();
// The path of fetchsky2: beside the running program, else on PATH; empty when neither has it.
std::string find_fetchsky2();
// The path of an executable found on PATH, empty when none.
std::string find_on_path(const std::string& name);
// The argv as a command line for logs: items with blanks, tabs or quotes are quoted by the
// Windows rules, so that the splitter of platform/process gives the same items back.
std::string join_command_line(const std::vector<std::string>& argv);
// Starts argv in the working folder (argv[0] found on PATH unless it holds a '/'); waits when
// `wait` is set. 0 started (and, when waited for, ran); -1 after the failure line was
// appended to "debug.dat".
int start_program(const std::vector<std::string>& argv, bool wait);
