// The information text of a star of the two survey-scale catalogues the chart draws: UCAC3
// (magnitude, name, position at the chart's epoch, proper motion) and USNO-A (name, position
// and the survey plates of its field from the plate lists "realsky\possi.cat" and
// "realsky\south.cat").
#pragma once

struct ChartState;

// The chart's found object (kind 10020): magnitude in 0.01 mag, name, catalogue position
// (J2000 engine pair) in tag bytes 12..27, proper motions (mas/yr) in extra[2] and extra[3].
void print_ucac3_remarks(ChartState* chart);
// The chart's found object (kind 10010): name, position, plate number in extra[1].
void print_usno_a_remarks(ChartState* chart);
