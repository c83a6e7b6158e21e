// The March equinox from the engine's own planetary series, the equinox that the Persian
// calendar's new year follows (see almanac.h).
#include <cmath>

#include "ephemkit/constants.h"
#include "ephemkit/ephemkit.h"
#include "solar/almanac.h"
#include "solar/body_sources.h"

namespace {

// The Sun's apparent geocentric longitude (radians, true equinox of date) at T (Julian
// centuries of TT from J2000): the Earth's heliocentric longitude turned by half a turn, with
// the nutation in longitude and the annual aberration (20.49552" at 1 AU). False without a
// series.
bool sun_apparent_longitude(double t, double* longitude) {
    double earth[3];
    double lon, radius;
    if (vsop_full_evaluate(full_series(), 3, earth, t) == 0) {
        lon = earth[0];
        radius = earth[2];
    } else {
        const void* block = series_block();
        if (!block) return false;
        lon = vsop_coordinate(block, 3, 0, t, 0);
        radius = vsop_coordinate(block, 3, 2, t, 0);
        if (radius <= 0.0) return false;
    }
    *longitude = lon + kPi + (nutation(t) - 20.49552 / radius) * kArcsecToRad;
    return true;
}

} // namespace

double march_equinox_tt(long year) {
    if (year < 1000 || year > 3000) return 0.0;
    // March 20 of the year as a first guess, then Newton steps at the Sun's mean rate.
    double jd = static_cast<double>(day_number_from_date(20, 3, year, 0));
    for (int i = 0; i < 10; ++i) {
        double longitude;
        if (!sun_apparent_longitude((jd - kJ2000) / kDaysPerJulianCentury, &longitude)) return 0.0;
        const double off = std::remainder(longitude, kTwoPi);
        jd -= off * 365.2422 / kTwoPi;
        if (std::fabs(off) < 1e-10) break;
    }
    return jd;
}
