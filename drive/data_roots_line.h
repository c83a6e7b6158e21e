// The data-path list as "startup.mar" keeps it (line 18) and as the engine uses it. The file
// names the installed data tree "*", never by its folder: the tree is found afresh at each
// start (platform/paths), so a build folder that is copied or moved keeps its working
// folders. Roots the user added stay as written.
#pragma once

#include <string>

// Line 18's value as the engine's root list: blanks cut, one letter made a drive ("d" ->
// "d:\"), a final backslash, and the installed tree in place of "*". A root that names an
// installed tree of an earlier start (an older "startup.mar" wrote its folder) is the
// installed tree of this start. When PORLA8_DATA names a whole tree and the list holds no
// installed tree, that tree comes first.
std::string engine_data_roots(const char* line_value);

// The engine's root list as line 18 writes it: the installed tree of this start as "*".
std::string stored_data_roots(const char* roots);
