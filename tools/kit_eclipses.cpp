// Data-kit builder of the eclipse lists, from the kit's full theories in the data tree (the
// full VSOP87D series "vsop\big_vsop.bin" for the Earth, the full lunar theory
// "vsop\elp82.dat" for the Moon), geometric positions in the J2000 equator:
//
// "vsop\luneclip.dat": the lunar eclipses of the years -2500 to 2100 (the reader finds a year
// by its record index, which counts from -2500), 14-byte little-endian records in time order:
// the time of greatest eclipse (the Moon's centre nearest the shadow axis) as a double JD
// (TT), then three int16 half-durations in seconds of the penumbral, partial and total
// phases (0 when a phase does not occur). Shadow radii by Danjon's rule: penumbra
// 1.01 pi_moon + s_sun + pi_sun, umbra 1.01 pi_moon - s_sun + pi_sun (Espenak's canons); the
// Moon's radius 0.2724880 Earth radii, the Sun's semidiameter 959.63" and parallax 8.794143"
// at 1 AU.
//
// "vsop\se.dat": the solar eclipses of the years 1900 to 2100, 75-byte text records (73
// characters and CR LF) in time order: "YYYY MM DD   HH:MM" the UT date and time of greatest
// eclipse (the shadow axis nearest the Earth's centre) to the minute, a blank, then from
// column 19 the type (Total, Annular, Hybrid or Partial), "mag" and the magnitude, "gamma"
// and the axis's least distance from the Earth's centre in equatorial Earth radii (negative
// south of it). Besselian quantities as the eclipse elements of solar/eclipse_elements.cpp
// form them (the Moon's radius 0.2725076 Earth radii, the Sun's 696000 km, the Earth's
// flattening in the distance of the axis).
//
// Each lunation is screened by the Moon's ecliptic latitude at its mean phase; candidates are
// sampled hourly over twelve hours around the phase and the samples interpolated, so a list
// costs about seventeen evaluations of the theories per candidate.
//
// usage: porla_kit_eclipses DATA_TREE
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kAuKm = 149597870.7;
constexpr double kEarthKm = 6378.137;
constexpr double kEclipticJ2000 = 0.4090928040284035;
constexpr double kSynodicMonth = 29.530588861;
constexpr double kNewMoon0 = 2451550.09766; // Meeus's mean new moon of lunation 0 (TT)
constexpr int kSamples = 13;                // hourly, -6 h .. +6 h
constexpr double kSecondDay = 1.0 / 86400.0;

std::vector<char> big_vsop, elp;

std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Apparent geocentric Sun and Moon, km, J2000 equator, at td (TT Julian date): each where
// its light left it, the Sun seen from where the Earth was then (the Sun resting at the
// heliocentric origin, this is its light time and the annual aberration together), as the
// published canons reckon the shadow.
void sun_and_moon(double td, double sun[3], double moon[3]) {
    const double light = kLightTimeAuDays; // days per AU
    double t = (td - light - kJ2000) / kDaysPerJulianCentury;   // the Sun's light time, about 1 AU
    double e[3];
    vsop_full_position(big_vsop.data(), big_vsop.size(), 3, e, t);
    double v[3] = {e[2] * std::cos(e[1]) * std::cos(e[0]), e[2] * std::cos(e[1]) * std::sin(e[0]),
                   e[2] * std::sin(e[1])};
    rotate_about_axis(v, mean_obliquity(t), 0); // ecliptic of date -> equator of date
    double m[3][3];
    precession_matrix(m, 2000.0 + 100.0 * t, 2000.0); // equator of date -> J2000
    double w[3];
    rotate_by_matrix(m, v, w);
    for (int k = 0; k < 3; ++k) sun[k] = -w[k] * kAuKm;
    t = (td - 384400.0 / kAuKm * light - kJ2000) / kDaysPerJulianCentury;
    elp82_moon_position(elp.data(), elp.size(), t, moon);
    rotate_about_axis(moon, kEclipticJ2000, 0);
}

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const double a[3]) {
    return std::sqrt(dot(a, a));
}

