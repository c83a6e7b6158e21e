// GSC region scheme and equal-area tiling.
#include "catalogs/sky_tiling.h"

#include <array>
#include <cmath>
#include <cstring>
#include "ephemkit/constants.h"

namespace {

constexpr const char* BAND_NAMES[GSC_BAND_COUNT] = {
    "N0000", "N0730", "N1500", "N2230", "N3000", "N3730", "N4500", "N5230",
    "N6000", "N6730", "N7500", "N8230", "S0000", "S0730", "S1500", "S2230",
    "S3000", "S3730", "S4500", "S5230", "S6000", "S6730", "S7500", "S8230"};

constexpr int LARGE_PER_BAND[12] = {48, 47, 45, 43, 40, 36, 32, 27, 21, 15, 9, 3};

constexpr int FIRST_SMALL[GSC_BAND_COUNT + 1] = {
    1,    594,  1178, 1729, 2259, 2781, 3246, 3652, 4014, 4294, 4492, 4615, 4663,
    5260, 5838, 6412, 6989, 7523, 8022, 8464, 8840, 9134, 9346, 9490, 9538};

// The split factors of the published region scheme, one digit per large region.
constexpr const char* SPLIT_DIGITS[GSC_BAND_COUNT] = {
    "333333333444444444333333333333444444444444443333",
    "33333333444444444333333333333344444444444444333",
    "333333444444444433333222333333444444444444433",
    "3333444444444443333222223333344444444444443",
    "4444444444444433332222333333444444444444",
    "444444444444333322223333344444444444",
    "44444444443333322233333444444444",
    "444444444333333333344444444",
    "444444433333333444444",
    "444443333334444",
    "444333444",
    "444",
    "332233333444444444433333333334444444444444443333",
    "32222333334444444444333333334444444444444443333",
    "322223333444444444443333344444444444444443333",
    "3222233334444444444444444444444444444443333",
    "3222333334444444444444444444444444443333",
    "333333334444444444444444444444444333",
    "33333334444444444444444444444333",
    "333333444444444444444444433",
    "333344444444444444433",
    "333444444444443",
    "444444444",
    "444"};

// Where a small region lies, as gsc_region_locate reports it.
struct SmallPlace {
    uint8_t band;
    uint8_t split;
    uint8_t inner;
    int16_t large; // large region index + 1
};

// The 732 factors packed four to a byte, two bits each (low bits first), value = bits + 2,
// as the catalogue files were built with; and the place of every small region, which the
// star layers ask for at every block of every redraw.
struct SplitTable {
    std::array<uint8_t, (GSC_LARGE_REGIONS + 3) / 4> packed{};
    std::array<int, GSC_BAND_COUNT + 1> first_large{};
    std::array<SmallPlace, GSC_SMALL_REGIONS + 1> places{};
    SplitTable() {
        int index = 0;
        for (int band = 0; band < GSC_BAND_COUNT; ++band) {
            first_large[band] = index;
            int small = FIRST_SMALL[band];
            for (const char* d = SPLIT_DIGITS[band]; *d; ++d, ++index) {
                packed[index / 4] |= static_cast<uint8_t>((*d - '2') << (2 * (index % 4)));
                const int s = *d - '0';
                for (int inner = 0; inner < s * s && small <= GSC_SMALL_REGIONS; ++inner, ++small)
                    places[small] = {static_cast<uint8_t>(band), static_cast<uint8_t>(s),
                                     static_cast<uint8_t>(inner), static_cast<int16_t>(index + 1)};
            }
        }
        first_large[GSC_BAND_COUNT] = index;
    }
};

const SplitTable& split_table() {
    static const SplitTable table;
    return table;
}

bool ranges_meet(int32_t low, int32_t high, int32_t box_low, int32_t box_high) {
    return low < box_high && high > box_low;
}

// RA span of large region k of a band with d large regions (integer division, product first).
void large_ra_range(int k, int d, int32_t* low, int32_t* high) {
    *low = static_cast<int32_t>(static_cast<int64_t>(k) * FULL_TURN_E5 / d);
    *high = static_cast<int32_t>(static_cast<int64_t>(k + 1) * FULL_TURN_E5 / d);
}

// Bounds of the small region at row r, column c (row 0 at the band's bottom edge D).
void small_bounds(int32_t ra0, int32_t width, int32_t dec_bottom, int r, int c, int s,
                  SkyCorner* lo, SkyCorner* hi) {
    lo->ra = ra0 + static_cast<int32_t>(static_cast<int64_t>(c) * width / s);
    hi->ra = ra0 + static_cast<int32_t>(static_cast<int64_t>(c + 1) * width / s);
    lo->dec = dec_bottom + r * 750000 / s;
    hi->dec = dec_bottom + (r + 1) * 750000 / s;
}

}  // namespace

