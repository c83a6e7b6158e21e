// Element lines, osculating-element tables, the equinox change of elements, validity windows,
// positions and magnitudes of small bodies, and the process's current small body.
#include "solar/orbit_elements.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr double kEclipticJ2000 = 0.4090928022830742;

constexpr double kCentreFactors[kCentreCount] = {
    1.0, 1.660136795271931e-07, 2.447838339664545e-06, 3.003489596331057e-06,
    3.227151445053866e-07, 0.0009547919384243268, 0.0002858859806661309, 4.366244043351564e-05,
    5.151389020466116e-05, 7.396449704142013e-09, 3.694329146778668e-08, 4.490975818209241e-08,
    2.4116434568397772e-08, 7.450605801618823e-08, 5.409481675129456e-08,
};

OrbitElements current_elements{};
BodyState current_state{};
char current_name[48];
// The current small body is put in afresh by the layer that needs it.
const KeptState kept_state("current small body", KeptState::Memory, [] {
    current_elements = OrbitElements{};
    current_state = BodyState{};
    current_name[0] = 0;
});

// The Julian date of a calendar date (day with fraction), Julian calendar before 1583.
double calendar_jd(double day, int month, long year) {
    return day_number_from_date(0, month, year, year < 1583 ? 1 : 0) + day - 0.5;
}

// A table name that stays inside its folder: no separators, no "..", not empty.
bool safe_table_name(const char* name) {
    return name[0] && !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

} // namespace

double centre_mass_factor(int centre) {
    return centre >= 0 && centre < kCentreCount ? kCentreFactors[centre] : 0.0;
}

// Reads an osculating-element table for jd: out[0..5] e, q, i (deg), node (deg), argument of
// perihelion (deg), time of perihelion (JD), out[6..11] the other six values, out[12] the
// record's JD. Returns the centre body number of the header, or -1 when the table has no
// centre line or no record (out is then not written).
static int read_horizons_elements(double jd, double out[13], FILE* file) {
    char line[128];
    double step = 0.0;
    int centre = -1;
    bool data = false, have = false;
    double record[13];
    while (std::fgets(line, sizeof line, file)) {
        if (!data) {
            if (std::strncmp(line, "Step-size      ", 15) == 0 && std::strlen(line) > 17)
                step = std::atof(line + 17) * 0.0006944444444444445;
            else if (std::strncmp(line, "Center body name:", 17) == 0) {
                const char* open = std::strchr(line, '(');
                if (open) centre = std::atoi(open + 1);
            } else if (std::strncmp(line, "$$SOE", 5) == 0) {
                if (centre < 0) return -1;
                data = true;
            }
            continue;
        }
        if (std::strncmp(line, "$$EOE", 5) == 0) break;
        record[12] = std::atof(line);
        int got = 0;
        for (int l = 0; l < 4; ++l) {
            char row[128];
            if (!std::fgets(row, sizeof row, file)) break;
            const size_t n = std::strlen(row);
            for (int c = 0; c < 3; ++c) {
                const size_t col = 4 + 26 * c;
                record[3 * l + c] = col < n ? std::atof(row + col) : 0.0;
            }
            ++got;
        }
        if (got < 4) break;
        std::memcpy(out, record, sizeof record);
        have = true;
        if (record[12] + step / 2 > jd) break;
    }
    return have ? centre : -1;
}

void b1950_to_j2000_elements(OrbitElements* e) {
    const double i0 = e->inclination, node0 = e->ascending_node, w0 = e->arg_perihelion;
    const double w_big = node0 + 0.09073202483985779;
    const double s_j = std::sin(0.00011378953311057351), c_j = 0.9999999935;
    const double f = std::sin(i0) * c_j + std::cos(i0) * s_j * std::cos(w_big);
    e->arg_perihelion = w0 + std::atan2(s_j * std::sin(w_big), f);
    e->ascending_node = std::atan2(std::sin(i0) * std::sin(w_big), std::cos(i0) * s_j + std::sin(i0) * std::cos(w_big) * c_j) -
                        0.07854011095132257;
    e->inclination = std::atan2(std::sqrt(std::pow(s_j * std::sin(w_big), 2) + f * f),
                                std::cos(i0) * c_j - std::sin(i0) * std::cos(w_big) * s_j);
}