// The Moon's ecliptic (J2000) latitude and its elongation from the Sun (or from the point
// opposite it), radians, at td: the screen and the phase search.
void phase_angles(double td, bool opposite, double* latitude, double* offset) {
    double s[3], mo[3];
    sun_and_moon(td, s, mo);
    if (opposite)
        for (double& x : s) x = -x;
    rotate_about_axis(s, -kEclipticJ2000, 0);
    rotate_about_axis(mo, -kEclipticJ2000, 0);
    *latitude = std::asin(mo[2] / norm(mo));
    *offset = std::remainder(std::atan2(mo[1], mo[0]) - std::atan2(s[1], s[0]), 2 * kPi);
}

// The instant near guess when the Moon's ecliptic longitude equals the Sun's (or the point
// opposite it), with the latitude there; false when the Moon lies too far from the ecliptic
// for any eclipse.
bool find_phase(double guess, bool opposite, double* td) {
    double lat, off;
    phase_angles(guess, opposite, &lat, &off);
    if (std::fabs(lat) > 2.6 * kPi / 180.0) return false;
    double t = guess;
    for (int i = 0; i < 5 && std::fabs(off) > 1e-7; ++i) {
        t -= off / (2 * kPi / kSynodicMonth * 1.07);
        phase_angles(t, opposite, &lat, &off);
    }
    *td = t;
    return std::fabs(lat) < 1.9 * kPi / 180.0;
}

// Lagrange interpolation of hourly samples y[0..12] (at -6 .. +6 h) at h hours.
double interpolate(const double* y, double h) {
    double sum = 0.0;
    for (int i = 0; i < kSamples; ++i) {
        double w = 1.0;
        const double xi = i - 6.0;
        for (int j = 0; j < kSamples; ++j)
            if (j != i) w *= (h - (j - 6.0)) / (xi - (j - 6.0));
        sum += w * y[i];
    }
    return sum;
}

// The hour of the least value of f over -6..6 h (golden section around the least sample).
template <class F>
double least_hour(F f) {
    double best = 0.0, fb = f(0.0);
    for (double h = -6.0; h <= 6.0; h += 0.25)
        if (f(h) < fb) fb = f(h), best = h;
    double a = std::max(-6.0, best - 0.25), b = std::min(6.0, best + 0.25);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 60; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (f(c) < f(d))
            b = d;
        else
            a = c;
    }
    return (a + b) / 2.0;
}

// The hour between from and to (f(from) and f(to) of opposite signs) where f is zero.
template <class F>
double root_hour(F f, double from, double to) {
    double fa = f(from);
    for (int i = 0; i < 50; ++i) {
        const double mid = (from + to) / 2.0, fm = f(mid);
        if ((fm < 0) == (fa < 0))
            from = mid, fa = fm;
        else
            to = mid;
    }
    return (from + to) / 2.0;
}

struct LunarEclipse {
    double td;
    int16_t half[3];
    double magnitude; // umbral (penumbral for a penumbral eclipse), in the Moon's diameter
};

