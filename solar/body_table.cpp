// The body table (see body_table.h): one body from its best source with light time, the
// observer's place, observer-relative directions, the apparent position of one body, the
// whole table for a redraw, the field test and the body that fills the view.
//
// Inside a computation a body is held as spherical values (longitude, latitude, radius) of
// the ecliptic of date (of J2000 for the J2000-referred sources -9, -10 and -11) relative to
// its primary; the final step turns them into the heliocentric J2000 equatorial vector.
#include "solar/body_table.h"

#include <cmath>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/heap.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "platform/paths.h"
#include "solar/comet_layer.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_sources.h"
#include "solar/satellite_tables.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr double kEclipticJ2000 = 0.4090928040284035; // obliquity of J2000 (radians)
constexpr double kElpObliquity = 84381.4086 * kPi / 648000.0;  // radians
constexpr double kElpEquatorOffset = -0.0466 * kPi / 648000.0; // radians, about the pole
constexpr double kKmToAu = 6.6845871226705985e-9;
constexpr double kCloseSatelliteAu = 0.004007977608441132;
constexpr double kFieldPad = 0.03508771929824561; // radians added to every field margin
constexpr int kTritonBody = 30;

struct CircularOrbit {
    int body;
    double radius_km;
};
constexpr CircularOrbit kCircularOrbits[] = {{23, 191200}, {24, 266000}, {25, 435800},
                                             {26, 582600}, {27, 129800}, {31, 19405},
                                             {108, 64700}, {109, 49400}};

bool light_time_on() {
    const char* v = get_config("USE_LIGHT_TIME");
    return !v || !v[0]; // any value of the key turns the pass-2 correction off
}

// Sources whose values are of the ecliptic of J2000; a satellite without a source keeps the
// (extrapolated or zero) table vector, which is of J2000 too.
bool j2000_referred(int source, int body) {
    return source == kSourceNaturalSatellite || source == kSourceSatelliteTable ||
           source == kSourcePluto || (source == 0 && body >= 11);
}

// A J2000 equatorial vector to spherical values of the ecliptic of date (precession matrix m
// from date to J2000, mean obliquity of date e0).
void equatorial_j2000_to_ecliptic_of_date(const double v[3], const double m[3][3], double e0,
                                          BodyState* b) {
    double w[3];
    matrix_times_vector(m, v, w);
    rotate_about_axis(w, -e0, 0);
    b->radius = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    b->longitude = std::atan2(w[1], w[0]);
    b->latitude = b->radius > 0.0 ? arc_sine(w[2] / b->radius) : 0.0;
}

// A planet-centred vector (ecliptic) to spherical values.
void vector_to_spherical(const double v[3], BodyState* b) {
    b->radius = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (b->radius > 0.0) {
        b->longitude = std::atan2(v[1], v[0]);
        b->latitude = std::asin(v[2] / b->radius);
    } else {
        b->longitude = b->latitude = 0.0;
    }
}

// Bodies whose satellite table was looked for and not found: the search (several opens on
// every data root) is not repeated for every computation.
bool table_missing[kBodyTableSize];

// Satellite table of a code (or of its JPL-style number); status as read_satellite_table,
// -999 when no file was found.
int satellite_from_table(int body, int code, double td, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    if (table_missing[body]) return -999;
    FILE* f = open_satellite_table(code);
    if (!f) {
        const int id = jpl_satellite_id(code);
        if (id != 0) f = open_satellite_table(id);
    }
    if (!f) {
        table_missing[body] = true;
        debug_log("Satell %d, JPL ID %d, status %d\n", body, code, -999);
        return -999;
    }
    const int status = read_satellite_table(code, td, 32, out, f);
    std::fclose(f);
    return status;
}

// The view offset advanced to jd under the chart's motion (the motion step's formula, without
// moving the chart).
void advanced_view_offset(const ChartState* chart, double jd, double out[3]) {
    const double dt = jd - chart->motion_jd;
    for (int k = 0; k < 3; ++k)
        out[k] = chart->view_offset[k] + dt * chart->view_velocity[k] +
                 dt * dt / 2 * chart->view_acceleration[k];
}

bool is_zero(const double v[3]) {
    return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0;
}

