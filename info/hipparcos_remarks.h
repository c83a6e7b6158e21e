// The Hipparcos part of a star's information text (catalogue line, parallax distance, the
// position moved from J1991.25, the orbit of a known binary, the second reduction and the
// annexes) and the double-star data of the WDS in its three forms.
#pragma once

struct ChartState;

// Bit 0x2000 of remarks_done.
void print_hipparcos_remarks(ChartState* chart, long hip);
// WDS line a of the current and of the older file.
void print_wds_remarks(long a);
void print_wds96_remarks(long a);
// Every WDS entry within 3 arc-seconds of a J2000 position (engine pair): 0 found, -1 file
// missing, -2 unreadable, -3 none near.
int print_wds_crun_remarks(const double position[2]);
