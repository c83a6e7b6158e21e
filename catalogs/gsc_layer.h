// The GSC star layer: the faint stars of the Guide Star Catalogue, small region by small
// region, placed through the fast tile projection from each region's cached star grid. Each
// region also draws its own Tycho stars, and the GSC entries of those stars and the entries
// listed as errors are left out.
//
// Boxes are in 1e-5 degree with the true right ascension; magnitudes in 0.1 mag.
#pragma once

#include <cstdint>
#include <cstdio>

#include "catalogs/sky_tiling.h"

struct ChartState;

// Bytes of a region's suppression bitmap: bit n for star number n, wide enough for every
// Tycho star number (0..65535) as well as the GSC's own numbers.
constexpr int GSC_SUPPRESSION_BYTES = 8192;

// Draws, picks or lists the layer over the box. 0 when every region was handled; otherwise
// the first failing region's grid result (-1 corrupt or aborted, -2 no memory, -3 no block)
// or -1 when the region list could not be had. labels_only draws the number labels without
// the dots (the compressed UCAC3 layer already drew the stars).
int draw_gsc_stars(ChartState* chart, SkyCorner min_corner, SkyCorner max_corner, int labels_only);

// Sets the bitmap bit of every entry the error file and "gsc\errata.txt" name for the
// region with index region_index (region - 1). The error file may be null.
void mark_gsc_errata(FILE* error_file, int region_index, uint8_t* bitmap);

// Shell sort of 6-byte star-grid records ascending by their magnitude byte (unsigned),
// carrying the matching entries of numbers (may be null) along.
void sort_stars_by_magnitude(uint8_t* records, int count, int32_t* numbers);
