// Reader of sampled satellite tables "jsats\%d.b32": planet-centred positions of one
// satellite at equal steps, interpolated with Lagrange polynomials of up to 30 points.
//
// File: a 128-byte text header "size code first_jd step samples points scale bits [more]"
// (size 128; first_jd a Julian date (TDB); step days; points even, 2..samples; bits 16 or 32),
// then per sample three signed little-endian integers x, y, z that times the scale give AU,
// J2000 equatorial, centred on the planet.
#pragma once

#include <cstdio>

// Statuses of read_satellite_table.
enum SatelliteTableStatus {
    kTableOk = 0,
    kTableBadBits = 1,
    kTableSeekFailed = 3,
    kTableShortRead = 4,
    kTableExtrapolated = 5, // the time lies outside the table; the result is still delivered
    kTableInterpolationFailed = 6,
    kTableBadHeader = 7,
    kTableBitsMismatch = 8,
    kTableTooManyPoints = 9,
    kTableNoMemory = -1,
};

// Interpolated position (AU, J2000 equatorial, planet-centred) at jd (TDB) into out from an
// open table file. bits: 16 or 32, and equal to the header's. code: not used (the file says
// which satellite it holds). Returns a SatelliteTableStatus; out is zero unless 0 or 5.
int read_satellite_table(int code, double jd, int bits, double out[3], FILE* file);

// Lagrange interpolation at u over n equally spaced values y[0..n-1] at the offsets
// 1 - n/2 .. n/2 (n even, 2..30). A whole u within the offsets returns its sample exactly.
// *ok (may be null) is set to false when n is not usable (the sample at offset 0 is then
// returned).
double lagrange_interpolate(double u, const double* y, int n, bool* ok);
