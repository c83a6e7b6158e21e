// Text conversions of the bridge. The host speaks Latin-1 (its "ANSI" texts); INDI speaks
// UTF-8 (the bridge's automation strings); wide texts are std::wstring code points. Letters a
// narrower form cannot hold become '?'; malformed UTF-8 bytes become U+FFFD. Running out of
// memory goes through the error reporter with end-the-scope set.
#pragma once

#include <string>
#include <string_view>

// Latin-1 -> code points.
std::wstring ansi_to_wide(std::string_view ansi);
// Code points -> Latin-1 ('?' for anything above U+00FF).
std::string wide_to_ansi(std::wstring_view wide);
// Latin-1 -> UTF-8, the form of every text sent to the server.
std::string ansi_to_bstr(std::string_view ansi);
// UTF-8 from the server -> code points.
std::wstring bstr_to_wide(std::string_view utf8);
// UTF-8 from the server -> Latin-1 for the host.
std::string bstr_to_ansi(std::string_view utf8);
