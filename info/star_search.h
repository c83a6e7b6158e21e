// The star and miscellaneous catalogues of the object search: supernovae, PPM catalogue lines,
// double stars by discoverer code or ADS number, open-cluster aliases, Hipparcos variables by
// name, catalogue lines with proper motion, USNO-A2.0, UCAC2 and UCAC3 stars.
//
// Every find_* routine here answers 0 and a position of equator and equinox J2000 (an engine
// pair: minus the right ascension, declination; radians) when found, else a negative result
// of the object search (-1 not found or out of range, other values as each one says). Texts
// are what follows the catalogue prefix, leading blanks already skipped unless said.
#pragma once

struct ChartState;

// A supernova by designation ("1987A") or, before 1700, by year ("1572"), from
// "text\supernov.txt".
int find_supernova(const char* text, double out[2]);

// A PPM catalogue line (blanks kept): the PPM number at column 28 when column 16 is '.', else
// at the start; through the PPM search of the chart, else "number ra dec" from the line itself
// (right ascension in 0.1 s of time, declination in arc seconds, J2000).
int find_ppm_line(ChartState* chart, const char* text, double out[2]);

// Double star by key: a three-character discoverer code (or "ADS") and then its number.
// 0 and the position of B1900 (not precessed), -1 not found or no file.
int find_double_star(const char* key, double out[2]);
// The same, precessed to J2000.
int find_double_star_j2000(const char* key, double out[2]);
// A typed double-star name: one to three letters that "text\double.nam" knows as a discoverer
// code, then the number ("STF 2272", "ADS 11046"). 0 and the J2000 position, -1 otherwise.
int find_double_star_by_name(const char* text, double out[2]);

// An open cluster by an alias of "clusters\open\alias.dat": a name and an optional number
// ("Collinder 399", "Mel 20"). 0 and the position of B1950 (not precessed), -1 not found.
int find_open_cluster_alias(const char* text, double out[2]);
// The same, precessed to J2000.
int find_open_cluster_alias_j2000(const char* text, double out[2]);

// The HIP number of a variable star by its name ("R And") in "hipp\hip_va_1" and
// "hipp\hip_va_2"; 0 when neither names it, -1 when a file is missing.
long find_hipparcos_variable(const char* name);
// A variable that the GCVS does not hold: the Hipparcos variable of that name at the chart's
// time (J2000 without a chart). 0 found, -4 neither file names it or its record is missing.
int find_hipparcos_variable_star(const ChartState* chart, const char* name, double out[2]);

// A catalogue line "hh mm ss sdd mm.m mu pa": right ascension (hours) at column 0, declination
// at column 9 (B1950), total proper motion (arc seconds a year) at column 18 and its position
// angle (degrees from the north through the east) at column 25; moved from 1950 to the chart's
// time (J2000.0 without a chart) and precessed to J2000.
int find_moving_catalogue_line(const ChartState* chart, const char* text, double out[2]);

// A Tycho or GSC designation "region-number-component": unsigned numbers, the region and number
// separated by '-', ':' or blanks, the component (optional) by '-' or blanks, nothing after
// them. The count of numbers read (2 or 3), 0 when the text is not one.
int read_tycho_designation(const char* text, int* region, int* number, int* component);

// USNO-A2.0 "zone number" ("0900-01234567" or "0900 01234567"): unsigned, separated by '-'
// or blanks, nothing after them.
int find_usno_a2_designation(const char* text, double out[2]);
// UCAC2 star by its running number, under UCAC2_PATH and then under the first data root.
int find_ucac2_number(const char* text, double out[2]);
// UCAC3 "zone-number" ("123-004567"): the compressed files, then the zone files under
// UCAC3_PATH and then under the first data root.
int find_ucac3_designation(const char* text, double out[2]);
