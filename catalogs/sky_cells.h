// The cells of the indexes over the user's own files (user catalogues, user overlays):
// declination bands of equal height, each cut into right-ascension cells about as wide on the
// sky as the band is high, plus one cell per band for the entries that span too much right
// ascension to be placed in its cells. Per cell the entries that lie in it, in file order.
//
// Angles radians; a right ascension is taken modulo a full turn, in either sense (the engine's
// RA, 2 pi minus the true one, works as well as the true one as long as one is used throughout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SkyCells {
    int bands = 0;
    std::vector<uint32_t> band_first; // first cell of each band; bands + 1 entries
    uint32_t count() const { return band_first.empty() ? 0 : band_first.back(); }
    // The band's own cell for the entries that span its right ascensions.
    uint32_t band_cell(int band) const { return count() + static_cast<uint32_t>(band); }
    uint32_t all_cells() const { return count() + static_cast<uint32_t>(bands); }
};

// A grid with about `per_cell` of `entries` a cell: from 6 bands (30 degrees) to 180 (1 degree).
SkyCells make_sky_cells(size_t entries, size_t per_cell);
int sky_band(const SkyCells& cells, double dec);
uint32_t sky_cell(const SkyCells& cells, double ra, double dec);
// The cells meeting declinations dec0..dec1 and right ascensions ra0..ra1 (ra1 >= ra0; a span
// of a turn or more is every right ascension), appended to out; with band_cells, the bands'
// own cells too. False, and nothing appended, when they would be more than `most` cells.
bool cells_meeting(const SkyCells& cells, double dec0, double dec1, double ra0, double ra1, bool band_cells,
                   size_t most, std::vector<uint32_t>* out);

// Entries per cell: values of up to 40 bits, ascending within a cell.
struct CellEntries {
    std::vector<uint32_t> start; // per cell its first entry; cells + 1 entries
    std::vector<uint32_t> low;   // bits 0..31 of each value
    std::vector<uint8_t> high;   // bits 32..39; empty when no value needs them
    uint64_t value(size_t i) const { return high.empty() ? low[i] : low[i] | static_cast<uint64_t>(high[i]) << 32; }
    size_t size() const { return low.size(); }
};

// Collects (cell, value) pairs in file order, then sorts them by cell keeping that order.
class CellEntriesBuilder {
  public:
    void add(uint32_t cell, uint64_t value);
    void reserve(size_t entries) {
        cell_.reserve(entries);
        low_.reserve(entries);
    }
    CellEntries finish(uint32_t cells);

  private:
    std::vector<uint32_t> cell_;
    std::vector<uint32_t> low_;
    std::vector<uint8_t> high_;
    bool wide_ = false;
};

// The values of the cells, each once, in ascending order.
void gather_entries(const CellEntries& entries, const std::vector<uint32_t>& cells, std::vector<uint64_t>* out);
