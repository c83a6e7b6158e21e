// Canned templates: small programs in the text files "text\<letter>canned<suffix>.dat" that
// say which columns of a catalogue record (a fixed-column text line) to show, under which
// condition and with which wording. A template starts at a line "~name" and runs to a line
// beginning with "end". Its output lines begin with '~':
//
//   column 1     'r' remarks, 'c' caller's string, 'b' either, 'n' a notes section
//   column 2..   the field's start column (from 1); in test mode also its length ("%d %d")
//   columns 6, 7 compare mode: the relations '=', '<', '>'
//   column 8     a quote character: compare mode, the comparison text follows up to the
//                closing quote and the output format starts two characters after it;
//                otherwise the test character, and the output format starts at column 10
//
// Before the columns are read, "\n" becomes a line feed, "%[start,len)" (or "...]") becomes
// the record's characters there (')' drops trailing blanks), and with a position "%kR..." and
// "%kD..." become angle texts. The field goes in at the output format's first "%s"; the rest
// of the format is text ("%%" a percent sign). Record text is never read as a format, and in
// the remarks it passes through the mark-up filter.
#pragma once

#include <cstddef>
#include <cstdio>

// Runs the template `name` on the record into the remarks: the first template file that
// holds the name wins (language letter with suffix "2", 'e' with "2", the letter plain, 'e'
// plain). Nothing when no file holds it.
void print_canned_text(const char* name, const char* record);

// Template files found missing are not searched for again in this process; this makes the
// next lookup search for them anew (when files have been installed meanwhile).
void forget_missing_template_files();

// Runs the output lines of an open template file, positioned after the template's name line,
// until "end" or the end of the file. out (out_size bytes) is the caller's string, or null;
// position is the object's engine pair (minus RA, dec; radians), or null.
void run_canned_template(char* out, size_t out_size, const char* record, FILE* file,
                         const double* position);

// One part of an angle for a template: unit 'd' or 'h' the whole part (signed: a sign and two
// digits; else three digits for 'd', two for 'h'), '\'' or 'm' the minutes, '"' or 's' the
// seconds, two digits each; k decimals (0: truncated). value is in degrees for d ' " and in
// hours for h m s. A minutes or seconds text that would round up to 60 reads 59.9... Writes
// into out (at least 32 bytes) and returns it.
char* format_template_sexagesimal(char* out, double value, int k, char unit, bool is_signed);