// The site on the surface of the observer body (or its centre, or the orbit position),
// relative to the body's centre, without the view offset.
void site_offset(ChartState* chart, double jd, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    double orbit[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (observer_on_orbit(chart, jd, orbit) == 0 && !is_zero(orbit)) {
        std::memcpy(out, orbit, 3 * sizeof(double));
        return;
    }
    if (chart->geocentric) return;
    const int body = chart->observer_body;
    const double r = body_equatorial_radius_m(body);
    if (r <= 0.0) return;
    const double h = chart->site_height, b = 1.0 - body_flattening(body);
    const double phi = chart->site_latitude;
    const double u = std::cos(phi) > 0.0 ? std::atan(b * std::tan(phi)) : phi;
    const double rho_cos = (std::cos(u) + h / r * std::cos(phi)) * r / kAuMetres;
    const double rho_sin = (b * std::sin(u) + h / r * std::sin(phi)) * r / kAuMetres;
    double m[3][3];
    body_orientation_matrix(body, 0, jd, m);
    rotate_vector_pair(m[0], m[1], chart->site_longitude); // row 0 towards the site's meridian
    for (int k = 0; k < 3; ++k) out[k] = rho_cos * m[0][k] + rho_sin * m[2][k];
}

// The sources of the planets 1..8.
void planet_position(int body, int pass, bool high, double obs_td, double td, double t, const double m[3][3],
                     double e0, int truncation, BodyState* b) {
    double v[3];
    int source;
    if (jpl_body_position(body, td, obs_td, v, &source)) {
        equatorial_j2000_to_ecliptic_of_date(v, m, e0, b);
        b->source = source;
        return;
    }
    if (high && pass == 2) {
        double lbr[3];
        if (vsop_full_evaluate(full_series(), body, lbr, t) == 0) {
            // VSOP87's dynamical ecliptic of date to FK5.
            const double arcsec = kArcsecToRad;
            const double lp = lbr[0] - (1.397 * t + 0.00031 * t * t) * kPi / 180.0;
            b->longitude = lbr[0] + (-0.09033 + 0.03916 * (std::cos(lp) + std::sin(lp)) *
                                                    std::tan(lbr[1])) * arcsec;
            b->latitude = lbr[1] + 0.03916 * (std::cos(lp) - std::sin(lp)) * arcsec;
            b->radius = lbr[2];
            b->source = kSourceFullSeries;
            return;
        }
    }
    const void* block = series_block();
    b->longitude = vsop_coordinate(block, body, 0, t, truncation);
    b->latitude = vsop_coordinate(block, body, 1, t, truncation);
    b->radius = vsop_coordinate(block, body, 2, t, truncation);
    b->source = kSourceTruncatedSeries;
}

void pluto_body(double obs_td, double td, double t, const double m[3][3], double e0, int truncation,
                BodyState* b) {
    double v[3];
    int source;
    if (jpl_body_position(9, td, obs_td, v, &source)) {
        equatorial_j2000_to_ecliptic_of_date(v, m, e0, b);
        b->source = source;
        return;
    }
    // Outside the series' fit the barycentric orbit carries Pluto on, marked as not exact.
    b->not_exact = pluto_position_extended(series_block(), v, t, truncation) == 1 ? 1 : 0;
    b->longitude = v[0];
    b->latitude = v[1];
    b->radius = v[2];
    b->source = kSourcePluto;
}

void moon_body(ChartState* chart, int pass, bool high, double obs_td, double td, double t, const double m[3][3], double e0,
               BodyState* b) {
    double v[3];
    int source;
    if (jpl_body_position(kMoonBody, td, obs_td, v, &source)) {
        // The Moon from the Sun made geocentric against the Earth's table position.
        const BodyState* earth = body_state(3);
        for (int k = 0; k < 3; ++k) v[k] -= earth->position[k];
        equatorial_j2000_to_ecliptic_of_date(v, m, e0, b);
        b->source = source;
        return;
    }
    size_t size;
    const void* elp = high && pass == 2 ? full_moon_block(&size) : nullptr;
    if (elp && elp82_moon_position(elp, size, t, v) == 0) {
        // ELP/MPP02's ecliptic of J2000 to DE405's equator: its own obliquity and an offset
        // of its origin along the equator, as a rotation fitted to DE405 over 1960-2060
        // gives them (the IAU obliquity alone leaves the Moon 0.05" off).
        rotate_about_axis(v, kElpObliquity, 0);
        rotate_about_axis(v, kElpEquatorOffset, 2);
        equatorial_j2000_to_ecliptic_of_date(v, m, e0, b);
        b->radius *= kKmToAu;
        b->source = kSourceElp;
    } else {
        const void* block = series_block();
        double work[kMoonWorkSize], lon, dist;
        moon_series_evaluate(block, t, work);
        const double lat = moon_series_latitude(block, work, 0);
        moon_series_longitude_distance(block, work, &lon, &dist, 0);
        b->longitude = lon * kPi / 180.0;
        b->latitude = lat * kPi / 180.0;
        b->radius = dist * kKmToAu;
        b->source = kSourceShortLunar;
    }
    if (chart->observer_body == 3) {
        // The chart adds the annual aberration of the stars to every body; a geocentric
        // series Moon shares the Earth's motion, so it is taken out here beforehand.
        double ecl[2] = {b->longitude, b->latitude}, d[2];
        const double factor = annual_aberration(td, ecl, d);
        b->longitude -= d[0];
        b->latitude -= d[1];
        b->radius *= factor;
    }
}

// The Galilean positions last computed (Jupiter radii) and their time.
struct GalileanCache {
    double td = -1.0;
    double moons[4][3];
};
GalileanCache galilean;

void satellite_body(int body, double td, const double m[3][3], double e0, BodyState* b) {
    const int code = body_satellite_code(body);
    double v[3] = {0.0, 0.0, 0.0};
    // A sampled table (JPL's ephemeris of the satellite, as the kit samples it) serves first
    // inside its span; outside it the theories and orbits below, the table extrapolated only
    // where none of them gives a place.
    double table[3] = {0.0, 0.0, 0.0};
    const int status = code > 0 ? satellite_from_table(body, code, td, table) : -999;
    if (status == kTableOk) {
        rotate_about_axis(table, -kEclipticJ2000, 0); // J2000 equator -> J2000 ecliptic
        b->source = kSourceSatelliteTable;
        vector_to_spherical(table, b);
        return;
    }
    if (body >= 11 && body <= 14) {
        if (td != galilean.td) {
            galilean_moons(td, galilean.moons);
            galilean.td = td;
        }
        for (int k = 0; k < 3; ++k) v[k] = galilean.moons[body - 11][k] * 0.0004773506311964917;
        b->source = kSourceGalilean;
        vector_to_spherical(v, b);
        return;
    }
    if (body >= 15 && body <= 22 && saturn_moon_position(td, v, body - 15) == 0) {
        b->source = kSourceSaturnMoons;
        vector_to_spherical(v, b);
        return;
    }
    // Triton: J2000 equatorial (AU) to the ecliptic of date, as the circular orbits below.
    if (body == kTritonBody && natural_satellite_orbits_ready() &&
        neptune_moon_position(td, v) == 0) {
        double w[3];
        matrix_times_vector(m, v, w);
        rotate_about_axis(w, -e0, 0);
        b->source = kSourceCircularOrbit;
        vector_to_spherical(w, b);
        return;
    }
    // The kit's orbit list (J2000 equatorial km), except for the five major satellites of
    // Uranus, which keep their tables and circular orbits; then the sampled table outside
    // its span, then the circular orbits.
    const bool uranian_major = code >= 7001 && code <= 7005;
    if (code > 0 && code <= 10000 && !uranian_major && natural_satellite_orbits_ready() &&
        natural_satellite_position(td, jpl_satellite_id(code), v) == 0) {
        for (double& x : v) x *= kKmToAu;
        rotate_about_axis(v, -kEclipticJ2000, 0); // J2000 equator -> J2000 ecliptic
        b->source = kSourceNaturalSatellite;
        vector_to_spherical(v, b);
        return;
    }
    std::memcpy(v, table, sizeof v);
    if (status != kTableOk && status != kTableExtrapolated && status != -999) {
        v[0] = v[1] = v[2] = 0.0;
        debug_log("Satell %d, JPL ID %d, status %d\n", body, code, status);
    }
    b->not_exact = status != kTableOk ? 1 : 0;
    if (status == kTableOk) b->source = kSourceSatelliteTable;
    rotate_about_axis(v, -kEclipticJ2000, 0); // J2000 equator -> J2000 ecliptic
    if (b->source == 0) {
        for (const CircularOrbit& c : kCircularOrbits) {
            if (c.body != body) continue;
            double o[3][3];
            body_orientation_matrix(body, 0, td, o);
            for (int k = 0; k < 3; ++k) v[k] = -(c.radius_km / kAuKm) * o[0][k];
            double w[3];
            matrix_times_vector(m, v, w);
            rotate_about_axis(w, -e0, 0);
            std::memcpy(v, w, sizeof w);
            b->source = kSourceCircularOrbit;
            b->not_exact = 0;
            break;
        }
    }
    vector_to_spherical(v, b);
}

// Pass 2 again from the distance the last pass gave, until the light time moves less than
// 1e-9 day (three more passes at most): one pass from the pass-1 distance leaves Mercury up
// to 0.004" off. used is the distance the pass-2 computation took; home and observer as
// observer_relative_position takes them.
void converge_light_time(ChartState* chart, int body, double jd, double used, const double home[3],
                         const double observer[3]) {
    BodyState* b = body_state(body);
    if (!light_time_on() || body == chart->observer_body) return;
    for (int i = 0; i < 3 && std::fabs(b->distance - used) * kLightTimeAuDays >= 1e-9; ++i) {
        used = b->distance;
        b->pass = 1;
        compute_body_position(chart, body, jd, 2);
        observer_relative_position(b, home, observer);
    }
}

} // namespace

