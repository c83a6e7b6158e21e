// The information text of a star of the Henry Draper catalogue and its extension: the HD
// record (Durchmusterung designation, magnitudes, spectral type) with the star's entry in the
// Michigan spectral catalogue, or the short HDE line with its proper motion and position.
//
// Positions are engine pairs (minus RA, declination; radians).
#pragma once

struct ChartState;

// HD 1..272150, HDE 272151..359083, or 1000000 + i for HDE record index i. Bit 0x4.
void print_hd_remarks(ChartState* chart, long n);
