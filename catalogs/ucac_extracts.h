// Text extracts of UCAC2 and UCAC3 as published: their zone files of 44-byte and 84-byte
// records (0.5-degree declination zones from the south pole, each sorted by RA, and the
// bright-star supplements in 5-degree zones) read from the user's folder, with their bin
// indexes, turned into one text line per star of a sky box; and single records by number.
//
// Boxes are in degrees (RA centre and width, declination centre and height); record
// positions are milliarcseconds (UCAC2: RA and declination; UCAC3: RA and south polar
// distance).
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int UCAC2_RECORD_BYTES = 44;
constexpr int UCAC3_RECORD_BYTES = 84;
constexpr int UCAC3_LINE_CHARS = 238;   // with the line end
constexpr int UCAC2_LINE_CHARS = 155;

// Number of stars found in the box; lines go to out when it is not null. The supplement
// flag reads the bright-star supplement instead of the main catalogue.
long extract_ucac3(FILE* out, double centre_ra, double centre_dec, double width, double height,
                   const char* folder, int supplement, int output_form);
long extract_ucac2(FILE* out, double centre_ra, double centre_dec, double width, double height,
                   const char* folder, int supplement);

// Record `number` (1-based) of UCAC3 zone 1..360: 0; -1 zone or number out of range; -4 the
// zone file does not open; -2 the position cannot be reached; -3 the record is short.
int read_ucac3_record(int zone, long number, uint8_t record[UCAC3_RECORD_BYTES], const char* folder);
// UCAC2 star `number` (the catalogue's running number): 0; -1 number below 1 or above the
// last star; -2 the zone file does not open or the record cannot be read.
int read_ucac2_record(long number, uint8_t record[UCAC2_RECORD_BYTES], const char* folder);
