// LX200 command texts and reply parsing.
#include "telescope/lx200_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/config.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

int g_precision = 0;

bool digits(const char* s, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}
// Copies text into a field of `size` bytes, cut to leave its ending NUL.
void place(char* field, const char* text, size_t size) {
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

double nudged(double v) { return v + (v < 0 ? -1e-4 : 1e-4); }

int two(const char* s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

} // namespace

int lx200_precision() { return g_precision; }
void set_lx200_precision(int precision) { g_precision = precision; }

// '*' for the Astro-Physics variant (IS_AP set), else the LX200's degree character 223.
static char lx200_degree_char() {
    return get_config("IS_AP")[0] ? '*' : static_cast<char>(223);
}

Lx200Goto format_lx200_goto(const double position[2]) {
    const char* forced = get_config("FORCED_LX200");
    if (forced[0]) g_precision = std::atoi(forced);
    int p = g_precision < 0 ? 0 : g_precision > 4 ? 4 : g_precision;
    char buf[40];
    Lx200Goto out;

    // Right ascension in milliseconds of time, 0 .. 86399999. Fields are cut, not rounded;
    // a nudge far below the last digit keeps an exact value such as 12h30m from being cut
    // to 12h29.9m by the last bit of its binary form.
    long long ms = static_cast<long long>(nudged(-position[0] * 13750987.083139757)) % 86400000LL;
    if (ms < 0) ms += 86400000LL;
    const int h = static_cast<int>(ms / 3600000), m = static_cast<int>(ms / 60000 % 60);
    const int s = static_cast<int>(ms / 1000 % 60), frac = static_cast<int>(ms % 1000);
    if (p == 0) {
        std::snprintf(buf, sizeof buf, "#:Sr %02d:%02d.%d#", h, m, static_cast<int>(ms / 6000 % 10));
    } else if (p == 1) {
        std::snprintf(buf, sizeof buf, "#:Sr %02d:%02d:%02d#", h, m, s);
    } else {
        char f[4];
        std::snprintf(f, sizeof f, "%03d", frac);
        f[p - 1] = 0;
        std::snprintf(buf, sizeof buf, "#:Sr %02d:%02d:%02d.%s#", h, m, s, f);
    }
    out.ra = buf;

    // Declination in milliarcseconds, cut towards zero.
    const long long mas = static_cast<long long>(nudged(position[1] * 206264806.24709636));
    const long long a = mas < 0 ? -mas : mas;
    const char sign = mas < 0 ? '-' : '+';
    const char deg = lx200_degree_char();
    const int dd = static_cast<int>(a / 3600000), dm = static_cast<int>(a / 60000 % 60);
    const int ds = static_cast<int>(a / 1000 % 60), dfrac = static_cast<int>(a % 1000);
    if (p == 0) {
        std::snprintf(buf, sizeof buf, "#:Sd %c%02d%c%02d#", sign, dd, deg, dm);
    } else if (p == 1) {
        std::snprintf(buf, sizeof buf, "#:Sd %c%02d%c%02d:%02d#", sign, dd, deg, dm, ds);
    } else {
        char f[4];
        std::snprintf(f, sizeof f, "%03d", dfrac);
        f[p - 1] = 0;
        std::snprintf(buf, sizeof buf, "#:Sd %c%02d%c%02d:%02d.%s#", sign, dd, deg, dm, ds, f);
    }
    out.dec = buf;
    out.slew = "#:MS#";
    return out;
}

void format_lx200_site(char* out, double latitude_deg, double longitude_west_deg) {
    std::memset(out, 0, 28);
    const char deg = lx200_degree_char();
    long l = static_cast<long>(std::floor(0.5 + 60.0 * longitude_west_deg)) % 21600;
    if (l < 0) l += 21600;
    char text[32];
    std::snprintf(text, sizeof text, ":Sg%03d%c%02d#", static_cast<int>(l / 60), deg,
                  static_cast<int>(l % 60));
    place(out, text, 14);
    long b = static_cast<long>(std::floor(0.5 + 60.0 * latitude_deg));
    if (b > 5400) b = 5400;
    if (b < -5400) b = -5400;
    const int ab = static_cast<int>(b < 0 ? -b : b);
    std::snprintf(text, sizeof text, ":St%c%02d%c%02d#", b < 0 ? '-' : '+', ab / 60, deg, ab % 60);
    place(out + 14, text, 14);
}

void format_lx200_time_at(char* out, double utc_jd, double zone_jd) {
    std::memset(out, 0, 36);
    char offset[16];
    std::snprintf(offset, sizeof offset, ":SG%c%4.1f#", zone_jd > utc_jd ? '-' : '+',
                  std::fabs(zone_jd - utc_jd) * 24.0 + 0.01);
    if (offset[4] == ' ') offset[4] = '0';
    if (offset[7] == '0') {
        offset[6] = '#';
        offset[7] = 0;
    }
    place(out, offset, 10);

    int day = 0, month = 0;
    long year = 0;
    calendar_date_from_day(static_cast<long>(std::floor(zone_jd + 0.5)), &day, &month, &year, 0);
    long yy = year % 100;
    if (yy < 0) yy += 100;
    char date[32];
    std::snprintf(date, sizeof date, ":SC%02d/%02d/%02d#", month, day, static_cast<int>(yy));
    place(out + 10, date, 13);

    char clock[kFormatJdSize];
    format_jd(clock, zone_jd, 0x4000);
    clock[8] = 0;
    char local[80];
    std::snprintf(local, sizeof local, ":SL%s#", clock);
    place(out + 23, local, 13);
}

int format_lx200_time(ChartState* chart, char* out) {
    if (!out) return -1;
    const double u = clock_jd();
    const double z = chart ? time_to_zone(chart, u) : u;
    format_lx200_time_at(out, u, z);
    return 0;
}

int parse_lx200_radec(double position[2], const char* reply) {
    if (!reply) return -1;
    const char* d = reply;
    // Declination: sign, two digits of degrees, the degree character, two digits of
    // minutes, then '#' (short form) or ':' or an apostrophe, two digits of seconds and '#'.
    if (d[0] != '+' && d[0] != '-' && d[0] != ' ') return -1;
    if (!digits(d + 1, 2) || d[3] == 0 || d[3] == '#' || !digits(d + 4, 2)) return -1;
    bool long_form;
    const char* r;
    double dec_deg = two(d + 1) + two(d + 4) / 60.0;
    if (two(d + 4) >= 60) return -1;
    if (d[6] == '#') {
        long_form = false;
        r = d + 7;
    } else if ((d[6] == ':' || d[6] == '\'') && digits(d + 7, 2) && d[9] == '#') {
        long_form = true;
        if (two(d + 7) >= 60) return -1;
        dec_deg += two(d + 7) / 3600.0;
        r = d + 10;
    } else {
        return -1;
    }
    if (dec_deg > 90.0) return -1;
    if (d[0] == '-') dec_deg = -dec_deg;

    // Right ascension: "HH:MM.T#" or "HH:MM:SS#", whichever the mount sent.
    if (!digits(r, 2) || r[2] != ':' || !digits(r + 3, 2)) return -1;
    double ra_h = two(r);
    const int minutes = two(r + 3);
    if (ra_h >= 24 || minutes >= 60) return -1;
    ra_h += minutes / 60.0;
    if (r[5] == '.' && digits(r + 6, 1) && r[7] == '#') {
        ra_h += (r[6] - '0') / 600.0;
    } else if (r[5] == ':' && digits(r + 6, 2) && r[8] == '#' && two(r + 6) < 60) {
        ra_h += two(r + 6) / 3600.0;
    } else {
        return -1;
    }
    position[0] = -ra_h * kPi / 12.0;
    position[1] = dec_deg * kPi / 180.0;
    g_precision = long_form ? 1 : 0;
    return 0;
}
