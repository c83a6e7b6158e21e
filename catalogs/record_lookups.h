// Single records of the galaxy, star and deep-sky catalogues fetched by designation or number:
// MCG through its key index, ESO-Uppsala by RA and numbers, UGC, PGC identifications, the
// NGC/IC revision notes through a line index, NGC 2000.0 and its SAC notes, SAC records, PPM,
// fixed records of any file, sexagesimal columns, and the program's packed SAO record.
//
// Object numbers of the NGC/IC look-ups: NGC n is n, IC n is 10000 + n. Text files are
// accepted with either line end: record lengths come from the file's first line. Every
// look-up answers a negative code for a bad number, a missing file or a record not found and
// then leaves the output undefined.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kLookupFailed = -1;    // number out of range or file missing
constexpr int kRecordNotFound = -5;  // the file was searched and holds no such record

int find_mcg_record(int zone, int field, int number, char* out, int out_size);
// ra_seconds: right ascension in seconds of time (any value, reduced to one day).
int find_eso_uppsala_record(long ra_seconds, int field, int number, char* out, int out_size);
// component: 1 the record with the letter "A", 0 the one with a blank.
int read_ugc_record(int number, int component, char* out, int out_size);
// The record of (catalogue code, number) among records first .. first + count - 1, as its
// text line "%6d%6d%6d%6ld".
int find_pgc_identification(int code, int number, char* out, int out_size, long first, long count);
// id: NGC n as n, IC n as n + 7840, plus 13228 x the continuation part. 0; -2 not found;
// -1 no text file.
int find_ngcic_revision(long id, int component, char* out, int out_size);
// Record index of NGC 2000.0 and the SAC notes: IC n - 1, NGC n + 5385; -1 for others.
long ngc2000_index(long object);
int read_ngc2000_record(long object, char* out, int out_size);
int read_sac_note(long object, char* out, int out_size);
// 0 found; -1 number out of range; -2 no file; kRecordNotFound.
int find_sac_record(int ic, int number, int component, char* out, int out_size);
// The index of PPM star `number`'s record (records of 50 bytes), or a negative code.
long read_ppm_record(uint8_t out[50], long number);
// The record the PPM scan starts from.
long ppm_start_index(long number);

// Record n of length L after a header of h bytes; L = 0 takes the length (line end included)
// of the line at the stream's position. 0; -2 the position cannot be reached; -3 short read
// or a record longer than the output. *length receives the record length when given.
int read_fixed_record(FILE* stream, char* out, int out_size, int L, long n, long h, int* length = nullptr);
// The same on a file opened through the data-file search; -1 when it does not open.
int read_fixed_record_file(const char* name, char* out, int out_size, int L, long n, long h, int* length = nullptr);

// A number from fixed-width fields of text: template digits are the widths of whole units,
// 1/60, 1/3600 ...; a leading "c" takes a sign character first ("-", "S", "s" negative).
double parse_sexagesimal_columns(const char* format, const char* text);

struct SaoRecord {
    int32_t ra;     // 2^-28 radian
    int32_t dec;    // 2^-28 radian
    int32_t flags;  // 24-bit flag word
    int16_t value_b, value_a;       // the int16 at bytes 22-23, then the one at 20-21
    int16_t aux_ra, aux_dec;        // the 14-bit values beside the proper motions
    int16_t value_12a, value_12b;   // bits 20-31 and 8-19 of bytes 16-19
    int16_t magnitude;              // magnitude + 200, 0.01 mag
    int16_t bright_star;            // Bright Star number, 0 = none
    int32_t pm_ra, pm_dec;          // 2^-31 radian per year
    int16_t dm_zone, dm_number;     // Durchmusterung zone (signed) and number
    char spectral[3];
    uint8_t spare;
    uint8_t low_byte;               // bits 0-7 of bytes 16-19
};
void unpack_sao_record(SaoRecord* out, const uint8_t packed[36]);
