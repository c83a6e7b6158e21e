// Reader of JPL DE binary ephemeris files (any DE number, either byte order): the header with
// its coefficient pointers, one data record buffered at a time, and the Chebyshev series of
// the planets, the Moon, the Sun, the nutations and the librations.
//
// Units and frames: times are TDB Julian dates; positions come out in AU and velocities in AU
// per day, in the equatorial frame of the file (ICRF for DE405); nutations and librations in
// radians and radians per day. One thread only: the Chebyshev cache is module state.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kJplMaxCoefficients = 18; // per component; larger files are refused

struct JplEphemeris {
    double start_jd, end_jd, span; // TDB; span in days
    int32_t constant_count;
    double au_km, emrat;
    int32_t pointers[13][3]; // first coefficient (from 1), coefficients a component, sub-intervals
    int32_t de_number;       // from the first title line
    int32_t kernel_size;     // 32-bit words a record
    int32_t record_size;     // bytes
    int32_t doubles_per_record;
    int32_t swap;            // 1: the file's byte order is big-endian
    int32_t record;          // record number in the buffer, -1 none
    double sun[6];           // barycentric Sun (AU, AU/day) at sun_jd
    double sun_jd;
    double* buffer;          // doubles_per_record doubles, right behind this record
    double position_poly[kJplMaxCoefficients], velocity_poly[kJplMaxCoefficients];
    double twice_tc;
    int32_t position_count, velocity_count;
    double cached_tc;
    FILE* file;
};

// Body numbers of jpl_pleph.
enum JplBody {
    kJplMercury = 1, kJplEarth = 3, kJplPluto = 9, kJplMoon = 10, kJplSun = 11,
    kJplBarycentre = 12, kJplEarthMoonBarycentre = 13, kJplNutations = 14, kJplLibrations = 15,
};

// Opens and checks a file (a program path such as "jpl_eph\jpl_eph.422", or an absolute
// one). Returns the handle, or null with the reason in jpl_last_open_error(): -1 not found,
// -2 header seek, -3 title read, -4 header read, -5 EMRAT outside 81.30055..81.3008,
// -6 memory, -7 a header that cannot describe a usable file (span, dates, coefficient
// counts or pointers outside the record, an oversized record, no DE number).
JplEphemeris* jpl_open(const char* path);
// The same on a stream open for reading from its start (a file, or bytes in memory through
// fmemopen); the handle owns it from then on, and a failure closes it.
JplEphemeris* jpl_open_stream(FILE* stream);
int jpl_last_open_error();

// target relative to centre at jd (TDB) into out[6] (position, then velocity when
// with_velocity is non-zero), AU and AU/day. Targets 14 and 15 give the nutations (dpsi, deps,
// then their rates) and the librations, the centre being ignored. out is cleared first.
// Returns 0, or -1 time outside the file, -2 short record read or a record whose own dates
// do not hold jd, -3 no nutations, -4 no librations, -5 a body number outside 1..13 (or 14, 15
// given as centre), -6 record seek failed. Target equal to centre returns 0 at once.
int jpl_pleph(JplEphemeris* handle, double jd, int target, int centre, double out[6],
              int with_velocity);

// The DE number of an open file (405 for DE405).
int jpl_de_number(const JplEphemeris* handle);

// Closes the file and frees the handle; null is ignored.
void jpl_close(JplEphemeris* handle);
