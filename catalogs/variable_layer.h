// The variable-star and deep-sky layer: the blocks of "variable\variable.lmp" (equal-area
// tiles of 18 bands, used when the chart is zoomed in) or "variable\sm_var.lmp" (10 bands),
// each with three sections: variable stars, galaxies and the other deep-sky objects
// (deep_sky_records.h). Draws, picks (kinds 10002, 10003, 10005) or lists them.
//
// Boxes are in 1e-5 degree with the true right ascension (as the redraw driver hands them);
// record positions are 24-bit angles whose RA word is the engine RA (minus the right
// ascension) in 2^24 steps of a full turn and whose dec word is dec + pi in the same steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogs/sky_tiling.h"
#include "engine/chart/object_kind.h"

struct ChartState;

constexpr int VARIABLE_RECORD_BYTES = 12;
constexpr int GALAXY_RECORD_BYTES = 15;  // 16 in a block with the extension flag
constexpr int VARIABLE_TYPE_COUNT = 256;
constexpr int VARIABLE_TYPE_UNKNOWN = 10;  // low nibble: no drawable magnitude

// Draws, picks or lists the objects of the tiles meeting the box. zoomed_in picks the large
// file (18 bands), else the small one (10 bands). 0, -1 when no tile meets the box, -3 when a
// block is missing (the redraw driver then retries with the small file).
int draw_variable_and_deep_sky(ChartState* chart, SkyCorner min_corner, SkyCorner max_corner,
                               bool zoomed_in);

// The variable-type table (256 entries, read once from "variable\var_type.dat": line t of the
// file gives type t; low nibble the place of the typical magnitude between brightest (0) and
// faintest (9) or 10 for none, high nibble the colour index). free_flag 1 frees it (null).
const uint8_t* load_variable_types(int free_flag);

// The number part of a galaxy's name: "IC %d" for a negative number, "UGC %d" above 9999,
// "M%d" for a Messier object, else the plain NGC number. Messier 61, 87 and 102 are given
// only to the galaxies of PGC 40001, 41361 and 53933. out holds at least 16 bytes.
char* deep_sky_number_text(char* out, int number, long pgc);

// Where a block's three sections lie (variable stars, galaxies, other deep-sky objects); false
// when a count runs past the block's end (the sections read so far are still filled in).
struct VariableBlockSections {
    int variables = 0;
    int galaxies = 0;
    int objects = 0;
    bool extended = false;  // galaxy records of 16 bytes
    const uint8_t* variable_records = nullptr;
    const uint8_t* galaxy_records = nullptr;
    const uint8_t* object_records = nullptr;
};
bool split_variable_block(const uint8_t* block, long length, int variable_count, VariableBlockSections* out);

// The 24-bit position of the records into an engine pair (minus RA, dec; radians).
void unpack_position24(double out[2], const uint8_t bytes[6]);
// The 16-bit unit-vector position of data edition 6 into an engine pair.
void unpack_vector16(double out[2], const uint8_t bytes[6]);

// A galaxy record decoded (15 or 16 bytes).
struct GalaxyRecord {
    int number;        // NGC, -IC, UGC + 10000, or 0
    long pgc;          // PGC number with its high bits
    int magnitude;     // 0.1 mag; 0 unknown
    int major_code, minor_code, angle_code;
    char suffix;       // 0 or 'A'..
};
void decode_galaxy_record(const uint8_t* record, bool extended, GalaxyRecord* out);
// The galaxy's name (deep_sky_number_text and its suffix, or PGC/LEDA). out holds 32 bytes.
char* galaxy_name(char* out, const GalaxyRecord& g);
