// User overlays (".uov"): the user's own drawings on the sky, kept as text item lines each
// followed by its points in binary (two 24-bit angles per point, RA then dec).
#pragma once

struct ChartState;

// Draws, or picks in the pick pass, the items of one file; 0, or -1 when an item of unknown
// kind ends the reading.
int draw_uov_file(ChartState* chart, const char* file_name);