const char* gsc_band_name(int band) {
    return band >= 0 && band < GSC_BAND_COUNT ? BAND_NAMES[band] : "";
}

int gsc_band_large_count(int band) {
    return band >= 0 && band < GSC_BAND_COUNT ? LARGE_PER_BAND[band % 12] : 0;
}

int gsc_band_first_large(int band) {
    return band >= 0 && band <= GSC_BAND_COUNT ? split_table().first_large[band] : -1;
}

int gsc_band_first_small(int band) {
    return band >= 0 && band <= GSC_BAND_COUNT ? FIRST_SMALL[band] : -1;
}

// Declination range of a band in 1e-5 degree.
static void gsc_band_dec_range(int band, int32_t* dec_low, int32_t* dec_high) {
    if (band < 12) {
        *dec_low = band * 750000;
        *dec_high = (band + 1) * 750000;
    } else {
        int m = band - 12;
        *dec_low = -(m + 1) * 750000;
        *dec_high = -m * 750000;
    }
}

int gsc_split_factor(int large_index) {
    if (large_index < 0 || large_index >= GSC_LARGE_REGIONS) return 0;
    const auto& packed = split_table().packed;
    return ((packed[large_index / 4] >> (2 * (large_index % 4))) & 3) + 2;
}

int gsc_regions_in_box(SkyCorner lo, SkyCorner hi, int16_t* out, int max_count, int flags) {
    if (lo.ra > FULL_TURN_E5 || hi.ra < 0) return 0;
    int count = 0;
    int large_index = 0;
    for (int band = 0; band < GSC_BAND_COUNT; ++band) {
        int d = gsc_band_large_count(band);
        int32_t dec_low, dec_high;
        gsc_band_dec_range(band, &dec_low, &dec_high);
        if (!(ranges_meet(dec_low, dec_high, lo.dec, hi.dec) && count < max_count)) {
            large_index += d;
            continue;
        }
        int small = FIRST_SMALL[band];
        for (int k = 0; k < d; ++k, ++large_index) {
            int s = gsc_split_factor(large_index);
            int32_t ra0, ra1;
            large_ra_range(k, d, &ra0, &ra1);
            int first_small = small;
            small += s * s;
            if (!ranges_meet(ra0, ra1, lo.ra, hi.ra)) continue;
            if ((flags & 2) && count < max_count) {
                if (out) out[count] = static_cast<int16_t>(-(large_index + 1));
                ++count;
            }
            if (!(flags & 1)) continue;
            // A large region inside the box in both co-ordinates has all its small ones in it
            // (each spans a part of it no narrower than a unit): the box of a chart of the whole
            // sky holds most of them.
            if (ra0 >= lo.ra && ra1 <= hi.ra && dec_low >= lo.dec && dec_high <= hi.dec) {
                for (int inner = 0; inner < s * s && count < max_count; ++inner) {
                    if (out) out[count] = static_cast<int16_t>(first_small + inner);
                    ++count;
                }
                continue;
            }
            for (int inner = 0; inner < s * s && count < max_count; ++inner) {
                int row = inner / s, col = inner % s;
                // Row 0 lies next to the equator: the bottom row in the north, the top row
                // in the south.
                int geometric_row = band < 12 ? row : s - row - 1;
                SkyCorner a, b;
                small_bounds(ra0, ra1 - ra0, dec_low, geometric_row, col, s, &a, &b);
                if (ranges_meet(a.ra, b.ra, lo.ra, hi.ra) &&
                    ranges_meet(a.dec, b.dec, lo.dec, hi.dec)) {
                    if (out) out[count] = static_cast<int16_t>(first_small + inner);
                    ++count;
                }
            }
        }
    }
    return count;
}

