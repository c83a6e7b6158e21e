// Formatting of the engine's numbers: arcs, fixed-point values, values with an uncertainty,
// time spans, angles and right ascensions. The precision of angles follows a tolerance: the
// number of decimal places at which the tolerance reaches 5 units.
#include "engine/core/format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/texts.h"
#include "ephemkit/constants.h"

namespace {

constexpr int kMaxDigits = 12;        // beyond a double's useful digits for a tolerance
constexpr double kLargestAngle = 1e9; // keeps the integer parts of angles in range

const char kDefaultUnitWords[] = "seconds,minutes,hours,days,years";

// How many times t must be multiplied by 10 to reach 5 (0 when it already does).
int digits_for_tolerance(double t) {
    int p = 0;
    while (t < 5.0 && p < kMaxDigits) {
        t *= 10.0;
        ++p;
    }
    return p;
}

double tame(double v) {
    if (std::isnan(v)) return 0.0;
    if (v > kLargestAngle) return kLargestAngle;
    if (v < -kLargestAngle) return -kLargestAngle;
    return v;
}

// Writes a non-negative integer right-aligned in `width` characters filled with `pad`
// (printf's "%*ld" and "%0*ld"); more digits than the width are all written.
int put_number(char* out, int at, long value, int width, char pad) {
    char digits[24];
    int n = 0;
    unsigned long v = value < 0 ? 0 : static_cast<unsigned long>(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = n; i < width && at < int(kFormatTextSize) - 1; ++i)
        out[at++] = pad;
    while (n > 0 && at < int(kFormatTextSize) - 1)
        out[at++] = digits[--n];
    out[at] = 0;
    return at;
}

// Appends a decimal fraction: '.' and the first `count` of the `width` digits of `value`
// (".%0*ld" cut to count digits). Nothing for count 0.
int append_cut_fraction(char* out, int at, long value, int width, int count) {
    if (count <= 0) return at;
    if (count > width) count = width;
    char digits[24];
    int n = put_number(digits, 0, value, width, '0');
    if (at + 1 + count >= int(kFormatTextSize) || n < count) return at;
    out[at++] = '.';
    memcpy(out + at, digits, size_t(count));
    at += count;
    out[at] = 0;
    return at;
}

// Writes a non-negative value with `decimals` decimals right-aligned in `width` characters
// (printf's "%*.*f"), through integers while the scaled value fits them.
int put_fixed(char* out, int at, double v, int width, int decimals) {
    static const double kPowers[] = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5, 1e6,
                                     1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    if (decimals < 0 || decimals > 12 || !(v >= 0) || v * kPowers[decimals] >= 1e17) {
        int n = snprintf(out + at, kFormatTextSize - size_t(at), "%*.*f", width, decimals, v);
        at += n;
        return at < int(kFormatTextSize) ? at : int(kFormatTextSize) - 1;
    }
    long scale = long(kPowers[decimals]);
    long scaled = long(std::floor(v * kPowers[decimals] + 0.5));
    int int_width = decimals > 0 ? width - decimals - 1 : width;
    at = put_number(out, at, scaled / scale, int_width, ' ');
    if (decimals > 0) {
        out[at++] = '.';
        at = put_number(out, at, scaled % scale, decimals, '0');
    }
    return at;
}

int append(char* out, int at, const char* text) {
    size_t len = strlen(text);
    if (size_t(at) + len >= kFormatTextSize) len = kFormatTextSize - 1 - size_t(at);
    memcpy(out + at, text, len);
    at += int(len);
    out[at] = 0;
    return at;
}

// format_angle for both latitude-like (two-digit) and longitude (three-digit) degrees.
// Degrees in, text out; the sign is the first character.
void format_angle_digits(char* out, double degrees, int flags, double tolerance, bool longitude) {
    degrees = tame(degrees);
    bool negative = degrees < 0;
    if (negative) degrees = -degrees;
    out[0] = negative ? ((flags & kFormatSigned) ? '-' : compass_letter(kCompassSouth))
                      : ((flags & kFormatSigned) ? '+' : compass_letter(kCompassNorth));
    out[1] = 0;
    const bool units = !(flags & kFormatNoUnits);
    const int dwidth = longitude ? 3 : 2;
    const int p = digits_for_tolerance(tolerance * kRadToDeg);
    int at = 1;
    if (p == 0) {
        at = put_number(out, at, long(std::floor(degrees + 0.5)), dwidth, ' ');
        if (units) at = append(out, at, " deg");
    } else if ((flags & 3) == 1 || ((flags & 3) && p <= 2)) {
        // Degrees and minutes of the value rounded to 1/10000 arcminute, the minutes' decimals
        // cut to p - 2.
        long total = long(std::floor(degrees * 600000.0 + 0.5));
        at = put_number(out, at, total / 600000, dwidth, ' ');
        at = append(out, at, " ");
        at = put_number(out, at, (total / 10000) % 60, 2, '0');
        if (p > 2) at = append_cut_fraction(out, at, total % 10000, 4, p - 2);
        if (units) at = append(out, at, "'");
    } else if (flags & 3) {
        // Degrees, minutes and seconds of the value rounded to milliseconds of arc, the
        // seconds' decimals cut to what the precision shows.
        long total = long(std::floor(degrees * 3600000.0 + 0.5));
        long ms = total % 60000;
        at = put_number(out, at, total / 3600000, dwidth, ' ');
        at = append(out, at, " ");
        at = put_number(out, at, (total / 60000) % 60, 2, '0');
        at = append(out, at, units ? "' " : " ");
        at = put_number(out, at, ms / 1000, 2, '0');
        int decimals = p <= 4 ? 0 : (p == 5 ? 1 : (p == 6 ? 2 : 3));
        at = append_cut_fraction(out, at, ms % 1000, 3, decimals);
        if (units) at = append(out, at, "\"");
    } else {
        at = put_fixed(out, at, degrees, p + 3 + (longitude ? 1 : 0), p);
        if (units) at = append(out, at, " deg");
    }
    if (flags & kFormatZeroFill) {
        for (int i = 1; i <= 2 && out[i] == ' '; ++i)
            out[i] = '0';
    }
}

// Rounds a value to a step count and keeps it below a full turn of `turn` steps.
long rounded_steps(double value, double steps_per_unit, long turn) {
    long total = long(std::floor(value * steps_per_unit + 0.5));
    total %= turn;
    if (total < 0) total += turn;
    return total;
}

} // namespace

