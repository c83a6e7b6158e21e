// The redraw driver: prepares a chart's time, frame and projection, draws the fixed sky in
// its layer order (shading, outlines, images, grids, user catalogues, overlays or geography,
// the star catalogues, variable stars and deep-sky objects), then the moving solar-system
// objects, decorations, queued labels and legend. One routine serves the drawing pass, the
// pick pass (no output; the nearest object fills the chart's FoundObject) and the list pass
// (one text line per object into the chart's list file). It also writes PostScript pages.
#pragma once

struct ChartState;

int redraw_chart(ChartState* chart);
// Brings the chart's frame and projection to the chart as it stands (centre, zoom level,
// size, time and frame), as a pass of the redraw would find them, without drawing anything:
// a conversion between sky and pixel made before the next pass answers for this chart, not
// for the one drawn last (on screen or on a page).
void prepare_chart_geometry(ChartState* chart);
void set_zoom_layer_flags(ChartState* chart);
void fixed_frame_matrix(ChartState* chart);
// 0, or -1 when "remarks.txt" cannot be opened for writing.
int list_objects_run(ChartState* chart, int list_kind, int count_flag);
// 0, or -1 when the file cannot be opened.
int write_postscript(ChartState* chart, const char* file_name);

// The engine-wide back-history counter: the number of the next "cache\prev%d" file.
int back_history_counter();
void set_back_history_counter(int counter);
