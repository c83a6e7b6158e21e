// The SAO star text: the star's packed record found through the SAO index, its magnitude,
// spectral type, Durchmusterung number, position and proper motion, and then the double-star,
// PPM and Bright Star texts of the same star.
#pragma once

#include "catalogs/record_lookups.h"

struct ChartState;

constexpr long kSaoLastNumber = 258997;

// SAO n (1..258997) unpacked into out: the 3-byte record index at byte 3n of "sao\index.sao",
// then the 36-byte record at 16106 + 36 x index of "sao\sao.lmp". 0, or -1 for a number out
// of range, a missing file or a short read. The last record read is kept and given again for
// the same number.
int lookup_sao_record(long n, SaoRecord* out);
// Drops the kept record (the data files changed).
void forget_sao_record();

// Bit 0x80 of remarks_done. Positions of the record: J2000, 2^-28 radian; proper motions
// 2^-31 radian per year, the right-ascension motion along the parallel only after the
// factor cos(declination) is applied here.
void print_sao_remarks(ChartState* chart, long n);
