// The Tycho part of a star's information text: the star's catalogue fields (proper motion,
// parallax, BT and VT, from the star's record or, for the older data editions, from the file
// kept beside the records), its position moved to the chart's year, the Johnson V and B - V
// that follow from BT and VT, its distance, luminosity and absolute magnitude, and the ACT
// proper motion where the user has that catalogue.
#pragma once

struct ChartState;

// The Tycho star the chart's found object holds (kind 10012, the decoded record in its name
// area) into the remarks; only its designation for a star without motion and parallax,
// nothing for another kind. With an ACT motion of the star, the found object's position
// becomes the star's mean place at the chart's year by that motion (engine pair, J2000 axes).
void print_tycho_remarks(ChartState* chart);

// Per axis the error of a position moved from its mean epoch: sqrt((errors[i] x span)^2 +
// values[i]^2), span_a for the first axis and span_b for the second (years; values in mas,
// errors in mas a year). Without errors (nullptr) the values are copied.
void combine_errors(double out[2], const double values[2], const double errors[2], double span_a, double span_b);

// Distance (parsecs and light years), luminosity (Sun = 1) and absolute magnitude from a
// parallax and its error (arc-seconds, positive parallax) and the visual magnitude and its
// error (magnitudes), each value with its uncertainty.
void print_parallax_distance(double parallax, double parallax_error, double magnitude, double magnitude_error);
