// Records of the Bright Star catalogue (HR 1..9110) in the user's copy "bsc\compbsc4.dat":
// 126-byte records, HR n in record n - 1, little-endian fields:
//   0-3 HR number, 4-7 HD number, 8-11 SAO number, 12-15 Durchmusterung number (0 none),
//   16-19 RA (J2000, 0.1 second of time), 20-23 declination (J2000, arc-seconds),
//   24-25 V magnitude (0.01 mag), 26-27 and 28-29 proper motions in RA (on the sky) and in
//   declination (mas per year), 30-31 parallax (mas, signed; 0 none), 32 Durchmusterung zone
//   code (signed byte: BD zone + 20 from -10 up, CD zone from -58 to -11, CP zone - 20 below
//   -58), 33 parallax flag ('D' dynamical, blank trigonometric), 34-43 name (Flamsteed number
//   and Bayer letter, "58Alp Ori"), 44-53 variable-star designation ("alf Ori", "VAR?",
//   "VAR", blank), 54-125 reserved.
// A star dropped from the catalogue keeps its record with a zero position.
#pragma once

#include <cstdint>

constexpr int kBrightStarRecordLength = 126;
constexpr long kLastBrightStar = 9110;

struct BrightStarRecord {
    int32_t hr, hd, sao, dm_number;
    int32_t ra;      // 0.1 s of time
    int32_t dec;     // arc-seconds
    int16_t magnitude;  // 0.01 mag
    int16_t pm_ra, pm_dec;  // mas per year, RA on the sky
    int16_t parallax;       // mas
    int8_t dm_zone_code;
    char parallax_flag;
    char name[11];      // zero-terminated
    char variable[11];  // zero-terminated
};

// 0; -1 n outside 1..9110 or no record for it; -2 the file is missing.
int read_bright_star_record(long n, BrightStarRecord* out);
// The first record whose HD number is hd: 0; -1 none (or hd below 1); -2 the file is missing.
int find_bright_star_by_hd(long hd, BrightStarRecord* out);
// The record's J2000 position as an engine pair (minus RA, declination; radians).
void bright_star_position(const BrightStarRecord& record, double position[2]);
// Fills a 126-byte record from the fields (our fixture and kit writers).
void pack_bright_star_record(const BrightStarRecord& record, uint8_t out[kBrightStarRecordLength]);