void format_arc(char* out, double degrees) {
    if (degrees > 1.0) {
        snprintf(out, kFormatTextSize, "%.3f", degrees);
    } else if (degrees > 1.0 / 60.0) {
        snprintf(out, kFormatTextSize, "%.3f'", degrees * 60.0);
    } else {
        snprintf(out, kFormatTextSize, "%.3f\"", degrees * 3600.0);
    }
}

void format_fixed_point(char* out, long value, int width) {
    if (width < 0) width = 0;
    if (width > 30) width = 30;
    unsigned long divisor = 1;
    for (int i = 0; i < width % 10; ++i)
        divisor *= 10;
    unsigned long magnitude =
        value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    snprintf(out, kFormatTextSize, "%s%lu.%*lu", value < 0 ? "-" : "", magnitude / divisor, width,
             magnitude % divisor);
    for (char* c = out; *c; ++c)
        if (*c == ' ') *c = '0';
}

void format_with_uncertainty(char* out, double value, double u) {
    char text[512];
    if (!std::isfinite(u) || u <= 0.0) {
        snprintf(out, kFormatTextSize, "%.15g", value);
        return;
    }
    int n;
    if (u > 10.0) {
        // Both rounded to the power of ten 10^i that leaves at most three digits of u.
        double step = 1.0;
        while (100.0 * step < u)
            step *= 10.0;
        double v = std::floor((value + step / 2) / step) * step + 0.0;
        double w = std::floor((u + step / 2) / step) * step;
        n = snprintf(text, sizeof text, "%.0f \xF1 %.0f", v, w);
        if (n >= int(kFormatTextSize)) n = snprintf(text, sizeof text, "%.6g \xF1 %.3g", v, w);
    } else {
        // Decimals: none from 10 on, else the first place at which 10 units reach u.
        int decimals = 0;
        if (u < 10.0) {
            decimals = 1;
            double scale = 10.0; // 10^decimals, exact up to 1e22
            while (decimals < 20 && 10.0 / scale > u) {
                ++decimals;
                scale *= 10.0;
            }
        }
        n = snprintf(text, sizeof text, "%.*f \xF1 %.*f", decimals, value, decimals, u);
        if (n >= int(kFormatTextSize)) n = snprintf(text, sizeof text, "%.6g \xF1 %.3g", value, u);
    }
    size_t len = n < 0 ? 0 : size_t(n);
    if (len >= kFormatTextSize) len = kFormatTextSize - 1;
    memcpy(out, text, len);
    out[len] = 0;
}

