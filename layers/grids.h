// Coordinate grids: the eight GridSpec records of a chart drawn as crosses, full lines,
// edge ticks and labels, or a single zero-latitude circle (the horizon lifted to the visible
// horizon), in the equatorial frame of any epoch, the ecliptic, the horizon or the library's
// two fixed frames; the automatic step table (texts 46 to 56); and grid picking.
//
// Conventions: grid positions are integer sky units of 1e-5 degree. The RA unit value is
// 36000000 minus the engine RA in units (radec_to_units), so it rises with the true right
// ascension (or the grid system's longitude); dec units are the latitude in 1e-5 degree.
// Chart-plane points are pixels with y upwards; pixel rows count downwards.
#pragma once

struct ChartState;
struct GridSpec;

constexpr int kGridStepCount = 11;     // entries of the step table, fine to coarse
constexpr int kGridStepFirstText = 46; // text number of the finest entry

// Draws every grid of the chart (records 0..7, 0..3 on an Earth map) in the drawing pass, or
// measures the cursor distance of each in a pick pass. box_lo/box_hi: the chart's sky box in
// units (RA and dec minimum, RA and dec maximum). Returns 0.
int draw_grids(ChartState* chart, const int box_lo[2], const int box_hi[2]);

// Fills the 3x3 matrix the projection's frame_matrix points at with the rotation from grid
// `index`'s system to the chart's input frame (equatorial J2000), re-prepares the
// projection and writes the sky box in the grid's system into box as (RA low, dec low, RA
// high, dec high) units. 0, or -1 when the grid must not be drawn (horizon grid for an
// observer who is not on a fixed site).
int set_grid_frame(ChartState* chart, int index, int box[4]);

// The step-table numbers nearest to the record's pixel_spacing (when both pointers are
// given); outside pick passes always refreshes the tick length grid_label_spacing.
int prepare_grid_spacing(ChartState* chart, int index, int* ra_number, int* dec_number);

// ra_step from entry ra_number and dec_step from entry dec_number of the step table; a
// number outside 0..10 leaves that step unchanged. system is not used.
void time_step_value(GridSpec* spec, int system, int ra_number, int dec_number);

// The step table: longitude steps in seconds of time, latitude steps in arcminutes. An entry
// whose text is missing reads as 0.
void parse_grid_step(int ra_values[kGridStepCount], int dec_values[kGridStepCount]);

// The table entries nearest to steps = (RA step, dec step) in units; on equal differences
// the lower number wins. system is not used.
void nearest_grid_step(const double steps[2], int system, int* ra_number, int* dec_number);

// Sets and returns pixel_spacing of record index: the pixel length of its dec_step at the
// projection's current scale.
double grid_spacing_px(ChartState* chart, int index);

// One grid line between two unit positions, drawn (or measured against the cursor in a pick
// pass) in pieces of at most 10 degrees of combined extent.
int draw_grid_line(ChartState* chart, int ra0, int dec0, int ra1, int dec1);
// Kind 2: parallels, then meridians, over the box lo..hi (units).
int draw_grid_lines(ChartState* chart, const int lo[2], const int hi[2], GridSpec* spec);
// Kind 1: a cross at every intersection; pole rows get a two-arm cross.
int draw_grid_ticks(ChartState* chart, const int lo[2], const int hi[2], GridSpec* spec);
// Kinds 3 and 4: ticks (kind 4) or labels (kind 3) where grid lines cross the view's edges.
int draw_grid_edge_labels(ChartState* chart, GridSpec* spec);

// Label of an angle in radians: a blank, the sign ('+', '-', or a blank for 0), the degrees
// as "%3ld ", then "mm'" and "ss\"" only where not whole, and a closing blank, e.g.
// " - 10 30' ". out holds at least 16 bytes.
void dms_label(char* out, double angle);
// Label of an engine RA (minus the right ascension, radians): a blank, "HHh", then "MMm" and
// "SSs" only where not whole, and a closing blank, e.g. " 06h30m ". out holds at least 16
// bytes.
void hms_label(char* out, double ra);
// Rotation (tenths of a degree) of a label whose direction is `angle` tenths on edge `edge`,
// turned so that it reads from left to right; *align gets the text alignment bits.
int label_angle(int angle, int edge, int* align);

// ---- state shared by the grid files (one set for the whole engine) ----
struct GridPickState {
    int distance; // squared pixels to the nearest grid point seen, -1 = none measured
    int x, y;     // that nearest point (column, row)
    int seg[4];   // the segment it lies on (column, row pairs)
};
extern GridPickState grid_pick;
extern double grid_dec_offset; // radians added to every grid point's dec (horizon circle)
extern int grid_side_mode;     // side-label mode of the current edge pass: 0, 1 or 2
extern int grid_aborted;       // set when the abort callback stopped the grid work

// Polls the chart's abort callback before the 1st, 11th, 21st ... call of a loop whose
// counter is passed; true (and grid_aborted set) when it answers non-zero.
bool grid_poll_abort(ChartState* chart, int* counter);
// The integer loop step of a grid spacing, or 0 when the spacing is below one unit (or not
// a number): such a grid is refused rather than stepped through for ever.
int grid_loop_step(double step);
