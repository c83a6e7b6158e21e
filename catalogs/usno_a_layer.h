// The USNO-A and SA star layer: the stars of USNO-A1.0, A2.0, SA1.0 and SA2.0 read from the
// published zone files ("zone%04d.cat": 12-byte big-endian records sorted by RA within
// 7.5-degree zones of south polar distance) in the folders the configuration names, entered
// through RA index files of our own, and the downloader's local extract "a10.dat".
//
// Record positions are in 0.01 arcsec: RA 0..129600000, south polar distance 0..64800000.
// Chart positions are (minus RA, dec) in radians; magnitudes in 0.1 mag.
#pragma once

#include <cstdint>
#include <cstdio>

struct ChartState;

// The published record: RA, south polar distance (0.01 arcsec) and the packed value
// SQFFFBBBRRR (sign: correlation flag; Q quality digit; field; blue and red in 0.1 mag).
struct UsnoARecord {
    int32_t ra;
    int32_t spd;
    int32_t packed;
};

// Draws, picks or lists the layer. Returns 0; missing folders, files and indexes are passed
// over.
int draw_usno_a_stars(ChartState* chart);
// "A%d_%04d_%08d" (catalogue, zone file number, record), with an "S" first for SA stars.
void usno_a_name(char* out, uint32_t star_number);
// Record `record` (1-based) of USNO-A2.0 zone file `zone_file` ("zone%04d.cat") in the folders
// of A2_PATH: the position (minus RA, dec; radians) and the raw record. 0 found, -1 not.
int find_usno_a2_star(int zone_file, int record, double out[2], UsnoARecord* raw);

// Writes the list header of the faint-star layers (text 1326) once per program run, before
// the first USNO-A or compressed UCAC3 list line.
void write_faint_star_list_header(FILE* list);
