// Data-kit builder of the Galilean satellite events "vsop\ejevent.dat" from the library's own
// theories: the satellites from galilean_moons, the Earth and Jupiter from the truncated
// planetary series of "vsop\vsop.bin" in the data tree (which only aim the lines of sight, so
// their accuracy hardly matters).
//
// Events, as an observer on the Earth sees them (times are those of the light's arrival):
// a transit while the satellite stands in front of Jupiter's disc, an occultation while it
// stands behind it, a shadow transit while its shadow falls on the disc (the satellite in
// front of the disc as the Sun sees it), an eclipse while it is in Jupiter's shadow (behind
// the disc as the Sun sees it). The disc is the oblate outline of Jupiter (equatorial radius
// 71492 km, flattening 0.06487) across each line of sight; the shadow is taken as a cylinder.
//
// Layout, as the reader (info/jupiter_events.cpp) takes it: 5-byte records in time order, at
// most 109236 of them: an int32 little-endian count of minutes from JD 2451545.0 (TT), then a
// flag byte: bits 0-1 the event (0 transit, 1 shadow transit, 2 eclipse, 3 occultation),
// bit 2 set for a beginning, bits 3-4 the satellite (1 Io, 2 Europa, 3 Ganymede, 0 Callisto).
// The list starts on 2000 January 1 and runs as far as the record limit allows.
//
// usage: porla_kit_galilean DATA_TREE
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kRadiusUnitKm = 0.0004773506311964917 * kAuKm; // galilean_moons' unit
constexpr double kJupiterKm = 71492.0;
constexpr double kFlattening = 0.06487;
constexpr double kStart = 2451544.5; // 2000 January 1.0
constexpr long kMaxRecords = 109236;
constexpr double kStep = 5.0 / 1440.0; // days between samples; shorter events are missed

std::vector<char> series;

std::vector<char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void heliocentric(int body, double td, double out[3]) {
    const double t = (td - kJ2000) / kDaysPerJulianCentury;
    const double l = vsop_coordinate(series.data(), body, 0, t, 0);
    const double b = vsop_coordinate(series.data(), body, 1, t, 0);
    const double r = vsop_coordinate(series.data(), body, 2, t, 0);
    out[0] = r * std::cos(b) * std::cos(l);
    out[1] = r * std::cos(b) * std::sin(l);
    out[2] = r * std::sin(b);
}

double dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void unit(double v[3]) {
    const double n = std::sqrt(dot(v, v));
    for (int k = 0; k < 3; ++k) v[k] /= n;
}

// Where a satellite s (Jupiter radii) stands across the line of sight d (unit, pointing
// away from the viewer) with Jupiter's pole p: *inside when within the disc's outline,
// *behind when farther from the viewer than Jupiter's centre.
void across(const double s[3], const double d[3], const double p[3], bool* inside, bool* behind) {
    const double along = dot(s, d);
    double q[3], n[3];
    for (int k = 0; k < 3; ++k) q[k] = s[k] - along * d[k];
    const double pd = dot(p, d);
    for (int k = 0; k < 3; ++k) n[k] = p[k] - pd * d[k];
    unit(n);
    const double north = dot(q, n);
    const double east2 = dot(q, q) - north * north;
    // The outline's polar semi-axis seen at the tilt of the pole to the line of sight.
    const double polar = std::sqrt(1.0 - (2 * kFlattening - kFlattening * kFlattening) * (1.0 - pd * pd));
    *inside = east2 + (north / polar) * (north / polar) < 1.0;
    *behind = along > 0.0;
}

