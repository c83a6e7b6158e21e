// The catalogue block files on the block cache: the shared index "text\gscdata2.idx", the
// GSC band files, the Tycho files of five levels and the variable-star files. Blocks are read
// on demand; the GSC blocks are kept in the engine's block cache under numeric keys, the
// Tycho and variable-star blocks in a store of this module that the cache empties. Every
// offset, length and count taken from a file is checked against the file's size before
// anything is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "catalogs/star_records.h"
#include "engine/chart/projection.h"

struct ChartState;
struct BlockCacheEntry;

// Index layout (little-endian).
constexpr long GSC_INDEX_SMALL_REGIONS = 5856;    // 9537 x (offset, length) from region 1
constexpr long GSC_INDEX_VARIABLE_TILES = 82152;  // 412 x (offset, length)
constexpr long GSC_INDEX_TYCHO_OFFSETS = 86468;   // 11072 x int32
constexpr int TYCHO_OFFSET_COUNT = 11072;
constexpr long GSC_INDEX_BYTES = GSC_INDEX_TYCHO_OFFSETS + 4L * TYCHO_OFFSET_COUNT;
// In the index's reserved words: the mark "TYED" and the data edition (int32) the Tycho files
// are written in. The indexes of other origins leave these words zero.
constexpr long GSC_INDEX_TYCHO_EDITION = 85448;
constexpr int32_t TYCHO_EDITION_MARK = 0x44455954; // "TYED" little-endian

// The data edition (6..9) the index names for the Tycho files; 0 when it names none.
int tycho_files_edition();

// Tycho offset-array position of a level's cell: level 0 small region n, levels 1 and 2 large
// region index + 1, levels 3 and 4 tile number. -1 for a cell outside the level.
int tycho_block_slot(int level, int cell);

// Cache keys.
constexpr int TYCHO_CACHE_KEY_BASE = 15000;
constexpr int VARIABLE_CACHE_KEY_BASE = 11000;
constexpr int SMALL_VARIABLE_CACHE_KEY_BASE = 11415;

// The index file, opened on first use and kept open; close_flag non-zero closes it (null).
FILE* open_gsc_index(int close_flag);

// The Tycho file of a kind: 0 "hipp\lg_tycho.lmp", positive "hipp\sm_tycho.lmp", -1 closes.
FILE* open_tycho_file(int kind);

// The bytes of a Tycho block (kept; owned by this module) and its length; null with length 0
// for an empty or missing block. A null out_length closes the Tycho file.
const uint8_t* get_tycho_block(int level, int cell, long* out_length);
// Level 0 through the large region's chunks.
const uint8_t* get_tycho_region_block(int small_region, long* out_length);
// One record of a decoded Tycho block: the star, and where its record starts in the block.
struct DecodedTychoRecord {
    TychoStar star;
    int32_t offset;
    // Kept by the star layer beside the record for the redraws that meet it again (what the
    // layer put there is its own; zero when the block is decoded).
    int32_t moved_magnitude;  // 0.001 mag, after the motion
    uint8_t colour_known;
    double moved[2]; // (minus RA, dec) radians after proper motion and parallax
};
// What the star layer keeps of a decoded record to draw its plain dot without the record, one
// beside each record (the layer's own, zero when the block is decoded): an all-sky redraw
// walks these instead of the records.
struct DecodedTychoDot {
    int32_t chosen_magnitude; // 0.001 mag, before the motion; 0: not drawn
    int16_t size_step;        // 0.1 mag, the moved magnitude rounded as the dot's size takes it
    uint8_t colour;           // star-dot colour index on a surface that draws star colours
    uint8_t unused;
    uint16_t full_path;       // what of the chart sends the star through its record (layer's bits)
    // The moved position's pixel (row counted downwards) and the projection's status there,
    // for two projections at a time (a chart that wraps draws the sky a second time shifted
    // by a turn).
    int8_t pixel_status[2];
    int16_t pixel_x[2], pixel_y[2];
};
// Where the star layer keeps a record's moved position for projecting it again (one beside
// each record, the layer's own, zero when the block is decoded): the position
// (DecodedTychoRecord::moved) with its sines and cosines, apart from the records so that a
// pan walks 48 bytes a star.
using DecodedTychoPlace = KeptPoint;
// What the layer's kept values of a decoded block were made for: the layer's own stamps,
// zero when the block is decoded.
struct DecodedTychoStamps {
    uint64_t magnitudes;
    uint64_t motion;
    uint64_t pixels[2];
    int next_pixels; // the pixel slot to take for the next projection
};
// The records of the Tycho block `block` (as get_tycho_block gave it for the level's cell,
// `length` bytes) decoded in `edition`, in file order up to the first damaged record, which
// starts at *end (the block's length when there is none); *count of them. Decoded once and
// kept beside the raw block until the store is emptied, or until the cell's block or the
// edition is another; null with *count 0 for a missing block or when memory is short.
// *stamps and *dots (when asked for) are the block's stamps of the layer's kept values and
// its dots and *places its places, one of each a record.
DecodedTychoRecord* get_decoded_tycho_block(int level, int cell, int edition, const uint8_t* block,
                                            long length, int* count, long* end,
                                            DecodedTychoStamps** stamps = nullptr,
                                            DecodedTychoDot** dots = nullptr,
                                            DecodedTychoPlace** places = nullptr);
// Asks the processor for the kept decoded block of a level's cell (its header and first
// dots) ahead of get_decoded_tycho_block; nothing when none is kept.
void prefetch_decoded_tycho_block(int level, int cell);
// The same for the block's places, once its header has been fetched (it says where they are).
void prefetch_decoded_tycho_places(int level, int cell);
// The kept chunks of a large region (index 0..731) as get_tycho_region_block laid them out:
// index the offsets, extra the first region of each chunk, parts the chunks; null when the
// region is not kept.
const BlockCacheEntry* tycho_level0_entry(int large_region);

// The records of a variable-star tile: type 5 "variable\variable.lmp" (412 tiles), type 6
// "variable\sm_var.lmp" (128 tiles); null when a file is missing. A null out_count closes.
const uint8_t* get_variable_block(int type, int tile, int* out_count, long* out_length = nullptr);

// The cell record the GSC layer hands to load_gsc_region_stars.
struct GscCell {
    int32_t ra_low, ra_high, dec_low, dec_high;  // 1e-5 degree
    int band;
    int region;           // 1..9537
    int record_count;     // out: the highest star number
    uint8_t* stars;       // out: star grid records of stars 1..9999 (6 bytes each)
    uint8_t* more_stars;  // out: stars from 10000 on, or null
};

// The 6-byte star-grid record of one star number.
struct GscGridRecord {
    uint16_t x_fraction;  // 65535 minus the RA fraction across the cell
    uint16_t y_fraction;  // dec fraction across the cell
    uint8_t magnitude;    // 0.1 mag, 0 none
    uint8_t entry_code;   // 16 x class-0 entries + class-3 entries, or 240 + another class
};

// 1 from the cache, 0 built, -1 corrupt block or aborted, -2 out of memory, -3 no block.
int load_gsc_region_stars(ChartState* chart, GscCell* cell);
// Decodes a whole region: with a star number, the entries of that number with a magnitude
// into out (at most out_capacity) and their count; with -1, a list line per star (chart's
// list pass). -1 for a region outside 1..9537, 0 when the block is missing or corrupt.
int read_gsc_region(ChartState* chart, int region, int star_number, GscStar* out,
                    int out_capacity);

// Closes every file this module keeps open (engine shutdown).
void close_catalogue_block_files();
