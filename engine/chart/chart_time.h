// A chart's own time conversions: its UT (a Julian date) to and from the zone or scale of its
// zone code at its site, and the minute-rounded date text of the event lists in its time
// format. The conversions themselves are in engine/core (time_zone, almanac_time), on plain
// values; these hand them the chart's zone code, its site longitude (the chart keeps it west
// positive; it is negated on the way) and its time format.
#pragma once

struct ChartState;

// UT Julian date -> time in the chart's zone or scale, and back.
double time_to_zone(const ChartState* chart, double jd);
double time_from_zone(const ChartState* chart, double t);

// The date and time to the minute of UT Julian date jd in the chart's time zone or scale,
// in the chart's date order and calendar (the chart's time format with its decimals cleared
// and its form set to "date hh:mm"), into out (kRoundedTimeSize bytes of
// engine/core/almanac_time.h). Returns out.
char* format_time_rounded(char* out, const ChartState* chart, double jd);
