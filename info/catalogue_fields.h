// Fields of the binary star catalogues written as text: fixed-point numbers with the sign
// first and then the digits of the absolute value (so that -5 tenths reads "-0.5", not
// "0.-5" or "-1.5"), and character fields without their padding.
#pragma once

#include <cstddef>
#include <string>

// value / 10^decimals as "[-]whole.fraction" (decimals 0 gives the whole number alone); a
// positive value gets '+' when plus_sign is set. decimals 0..9.
std::string signed_fixed(long value, int decimals, bool plus_sign = false);

// A character field of `length` bytes (ending early at a zero byte) without its leading and
// trailing blanks.
std::string trimmed_field(const char* field, size_t length);
