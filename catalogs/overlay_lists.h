// The two list files of the overlays: "overlays.nam" (the overlays to draw, with their shown
// marks and the field widths between which each is drawn) and "marks.nam" (the saved charts).
// Fixed-length lines, all as long as the first (53 bytes with the line end): the first holds
// the entry count ("%04d"), then one line per entry: the file name in columns 0-11, the shown
// mark at 13 ('*' shown), the description from 15, and in "overlays.nam" the largest and the
// smallest field width in degrees at 45-47 and 49-51. The first four entries of
// "overlays.nam" and the first two of "marks.nam" are fixed and never move.
#pragma once

constexpr int kOverlayListLine = 53;

// On "overlays.nam": mode 0 copies entry `entry`'s line (without its line end; text holds at
// least kOverlayListLine bytes); mode 13 swaps its shown mark; mode '-' writes the field width
// of text (an arc, as parse_arc reads it) as the largest width, mode '1' as the smallest.
// 0, -1 unknown mode, -2 no list, -3 entry not below the count.
int edit_overlay_list(char* text, int entry, int mode);
// Appends an entry to a list ("overlays.nam" or "marks.nam") for the proposed file name in
// `name` (made unique and returned there; at least 13 bytes) and the description; on
// "marks.nam" an entry of the same description gives its name instead. The entries after the
// fixed ones are sorted by description. 0, or -1 when the list cannot be read or written.
int add_overlay_entry(char* name, const char* list_file, const char* description);
// Writes "z.nam" for the list dialog from "overlays.nam" (which = 1) or "marks.nam" (0): the
// count line, for overlays a heading line, then the entries after the fixed ones. 0, or -1.
int make_overlay_pick_list(int which);
