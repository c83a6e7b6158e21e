// The information text of variable stars of the NSV and GCVS catalogues: their records found
// by number in the current catalogue files (plain or compressed lines, through a sparse line
// index built on first use) and in the older editions, the explanation of their variability
// types, notes, and the cross-identification list "xrefs.txt" through which any catalogue's
// remarks lead to the star's entries in other catalogues.
//
// Positions are engine pairs (minus RA, dec; radians); the current files are of J2000, the
// older ones of B1950.
#pragma once

#include <cstddef>

struct ChartState;

// Bit 0x1 of remarks_done.
void print_nsv_remarks(ChartState* chart, long n);
// constellation 1..88 in the order of the constellation table. Bit 0x2.
void print_gcvs_remarks(ChartState* chart, int constellation, long number);

// The explanation of each part of a type field ("EA/SD", "SRC:") from the variable-type file.
void print_variable_type_text(const char* field, size_t length);

// The cross-identifications of "DESIGNATION number" (or "number second" when second is not
// 0) in "xrefs.txt".
void print_number_cross_ids(ChartState* chart, const char* designation, long number, long second);

// Line `key` (its first six characters as a number) of the current NSV or GCVS file into out
// (at least 400 bytes), decoded and, for the GCVS, normalised, with its J2000 position.
// 1 found, 0 not.
int lookup_variable_record(char* out, long key, double position[2], bool nsv);
// Decodes a compressed catalogue line in place; at most `size` - 1 characters are kept.
void decode_variable_line(char* line, size_t size);
// Brings a current-edition GCVS line into the one column layout (see the source).
void normalise_gcvs_line(char* line, size_t size);

// NSV 1..14811 from the older files (B1950): 0, -1 number out of range, -2 no file.
int lookup_nsv_record(char* out, long n, double position[2]);
// NSV supplement 15001..26206 (J2000): 0, -1, -2, -4 not found.
int lookup_nsvs_record(char* out, long n, double position[2]);
// 1 current edition (J2000), 0 older file (B1950), -1 none.
int lookup_gcvs_record(char* out, int constellation, long number, double position[2]);

// The lines of the sparse index: one pair (line number, byte offset) per 40 lines.
constexpr int kVariableIndexStep = 40;
// Forgets the indexes held in memory (tests, and after the files were replaced).
void forget_variable_indexes();
