// The deep-sky symbols: the table that ties a symbol code to its object class, legend bit,
// PostScript procedure, configuration key and built-in screen drawing; the class colours; the
// galaxy ellipse; and the two size codes of the deep-sky records.
//
// Pixels are columns to the right and rows downwards (as sky_to_pixel gives them); PostScript
// output turns the row into height - row. Sizes are in the units each routine names.
#pragma once

#include "engine/draw/draw_surface.h"

struct ChartState;

// Symbol codes of the deep-sky records.
enum DeepSkySymbol : int {
    DSO_OPEN_CLUSTER = -76,
    DSO_GLOBULAR_CLUSTER = -74,
    DSO_DIFFUSE_NEBULA = -72,
    DSO_PLANETARY_NEBULA = -70,
    DSO_GALAXY = -68,
    DSO_CLUSTER_WITH_NEBULA = -66,
    DSO_DARK_NEBULA = -3,
    DSO_UNKNOWN = -2,
    DSO_GALAXY_CLUSTER = -1,
    DSO_NO_SYMBOL = 0,
};

// The object class of a symbol code (an index into the 15 class display words, limits and
// colours); -1 for a code outside the table.
int variable_class_code(int symbol);
// The class colour word (engine parameter 74) of a code's class; class 2 for any other code.
int deep_sky_colour(const ChartState* chart, int symbol);
// What a class display word (engine parameter 51, limit in parameter 52) says for an
// object of magnitude m (0.1 mag): bits 0-1 are 0 hidden, 1 shown, 2 shown when brighter
// than the limit; bit 2 labels what is shown. A class outside 0..14 shows nothing.
struct ClassDecision {
    bool shown;
    bool labelled;
};
ClassDecision class_decision(const ChartState* chart, int object_class, int magnitude);

// Draws the symbol at pixel (x, y) with a radius in pixels, in its class colour, and returns
// its legend bit. The radius is raised to half the chart's symbol size, and on PostScript to
// a third of the surface's glyph height; PostScript writes "x height-y r procedure".
int draw_deep_sky_symbol(ChartState* chart, int symbol, int x, int y, int radius);

// A galaxy as an ellipse at pixel (x, y): major and minor axes in 0.01 arc minute, the
// position angle in 1/256 of a turn from north through east. Falls back to the galaxy
// symbol when the ellipse would be too small or has no shape.
// Returns the gaps, pixels, that put a label beside what was drawn (ellipse_label_gaps of the
// ellipse, at least half the symbol size).
LabelGaps draw_galaxy_ellipse(ChartState* chart, int x, int y, int major, int minor, int angle_code);

// Size code of the deep-sky records: (code mod 16) x 2^(code / 16), in 0.1 arc minute.
int decode_size_nibble(int code);
// Size code of the galaxy records, in 0.01 arc minute.
int decode_size_byte(int code);
