// The information text of an NGC or IC object: its NGC 2000.0 data, the SAC note and record,
// the notes of the "ngc" and "ic" files, the observing notes of the two observers, and the
// catalogue the cross index names for it (a galaxy of the PGC, a bright nebula, an open or a
// globular cluster).
//
// Keys: NGC n is n, IC n is 10000 + n.
#pragma once

struct ChartState;

// Bit 0x20 of the chart's remarks_done is the callers' to test and set.
void print_ngcic_remarks(ChartState* chart, long key);

// The first observer's notes on the object ("NGC 224", "IC 434") found through the notes file
// of the position's constellation (engine pair, J2000).
void print_observer_ngcic_notes(const double position[2], const char* designation);
// The second observer's comments from the folder of the configuration key NGCIC_PATH.
void print_ngcic_comments(long key);

// Data text in lines of at most 75 characters, each broken at the last blank before the limit
// (the blank dropped); a run without a blank is cut at the limit.
void print_wrapped_text(const char* text);
// The same with a limit of its own.
void print_wrapped_text(const char* text, int limit);
