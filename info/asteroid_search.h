// Finding an asteroid by what the user types: its number ("433", "(433)"), its name ("Eros")
// or its provisional designation ("2004 MN4"), in the asteroid element set the chart uses.
#pragma once

#include <string>

struct ChartState;

// The typed designation taken apart: 1 no leading digit (the whole text), 2 digits alone or
// closed by ')' (the number), 3 digits followed by other text (the digits, one blank and the
// rest without its leading blanks). A leading '(' is skipped.
int split_asteroid_designation(const char* text, long* number, std::string* name);

// The asteroid's number in the element set (from 1), 0 when no asteroid matches, -1 when a
// provisional designation is asked of the shipped set and its provisional list cannot be
// opened. With the MPCORB set the name file is walked for the number or the name; with the
// shipped sets a number is taken as it is and a provisional designation is looked up in
// "asteroid\provisio.txt".
long find_asteroid(ChartState* chart, const char* text);