void format_time_span(char* out, double seconds) {
    double a = std::fabs(seconds);
    int unit;
    double v;
    if (a < 59.99) {
        unit = 0, v = a;
    } else if (a < 3599.99) {
        unit = 1, v = a / 60.0;
    } else if (a < 86399.99) {
        unit = 2, v = a / 3600.0;
    } else if (a >= 63071992.7) {
        unit = 4, v = a / 31557600.0;
    } else {
        unit = 3, v = a / 86400.0;
    }
    // Sign, number, blank and word fit the output whatever the value: a number too long for
    // its 31 characters is given in %g form instead.
    char number[32];
    if (snprintf(number, sizeof number, "%.3f", v) >= int(sizeof number) - 1 || !std::isfinite(v)) {
        snprintf(number, sizeof number, "%.6g", v);
    } else {
        size_t len = strlen(number);
        while (len > 0 && number[len - 1] == '0')
            number[--len] = 0;
        if (len > 0 && number[len - 1] == '.') number[--len] = 0;
    }
    // The unit-th comma-separated word of text 1393 (English words when it has none).
    const char* words = get_text_string(1393);
    char word[24] = "";
    for (int attempt = 0; attempt < 2 && !word[0]; ++attempt) {
        const char* list = attempt == 0 ? words : kDefaultUnitWords;
        if (!list) continue;
        const char* s = list;
        for (int i = 0; i < unit && s; ++i) {
            s = strchr(s, ',');
            if (s) ++s;
        }
        if (!s) continue;
        while (*s == ' ')
            ++s;
        size_t len = strcspn(s, ",");
        while (len > 0 && s[len - 1] == ' ')
            --len;
        if (len >= sizeof word) len = sizeof word - 1;
        memcpy(word, s, len);
        word[len] = 0;
    }
    // One of a unit is said in the singular: the words are plurals ending in 's'.
    const size_t word_length = strlen(word);
    if (strcmp(number, "1") == 0 && word_length > 1 && word[word_length - 1] == 's') word[word_length - 1] = 0;
    snprintf(out, kFormatTextSize, "%c%s %s", seconds < 0 ? '-' : ' ', number, word);
}

void format_angle(char* out, double degrees, int flags, double tolerance) {
    format_angle_digits(out, degrees, flags, tolerance, false);
}

void format_angle_flags(char* out, double degrees, int mode, double tolerance, int plain) {
    // Latitudes (plain) pass as they are; longitudes get three-digit degrees, and for sign
    // form 1 the value is negated first (the engine keeps west-positive longitudes).
    int form = mode & 3;
    int flags = ((mode >> 2) & 3) | (form ? kFormatSigned : 0);
    if (!plain && form == 1) degrees = -degrees;
    format_angle_digits(out, degrees, flags, tolerance, !plain);
    if (!plain && form == 0)
        out[0] = tame(degrees) >= 0 ? compass_letter(kCompassEast) : compass_letter(kCompassWest);
}

void format_ra(char* out, double minus_ra_degrees, int flags, double tolerance) {
    // Minus the RA in degrees in; the true RA in 0..360 degrees (or 0..24 hours) out.
    double ra = -tame(minus_ra_degrees);
    ra = std::fmod(ra, 360.0);
    if (ra < 0) ra += 360.0;
    if (ra >= 360.0) ra = 0.0;
    const double hours = ra / 15.0;
    const int h = digits_for_tolerance(tolerance * kRadToHour);
    int at = 0;
    out[0] = 0;
    if (flags & kFormatRaHours) {
        int decimals = h + 1;
        double v = hours;
        if (std::floor(v * std::pow(10.0, decimals) + 0.5) >= 24.0 * std::pow(10.0, decimals))
            v = 0.0;
        at = put_fixed(out, at, v, h + 4, decimals);
        at = append(out, at, "h");
    } else if (flags & kFormatRaMinutes) {
        long total = rounded_steps(hours, 60e6, 24l * 60 * 1000000); // millionths of a minute
        at = put_number(out, at, total / 60000000, 2, '0');
        at = append(out, at, "h");
        at = put_number(out, at, (total / 1000000) % 60, 2, '0');
        if (h > 1) at = append_cut_fraction(out, at, total % 1000000, 6, h - 1);
        at = append(out, at, "m");
    } else if (flags & kFormatRaSeconds) {
        long total = rounded_steps(hours, 36e6, 24l * 36000000); // 1/10000 s
        at = put_number(out, at, total / 36000000, 2, '0');
        at = append(out, at, "h");
        at = put_number(out, at, (total / 600000) % 60, 2, '0');
        if (h > 1) {
            at = append(out, at, "m");
            at = put_number(out, at, (total / 10000) % 60, 2, '0');
            if (h > 4) at = append_cut_fraction(out, at, total % 10000, 4, h - 4);
            at = append(out, at, "s");
        } else {
            at = append(out, at, "m");
        }
    } else {
        double v = ra;
        if (std::floor(v * std::pow(10.0, h) + 0.5) >= 360.0 * std::pow(10.0, h)) v = 0.0;
        at = put_fixed(out, at, v, h + 4, h);
        at = append(out, at, " deg");
    }
    if (flags & kFormatZeroFill) {
        if (out[0] == ' ') out[0] = '0';
        if (out[0] && out[1] == ' ') out[1] = '0';
    } else if (out[0] == '0') {
        out[0] = ' ';
    }
    if (flags & kFormatNoUnits) {
        for (char* c = out; *c; ++c)
            if (*c == '"' || *c == '\'' || (*c >= 'a' && *c <= 'z')) *c = ' ';
        size_t len = strlen(out);
        while (len > 0 && out[len - 1] == ' ')
            out[--len] = 0;
    }
}
