// The remarks file "remarks.txt" of the working folder, which the help viewer shows as the
// page of the last object asked about. Several writers fill it: the information texts, the
// list pass, the pick lists, the sort of a list and the copy of a data file. The information
// texts skip a rewrite when the same object is asked for again; every other writer therefore
// reports its change here, so that the next request writes the object's text anew.
#pragma once

#include <cstddef>
#include <cstdio>

#include "engine/core/data_files.h"

constexpr const char* kRemarksFileName = "remarks.txt";

// Counts a change of the file: every writer calls it once its new text is in place.
void note_remarks_changed();
// Changes so far; a writer keeps the value it saw after its own write to tell whether anyone
// has written since.
unsigned remarks_change_count();

// A whole new text for the file, made in memory and put in place through the file rewrite
// (data_files.h: a scratch file renamed over the old one, which a failure leaves as it
// was). The file is left alone when it still holds exactly the new text as the last put
// left it: no writer has reported a change since, the name leads to the same file with the
// same size and modification time, and the folder's change reports tell of no change to it.
struct RemarksPut {
    FILE* stream = nullptr; // the text goes here (a memory stream: it has no descriptor)
    char* text = nullptr;
    size_t size = 0;
    FileRewrite rewrite;    // made at the start unless the file is as the last put left it
};
// The stream for the text, or null when the file cannot be written (the write-permission
// box shown, the old file kept). Unless the file is as the last put left it, the scratch
// file is made here, before any of the text, as with begin_rewrite.
FILE* begin_remarks_put(RemarksPut& put);
// Puts the text in place: 0 written or already there, -1 not written (the old file kept).
// Counts a change only when it writes.
int finish_remarks_put(RemarksPut& put);
// Forgets the text put last: the next put writes whatever the file holds.
void forget_remarks_put();
