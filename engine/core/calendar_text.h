// The reader of the localized calendar text "text\calendar.dat": groups of entries (weekday
// and month names of every calendar, the labels of the calendar listing) in one section per
// language. Used by the month-name loader and the calendar listing.
#pragma once

#include <string>

// Entry `entry` (0-based) of group `group` for language letter `letter` from the text of a
// calendar file of `length` bytes. The file is a run of groups, each a header line
// "%d %d %s" (group number, entries per language, the language letters as one word) and,
// for each letter in turn, count + 1 lines, the first of which is a title never returned.
// A letter the group does not list selects its first section; lines may end in LF or CRLF.
// Returns 0 with the entry in out, or -1 (out empty) for an empty or missing text, a missing
// group or an entry outside 0 .. count - 1.
int calendar_text(const char* text, long length, char letter, int group, int entry,
                  std::string& out);
