// Starting the survey extraction program for a field of the chart (its request files in the
// working folder; the image and its list line come from the program itself).
#pragma once

struct ChartState;

// centre: the engine pair (minus RA, dec), radians; width and height in arc minutes (0 and 0
// keep the previous request's size). options " -1" takes the drive of the survey discs. 0 when
// started, -1 when "environ.dat" is missing.
int extract_dss_image(ChartState* chart, const double centre[2], const char* options, double width,
                      double height);
