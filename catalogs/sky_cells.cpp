// Cells of the user-file indexes and their entry lists (see sky_cells.h).
#include "catalogs/sky_cells.h"

#include <algorithm>
#include <cmath>

#include "ephemkit/constants.h"

namespace {

double band_height(const SkyCells& cells) { return kPi / cells.bands; }

uint32_t cells_in_band(const SkyCells& cells, int band) { return cells.band_first[band + 1] - cells.band_first[band]; }

// The right ascension in 0 .. 2 pi (0 for one that is no number or infinite).
double turn_part(double ra) {
    double r = std::fmod(ra, kTwoPi);
    if (r < 0) r += kTwoPi;
    return r >= 0 && r < kTwoPi ? r : 0.0;
}

} // namespace

SkyCells make_sky_cells(size_t entries, size_t per_cell) {
    // About 1.27 n^2 cells for n bands.
    const double wanted = static_cast<double>(entries) / static_cast<double>(std::max<size_t>(per_cell, 1));
    SkyCells cells;
    cells.bands = std::clamp(static_cast<int>(std::sqrt(wanted / 1.27)), 6, 180);
    const double h = band_height(cells);
    cells.band_first.resize(static_cast<size_t>(cells.bands) + 1);
    uint32_t first = 0;
    for (int j = 0; j < cells.bands; ++j) {
        cells.band_first[j] = first;
        const double mid = -kPi / 2 + (j + 0.5) * h;
        first += static_cast<uint32_t>(std::max(1L, std::lround(kTwoPi * std::cos(mid) / h)));
    }
    cells.band_first[cells.bands] = first;
    return cells;
}

int sky_band(const SkyCells& cells, double dec) {
    const double b = std::floor((dec + kPi / 2) / band_height(cells));
    if (!(b >= 0)) return 0;
    return b >= cells.bands ? cells.bands - 1 : static_cast<int>(b);
}

uint32_t sky_cell(const SkyCells& cells, double ra, double dec) {
    const int band = sky_band(cells, dec);
    const uint32_t n = cells_in_band(cells, band);
    const uint32_t c = static_cast<uint32_t>(turn_part(ra) / kTwoPi * n);
    return cells.band_first[band] + std::min(c, n - 1);
}

bool cells_meeting(const SkyCells& cells, double dec0, double dec1, double ra0, double ra1, bool band_cells,
                   size_t most, std::vector<uint32_t>* out) {
    if (!(dec1 >= dec0) || !(ra1 >= ra0)) return true;
    const int b0 = sky_band(cells, dec0), b1 = sky_band(cells, dec1);
    const size_t at = out->size();
    const bool every_ra = ra1 - ra0 >= kTwoPi;
    const double from = turn_part(ra0);
    for (int band = b0; band <= b1; ++band) {
        const uint32_t n = cells_in_band(cells, band);
        uint32_t first = 0, last = n - 1; // may pass n - 1: then it runs on from cell 0
        if (!every_ra) {
            first = std::min(static_cast<uint32_t>(from / kTwoPi * n), n - 1);
            const double end = std::floor((from + (ra1 - ra0)) / kTwoPi * n);
            last = end >= first + n - 1.0 ? first + n - 1 : std::max(first, static_cast<uint32_t>(end));
        }
        if (out->size() - at + (last - first + 1) + (band_cells ? 1 : 0) > most) {
            out->resize(at);
            return false;
        }
        for (uint32_t c = first; c <= last; ++c)
            out->push_back(cells.band_first[band] + c % n);
        if (band_cells) out->push_back(cells.band_cell(band));
    }
    return true;
}

void CellEntriesBuilder::add(uint32_t cell, uint64_t value) {
    cell_.push_back(cell);
    low_.push_back(static_cast<uint32_t>(value));
    const uint8_t high = static_cast<uint8_t>(value >> 32);
    if (high && !wide_) {
        high_.assign(low_.size() - 1, 0);
        wide_ = true;
    }
    if (wide_) high_.push_back(high);
}

CellEntries CellEntriesBuilder::finish(uint32_t cells) {
    CellEntries e;
    e.start.assign(static_cast<size_t>(cells) + 1, 0);
    for (uint32_t c : cell_)
        ++e.start[c + 1];
    for (uint32_t c = 0; c < cells; ++c)
        e.start[c + 1] += e.start[c];
    std::vector<uint32_t> next(e.start.begin(), e.start.end() - 1);
    e.low.resize(low_.size());
    if (wide_) e.high.resize(low_.size());
    for (size_t i = 0; i < cell_.size(); ++i) {
        const uint32_t to = next[cell_[i]]++;
        e.low[to] = low_[i];
        if (wide_) e.high[to] = high_[i];
    }
    *this = CellEntriesBuilder{};
    return e;
}

void gather_entries(const CellEntries& entries, const std::vector<uint32_t>& cells, std::vector<uint64_t>* out) {
    out->clear();
    for (uint32_t c : cells)
        for (uint32_t i = entries.start[c]; i < entries.start[c + 1]; ++i)
            out->push_back(entries.value(i));
    if (cells.size() > 1) {
        std::sort(out->begin(), out->end());
        out->erase(std::unique(out->begin(), out->end()), out->end());
    }
}
