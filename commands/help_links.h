// Help links: the command language of link targets in help pages and information texts
// ("^label//commands^"), its runner, the position reader of the 'gr' command and the
// sorting of a help table. Targets beginning with '!' (a command for the view) and 'c' (a
// colour) are the help window's own; everything else comes here.
//
// A command string is a list of commands separated by ';' (runs of ';' count as one); the
// first letter of each command says what it does (see run_help_link).
#pragma once

struct ChartState;

// Line number of the last link hit in the help window (the window sets it before it runs a
// link); the table-sort commands count their header lines from it.
extern int help_link_line;
// Column of the last table sort; -999 when the next sort of any column goes forward.
extern int last_sorted_column;

// Where a command string comes from. A loaded chart-settings file may come from anywhere, so
// its commands may only change the chart: 'd' (download), 'r' (run a program), 'u' (delete a
// file) and 'x' (open a document) are refused and logged.
enum HelpLinkSource : int {
    LINK_FROM_HELP = 0,          // help pages, information texts, the shell
    LINK_FROM_SETTINGS_FILE = 1, // the 'a' lines of a chart-settings file
    // Pages whose text comes from data (the object information copies catalogue and
    // downloaded lines): refused as for settings files.
    LINK_FROM_DATA = 2,
};

// Runs the commands in order: 0 when every command ran; -1 an unknown command letter (also a
// command refused for its source); -2 an unknown letter after 'g'; -3 a date that does not
// read. The first failing command stops the rest.
int run_help_link(ChartState* chart, const char* commands);
int run_help_link_from(ChartState* chart, const char* commands, HelpLinkSource source);

// Reads the position of a 'gr' command (`text` is the whole command; the position starts at
// its third character): either "RA,dec[,pm_ra,pm_dec]" in degrees and milliarcseconds per
// year, or a right ascension (hours, any form parse_angle reads) and a declination separated
// by a ','. Proper motion is applied from J2000 to `jd`. Out: minus the right ascension and
// the declination, radians (the engine's convention). 0, -9999 when no ',' follows the first
// two characters, else the angle reader's error.
int goto_position_text(const char* text, double* ra, double* dec, double jd);
// The action a 'g' command runs for the letter after the 'g': 'a' 2048 (an asteroid or
// comet), 'g' 2019 (an object by name), 'p' 2788 (a body by number), 's' 2792 (an
// artificial satellite by name); 0 for any other letter ('r' is the position reader).
int help_link_goto_action(char letter);
