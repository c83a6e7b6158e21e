// The text of a measurement between two pick points: their distance and position angle,
// on a sky chart also the differences in right ascension and declination (with the time
// equivalent) and, with refraction on, the distance of the refracted places; on an Earth
// map the distance in km or miles along the Earth. With the configuration key PICK_FILE set,
// the two points and the text are also written into that file.
#pragma once

#include <cstddef>

struct ChartState;

// Points are engine pairs (minus RA, dec; radians; minus the east longitude and the latitude
// on an Earth map), of J2000 on a sky chart. out holds at least 400 bytes. 0, or -1 when the
// separation cannot be computed.
int format_distance_text(ChartState* chart, const double a[2], const double b[2], char* out);

double earth_arc_miles(double arc);
