// The texts of the LX200 command set: goto targets at the precision the mount works in, the
// site and time commands, and the parser of the position replies. Positions are engine pairs
// (minus the right ascension, declination; radians) in the telescope's epoch.
#pragma once

#include <string>

struct ChartState;

// The process-wide LX200 precision: 0 short form (minutes and tenths), 1 long form (seconds),
// 2 to 4 add (value - 1) decimals to the seconds. Every parsed reply sets it to 0 or 1.
int lx200_precision();
void set_lx200_precision(int precision);

struct Lx200Goto {
    std::string ra;   // "#:Sr HH:MM.T#" / "#:Sr HH:MM:SS#" / "#:Sr HH:MM:SS.ff#"
    std::string dec;  // "#:Sd sDD*MM#" / "#:Sd sDD*MM:SS#" / ...
    std::string slew; // "#:MS#"
};
// The three goto commands for a position. The precision is the process-wide one, or the
// integer of FORCED_LX200 when that is set (it then becomes the process-wide one). Every
// field is cut, not rounded.
Lx200Goto format_lx200_goto(const double position[2]);

// The site commands into out (at least 28 bytes): ":SgDDD*MM#" at offset 0, ":St+DD*MM#" at
// offset 14. Latitude in degrees north positive; longitude in degrees WEST positive, which is
// how the chart stores it and how the mount takes it (a site at 75 W sends 075).
void format_lx200_site(char* out, double latitude_deg, double longitude_west_deg);

// The time commands of the PC clock in the chart's time zone into out (at least 36 bytes):
// the UTC offset ":SGsHH.H#" (sign: hours to add to local time to get UTC) at offset 0, the
// date ":SCMM/DD/YY#" at 10 and the local time ":SLHH:MM:SS#" at 23. Returns 0.
int format_lx200_time(ChartState* chart, char* out);
// The same for given instants (Julian dates of UTC and of the zone time).
void format_lx200_time_at(char* out, double utc_jd, double zone_jd);

// Parses the declination reply followed by the right ascension reply ("sDD*MM#HH:MM.T#" or
// "sDD*MM:SS#HH:MM:SS#") into an engine pair in radians. 0, or -1 when the text does not
// have that shape or a field is out of range (nothing stored then). Sets the precision.
int parse_lx200_radec(double position[2], const char* reply);
