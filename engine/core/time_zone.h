// The PC clock as a Julian date, and the conversion of a chart time (UT, as a Julian date)
// into the time zone or time scale its zone code names and back, with the equation of time
// that local apparent solar time needs.
//
// Zone codes: a number of hours east of UT, or, strictly between 0.0995 and 0.11, a time-scale
// code k = trunc((code - 0.0999) x 1000): 0 Greenwich sidereal, 1 local sidereal, 2 TT,
// 3 local mean solar, 4 UT, 5 TAI, 6 local apparent solar, 7 GPS; 8..10 count as UT.
// Sidereal times are expressed on the Julian-date scale (GMST / 360 + 2451544.5).
#pragma once

enum TimeScaleCode {
    kScaleGreenwichSidereal = 0,
    kScaleLocalSidereal = 1,
    kScaleDynamical = 2,
    kScaleLocalMeanSolar = 3,
    kScaleUniversal = 4,
    kScaleAtomic = 5,
    kScaleLocalApparentSolar = 6,
    kScaleGps = 7,
};

// The time-scale code 0..7 of a zone code, or -1 for an ordinary zone (hours east of UT).
int zone_time_scale(double zone_code);

// Julian date (UT) of the PC clock, moved by the configuration key TOFFSET (hours).
double clock_jd();
// The clock formula on given readings: the system time's seconds, the millisecond clock's
// seconds and milliseconds (moved by whole 1800 s steps to within 900 s of the system time),
// and the TOFFSET hours.
double clock_jd_from_readings(double system_seconds, double clock_seconds, int milliseconds,
                              double offset_hours);

// UT (Julian date) -> time in the zone or scale of `zone_code`. east_longitude in radians,
// east positive.
double convert_time_to_zone(double jd, double zone_code, double east_longitude);
// Zone or scale time -> UT (Julian date); the inverse of convert_time_to_zone.
double convert_time_from_zone(double t, double zone_code, double east_longitude);
// (The same with a chart's own zone and site: engine/chart/chart_time.h.)

// The T^2 and T^3 terms of Greenwich mean sidereal time in degrees, T in Julian centuries
// from J2000.
double gmst_t2_terms(double t);
// Equation of time (apparent minus mean solar time) in days for a UT JD; 0 while the
// truncated series block is not loaded.
double solar_time_correction(double jd);
// The same from the Earth's heliocentric ecliptic longitude (radians, ecliptic and equinox of
// J2000) at the instant t_ut (Julian centuries of UT from J2000), t_tt the same instant in
// TT: the mean Sun runs on UT, the apparent Sun is taken where it is (TT).
double equation_of_time(double t_ut, double t_tt, double earth_longitude);
// Tests: use this series block instead of the engine's (null returns to the engine's).
void set_equation_of_time_block(const void* block);
