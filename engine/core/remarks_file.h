// The remarks file "remarks.txt" of the working folder, which the help viewer shows as the
// page of the last object asked about. Several writers fill it: the information texts, the
// list pass, the pick lists, the sort of a list and the copy of a data file. The information
// texts skip a rewrite when the same object is asked for again; every other writer therefore
// reports its change here, so that the next request writes the object's text anew.
#pragma once

#include <cstdio>

#include "engine/core/text_put.h"

constexpr const char* kRemarksFileName = "remarks.txt";

// Counts a change of the file: every writer calls it once its new text is in place.
void note_remarks_changed();
// Changes so far; a writer keeps the value it saw after its own write to tell whether anyone
// has written since.
unsigned remarks_change_count();

// A whole new text for the file, put in place as text_put.h puts one; the file is left alone
// when it still holds exactly the new text as the last put left it and no writer has
// reported a change since. Over the text of the last put (no writer's change since) the new
// text is written in place: nothing but this process reads the file.
using RemarksPut = TextPut;
// The stream for the text, or null when the file cannot be written (the write-permission
// box shown, the old file kept).
FILE* begin_remarks_put(RemarksPut& put);
// Puts the text in place: 0 written or already there, -1 not written (the old file kept).
// Counts a change only when it writes.
int finish_remarks_put(RemarksPut& put);
// Forgets the text put last: the next put writes whatever the file holds.
void forget_remarks_put();
