// Two small helpers of the almanac texts: the Sun's mean longitude (used by the equation of
// time and the event lists) and the date-and-time text rounded to the minute that every
// event list writes for its lines.
#pragma once

// The Sun's mean longitude referred to the mean equinox of date, radians, not reduced to
// one turn; T in Julian centuries from J2000.
double sun_mean_longitude(double t);

// Room for format_time_rounded's text, its ending zero included.
constexpr int kRoundedTimeSize = 64;
// The date and time to the minute of UT Julian date jd in the zone or scale of zone_code
// (east_longitude in radians, east positive), in the date order and calendar of time_format
// (a chart's time format; its decimals are cleared and its form set to "date hh:mm"), into
// out (kRoundedTimeSize bytes). Returns out. A chart's own form: engine/chart/chart_time.h.
char* format_zone_time_rounded(char* out, double jd, int time_format, double zone_code,
                               double east_longitude);
