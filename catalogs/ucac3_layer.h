// The compressed UCAC3 star layer: UCAC3 in our own form, one file per declination zone and
// level of detail ("ucac3\z001.uc3" .. : z for level 0 in 0.5-degree zones, y for level 1 in
// 1-degree zones, x for level 2 in 2-degree zones), each a block index and blocks of records
// sorted by RA whose eight columns are packed with a range-selector bit code.
//
// Positions in the files are 0.01 arcsec (RA, south polar distance); magnitudes 0.01 mag;
// proper motions mas per year. Chart positions are (2 pi minus RA, dec) in radians.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ChartState;

constexpr int UC3_COLUMNS = 8;
constexpr int UC3_MAX_RANGES = 16;

// One entry of a zone's block index: the RA of the block's first record and its file offset.
struct Uc3IndexEntry {
    int32_t ra;
    int32_t offset;
};

// The header and block index of an open zone file.
struct Uc3Zone {
    int32_t total = 0;       // records in the zone
    int32_t per_block = 0;   // records per block, n
    int32_t blocks = 0;      // index entries less the closing one
    Uc3IndexEntry* index = nullptr;  // blocks + 1 entries, tracked heap
};

// Reads the header and block index; false (and nothing held) when the file is damaged.
bool read_uc3_zone(FILE* file, Uc3Zone* zone);
void free_uc3_zone(Uc3Zone* zone);

// count bits (0..32) of a little-endian bit stream of `bytes` bytes at bit position `position`,
// least significant first; bits past the stream read as 0.
uint32_t extract_bits(const uint8_t* stream, size_t bytes, uint64_t position, int count);

// Decodes one packed column of `length` bytes into out (at most `capacity` values). Returns
// the value count, or -1 when a count, range, selector or the bit stream does not fit.
int unpack_bit_columns(int32_t* out, int capacity, const uint8_t* column, size_t length);

// Column buffer of a zone with n records a block: columns 0..5 and 7 at i x n, and the set
// lists of column 6, which may hold two entries a record and their two ends, at 8 n.
constexpr size_t uc3_column_ints(int32_t n) { return 10 * static_cast<size_t>(n) + 2; }
constexpr size_t uc3_set_column_at(int32_t n) { return 8 * static_cast<size_t>(n); }

// Reads block `block` of the zone into columns (uc3_column_ints(n) int32) through a buffer of
// buffer_size bytes. Absent columns decode as zeros. Returns the record count m + 1, or -1
// when the block is damaged or larger than the buffer.
int read_uc3_block(FILE* file, const Uc3Zone& zone, int block, uint8_t* buffer, size_t buffer_size,
                   int32_t* columns);

// Bit 0 when record `index` is in set 1 of column 6, bit 1 when in set 2.
int in_run_lists(const int32_t* set_column, int count, int index);

// Draws, picks or lists the stars of the field at a level; 1 when any block met the field.
int draw_ucac3_stars(ChartState* chart, int level);

// Level-0 position of star `number` (1-based) of zone number `zone_number` (2 pi minus RA,
// dec; radians; no proper motion). 0 found, -1 no file, -2 number beyond the zone or below 1.
int find_ucac3_star(double out[2], int zone_number, int number);
