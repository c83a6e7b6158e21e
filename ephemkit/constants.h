// The numbers the whole program shares: pi and its fractions, the angle units, the Julian
// epoch and century, the astronomical unit and its light time. Every folder includes this
// header instead of writing its own copy, so that a value is written once and every use of
// it is the same double to the last bit.
//
// Angles inside the program are radians: multiply a value in the named unit by kXToRad to get
// radians, and radians by kRadToX to get the unit back. Dates are Julian dates.
#pragma once

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;
inline constexpr double kHalfPi = kPi / 2.0;

// Degrees, arcseconds and hours of right ascension (15 degrees) to radians and back.
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;
inline constexpr double kArcsecToRad = kPi / 648000.0;
inline constexpr double kRadToArcsec = 648000.0 / kPi;
inline constexpr double kHourToRad = kPi / 12.0;
inline constexpr double kRadToHour = 12.0 / kPi;

// J2000.0 (2000 January 1, 12h TT) as a Julian date, and the Julian century in days.
inline constexpr double kJ2000 = 2451545.0;
inline constexpr double kDaysPerJulianCentury = 36525.0;

// The astronomical unit of the JPL DE405 ephemeris, in kilometres and in metres, the speed of
// light in km/s, and the light time for one astronomical unit in days.
inline constexpr double kAuKm = 149597870.691;
inline constexpr double kAuMetres = 149597870691.0;
inline constexpr double kLightSpeedKmPerSecond = 299792.458;
inline constexpr double kLightTimeAuDays = kAuKm / kLightSpeedKmPerSecond / 86400.0;
