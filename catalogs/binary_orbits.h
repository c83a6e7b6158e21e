// The binary-star orbit catalogue: one text line per orbit, found by HIP number through a
// small sorted index ("orbital.idx" in the working folder) built on first use, and the
// position angle and separation of the pair at a given date.
#pragma once

// The orbit line of a HIP number, preceded by the catalogue's edition digit ('6' or '5');
// null when the star has no orbit or no catalogue is installed. The text stays valid until the
// next call. HIP -1 frees the index and the buffer.
const char* find_binary_orbit(int hip);

// Position angle (radians, from north through east) and separation (arc seconds, the unit of
// the semi-major axis) of the pair at `year` (a decimal year) from a found line. Returns 0;
// -1 when the line's elements are unusable (zero period, e outside 0..1) or Kepler's
// equation does not settle.
int binary_orbit_position(const char* found_line, double year, double* position_angle,
                          double* separation);

// Frees the index and the found-line buffer (engine shutdown).
void free_binary_orbit_index();
// Frees them and forgets the edition-5 fallback, which otherwise lasts for the rest of the
// process: the next look-up tries edition 6 first (a test that brings its own data tree).
void reset_binary_orbit_catalogue();

// The name of the catalogue in use ("bincat6\qbx6orbi.htm", or the edition-5 name once the
// fallback was taken).
const char* binary_orbit_catalogue_name();
