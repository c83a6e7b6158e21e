// The comet layer: the current comet list "now_comt.dat" (the comets of the full catalogue
// that can reach the chart's magnitude class around its year, plus the space probes), the
// drawing, picking and listing of its element lines (comets with coma and tail, 'A' lines as
// asteroids, 'P' lines as probes), the search of a comet by name, the observer placed on a
// small body's orbit, and the finder rings.
//
// Positions are J2000 engine pairs (minus the RA, the dec); chart times are UT Julian dates,
// orbits run on TT; pixel rows count downwards.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ChartState;

// Object classes of the element-line kinds (comet, 'A' line, 'P' line).
constexpr int kCometClass = 10;
constexpr int kAsteroidClass = 8;
constexpr int kProbeClass = 14;

// The magnitude class of a comet magnitude limit: the first of 14.9, 19.9, 24.9, 39.9 that the
// limit is below, else 42.
double comet_magnitude_class(double limit);

// Deletes "now_comt.dat" when "comets.dat" changed since the last call. The whole file is
// read when it is another file or has changed since it was last read whole (file_stamp.h):
// with a chart, its abort test is polled, and an abort leaves everything as it was (false).
bool check_comets_changed(ChartState* chart = nullptr);
// Writes "now_comt.dat" for the year and class from "asteroid\cometg.dat" and
// "asteroid\cometlim.bin"; 0, or -1 when the catalogue is missing or the list cannot be written.
int build_current_comet_list(double year, double magnitude_class);
// "now_comt.dat" open for reading at its start, rebuilt first when its year or class does not
// fit; null when it cannot be made or the chart's abort test ends the check. jd is UT.
FILE* update_current_comet_list(double jd, double comet_limit, ChartState* chart = nullptr);

// Tail length (AU) and, when coma is not null, the coma diameter (AU) of a comet of absolute
// magnitude m1 and slope k at r AU from the Sun.
double coma_tail_size(double m1, double k, double r, double* coma);

// Draws, picks or lists the element lines of the current list at jd (UT). mode -1 frees the
// chart's table of drawn lines; 1 redraws the lines of the last full draw in exclusive-or;
// bit 4 (16) keeps objects off the chart. In list mode, mode bits 0-1 equal to 3 list comets
// only, other values 'A' lines only. Returns the count listed in list mode, 0 otherwise, -1
// when the list cannot be made.
int draw_comets(ChartState* chart, double jd, int mode);
// Whether a narrow chart passes over the comets that cannot have come into its field since it
// last placed them (on unless a test compares with placing every comet afresh).
void set_comet_sky_culling(bool on);
// Lists the chart's comets into "z.nam" to the magnitude limit in tenths (999: the comet
// class's own limit when it has one, else 14.0); mode bits 0-1 equal to 2 also list the
// asteroids. Returns the count.
int list_comets_to_file(ChartState* chart, int limit_tenths, int mode);

// Finds an element line of "comets.dat" or "planets\probes.dat" by name (blanks ignored, case
// ignored: the name's start, the name after a "C/" or "P/" prefix, or a word in parentheses)
// valid at jd and makes it the current small body; with out, its place (minus RA, dec) and
// the found object. 0 found, 1 not found.
int find_comet_by_name(ChartState* chart, const char* name, double jd, double out[2]);

// The names of every comet or space probe that find_comet_by_name would take for this name at
// jd, in file order, each once (a comet with several element sets is one name): a name that
// several comets share ("Tsuchinshan") gives them all, so that the user can choose.
std::vector<std::string> comets_named(ChartState* chart, const char* name, double jd);

// Copies the add-comet dialog's field help "asteroid\addcomet.dat" into the working folder,
// and its language form (the letter in place of the name's first character) when the
// language is not English. Returns 0.
int install_addcomet_help();

// The observer's position on the orbit that the chart's site text names: 'a' an asteroid (by
// name, else by number), 'c' a comet, each relative to the orbit's centre body, or 's' an
// artificial satellite of the chart's element file, relative to the Earth's centre, with its
// velocity (AU a minute) in out[3..5]. AU, J2000 equatorial; jd is UT. A null chart frees the
// cache. 0 (a zero vector when the site is not on an orbit), or the lookup's failure.
int observer_on_orbit(ChartState* chart, double jd, double out[6]);
