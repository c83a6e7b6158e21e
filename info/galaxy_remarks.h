// The information text of a galaxy: its PGC record with the distance and luminosity derived
// from it, its size, its other names (as links), the RC3 data, and the NGC/IC, UGC, MCG and
// ESO-Uppsala entries its names lead to.
//
// PGC records are fixed-column text. From data edition 8 on they are 1275 bytes, found through
// the sorted number index "pgc\pgc.idx"; older editions have 975- or 1055-byte records at
// n - 1 and the 607-byte records of the first 73197 galaxies. The columns this file reads
// (counted from 0), by size class (0: up to 700 bytes, 1: up to 1270, 2: longer):
//   right ascension (hours)    58 (edition 8), 48 (older long records); "224" at 12 (607 bytes)
//   declination (degrees)      68, 58; "c222" at 20
//   log diameter (0.1')        109, 158, 168 when the character 1, 6, 6 later is '.'
//   log axis ratio             116, 174, 184
//   other names                12 x 16 from 130 (class 0); 19 x 20 from 300 (classes 1, 2)
//   RC3 number                 200..205 (classes 1, 2)
//   distance modulus           728 ('.' at 734), else 718 ('.' at 724) (class 2)
//   absolute magnitude         738 ('.' at 744) (class 2)
// For class 2 the derived values go into columns 1275..1317 for the template: distance in
// Mpc at 1278, in million light years at 1288, luminosity in 1e9 Suns at 1298 and in Milky
// Ways (2.3e10 Suns) at 1308, ten characters each, to two significant figures.
#pragma once

struct ChartState;

// Bytes a PGC record buffer holds: the longest record with the derived columns and its end.
constexpr int kPgcRecordBuffer = 1319;

// PGC n's record (zero-terminated, into kPgcRecordBuffer bytes) and its J2000 position
// (engine pair: minus RA, dec; radians). 0, or -1 when there is none.
int lookup_pgc_record(long n, char* record, double position[2]);
// The index of PGC n's record in the number index; -1 when n is not in it. Without the index
// file PGC 1 gives 0 and every other number -1.
long pgc_index_lookup(long n);

// Fills columns 1275..1317 of a class-2 record (at least kPgcRecordBuffer bytes) with the
// derived distance and luminosity fields.
void fill_pgc_derived_fields(char* record);

// Bit 0x8 of remarks_done.
void print_galaxy_remarks(ChartState* chart, long pgc);
