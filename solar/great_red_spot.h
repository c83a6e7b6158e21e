// The System II longitude of Jupiter's Great Red Spot from the observed table
// "text\grs_lon.txt".
#pragma once

// The spot's System II longitude in degrees at jd (UT): interpolated linearly between the two
// observations around jd, the newest (oldest) observation's value after (before) the table,
// and 64 (the longitude feature files place it at) when there is no table.
double great_red_spot_longitude(double jd);
// Forgets the table read (engine shutdown): the next call reads the file again.
void forget_great_red_spot_table();
