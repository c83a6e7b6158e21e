// The one way data text enters the help and remarks mark-up. Catalogue fields, downloaded
// rows, satellite and comet names, image header cards and lines of user files are data: in
// the mark-up a '^' would open a link whose target runs commands, a '!' or '@' at the start
// of a line would switch the font or draw, and a line feed inside a field would start a new
// line where either could stand. Authored texts (templates, notes, help) keep their mark-up
// and never pass through here.
//
// The filtered form:
//   '^'                          becomes kMarkupLiteralCaret, which the viewer shows as '^'
//                                after it has cut the line into link segments;
//   a first non-blank '!' or '@' is preceded by kMarkupShield, which the viewer shows as
//                                nothing, so that the line does not begin with a command;
//   control characters (0..31, 127) are dropped: they never reach the mark-up from data, so
//                                the two codes above always mean what they say.
// A viewer that does not know the two codes still shows a glyph for each and never a link.
#pragma once

#include <cstddef>
#include <string>

constexpr char kMarkupLiteralCaret = '\x1e';
constexpr char kMarkupShield = '\x1f';

// Writes the filtered form of `text` into out (size bytes, always terminated when size > 0),
// cutting it at a whole character when it does not fit. Returns the length written.
size_t filter_markup_data(char* out, size_t size, const char* text);
// The filtered form of `text` (null gives an empty text).
std::string markup_data(const char* text);
// The same for a field of `length` bytes that need not be terminated (it ends at a zero byte
// when there is one).
std::string markup_data(const char* text, size_t length);

// The filtered form for a link target (the part after "//"), where a ';' would end the
// command and start another: ';' is dropped as well.
std::string markup_target_data(const char* text);

// For the viewer and the page export: turns the filtered codes of one segment of a line (a
// piece between two '^') back into what they show: kMarkupLiteralCaret becomes '^' and
// kMarkupShield goes. In place; returns text.
char* show_markup_literals(char* text);
