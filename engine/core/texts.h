// Localized text table: every text the user sees is a numbered line of the language file
// "text\<name>" chosen by the engine's language letter, with the English file
// "text\strings.dat" answering the numbers the language file lacks. Also the engine-wide
// language letter and the compass letters (text 877) that signs of angles use.
//
// Texts are 8-bit in the program's character set (Latin-1 plus the special glyph codes).
// Lines are cleaned as they load (see clean_text_line). Language texts that would make a
// printf format misbehave (directives that differ from the English text of the same number)
// are replaced by the English text when the table loads.
#pragma once

#include <string>

#include <cstddef>

// ---- language letter ----
// The engine-wide language letter ('e' until one is set). Start-up reads it from "startup.mar"
// only while none has been set; the language actions set it before switch_language.
char language_letter();
bool language_letter_set();
void set_language_letter(char letter);
// Back to 'e' and none set (engine shutdown): the next start-up reads the letter again.
void forget_language_letter();

// Bare name of the text file of a language letter ("strings.dat" for 'e', "deutsch.dat" for
// 'd', ..., "strings.da" + letter otherwise), in the folder "text\". `buffer` holds at least
// kTextFileNameSize bytes; returns it.
constexpr size_t kTextFileNameSize = 16;
char* string_file_name(char* buffer, char letter);

// ---- compass letters ----
// Copies text 877 into the compass-letter buffer (start-up and every language switch).
// Positions the text lacks keep the English letters.
void refresh_compass_letters();
// The four letters for north, east, west and south (a zero-terminated text of four).
const char* compass_letters();
enum CompassLetter { kCompassNorth = 0, kCompassEast = 1, kCompassWest = 2, kCompassSouth = 3 };
char compass_letter(int which);

// ---- the table ----
// Text n (the first line of the file is text 1), null when there is none. Texts past the
// language file's last non-empty line come from the English file. n = -1 frees the table
// (and the English one) so that the next call reads the file of the current language again.
// The text stays valid until the table is freed (language switch, memory pressure, shutdown).
const char* get_text_string(int n);
// Whether the table of the current language loads (or is loaded); the start-up asks once.
bool text_table_loads();
// The program path of that table ("text\\strings.dat" for English).
std::string text_table_path();
// Text n copied into one static buffer that the next call overwrites; null when none.
const char* text_string(int n);
// Text n copied into buffer (cut to size - 1 characters); null, and an empty buffer, when
// there is none.
char* copy_text_string(int n, char* buffer, size_t size);

// Cleans one line in place: trailing blanks cut, the text ends at the first "[]", every
// backslash-'n' pair becomes a line break, and a '{' directly before '%' is removed together
// with the next '}' (a directive in braces becomes a plain directive).
void clean_text_line(char* line);

// Whether `text` may stand in for `reference` as a printf format: both consume the same
// arguments in the same order and neither writes through %n. Texts without directives
// match each other; "%%" consumes nothing.
bool text_format_matches(const char* text, const char* reference);