// The lunar eclipse at the full moon near td, if there is one.
bool lunar_eclipse(double td, LunarEclipse* out) {
    double x[kSamples], y[kSamples], rp[kSamples], ru[kSamples], sm[kSamples];
    for (int i = 0; i < kSamples; ++i) {
        double s[3], mo[3];
        sun_and_moon(td + (i - 6) / 24.0, s, mo);
        // The shadow axis points away from the Sun; the Moon's offset from it in a frame
        // turning with the Sun: x along the ecliptic, y towards its north pole.
        double a[3] = {-s[0], -s[1], -s[2]};
        const double ra = norm(a), rm = norm(mo);
        for (double& c : a) c /= ra;
        const double pole[3] = {0.0, -std::sin(kEclipticJ2000), std::cos(kEclipticJ2000)};
        double ex[3] = {pole[1] * a[2] - pole[2] * a[1], pole[2] * a[0] - pole[0] * a[2],
                        pole[0] * a[1] - pole[1] * a[0]};
        const double nx = norm(ex);
        for (double& c : ex) c /= nx;
        const double ey[3] = {a[1] * ex[2] - a[2] * ex[1], a[2] * ex[0] - a[0] * ex[2],
                              a[0] * ex[1] - a[1] * ex[0]};
        const double u[3] = {mo[0] / rm, mo[1] / rm, mo[2] / rm};
        const double along = dot(u, a);
        x[i] = std::atan2(dot(u, ex), along);
        y[i] = std::atan2(dot(u, ey), along);
        const double moon_parallax = std::asin(kEarthKm / rm);
        const double au = ra / kAuKm;
        const double sun_radius = 959.63 * kArcsecToRad / au, sun_parallax = 8.794143 * kArcsecToRad / au;
        rp[i] = 1.01 * moon_parallax + sun_radius + sun_parallax;
        ru[i] = 1.01 * moon_parallax - sun_radius + sun_parallax;
        sm[i] = std::asin(0.2724880 * kEarthKm / rm);
    }
    auto dist = [&](double h) { return std::hypot(interpolate(x, h), interpolate(y, h)); };
    const double hg = least_hour(dist);
    const double dg = dist(hg);
    const double limits[3] = {interpolate(rp, hg) + interpolate(sm, hg),
                              interpolate(ru, hg) + interpolate(sm, hg),
                              interpolate(ru, hg) - interpolate(sm, hg)};
    if (dg >= limits[0]) return false;
    out->td = td + hg / 24.0;
    const double diameter = 2.0 * interpolate(sm, hg);
    out->magnitude = dg < limits[1] ? (limits[1] - dg) / diameter : (limits[0] - dg) / diameter;
    for (int p = 0; p < 3; ++p) {
        out->half[p] = 0;
        if (dg >= limits[p]) continue;
        auto edge = [&](double h) {
            const double r = p == 0 ? interpolate(rp, h) + interpolate(sm, h)
                             : p == 1 ? interpolate(ru, h) + interpolate(sm, h)
                                      : interpolate(ru, h) - interpolate(sm, h);
            return dist(h) - r;
        };
        const double h1 = root_hour(edge, -6.0, hg), h2 = root_hour(edge, hg, 6.0);
        out->half[p] = static_cast<int16_t>(std::lround((h2 - h1) / 2.0 * 3600.0));
    }
    return true;
}

// Least distance (equatorial Earth radii) of a point (x, y) of the fundamental plane outside
// the Earth's outline there: the ellipse of semi-axes 1 and sqrt(1 - e2 cos^2 d), d the
// declination of the shadow axis. Golden-section search over the outline's parameter near
// the point's own direction.
double outline_distance(double x, double y, double d, double e2) {
    const double b = std::sqrt(1.0 - e2 * std::cos(d) * std::cos(d));
    auto dist = [&](double t) { return std::hypot(x - std::cos(t), y - b * std::sin(t)); };
    const double centre = std::atan2(y / b, x);
    double lo = centre - 0.5, hi = centre + 0.5;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 60; ++i) {
        const double c = hi - g * (hi - lo), e = lo + g * (hi - lo);
        if (dist(c) < dist(e))
            hi = e;
        else
            lo = c;
    }
    return dist((lo + hi) / 2.0);
}

struct SolarEclipse {
    double td;
    const char* type;
    double magnitude;
    char text[80];
};

