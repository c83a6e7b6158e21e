// User overlays (".uov"): the user's own drawings on the sky, kept as text item lines each
// followed by its points in binary (two 24-bit angles per point: the engine RA, that is minus
// the right ascension, then the dec), drawn and picked on the chart; the writers used by the
// drawing tools and the ephemeris tracks; and the recolouring or hiding of a picked item.
//
// Item line: column 0 the kind letter, 1 the shown mark (' ' shown), 2-5 the colour code,
// 6 a blank, from 7 the parameters. Kinds: 'l' polyline, 'c' closed outline, 'f' filled
// polygon, 'x' track with time ticks and labels, 'e' circle, 's' star, 't' text; 'n' and 'r'
// carry no drawing.
#pragma once

#include "engine/chart/object_kind.h"

struct ChartState;

constexpr int kUovTextMax = 200;    // longest text item the writers keep
constexpr int kUovLineBuffer = 211; // item lines are read with this many bytes

// Draws, or picks in the pick pass, the items of one file; 0, or -1 when an item of unknown
// kind (or one whose points run past the end of the file) ends the reading. Never deletes the
// file.
int draw_uov_file(ChartState* chart, const char* file_name);

// The 4-character colour code of a colour word (plus a terminating zero).
void encode_uov_colour(char out[5], int colour);
// The colour of an item line's code (columns 2-5): *full with its style byte, the return value
// without it.
int decode_uov_colour(const char* line, int* full);

// Appends a track: an 's' item (magnitude -colour in 0.01 mag, the first point) when colour is
// negative, else an 'l' item (tick -1) or an 'x' item with its times and the object's name.
// points: count engine pairs. 0, or -1 when the file cannot be written.
int append_uov_track(const char* file, int colour, int count, const double (*points)[2], int tick,
                     double first_jd, double step, int label_interval, const char* name);
// Appends a circle ('e', when colour is negative: its colour is -colour, radius in radians), a
// star ('s', a text "~" and a magnitude in 0.01 mag) or a text ('t'). 0, or -1.
int append_uov_mark(const char* file, int colour, const char* text, double radius,
                    const double position[2]);

// The drawing tools (line 7, text 8, circle 9 in engine parameter 41) on the chart's current
// user overlay (parameter 164): points holds two screen pixels (x0, row0, x1, row1, rows
// counted downwards; x0 = -9999 for a line without its first point). 0, or -1 when nothing
// could be written.
int add_user_drawing(ChartState* chart, const int points[4], const char* text);
// Rewrites columns 1 to 5 of the picked item's line: hidden in palette colour 1 for -1, else
// shown in the colour. 1 when the file opened, else 0.
int edit_uov_item(ChartState* chart, int colour);
