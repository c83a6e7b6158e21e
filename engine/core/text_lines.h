// Line reading for the information files: one whole line per call, cut to the buffer, with
// the rest of a longer line skipped, so that a long line never reads as several.
#pragma once

#include <cstdio>

// Reads the next line into buffer (size bytes; at most size - 1 characters kept), without
// its line end and trailing blanks or control characters. False at the end of the file.
bool read_cut_line(char* buffer, int size, FILE* stream);