namespace {

constexpr long kEarliestYear = -2000, kLatestYear = 6000;

// Whether elements (AU, radians, days) can be an orbit: a perihelion distance above zero and
// finite, an eccentricity from 0 to 100 (hyperbolic comets reach a few), an inclination of 0
// to 180 degrees, finite angles, times and magnitude law.
bool plausible_orbit(const OrbitElements& e) {
    const double finite[] = {e.arg_perihelion, e.ascending_node, e.perihelion_time, e.epoch, e.abs_mag, e.slope};
    for (double v : finite)
        if (!std::isfinite(v)) return false;
    return std::isfinite(e.perihelion_distance) && e.perihelion_distance > 0 && e.perihelion_distance < 1e6 &&
           std::isfinite(e.eccentricity) && e.eccentricity >= 0 && e.eccentricity <= 100 &&
           e.inclination >= 0 && e.inclination <= kPi + 1e-12;
}

} // namespace

int parse_comet_line(const char* line, OrbitElements* e, double jd) {
    const size_t length = std::strlen(line);
    int centre = 0;
    if (length > 42) {
        const char* c = std::strstr(line + 42, "Center: ");
        if (c) centre = std::atoi(c + 8);
    }
    std::memset(e, 0, sizeof *e);
    if (centre < 0 || centre >= kCentreCount) return -1;
    e->centre = centre;
    if (length > 152) e->kind = line[152] == 'A' ? 1 : line[152] == 'P' ? 2 : 0;
    const double gm = kGaussGm * kCentreFactors[centre];
    if (length > 42 && line[42] == '@') {
        if (length > 140) std::sscanf(line + 140, "%lf %lf", &e->abs_mag, &e->slope);
        char name[64] = "";
        if (length > 43) std::sscanf(line + 43, "%63s", name);
        if (!safe_table_name(name)) return -1;
        FILE* table = open_cached(name, "rb");
        if (!table) return -1;
        double r[13] = {};
        const int found = read_horizons_elements(jd, r, table);
        std::fclose(table);
        if (found < 0) return -1;
        e->eccentricity = r[0];
        e->perihelion_distance = r[1];
        e->inclination = r[2] * kDegToRad;
        e->ascending_node = r[3] * kDegToRad;
        e->arg_perihelion = r[4] * kDegToRad;
        e->perihelion_time = r[5];
        e->epoch = r[12];
        if (!plausible_orbit(*e)) return -1;
        complete_orbit_elements(e, gm);
        return 0;
    }
    double day = 0.0;
    int month = 0;
    long year = 0;
    if (length > 42) std::sscanf(line + 42, "%lf %d %ld", &day, &month, &year);
    double mean_anomaly = 0.0;
    bool has_mean_anomaly = false;
    for (size_t c = 60; c < 72 && c < length; ++c)
        if (line[c] == '.') has_mean_anomaly = true;
    if (has_mean_anomaly) mean_anomaly = std::atof(line + 60);
    double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (length > 72)
        std::sscanf(line + 72, "%lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // A perihelion date within the planetary theories' span (years -2000 to 6000).
    if (month < 1 || month > 12 || !(day >= 0 && day < 32) || year < kEarliestYear || year > kLatestYear)
        return -1;
    e->perihelion_time = e->epoch = calendar_jd(day, month, year);
    e->perihelion_distance = v[0];
    e->eccentricity = v[1];
    e->inclination = v[2] * kDegToRad;
    e->arg_perihelion = v[3] * kDegToRad;
    e->ascending_node = v[4] * kDegToRad;
    e->abs_mag = v[6];
    e->slope = v[7];
    // A line whose date is the time of perihelion may give its osculation epoch after the
    // window column: the kit writes one for every near-parabolic and open orbit.
    if (!has_mean_anomaly && length > kValidityColumn) {
        if (const char* at = std::strstr(line + kValidityColumn, "Epoch: ")) {
            int y = 0, m = 0;
            double d = 0.0;
            if (std::sscanf(at + 7, "%d%d%lf", &y, &m, &d) == 3 && m >= 1 && m <= 12 && d >= 0 && d < 32 &&
                y >= kEarliestYear && y <= kLatestYear)
                e->epoch = calendar_jd(d, m, y);
        }
    }
    if (!plausible_orbit(*e)) return -1;
    if (v[5] > 1949.9 && v[5] < 1950.1) b1950_to_j2000_elements(e);
    complete_orbit_elements(e, gm);
    if (mean_anomaly > 180.0) mean_anomaly -= 360.0;
    e->perihelion_time -= e->days_per_radian * 2.0 * kPi * mean_anomaly / 360.0;
    return 0;
}

double elements_age_years(const OrbitElements& e, double jd) {
    if (e.epoch == 0 || std::fabs(jd - e.epoch) <= kApproximateElementsDays) return 0.0;
    return (jd - e.epoch) / 365.25;
}

int validity_window(const char* line, double* from, double* to) {
    double bounds[2] = {-1e20, 1e20};
    *from = bounds[0];
    *to = bounds[1];
    if (std::strlen(line) <= kValidityColumn) return 1;
    const char* range = std::strstr(line + kValidityColumn, "Range: ");
    if (!range) return 1;
    const char* p = range + 6;
    for (int k = 0; k < 2; ++k) {
        while (*p == ' ') ++p;
        int y = 0, m = 0, used = 0;
        double d = 0.0;
        if (std::sscanf(p, "%d%d%lf%n", &y, &m, &d, &used) < 3) return 0;
        p += used;
        bounds[k] = calendar_jd(d, m, y);
        if (*p == '*') {
            bounds[k] = k == 0 ? -1e20 : 1e20;
            ++p;
        }
    }
    *from = bounds[0];
    *to = bounds[1];
    return 1;
}

int in_validity_range(const char* line, double jd) {
    double from = 0.0, to = 0.0;
    if (!validity_window(line, &from, &to)) return 0;
    return from < jd && jd <= to ? 1 : 0;
}

// Adds the body table's heliocentric equatorial position of `centre` to v; nothing for 0.
static void add_centre_body_position(double v[3], int centre) {
    if (centre == 0) return;
    const BodyState* b = body_state(centre);
    if (!b) return;
    for (int k = 0; k < 3; ++k) v[k] += b->position[k];
}

// The J2000 equatorial vector of the orbit's place p (orbit_position's) into state's position,
// its distance from the Sun into radius. The turn about the x axis by the obliquity is
// rotate_about_axis's, with the cosine and sine of the constant angle worked out once.
static void equatorial_from_orbit(const OrbitElements* e, const double p[4], BodyState* state) {
    static const double c = std::cos(kEclipticJ2000), s = std::sin(kEclipticJ2000);
    double distance = p[3];
    double v[3] = {p[0], p[1], p[2]};
    if (e->centre != 3) {
        const double a = v[1], b = v[2];
        v[1] = a * c - b * s;
        v[2] = a * s + b * c;
    }
    if (e->centre != 0) {
        add_centre_body_position(v, e->centre);
        distance = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    state->radius = distance;
    std::memcpy(state->position, v, sizeof v);
}

int orbit_equatorial_position(const OrbitElements* e, double jd, BodyState* state) {
    double p[4];
    orbit_position(e, jd, p);
    equatorial_from_orbit(e, p, state);
    state->longitude = std::atan2(p[1], p[0]);
    state->latitude = p[3] > 0.0 ? std::asin(p[2] / p[3]) : 0.0;
    return 0;
}

int orbit_equatorial_vector(const OrbitElements* e, double jd, BodyState* state) {
    double p[4];
    orbit_position(e, jd, p);
    equatorial_from_orbit(e, p, state);
    return 0;
}

// Polar pair of a unit vector: longitude = minus atan2(y, x) (0 at the poles), latitude asin z.
static void unit_vector_to_polar(double polar[2], const double v[3]) {
    polar[0] = (v[0] == 0.0 && v[1] == 0.0) ? 0.0 : -std::atan2(v[1], v[0]);
    polar[1] = arc_sine(v[2]);
}

void rotate_polar_about_x(double out[2], const double in[2], double angle) {
    // The vector of the true longitude: the pair holds minus the longitude, and the way back
    // (unit_vector_to_polar) gives minus the longitude again.
    double v[3];
    unit_vector_from_angles(-in[0], in[1], v);
    rotate_about_axis(v, angle, 0);
    unit_vector_to_polar(out, v);
}

double minor_body_magnitude(const OrbitElements* e, const BodyState* state) {
    const BodyState* sun = body_state(0);
    return minor_body_magnitude_at(e, state->radius, state->distance, sun ? sun->distance : 0.0);
}

double minor_body_magnitude_at(const OrbitElements* e, double r, double delta, double big_r) {
    if ((e->abs_mag == 0.0 && e->slope == 0.0) || e->abs_mag == 99.0) return 99.0;
    if (!(r > 0.0) || !(delta > 0.0)) return 99.0;
    if (e->kind == 0) return e->abs_mag + 5.0 * std::log10(delta) + 2.5 * e->slope * std::log10(r);
    double phi1 = 1.0, phi2 = 1.0;
    if (big_r != 0.0) {
        const double b = arc_cosine((r * r + delta * delta - big_r * big_r) / (2.0 * r * delta));
        const double t = std::tan(b / 2.0);
        phi1 = std::exp(-3.33 * std::pow(t, 0.63));
        phi2 = std::exp(-1.87 * std::pow(t, 1.22));
    }
    const double g = e->slope;
    return e->abs_mag + 5.0 * std::log10(r * delta) - 2.5 * std::log10((1.0 - g) * phi1 + g * phi2);
}

OrbitElements& current_orbit_elements() {
    return current_elements;
}
BodyState& current_orbit_state() {
    return current_state;
}
char* current_orbit_name_buffer() {
    return current_name;
}
void set_current_orbit_name(const char* name) {
    std::snprintf(current_name, sizeof current_name, "%s", name ? name : "");
}

double current_orbit_magnitude() {
    return minor_body_magnitude(&current_elements, &current_state);
}
const char* current_orbit_name() {
    return current_name[0] ? current_name : nullptr;
}
int current_orbit_centre() {
    return current_elements.centre;
}

// Two light-time passes of e at td (TT) seen from home + observer into state.
static void small_body_place(const OrbitElements* e, double td, const double home[3], const double observer[3],
                      BodyState* state) {
    orbit_equatorial_position(e, td, state);
    observer_relative_position(state, home, observer);
    orbit_equatorial_position(e, td - kLightTimeAuDays * state->distance, state);
    observer_relative_position(state, home, observer);
    state->pass = 2;
}

const double* prepare_small_body_places(ChartState* chart, double jd, double observer[3]) {
    double sun[2];
    apparent_body_position(chart, 0, jd, sun); // the Sun, the home body and its primary
    observer_position(chart, jd, observer);
    const BodyState* home = body_state(chart->observer_body);
    static const double origin[3] = {0.0, 0.0, 0.0};
    return home ? home->position : origin;
}

int small_body_apparent_place(ChartState* chart, const OrbitElements* e, double jd, BodyState* state) {
    double observer[3];
    const double* home = prepare_small_body_places(chart, jd, observer);
    if (e->centre != 0) compute_body_position(chart, e->centre, jd, 2);
    small_body_place(e, jd + delta_t(jd) / 86400.0, home, observer, state);
    state->computed_jd = jd;
    return 0;
}

int current_small_body_position(ChartState* chart, double jd, double out[2]) {
    if (!chart || !(current_elements.days_per_radian > 0.0)) return -1;
    small_body_apparent_place(chart, &current_elements, jd, &current_state);
    out[0] = current_state.ra;
    out[1] = current_state.dec;
    return 0;
}
