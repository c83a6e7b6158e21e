// The name index of a converted MPCORB set: "astnames.idx" beside its name file
// "astnames.dat" in the working folder, the names and the minor-planet numbers of the name
// lines sorted, so that a name or a number is found by a look-up rather than a walk through
// every line, and a name the set does not hold costs no more. The index is built when first
// asked for and again whenever the name file changed (its trailer and size are kept in it).
//
// "astnames.idx" (binary, little-endian): "PNX1", the name file's 16-byte trailer, its size
// (int64), the counts of names and numbers (int32 each); then the names, 24 bytes each (the
// line's designation without its trailing blanks in ASCII lower case, padded with NULs to 20
// bytes, and the line index, int32), sorted by name and then line; then the numbers (number,
// line index; int32 each) sorted by number and then line.
#pragma once

struct ChartState;

// The first line (from 0) of the working folder's name file whose designation equals `name`
// (ASCII case ignored), or with minor-planet number `number` when number > 0; -1 when there
// is none, -2 when no index can be had (no name file, or none can be written: the caller
// walks the lines itself).
long find_in_asteroid_name_index(const char* name, long number);
