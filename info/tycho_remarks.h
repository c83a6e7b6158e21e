// The Tycho part of a star's information text: the star's catalogue fields (proper motion,
// parallax, BT and VT), its position moved to the chart's year, the Johnson V and B - V that
// follow from BT and VT, and its distance, luminosity and absolute magnitude.
#pragma once

struct ChartState;

// The Tycho star the chart's found object holds (kind 10012, the decoded record in its name
// area) into the remarks; nothing for another kind or a star without motion and parallax.
void print_tycho_remarks(ChartState* chart);

// Distance (parsecs and light years), luminosity (Sun = 1) and absolute magnitude from a
// parallax and its error (arc-seconds, positive parallax) and the visual magnitude and its
// error (magnitudes), each value with its uncertainty.
void print_parallax_distance(double parallax, double parallax_error, double magnitude, double magnitude_error);
