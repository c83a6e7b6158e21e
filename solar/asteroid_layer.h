// The asteroid layer: the asteroids of the current element set drawn, listed and picked on a
// chart, culled by the zone index (one word per asteroid: the ecliptic bins it can reach over
// 50 days and its brightest magnitude), the mark and label of one asteroid, and "ast_com.dat",
// the asteroids that the comet list carries and this layer skips.
//
// Positions are J2000 engine pairs (minus the RA, the dec); chart times are UT Julian dates,
// orbits run on TT; pixel rows count downwards.
#pragma once

#include <cstdint>
#include <cstdio>

struct ChartState;

// Longitude bin of an angle (radians): 64 bins of 5.625 degrees.
int longitude_bin(double angle);
// Latitude bin of an angle (radians): finer near the ecliptic; negative latitudes 63 - bin.
int latitude_bin(double angle);
// The extremes of three equally spaced samples, widened by the vertex of their parabola.
void min_max_through_parabola(const double s[3], double* max, double* min);

// Draws, picks or lists the asteroids at jd (UT). mode -1 frees the chart's drawn-asteroid
// list; 0 a full draw; 1 the exclusive-or redraw of the listed asteroids; bit 4 (16) draws
// without the zone and on-chart culling. 0, or -1 when no element set exists for the date.
int draw_asteroids(ChartState* chart, double jd, int mode);
