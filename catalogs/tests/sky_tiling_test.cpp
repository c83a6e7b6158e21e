// GSC region scheme and equal-area tiling.
#include "catalogs/sky_tiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

TEST(GscRegions, SplitFactorsFillTheNumberRangeWithoutGaps) {
    int total = 0;
    for (int band = 0; band < GSC_BAND_COUNT; ++band) {
        int first_large = gsc_band_first_large(band);
        int sum = 0;
        for (int k = 0; k < gsc_band_large_count(band); ++k) {
            int s = gsc_split_factor(first_large + k);
            ASSERT_GE(s, 2);
            ASSERT_LE(s, 4);
            sum += s * s;
        }
        EXPECT_EQ(gsc_band_first_small(band) + sum, gsc_band_first_small(band + 1)) << band;
        total += sum;
    }
    EXPECT_EQ(total, 9537);
    EXPECT_EQ(gsc_band_first_large(GSC_BAND_COUNT), 732);
    EXPECT_EQ(gsc_split_factor(732), 0);
}

TEST(GscRegions, LocateAtBandEdges) {
    struct Case {
        int region, band;
    } cases[] = {{1, 0}, {593, 0}, {594, 1}, {4662, 11}, {4663, 12}, {9537, 23}, {0, -1}, {9538, -1}, {-5, -1}};
    for (auto c : cases) EXPECT_EQ(gsc_region_locate(c.region, nullptr), c.band) << c.region;
    GscRegionPlace place;
    ASSERT_EQ(gsc_region_locate(1, &place), 0);
    EXPECT_EQ(place.large, 1);
    EXPECT_EQ(place.inner, 0);
    EXPECT_EQ(place.split, 3);
}

TEST(GscRegions, SmallRegionBoundsTileTheirLargeRegionFromTheEquator) {
    // Large region 0 (N0000, split 3): region 1 is the lowest-RA cell of the row at the equator.
    SkyCorner c[2];
    ASSERT_EQ(gsc_region_bounds(c, 1), 0);
    EXPECT_EQ(c[0].ra, 0);
    EXPECT_EQ(c[1].ra, 250000);
    EXPECT_EQ(c[0].dec, 0);
    EXPECT_EQ(c[1].dec, 250000);
    // In the south, row 0 is the top row: the first small region of S0000 touches the equator.
    ASSERT_EQ(gsc_region_bounds(c, 4663), 12);
    EXPECT_EQ(c[1].dec, 0);
    // Large regions by negative number.
    ASSERT_EQ(gsc_region_bounds(c, -1), 0);
    EXPECT_EQ(c[1].ra, 750000);
    EXPECT_EQ(c[1].dec, 750000);
    EXPECT_EQ(gsc_region_bounds(c, 0), -1);
    EXPECT_EQ(gsc_region_bounds(c, -733), -1);
}

TEST(GscRegions, EveryRegionsCentreFindsItselfInABoxSearch) {
    for (int region = 1; region <= 9537; ++region) {
        SkyCorner c[2];
        ASSERT_GE(gsc_region_bounds(c, region), 0);
        SkyCorner mid{(c[0].ra + c[1].ra) / 2, (c[0].dec + c[1].dec) / 2};
        int16_t found[8];
        int n = gsc_regions_in_box(mid, {mid.ra + 1, mid.dec + 1}, found, 8, 1);
        ASSERT_EQ(n, 1) << region;
        EXPECT_EQ(found[0], region);
    }
}

TEST(GscRegions, BoxSearchCountsListsAndRespectsLimits) {
    SkyCorner all_lo{0, -9000000}, all_hi{36000000, 9000000};
    EXPECT_EQ(gsc_regions_in_box(all_lo, all_hi, nullptr, 32500, 1), 9537);
    EXPECT_EQ(gsc_regions_in_box(all_lo, all_hi, nullptr, 32500, 2), 732);
    EXPECT_EQ(gsc_regions_in_box(all_lo, all_hi, nullptr, 32500, 3), 9537 + 732);
    std::vector<int16_t> list(100);
    EXPECT_EQ(gsc_regions_in_box(all_lo, all_hi, list.data(), 100, 1), 100);
    EXPECT_EQ(gsc_regions_in_box({36000001, 0}, {36000002, 1}, nullptr, 100, 1), 0);
    EXPECT_EQ(gsc_regions_in_box({-5, 0}, {-1, 1}, nullptr, 100, 1), 0);
    // A box touching a region only along an edge does not take it.
    EXPECT_EQ(gsc_regions_in_box({0, 250000}, {250000, 250000}, nullptr, 100, 1), 0);
}

