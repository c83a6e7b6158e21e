// The finder rings that the chart's centre marker and the overlays' ring marks draw: circles of
// 0.25, 1 and 2 degrees, the outer two broken by gaps so that they read apart.
#pragma once

struct ChartState;

// Finder rings of 0.25, 1 and 2 degrees around pixel (x, y) (x right, y rows down); the radii
// follow the projection's scale (pixels a radian). colour_choice non-zero takes entry 7 of the
// chart's second colours, else the surface's contrast colour. In pick passes the rings are
// picked around the chart's centre as marking 7 with the ring's index. Returns 0.
int draw_finder_rings(ChartState* chart, int x, int y, int colour_choice);
