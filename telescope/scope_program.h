// Scope type 3: the outside telescope program "scope", which takes its target from the slew
// file (SLEW_DAT, default "slew.dat") and answers in the answer file (SLEW_OUT_DAT, default
// "slew_out.dat"); and the dome file "Telescope Position.txt" written at every slew when DOME
// is set. Positions are engine pairs (minus the right ascension, declination; radians).
#pragma once

#include "ephemkit/ephemkit.h"

struct ChartState;

// The cubic c0 + c1 t + c2 t^2 + c3 t^3 through four samples at t = 0, 1, 2, 3.
void fit_cubic(const double samples[4], double c[4]);

// The parallactic angle is the astronomy library's (ephemkit.h).
// Azimuth (from the south through the west, -pi..pi) and altitude of a position of date at UT
// jd for a site (engine longitude: minus the east longitude; latitude), and optionally the
// parallactic angle.
void altaz_with_parallactic(double out[2], const double position[2], double site_longitude,
                            double site_latitude, double* parallactic, double jd);

// Writes the slew file for a target in the telescope's epoch: the target, the time, the cubic
// time fits over the next three minutes of altitude, azimuth, field rotation (and, with an
// alignment, of the two encoder values), the port, the site and the keep-going flag. The
// azimuth and field rotation are fitted unwrapped, so a target crossing north stays smooth.
// 0, or -1 (the old file is kept).
int write_slew_file(ChartState* chart, const double target[2], int keep_going);
// The keep-alive form: the time, the port and the keep-going flag only.
int write_slew_keepalive(ChartState* chart, int keep_going);

// Hands a target (or, without one, the keep-alive) to the outside program, starts it in the
// working folder ("scope -porla [-s] [-k]") and, with `out`, reads its answer once it has
// written one: a J2000 position. 0, or -1 (the file not written, the program not started, no
// answer in time, or an answer that cannot be read).
int run_scope_program(ChartState* chart, const double* target, int keep_going, double* out);

// The answer line of the outside program as a J2000 position, through the alignment for
// encoder values. 0, or -1.
int parse_scope_answer(ChartState* chart, const char* line, double out[2]);

// Writes "Telescope Position.txt" for the dome program from a J2000 position. 0, or -1.
int write_telescope_position_file(ChartState* chart, const double position[2]);
