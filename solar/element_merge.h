// Merging downloaded orbital elements into the element file "comets.dat": one-line minor-
// planet element lines, "Orbital elements:" blocks as circulars print them, a numbered comet
// list, and lines already in the element-file form are turned into element lines, replace
// the line of the object the file already holds or are inserted, and the file is rewritten
// sorted, with a history note at its end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// 0 when the merge ran and the target was rewritten; -1 target unreadable, -2 source
// unreadable, -3 the rewrite failed (the old file is kept). Entries whose elements make no
// orbit are refused; `said` (when given) gets what the user is to be told: the refused
// entries, or that nothing matched, else nothing.
int merge_element_file(const char* target, const char* source, std::string* said = nullptr);

// The readable form of a packed minor-planet designation ("(433)", "1995XA", "2007AB13").
void unpack_designation(char* out, size_t size, const char* packed);
// Puts "P/" in front of a periodic comet's name (a name with "(P" or "P)" in columns 0-39).
void add_periodic_prefix(char* line);
