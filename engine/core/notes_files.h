// Notes files: free text kept per object, after the catalogue data of an information text.
// A notes file "text\<name>.not" (with more files ".no1", ".no2", ... after it, and a
// language variant of each with the language letter before the name) is made of sections:
// a line "~key" opens a section, several "~" lines in a row before the first text line open
// the same section, and the section's text runs to the next "~" line. Notes lines are the
// installation's own mark-up and go into the remarks as they stand, apart from the date
// macro "$JDepoch,period,offset$", which becomes the date of the next event of a periodic
// star not before the reference date.
#pragma once

#include <cstddef>

// Prints the section of `key` (case ignored) from every file of the notes name into the
// remarks. The notes name may carry a folder ("variable\nsv"); without one the folder is
// "text\". Returns the number of lines printed.
int print_notes_section(const char* name, const char* key);
// The same with the key "%ld" of n.
int print_notes_by_number(const char* name, long n);

// Replaces the date macros of one line (size bytes) in place; a macro whose period is not
// positive, or whose date text would not fit, is left as it stands.
void expand_jd_macros(char* line, size_t size);

// The reference date of the date macro (a Julian date), set by the variable-star remarks
// before they print their notes.
void set_notes_reference_jd(double jd);
