// The information texts that the dispatcher writes itself for kinds without a catalogue of
// their own: the header of an image file, a chart marking, a planet surface feature.
#pragma once

struct ChartState;
struct FoundObject;

// Kind 10009: the header cards of the FITS image (or the lines of an SBIG "ST-" header)
// whose path is the object's name. Nothing when the file does not open or is neither.
void print_fits_header(ChartState* chart);
// Kind 10016: the help topic "marking_<k>" of the marking kind, and for a CCD frame (k 11)
// the chosen camera's line of "ccds.nam" through the template "ccds".
void print_marking_remarks(ChartState* chart);
// Kind 10015: the feature's name, its description from the planet's feature file wrapped
// into lines of at most 60 characters, and its notes.
void print_planet_feature_remarks(const FoundObject& found);
