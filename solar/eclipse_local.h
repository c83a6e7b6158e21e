// The local iteration of the eclipse code, shared by the circumstances of one site and the
// shading of the Earth map (which keeps the raw values at every node).
#pragma once

struct BesselianElements;

// What the iteration leaves at a site: the time reached (UT JD), the distance m from the
// axis and the penumbral and umbral radii L1, L2 there (Earth radii; L2 negative inside a
// total phase's cone), the magnitude (L1 - m) / (L1 + L2), the visibility (the site's height
// above the fundamental plane, the sine of the source's altitude: negative when it is
// below the horizon), n^2 = u'^2 + v'^2 ((Earth radii per hour)^2) and the offsets u, v.
struct EclipsePoint {
    double time, m, l1, l2, visibility, n2, u, v;
};

// Iterates from `start` (UT JD) to the maximum (mode 0), a penumbral contact (1) or an
// umbral contact (2) at the site (longitude west positive, geodetic latitude, radians).
EclipsePoint eclipse_point(const BesselianElements& e, double longitude, double latitude,
                           double start, int mode);
