// The cells of the user-file indexes: every point lies in one of the cells that a range
// holding it meets, on the edges of cells, at the turn of right ascension and at the poles;
// and the entry lists come back in ascending order, each value once.
#include "catalogs/sky_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ephemkit/constants.h"

namespace {

TEST(SkyCells, APointLiesInACellOfEveryRangeThatHoldsIt) {
    for (size_t entries : {size_t{0}, size_t{5000}, size_t{100000000}}) {
        const SkyCells cells = make_sky_cells(entries, 48);
        ASSERT_GE(cells.bands, 6);
        ASSERT_LE(cells.bands, 180);
        const double band = kPi / cells.bands;
        std::vector<double> decs = {-kPi / 2, kPi / 2, 0.0, -1e-12, 1e-12};
        std::vector<double> ras = {0.0, -1e-12, kTwoPi, kTwoPi - 1e-12, -kTwoPi, 3 * kTwoPi + 0.1, -kPi};
        for (int j = 1; j < cells.bands; ++j)
            decs.push_back(-kPi / 2 + j * band); // band edges
        // The cell edges of a few bands, and just either side of them.
        for (int j : {0, cells.bands / 3, cells.bands / 2, cells.bands - 1}) {
            const uint32_t n = cells.band_first[j + 1] - cells.band_first[j];
            for (uint32_t c = 0; c <= n; c += std::max(1u, n / 7))
                for (double e : {-1e-12, 0.0, 1e-12})
                    ras.push_back(kTwoPi * c / n + e);
        }
        for (double dec : decs) {
            for (double ra : ras) {
                const uint32_t cell = sky_cell(cells, ra, dec);
                ASSERT_LT(cell, cells.count());
                // Tight ranges round the point, and ranges that pass the turn on either side.
                for (const auto& [below, above] : {std::pair{1e-9, 1e-9}, {0.0, 0.0}, {0.3, 0.0}, {0.0, 0.3}}) {
                    std::vector<uint32_t> out;
                    ASSERT_TRUE(cells_meeting(cells, dec - 1e-9, dec + 1e-9, ra - below, ra + above, true, 1u << 20, &out));
                    EXPECT_NE(std::find(out.begin(), out.end(), cell), out.end())
                        << "ra " << ra << " dec " << dec << " cell " << cell << " bands " << cells.bands;
                    EXPECT_NE(std::find(out.begin(), out.end(), cells.band_cell(sky_band(cells, dec))), out.end());
                }
            }
        }
        // A range of a turn or more is every RA; one that wants more cells than allowed gives none.
        std::vector<uint32_t> all;
        ASSERT_TRUE(cells_meeting(cells, -kPi, kPi, 1.0, 1.0 + kTwoPi, false, 1u << 20, &all));
        EXPECT_EQ(all.size(), cells.count());
        std::vector<uint32_t> none;
        EXPECT_FALSE(cells_meeting(cells, -kPi, kPi, 0.0, kTwoPi, false, 10, &none));
        EXPECT_TRUE(none.empty());
    }
}

TEST(SkyCells, EntriesComeBackAscendingAndOnce) {
    CellEntriesBuilder builder;
    // Values past 32 bits keep their high bits; a value in two cells comes back once.
    const uint64_t big = (uint64_t{1} << 39) + 7;
    builder.add(2, 5);
    builder.add(0, 9);
    builder.add(2, big);
    builder.add(1, 5);
    builder.add(0, 11);
    const CellEntries entries = builder.finish(3);
    std::vector<uint64_t> out;
    gather_entries(entries, {2, 0, 1}, &out);
    EXPECT_EQ(out, (std::vector<uint64_t>{5, 9, 11, big}));
    gather_entries(entries, {0}, &out);
    EXPECT_EQ(out, (std::vector<uint64_t>{9, 11}));
}

} // namespace
