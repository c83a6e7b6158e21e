// Data kit: the asteroids' elements brought to one epoch near the kit's build date by
// numerical integration among the Sun, the planets and the three largest asteroids, and
// optionally the shipped element sets along the whole JPL file with their zone files.
//
// usage: porla_kit_asteroid_epoch JPL_FILE EPOCH_DAY IN OUT [SETS]
//   JPL_FILE   the kit's JPL ephemeris (DE405, "jpl_eph/jpl_eph.422"): the Sun, Mercury, Venus,
//              the Earth-Moon barycentre, Mars, Jupiter, Saturn, Uranus, Neptune and Pluto
//   EPOCH_DAY  the epoch day number E of the output (epoch JD E + 0.5, TT)
//   IN, OUT    element lines of the MPC's MPCORB layout (packed epoch at column 20, M, peri,
//              node, incl, e, n, a at 26, 37, 48, 59, 70, 80, 92; J2000 ecliptic, degrees,
//              AU), one a line; OUT gets the same lines with the elements osculating at the
//              epoch and the rest of each line as it was
//   SETS       the data tree's "asteroid" folder, to receive the shipped element sets:
//              asteroid/NNNN/D.ast (epoch day number D, NNNN = D / 1000) at every day number
//              divisible by 50 within E - 1000 .. E + 1000 and by 200 along the JPL file, each
//              an int32 epoch day, the count's low 16 bits and one AsteroidRecord per line of
//              IN, osculating at the set's epoch; asteroid/NNNN/D.lim, the zone word of each
//              line (no header) over the days the zone file serves, D up to the next set's
//              epoch; astnames.dat, the name lines as the MPCORB conversion writes them; astnum,
//              "total leading-numbered window-start window-end 8"
// Each line's osculating heliocentric elements at its own epoch are turned into a state
// (J2000 ecliptic rotated to the ICRF by the obliquity the program uses), made barycentric
// with DE405's Sun and integrated to the epoch in the barycentric ICRF; the state there,
// heliocentric again and rotated back, gives the elements, which the program moves on by
// two-body motion about the Sun (GM = k^2). Ceres, Pallas and Vesta are integrated first,
// pulling one another, and then pull every other asteroid. Relativity and the other
// asteroids' masses are left out (well under an arcsecond in a few years for the main belt).
// (134340) Pluto takes DE405's place. A line that cannot be integrated (its epoch outside
// the JPL file, an unbound result) is written as it was, and counted; in a shipped set it is
// its own elements moved by two-body motion. With sets each orbit is integrated once, from
// its epoch forwards and backwards through the set epochs in turn. Prints the counts and the
// worst step count.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "catalogs/block_file_writer.h"
#include "ephemkit/constants.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/orbit_integration.h"
#include "ephemkit/orbits.h"
#include "engine/core/engine_state.h"
#include "engine/core/text_lines.h"
#include "engine/chart/projection.h"
#include "platform/paths.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_places.h"
#include "solar/orbit_elements.h"
#include "solar/jpl_ephemeris.h"

