// Calls of the catalogue layers into modules of the information and solar-system code that
// are not part of this build yet. Each answers the way its caller treats "nothing known", so
// the layers work fully on what they have; the real modules replace these definitions.
#pragma once

// Magnitude correction of a star of colour BT-VT (mag) in the B band's magnitude mode;
// 99 outside the range it is known for.
double colour_magnitude_correction(double colour);
// A variable-star name into constellation and name number: 0, -1 bad text, -2 name not
// recognised, -3 constellation not recognised.
int parse_variable_star_name(const char* text, int* constellation, int* number);
// The common-name text "comm_lab.nam" in the chart's language, whole and zero-terminated,
// as a tracked block; null when there is none.
char* load_common_name_text();
