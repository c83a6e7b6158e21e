// Date texts: the month names the program hands over, the date-and-time writer with its
// format word, and the reader of typed dates and times. Every write is bounded by the sizes
// the header gives, whatever the input.
#include "ephemkit/ephemkit.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kEnglishMonths[14] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", ""};

struct MonthNames {
    char name[14][kMonthNameSize];
    MonthNames() {
        for (int i = 0; i < 14; ++i)
            std::snprintf(name[i], kMonthNameSize, "%s", kEnglishMonths[i]);
    }
};
MonthNames& month_names() {
    static MonthNames names;
    return names;
}

// Appends to a bounded buffer; the text is cut rather than overrun.
struct Out {
    char* buf;
    size_t cap, len;
    void add(const char* s) {
        while (*s && len + 1 < cap)
            buf[len++] = *s++;
        buf[len] = 0;
    }
    template <typename... A> void addf(const char* fmt, A... a) {
        char tmp[64];
        std::snprintf(tmp, sizeof tmp, fmt, a...);
        add(tmp);
    }
};

long long pow10i(int n) {
    long long p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

void add_year(Out& o, long year, bool two_digit) {
    if (two_digit)
        o.addf("%02ld", ((year % 100) + 100) % 100);
    else if (year < 0)
        o.addf("-%04ld", -year);
    else
        o.addf("%04ld", year);
}

// The month field: the first three characters of the month's name, so that every date text
// of a format word has the same columns (callers cut date texts by column).
void add_month(Out& o, int month, int flags) {
    if (flags & 0x2000) {
        o.addf("%02d", month);
        return;
    }
    const char* name = (flags & 0x20000) ? kEnglishMonths[month] : month_names().name[month];
    char cut[4];
    std::snprintf(cut, sizeof cut, "%.3s", name);
    o.add(cut);
}

} // namespace

const char* month_name(int month, const char* new_name) {
    if (month < 0 || month > 13) return "";
    char* slot = month_names().name[month];
    if (new_name) {
        char tmp[kMonthNameSize];
        std::snprintf(tmp, sizeof tmp, "%s", new_name); // new_name may alias slot
        std::memcpy(slot, tmp, sizeof tmp);
    }
    return slot;
}

char* format_jd(char* out, double jd, int flags) {
    Out o{out, static_cast<size_t>(kFormatJdSize), 0};
    out[0] = 0;
    if (!std::isfinite(jd) || std::fabs(jd) > 1e9) {
        o.add("?");
        return out;
    }
    int calendar = flags & 15;
    int n = (flags >> 4) & 15;
    if (n > 9) n = 9;
    int form = (flags >> 8) & 7;
    if (form > 4) form = 0;
    int order = (flags >> 11) & 3;
    bool time_only = flags & 0x4000;
    if (time_only && form >= 3) form = 0;

    // Rounding unit of the last field shown, as a whole number of ticks per day.
    long long base = form == 0 ? 1 : form == 1 ? 60 : form == 2 ? 3600 : 86400;
    long long per_day = 86400 * pow10i(n) / base; // ticks per day
    double nday = std::floor(jd + 0.5);
    double f = jd + 0.5 - nday;
    long long ticks;
    if (form == 4) {
        ticks = 0; // the date that holds the instant
    } else {
        ticks = std::llround(f * static_cast<double>(per_day));
        if (ticks >= per_day) {
            ticks -= per_day;
            nday += 1.0;
        }
        if (ticks < 0) ticks = 0;
    }
    int day, month;
    long year;
    if (calendar_date_from_day(static_cast<long>(nday), &day, &month, &year, calendar) != 0)
        calendar_date_from_day(static_cast<long>(nday), &day, &month, &year, 0);

    bool two_digit = flags & 0x10000;
    if (!time_only) {
        if (flags & 0x8000) {
            add_year(o, year, two_digit);
            o.addf("-%02d-%02d", month, day);
        } else {
            char dayfield[32];
            if (form == 3 && n > 0)
                std::snprintf(dayfield, sizeof dayfield, "%02d.%0*lld", day, n, ticks);
            else
                std::snprintf(dayfield, sizeof dayfield, "%02d", day);
            for (int k = 0; k < 3; ++k) {
                // Field k of the order: 0 D M Y, 1 Y D M, 2 M D Y, 3 Y M D.
                static const char kOrder[4][3] = {
                    {'d', 'm', 'y'}, {'y', 'd', 'm'}, {'m', 'd', 'y'}, {'y', 'm', 'd'}};
                if (k) o.add(" ");
                char c = kOrder[order][k];
                if (c == 'd')
                    o.add(dayfield);
                else if (c == 'm')
                    add_month(o, month, flags);
                else
                    add_year(o, year, two_digit);
            }
        }
        if (form >= 3) return out;
        o.add(" ");
    }
    long long unit = pow10i(n); // ticks per unit of the last field
    if (form == 0) {
        long long s = ticks / unit, frac = ticks % unit;
        o.addf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
        if (n > 0) o.addf(".%0*lld", n, frac);
    } else if (form == 1) {
        long long m = ticks / unit, frac = ticks % unit;
        o.addf("%02lld:%02lld", m / 60, m % 60);
        if (n > 0) o.addf(".%0*lld", n, frac);
    } else {
        long long h = ticks / unit, frac = ticks % unit;
        o.addf("%02lld", h);
        if (n > 0) o.addf(".%0*lld", n, frac);
        o.add("h");
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading dates
// ---------------------------------------------------------------------------------------------

namespace {

constexpr size_t kMaxText = 200; // longer texts are not dates

struct Scanner {
    const char* p;
    const char* end;
    bool at_end() const { return p >= end; }
    char peek(size_t k = 0) const { return p + k < end ? p[k] : 0; }
    void skip_blanks() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == ','))
            ++p;
    }
};

