// The inputs of the astronomy library's sky-brightness model for the chart's time and place,
// which the daylight sky and the sky summary share.
#pragma once

struct ChartState;

// The sky-brightness inputs of the chart's time and place (record layout in ephemkit.h) and
// the work area (15 doubles): the equatorial-to-horizon matrix (9 doubles, rows; J2000
// vectors in), then the unit horizon vectors of the Sun and the Moon. 0, or -1 when the
// observer is not on the Earth or the chart is geocentric.
int fill_sky_brightness_inputs(ChartState* chart, double* record, double* work);

// The unit vector of a J2000 vector v_j2000 turned by the horizon matrix m of the work area;
// a zero vector stays zero.
void horizon_vector(const double m[3][3], const double v_j2000[3], double out[3]);
