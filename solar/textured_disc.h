// A body drawn as a shaded, textured sphere: its surface map at the resolution the disc
// needs, lit by the Sun, darkened where other bodies cast their shadows (the Moon reddened in
// the Earth's umbra), Saturn's globe by the shadow of its rings, cut into triangles and
// filled pixel by pixel through a cache of rows.
#pragma once

#include <cstdint>
#include <vector>

struct ChartState;

// Draws body (placed on the chart: screen position and disc radius of the body table) with
// its map of the current map kind, or in its plain colour when no map opens. Returns 0, or -1
// when nothing was drawn (no surface, or the body has no radius).
int draw_textured_disc(ChartState* chart, int body);
// The most bytes the row cache has held at once (for the benchmarks).
unsigned long textured_disc_cache_peak_bytes();
// How much of the Sun's light Saturn's rings take from a point: 0 (none) up to 190 (of 256),
// from the ring profile's brightness of the ring matter where the ray from the point towards
// the Sun crosses the ring plane (denser, brighter matter casting the deeper shadow); 0 when
// the ray meets the plane inside the inner or beyond the outer edge, or not at all. point and
// centre (Saturn's centre) heliocentric, AU, J2000 equatorial; radius_au Saturn's equatorial
// radius.
int ring_shadow_depth(const std::vector<uint8_t>& profile, const double centre[3], double radius_au,
                      const double point[3]);