unsigned long body_record_size() {
    return sizeof(BodyState);
}

BodyState* body_state(int n) {
    if (n < 0 || n >= kBodyTableSize || !engine_state.body_table) return nullptr;
    return static_cast<BodyState*>(engine_state.body_table) + n;
}

int compute_body_position(ChartState* chart, int body, double jd, int pass) {
    BodyState* b = body_state(body);
    if (!b || !chart) return 0;
    b->number = body;
    if (b->computed_jd == jd && b->pass >= pass) return 0;
    b->computed_jd = jd;
    b->pass = pass;
    const double td = jd + delta_t(jd) / 86400.0;
    const double t0 = (td - kJ2000) / kDaysPerJulianCentury;
    double m[3][3]; // rows: the J2000 axes in the equator of date; v_J2000 = m v_date
    precession_matrix(m, 2000.0 + 100.0 * t0, 2000.0);
    const double e0 = mean_obliquity(t0, 0);
    const int primary = body_primary(body);
    double ctd = td;
    if (pass == 1 && primary > 0) {
        ctd = td - body_state(primary)->distance * kLightTimeAuDays;
    } else if (pass == 2 && light_time_on()) {
        ctd = td - b->distance * kLightTimeAuDays;
    }
    const double t = (ctd - kJ2000) / kDaysPerJulianCentury;
    b->position[0] = b->position[1] = b->position[2] = 0.0;
    b->ra = b->dec = 0.0;
    b->source = 0;
    b->not_exact = 0;
    const bool high = (chart->planet_bits & 1) != 0;
    int truncation = pass == 1 ? (body == 9 ? 1000 : 1000000) : 0;
    if (body == 0) {
        b->longitude = b->latitude = b->radius = 0.0;
        b->source = kSourceSun;
        // Where the JPL files know the Sun's own motion, pass 2 takes the Sun where its light
        // left it (a few km from the centre, 0.01" at most); so the Sun keeps its pass.
        double v[3];
        int de;
        if (pass == 2 && ctd != td && jpl_body_position(kJplSun, ctd, td, v, &de))
            std::memcpy(b->position, v, sizeof v);
        return 0;
    }
    if (body >= 1 && body <= 8) {
        if (high) truncation = 0;
        planet_position(body, pass, high, td, ctd, t, m, e0, truncation, b);
    } else if (body == 9) {
        pluto_body(td, ctd, t, m, e0, truncation, b);
    } else if (body == kMoonBody) {
        moon_body(chart, pass, high, td, ctd, t, m, e0, b);
    } else {
        satellite_body(body, ctd, m, e0, b);
        if (primary >= 4 && primary <= 9 && b->radius < kCloseSatelliteAu) b->pass = 2;
    }

    // Final position: spherical -> vector, to the J2000 equator, plus the primary.
    double v[3], w[3];
    unit_vector_from_angles(b->longitude, b->latitude, v);
    for (double& x : v) x *= b->radius;
    if (j2000_referred(b->source, body)) {
        rotate_about_axis(v, kEclipticJ2000, 0);
        std::memcpy(w, v, sizeof v);
    } else {
        rotate_about_axis(v, e0, 0);
        rotate_by_matrix(m, v, w);
    }
    if (primary > 0) {
        const BodyState* p = body_state(primary);
        for (int k = 0; k < 3; ++k) w[k] += p->position[k];
        b->radius = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (p->pass < b->pass) b->pass = p->pass;
    }
    std::memcpy(b->position, w, sizeof w);
    return 0;
}

