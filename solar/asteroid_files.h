// Asteroid element files: the binary element sets ("mpcorb.ast" converted from the MPC's
// MPCORB text file, or the shipped sets copied to "astdata.ast"), the name file
// "astnames.dat", the MPCORB conversion with its change checksum, the choice of set for a
// date, and the loading of one asteroid as the current small body with its place.
//
// Element sets: int32 epoch day number E (the epoch is JD E + 0.5, TT), 2 bytes of count,
// then 24-byte AsteroidRecords; asteroid N (from 1) at offset 6 + 24 (N - 1).
#pragma once

#include <cstdint>
#include <cstdio>

#include "ephemkit/orbits.h"

struct ChartState;

constexpr int kNameLineSize = 36;

// The MPCORB source: the path as a file, the path as a folder with "mpcorb.dat" (then
// "mpcorbcr.dat"), else "asteroid\mpcorb.dat" of the data roots; opened "rb", null for none.
FILE* open_mpcorb_file(const char* path);
// The epoch day number of an MPC packed date (century letter, two year digits, month, day);
// -1 when malformed.
int decode_packed_epoch(const char* packed);
// The change checksum of an MPCORB file (its first 100 lines and its size); leaves the file
// at the first element line (after the line of dashes, else at the start).
int32_t mpcorb_header_checksum(FILE* file);
// Converts the MPCORB file into "mpcorb.ast" and "astnames.dat" in the working folder (unless
// the name file's trailer shows the same source), at most limit records (1e9 or more: all).
// Returns the set's epoch day number with the counts, or -1.
int convert_mpcorb(const char* path, long* count, long* numbered, long limit);

// Fills the bit mask of the shipped element sets (bit 0 epoch 2453400, bit 1 2453600).
void scan_asteroid_element_sets();
// The asteroid count limit (1e9 or more: none).
long asteroid_number_limit();
// Deletes the converted and derived asteroid files, stores the limit (a negative one as 0)
// and forgets the cached epochs. Returns the limit.
long reset_asteroid_files(long limit);
// The epoch day number of the shipped set for jd: flag 0 the nearest, 1 the one at or before.
long element_set_epoch(double jd, int flag);
// The element file (index 0) or zone file (index 1) for jd, or with mpcorb_epoch the MPCORB
// set; index -1 forgets the cached epochs. Null when there is none.
FILE* grab_asteroid_file(double jd, int index, int mpcorb_epoch);

// Line n (from 0) of "astnames.dat" into buffer (at least 50 bytes, the 34 bytes before the
// line end); 0, 254 missing file or line, 255 seek failure. A null buffer closes the file.
int read_asteroid_name_line(ChartState* chart, char* buffer, long n);
// The asteroids of the open set, and its leading numbered ones.
long asteroid_set_count();
long asteroid_set_numbered();

// Loads asteroid N (from 1; -1 keeps the current elements) of the set for jd (UT) as the
// current small body and, with out, computes its place (minus RA, dec) for the chart.
// 0, or -1 when no element set can be opened or the record cannot be read.
int load_asteroid_position(ChartState* chart, long n, double jd, double out[2]);

// Entry `index` (from 0) of the name file of the chart's set (the working folder's for an
// MPCORB set, the shipped one else; null chart: the working folder's first): H at column 0,
// G at 5, the name at 12, the hexadecimal number at 29; null when there is none.
const char* asteroid_name_list_entry(ChartState* chart, long index);
