// The Tycho star layer: the brighter stars of a sky chart from the Tycho blocks, at one of
// five levels of detail, with proper motion, parallax for near stars, binary-star orbits for
// close pairs, colours, labels and magnitude labels, in the drawing, pick and list passes.
//
// Boxes and tiles are in 1e-5 degree with the true right ascension; chart positions are
// (minus RA, dec) in radians as everywhere in the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogs/sky_tiling.h"
#include "catalogs/star_records.h"

struct ChartState;
struct Projection;

// Draws one level over the visible cells: 0 when every visible cell was drawn, -1 when the
// cell list could not be had or a cell's block was missing or empty.
int draw_tycho_stars(ChartState* chart, SkyCorner min_corner, SkyCorner max_corner, int level);
// Draws one block; with a bitmap, sets bit n for each TYC star number n of the block
// (the bitmap must hold 65536 bits). -1 when the block is missing or empty, else 0.
int draw_tycho_block(ChartState* chart, int level, int cell, uint8_t* bitmap);
// Handles one packed record (at most `available` bytes); returns its length, 0 when the
// record is damaged.
size_t draw_tycho_star(ChartState* chart, const uint8_t* record, size_t available);

// The debug outline of a cell (GSC_TILES): its top and east edges in the colour given as
// hexadecimal text.
void draw_tile_outline(ChartState* chart, const SkyTile& tile, const char* colour_text);

// True unless all 16 outline points of the tile lie beyond one and the same edge of the
// projection's visible rectangle.
bool tile_on_screen(const SkyTile& tile, Projection* projection);

// Proper-motion offsets in radians (out[0] on minus-RA, out[1] on dec) for a time factor in
// radians per (0.01 mas/year).
void tycho_proper_motion(double factor, const TychoStar& star, double out[2]);
// Moves a position (minus RA, dec; radians) by proper-motion offsets (radians) and, for a
// parallax above 50 mas, by the parallax vector (engine frame, radians per mas); offsets of an
// arc minute or more and near stars take the vector form, the rest the simple sum. A star
// whose distance changes by more than 1% gets 5 log10 of the ratio added to `magnitude`
// (0.001 mag).
void tycho_apply_motion(double pos[2], const double offset[2], int parallax_mas,
                        const double parallax_vector[3], int* magnitude);
// The chart's time factor: years since the catalogue epoch times 0.01 mas in radians; 0 unless
// catalogue bit 0x800 is set.
double tycho_time_factor(const ChartState* chart);

// 0 found, -1 not found, -2 no block. component 0 takes any component.
int find_tycho_star(int region, int number, int component, TychoStar* out);

// The observer's heliocentric position scaled for parallaxes in mas, once per redraw.
void prepare_parallax_vector(ChartState* chart);
// The upper magnitude-label limit in 0.1 mag (computed once per run from UPPER_MAG_TEXT).
int upper_mag_text_limit(ChartState* chart);

// The first level for a faint limit in 0.1 mag, and the level tried after one that failed
// (-1 when none is left).
int first_tycho_level(int faint_limit_x10);
int next_tycho_level(int level);

// The engine-wide data edition the Tycho records are decoded with.
int tycho_data_edition();
