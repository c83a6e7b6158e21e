// Records of the Hipparcos data and of the catalogues read beside it: the main-catalogue line
// of a HIP number (the published hip_main.dat columns) with its position moved to a date, the
// second reduction through its bit-set index, sorted fixed-length annex lines, the ACT proper
// motions of a Tycho star, the Tycho fields that the older data editions keep beside their
// records, and the position columns of a WDS line.
//
// Positions are engine pairs (minus RA, dec; radians). Columns count from 0.
#pragma once

#include <cstdint>

// The Hipparcos epoch J1991.25 as a Julian date.
constexpr double kHipparcosEpochJd = 2448349.0625;
constexpr int kHipRecordBuffer = 460;

// Line n of "hipp\hip_comp.rai", else of the crunched "hipp\hip_comp.dat" (451 bytes), and
// its position moved by its proper motion from J1991.25 to the Julian date. 0; -1 no file or
// no such star (a blank line).
int lookup_hip_comp_record(int n, char* record, double position[2], double jd);
// The second-reduction record of HIP n (at least 400 bytes): 1 found, 0 not. The bit-set
// index "hip2.idx" is built from the records on first use and written into the working folder.
int lookup_hip2_record(int n, char* record);
// Forgets the second-reduction index held in memory.
void forget_hip2_index();
// The line of a sorted fixed-length text file that begins with key: 0 found (the line,
// without its end, into out of out_size bytes), -1 no file, -2 not found.
int bsearch_text_file(const char* file, char* out, int out_size, const char* key);
// The ACT proper motions of Tycho star (region, number) from "act.dat": out[0] the motion in
// RA in 1e-5 second of time a year (not multiplied by cos dec), out[1] the motion in dec in
// 1e-4 arc-second a year, out[2] and out[3] their errors in 0.01 mas a year. The records keep
// the dec motion unsigned; its sign is bit 0x4000 of the second error word. 0, -1 no file,
// -2 not found.
int lookup_act_record(int region, int number, double out[4]);
// The Tycho fields that the records of the data editions before 7 lack, from
// "hipp\tyc_ext.dat": per region the first record index at byte 4 x (region - 1) (the next
// region's is the end), 16-byte records from byte 38152: the Tycho number (uint16), six int16
// as the later records hold them (parallax and its error in mas, the RA and dec position
// errors in mas, BT and VT in 0.001 mag), and the errors of the two proper motions (one byte
// each, mas a year, kept in the star as 0.01 mas a year). All little-endian. 0, -1 no file,
// -2 not found (the star is left as it was).
struct TychoStar;
int lookup_tycho_extension(int region, int number, TychoStar* star);
// The position of a WDS line: RA "225" (hours) at column 112, dec "c224" at 121.
void parse_record_position(const char* record, double out[2]);