// The solar eclipse at the new moon near td, if there is one.
bool solar_eclipse(double td, SolarEclipse* out) {
    double x[kSamples], y[kSamples], d[kSamples], l1[kSamples], l2[kSamples], f1[kSamples],
        f2[kSamples];
    const double moon_km = 0.2725076 * kEarthKm, sun_km = 696000.0;
    for (int i = 0; i < kSamples; ++i) {
        double s[3], n[3];
        sun_and_moon(td + (i - 6) / 24.0, s, n);
        double g[3] = {s[0] - n[0], s[1] - n[1], s[2] - n[2]};
        const double gl = norm(g);
        double a[3] = {g[0] / gl, g[1] / gl, g[2] / gl};
        const double z = dot(a, n);
        const double sin1 = (sun_km + moon_km) / gl, sin2 = (sun_km - moon_km) / gl;
        const double tan1 = sin1 / std::sqrt(1 - sin1 * sin1), tan2 = sin2 / std::sqrt(1 - sin2 * sin2);
        const double sa = std::hypot(a[0], a[1]);
        x[i] = (a[0] * n[1] - a[1] * n[0]) / sa / kEarthKm;
        y[i] = (-a[0] * a[2] / sa * n[0] - a[1] * a[2] / sa * n[1] + sa * n[2]) / kEarthKm;
        d[i] = std::asin(a[2]);
        l1[i] = (z * tan1 + moon_km) / kEarthKm;
        l2[i] = (z * tan2 - moon_km) / kEarthKm;
        f1[i] = tan1;
        f2[i] = tan2;
    }
    auto gamma = [&](double h) { return std::hypot(interpolate(x, h), interpolate(y, h)); };
    const double hg = least_hour(gamma);
    const double xg = interpolate(x, hg), yg = interpolate(y, hg), dg = interpolate(d, hg);
    const double L1 = interpolate(l1, hg), L2 = interpolate(l2, hg);
    const double e2 = 0.006694385;
    const double rho1 = 1.0 / std::sqrt(1.0 - e2 * std::cos(dg) * std::cos(dg));
    const double r = std::hypot(xg, yg * rho1); // 1 on the Earth's outline
    const char* type;
    double magnitude;
    if (r < 1.0) {
        // Central: total or annular along the whole path, or hybrid when the path's ends,
        // where the axis meets the outline at the fundamental plane (zeta = 0, so the
        // umbra's radius there is L2 itself), see an annular phase that the middle does not.
        const double zeta = std::sqrt(1.0 - r * r);
        const double s1 = L1 - zeta * interpolate(f1, hg), s2 = L2 - zeta * interpolate(f2, hg);
        auto outline = [&](double h) {
            return std::hypot(interpolate(x, h), interpolate(y, h) * rho1) - 1.0;
        };
        const double enter = root_hour(outline, -6.0, hg), leave = root_hour(outline, hg, 6.0);
        const bool annular_ends = interpolate(l2, enter) > 0.0 || interpolate(l2, leave) > 0.0;
        type = s2 < 0 ? (annular_ends ? "Hybrid" : "Total") : "Annular";
        magnitude = (s1 - s2) / (s1 + s2);
    } else {
        // The axis misses the Earth: the least distance of its outline from the axis over
        // the eclipse decides whether the umbra or antumbra still reaches the surface (a
        // non-central total or annular eclipse), only the penumbra (partial), or nothing.
        auto gap = [&](double h) {
            return outline_distance(interpolate(x, h), interpolate(y, h), interpolate(d, h), e2);
        };
        const double hd = least_hour(gap), g = gap(hd);
        const double L1d = interpolate(l1, hd), L2d = interpolate(l2, hd);
        if (g >= L1d) return false;
        if (g < std::fabs(L2d)) {
            type = L2d < 0 ? "Total" : "Annular";
            magnitude = (L1d - L2d) / (L1d + L2d);
        } else {
            type = "Partial";
            magnitude = (L1d - g) / (L1d + L2d);
        }
    }
    out->td = td + hg / 24.0;
    out->type = type;
    out->magnitude = magnitude;
    const double ut = out->td - delta_t(out->td) / 86400.0;
    long year;
    int month, day, hour, minute;
    double seconds;
    jd_to_date_time(ut + 30.0 * kSecondDay, &year, &month, &day, &hour, &minute, &seconds, 0);
    char line[128];
    std::snprintf(line, sizeof line, "%4ld %02d %02d   %02d:%02d %-8s mag %6.4f  gamma %7.4f", year,
                  month, day, hour, minute, type, magnitude, std::copysign(std::hypot(xg, yg), yg));
    std::snprintf(out->text, sizeof out->text, "%-73.73s\r\n", line);
    return true;
}

bool write_file(const std::string& path, const void* bytes, size_t size);