int observer_position(ChartState* chart, double jd, double out[3]) {
    site_offset(chart, jd, out);
    double view[3];
    advanced_view_offset(chart, jd, view);
    for (int k = 0; k < 3; ++k) out[k] += view[k];
    return 0;
}

void observer_relative_position(BodyState* r, const double home[3], const double observer[3]) {
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        r->observer_vector[k] = r->position[k] - (home[k] + observer[k]);
        d2 += r->observer_vector[k] * r->observer_vector[k];
    }
    r->distance = std::sqrt(d2);
    if (r->distance > 0.0) {
        r->ra = -std::atan2(r->observer_vector[1], r->observer_vector[0]);
        r->dec = std::asin(r->observer_vector[2] / r->distance);
    } else {
        r->ra = r->dec = 0.0;
    }
}

int apparent_body_position(ChartState* chart, int body, double jd, double out[2]) {
    out[0] = out[1] = 0.0;
    BodyState* target = body_state(body);
    const int home = chart ? chart->observer_body : -1;
    BodyState* home_state = body_state(home);
    if (!target || !home_state) return 0;
    double observer[3];
    observer_position(chart, jd, observer);
    series_block();
    // The observer body (and a planet it circles) is where the observer stands at jd: no
    // light time for the site's own distance from its centre, as the redraw table has it.
    for (int n : {body_primary(home), home}) {
        BodyState* s = body_state(n);
        if (n <= 0 || (s->computed_jd == jd && s->pass >= 2)) continue;
        compute_body_position(chart, n, jd, 1);
        s->distance = 0.0;
        compute_body_position(chart, n, jd, 2);
    }
    const int list[5] = {0, body_primary(home), body_primary(body), home, body};
    double used = 0.0; // the distance the target's pass 2 takes its light time from
    for (int pass = 1; pass <= 2; ++pass) {
        if (pass == 2) used = target->distance;
        for (int i = 0; i < 5; ++i)
            if (i == 0 || list[i] > 0) compute_body_position(chart, list[i], jd, pass);
        for (int i = 0; i < 5; ++i)
            if (i == 0 || list[i] > 0)
                observer_relative_position(body_state(list[i]), home_state->position, observer);
    }
    converge_light_time(chart, body, jd, used, home_state->position, observer);
    out[0] = target->ra;
    out[1] = target->dec;
    return 0;
}

