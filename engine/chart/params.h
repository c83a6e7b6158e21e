// Engine parameters: the numbered settings 1..175 of a chart. Each number names one field of
// the chart, of its drawing surface, of its projection, of its pick block or the engine-wide
// palette, through a fixed table of (target, offset, type, count). Dialogs, the command
// dispatcher, the telescope code and the chart-settings files use these instead of the
// record layout.
#pragma once

#include <cstdint>

struct ChartState;

constexpr int kParamCount = 175;

// What a parameter's storage holds.
enum ParamType : uint8_t {
    PARAM_NONE = 0, // the number names nothing
    PARAM_INT,      // 32-bit integers
    PARAM_UNSIGNED, // 32-bit bit words
    PARAM_DOUBLE,
    PARAM_INT16,      // 16-bit integers
    PARAM_TEXT,       // a character array inside the record
    PARAM_TEXT_REF,   // a text the chart owns through a pointer field (110)
    PARAM_RECORD_REF, // a record the chart owns through a pointer field (97)
    PARAM_TEXT_LIST,  // an array of owned text pointers (174)
};

struct ParamInfo {
    ParamType type;
    int count; // elements of the field (characters for texts)
};

// Type and element count of parameter n; PARAM_NONE for numbers that name nothing.
ParamInfo param_info(int n);

// The accessors of the chart API without the slot check. A read of a number that names
// nothing gives -1 (-1.0); a store that names nothing, or that would not fit the field (a
// double into a single 32-bit field), stores nothing and gives null.
int get_param_int(ChartState* chart, int n);
double get_param_double(ChartState* chart, int n);
void* set_param_int(ChartState* chart, int n, int32_t value);
// Exclusive-or into the 32-bit integer; the new value, -1 when the number names nothing.
int xor_param(ChartState* chart, int n, int32_t mask);

// Chart API entry points (slot first; a bad slot gives null, -1 or -1.0).
void* api_param_address(int slot, int n);
void* api_set_param_int(int slot, int n, int32_t value);
int api_xor_param(int slot, int n, int32_t mask);
int api_get_param_int(int slot, int n);
void* api_set_param_double(int slot, int n, double value);
double api_get_param_double(int slot, int n);
int api_set_param_text(int slot, const char* text); // -1 bad slot, else set_param_from_text
