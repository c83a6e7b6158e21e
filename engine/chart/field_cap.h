// The part of the sky a chart can show, as a cap (a centre and an angular radius), for the
// layers that skip objects which cannot reach the chart before they project them.
//
// Conventions: the centre is the unit vector (cos d cos a, cos d sin a, sin d) of the engine
// pair (a = minus the right ascension, d = the declination) in the frame the chart projects
// from; the radius is in radians.
#pragma once

struct ChartState;

// The cap about the projection's pole (the chart's centre) that holds every point whose chart-plane place lies in the
// chart widened by `margin_px` pixels on each side (and in its view rectangle). Only the
// azimuthal projections (orthographic to azimuthal equidistant, without a linear scale)
// qualify: a point's angle from their pole grows with its distance from the pole's pixel,
// so the farthest corner bounds every pixel, and the orthographic and gnomonic types fail to
// project the hemisphere beyond their reach. False when no cap is known (another projection,
// or a corner that does not unproject); then the centre and radius are left undefined.
bool chart_field_cap(const ChartState* chart, double margin_px, double centre[3], double* radius);
