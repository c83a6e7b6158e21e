// Small codecs shared by the catalogue layers: the log-coded errors, the star-dot colour bin,
// the Tycho colour conversion, fixed-point rotation of 16-bit vectors and the 24-bit angle.
#pragma once

#include <cstdint>

// Code 0..14 gives itself; above 14, ((code & 7) | 8) << ((code >> 3) - 1). Codes are 0..63.
inline int decode_log_error(int code) {
    return code <= 14 ? code : ((code & 7) | 8) << ((code >> 3) - 1);
}

// Star-dot colour bin 0..59 of a BT-VT colour in 0.001 mag; callers add 16 for the dot's
// colour index.
int colour_bin(int colour_mmag);

// From BT-VT in magnitudes (-0.25..2.0): out[0] = V - VT, out[1] = B - V, out[2] = Hp - VT,
// all in magnitudes. Returns 0, or -1 outside the range (out untouched).
int tycho_colour_values(double bt_minus_vt, double out[3]);

// out = (matrix x vector) >> 16 per component; matrix of int16 by rows. out may not alias v.
void rotate_vector_fixed(const int16_t matrix[9], int16_t out[3], const int16_t v[3]);

// The 24-bit angle of the overlay and outline files: (angle + pi) mod 2 pi in 2^24 steps,
// low byte first. decode returns radians in -pi..pi.
void encode_angle24(uint8_t out[3], double angle_rad);
double decode_angle24(const uint8_t bytes[3]);
