// The palette: the 93 colour words the chart's drawing indexes (engine parameter 65), built
// for the surface's colour count and display mode with the chart's star-colour saturation,
// and handed to the drawing surface. Colour words carry red in the low byte.
#pragma once

struct ChartState;

constexpr int kPaletteSize = 93;
// Star-colour saturation, percent: 0 grey ramps, 100 as built, 200 fully saturated (more
// changes nothing).
constexpr int kMostStarColourSaturation = 200;

// The palette (engine parameter 65).
int* palette_entries();
// Builds the palette for a colour count (2, 16, 256) and display mode (bit 0 white
// background, bit 3 greys from "palette.dat") with the chart's star-colour saturation.
void build_palette(ChartState* chart, int colour_count, int display_mode);
// From the chart's surface; tints or restores the system colours unless on PostScript.
void load_palette(ChartState* chart);
