// The outline layer: the Milky Way and the bright nebulae as polygons filled in 13 shades
// between the background and its contrast colour, or as outlines; a pick pass finds the
// nearest outline segment (kind 10019, number 1 for the Milky Way, 0 for a nebula).
//
// Files: "nebulae\nebulae.dat" (an int32 entry count, then 56-byte entries: bounding box,
// offset and length of the polygons, name) and one "nebulae\<name>.neb" per object (polygons:
// int16 point count, int16 shade 0..12, bounding box, then 3-byte RA and 3-byte dec points).
// Angles are 24-bit: value x 2 pi / 2^24 - pi, the RA being the engine RA (minus the right
// ascension); boxes are int32 words whose RA may exceed 2^24 by whole turns to run across
// RA 0.
#pragma once

#include "engine/chart/object_kind.h"

struct ChartState;

constexpr int NEBULA_ENTRY_BYTES = 56;
constexpr int NEBULA_NAME_BYTES = 32;
constexpr int OUTLINE_POLYGON_HEADER = 20;

// Pass 1 draws the Milky Way, pass 0 the other objects. Returns 0.
int draw_nebula_outlines(ChartState* chart, int pass);

// Replaces each point (x, y pairs) by the midpoint of itself and the next, the last by the
// midpoint of the last and the first as they were before.
void smooth_polyline(int count, int points[]);

// Whether an object name may name its polygon file: it ends within its 32 bytes, is not
// empty and holds no '/', '\\' or "..".
bool safe_outline_name(const char* name, int size);
