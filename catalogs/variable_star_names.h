// Variable-star names of the General Catalogue into the numbers the catalogue files use: the
// name number within a constellation (R..Z 1..9, RR..ZZ 10..54, AA..QZ 55..334, V335 on as
// their number, the Greek-letter names alf..ome 9001..9024) and the constellation counted from
// 1 in the order of the constellation table.
#pragma once

// The number of a name ("R", "RR", "V1500", "alf"; any letter case for the Greek forms);
// -1 when it is none.
int lookup_name_number(const char* name);
// The name of a number into out (at least 12 bytes): the letters, "V" and the number, or the
// Greek form; "" and -1 for a number that names nothing.
int variable_name_text(char* out, int number);
// "R And", "V1500 Cyg", "alf Ori": 0 with the constellation (1..88) and the name number;
// -1 bad text, -2 the name is not recognised, -3 the constellation is not recognised.
int parse_variable_star_name(const char* text, int* constellation, int* number);
