// Records of the Henry Draper catalogue (HD 1..272150) and of its extension (HDE
// 272151..359083) found by number in the user's copies, with their positions.
//
// The HD record (46 bytes, no line end; columns from 0):
//   0-5 HD number, 6-17 Durchmusterung designation ("BD+07 1055  ": catalogue, zone, number,
//   component), 18-19 RA hours and 20-22 RA tenths of a minute (B1900), 23 declination sign,
//   24-25 degrees and 26-27 minutes, 28 '1' when the magnitudes were inferred from each other
//   and the spectral type, 29-33 photovisual magnitude ("%5.2f"; a '2'..'5' in column 29 is a
//   remark code in place of both magnitudes), 34-38 photographic magnitude, 39-41 spectral
//   type, 42-43 intensity of the spectrum, 44 remark letter, 45 blank.
// It is read from "hd\hd.fit" (the rows of a table after its 14400-byte header, HD n in row
// n - 1) or, when that file cannot be used, from the block file "hd\hd_small.rai" or
// "hd\hd_small.dat" (record n - 1).
//
// The HDE record (61 bytes with its CR LF; an LF copy of 60 is read as well; from 0):
//   0-5 HDE number, 7-11 magnitude ("%5.2f"), 13-15 spectral type, 17 'T' when the proper
//   motions are given, 20-21 RA hours, 23-24 minutes, 26-27 seconds, 29-30 hundredths (J2000),
//   32 declination sign, 33-34 degrees, 36-37 minutes, 39-40 seconds, 42 tenths,
//   44-49 RA proper motion and 50-55 declination proper motion ("%+6d", mas per year, the RA
//   motion on the sky).
// "hd\hde.dat" holds them in number order with gaps.
//
// Positions are engine pairs (minus RA, declination) in radians.
#pragma once

constexpr int kHdRecordLength = 46;
constexpr int kHdeRecordLength = 61;
constexpr long kLastHdNumber = 272150;
constexpr long kLastHdeNumber = 359083;
// 1000000 + i names the HDE record of index i (the GSC cross index gives record indexes).
constexpr long kHdeRecordIndexBase = 1000000;

// The record of HD or HDE n into record (kHdeRecordLength + 1 bytes, zero-terminated; may be
// null) and its position: B1900 for n up to 272150, J2000 above. 0; -1 no such record;
// -2 none of the star's files is installed.
int lookup_hd_record(char* record, long n, double position[2]);

// HDE record of number n (272151..359083) or, for 1000000 + i, record index i, into record
// (kHdeRecordLength + 1 bytes, zero-terminated). 0; -1 out of range or not in the file;
// -2 "hd\hde.dat" is missing.
int lookup_hde_record(long n, char* record);

// Closes the kept files and forgets that "hd\hd.fit" failed (tests; replaced files).
void forget_hd_files();
