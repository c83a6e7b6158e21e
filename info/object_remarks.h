// The information-text dispatcher: writes the text of the chart's found object into
// "remarks.txt" by calling the producer of its kind (engine/chart/object_kind.h), for the help
// viewer's page "!OBJ1". Asking again for the same object at the same date and place leaves
// the file as it is, unless something else has written the file since.
#pragma once

struct ChartState;

// 1 written (or still holding the same object's text); -1 when "remarks.txt" could not be
// written (the write-open message box has told the user; the file stays as it was).
int write_object_remarks(ChartState* chart);

// Forgets the object last written, so that the next request writes its text anew.
void forget_last_remarks();
