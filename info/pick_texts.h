// Small texts of the pick description and of measurements: angle texts of distances, the
// names of chart markings, the Bayer/Flamsteed designation of a star, the removal of dialog
// mark-up, the variable-star type file of a language and the object finder's asteroid line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ChartState;

// An angle (radians) as degrees, arc-minutes and arc-seconds, the choice of parts by `size`
// (radians): 5 degrees and more degrees and minutes, 1 degree and more all three, below that
// minutes and seconds; the configuration key DISTANCE_PREC (decimals, default 0) above 0
// always gives minutes and seconds. Writes at most size_out bytes.
void format_angle_text(char* out, size_t size_out, double angle, double size);

// Removes every '&' and, when the number of '^' is even, every '^'. In place.
void strip_dialog_markup(char* text);

// The name of a chart marking kind 0..11 (without dialog mark-up) into out; returns the
// number of its language text, or 0 (and an empty out) for other kinds.
int measurement_kind_name(char* out, size_t size, int kind);

// The Bayer/Flamsteed designation from the designation bytes a Tycho pick keeps (bytes 0-2
// the constellation abbreviation, 4 the Flamsteed number, 5 the Greek letter from 1, 6 the
// superscript 1..9), with a line feed; nothing when there is no constellation. Returns the
// length written.
size_t format_star_designation(const uint8_t* tag_bytes, char* out, size_t size);

// The variable-star type explanations of a language letter: "variable\var_type.dat" in its
// language's variant, else the file itself. Null when neither opens.
FILE* open_var_type_file(char letter);

// The object finder's line of asteroid n: the list line (" 0.00  0.15 " when the list has no
// entry) and the name ("(n) name", or "(n)"). Returns whether the list had the entry.
bool asteroid_list_entry(ChartState* chart, long n, char* line, size_t line_size, char* name,
                         size_t name_size);
