// Numbered language texts used as printf formats by the solar-system texts and the tables.
// Each use names the directives its arguments fill; a text that does not consume exactly
// those (a damaged or foreign table) is replaced by that directive list, so a format never
// reads an argument it was not given.
#pragma once

#include <string>

// Text n when it matches `directives` (text_format_matches), else `directives` itself. The
// pointer stays valid until the text table is freed.
const char* format_text(int n, const char* directives);
// Text n with no directive allowed (a plain caption); "" when it has one or none exists.
const char* plain_text(int n);
// Every occurrence of `from` in text replaced by `to`.
std::string replace_all_of(std::string text, const std::string& from, const std::string& to);
