// The user-catalogue layer: every shown definition of the catalogue list drawn, picked or
// listed over its data file, entered by a sorted search where the file is sorted; the UCAC
// and USNO-B1.0 extract files written for the current field first; and the search of one
// catalogue by name.
//
// Sky boxes are (RA min, dec min, RA max, dec max) in radians, the RA as the engine keeps it
// (2 pi minus the true value), in the catalogue's frame and epoch.
#pragma once

#include <cstdio>

#include "catalogs/tdf_definitions.h"
#include "engine/chart/object_kind.h"

struct ChartState;

// Kind of a picked user-catalogue object in FoundObject.

int draw_user_catalogues(ChartState* chart, const char* pattern);
// The next drawing of the user catalogues builds "tdf_list.dat" again: definitions added,
// or data files written, while the program runs are drawn from then on.
void mark_tdf_list_stale();
// Stars the UCAC3 and UCAC4 extracts wrote since the layer began.
int extract_star_count();
int draw_tdf_file(ChartState* chart, const char* name);
// The J2000 engine pair of the object of that name in the listed catalogue: 0, or -1.
int find_tdf_object(const char* list_line, const char* name, double out[2]);
// The object information of the picked user-catalogue object: the definition's "~" lines run
// as a template on its record, into the remarks (out null) or into out (kPickTextSize bytes).
int write_tdf_object_info(ChartState* chart, char* out);
// The byte offset of a picked object's record (or its record number for crunched files),
// kept whole across two of the found object's identifiers.
long long tdf_found_position(const ChartState* chart);
