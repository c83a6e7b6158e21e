// The constellation table: the 88 three-letter abbreviations in the alphabetical order of
// the constellations' Latin names. A constellation number is the position in this table,
// 0 ("And") to 87 ("Vul"), everywhere in the program.
#pragma once

constexpr int kConstellationCount = 88;

// All 88 abbreviations back to back (264 characters, zero-terminated).
const char* constellation_table();
// Abbreviation of constellation n as a zero-terminated text; null outside 0..87.
const char* constellation_abbreviation(int n);
// The number of the abbreviation the text begins with (three characters, any letter case),
// or -1.
int constellation_index(const char* text);
