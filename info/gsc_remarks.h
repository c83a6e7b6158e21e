// The GSC star text: every plate entry of the star (position, error, magnitude, class) with
// the plate it was measured on from "tables\plates.tbl", then the PPM and HDE stars that the
// cross indexes put at the star.
#pragma once

struct ChartState;

// Bit 0x10 of remarks_done. region 1..9537, number the star's number within its region.
void print_gsc_remarks(ChartState* chart, int region, long number);
