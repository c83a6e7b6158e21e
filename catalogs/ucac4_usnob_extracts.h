// Text extracts of UCAC4 and USNO-B1.0 as published: UCAC4 zone files of 78-byte records
// (0.2-degree zones from the south pole, sorted by RA) with the text index "u4index.asc", and
// USNO-B1.0 zone files of 80-byte records (0.1-degree zones) with their ".acc" indexes, read
// from the user's folder and written as one text line per star of a sky box.
//
// UCAC4 boxes are in degrees (RA centre and width, declination centre and height); USNO-B1.0
// ranges are integers in 0.01 arcsec (RA, south polar distance).
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int UCAC4_RECORD_BYTES = 78;
constexpr int UCAC4_LINE_CHARS = 276;  // with the line end
constexpr int USNOB_RECORD_BYTES = 80;

// Number of stars found in the box, lines to out when it is not null; -1 when the record
// block cannot be had.
long extract_ucac4(FILE* out, double centre_ra, double centre_dec, double width, double height,
                   const char* folder, int output_form);
// Number of stars written. When none was written and a zone's files were missing, -1 (a
// ".cat" file) or -2 (a ".acc" file) says so.
long extract_usno_b1(FILE* out, const char* folder, long ra_min, long ra_max, long spd_min, long spd_max);

// Byte offset of the index line of zone 1..900 and RA bin 0..1439.
long ucac4_index_offset(int zone, int bin);
void format_ucac4_star(int zone, long number, char* out, const uint8_t record[UCAC4_RECORD_BYTES],
                       int output_form);
// A proper-motion error byte in 0.1 mas/year.
int decode_mag_error(int byte);
// The motion (0.1 mas/year; which 0 RA, 1 declination) of a star whose stored motion is
// 32767, by its running number; 32767 when the table does not hold it.
int ucac4_high_pm(const uint8_t record[UCAC4_RECORD_BYTES], int which);
// Decimal digits d .. d + n - 1 (from the right) of a word.
long decimal_digit_field(long word, int d, int n);
