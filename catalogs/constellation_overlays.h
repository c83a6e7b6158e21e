// Overlay vector files (".ove" in "text\"): polylines and labels over the sky, such as the
// constellation boundaries ("constbnd"), figures ("constlin") and names ("constlab"); a small
// cache of loaded files, their drawing and picking, and the fast vector projections they use.
//
// File layout (little-endian, read whole): records of int16 point count n, int16 drawing kind,
// n points, and for n = 1 an int16 length L and L bytes of zero-terminated label text. Points
// are 12 bytes in "constbnd" (uint16 B1875 RA in 1/43200 turn, int16 B1875 dec in arc minutes,
// unit vector x, y, z, then the constellation numbers on the two sides of the piece that ends
// at the point) and in "constlin" (unit vector, then its motion dx, dy, dz), else 10 bytes (two
// unused int16, then the unit vector). Unit vectors (x 32767) are those of the engine pair
// (minus RA, dec) of J2000: x towards RA 0, y towards RA 270 degrees, z north.
#pragma once

#include "engine/chart/object_kind.h"
#include <cstdint>

struct ChartState;
struct DrawSurface;
struct Projection;

constexpr int kOveCacheSlots = 7;

// Makes "text\<name>.ove" the data of cache slot 0 (most recently used); a missing file
// gives empty data. 0. Without a name: frees the last occupied slot and returns 1, or 0 when
// the cache is empty (engine shutdown calls it until 0).
int load_ove_file(const char* name);
// A number that moves with every flush of a slot. A slot's data is only ever read in by a
// load that follows a flush, so what is worked out from the data at one address holds while
// this number stays.
std::uint64_t ove_slot_flushes();
// The data of cache slot 0 after load_ove_file; null with *length 0 when empty.
const uint8_t* ove_slot_data(long* length);
// The name held by a slot, or null.
const char* ove_slot_name(int slot);

// Draws (or, in the pick pass, picks) one overlay; a name ending in ".uov" goes to the user
// overlays. -1 when the file cannot be loaded or is empty, 1 when anything was drawn or
// picked, else 0.
int draw_ove_file(ChartState* chart, const char* name);
// On by default: the drawing pass of a narrow azimuthal chart skips the records that lie well
// away from its field, unprojected. Off draws every record the long way (the comparison the
// tests make).
void set_overlay_culling(bool on);
// On by default: a walk over every point of a file keeps their pixels, and the next such walk
// on an unchanged chart (projection and its seam state, frame, size, time, file) draws and
// picks from them. Off projects every point each time (the comparison the tests make).
void set_overlay_point_reuse(bool on);

// Clips the segment (pixels, rows downwards) to the surface rectangle and draws it; colour
// is a palette index, -1 keeps the current pen.
void clip_segment_to_screen(DrawSurface* surface, int colour, int x0, int y0, int x1, int y1);
