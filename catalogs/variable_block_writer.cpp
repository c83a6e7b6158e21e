// Builds the variable-star and deep-sky block files.
#include "catalogs/variable_block_writer.h"

#include "catalogs/block_file_writer.h"
#include "catalogs/sky_tiling.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Sorts packed variable-star and deep-sky records into sky tiles and lays the blocks out as two
// file images in memory. build_variable_files first gathers pointers into the caller's entries,
// one list per tile, for the 18-band tiling and, where an entry asks for it, the 10-band one;
// pack_block then turns each list into three counted sections. The large image gets a separate
// offset and length index, while the small one carries its directory at its head. Record bytes are
// copied as given, positions included.
void put16(std::vector<uint8_t>& v, unsigned value) {
    v.push_back(static_cast<uint8_t>(value & 0xFF));
    v.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Low byte first. Overwrites in place, so v must already reach at + 4.
void put32_at(std::vector<uint8_t>& v, size_t at, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(u >> (8 * k));
}

// The block of one tile: int16 variable count, the variables, uint16 galaxy count, the
// galaxies, uint16 object count, the objects.
bool pack_block(const std::vector<const VariableBlockEntry*>& entries, std::vector<uint8_t>* block) {
    int counts[3] = {0, 0, 0};
    for (const VariableBlockEntry* e : entries) ++counts[e->section];
    // The galaxy count stops at 15 bits because split_variable_block takes the top bit of that
    // word as the extension mark; the variable count is a signed int16. Only the object count may
    // use all 16 bits.
    if (counts[0] > 32767 || counts[1] > 32767 || counts[2] > 65535) return false;
    block->clear();
    for (int section = 0; section < 3; ++section) {
        put16(*block, static_cast<unsigned>(counts[section]));
        for (const VariableBlockEntry* e : entries)
            if (e->section == section) block->insert(block->end(), e->bytes.begin(), e->bytes.end());
    }
    return true;
}

// Floor, not truncation, so negative declinations go down as well: -12.345678 gives -1234568.
int32_t units(double degrees) { return static_cast<int32_t>(std::floor(degrees * 1e5)); }

}  // namespace

void pack_position24(uint8_t out[6], double ra_deg, double dec_deg) {
    const double turn = 16777216.0;
    double ra = std::fmod(360.0 - ra_deg, 360.0);
    if (ra < 0) ra += 360.0;
    // Just below a full turn the rounding can reach 2^24, which the mask wraps to 0. RA 90 is
    // stored as 270/360 of a turn, 12582912; dec 0 becomes 8388608.
    uint32_t r = static_cast<uint32_t>(std::llround(ra / 360.0 * turn)) & 0xFFFFFF;
    uint32_t d = static_cast<uint32_t>(std::llround((dec_deg + 180.0) / 360.0 * turn)) & 0xFFFFFF;
    for (int k = 0; k < 3; ++k) {
        out[k] = static_cast<uint8_t>(r >> (8 * k));
        out[3 + k] = static_cast<uint8_t>(d >> (8 * k));
    }
}

int build_variable_files(const std::vector<VariableBlockEntry>& entries, VariableFiles* out) {
    const int large_tiles = equal_area_tile_total(18), small_tiles = equal_area_tile_total(10);
    std::vector<std::vector<const VariableBlockEntry*>> large(static_cast<size_t>(large_tiles)),
        small(static_cast<size_t>(small_tiles));
    for (const VariableBlockEntry& e : entries) {
        double ra = std::fmod(e.ra_deg, 360.0);
        if (ra < 0) ra += 360.0;
        const int32_t r = units(ra), d = units(e.dec_deg);
        const int t = equal_area_tile_at(r, d, 18);
        // An entry whose position yields no valid tile is left out without an error.
        if (t >= 0 && t < large_tiles) large[static_cast<size_t>(t)].push_back(&e);
        if (e.in_small_file) {
            const int s = equal_area_tile_at(r, d, 10);
            if (s >= 0 && s < small_tiles) small[static_cast<size_t>(s)].push_back(&e);
        }
    }
    out->large.clear();
    out->large_index.assign(2 * static_cast<size_t>(large_tiles), 0);
    std::vector<uint8_t> block;
    for (int t = 0; t < large_tiles; ++t) {
        if (!pack_block(large[static_cast<size_t>(t)], &block)) return -1;
        // Taken before the block is appended. A tile without records still has a length of 6, its
        // three zero counts.
        out->large_index[2 * t] = static_cast<int32_t>(out->large.size());
        out->large_index[2 * t + 1] = static_cast<int32_t>(block.size());
        out->large.insert(out->large.end(), block.begin(), block.end());
    }
    // The small file's directory: int16 count, then 22-byte entries (name, offset, length)
    // whose offset and length stand at 16 + 22 n.
    out->small.assign(2 + 22 * static_cast<size_t>(small_tiles), 0);
    out->small[0] = static_cast<uint8_t>(small_tiles & 0xFF);
    out->small[1] = static_cast<uint8_t>(small_tiles >> 8);
    for (int t = 0; t < small_tiles; ++t) {
        if (!pack_block(small[static_cast<size_t>(t)], &block)) return -1;
        const size_t entry = 2 + 22 * static_cast<size_t>(t);
        char name[16] = {};
        std::snprintf(name, sizeof name, "tile%d", t % 1000);
        std::memcpy(&out->small[entry], name, 14);
        // Offsets count from the start of the image, directory included: with 128 tiles the first
        // block stands at 2 + 22 * 128 = 2818.
        put32_at(out->small, 16 + 22 * static_cast<size_t>(t), static_cast<int32_t>(out->small.size()));
        put32_at(out->small, 20 + 22 * static_cast<size_t>(t), static_cast<int32_t>(block.size()));
        out->small.insert(out->small.end(), block.begin(), block.end());
    }
    return 0;
}