int body_in_field(const double ra_dec[2], const Projection* p, double margin) {
    const double ra = ra_dec[0], dec = ra_dec[1];
    if (dec - margin > p->box_dec_max || dec + margin < p->box_dec_min) return 0;
    // A disc that reaches a pole spans every right ascension; otherwise its half-width in
    // right ascension grows as 1 / cos(dec).
    if (std::fabs(dec) + margin >= kPi / 2) return 1;
    const double ra_margin = std::asin(std::min(1.0, std::sin(margin) / std::cos(dec)));
    for (double shift : {-kTwoPi, 0.0, kTwoPi}) {
        const double a = ra + shift;
        if (a + ra_margin >= p->box_ra_min && a - ra_margin <= p->box_ra_max) return 1;
    }
    return 0;
}

int compute_all_bodies(ChartState* chart, double jd) {
    if (!chart || !engine_state.body_table) return 0;
    const int home = chart->observer_body;
    BodyState* home_state = body_state(home);
    if (!home_state) return 0;
    double observer[3];
    observer_position(chart, jd, observer);
    series_block();
    const int home_primary = body_primary(home);
    for (int n : {home_primary, home}) {
        compute_body_position(chart, n, jd, 1);
        body_state(n)->distance = 0.0;
        compute_body_position(chart, n, jd, 2);
    }
    observer_position(chart, jd, observer);
    observer_relative_position(body_state(home_primary), home_state->position, observer);
    observer_relative_position(home_state, home_state->position, observer);

    for (int n = 0; n < kBodyTableSize; ++n) body_state(n)->disc_radius = 0.0;
    home_state->disc_radius = 1.0;
    body_state(home_primary)->disc_radius = 1.0;
    const double scale = std::fabs(chart->projection.scale);
    for (int n = 0; n < kBodyTableSize; ++n) {
        const int primary = body_primary(n);
        BodyState* b = body_state(n);
        if (primary != 0 && body_state(primary)->disc_radius < 1.0) continue;
        if (n != home) compute_body_position(chart, n, jd, 1);
        observer_relative_position(b, home_state->position, observer);
        if (b->distance == 0.0) continue;
        const double extent = satellite_system_extent_km(n <= 9 ? n : primary);
        const double margin = extent / (b->distance * kAuKm) + kFieldPad;
        const double pos[2] = {b->ra, b->dec};
        if (body_in_field(pos, &chart->projection, margin) || margin > 0.5) {
            const double used = b->distance;
            if (n != home) compute_body_position(chart, n, jd, 2);
            observer_relative_position(b, home_state->position, observer);
            converge_light_time(chart, n, jd, used, home_state->position, observer);
            b->disc_radius = scale * arc_sine(body_equatorial_radius_m(n) / (b->distance * kAuMetres));
        }
    }
    return 0;
}

