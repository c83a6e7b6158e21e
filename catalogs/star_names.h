// Star designations and common names: Bayer and Flamsteed designations of "text\stars.gaz",
// common names (with aliases per language) of "common2.nam", Durchmusterung numbers of
// "dm\dm.dat", the named stars of one constellation, and the Tycho layer's common-name labels
// ("comm_lab.nam").
//
// Every position given out is an engine pair (minus RA, dec) in radians of J2000 unless the
// routine says otherwise. Texts are 8-bit (Latin-1); names compare without regard to case.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// One entry of a constellation's star list: "alp2 (fl. 58)", "fl. 12", ...
struct NamedStar {
    char text[20];
    double ra, dec; // engine pair
};

// "alp And", "alp2 CMa", "mu Cep", "12 And": 0 found; -5 not two words; -1 unknown
// constellation; -2 unknown Greek letter; -3 "text\stars.gaz" missing; -4 not found.
int find_bayer_star(const char* text, double position[2]);
// A common name of "common2.nam" (language variant first): 0 found (the last matching line
// wins), -1 not found or no file. jd: the date the Hipparcos place is moved to, when the
// Hipparcos record can be had.
int find_common_star_name(const char* name, double position[2], double jd);
// Every common name of "common2.nam" (language variant first), in file order, its letters of
// the DOS character set read as their Latin-1 letters; empty without the file.
std::vector<std::string> common_star_names();
// "BD +5 123", "CD -40 2", "CP -50 10", "SD -5 3": 0 found; -1 unknown prefix; -2 no zone and
// number; -4 zone outside the prefix's range; -5 "dm\dm.dat" missing; -6 number not in the zone.
// The position is of the catalogue's own equinox (B1855 for BD and SD, B1875 for CD and CP).
int find_dm_star(const char* text, double position[2]);

// The stars of constellation c (0..87) with their designations: one tracked block of *count
// pointers followed by the entries they point to (free it with TRACKED_FREE), or null.
NamedStar** list_constellation_stars(int constellation, int* count);

// The common-name labels "comm_lab.nam" in the chart's language, whole and zero-terminated, as a
// tracked block; null when there is none (then the labels only lack their common names).
char* load_common_name_text();
