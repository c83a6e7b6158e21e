// Two small helpers of the almanac texts: the Sun's mean longitude (used by the equation of
// time and the event lists) and the date-and-time text rounded to the minute that every
// event list writes for its lines.
#pragma once

struct ChartState;

// The Sun's mean longitude referred to the mean equinox of date, radians, not reduced to
// one turn; T in Julian centuries from J2000.
double sun_mean_longitude(double t);

// Room for format_time_rounded's text, its ending zero included.
constexpr int kRoundedTimeSize = 64;
// The date and time to the minute of UT Julian date jd in the chart's time zone or scale,
// in the chart's date order and calendar (the chart's time format with its decimals cleared
// and its form set to "date hh:mm"), into out (kRoundedTimeSize bytes). Returns out.
char* format_time_rounded(char* out, const ChartState* chart, double jd);
