// The hotkey table of the shell, read from "text\hotkey.dat", and the letter lines that the
// file gets on first use.
#pragma once

#include <cstdint>

// Pairs (key code, command) of 16-bit integers ending with a 16-bit 0; key code = key number
// + (modifier letter - 64) x 256. Null when the file cannot be opened. The table stays
// owned here until free_hotkeys (engine shutdown) or the next load.
const int16_t* load_hotkeys();
void free_hotkeys();
// The table as last loaded (null when none is loaded).
const int16_t* loaded_hotkeys();
