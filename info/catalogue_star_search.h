// The search codes of the Bright Star and HD numbers answered from the user's copies of those
// catalogues: the J2000 position of HR n or HD/HDE n.
//
// Positions are engine pairs (minus RA, declination) in radians, J2000.
#pragma once

// 0 found; -1 no such star; -3 the catalogue is not installed (the caller then asks the
// Tycho records).
int find_bright_star(long n, double position[2]);
// HD stars are given for B1900 and precessed; HDE stars are of J2000.
int find_hd_star(long n, double position[2]);
// The Bright Star of HD number n, at its J2000 place: 0, -1 none, -3 no Bright Star records.
int find_hd_bright_star(long n, double position[2]);
