// The encoder alignment kept in "align.dat": the header with the site, the encoder resolutions
// and the mount type, and the alignment stars (encoder values with their sky position in the
// mount's frame); adding a star, and the mapping of encoder counts to the sky.
//
// Sky frame by mount type: 0 equatorial reading hour angle (longitude = minus the right
// ascension + the sidereal angle, 0..2 pi; latitude = declination), 1 alt-azimuth and 2
// alt-azimuth on a platform (longitude = azimuth, latitude = altitude, as the horizon
// conversion gives them), 3 equatorial reading right ascension (longitude = minus the right
// ascension). Angles are radians in memory and degrees in the file.
#pragma once

#include <functional>
#include <vector>

struct ChartState;

struct AlignmentStar {
    double first_encoder = 0, second_encoder = 0;
    double sky_latitude = 0, sky_longitude = 0; // radians
};

struct AlignmentSet {
    int mount_type = -1; // -1 when "align.dat" is missing
    double first_resolution = 0, second_resolution = 0;
    double latitude = 0, longitude = 0; // the site, radians (longitude as stored in the file)
    std::vector<AlignmentStar> stars;
};

// Reads "align.dat" of the working folder. A missing or malformed header gives an empty set
// (mount type -1); a star count the file cannot back (negative, or more than the lines it
// holds) keeps only the star lines that parse.
AlignmentSet read_alignment_file();
// Rewrites "align.dat" through a scratch file renamed over it. 0, or -1 (old file kept).
int write_alignment_file(const AlignmentSet& set);

// Asks the user for the mount type (0..3); -1 on cancel. The shell installs the dialog.
using MountTypePrompt = std::function<int()>;
void set_mount_type_prompt(MountTypePrompt prompt);

// The mount type of "align.dat"; when there is none, asks for it and writes a header without
// stars for the chart's site and resolutions. The mount type, or -1 when cancelled.
int write_alignment_header(ChartState* chart);

// Appends an alignment star: the two encoder values and the chart's selected object in the
// mount's frame at the PC clock's time. 0, or -1 when "align.dat" has no header.
int add_alignment_star(ChartState* chart, int first_encoder, int second_encoder);

// Maps encoder counts to the sky through "align.out" (the 17-term model) or the nearest of
// at least two alignment stars, into out as an engine pair of date (or, with out null,
// into the chart's centre). 0, or -1 when no mapping exists.
int encoders_to_sky(ChartState* chart, int first_encoder, int second_encoder, double out[2]);
