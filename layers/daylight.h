// The daylight sky: the sphere above the visible horizon covered by twenty triangles that are
// split where the sky brightness changes fast (near the horizon, the Sun and the Moon) and
// filled with shaded triangles whose corner colours come from the sky-brightness model of the
// astronomy library.
//
// Conventions: vertex positions are horizon-frame engine pairs (longitude, latitude) in
// radians where latitude 0 stands for the visible horizon and pi/2 for the zenith (the sky
// altitude of a vertex is a + (pi/2 - a) lat 2/pi with a the visible horizon's altitude).
#pragma once

struct ChartState;

struct SkyVertex {
    double lon, lat;
    double moon_distance, sun_distance; // radians
    int colour;                         // colour word
    int x, y;                           // pixel
    int state;                          // bit 0 projected, bit 1 coloured
    int status;                         // of the projection
};

struct SkyTriangle {
    SkyVertex* corner[3];
};

// Draws the daylight sky (pass 0 of the horizon layer, with the horizon frame in front of
// the projection). Returns the number of triangles drawn, -1 when the sky-brightness inputs
// are not available (observer not on the Earth, or geocentric).
int draw_daylight_sky(ChartState* chart);

// Projects (bit 0) and colours (bit 1) a vertex where not done yet.
void subdivide_sky_triangle(ChartState* chart, SkyVertex* vertex);
// Splits or draws one triangle.
void shade_daylight_sky(ChartState* chart, const SkyTriangle* triangle, int depth);
