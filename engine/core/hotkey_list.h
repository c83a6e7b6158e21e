// The key list of the hotkey file: every key with the description of the command bound to it
// (from the toolbar list), for the help page and for the key choice of the toolbar editor.
#pragma once

bool hotkey_line_is_bound(const char* line, int length);

// Writes to `output` one line per key of "hotkey.dat": its name and the description of its
// command ("(?)" when the toolbar list does not know it). Without offsets only bound keys
// are listed; with offsets every key, each line led by its byte offset in "hotkey.dat"
// ("%8ld") and the whole list by its count ("%04d"), as a list file to pick from. The
// descriptions come from the language's toolbar list ("<letter>toolbar.dat", for 'e'
// "toolbar.dat") or "toolbar.dat". 0; -1 a file could not be opened (nothing is listed).
int write_hotkey_list(const char* output, int offsets, char language);