// The state of the sixteen events at the observed time t: bit 4 i + e set while event e of
// satellite i is going on.
unsigned state(double t) {
    double earth[3], jupiter[3];
    heliocentric(3, t, earth);
    heliocentric(5, t, jupiter);
    double sight[3];
    for (int k = 0; k < 3; ++k) sight[k] = jupiter[k] - earth[k];
    const double tj = t - std::sqrt(dot(sight, sight)) * kLightTimeAuDays;
    heliocentric(5, tj, jupiter);
    for (int k = 0; k < 3; ++k) sight[k] = jupiter[k] - earth[k];
    unit(sight);
    double sun[3] = {jupiter[0], jupiter[1], jupiter[2]}; // the Sun's light, away from the Sun
    unit(sun);
    // Jupiter's pole in the ecliptic and equinox of date.
    const double c = (tj - kJ2000) / kDaysPerJulianCentury;
    double m[3][3], pm[3][3], pole[3];
    body_orientation_matrix(5, 0, tj - delta_t(tj) / 86400.0, pm);
    precession_matrix(m, 2000.0, 2000.0 + 100.0 * c);
    rotate_by_matrix(m, pm[2], pole);
    rotate_about_axis(pole, -mean_obliquity(c), 0);
    double moons[4][3];
    galilean_moons(tj, moons);
    unsigned bits = 0;
    for (int i = 0; i < 4; ++i) {
        double s[3];
        for (int k = 0; k < 3; ++k) s[k] = moons[i][k] * kRadiusUnitKm / kJupiterKm;
        bool in_view, behind_view, in_sun, behind_sun;
        across(s, sight, pole, &in_view, &behind_view);
        across(s, sun, pole, &in_sun, &behind_sun);
        if (in_view && !behind_view) bits |= 1u << (4 * i + 0);
        if (in_sun && !behind_sun) bits |= 1u << (4 * i + 1);
        if (in_sun && behind_sun) bits |= 1u << (4 * i + 2);
        if (in_view && behind_view) bits |= 1u << (4 * i + 3);
    }
    return bits;
}

struct Event {
    int32_t minutes;
    uint8_t flag;
};

// The events between a and b (a step apart, states sa and sb).
void events_between(double a, double b, unsigned sa, unsigned sb, std::vector<Event>* out) {
    for (unsigned changed = sa ^ sb; changed; changed &= changed - 1) {
        const int bit = __builtin_ctz(changed);
        const unsigned mask = 1u << bit;
        double lo = a, hi = b;
        for (int i = 0; i < 12; ++i) {
            const double mid = (lo + hi) / 2;
            if ((state(mid) & mask) == (sa & mask))
                lo = mid;
            else
                hi = mid;
        }
        const int satellite = bit / 4, kind = bit % 4;
        const bool begins = (sb & mask) != 0;
        const int code = satellite == 3 ? 0 : satellite + 1;
        out->push_back({static_cast<int32_t>(std::lround(((lo + hi) / 2 - kJ2000) * 1440.0)),
                        static_cast<uint8_t>(kind | (begins ? 4 : 0) | (code << 3))});
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: porla_kit_galilean DATA_TREE\n");
        return 2;
    }
    const std::string tree = argv[1];
    series = read_file(tree + "/vsop/vsop.bin");
    if (series.empty() || vsop_coordinate(series.data(), 5, 2, 0.0, 0) == 0.0) {
        std::fprintf(stderr, "porla_kit_galilean: no planetary series in %s/vsop/vsop.bin\n", tree.c_str());
        return 1;
    }
    // About six events a day: the list ends some fifty years on; chunks of a year each.
    const int years = 52;
    std::vector<std::vector<Event>> chunks(years);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int y; (y = next.fetch_add(1)) < years;) {
            const double from = kStart + y * 365.25, to = from + 365.25;
            double a = from;
            unsigned sa = state(a);
            while (a < to) {
                const double b = a + kStep;
                const unsigned sb = state(b);
                if (sb != sa) events_between(a, b, sa, sb, &chunks[y]);
                a = b;
                sa = sb;
            }
        }
    };
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    std::vector<Event> all;
    for (auto& c : chunks) {
        std::stable_sort(c.begin(), c.end(), [](const Event& x, const Event& y) { return x.minutes < y.minutes; });
        all.insert(all.end(), c.begin(), c.end());
    }
    // A chunk's first state is its own start: events are never counted twice, but an event
    // on a chunk's edge falls into one of the two; the list is in time order throughout.
    std::stable_sort(all.begin(), all.end(), [](const Event& x, const Event& y) { return x.minutes < y.minutes; });
    if (static_cast<long>(all.size()) > kMaxRecords) all.resize(kMaxRecords);
    std::string bytes;
    for (const Event& e : all) {
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>(static_cast<uint32_t>(e.minutes) >> (8 * k) & 0xff);
        bytes += static_cast<char>(e.flag);
    }
    const std::string path = tree + "/vsop/ejevent.dat", scratch = path + ".tmp";
    FILE* f = std::fopen(scratch.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = f && std::fclose(f) == 0 && ok;
    if (!ok || std::rename(scratch.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "porla_kit_galilean: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("porla_kit_galilean: %zu events\n", all.size());
    return 0;
}
