// Minor-planet numbers past the name file's layout: a line of "astnames.dat" holds its number
// in five hexadecimal digits (1,048,575 at most). The MPCORB conversion writes every larger
// number to "astnums.dat" beside it, and the line then reads as unnumbered; the readers of
// numbers take them from here.
//
// "astnums.dat" (binary, little-endian int32): the name file's trailer checksum, the count of
// pairs, then the pairs (line index from 0, number) in ascending line order.
#pragma once

#include <cstdint>
#include <vector>

// The most a name line's number field holds.
constexpr long kMostLineNumber = 0xFFFFF;

struct LargeAsteroidNumber {
    int32_t line;   // of "astnames.dat", from 0
    int32_t number;
};

// Writes "astnums.dat" for the name file just converted (its trailer checksum read from it),
// or removes it when there are no such numbers.
void write_large_asteroid_numbers(const std::vector<LargeAsteroidNumber>& numbers);
struct ChartState;

// The number in a name line's own field (five hexadecimal digits from byte 29), 0 for none.
long name_line_number(const char* line);
// The minor-planet number of name line `index` (from 0) of the working folder's name file,
// its 34 bytes in `line`: the line's own number field, else the number kept beside it; 0 for
// an unnumbered one.
long asteroid_line_number(long index, const char* line);
// The minor-planet number of record `index` (from 0) of the chart's element set, its name line
// in `line`: an MPCORB set's as asteroid_line_number gives it; in a shipped set index + 1
// within the leading numbered block that "asteroid\astnum" counts, past it the line's own
// field (the kit's set holds a choice of numbered asteroids there). 0 for an unnumbered one.
long set_record_number(const ChartState* chart, long index, const char* line);
// The numbers kept beside the working folder's name file (empty when there is none or it is
// not that of the name file).
const std::vector<LargeAsteroidNumber>& large_asteroid_numbers();
