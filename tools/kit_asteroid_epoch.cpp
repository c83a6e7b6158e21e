// Data kit: the asteroids' elements brought to one epoch near the kit's build date by
// numerical integration among the Sun, the planets and the three largest asteroids.
//
// usage: porla_kit_asteroid_epoch JPL_FILE EPOCH_DAY IN OUT
//   JPL_FILE   the kit's JPL ephemeris (DE405, "jpl_eph/jpl_eph.422"): the Sun, Mercury, Venus,
//              the Earth-Moon barycentre, Mars, Jupiter, Saturn, Uranus, Neptune and Pluto
//   EPOCH_DAY  the epoch day number E of the output (epoch JD E + 0.5, TT)
//   IN, OUT    element lines of the MPC's MPCORB layout (packed epoch at column 20, M, peri,
//              node, incl, e, n, a at 26, 37, 48, 59, 70, 80, 92; J2000 ecliptic, degrees,
//              AU), one a line; OUT gets the same lines with the elements osculating at the
//              epoch and the rest of each line as it was
// Each line's osculating heliocentric elements at its own epoch are turned into a state
// (J2000 ecliptic rotated to the ICRF by the obliquity the program uses), made barycentric
// with DE405's Sun and integrated to the epoch in the barycentric ICRF; the state there,
// heliocentric again and rotated back, gives the elements, which the program moves on by
// two-body motion about the Sun (GM = k^2). Ceres, Pallas and Vesta are integrated first,
// pulling one another, and then pull every other asteroid. Relativity and the other
// asteroids' masses are left out (well under an arcsecond in a few years for the main belt).
// (134340) Pluto takes DE405's place. A line that cannot be integrated (its epoch outside
// the JPL file, an unbound result) is written as it was, and counted. Prints the counts and the worst step count.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ephemkit/constants.h"
#include "ephemkit/orbit_integration.h"
#include "ephemkit/orbits.h"
#include "solar/asteroid_files.h"
#include "solar/jpl_ephemeris.h"

