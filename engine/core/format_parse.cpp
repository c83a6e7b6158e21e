// Parsing of the engine's angle texts: arcs, geographic angles with sign letters, right
// ascensions and declinations in their several written forms, and "h m s" times.
// Numbers are read without the C library's locale and without "inf", "nan" or hex forms,
// so that no text can slip a non-finite value through.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/core/format.h"
#include "engine/core/texts.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
const char* skip_blanks(const char* s) {
    while (is_blank(*s))
        ++s;
    return s;
}

// Capital of a Latin-1 letter (the compass letters may be accented).
int upper(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return u - 32;
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 32;
    return u;
}

// A decimal number at s: [sign] digits [. digits] [e [sign] digits], at least one digit.
// Returns the characters read (0 when there is no number); out holds the value, which is
// infinite when the number is too large for a double.
size_t read_number(const char* s, bool allow_sign, double* out) {
    const char* p = s;
    bool negative = false;
    if (allow_sign && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* start = p;
    size_t digits = 0;
    while (is_digit(*p))
        ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (is_digit(*p))
            ++p, ++digits;
    }
    if (digits == 0) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        if (is_digit(*e)) {
            while (is_digit(*e))
                ++e;
            p = e;
        }
    }
    double v = 0.0;
    auto [end, ec] = std::from_chars(start, p, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small: tell them apart by the exponent's sign.
        const char* e = start;
        while (e < p && *e != 'e' && *e != 'E')
            ++e;
        v = (e < p && e[1] == '-') ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc() || end != p) {
        return 0;
    }
    *out = negative ? -v : v;
    return size_t(p - s);
}

bool at_end(const char* s) {
    return *skip_blanks(s) == 0;
}

} // namespace

double parse_arc(const char* text) {
    if (!text) return 0.0;
    const char* s = skip_blanks(text);
    double v = 0.0;
    size_t n = read_number(s, true, &v);
    if (!n) return 0.0;
    s = skip_blanks(s + n);
    if (*s == '"') return v;
    if (*s == '\'') return v * 60.0;
    return v * 3600.0;
}

double parse_sexagesimal(const char* text, int* status, int flags) {
    // A sign letter first, then degrees, minutes and seconds; degrees out, longitudes east
    // positive when the letters are east (+) and west (-).
    int dummy;
    if (!status) status = &dummy;
    if (!text) {
        *status = kSexaNoSign;
        return 0.0;
    }
    const char* s = skip_blanks(text);
    const int c = upper(*s);
    int sign = 0;
    if (flags & 1) {
        if (c == upper(compass_letter(kCompassNorth)) || c == '+')
            sign = 1;
        else if (c == upper(compass_letter(kCompassSouth)) || c == '-')
            sign = -1;
    } else {
        if (c == upper(compass_letter(kCompassEast)) || (c == 'E' && language_letter() == 'd'))
            sign = 1;
        else if (c == upper(compass_letter(kCompassWest)))
            sign = -1;
        else if ((flags & 6) && (c == '+' || c == '-'))
            sign = ((c == '+') != ((flags & 2) != 0)) ? 1 : -1;
    }
    if (!sign || !*s) {
        *status = kSexaNoSign;
        return 0.0;
    }
    ++s;
    double part[3] = {0, 0, 0};
    int count = 0;
    for (; count < 3; ++count) {
        s = skip_blanks(s);
        size_t n = read_number(s, false, &part[count]);
        if (!n) break;
        s = skip_blanks(s + n);
        bool mark = count == 0 ? (*s == 'd' || *s == 'D' || static_cast<unsigned char>(*s) == 0xB0)
                    : count == 1 ? *s == '\''
                                 : *s == '"';
        if (mark) ++s;
    }
    if (count == 0) {
        *status = kSexaNoNumber;
        return 0.0;
    }
    double result = sign * (part[0] + part[1] / 60.0 + part[2] / 3600.0);
    if (!(std::fabs(result) <= ((flags & 1) ? 90.0 : 360.0))) {
        *status = kSexaTooLarge;
        return result;
    }
    if (result > 180.0) result -= 360.0;
    if (result < -180.0) result += 360.0;
    *status = kSexaOk;
    return result;
}

