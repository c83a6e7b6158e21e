// The sky index of a user overlay file: its items with the offsets of their lines and points,
// each shown drawing cut into pieces of a few points with the sky box of each, the pieces by
// sky cell. Built once per version of the file and kept while the file is unchanged, so that
// a redraw reads only the pieces whose boxes meet the chart; the points themselves stay in
// the file.
//
// Boxes are in the file's angles: RA as the engine keeps it (minus the right ascension, a
// piece's RA range unwrapped from its first point), dec, radians.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "catalogs/sky_cells.h"

constexpr int kUovPiecePoints = 32;

struct UovItem {
    uint64_t line;        // offset of the item line
    uint64_t points;      // offset of its binary data
    uint32_t first_piece; // its pieces run to the next item's first piece
    char kind;
};

struct UovPiece {
    float ra_low, ra_high, dec_low, dec_high; // ra_high < ra_low: every right ascension
    uint32_t item;
    uint32_t first; // first point; the piece's segments end at its points, so its box holds the
                    // point before it too
    uint32_t count;
};

struct UovIndex {
    std::vector<UovItem> items;
    std::vector<UovPiece> pieces;
    SkyCells cells;
    CellEntries entries; // piece numbers
    bool has_track = false; // a track item is read (the chart's key then shows the overlays)
    bool damaged = false;   // the reading ends at an item it cannot read
};

// Reads one item line into line (at most kUovLineBuffer - 1 bytes); a longer line's rest is
// skipped so that the binary data after it stay in step. False at the end of the file.
bool read_uov_item_line(FILE* f, char* line);

// The index of the overlay file that `stream` reads (open_data_file(file_name, "rb")), read up
// to `size` bytes; built when there is none for this version of the file. Null when the
// file's version cannot be told: the caller then reads the file through.
std::shared_ptr<const UovIndex> kept_uov_index(FILE* stream, const char* file_name, long size);