int gsc_region_locate(int small_region, GscRegionPlace* out) {
    if (small_region < 1 || small_region > GSC_SMALL_REGIONS) return -1;
    const SmallPlace& place = split_table().places[small_region];
    if (out) {
        out->band = place.band;
        out->large = place.large;
        out->inner = place.inner;
        out->split = place.split;
    }
    return place.band;
}

int gsc_region_bounds(SkyCorner corners[2], int cell) {
    if (cell >= 1 && cell <= GSC_SMALL_REGIONS) {
        GscRegionPlace place;
        int band = gsc_region_locate(cell, &place);
        int k = place.large - 1 - split_table().first_large[band];
        int d = gsc_band_large_count(band);
        int32_t ra0, ra1, dec_low, dec_high;
        large_ra_range(k, d, &ra0, &ra1);
        gsc_band_dec_range(band, &dec_low, &dec_high);
        int s = place.split;
        int row = place.inner / s, col = place.inner % s;
        if (band >= 12) row = s - row - 1;
        small_bounds(ra0, ra1 - ra0, dec_low, row, col, s, &corners[0], &corners[1]);
        return band;
    }
    if (cell <= -1 && cell >= -GSC_LARGE_REGIONS) {
        int index = -cell - 1;
        int band = 0;
        while (split_table().first_large[band + 1] <= index) ++band;
        int k = index - split_table().first_large[band];
        int32_t dec_low, dec_high;
        large_ra_range(k, gsc_band_large_count(band), &corners[0].ra, &corners[1].ra);
        gsc_band_dec_range(band, &dec_low, &dec_high);
        corners[0].dec = dec_low;
        corners[1].dec = dec_high;
        return band;
    }
    return -1;
}

int equal_area_band_tiles(int band, int band_count) {
    if (band_count <= 0 || band < 0 || band >= band_count) return 0;
    const double pi = kPi;
    return static_cast<int>(
        std::floor(0.5 + 2.0 * band_count * std::sin((band + 0.5) * pi / band_count)));
}

int equal_area_tile_total(int band_count) {
    int total = 0;
    for (int j = 0; j < band_count; ++j) total += equal_area_band_tiles(j, band_count);
    return total;
}

int equal_area_tiles(SkyCorner lo, SkyCorner hi, int band_count, int32_t* out_numbers,
                     SkyTile* out_tiles) {
    if (band_count <= 0) return 0;
    int count = 0;
    int tile_number = 0;
    for (int j = 0; j < band_count; ++j) {
        int t = equal_area_band_tiles(j, band_count);
        int32_t dec_low = static_cast<int32_t>(static_cast<int64_t>(j) * 18000000 / band_count) -
                          9000000;
        int32_t dec_high =
            static_cast<int32_t>(static_cast<int64_t>(j + 1) * 18000000 / band_count) - 9000000;
        if (!ranges_meet(dec_low, dec_high, lo.dec, hi.dec) || t <= 0) {
            tile_number += t;
            continue;
        }
        int32_t width = FULL_TURN_E5 / t;
        for (int i = 0; i < t; ++i, ++tile_number) {
            int32_t start = i * width;
            int32_t end = start + width;  // the last tile ends where the width runs out
            int64_t centre_offset =
                (static_cast<int64_t>(start) + end) - (static_cast<int64_t>(lo.ra) + hi.ra);
            if (start < hi.ra && end > lo.ra && centre_offset >= -FULL_TURN_E5 &&
                centre_offset < FULL_TURN_E5) {
                if (out_numbers) out_numbers[count] = tile_number;
                if (out_tiles) {
                    SkyTile tile{};
                    tile.ra_low = start;
                    tile.ra_high = end;
                    tile.dec_low = dec_low;
                    tile.dec_high = dec_high;
                    tile.number = tile_number;
                    tile.number_plus_one = tile_number + 1;
                    out_tiles[count] = tile;
                }
                ++count;
            }
        }
    }
    return count;
}