int parse_hms(const char* text, double* value) {
    if (!text) return -1;
    // Three numbers and nothing after them.
    const char* s = text;
    double v[3];
    int count = 0;
    for (; count < 3; ++count) {
        s = skip_blanks(s);
        size_t n = read_number(s, true, &v[count]);
        if (!n) break;
        s += n;
    }
    if (count == 3 && at_end(s) && std::isfinite(v[0] + v[1] + v[2])) {
        if (value) *value = v[0] + v[1] / 60.0 + v[2] / 3600.0;
        return 0;
    }
    // Packed hhmmss with optional decimals of the seconds.
    s = skip_blanks(text);
    for (int i = 0; i < 6; ++i)
        if (!is_digit(s[i])) return -1;
    if (s[6] != 0 && s[6] != '.' && !(is_blank(s[6]) && at_end(s + 6))) return -1;
    const char* end = s + 6;
    if (*end == '.') {
        ++end;
        while (is_digit(*end))
            ++end;
        if (!at_end(end)) return -1;
    }
    int hh = (s[0] - '0') * 10 + (s[1] - '0');
    int mm = (s[2] - '0') * 10 + (s[3] - '0');
    double ss = 0.0;
    std::from_chars(s + 4, end, ss, std::chars_format::fixed);
    if (value) *value = (hh * 3600.0 + mm * 60.0 + ss) / 3600.0;
    return 0;
}

int parse_angle(const char* text, int is_signed, double* value, int* format) {
    if (!text) return 1;
    // A working copy of at most 40 characters with "deg" and every 'd' written 'z'.
    char copy[41];
    size_t len = 0;
    for (const char* r = text; *r && len < sizeof copy - 1; ++r) {
        if ((r[0] == 'd' || r[0] == 'D') && (r[1] == 'e' || r[1] == 'E') &&
            (r[2] == 'g' || r[2] == 'G')) {
            copy[len++] = 'z';
            r += 2;
        } else {
            copy[len++] = (*r == 'd' || *r == 'D') ? 'z' : *r;
        }
    }
    copy[len] = 0;

    const char* s = skip_blanks(copy);
    int bits = 0;
    double sign = 1.0;
    double v = 0.0, part = 0.0;
    int parts = 0;
    if (is_signed) {
        const int c = upper(*s);
        if (c == '-' || (*s && c == upper(compass_letter(kCompassSouth)))) {
            sign = -1.0, bits |= 4, ++s;
        } else if (c == '+' || (*s && c == upper(compass_letter(kCompassNorth)))) {
            bits |= 4, ++s;
        }
        s = skip_blanks(s);
        if (*s == '0') bits |= 8;
    }
    if (parse_hms(s, &v) == 0) {
        parts = 2;
    } else {
        size_t n = read_number(s, false, &v);
        if (!n) return 1;
        s = skip_blanks(s + n);
        if (is_signed) {
            // Degrees, then minutes after a blank or 'z', then seconds after '\'' or a blank.
            if (*s == 'z') s = skip_blanks(s + 1);
            if ((n = read_number(s, false, &part)) != 0) {
                v += part / 60.0, parts = 1;
                s = skip_blanks(s + n);
                if (*s == '\'') s = skip_blanks(s + 1);
                if ((n = read_number(s, false, &part)) != 0) {
                    v += part / 3600.0, parts = 2;
                    s = skip_blanks(s + n);
                }
            }
            if (*s == '"' || *s == '\'') ++s;
        } else if (*s == 'h' || *s == 'H') {
            // Hours, then minutes after 'h' and seconds after 'm', an 's' optional.
            s = skip_blanks(s + 1);
            if ((n = read_number(s, false, &part)) != 0) {
                v += part / 60.0, parts = 1;
                s = skip_blanks(s + n);
                if (*s == 'm' || *s == 'M') s = skip_blanks(s + 1);
                if ((n = read_number(s, false, &part)) != 0) {
                    v += part / 3600.0, parts = 2;
                    s = skip_blanks(s + n);
                }
                if (*s == 's' || *s == 'S') ++s;
            }
        } else {
            // Degrees alone or with their mark: hours are degrees / 15.
            if (*s == 'z') ++s;
            v /= 15.0;
        }
        if (!at_end(s)) return 1;
    }
    if (!std::isfinite(v)) return 1;
    if (value) *value = sign * v;
    if (format) *format = parts | bits;
    return 0;
}
