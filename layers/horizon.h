// What belongs to the observer's local horizon: the ground below the visible horizon, the
// horizon profile and foreground objects of the marks files, the daylight sky (daylight.h),
// whether a horizon position is hidden by the marks, and which grid or marks feature is on.
//
// Conventions: everything here works in the horizon frame. Positions are engine pairs
// (azimuth-like longitude as the horizon grid gives it, altitude) in radians; the horizon grid
// frame (record 6) stands in front of the projection while these routines draw.
#pragma once

struct ChartState;

// Pass 0: the daylight sky; pass 1: the ground and the marks files. Nothing on an Earth map,
// for a geocentric observer or in a pick pass. Returns 0.
int draw_horizon(ChartState* chart, int pass);

// 1 when the horizon-frame position lies inside a filled shape (polygon or disc) of the
// observer body's horizon file, else 0.
int horizon_hit_test(ChartState* chart, const double position[2]);

// Fills the sky box of the view below the visible horizon with the colour word (drawing pass
// only).
void draw_ground_fill(ChartState* chart, int colour);
// The colour word the ground is filled with: the chart's horizon colour, or a pale tint of it
// when the chart's background is light (black on white, printing, PostScript).
int ground_colour(const ChartState* chart);

// Loads the horizon and objects texts of an observer body (see the .cpp for the order of the
// files tried). Either out text may be null afterwards; free both with TRACKED_FREE.
void horizon_file_names(int body, char** horizon_text, char** objects_text);

// Feature switches of the chart API: 0..6 the grid records 0, 1, 2, 3, 5, 6, 7 are drawn,
// 7 centre rings, 8 a field circle, 9 cross-hair, 10 border, 11 CCD frame. 0 or 1, -1 for a
// feature above 11 (or below 0).
int marks_feature_enabled(ChartState* chart, int feature);