int body_in_view(ChartState* chart) {
    if (!chart) return -1;
    if (chart->found.kind == kKindBody || chart->found.kind == kKindFeature) return chart->found.number;
    if (!engine_state.body_table) return -1;
    const double w = chart->width_px, h = chart->height_px;
    int found = -1, count = 0;
    for (int n = 0; n < kBodyTableSize; ++n) {
        const BodyState* b = body_state(n);
        if (!b->drawn) continue;
        const double r = b->disc_radius;
        if (b->screen_x - r < w && b->screen_x + r > 0.0 && b->screen_y - r < h &&
            b->screen_y + r > 0.0) {
            found = n;
            ++count;
        }
    }
    return count == 1 ? found : -1;
}

FILE* open_satellite_table(int number) {
    char path[40], name[24];
    std::snprintf(name, sizeof name, "%d.b32", number);
    std::snprintf(path, sizeof path, "jsats\\%s", name);
    if (FILE* f = open_path(path, "rb")) return f;
    if (FILE* f = open_cached(name, "rb")) return f;
    return open_cached(path, "rb");
}

double body_observer_distance(ChartState*, int body) {
    const BodyState* b = body_state(body);
    return b ? b->distance : 0.0;
}

void body_heliocentric_position(ChartState*, int body, double out[3]) {
    const BodyState* b = body_state(body);
    for (int k = 0; k < 3; ++k) out[k] = b ? b->position[k] : 0.0;
}

bool observer_heliocentric_position(const ChartState* chart, double out[3]) {
    out[0] = out[1] = out[2] = 0.0;
    if (!chart || !body_state(chart->observer_body)) return false;
    // The computations read the chart and never change it.
    ChartState* c = const_cast<ChartState*>(chart);
    const double jd = chart->chart_jd;
    const int home = chart->observer_body;
    for (int n : {body_primary(home), home}) {
        if (body_state(n)->computed_jd == jd && body_state(n)->pass >= 2) continue;
        compute_body_position(c, n, jd, 1);
        body_state(n)->distance = 0.0;
        compute_body_position(c, n, jd, 2);
    }
    double view[3], site[3];
    advanced_view_offset(chart, jd, view);
    site_offset(c, jd, site);
    const BodyState* b = body_state(home);
    for (int k = 0; k < 3; ++k) out[k] = b->position[k] + site[k] + view[k];
    return true;
}

void forget_body_times() {
    for (int n = 0; n < kBodyTableSize; ++n) {
        if (BodyState* b = body_state(n)) {
            b->computed_jd = 0.0;
            b->pass = 0;
        }
    }
}

void reset_body_sources() {
    reset_jpl_tiers();
    galilean.td = -1.0;
    for (bool& m : table_missing) m = false;
}

namespace {
// The body table itself is allocated again by the next start.
const KeptState kept_state("body table and sources", KeptState::Memory, [] {
    reset_body_sources();
    TRACKED_FREE(engine_state.body_table);
    engine_state.body_table = nullptr;
});
} // namespace
