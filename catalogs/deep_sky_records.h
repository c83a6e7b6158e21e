// The deep-sky object records of the variable-star and deep-sky blocks (the blocks' third
// section): star clusters, nebulae, planetary nebulae, galaxy clusters and the NGC/IC objects
// of every kind. A record's type code gives its designation, symbol and NGC/IC numbers; this
// file decodes that, decides by the chart's object classes whether it is shown and labelled,
// and draws, picks or lists it. The Messier table lives here too.
//
// Record positions are the 24-bit angles of the blocks: the RA word is the engine RA (minus
// the right ascension) in 2^24 steps of a full turn, the dec word dec + pi in the same steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include "engine/chart/object_kind.h"

struct ChartState;

constexpr int DEEP_SKY_RECORD_BYTES = 13;
constexpr int DEEP_SKY_DESIGNATION_MAX = 29;  // characters kept in the pick text

// NGC number of Messier object m (1..110); 0 for an empty entry or a number outside.
int messier_ngc_number(int m);
// The Messier number of an NGC number (the last table entry that matches), 0 for none.
int messier_number_of_ngc(int ngc);

// A record decoded by its type code.
struct DeepSkyObject {
    double position[2];   // engine pair (minus RA, dec), radians
    int e, w;             // the record's two number words
    int type;             // type code t
    int symbol;           // symbol code, 0 for none
    int ngc, ic;          // NGC and IC numbers, 0 when the object has none
    int messier;          // Messier number, 0 for none
    char suffix;          // suffix letter after the NGC/IC number, 0 for none
    bool suppressed;      // a bright-nebula entry drawn by the outline layer instead
    bool ellipse;         // bytes 6-7 give a position angle and minor axis (types 31..118)
    int size;             // 0.01 arc minute
    char designation[40];
};

// Decodes a record (13 bytes) for the chart (its texts and deep-sky bits).
void decode_deep_sky_record(const ChartState* chart, const uint8_t* record, DeepSkyObject* out);

// Formats a language-table text that must take exactly one integer; any other text (no text,
// no or several directives, anything but %d) gives the number plainly. Returns out.
char* format_one_number(char* out, size_t size, const char* format, int value);

// Draws, picks or lists one record in the chart's current pass.
void handle_deep_sky_record(ChartState* chart, const uint8_t* record);
