// The position lines of the information texts: a position as two lines of right ascension
// and declination, a catalogue position moved by its proper motion, the mean position at an
// epoch with its errors and the place seen from the observer, and the apparent and mean
// place of date.
//
// Positions are engine pairs (minus the right ascension, declination) in radians.
#pragma once

#include <cstdint>

struct ChartState;

// Two lines through texts 287 and 288 (each with one "%s"): the right ascension and the
// declination in the position format (engine parameter 8) to the tolerance (radians).
void print_position_line(const double position[2], int position_format, double tolerance);

// A catalogue record's position and proper motion: right ascension in 0.001 second of time,
// declination in 0.01 arc-second (both of the J2000 epoch), proper motions in 0.1 of those
// units per Julian year.
struct ProperMotionRecord {
    int32_t ra;
    int32_t dec;
    int16_t pm_ra;
    int16_t pm_dec;
};
// The record's position at the Julian date, as an engine pair.
void apply_proper_motion(double out[2], const ProperMotionRecord& record, double jd);

// Prints the mean position at epoch_to (years) of a catalogue position given at epoch_from,
// moved by the proper motion (arc-seconds per year on the sky, RA and dec), the errors (the
// root of the sum of squares of a[i] and b[i], four values, as integers through text 1171),
// and, with a positive parallax (arc-seconds), the place seen from the chart's observer.
// Returns the last position printed in out.
void print_position_detail(ChartState* chart, double out[2], const double position[2],
                           const double proper_motion[2], const double errors_a[4],
                           const double errors_b[4], double epoch_from, double epoch_to,
                           double parallax, double tolerance);

// A J2000 catalogue position (engine pair) precessed to the chart's epoch year as a position
// line to 0.1 arc-second, then its proper motions (milliarc-seconds per year, the RA motion on
// the sky) through texts 386 and 387 and their total through text 388, in arc-seconds: the
// sign ('-' for a motion of zero too), then the whole arc-seconds and the thousandths of the
// absolute value.
void print_offset_position(ChartState* chart, const double position[2], double pm_ra, double pm_dec);

// The apparent place of a J2000 position for the chart time (text 992) and, for an observer
// on the Earth, its mean place of date (text 993), to 0.1 arc-second.
void print_apparent_mean_position(ChartState* chart, const double position[2]);
