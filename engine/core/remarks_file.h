// The remarks file "remarks.txt" of the working folder, which the help viewer shows as the
// page of the last object asked about. Several writers fill it: the information texts, the
// list pass, the pick lists, the sort of a list and the copy of a data file. The information
// texts skip a rewrite when the same object is asked for again; every other writer therefore
// reports its change here, so that the next request writes the object's text anew.
#pragma once

constexpr const char* kRemarksFileName = "remarks.txt";

// Counts a change of the file: every writer calls it once its new text is in place.
void note_remarks_changed();
// Changes so far; a writer keeps the value it saw after its own write to tell whether anyone
// has written since.
unsigned remarks_change_count();
