// Filled polygons on PostScript pages: a polygon's rings as their own subpaths, and the fill
// that leaves no hairline seam where two fills meet.
#pragma once

#include <cstdio>
#include <utility>
#include <vector>

// The rings of a polygon given as one closed walk (points in order, the last joined to the
// first): the walk without its bridges, the edges walked out and back that join its rings.
std::vector<std::vector<std::pair<int, int>>> polygon_rings(int count, const int points[][2]);
// The PostScript of a filled polygon (chart pixels, rows down; `height` turns them upwards):
// each ring its own subpath, filled, and its outline stroked a hair wide in the same colour.
void write_ps_fill_rings(FILE* out, int height, int count, const int points[][2]);