// The small regions a box search lists are exactly those whose bounds meet the box, in
// number order: boxes of the whole sky as a wrapped chart asks for them (running past either
// end of the turn), boxes whose edges cut large regions in either co-ordinate, and a box
// that holds whole large regions with its edges on theirs.
TEST(GscRegions, BoxSearchListsTheRegionsThatMeetTheBox) {
    const SkyCorner boxes[][2] = {
        {{-9600000, -9000000}, {26370000, 9000000}}, {{26370000, -9000000}, {62400000, 9000000}},
        {{1234567, -2345678}, {7654321, 4567890}},   {{0, 0}, {7200000, 1500000}},
        {{35000000, -8950000}, {36000000, -8200000}}, {{18000000, 100}, {18000001, 101}},
    };
    for (const auto& box : boxes) {
        std::vector<int16_t> expected;
        for (int region = 1; region <= 9537; ++region) {
            SkyCorner c[2];
            ASSERT_GE(gsc_region_bounds(c, region), 0);
            if (c[0].ra < box[1].ra && c[1].ra > box[0].ra && c[0].dec < box[1].dec && c[1].dec > box[0].dec)
                expected.push_back(static_cast<int16_t>(region));
        }
        std::vector<int16_t> listed(9537);
        listed.resize(static_cast<size_t>(gsc_regions_in_box(box[0], box[1], listed.data(), 9537, 1)));
        EXPECT_EQ(listed, expected) << box[0].ra << " " << box[0].dec;
        EXPECT_FALSE(expected.empty());
        // The limit cuts the same list short.
        std::vector<int16_t> first(5);
        first.resize(static_cast<size_t>(gsc_regions_in_box(box[0], box[1], first.data(), 5, 1)));
        EXPECT_EQ(first, std::vector<int16_t>(expected.begin(), expected.begin() + std::min<size_t>(5, expected.size())));
    }
}

TEST(EqualAreaTiles, BandCountsAndTotals) {
    struct Case {
        int bands, total;
    } cases[] = {{4, 20}, {6, 46}, {10, 128}, {18, 412}};
    for (auto c : cases) EXPECT_EQ(equal_area_tile_total(c.bands), c.total) << c.bands;
    int per_band[] = {3, 9, 15, 21, 25, 29, 33, 35, 36, 36, 35, 33, 29, 25, 21, 15, 9, 3};
    for (int j = 0; j < 18; ++j) EXPECT_EQ(equal_area_band_tiles(j, 18), per_band[j]);
}

TEST(EqualAreaTiles, WholeSkyAndEdges) {
    int32_t numbers[20];
    SkyTile tiles[20];
    ASSERT_EQ(equal_area_tiles({0, -9000000}, {36000000, 9000000}, 4, numbers, tiles), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(numbers[i], i);
    EXPECT_EQ(tiles[0].dec_low, -9000000);
    EXPECT_EQ(tiles[0].ra_high, 12000000);
    EXPECT_EQ(tiles[3].number_plus_one, 4);
    // Band 0 of 4 ends at dec -45: a box whose bottom is exactly there takes only band 1.
    ASSERT_EQ(equal_area_tiles({0, -4500000}, {36000000, -4000000}, 4, numbers, nullptr), 7);
    EXPECT_EQ(numbers[0], 3);
    EXPECT_EQ(numbers[6], 9);
    // A box touching tile 0 only along its east edge (RA 120 degrees) does not take it.
    int n = equal_area_tiles({12000000, -8000000}, {12000001, -7000000}, 4, numbers, nullptr);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(numbers[0], 1);
}
