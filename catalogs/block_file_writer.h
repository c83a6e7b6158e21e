// Writers of the catalogue block files, for the data builders and the tests: the shared
// index image and the two Tycho files, laid out as the readers in block_files.h expect.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogs/star_records.h"

// The index file's bytes; read_index_image keeps an existing index's other sections.
std::vector<uint8_t> read_index_image(const char* real_path);
void index_put_int32(std::vector<uint8_t>& index, long offset, int32_t value);

// The magnitude limits (0.001 mag) of the Tycho levels 2, 3 and 4; level 0 holds every star
// and level 1, which charts never ask for, stays empty.
struct TychoLevelLimits {
    int level2 = 8500;
    int level3 = 7000;
    int level4 = 5500;
};

struct TychoFiles {
    std::vector<uint8_t> large;  // "hipp\lg_tycho.lmp": levels 0, 1, 2
    std::vector<uint8_t> small;  // "hipp\sm_tycho.lmp": levels 3, 4
    int32_t offsets[11072];      // the Tycho section of the index
};

// Packs the stars into the blocks of every level (by position and magnitude).
void build_tycho_files(const std::vector<TychoStar>& stars, int data_edition,
                       const TychoLevelLimits& limits, TychoFiles* out);

// Small region and large region index of a position in 1e-5 degree, and the tile of an
// equal-area tiling.
int small_region_at(int32_t ra, int32_t dec);
int large_region_at(int32_t ra, int32_t dec);
int equal_area_tile_at(int32_t ra, int32_t dec, int band_count);

// One GSC small region's block, header and records, for the region's bounds. Entries go in
// star order; an entry whose `further` is clear starts the next star number (from 1).
std::vector<uint8_t> build_gsc_region_block(int region, int highest_number,
                                            const std::vector<GscStar>& entries);
// Appends a region block to the bytes of its band file and enters its offset and length in
// the small-region section of the index image.
void add_gsc_region_block(std::vector<uint8_t>& band_file, std::vector<uint8_t>& index, int region,
                          const std::vector<uint8_t>& block);

// Writes bytes to a real path through a scratch file renamed over the old one; 0 or -1.
int write_file_atomically(const char* real_path, const std::vector<uint8_t>& bytes);
