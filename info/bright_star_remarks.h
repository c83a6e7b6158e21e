// The information text of a star of the Bright Star catalogue: magnitude, position and
// motion, Durchmusterung designation, name, the catalogue numbers as links, parallax, the
// catalogue's notes of the star ("bsc\rem.txt"), its variable-star entry, and then the
// star's HD and SAO remarks.
#pragma once

#include <cstdio>

struct ChartState;

// HR 1..9110. Bit 0x40.
void print_bsc_remarks(ChartState* chart, long n);
// The lines of HR n in "bsc\rem.txt" (each star's lines follow a line "~HR" and its
// number, in number order) into file, each through the mark-up filter.
void print_bsc_notes(long n, FILE* file);