namespace {

// The obliquity of the program's J2000 ecliptic elements (solar/asteroid_layer.cpp).
constexpr double kEclipticJ2000 = 0.4090928022830742;
// Relative error a step may make in a position or velocity.
constexpr double kTolerance = 1e-12;

// DE405's masses: the Sun's GM is k^2; the planets' as the Sun's mass over theirs (the Earth
// with the Moon; Mars, Jupiter and the rest with their satellites).
constexpr int kJplBodies[10] = {kJplSun, 1, 2, kJplEarthMoonBarycentre, 4, 5, 6, 7, 8, 9};
constexpr double kSunOverPlanet[10] = {1.0,        6023600.0, 408523.71, 328900.5614, 3098708.0,
                                       1047.3486, 3497.898,  22902.98,  19412.24,    135200000.0};
// Ceres, Pallas and Vesta in solar masses (GM 62.6, 13.6 and 17.3 km^3/s^2).
constexpr long kLargeNumbers[3] = {1, 2, 4};
constexpr double kLargeMass[3] = {4.717e-10, 1.025e-10, 1.303e-10};

struct Line {
    std::string text;
    long number = 0;
    double epoch = 0; // JD, TT
    EllipseElements el{};
    bool usable = false;
    double out[6] = {0, 0, 0, 0, 0, 0}; // heliocentric ecliptic state at the epoch
    bool done = false;
};

// Rotation about the x axis by angle: +obliquity takes ecliptic axes to equatorial ones.
void rotate_x(double* v, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double y = v[1] * c - v[2] * s, z = v[1] * s + v[2] * c;
    v[1] = y;
    v[2] = z;
}

void rotate_state_x(double* state, double angle) {
    rotate_x(state, angle);
    rotate_x(state + 3, angle);
}

double field_value(const std::string& s, size_t column, size_t width, bool* ok) {
    if (s.size() < column + width) {
        *ok = false;
        return 0;
    }
    const std::string f = s.substr(column, width);
    char* end = nullptr;
    const double v = std::strtod(f.c_str(), &end);
    if (end == f.c_str()) *ok = false;
    return v;
}

bool parse_line(Line* l) {
    const std::string& s = l->text;
    if (s.size() < 103) return false;
    const int day = decode_packed_epoch(s.c_str() + 20);
    if (day <= 0) return false;
    bool ok = true;
    const double m = field_value(s, 26, 9, &ok), w = field_value(s, 37, 9, &ok), node = field_value(s, 48, 9, &ok),
                 inc = field_value(s, 59, 9, &ok), e = field_value(s, 70, 9, &ok), a = field_value(s, 92, 11, &ok);
    if (!ok || !(a > 0) || !(e >= 0 && e < 1)) return false;
    l->epoch = day + 0.5;
    l->el = {a, e, inc * kDegToRad, node * kDegToRad, w * kDegToRad, m * kDegToRad};
    char packed[8] = {};
    std::memcpy(packed, s.c_str(), 5);
    bool digits = true;
    for (int k = 0; k < 5; ++k) digits = digits && packed[k] >= '0' && packed[k] <= '9';
    l->number = digits ? std::atol(packed) : 0;
    return true;
}

// The barycentric ICRF state of a line's elements at their epoch.
void barycentric_state(const TabulatedBodies& field, const Line& l, double state[6]) {
    ellipse_state(l.el, kGaussGm, state);
    rotate_state_x(state, kEclipticJ2000);
    double sun[6];
    field.state(l.epoch, 0, sun);
    for (int k = 0; k < 6; ++k) state[k] += sun[k];
}

// The heliocentric J2000 ecliptic state of a barycentric ICRF one at jd.
void heliocentric_ecliptic(const TabulatedBodies& field, double jd, const double bary[6], double out[6]) {
    double sun[6];
    field.state(jd, 0, sun);
    for (int k = 0; k < 6; ++k) out[k] = bary[k] - sun[k];
    rotate_state_x(out, -kEclipticJ2000);
}

// The MPC's packed form of the epoch day number's date (JD day + 0.5, 0h TT, Gregorian).
std::string packed_epoch_of(long day) {
    long z = day + 1, a = z;
    if (z >= 2299161) {
        const long alpha = static_cast<long>((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - alpha / 4;
    }
    const long b = a + 1524, c = static_cast<long>((b - 122.1) / 365.25), d = static_cast<long>(365.25 * c),
               e = static_cast<long>((b - d) / 30.6001);
    const long dd = b - d - static_cast<long>(30.6001 * e);
    const long month = e < 14 ? e - 1 : e - 13;
    const long year = month > 2 ? c - 4716 : c - 4715;
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    char out[8];
    std::snprintf(out, sizeof out, "%c%02ld%c%c", static_cast<char>('A' + year / 100 - 10), year % 100, digits[month],
                  digits[dd]);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: porla_kit_asteroid_epoch JPL_FILE EPOCH_DAY IN OUT\n");
        return 2;
    }
    const long epoch_day = std::atol(argv[2]);
    const double target = epoch_day + 0.5;
    JplEphemeris* jpl = jpl_open(argv[1]);
    if (!jpl) {
        std::fprintf(stderr, "porla_kit_asteroid_epoch: cannot open %s (%d)\n", argv[1], jpl_last_open_error());
        return 1;
    }
    std::vector<Line> lines;
    {
        FILE* in = std::fopen(argv[3], "rb");
        if (!in) {
            std::fprintf(stderr, "porla_kit_asteroid_epoch: cannot read %s\n", argv[3]);
            return 1;
        }
        std::string text;
        for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
            if (c == '\n') {
                if (!text.empty() && text.back() == '\r') text.pop_back();
                lines.push_back({text});
                text.clear();
            } else {
                text.push_back(static_cast<char>(c));
            }
        }
        if (!text.empty()) lines.push_back({text});
        std::fclose(in);
    }
    // The span of dates the integrations cross, within the JPL file.
    double first = target, last = target;
    for (Line& l : lines) {
        l.usable = parse_line(&l) && l.epoch > jpl->start_jd + 2 && l.epoch < jpl->end_jd - 2;
        if (l.usable) {
            first = std::min(first, l.epoch);
            last = std::max(last, l.epoch);
        }
    }
    if (!(target > jpl->start_jd + 2 && target < jpl->end_jd - 2)) {
        std::fprintf(stderr, "porla_kit_asteroid_epoch: epoch %ld outside the JPL file\n", epoch_day);
        return 1;
    }
    // The field on a grid of whole days at 0h, so that every epoch of a packed date is a node.
    const double start = std::floor(first - 2.5) + 0.5;
    const int nodes = static_cast<int>(std::ceil(last + 2.5 - start)) + 1;
    std::vector<double> gm;
    for (double ratio : kSunOverPlanet) gm.push_back(kGaussGm / ratio);
    TabulatedBodies planets(start, 1.0, nodes, gm);
    for (int k = 0; k < nodes; ++k)
        for (int b = 0; b < 10; ++b)
            if (jpl_pleph(jpl, start + k, kJplBodies[b], kJplBarycentre, planets.node_state(k, b), 1) != 0) {
                std::fprintf(stderr, "porla_kit_asteroid_epoch: JPL file fails at JD %.1f\n", start + k);
                return 1;
            }
    jpl_close(jpl);

    // Ceres, Pallas and Vesta together, from their epoch to every node, into the full field.
    for (double m : kLargeMass) gm.push_back(kGaussGm * m);
    TabulatedBodies field(start, 1.0, nodes, gm);
    for (int k = 0; k < nodes; ++k)
        for (int b = 0; b < 10; ++b) std::memcpy(field.node_state(k, b), planets.node_state(k, b), 6 * sizeof(double));
    int large[3] = {-1, -1, -1};
    for (size_t n = 0; n < lines.size(); ++n)
        for (int j = 0; j < 3; ++j)
            if (lines[n].usable && lines[n].number == kLargeNumbers[j] && large[j] < 0) large[j] = static_cast<int>(n);
    const bool with_large = large[0] >= 0 && large[1] >= 0 && large[2] >= 0 &&
                            lines[large[0]].epoch == lines[large[1]].epoch && lines[large[0]].epoch == lines[large[2]].epoch;
    if (with_large) {
        const double epoch = lines[large[0]].epoch;
        const int at = static_cast<int>(std::lround(epoch - start));
        double own[3];
        double initial[18];
        for (int j = 0; j < 3; ++j) {
            own[j] = kGaussGm * kLargeMass[j];
            barycentric_state(planets, lines[large[j]], initial + 6 * j);
        }
        for (int direction : {1, -1}) {
            double s[18];
            std::memcpy(s, initial, sizeof s);
            for (int k = at; k >= 0 && k < nodes; k += direction) {
                if (k != at &&
                    integrate_bodies(planets, 3, own, s, start + k - direction, start + k, kTolerance) != 0) {
                    std::fprintf(stderr, "porla_kit_asteroid_epoch: the large asteroids fail at JD %.1f\n", start + k);
                    return 1;
                }
                for (int j = 0; j < 3; ++j) std::memcpy(field.node_state(k, 10 + j), s + 6 * j, 6 * sizeof(double));
            }
        }
        const int t = static_cast<int>(std::lround(target - start));
        for (int j = 0; j < 3; ++j) {
            heliocentric_ecliptic(field, target, field.node_state(t, 10 + j), lines[large[j]].out);
            lines[large[j]].done = true;
        }
    }
    const TabulatedBodies& pull = with_large ? field : planets;
    // (134340) Pluto is one of the field's bodies: its place is DE405's.
    const int at_target = static_cast<int>(std::lround(target - start));
    for (Line& l : lines)
        if (l.usable && l.text.compare(0, 5, "D4340") == 0) {
            heliocentric_ecliptic(planets, target, planets.node_state(at_target, 9), l.out);
            l.done = true;
        }

    std::atomic<size_t> next{0};
    std::atomic<long> worst_steps{0};
    auto work = [&] {
        for (size_t n = next++; n < lines.size(); n = next++) {
            Line& l = lines[n];
            if (!l.usable || l.done) continue;
            double s[6];
            barycentric_state(pull, l, s);
            IntegrationCounts counts;
            if (integrate_bodies(pull, 1, nullptr, s, l.epoch, target, kTolerance, &counts) != 0) continue;
            heliocentric_ecliptic(pull, target, s, l.out);
            l.done = true;
            long seen = worst_steps.load();
            while (counts.steps > seen && !worst_steps.compare_exchange_weak(seen, counts.steps)) {
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) pool.emplace_back(work);
    for (auto& t : pool) t.join();

    const std::string packed = packed_epoch_of(epoch_day);
    long moved = 0, kept = 0;
    std::string out_text;
    for (Line& l : lines) {
        EllipseElements el{};
        if (l.done && state_ellipse(l.out, kGaussGm, &el) == 0) {
            char head[128];
            std::snprintf(head, sizeof head, "%.20s%s %9.5f  %9.5f  %9.5f  %9.5f  %9.7f %11.8f %11.7f", l.text.c_str(),
                          packed.c_str(), el.mean_anomaly * kRadToDeg, el.peri * kRadToDeg, el.node * kRadToDeg,
                          el.i * kRadToDeg, el.e, 0.9856076686014251 / std::pow(el.a, 1.5), el.a);
            out_text += head + l.text.substr(103) + "\n";
            ++moved;
        } else {
            out_text += l.text + "\n";
            ++kept;
        }
    }
    const std::string scratch = std::string(argv[4]) + ".new";
    FILE* out = std::fopen(scratch.c_str(), "wb");
    bool written = out && std::fwrite(out_text.data(), 1, out_text.size(), out) == out_text.size();
    if (out) written = std::fclose(out) == 0 && written;
    if (!written || std::rename(scratch.c_str(), argv[4]) != 0) {
        std::remove(scratch.c_str());
        std::fprintf(stderr, "porla_kit_asteroid_epoch: cannot write %s\n", argv[4]);
        return 1;
    }
    std::printf("porla_kit_asteroid_epoch: %ld asteroids integrated to JD %.1f%s, %ld kept as they were; "
                "at most %ld steps an orbit\n",
                moved, target, with_large ? " (Ceres, Pallas and Vesta pulling)" : "", kept, worst_steps.load());
    return 0;
}
