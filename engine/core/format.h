// Formatting and parsing of the engine's angles, right ascensions, arcs, time spans,
// fixed-point numbers and values with an uncertainty.
//
// Conventions: format_angle and format_angle_flags take degrees; format_ra takes minus the
// right ascension in degrees (the engine's first position element, in degrees) and shows the
// true right ascension. Tolerances are in radians and choose the number of digits shown.
// Signs use the localized compass letters (engine/core/texts.h) unless a flag asks for '+'/'-'.
//
// Every format_* routine writes at most kFormatTextSize bytes (with the terminating zero)
// into `out`.
#pragma once

#include <cstddef>

constexpr size_t kFormatTextSize = 64;

// Flags of format_angle and format_ra (the position-format word).
enum FormatFlags : int {
    kFormatMinutes = 0x1,    // sexagesimal: degrees and minutes
    kFormatSeconds = 0x2,    // sexagesimal: degrees, minutes and seconds
    kFormatSigned = 0x4,     // '+' / '-' instead of the north / south letter
    kFormatZeroFill = 0x8,   // leading blanks become '0'
    kFormatNoUnits = 0x20,   // no unit marks (" deg", minute and second marks, h m s)
    kFormatRaMinutes = 0x40, // right ascension as hours and decimal minutes
    kFormatRaSeconds = 0x80, // right ascension as hours, minutes and seconds
    kFormatRaHours = 0x400,  // right ascension as decimal hours
};

// Degrees above 1 as "%.3lf", arcminutes above 1/60 degree with the minute mark, else
// arcseconds with the second mark ('"').
void format_arc(char* out, double degrees);
// A number with an optional mark: '"' arcseconds, '\'' arcminutes, anything else degrees.
// Returns arcseconds; 0 when the text holds no number.
double parse_arc(const char* text);

// value / 10^(width mod 10) with a sign and the fraction in a field of `width` digits,
// blanks written as '0' (-12345 with width 3 gives "-12.345").
void format_fixed_point(char* out, long value, int width);

// value and uncertainty with the digits the uncertainty allows, joined by " \xF1 " (the
// plus-minus sign of the program's character set). An uncertainty that is zero, negative or
// not finite gives the value alone with 15 significant digits.
void format_with_uncertainty(char* out, double value, double uncertainty);

// A blank (or '-'), the span in seconds, minutes, hours, days or Julian years with trailing
// zeros cut, a blank and the unit word (text 1393: "seconds,minutes,hours,days,years").
void format_time_span(char* out, double seconds);

// An angle in degrees (declinations, latitudes) in the form the flags choose; the tolerance
// (radians) sets the precision.
void format_angle(char* out, double degrees, int flags, double tolerance);
// Geographic angles: mode bits 2..3 the sexagesimal style, bits 0..1 the sign form (0 a
// letter, 1 signed after negating, 2 signed). `plain` 0: a longitude (three-digit degrees, the
// east/west letters, negated for sign form 1); 1: a latitude.
void format_angle_flags(char* out, double degrees, int mode, double tolerance, int plain);
// Right ascension from minus the RA in degrees, as hours (flags 0x40, 0x80, 0x400) or degrees.
void format_ra(char* out, double minus_ra_degrees, int flags, double tolerance);

// Status of parse_sexagesimal.
enum SexagesimalStatus { kSexaOk = 0, kSexaNoSign = -1, kSexaNoNumber = 1, kSexaTooLarge = 2 };
// A signed geographic angle: a sign letter (or '+'/'-' where the flags allow it), then
// degrees, minutes and seconds each with an optional mark. flags: 1 latitude (north/south
// letters and '+'/'-'), else longitude (east/west letters; with 2 or 4 also '+'/'-', 2
// reversing them). Returns degrees (longitudes brought into -180..180) and the status.
double parse_sexagesimal(const char* text, int* status, int flags);
// A right ascension (is_signed 0, result in hours) or declination (is_signed 1, degrees):
// "12h30m15s", "187.5" (degrees / 15), "12 30 15", "123015.5", "-12 30'15", "S 5z30", ...
// 0 and the value and format word (parts read 0..2, bit 4 a sign given, bit 8 a leading
// '0'), else non-zero.
int parse_angle(const char* text, int is_signed, double* value, int* format);
// "h m s" as three numbers or "hhmmss[.s]": 0 and hours in value, -1 when not parsed.
int parse_hms(const char* text, double* value);
