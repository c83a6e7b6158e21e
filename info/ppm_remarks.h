// The PPM star text: the 50-byte record of "ppm\ppm.dat" with its position, proper motion
// and errors, the position moved to the chart time, the Durchmusterung and AGK numbers and
// the catalogue's flags, then the HD, GSC, double-star and SAO texts of the same star.
#pragma once

#include <cstdint>

struct ChartState;

// The record, little-endian:
//   0 int32  right ascension, J2000, 0.001 second of time
//   4 int32  declination, J2000, 0.01 arc-second
//   8 int16  proper motion in right ascension, 0.0001 second of time per year
//  10 int16  proper motion in declination, 0.001 arc-second per year
//  12 int32  HD number (0 none)           16 int32  PPM number
//  20 int32  SAO number (0 none)          24 uint8  magnitude byte m: m - 20 tenths of a magnitude
//  25 char2  spectral type
//  27 uint8  bits 0-1 the Durchmusterung ("DM", "BD", "CD", "CP"), bit 2 its zone is south,
//            bit 3 the AGK zone is south
//  28 uint8  Durchmusterung zone          29 uint16 its number + 13000 x the component (0 none,
//                                                   1 'A', 2 'B', ...); 0 no Durchmusterung star
//  31 uint8  AGK zone                     32 uint16 AGK number (0 none)   34 char AGK letter
//  35 uint8  flag bits, from bit 0: C D F H O P Q R
//  36 uint16 GSC region                   38 uint16 GSC number    40 uint16 GSC distance (the
//                                                   unit of the chart's gsc_ppm threshold)
//  42 int16  mean epoch of the position, 0.01 year after 1900
//  44 uint8  position errors in right ascension and declination, 0.01 arc-second (44, 45)
//  46 uint8  proper-motion errors, 0.1 milliarc-second per year (46, 47)
//  48        two spare bytes
struct PpmRecord {
    int32_t ra, dec;
    int16_t pm_ra, pm_dec;
    int32_t hd, number, sao;
    uint8_t magnitude;
    char spectral[2];
    uint8_t designation_bits;
    uint8_t dm_zone;
    uint16_t dm_number;
    uint8_t agk_zone;
    uint16_t agk_number;
    char agk_letter;
    uint8_t flags;
    uint16_t gsc_region, gsc_number, gsc_distance;
    int16_t epoch;
    uint8_t position_error[2];
    uint8_t motion_error[2];
};
constexpr int kPpmRecordBytes = 50;

void decode_ppm_record(PpmRecord* out, const uint8_t record[kPpmRecordBytes]);

// Bit 0x100 of remarks_done. Nothing at all when the star has no record.
void print_ppm_remarks(ChartState* chart, long n);
