// The Earth map's coastlines, lakes and borders: the tiled polyline file "geo\geo.dat" at
// three levels of detail, the whole-Earth outline "geo\world.bin" of the linear map, and the
// sort of the list file the Earth map's list pass writes.
//
// Positions on the Earth map use the engine's (RA, dec) slots for (east longitude, latitude);
// the integer box of the redraw holds 36000000 minus the east longitude in 1e-5 degree (the
// west longitude) and the latitude in 1e-5 degree.
#pragma once

#include <cstdint>
#include <cstdio>

struct ChartState;

// ---- "geo\geo.dat" ----
// Header: one int32 byte offset per tile of the 5-, 10- and 36-band equal-area tilings
// (bases 0, 32, 160): a tile's records run from its offset to the next one, the last tile's
// to the end of the file. Tiles of 36 bands numbered 1653 or more have no slot and are never
// read.
constexpr int kCoastOffsetCount = 1813;
constexpr int kCoastTileLimit = 1653;
constexpr int kCoastHeaderBytes = kCoastOffsetCount * 4;

struct CoastHeader {
    int32_t offsets[kCoastOffsetCount];
    long file_size;
};

// Offset base of a detail level (5, 10 or 36 bands): 0, 32, 160; -1 for any other.
int coast_level_base(int detail);
// Reads and checks the header: every offset between the header's end and the file size and
// never decreasing. 0, or -1 when the file is short or the offsets do not fit it.
int read_coast_header(FILE* file, CoastHeader* header);

// One polyline as its reader hands it on: `count` points of three int16 each, the unit vector
// (x, y, z) x 32767 in the Earth's fixed frame (x toward longitude 0, z toward the north pole).
struct CoastRecord {
    int kind; // low two bits choose the pen: 0 shore, 1 lakes, 2 and 3 borders
    int count;
    const int16_t* points; // 3 x count values, native order
    int offset;            // byte offset of the record within its tile's range
};
using CoastVisitor = int (*)(void* context, const CoastRecord& record);

// Reads the records of tile `slot` (level base + tile number) and hands each to `visit`
// (which stops the walk by returning non-zero). 0 when the whole range was read, 1 when the
// visitor stopped it, -1 when the slot is out of range, the file cannot be read or a record
// runs past its tile's range (the records before it have been handed on).
int read_coast_tile(FILE* file, const CoastHeader& header, int slot, CoastVisitor visit,
                    void* context);

// ---- "geo\world.bin" ----
// Records: int16 point count, int16 kind (high byte 0 shore, 1 lakes, 2 borders), then
// count points of two int16 (x, y) on a map 65536 units wide and high, centred on (0, 0).
struct WorldRecord {
    int kind;
    int count;
    const int16_t* points; // 2 x count values, native order
    int number;            // counted from 0
};
using WorldVisitor = int (*)(void* context, const WorldRecord& record);
// Walks a whole world-outline file. 0, 1 when the visitor stopped it, -1 when the file is
// unreadable or a record runs past the file's end (records before it have been handed on).
int read_world_outline(FILE* file, WorldVisitor visit, void* context);

int draw_geography(ChartState* chart, const int box_lo[2], const int box_hi[2], int detail);

// Sorts the lines of "remarks.txt" by a column: choice 0 column 17 without a header line,
// 1 column 17, -2 column 23, -1 column 31 after one header line; other choices do nothing.
// 0, -1 when the file does not open.
int sort_list_file(int column_choice);
