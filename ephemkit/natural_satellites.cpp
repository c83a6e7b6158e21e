// The planetary satellites that no series theory of the library covers: precessing Kepler
// ellipses around their planets, from the orbit list "vsop\nat_sats.dat" that the data kit
// writes (tools/kit-natural-satellites.py states the sources and the layout). Each orbit lies
// in the plane of a pole given in ICRF right ascension and declination, its node counted from
// that plane's ascending node on the ICRF equator; angles in the list are degrees, times TDB
// Julian dates, lengths km. A satellite may have several orbits of different epochs (the kit
// writes Nereid's osculating ellipse every 120 days): the one whose epoch is nearest the time
// asked is used. The results are planet-centred, geometric, rectangular, of the equator and
// equinox of J2000 (ICRF).
//
// Module state: the loaded orbits, replaced by each load; one thread only.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/satellite_ellipse.h"
#include "ephemkit/constants.h"

namespace {

constexpr int kTritonNumber = 801;

using SatelliteOrbit = SatelliteEllipse;

std::vector<SatelliteOrbit> orbits;

// The eccentric anomaly of mean anomaly m (radians) and eccentricity e < 1 by Newton's
// method from a start that converges for every e below 1.
double eccentric_anomaly(double m, double e) {
    m = std::remainder(m, 2.0 * kPi);
    double x = e < 0.8 ? m + e * std::sin(m) : (m < 0.0 ? -kPi : kPi);
    for (int k = 0; k < 50; ++k) {
        const double dx = (x - e * std::sin(x) - m) / (1.0 - e * std::cos(x));
        x -= dx;
        if (std::fabs(dx) < 1e-13) break;
    }
    return x;
}

// One line of the list into o; false for a comment or a line that does not hold an orbit.
bool parse_orbit(const std::string& line, SatelliteOrbit* o) {
    if (line.empty() || line[0] == '#') return false;
    const char* p = line.c_str();
    char* end = nullptr;
    o->number = static_cast<int>(std::strtol(p, &end, 10));
    if (end == p) return false;
    double* fields[] = {&o->epoch,       &o->a,          &o->e,          &o->i,
                        &o->node,        &o->arg_pericentre, &o->mean_anomaly, &o->n,
                        &o->pericentre_rate, &o->node_rate, &o->pole_ra, &o->pole_dec};
    for (double* f : fields) {
        p = end;
        *f = std::strtod(p, &end);
        if (end == p || !std::isfinite(*f)) return false;
    }
    return o->a > 0.0 && o->e >= 0.0 && o->e < 1.0;
}

// The orbit of the satellite whose epoch is nearest td, or null.
const SatelliteOrbit* find_orbit(int number, double td) {
    const SatelliteOrbit* best = nullptr;
    for (const SatelliteOrbit& o : orbits)
        if (o.number == number && (!best || std::fabs(o.epoch - td) < std::fabs(best->epoch - td)))
            best = &o;
    return best;
}

} // namespace

int load_natural_satellite_orbits(const char* text, size_t size) {
    orbits.clear();
    if (!text) return -1;
    size_t start = 0;
    while (start < size) {
        size_t stop = start;
        while (stop < size && text[stop] != '\n') ++stop;
        std::string line(text + start, stop - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        SatelliteOrbit o;
        if (parse_orbit(line, &o)) orbits.push_back(o);
        start = stop + 1;
    }
    return orbits.empty() ? -1 : static_cast<int>(orbits.size());
}

void satellite_ellipse_position(const SatelliteEllipse& o, double td, double out[3]) {
    const double dt = td - o.epoch;
    const double m = (o.mean_anomaly + o.n * dt) * kDegToRad;
    const double w = (o.arg_pericentre + o.pericentre_rate * dt) * kDegToRad;
    const double node = (o.node + o.node_rate * dt) * kDegToRad;
    const double ecc = eccentric_anomaly(m, o.e);
    // In the orbit plane, x towards the pericentre; then the argument of pericentre, the
    // inclination and the node carry it into the reference plane (x towards the plane's
    // ascending node on the ICRF equator, z along the pole).
    const double px = o.a * (std::cos(ecc) - o.e);
    const double py = o.a * std::sqrt(1.0 - o.e * o.e) * std::sin(ecc);
    const double xw = px * std::cos(w) - py * std::sin(w), yw = px * std::sin(w) + py * std::cos(w);
    const double ci = std::cos(o.i * kDegToRad), si = std::sin(o.i * kDegToRad);
    const double yi = yw * ci, zi = yw * si;
    const double xp = xw * std::cos(node) - yi * std::sin(node);
    const double yp = xw * std::sin(node) + yi * std::cos(node);
    const double ra = o.pole_ra * kDegToRad, dec = o.pole_dec * kDegToRad;
    const double ax[3] = {-std::sin(ra), std::cos(ra), 0.0}; // the plane's ascending node
    const double az[3] = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra),
                          std::sin(dec)};
    double ay[3];
    cross_product(ay, az, ax);
    for (int k = 0; k < 3; ++k) out[k] = xp * ax[k] + yp * ay[k] + zi * az[k];
}

int natural_satellite_position(double td, int number, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    if (!std::isfinite(td)) return -1;
    const SatelliteOrbit* o = find_orbit(number, td);
    if (!o) return -1;
    satellite_ellipse_position(*o, td, out);
    return 0;
}

int neptune_moon_position(double td, double out[3]) {
    const int status = natural_satellite_position(td, kTritonNumber, out);
    for (int k = 0; k < 3; ++k) out[k] /= kAuKm;
    return status;
}
