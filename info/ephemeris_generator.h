// The ephemeris generator: positions of the chart's selected object (its FoundObject) at a
// run of equally spaced times, either as a dated table in the remarks page, each row a link
// that sets the chart to that time and place, or as a track with time labels appended to the
// user overlay "tracks.uov". It serves a body of the body table, an asteroid, a comet, an
// artificial satellite and any other selected point of the sky (whose track is the arc the
// sky point under its place in the horizon describes).
//
// Conventions: the step is the chart's animation step in days; row times are zone times of
// the chart, computed positions are J2000 engine pairs (minus the right ascension, the
// declination); the table shows them precessed to the chart's epoch.
#pragma once

struct ChartState;

// mode 0 makes a track, any other value a table; count steps give count + 1 rows, a negative
// count runs backwards. Returns 0 when done (also after an abort, with the rows done so far),
// -1 when the rows are fewer than 2 or more than 8000, their buffer cannot be had or the
// table or track cannot be written (the old remarks page is then kept), -2 for a point of
// the sky while bit 1 of the chart's catalogue bits (engine parameter 38) is set.
int generate_ephemeris(ChartState* chart, int mode, int count);
