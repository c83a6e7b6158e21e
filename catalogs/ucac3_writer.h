// Writer of the compressed UCAC3 zone files, for the data builders, the converter of a
// user's published UCAC3 and the tests: packs columns with the range-selector bit code and
// lays out the header, block index and blocks as catalogs/ucac3_layer.h reads them.
#pragma once

#include <cstdint>
#include <vector>

// One star of a zone file: RA and south polar distance in 0.01 arcsec, magnitude 0.01 mag,
// the colour value, proper motions in mas/year, set membership (bit 0 set 1, bit 1 set 2) and
// the level-0 star number (levels 1 and 2 only).
struct Uc3Star {
    int32_t ra = 0;
    int32_t spd = 0;
    int32_t magnitude = 0;
    int32_t colour = 0;
    int32_t pm_ra = 0;
    int32_t pm_dec = 0;
    uint8_t sets = 0;
    int32_t level0_number = 0;
};

// A value range of the bit code: low inclusive, high exclusive.
struct Uc3Range {
    int32_t low;
    int32_t high;
};

// Packs values with the given ranges (at most 16; each value must lie in one), or with
// ranges chosen here when none are given; falls back to the plain form when that is smaller.
std::vector<uint8_t> pack_bit_column(const std::vector<int32_t>& values,
                                     const std::vector<Uc3Range>& ranges = {});

// A zone file of stars sorted by RA, per_block records a block. Level 0 takes the record
// numbers from the positions; levels 1 and 2 carry level0_number in column 7.
std::vector<uint8_t> build_uc3_zone_file(const std::vector<Uc3Star>& stars, int per_block, int level);
