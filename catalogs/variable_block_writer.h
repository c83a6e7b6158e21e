// Writer of the variable-star and deep-sky block files, for the data builder and the tests:
// "variable\variable.lmp" with its section of the shared index, and "variable\sm_var.lmp"
// with its own directory, laid out as get_variable_block reads them.
#pragma once

#include <cstdint>
#include <vector>

// One packed record with the place that chooses its tile.
struct VariableBlockEntry {
    int section;                 // 0 variable star, 1 galaxy, 2 other deep-sky object
    double ra_deg, dec_deg;      // J2000, true right ascension
    bool in_small_file;          // also goes into the small file
    std::vector<uint8_t> bytes;  // 12, 15 or 13 bytes (galaxies of 16 bytes are not written)
};

struct VariableFiles {
    std::vector<uint8_t> large;                 // 412 tiles of the 18-band tiling
    std::vector<int32_t> large_index;           // 412 x (offset, length)
    std::vector<uint8_t> small;                 // directory and 128 tiles of the 10-band tiling
};

// Packs the entries into one block per tile (every tile gets a block, empty ones too).
// Returns 0, or -1 when a tile holds more records than its counts can say.
int build_variable_files(const std::vector<VariableBlockEntry>& entries, VariableFiles* out);

// The three record kinds' positions: RA as engine RA (minus the right ascension) and dec +
// pi, each in 2^24 steps of a full turn, rounded to the nearest step.
void pack_position24(uint8_t out[6], double ra_deg, double dec_deg);
