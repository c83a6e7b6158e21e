// The PC clock as a Julian date, the conversions between UT and the time zone or time scale
// of a zone code, and the equation of time for local apparent solar time.
//
// Delta T (TT - UT1) and the scale offset (TT - UTC) come from ephemkit, both in seconds;
// an ordinary zone is UTC plus its hours, so UT1 -> zone adds (Delta T - offset) = UTC - UT1.
#include "engine/core/time_zone.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/core/almanac_time.h"
#include "engine/core/config.h"
#include "engine/core/engine_tables.h"
#include "ephemkit/ephemkit.h"
#include "platform/clock.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kTaiMinusTt = -32.184;                       // seconds
constexpr double kGpsMinusTai = -19.0 / 86400.0;              // days
constexpr double kAberration = 20.496 * kArcsecToRad;   // of the Sun in longitude, rad

const void* g_test_block = nullptr;
bool g_test_block_set = false;

// General precession in longitude from J2000 to the equinox of date (IAU 2006), radians.
// The series block gives J2000 longitudes; the equation of time needs them of date.
double precession_in_longitude(double t) {
    return (5028.796195 + 1.1054348 * t) * t * kArcsecToRad;
}

double seconds_to_days(double s) {
    return s / 86400.0;
}

// Greenwich mean sidereal time (IAU 1982 expression) on the Julian-date scale: GMST in
// degrees, not reduced to one turn, divided by 360, plus 2451544.5. UT Julian date in.
double gmst_jd_scale(double jd) {
    double d = jd - kJ2000;
    double t = d / kDaysPerJulianCentury;
    double gmst = 280.46061837 + 360.98564736629 * d + gmst_t2_terms(t);
    return gmst / 360.0 + 2451544.5;
}

} // namespace

int zone_time_scale(double zone_code) {
    if (!(zone_code > 0.0995 && zone_code < 0.11)) return -1;
    int k = int((zone_code - 0.0999) * 1000.0);
    return k >= 8 ? kScaleUniversal : k;
}

double clock_jd_from_readings(double system_seconds, double clock_seconds, int milliseconds,
                              double offset_hours) {
    // The two clocks may disagree by a time-zone offset: bring the millisecond clock within
    // 900 s of the system time by whole half hours.
    double diff = clock_seconds - system_seconds;
    if (std::fabs(diff) > 900.0) clock_seconds -= 1800.0 * std::floor((diff + 900.0) / 1800.0);
    return 2440587.5 + (clock_seconds + milliseconds * 0.001 + 3600.0 * offset_hours) / 86400.0;
}

double clock_jd() {
    double now = unix_time_now();
    double whole = std::floor(now);
    int ms = int((now - whole) * 1000.0);
    double system_seconds = double(time(nullptr));
    const char* offset = get_config("TOFFSET");
    double hours = (offset && *offset) ? strtod(offset, nullptr) : 0.0;
    if (!std::isfinite(hours)) hours = 0.0;
    return clock_jd_from_readings(system_seconds, whole, ms, hours);
}

double gmst_t2_terms(double t) {
    return t * t * (0.000387933 - t / 38710000.0);
}

double convert_time_to_zone(double jd, double zone_code, double east_longitude) {
    // UT in; zone or scale time out (sidereal times on the Julian-date scale).
    const double local = east_longitude / kTwoPi;
    switch (zone_time_scale(zone_code)) {
    case -1:
        return jd + zone_code / 24.0 + seconds_to_days(delta_t(jd) - time_scale_offset(jd));
    case kScaleGreenwichSidereal:
        return gmst_jd_scale(jd);
    case kScaleLocalSidereal:
        return gmst_jd_scale(jd) + local;
    case kScaleDynamical:
        return jd + seconds_to_days(delta_t(jd));
    case kScaleLocalMeanSolar:
        return jd + local;
    case kScaleAtomic:
        return jd + seconds_to_days(delta_t(jd) + kTaiMinusTt);
    case kScaleLocalApparentSolar:
        return jd + solar_time_correction(jd) + local;
    case kScaleGps:
        return jd + seconds_to_days(delta_t(jd) + kTaiMinusTt) + kGpsMinusTai;
    default:
        return jd;
    }
}

double convert_time_from_zone(double t, double zone_code, double east_longitude) {
    // Zone or scale time in; UT out. Delta T and the offset are taken at the zone time.
    const double local = east_longitude / kTwoPi;
    const int scale = zone_time_scale(zone_code);
    switch (scale) {
    case -1:
        return t - zone_code / 24.0 - seconds_to_days(delta_t(t) - time_scale_offset(t));
    case kScaleGreenwichSidereal:
    case kScaleLocalSidereal: {
        double s = scale == kScaleLocalSidereal ? t - local : t;
        double d = ((s - 2451544.5) * 360.0 - 280.46061837) * 0.002770193239802983;
        return kJ2000 + d - gmst_t2_terms(d / kDaysPerJulianCentury) / 360.0;
    }
    case kScaleDynamical:
        return t - seconds_to_days(delta_t(t));
    case kScaleLocalMeanSolar:
        return t - local;
    case kScaleAtomic:
        return t - seconds_to_days(delta_t(t) + kTaiMinusTt);
    case kScaleGps:
        return t - seconds_to_days(delta_t(t) + kTaiMinusTt) - kGpsMinusTai;
    case kScaleLocalApparentSolar: {
        double s = t - local;
        double u = s - solar_time_correction(s);
        return s - solar_time_correction(u);
    }
    default:
        return t;
    }
}

void set_equation_of_time_block(const void* block) {
    g_test_block = block;
    g_test_block_set = block != nullptr;
}

double equation_of_time(double t_ut, double t_tt, double earth_longitude) {
    // Apparent minus mean solar time in days: the hour angle of the apparent Sun less that of
    // the fictitious mean Sun. The mean Sun's right ascension (the mean longitude less
    // 0.0057183 degrees: Greenwich mean sidereal time less the hour angle of mean solar time)
    // runs on UT, plus the equation of the equinoxes to go with the true equinox; the
    // apparent Sun is taken where it is at that instant (TT), on the true equator and
    // equinox of date. The Earth's heliocentric longitude comes in on the ecliptic and
    // equinox of J2000; the Sun's apparent longitude is it plus pi, plus the precession to
    // the date and the nutation in longitude, less the annual aberration.
    double dpsi, deps;
    nutation(t_tt, &dpsi, &deps);
    dpsi *= kArcsecToRad;
    const double mean_obliquity_tt = mean_obliquity(t_tt);
    const double obliquity = mean_obliquity_tt + deps * kArcsecToRad;
    double lambda = earth_longitude - kPi + precession_in_longitude(t_tt) - kAberration + dpsi;
    double alpha = std::atan2(std::cos(obliquity) * std::sin(lambda), std::cos(lambda));
    double e = sun_mean_longitude(t_ut) - 0.00009980316261679174 + dpsi * std::cos(mean_obliquity_tt) - alpha;
    return std::remainder(e, kTwoPi) / kTwoPi;
}

double solar_time_correction(double jd) {
    const void* block = g_test_block_set ? g_test_block : vsop_table();
    if (!block) return 0.0;
    const double t_ut = (jd - kJ2000) / kDaysPerJulianCentury;
    const double t_tt = t_ut + seconds_to_days(delta_t(jd)) / kDaysPerJulianCentury;
    // Coordinate 3: the Earth's longitude on the ecliptic and equinox of J2000, which the
    // equation of time carries to the date itself.
    return equation_of_time(t_ut, t_tt, vsop_coordinate(block, 3, 3, t_tt, 0));
}