namespace {

// The obliquity of the program's J2000 ecliptic elements (solar/asteroid_layer.cpp).
constexpr double kEclipticJ2000 = 0.4090928022830742;
// Relative error a step may make in a position or velocity.
constexpr double kTolerance = 1e-12;

// DE405's bodies and masses (ephemkit/orbit_integration.h); the Sun's GM is k^2.
static_assert(kDe405Bodies[0] == kJplSun && kDe405Bodies[3] == kJplEarthMoonBarycentre && kDe405Bodies[9] == kJplPluto);

struct Line {
    std::string text;
    long number = 0;
    double epoch = 0; // JD, TT
    EllipseElements el{};
    bool usable = false;
    bool done = false;
};

// Position and velocity turned about the x axis by angle: +obliquity takes ecliptic axes to
// equatorial ones.
void rotate_state_x(double* state, double angle) {
    rotate_about_axis(state, angle, 0);
    rotate_about_axis(state + 3, angle, 0);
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
    int dd = 0, month = 0;
    long year = 0;
    calendar_date_from_day(day + 1, &dd, &month, &year, 0);
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    char out[8];
    std::snprintf(out, sizeof out, "%c%02ld%c%c", static_cast<char>('A' + year / 100 - 10), year % 100, digits[month],
                  digits[dd]);
    return out;
}

// The record of the binary element sets for osculating elements (J2000 ecliptic, radians,
// AU): angles in 1e-7 degree, the eccentricity in 1e-8, the semi-major axis coded.
AsteroidRecord pack_record(const EllipseElements& el) {
    auto angle = [](double rad) {
        double d = std::fmod(rad * kRadToDeg, 360.0);
        if (d < 0) d += 360.0;
        double v = std::nearbyint(d * 1e7);
        if (v >= 3.6e9) v -= 3.6e9;
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    };
    AsteroidRecord r{};
    r.mean_anomaly_e7 = angle(el.mean_anomaly);
    r.peri_e7 = angle(el.peri);
    r.node_e7 = angle(el.node);
    r.incl_e7 = static_cast<int32_t>(static_cast<uint32_t>(std::nearbyint(el.i * kRadToDeg * 1e7)));
    r.ecc_e8 = static_cast<int32_t>(std::nearbyint(el.e * 1e8));
    r.axis_code = static_cast<int32_t>(encode_semi_major_axis(el.a));
    return r;
}

// A line's own elements moved by two-body motion to jd (TT), as the set of that epoch.
AsteroidRecord two_body_record(const Line& l, double jd) {
    EllipseElements el = l.el;
    el.mean_anomaly += std::sqrt(kGaussGm / (el.a * el.a * el.a)) * (jd - l.epoch);
    return pack_record(el);
}

// Writes a file of the tree through a scratch file renamed over the old one, its folder made.
bool write_file(const std::string& path, const void* data, size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (write_file_atomically(path.c_str(), std::vector<uint8_t>(bytes, bytes + size)) != 0) {
        std::fprintf(stderr, "porla_kit_asteroid_epoch: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The name lines of the element lines (the MPCORB conversion's own, in a scratch working
// folder) with the count of leading numbered asteroids; false when the conversion did not
// keep every line.
bool name_lines(const std::string& element_file, size_t lines, std::string* names, long* leading) {
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(ec) / ("porla_kit_names." + std::to_string(::getpid()));
    std::filesystem::remove_all(folder, ec);
    set_working_folder(folder);
    long count = 0;
    const bool ok = convert_mpcorb(element_file.c_str(), &count, leading, 1000000000L) > 0 &&
                    count == static_cast<long>(lines);
    read_asteroid_name_line(nullptr, nullptr, 0);
    if (ok) {
        FILE* f = std::fopen((folder / "astnames.dat").c_str(), "rb");
        if (f) {
            char block[16384];
            for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) names->append(block, got);
            std::fclose(f);
        }
    }
    std::filesystem::remove_all(folder, ec);
    if (!ok) std::fprintf(stderr, "porla_kit_asteroid_epoch: the MPCORB conversion kept %ld of %zu lines\n", count, lines);
    return ok && names->size() >= lines * kNameLineSize;
}

// Quarter days of the heliocentric Earth (J2000 ecliptic, AU) from the JPL file.
struct EarthGrid {
    double start = 0;
    std::vector<double> xyz;
    const double* at(long g) const { return &xyz[static_cast<size_t>(g) * 3]; }
};
constexpr double kGridStep = 0.25;

// The zone word of one line over the days [from, from + days) (TT day numbers), its places
// two-body from the records the chart takes at each date (record_of(t)): sampled every two
// days, every quarter day when the asteroid comes within 1.5 AU; the extremes widened by the
// largest change between two samples and 0.1 degree (light time, aberration, a site's
// parallax, the change of set); within 0.7 AU the whole sky with magnitude byte 30.
template <class RecordOf>
uint32_t window_zone_word(const EarthGrid& earth, long from, long days, double h, double g, RecordOf record_of) {
    const long g0 = static_cast<long>(std::lround((from - earth.start) / kGridStep));
    const long g1 = g0 + static_cast<long>(std::lround(days / kGridStep));
    // Days past the JPL file (the last set's): the whole sky at any magnitude.
    if (g1 >= static_cast<long>(earth.xyz.size() / 3)) return zone_word_of_extremes(kPi / 2, -kPi / 2, 2 * kPi - 1e-9, 0.0, 0);
    for (long stride : {8L, 1L}) {
        double lon_min = 1e9, lon_max = -1e9, lat_min = 1e9, lat_max = -1e9, d_min = 1e9, m_min = 1e9;
        double step_lon = 0, step_lat = 0, step_mag = 0, prev_lon = 0, prev_lat = 0, prev_mag = 0;
        bool any = false;
        for (long k = g0; k <= g1; k += stride) {
            const double t = earth.start + k * kGridStep;
            const OrbitElements* e = record_of(t);
            if (!e) continue;
            double p[4];
            if (orbit_position(e, t, p) != 0) continue;
            const double* w = earth.at(k);
            const double v[3] = {p[0] - w[0], p[1] - w[1], p[2] - w[2]};
            const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (!(d > 0)) continue;
            double lon = std::atan2(v[1], v[0]);
            const double lat = std::asin(std::clamp(v[2] / d, -1.0, 1.0));
            const double sun = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            OrbitElements withmag = *e;
            withmag.abs_mag = h;
            withmag.slope = g;
            const double m = h < 99.0 ? minor_body_magnitude_at(&withmag, p[3], d, sun) : 99.0;
            if (any) {
                lon = angle_next_to(lon, prev_lon);
                step_lon = std::max(step_lon, std::fabs(lon - prev_lon));
                step_lat = std::max(step_lat, std::fabs(lat - prev_lat));
                step_mag = std::max(step_mag, std::fabs(m - prev_mag));
            }
            prev_lon = lon;
            prev_lat = lat;
            prev_mag = m;
            any = true;
            lon_min = std::min(lon_min, lon);
            lon_max = std::max(lon_max, lon);
            lat_min = std::min(lat_min, lat);
            lat_max = std::max(lat_max, lat);
            d_min = std::min(d_min, d);
            m_min = std::min(m_min, m);
        }
        if (!any) return 0;
        if (stride > 1 && d_min < 1.5) continue;
        if (d_min < 0.7) return zone_word_of_extremes(kPi / 2, -kPi / 2, 2 * kPi - 1e-9, 0.0, 30);
        const double margin = 0.1 * kDegToRad;
        lon_min -= step_lon + margin;
        lon_max += step_lon + margin;
        // A span that the bins could not tell from a narrow one is the whole circle.
        if (lon_max - lon_min >= 2 * kPi - kPi / 16) {
            lon_min = 0.0;
            lon_max = 2 * kPi - 1e-9;
        }
        lat_max = std::min(lat_max + step_lat + margin, kPi / 2);
        lat_min = std::max(lat_min - step_lat - margin, -kPi / 2);
        int byte = 30;
        if (h < 99.0) {
            const double b = std::floor(10.0 * (m_min - step_mag - 0.05));
            byte = b < 0 ? 0 : b > 255 ? 255 : static_cast<int>(b);
        }
        return zone_word_of_extremes(lat_max, lat_min, lon_max, lon_min, byte);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: porla_kit_asteroid_epoch JPL_FILE EPOCH_DAY IN OUT [SETS]\n");
        return 2;
    }
    const long epoch_day = std::atol(argv[2]);
    const double target = epoch_day + 0.5;
    const bool with_sets = argc == 6;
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
        while (read_cut_line(text, std::string::npos, in, LineTail::Returns)) lines.push_back({text});
        std::fclose(in);
    }
    if (!(target > jpl->start_jd + 2 && target < jpl->end_jd - 2)) {
        std::fprintf(stderr, "porla_kit_asteroid_epoch: epoch %ld outside the JPL file\n", epoch_day);
        return 1;
    }
    // The dates the elements are wanted at: the epoch, or every set's epoch. The 200-day sets
    // run from the first after the file's start to the last before its end, the 50-day ones
    // through the window about the epoch.
    const long window_start = epoch_day - 1000, window_end = epoch_day + 1000;
    std::vector<long> set_days;
    if (with_sets) {
        const long first_set = 200 * static_cast<long>(std::ceil((jpl->start_jd + 3 - 0.5) / 200));
        const long last_set = 200 * static_cast<long>(std::floor((jpl->end_jd - 3 - 0.5) / 200));
        if (epoch_day % 200 != 0 || window_start < first_set || window_end > last_set) {
            std::fprintf(stderr, "porla_kit_asteroid_epoch: the sets' window about %ld does not fit the JPL file\n",
                         epoch_day);
            return 1;
        }
        for (long d = first_set; d <= last_set; d += 200) {
            set_days.push_back(d);
            if (d >= window_start && d < window_end)
                for (long k = 50; k < 200; k += 50) set_days.push_back(d + k);
        }
    } else {
        set_days.push_back(epoch_day);
    }
    const size_t sets = set_days.size();
    const size_t at_target = static_cast<size_t>(std::find(set_days.begin(), set_days.end(), epoch_day) - set_days.begin());
    // The span of dates the integrations cross, within the JPL file.
    double first = set_days.front() + 0.5, last = set_days.back() + 0.5;
    for (Line& l : lines) {
        l.usable = parse_line(&l) && l.epoch > jpl->start_jd + 2 && l.epoch < jpl->end_jd - 2;
        if (l.usable) {
            first = std::min(first, l.epoch);
            last = std::max(last, l.epoch);
        }
    }
    // The Earth for the zone files, every quarter day through the last set's window or to the
    // end of the JPL file.
    EarthGrid earth;
    if (with_sets) {
        earth.start = static_cast<double>(set_days.front());
        const double end = std::min(static_cast<double>(set_days.back() + 200), jpl->end_jd - 0.5);
        const long count = static_cast<long>((end - earth.start) / kGridStep) + 1;
        earth.xyz.resize(static_cast<size_t>(count) * 3);
        for (long k = 0; k < count; ++k) {
            double s[6];
            if (jpl_pleph(jpl, earth.start + k * kGridStep, kJplEarth, kJplSun, s, 0) != 0) {
                std::fprintf(stderr, "porla_kit_asteroid_epoch: JPL file fails at JD %.2f\n", earth.start + k * kGridStep);
                return 1;
            }
            rotate_about_axis(s, -kEclipticJ2000, 0);
            std::memcpy(&earth.xyz[static_cast<size_t>(k) * 3], s, 3 * sizeof(double));
        }
    }
    // The field on a grid of whole days at 0h, so that every epoch of a packed date is a node.
    const double start = std::floor(first - 2.5) + 0.5;
    const int nodes = static_cast<int>(std::ceil(last + 2.5 - start)) + 1;
    auto node_of = [&](double jd) { return static_cast<int>(std::lround(jd - start)); };
    std::vector<double> gm;
    for (double ratio : kDe405SunOverBody) gm.push_back(kGaussGm / ratio);
    TabulatedBodies planets(start, 1.0, nodes, gm);
    for (int k = 0; k < nodes; ++k)
        for (int b = 0; b < 10; ++b)
            if (jpl_pleph(jpl, start + k, kDe405Bodies[b], kJplBarycentre, planets.node_state(k, b), 1) != 0) {
                std::fprintf(stderr, "porla_kit_asteroid_epoch: JPL file fails at JD %.1f\n", start + k);
                return 1;
            }
    jpl_close(jpl);

    // Per line and set: the heliocentric J2000 ecliptic state, once integrated there.
    std::vector<double> states(lines.size() * sets * 6, 0.0);
    std::vector<char> reached(lines.size() * sets, 0);
    auto keep = [&](size_t n, size_t s, const TabulatedBodies& f, const double bary[6]) {
        heliocentric_ecliptic(f, set_days[s] + 0.5, bary, &states[(n * sets + s) * 6]);
        reached[n * sets + s] = 1;
    };

    // Ceres, Pallas and Vesta together, from their epoch to every node, into the full field.
    for (double m : kLargeAsteroidMasses) gm.push_back(kGaussGm * m);
    TabulatedBodies field(start, 1.0, nodes, gm);
    for (int k = 0; k < nodes; ++k)
        for (int b = 0; b < 10; ++b) std::memcpy(field.node_state(k, b), planets.node_state(k, b), 6 * sizeof(double));
    int large[3] = {-1, -1, -1};
    for (size_t n = 0; n < lines.size(); ++n)
        for (int j = 0; j < 3; ++j)
            if (lines[n].usable && lines[n].number == kLargeAsteroidNumbers[j] && large[j] < 0) large[j] = static_cast<int>(n);
    const bool with_large = large[0] >= 0 && large[1] >= 0 && large[2] >= 0 &&
                            lines[large[0]].epoch == lines[large[1]].epoch && lines[large[0]].epoch == lines[large[2]].epoch;
    if (with_large) {
        const double epoch = lines[large[0]].epoch;
        const int at = node_of(epoch);
        double own[3];
        double initial[18];
        for (int j = 0; j < 3; ++j) {
            own[j] = kGaussGm * kLargeAsteroidMasses[j];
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
        for (int j = 0; j < 3; ++j) {
            for (size_t s = 0; s < sets; ++s)
                keep(static_cast<size_t>(large[j]), s, field, field.node_state(node_of(set_days[s] + 0.5), 10 + j));
            lines[large[j]].done = true;
        }
    }
    const TabulatedBodies& pull = with_large ? field : planets;
    // (134340) Pluto is one of the field's bodies: its place is DE405's.
    for (size_t n = 0; n < lines.size(); ++n)
        if (lines[n].usable && lines[n].text.compare(0, 5, "D4340") == 0) {
            for (size_t s = 0; s < sets; ++s) keep(n, s, planets, planets.node_state(node_of(set_days[s] + 0.5), 9));
            lines[n].done = true;
        }

    // Every other orbit from its epoch forwards through the later set epochs, and backwards
    // through the earlier ones; a failure leaves the rest of that direction to two-body motion.
    std::atomic<size_t> next{0};
    std::atomic<long> worst_steps{0};
    auto work = [&] {
        for (size_t n = next++; n < lines.size(); n = next++) {
            Line& l = lines[n];
            if (!l.usable || l.done) continue;
            double initial[6];
            barycentric_state(pull, l, initial);
            long steps = 0;
            const size_t split = static_cast<size_t>(
                std::lower_bound(set_days.begin(), set_days.end(), l.epoch - 0.5) - set_days.begin());
            for (int direction : {1, -1}) {
                double s[6];
                std::memcpy(s, initial, sizeof s);
                double t = l.epoch;
                for (long k = direction > 0 ? static_cast<long>(split) : static_cast<long>(split) - 1;
                     k >= 0 && k < static_cast<long>(sets); k += direction) {
                    const double to = set_days[static_cast<size_t>(k)] + 0.5;
                    IntegrationCounts counts;
                    if (to != t && integrate_bodies(pull, 1, nullptr, s, t, to, kTolerance, &counts) != 0) break;
                    steps += counts.steps;
                    t = to;
                    keep(n, static_cast<size_t>(k), pull, s);
                }
            }
            l.done = reached[n * sets + at_target] != 0;
            long seen = worst_steps.load();
            while (steps > seen && !worst_steps.compare_exchange_weak(seen, steps)) {
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    {
        std::vector<std::thread> pool;
        for (unsigned k = 0; k < threads; ++k) pool.emplace_back(work);
        for (auto& t : pool) t.join();
    }

    const std::string packed = packed_epoch_of(epoch_day);
    long moved = 0, kept = 0;
    std::string out_text;
    for (size_t n = 0; n < lines.size(); ++n) {
        Line& l = lines[n];
        EllipseElements el{};
        if (l.done && state_ellipse(&states[(n * sets + at_target) * 6], kGaussGm, &el) == 0) {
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
    if (!write_file(argv[4], out_text.data(), out_text.size())) return 1;
    std::printf("porla_kit_asteroid_epoch: %ld asteroids integrated to JD %.1f%s, %ld kept as they were; "
                "at most %ld steps an orbit\n",
                moved, target, with_large ? " (Ceres, Pallas and Vesta pulling)" : "", kept, worst_steps.load());
    if (!with_sets) return 0;

    // The sets' records: the integrated elements, else the line's own moved by two-body motion.
    std::vector<AsteroidRecord> records(lines.size() * sets);
    long two_body = 0, unusable = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const Line& l = lines[n];
        bool counted = false;
        for (size_t s = 0; s < sets; ++s) {
            EllipseElements el{};
            AsteroidRecord& r = records[n * sets + s];
            if (reached[n * sets + s] && state_ellipse(&states[(n * sets + s) * 6], kGaussGm, &el) == 0) {
                r = pack_record(el);
            } else if (l.el.a > 0) {
                r = two_body_record(l, set_days[s] + 0.5);
                if (!counted) ++two_body;
                counted = true;
            } else {
                r = AsteroidRecord{}; // no orbit: the zone file leaves it out
                if (!counted) ++unusable;
                counted = true;
            }
        }
    }
    states.clear();
    states.shrink_to_fit();

    std::string names;
    long leading = 0;
    if (!name_lines(argv[4], lines.size(), &names, &leading)) return 1;

    // The zone words, each date's places from the set the chart takes for it.
    const std::string folder = argv[5];
    engine_state.asteroid_count_3 = window_start;
    engine_state.asteroid_count_4 = window_end;
    std::map<long, size_t> set_index;
    for (size_t s = 0; s < sets; ++s) set_index[set_days[s]] = s;
    std::vector<uint32_t> words(lines.size() * sets, 0u);
    next = 0;
    auto zones = [&] {
        std::vector<OrbitElements> unpacked(sets);
        std::vector<char> unpacked_state(sets, 0); // 0 not yet, 1 usable, -1 not
        for (size_t n = next++; n < lines.size(); n = next++) {
            std::fill(unpacked_state.begin(), unpacked_state.end(), 0);
            double h = 99.0, g = 0.0;
            const std::string raw = names.substr(n * kNameLineSize, kNameLineSize);
            name_file_line_magnitudes(raw.c_str(), &h, &g);
            auto record_of = [&](double t) -> const OrbitElements* {
                const auto it = set_index.find(element_set_epoch(t, 0));
                if (it == set_index.end()) return nullptr;
                const size_t u = it->second;
                if (unpacked_state[u] == 0) {
                    const AsteroidRecord& r = records[n * sets + u];
                    unpacked_state[u] = r.axis_code != 0 && r.ecc_e8 < 99998000 && r.ecc_e8 >= 0 &&
                                                unpack_asteroid_record(&unpacked[u], &r, set_days[u] + 0.5) == 0
                                            ? 1
                                            : -1;
                }
                return unpacked_state[u] > 0 ? &unpacked[u] : nullptr;
            };
            for (size_t s = 0; s < sets; ++s) {
                const AsteroidRecord& own = records[n * sets + s];
                if (own.axis_code == 0 || own.ecc_e8 >= 99998000 || own.ecc_e8 < 0) continue;
                const long days = s + 1 < sets ? set_days[s + 1] - set_days[s] : 200;
                words[n * sets + s] = window_zone_word(earth, set_days[s], days, h, g, record_of);
            }
        }
    };
    {
        std::vector<std::thread> pool;
        for (unsigned k = 0; k < threads; ++k) pool.emplace_back(zones);
        for (auto& t : pool) t.join();
    }

    size_t bytes = 0;
    for (size_t s = 0; s < sets; ++s) {
        const long day = set_days[s];
        char name[64];
        std::snprintf(name, sizeof name, "/asteroid/%ld/%ld", day / 1000, day);
        std::string set(6, '\0');
        const int32_t e = static_cast<int32_t>(day);
        const uint16_t low = static_cast<uint16_t>(lines.size() & 0xFFFF);
        std::memcpy(&set[0], &e, 4);
        std::memcpy(&set[4], &low, 2);
        std::vector<uint32_t> zone(lines.size());
        for (size_t n = 0; n < lines.size(); ++n) {
            set.append(reinterpret_cast<const char*>(&records[n * sets + s]), sizeof(AsteroidRecord));
            zone[n] = words[n * sets + s];
        }
        if (!write_file(folder + name + ".ast", set.data(), set.size()) ||
            !write_file(folder + name + ".lim", zone.data(), zone.size() * 4))
            return 1;
        bytes += set.size() + zone.size() * 4;
    }
    char astnum[96];
    std::snprintf(astnum, sizeof astnum, "%zu %ld %ld %ld 8\n", lines.size(), leading, window_start, window_end);
    if (!write_file(folder + "/astnames.dat", names.data(), names.size()) ||
        !write_file(folder + "/astnum", astnum, std::strlen(astnum)))
        return 1;
    std::printf("porla_kit_asteroid_epoch: %zu element sets JD %.1f-%.1f (every 50 days %ld-%ld), %zu bytes with their "
                "zone files; %ld asteroids moved by two-body motion where not integrated, %ld without an orbit; "
                "%ld leading numbered\n",
                sets, set_days.front() + 0.5, set_days.back() + 0.5, window_start, window_end, bytes, two_body, unusable,
                leading);
    return 0;
}
