// The two cell schemes of the catalogue files: the GSC 1.1 region scheme (24 declination
// bands, 732 large regions split into 9537 small ones) and the equal-area tiling.
//
// Positions here are integers in 1e-5 degree: RA 0..36000000 (a full turn), dec
// -9000000..+9000000. A box is its minimum corner then its maximum corner, each (RA, dec).
#pragma once

#include <cstdint>

struct SkyCorner {
    int32_t ra;
    int32_t dec;
};

// Result of gsc_region_locate.
struct GscRegionPlace {
    int band;         // 0..23 (0..11 north from the equator, 12..23 south from the equator)
    int large;        // large region index + 1 (1..732)
    int inner;        // index inside the large region, 0 .. s*s-1, row 0 next to the equator
    int split;        // s, 2..4
};

// One cell with its bounds, as the tile and region walkers hand them on.
struct SkyTile {
    int32_t ra_low, ra_high, dec_low, dec_high;  // 1e-5 degree
    int32_t number;
    int32_t number_plus_one;
    int32_t spare[6];
};

constexpr int GSC_BAND_COUNT = 24;
constexpr int GSC_LARGE_REGIONS = 732;
constexpr int GSC_SMALL_REGIONS = 9537;
constexpr int32_t FULL_TURN_E5 = 36000000;

// Band file stem of band 0..23 ("N0000" .. "S8230").
const char* gsc_band_name(int band);
// Number of large regions of band 0..23.
int gsc_band_large_count(int band);
// Global index of the first large region of a band.
int gsc_band_first_large(int band);
// First small region number of band 0..24 (24 gives 9538, the end of the list).
int gsc_band_first_small(int band);

// Split factor s (2..4) of large region 0..731; 0 for another index.
int gsc_split_factor(int large_index);

// Cells meeting the box. Flags bit 0: small regions (1..9537); bit 1: large regions as
// -(index+1). Returns the count of cells emitted (at most max_count); fills `out` when given.
int gsc_regions_in_box(SkyCorner min_corner, SkyCorner max_corner, int16_t* out, int max_count,
                       int flags);

// Band of small region 1..9537 with its place; -1 for any other number. `out` may be null.
int gsc_region_locate(int small_region, GscRegionPlace* out);

// Bounds of a small region (1..9537) or a large region (-1..-732): corners[0] minimum,
// corners[1] maximum. Returns the band, -1 for any other number.
int gsc_region_bounds(SkyCorner corners[2], int cell);

// Tiles of the n-band equal-area tiling meeting the box. Fills tile numbers and/or tile
// records when given (each must hold every tile that can meet: at most the tiling's total).
int equal_area_tiles(SkyCorner min_corner, SkyCorner max_corner, int band_count,
                     int32_t* out_numbers, SkyTile* out_tiles);
// Tiles in band j of the n-band tiling, and the tiling's total.
int equal_area_band_tiles(int band, int band_count);
int equal_area_tile_total(int band_count);
