// A body drawn as a shaded, textured sphere: its surface map at the resolution the disc
// needs, lit by the Sun, darkened where other bodies cast their shadows (the Moon reddened in
// the Earth's umbra), cut into triangles and filled pixel by pixel through a cache of rows.
#pragma once

struct ChartState;

// Draws body (placed on the chart: screen position and disc radius of the body table) with
// its map of the current map kind, or in its plain colour when no map opens. Returns 0, or -1
// when nothing was drawn (no surface, or the body has no radius).
int draw_textured_disc(ChartState* chart, int body);
// The most bytes the row cache has held at once (for the benchmarks).
unsigned long textured_disc_cache_peak_bytes();
