// The text side of an ephemeris table: its sixteen columns, the trimming of date texts, the
// removal of columns the user turned off, the digit count of distances and the compaction
// of columns that stayed blank in every row into the finished remarks page.
#pragma once

#include <string>

// Widths of the sixteen columns of a row text, bit k of the column mask keeping column k:
// date, position, distance, distance from the Sun (or height), magnitude, elongation, phase
// angle, illuminated percentage, altitude and azimuth, light flag, sub-point, motion, its
// position angle, Sun altitude, constellation, diameter.
constexpr int kEphemerisColumnCount = 16;
extern const int kEphemerisColumnWidths[kEphemerisColumnCount];
// Width of the first nine columns (date to altitude and azimuth): where the second part of
// each heading line starts.
constexpr int kEphemerisFirstHeadingWidth = 106;

// Shortens, in place, a date text in format_jd's column layout (hours at 12, minutes at 15,
// seconds at 18): cut at 20; "00" seconds cut at 17; then midnight ("00:00") cut at 11, so a
// whole hour keeps its minutes. Shorter texts are cut only where they reach.
void trim_date_seconds(char* text);

// Removes, in place, the columns whose mask bit is clear; the last column runs to the end of
// the text.
void filter_columns(std::string& row, unsigned mask);

// The decimals digit of a distance field: '0' above 99999, '1' above 999, '2' above 99, '3'
// above 9, else '4'.
char number_decimals(double value);

// Writes the remarks page `result` from the scratch table `scratch` and deletes the scratch:
// "!" (fixed font), the first line unchanged, then every further line keeping only the
// characters of columns that are used in some line below the first (or that stand one or
// two columns before a used one), with a '^' put before each line that holds a link. Lines
// are read whole, however long. The result is written through a scratch file and renamed.
// 0, or -1 when the scratch cannot be read or the result cannot be written (the old result
// is then kept).
int compact_table_file(const char* result, const char* scratch);
