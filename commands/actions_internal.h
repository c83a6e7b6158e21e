// Shared pieces of the action dispatcher's files (not for other modules).
#pragma once

#include <cstddef>
#include <cstdio>

struct ChartState;

// What zone_abbreviation_hours answers for a text without a known abbreviation.
constexpr double kNoZoneAbbreviation = -9999.0;

// Texts of the dispatcher's own answers.
constexpr int kTextMacroTooDeep = 1990; // a macro reached itself again too often

// One line of a text file into `line` (size bytes with the zero): the line end and trailing
// blanks cut, the part of an overlong line beyond the buffer skipped. Null at the end.
char* read_action_line(char* line, size_t size, FILE* f);
// Case-insensitive comparison of the first n bytes (ASCII letters).
int strncasecmp_latin(const char* a, const char* b, size_t n);
// Copies at most size - 1 bytes of source and terminates the copy.
void copy_bounded(char* destination, size_t size, const char* source);

// Action families of the other files.
int animation_step_action(ChartState* chart, int action, const char* text); // 181..185
int set_time_from_text(ChartState* chart, int action, char* text);          // 2037, 2596
int site_action(ChartState* chart, int action, char* text, int* handled);
int list_and_file_action(ChartState* chart, int action, char* text, int* handled);
int picked_range_action(ChartState* chart, int action); // 2053, 2401..2404, 2900
int earth_map_action(ChartState* chart, int action);    // 2140..2143, 2400
int approach_action(ChartState* chart, int action);     // 2139, 2440, 2441