// Reads an unsigned decimal number (digits with an optional fraction); digits counts the
// whole-number digits. False when no digit is there.
bool read_number(Scanner& s, double* value, int* digits, bool* has_fraction) {
    const char* start = s.p;
    double v = 0.0;
    int nd = 0;
    while (!s.at_end() && std::isdigit(static_cast<unsigned char>(*s.p))) {
        if (nd < 18) v = v * 10.0 + (*s.p - '0');
        ++nd;
        ++s.p;
    }
    bool frac = false;
    if (!s.at_end() && *s.p == '.' && std::isdigit(static_cast<unsigned char>(s.peek(1)))) {
        frac = true;
        ++s.p;
        double scale = 0.1;
        while (!s.at_end() && std::isdigit(static_cast<unsigned char>(*s.p))) {
            v += (*s.p - '0') * scale;
            scale *= 0.1;
            ++s.p;
        }
    }
    if (nd == 0 && !frac) {
        s.p = start;
        return false;
    }
    if (nd > 12) return false; // no field of a date is that long
    *value = v;
    if (digits) *digits = nd;
    if (has_fraction) *has_fraction = frac;
    return true;
}

bool iequal_prefix(const char* word, size_t len, const char* name) {
    size_t nl = std::strlen(name);
    if (len < 3 || len > nl) return false;
    for (size_t i = 0; i < len; ++i)
        if (ascii_tolower(static_cast<unsigned char>(word[i])) !=
            ascii_tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

const char* const kEnglishFull[13] = {"",        "January",  "February", "March",  "April",
                                      "May",     "June",     "July",     "August", "September",
                                      "October", "November", "December"};

int month_of_word(const char* word, size_t len) {
    for (int m = 1; m <= 12; ++m) {
        if (iequal_prefix(word, len, month_name(m))) return m;
        if (iequal_prefix(word, len, kEnglishFull[m])) return m;
    }
    return 0;
}

bool word_is(const char* word, size_t len, const char* what) {
    size_t n = std::strlen(what);
    if (len != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (ascii_toupper(static_cast<unsigned char>(word[i])) != what[i]) return false;
    return true;
}

// Time of day "h:m[:s]", "hhmm"-free forms "17h30[m[45[s]]]"; seconds of the day, or -1.
double read_time(Scanner& s) {
    double h, m = 0.0, sec = 0.0;
    int dh;
    bool fh;
    if (!read_number(s, &h, &dh, &fh)) return -1.0;
    char sep = s.peek();
    if (sep == ':') {
        ++s.p;
        int dm;
        bool fm;
        if (!read_number(s, &m, &dm, &fm) || fh) return -1.0;
        if (s.peek() == ':') {
            ++s.p;
            bool fs;
            if (!read_number(s, &sec, nullptr, &fs) || fm) return -1.0;
        }
    } else if (sep == 'h' || sep == 'H') {
        ++s.p;
        bool fm = false;
        if (read_number(s, &m, nullptr, &fm)) {
            if (fh) return -1.0;
            if (s.peek() == 'm' || s.peek() == 'M' || s.peek() == '\'') ++s.p;
            if (read_number(s, &sec, nullptr, nullptr)) {
                if (fm) return -1.0;
                if (s.peek() == 's' || s.peek() == 'S' || s.peek() == '"') ++s.p;
            }
        }
    } else {
        return -1.0;
    }
    if (h > 24.0 || m >= 60.0 || sec >= 61.0) return -1.0;
    double t = h * 3600.0 + m * 60.0 + sec;
    if (t > 86400.0) return -1.0;
    return t;
}

// "+3d", "-12h", ...: the offset in days, or NaN when the text is not of that form.
double read_offset(const char* text, size_t len) {
    Scanner s{text, text + len};
    s.skip_blanks();
    char sign = s.peek();
    if (sign != '+' && sign != '-') return NAN;
    ++s.p;
    s.skip_blanks();
    double v;
    if (!read_number(s, &v, nullptr, nullptr)) return NAN;
    s.skip_blanks();
    char u = static_cast<char>(ascii_tolower(static_cast<unsigned char>(s.peek())));
    double f;
    switch (u) {
    case 'd':
        f = 1.0;
        break;
    case 'h':
        f = 1.0 / 24.0;
        break;
    case 'm':
        f = 1.0 / 1440.0;
        break;
    case 's':
        f = 1.0 / 86400.0;
        break;
    case 'y':
        f = 365.25;
        break;
    default:
        return NAN;
    }
    ++s.p;
    while (!s.at_end() && std::isalpha(static_cast<unsigned char>(*s.p)))
        ++s.p; // "days"
    s.skip_blanks();
    if (!s.at_end()) return NAN;
    return (sign == '-' ? -v : v) * f;
}

bool valid_date(double day, int month) {
    return month >= 1 && month <= 12 && day >= 1.0 && day < 32.0;
}

// A trailing time-scale word ("UT", "UTC", "Z", "GMT") marks the text as UT: cut from the
// scanner's end, with the blanks before it. True when there was one.
bool cut_time_scale(Scanner& s) {
    const char* e = s.end;
    const char* w = e;
    while (w > s.p && std::isalpha(static_cast<unsigned char>(w[-1])))
        --w;
    size_t wl = static_cast<size_t>(e - w);
    if (!wl || !(word_is(w, wl, "UT") || word_is(w, wl, "UTC") || word_is(w, wl, "Z") ||
                 word_is(w, wl, "GMT")))
        return false;
    // 'Z' counts only straight after a time ("...:53Z") or after a blank.
    s.end = w;
    while (s.end > s.p && (s.end[-1] == ' ' || s.end[-1] == '\t'))
        --s.end;
    return true;
}

// Julian and modified Julian dates ("JD 2451545", "MJD=51544.5", "J2451545"): true when the
// text has this form; *jd is then the date, or 0.0 when the rest of the form is wrong.
bool read_julian_date(Scanner& s, double* jd) {
    const char* w = s.p;
    size_t wl = 0;
    while (w + wl < s.end && std::isalpha(static_cast<unsigned char>(w[wl])))
        ++wl;
    bool mjd = word_is(w, wl, "MJD");
    if (!mjd && !word_is(w, wl, "JD") && !word_is(w, wl, "J")) return false;
    *jd = 0.0;
    s.p += wl;
    s.skip_blanks();
    if (s.peek() == '=') ++s.p;
    s.skip_blanks();
    bool neg = false;
    if (s.peek() == '-' || s.peek() == '+') neg = *s.p++ == '-';
    double v;
    if (!read_number(s, &v, nullptr, nullptr)) return true;
    s.skip_blanks();
    if (!s.at_end()) return true;
    if (neg) v = -v;
    if (mjd) v += 2400000.5;
    if (v == 0.0 || std::fabs(v) > 1e9) return true;
    *jd = v;
    return true;
}

// One date field as read: its value, its whole-number digits, whether it had a fraction or a
// sign, and whether it was a month name.
struct DateItem {
    double value;
    int digits;
    bool fraction, sign, name;
};

// Up to three date items, then an optional time of day (seconds of the day, -1 none).
struct DateFields {
    DateItem items[3];
    int count = 0;
    double tod = -1.0;
    bool iso = false;
};

// Reads the fields of the rest of the text; false when it is not a date.
bool read_date_fields(Scanner& s, DateFields& f) {
    bool dotted_date = false; // "21.3.2001": no field carries a fraction
    while (true) {
        s.skip_blanks();
        if (s.at_end()) break;
        if (f.tod >= 0.0) return false; // nothing may follow the time
        char c = s.peek();
        if (std::isalpha(static_cast<unsigned char>(c))) {
            const char* w = s.p;
            size_t wl = 0;
            while (w + wl < s.end && std::isalpha(static_cast<unsigned char>(w[wl])))
                ++wl;
            if (f.iso && wl == 1 && (c == 'T' || c == 't')) { // ISO date-time separator
                s.p += 1;
                f.tod = read_time(s);
                if (f.tod < 0.0) return false;
                continue;
            }
            int m = month_of_word(w, wl);
            if (!m || f.count >= 3) return false;
            s.p += wl;
            if (s.peek() == '.') ++s.p; // "Mar."
            f.items[f.count++] = {static_cast<double>(m), 0, false, false, true};
            continue;
        }
        // A time of day: a number followed by ':' or 'h'.
        {
            Scanner t = s;
            double v;
            if (read_number(t, &v, nullptr, nullptr) &&
                (t.peek() == ':' || ((t.peek() == 'h' || t.peek() == 'H') &&
                                     !std::isalpha(static_cast<unsigned char>(t.peek(1)))))) {
                f.tod = read_time(s);
                if (f.tod < 0.0) return false;
                continue;
            }
        }
        bool sign = false, neg = false;
        if ((c == '-' || c == '+') && f.count == 0) {
            sign = true;
            neg = c == '-';
            ++s.p;
        }
        double v;
        int nd;
        bool frac;
        // "21.3.2001": digits, a dot, digits and a dot again: the dots separate fields.
        const char* q = s.p;
        while (q < s.end && std::isdigit(static_cast<unsigned char>(*q)))
            ++q;
        const char* r = q < s.end && *q == '.' ? q + 1 : q;
        while (r < s.end && r > q && std::isdigit(static_cast<unsigned char>(*r)))
            ++r;
        bool dotted = q > s.p && r > q + 1 && r < s.end && *r == '.';
        if (dotted) dotted_date = true;
        Scanner field{s.p, dotted_date ? q : s.end};
        if (!read_number(field, &v, &nd, &frac) || f.count >= 3) return false;
        s.p = field.p;
        f.items[f.count++] = {neg ? -v : v, nd, frac, sign, false};
        // ISO form: year-month-day.
        if (f.count == 1 && s.peek() == '-' &&
            std::isdigit(static_cast<unsigned char>(s.peek(1))) && !frac) {
            ++s.p;
            double m, d;
            int md, dd;
            bool mf, df;
            if (!read_number(s, &m, &md, &mf) || mf || s.peek() != '-') return false;
            ++s.p;
            if (!read_number(s, &d, &dd, &df)) return false;
            f.items[0].digits = 4; // the first field of this form is always the year
            f.items[0].sign = true;
            f.items[f.count++] = {m, md, false, false, false};
            f.items[f.count++] = {d, dd, df, false, false};
            f.iso = true;
        } else if (s.peek() == '/' || s.peek() == '.' || s.peek() == '-') {
            ++s.p; // "21.3.2001", "3/21/2001"
        }
    }
    return true;
}

// Which of the three items is the year, the month and the day (indexes); false when no
// assignment fits.
bool place_date_fields(const DateFields& f, int flags, int* year_at, int* month_at,
                       int* day_at) {
    // Which item is the year: a month name fixes the month; a signed number, one above 31 or
    // one of three or more digits is the year; otherwise the order of the flags decides.
    int yi = -1, mi = -1;
    for (int i = 0; i < 3; ++i)
        if (f.items[i].name) mi = i;
    for (int i = 0; i < 3; ++i)
        if (!f.items[i].name && !f.items[i].fraction &&
            (f.items[i].sign || f.items[i].digits >= 3 || std::fabs(f.items[i].value) > 31.0)) {
            yi = i;
            break;
        }
    int order = (flags >> 11) & 3;
    static const char kOrder[4][3] = {
        {'d', 'm', 'y'}, {'y', 'd', 'm'}, {'m', 'd', 'y'}, {'y', 'm', 'd'}};
    if (f.iso) {
        yi = 0;
        mi = 1;
    }
    if (yi < 0) {
        for (int i = 0; i < 3; ++i)
            if (kOrder[order][i] == 'y') yi = i;
        if (yi == mi) return false;
    }
    if (mi < 0) {
        // Month: the order's month place among the two numbers left, else the other one.
        int di_pref = -1, mi_pref = -1;
        for (int i = 0; i < 3; ++i) {
            if (i == yi) continue;
            if (kOrder[order][i] == 'm') mi_pref = i;
            if (kOrder[order][i] == 'd') di_pref = i;
        }
        if (mi_pref < 0) {
            // The year stands where the order has the month or day: keep the relative order of
            // day and month from the flags.
            int first = -1, second = -1;
            for (int i = 0; i < 3; ++i)
                if (i != yi) (first < 0 ? first : second) = i;
            bool day_first = false;
            for (int i = 0; i < 3; ++i) {
                if (kOrder[order][i] == 'd') {
                    day_first = true;
                    break;
                }
                if (kOrder[order][i] == 'm') break;
            }
            mi = day_first ? second : first;
        } else {
            mi = mi_pref;
            (void)di_pref;
        }
        if (mi < 0 || mi == yi) return false;
    }
    const int di = 3 - yi - mi;
    if (di < 0 || di > 2 || di == yi || di == mi) return false;
    *year_at = yi;
    *month_at = mi;
    *day_at = di;
    return true;
}

} // namespace

double parse_date_text(double base_jd, const char* text, int flags, int* is_ut) {
    if (is_ut) *is_ut = 0;
    if (!text) return 0.0;
    size_t len = 0;
    while (len <= kMaxText && text[len] && text[len] != '\r' && text[len] != '\n')
        ++len;
    if (len > kMaxText) return 0.0;
    while (len && (text[len - 1] == ' ' || text[len - 1] == '\t'))
        --len;
    int calendar = flags & 15;
    if (calendar != 0 && calendar != 1 && calendar != 6) calendar = 6;

    double off = read_offset(text, len);
    if (!std::isnan(off)) return std::isfinite(base_jd) ? base_jd + off : 0.0;

    Scanner s{text, text + len};
    s.skip_blanks();
    // A trailing time-scale word marks the text as UT.
    const bool ut = cut_time_scale(s);

    double julian;
    if (read_julian_date(s, &julian)) {
        if (julian != 0.0 && is_ut) *is_ut = 1;
        return julian;
    }

    DateFields f;
    if (!read_date_fields(s, f)) return 0.0;

    double day = 0.0;
    int month = 0;
    long year = 0;
    if (f.count == 0) {
        if (f.tod < 0.0 || !std::isfinite(base_jd) || std::fabs(base_jd) > 1e9) return 0.0;
        // A time of day on the local date of base_jd.
        double n = std::floor(base_jd + 0.5);
        if (is_ut) *is_ut = ut ? 1 : 0;
        return n - 0.5 + f.tod / 86400.0;
    }
    if (f.count == 1 && f.tod < 0.0 && !f.items[0].name && !f.items[0].sign &&
        f.items[0].value >= 100000.0) {
        if (is_ut) *is_ut = 1; // a bare Julian date
        return f.items[0].value;
    }
    if (f.count != 3) return 0.0;
    int yi, mi, di;
    if (!place_date_fields(f, flags, &yi, &mi, &di)) return 0.0;
    if (f.items[yi].fraction || f.items[mi].fraction || f.items[mi].sign || f.items[di].sign)
        return 0.0;
    if (std::fabs(f.items[yi].value) > 1e6) return 0.0;
    if (!(f.items[mi].value >= 1.0 && f.items[mi].value <= 12.0)) return 0.0;
    year = static_cast<long>(f.items[yi].value);
    month = static_cast<int>(f.items[mi].value);
    day = f.items[di].value;
    if (!valid_date(day, month)) return 0.0;
    if (f.items[di].fraction && f.tod >= 0.0) return 0.0;
    double whole = std::floor(day);
    double jd =
        day_number_from_date(static_cast<int>(whole), month, year, calendar) - 0.5 + (day - whole);
    if (f.tod >= 0.0) jd += f.tod / 86400.0;
    if (jd == 0.0) return 0.0;
    if (is_ut) *is_ut = ut ? 1 : 0;
    return jd;
}