// The instant (TT) near guess when the Sun's apparent longitude of the true equinox of date
// is angle (radians): the equinoxes and solstices.
double season(double guess, double angle) {
    double t = guess;
    for (int i = 0; i < 8; ++i) {
        const double c = (t - kJ2000) / kDaysPerJulianCentury;
        double e[3];
        vsop_full_position(big_vsop.data(), big_vsop.size(), 3, e, c);
        const double lon = e[0] + kPi - 20.49552 * kArcsecToRad / e[2] + nutation(c) * kArcsecToRad;
        const double f = std::remainder(lon - angle, 2 * kPi);
        t -= f / (2 * kPi / 365.2422);
        if (std::fabs(f) < 1e-9) break;
    }
    return t;
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A link of an event table: the UT date and time of a TT instant, to the minute, that sets
// the chart's time and centres body.
std::string event_link(double td, int body, bool with_year) {
    const double ut = td - delta_t(td) / 86400.0;
    long year;
    int month, day, hour, minute;
    double seconds;
    jd_to_date_time(ut + 30.0 * kSecondDay, &year, &month, &day, &hour, &minute, &seconds, 0);
    char text[120];
    if (with_year)
        std::snprintf(text, sizeof text, "^%4ld %s %02d %02d:%02d UT//j%.4lf;gp%d^", year, kMonths[month - 1],
                      day, hour, minute, ut, body);
    else
        std::snprintf(text, sizeof text, "^%s %02d %02d:%02d//j%.4lf;gp%d^", kMonths[month - 1], day, hour,
                      minute, ut, body);
    return text;
}

// The event tables of "event\": a list of their names, "events.dat", and each table, a
// title line (';', the language letter, a blank, the title) and lines of remarks mark-up.
bool write_event_tables(const std::string& tree, const std::vector<LunarEclipse>& lunar,
                        const std::vector<SolarEclipse>& solar) {
    std::string seasons = ";e Equinoxes and solstices 1900-2100 (UT)\r\n"
                          "Year   March equinox     June solstice     September equinox "
                          "December solstice\r\n";
    for (int year = 1900; year <= 2100; ++year) {
        char head[16];
        std::snprintf(head, sizeof head, "%4d  ", year);
        seasons += head;
        for (int q = 0; q < 4; ++q) {
            const double guess = kJ2000 + (year - 2000) * 365.2422 + 79.0 + 91.3 * q;
            seasons += " " + event_link(season(guess, q * kPi / 2), 0, false) + "  ";
        }
        seasons += "\r\n";
    }
    std::vector<std::pair<double, std::string>> rows;
    const double from = kJ2000 - 100.0 * 365.25, to = kJ2000 + 101.0 * 365.25;
    for (const SolarEclipse& e : solar) {
        if (e.td < from || e.td >= to) continue;
        char text[80];
        std::snprintf(text, sizeof text, "  Sun   %-8s magnitude %.3f", e.type, e.magnitude);
        rows.push_back({e.td, event_link(e.td, 0, true) + text});
    }
    for (const LunarEclipse& e : lunar) {
        if (e.td < from || e.td >= to) continue;
        const char* type = e.half[2] ? "Total" : e.half[1] ? "Partial" : "Penumbral";
        char text[80];
        std::snprintf(text, sizeof text, "  Moon  %-9s magnitude %.3f", type, e.magnitude);
        rows.push_back({e.td, event_link(e.td, 10, true) + text});
    }
    std::sort(rows.begin(), rows.end());
    std::string eclipses = ";e Solar and lunar eclipses 1900-2100\r\n"
                           "Greatest eclipse (UT)        Type      Magnitude\r\n";
    for (const auto& r : rows) eclipses += r.second + "\r\n";
    const std::string names = "seasons\r\neclipses\r\n";
    return write_file(tree + "/event/seasons.etb", seasons.data(), seasons.size()) &&
           write_file(tree + "/event/eclipses.etb", eclipses.data(), eclipses.size()) &&
           write_file(tree + "/event/events.dat", names.data(), names.size());
}

bool write_file(const std::string& path, const void* bytes, size_t size) {
    const std::string scratch = path + ".tmp";
    FILE* f = std::fopen(scratch.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes, 1, size, f) == size;
    ok = (std::fclose(f) == 0) && ok;
    return ok && std::rename(scratch.c_str(), path.c_str()) == 0;
}

// Lunation number k (0 = the new moon of 2000 January 6) of the first new moon of a year.
long lunation_of_year(double year) {
    return static_cast<long>(std::floor((year - 2000.0) * 12.3685));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: porla_kit_eclipses DATA_TREE\n");
        return 2;
    }
    const std::string tree = argv[1];
    big_vsop = read_file(tree + "/vsop/big_vsop.bin");
    elp = read_file(tree + "/vsop/elp82.dat");
    if (big_vsop.empty() || elp.empty()) {
        std::fprintf(stderr, "porla_kit_eclipses: the full series are missing from %s\n", tree.c_str());
        return 1;
    }
    const long first = lunation_of_year(-2500.0) - 1, last = lunation_of_year(2101.0) + 1;
    const long solar_first = lunation_of_year(1900.0) - 1;
    std::vector<LunarEclipse> lunar;
    std::vector<SolarEclipse> solar;
    std::mutex lock;
    std::atomic<long> next{first};
    auto work = [&] {
        for (long k; (k = next.fetch_add(16)) <= last;) {
            std::vector<LunarEclipse> l;
            std::vector<SolarEclipse> s;
            for (long j = k; j < k + 16 && j <= last; ++j) {
                const double mean_new = kNewMoon0 + kSynodicMonth * static_cast<double>(j);
                double td;
                LunarEclipse le;
                if (find_phase(mean_new + kSynodicMonth / 2, true, &td) && lunar_eclipse(td, &le))
                    l.push_back(le);
                SolarEclipse se;
                if (j >= solar_first && find_phase(mean_new, false, &td) && solar_eclipse(td, &se))
                    s.push_back(se);
            }
            std::lock_guard<std::mutex> g(lock);
            lunar.insert(lunar.end(), l.begin(), l.end());
            solar.insert(solar.end(), s.begin(), s.end());
        }
    };
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();

    // Keep the years asked for, in time order.
    const double lunar_end = kJ2000 + (2101.0 - 2000.0) * 365.25;
    const double lunar_start = kJ2000 + (-2500.0 - 2000.0) * 365.25;
    const double solar_start = kJ2000 + (1900.0 - 2000.0) * 365.25;
    std::sort(lunar.begin(), lunar.end(), [](auto& a, auto& b) { return a.td < b.td; });
    std::sort(solar.begin(), solar.end(), [](auto& a, auto& b) { return a.td < b.td; });
    std::vector<unsigned char> lbytes;
    for (const LunarEclipse& e : lunar) {
        if (e.td < lunar_start || e.td >= lunar_end) continue;
        unsigned char r[14];
        uint64_t bits;
        std::memcpy(&bits, &e.td, 8);
        for (int i = 0; i < 8; ++i) r[i] = static_cast<unsigned char>(bits >> (8 * i));
        for (int p = 0; p < 3; ++p) {
            r[8 + 2 * p] = static_cast<unsigned char>(static_cast<uint16_t>(e.half[p]) & 0xff);
            r[9 + 2 * p] = static_cast<unsigned char>(static_cast<uint16_t>(e.half[p]) >> 8);
        }
        lbytes.insert(lbytes.end(), r, r + 14);
    }
    std::string sbytes;
    for (const SolarEclipse& e : solar)
        if (e.td >= solar_start && e.td < lunar_end) sbytes.append(e.text, 75);
    if (!write_file(tree + "/vsop/luneclip.dat", lbytes.data(), lbytes.size()) ||
        !write_file(tree + "/vsop/se.dat", sbytes.data(), sbytes.size())) {
        std::fprintf(stderr, "porla_kit_eclipses: cannot write the eclipse lists into %s/vsop\n", tree.c_str());
        return 1;
    }
    std::filesystem::create_directories(tree + "/event");
    if (!write_event_tables(tree, lunar, solar)) {
        std::fprintf(stderr, "porla_kit_eclipses: cannot write the event tables into %s/event\n", tree.c_str());
        return 1;
    }
    std::printf("porla_kit_eclipses: %zu lunar, %zu solar eclipses\n", lbytes.size() / 14, sbytes.size() / 75);
    return 0;
}
