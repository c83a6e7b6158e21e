// Saturn's rings as both the disc outline and the textured globe see them: the ring frame, the
// ring matter's edges in planet radii, and where a ring radius falls in the brightness profile.
//
// Conventions: the ring frame's rows are its axes in J2000 equatorial coordinates (row 2 the
// ring pole); radii in Saturn's equatorial radius.
#pragma once

#include <algorithm>

constexpr double RING_INNER_RADII = 1.2311589766666666;
constexpr double RING_INNER_SQUARED = 1.5157524258269137, RING_OUTER_SQUARED = 5.036358833611111585;
constexpr double RING_PROFILE_SCALE = 0.9871430962336156;  // 1 / (outer - inner edge)
constexpr double RING_FRAME[3][3] = {{-0.658954, 0.752183, 0.0},
                                     {-0.747253, -0.654635, 0.114304},
                                     {0.085977, 0.075321, 0.993446}};
// A profile value up to this is ring matter of brightness RING_MATTER_LIMIT - value; above it
// a gap.
constexpr int RING_MATTER_LIMIT = 190;

// The profile entry (0..length - 1) of a ring radius in planet radii.
inline int ring_profile_index(double radius, int length) {
    return std::clamp(static_cast<int>(RING_PROFILE_SCALE * length * (radius - RING_INNER_RADII)), 0,
                      length - 1);
}
