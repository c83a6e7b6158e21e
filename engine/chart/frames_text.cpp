// Text of a coordinate pair in another frame (longitude and latitude in degrees).
//
// Conventions: pos is (longitude, latitude) in radians; the longitude is reduced to -pi..pi
// and both are shown in degrees through the geographic angle form.
#include <cstring>

#include "engine/core/format.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "ephemkit/constants.h"

void format_coord_pair(char* out, const double pos[2], int mode, double tolerance) {
    char lon[kFormatTextSize], lat[kFormatTextSize];
    format_angle_flags(lon, wrap_angle(pos[0]) * kRadToDeg, mode, tolerance, 0);
    format_angle_flags(lat, pos[1] * kRadToDeg, mode, tolerance, 1);
    const size_t n = std::strlen(lon);
    std::memcpy(out, lon, n);
    out[n] = ' ';
    std::strcpy(out + n + 1, lat);
}
