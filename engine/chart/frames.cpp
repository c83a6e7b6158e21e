// Frames, epochs, apparent place, altitude and azimuth, the visible horizon and the
// lunation number of a chart.
//
// Conventions: engine positions are (RA, dec) with RA = minus the right ascension (minus
// the longitude in other frames); every astronomical rotation below works on true
// right-handed vectors, so each routine negates the first element going in and coming out.
// Matrices act on column vectors; their rows are the target frame's axes.
#include "engine/chart/frames.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/chart/projection.h"
#include "engine/chart/projection_trig.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

namespace {

constexpr int kEarth = 3;

// Radii in metres of the bodies 0..9 (Sun, Mercury .. Pluto) for the dip of the horizon.
constexpr double kBodyRadius[10] = {695992000, 2439000,  6051000,  6378140,  3393000,
                                    71492000,  60268000, 25559000, 24764000, 1195000};

void unit_vector(double lon, double lat, double v[3]) {
    const double c = std::cos(lat);
    v[0] = c * std::cos(lon);
    v[1] = c * std::sin(lon);
    v[2] = std::sin(lat);
}

void vector_to_polar(const double v[3], double* lon, double* lat) {
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    *lon = (r == 0.0) ? 0.0 : std::atan2(v[1], v[0]);
    *lat = std::atan2(v[2], r);
}

// True (longitude, latitude) turned about the x axis by angle: the frame change from
// equatorial to ecliptic for a positive obliquity, and back for a negative one.
void rotate_polar_about_x(double out[2], const double in[2], double angle) {
    double v[3];
    unit_vector(in[0], in[1], v);
    const double c = std::cos(angle), s = std::sin(angle);
    const double w[3] = {v[0], c * v[1] + s * v[2], c * v[2] - s * v[1]};
    vector_to_polar(w, &out[0], &out[1]);
}

void normalise(double v[3]) {
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (r > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= r;
}

int no_earth_vector(const ChartState*, double, double[3]) {
    return -1;
}
EarthVectorSource g_earth_vector_source = no_earth_vector;

bool g_user_horizon_read = false;
double g_user_horizon = 0.0;

int g_nut_test = -1; // -1 not read yet; the key is read once per process
// The configuration keys read once are read again from the next start's configuration.
const KeptState kept_state("frame keys", KeptState::Memory, [] {
    g_user_horizon_read = false;
    g_user_horizon = 0.0;
    g_nut_test = -1;
});

// Until the remarks output of the information texts lands: the NUT_TEST lines go to the
// standard error stream.
void nut_test_note_until_remarks_lands(const char* line) {
    std::fputs(line, stderr);
}

bool nut_test_on() {
    if (g_nut_test < 0) {
        const char* v = get_config("NUT_TEST");
        g_nut_test = (v && *v) ? 1 : 0;
    }
    return g_nut_test == 1;
}

// Precession from J2000, nutation and obliquity of one date, kept while the date stays the
// same (a chart converts all its stars for one date), with what the apparent place of each
// star then needs: the nutation as one matrix and the aberration as one vector.
struct DateModels {
    double jd = 0.0;
    bool valid = false;
    double precession[3][3];
    double dpsi, deps, e0;
    // Right-handed vectors of the mean equator of date to the true equator of date: to the
    // mean ecliptic (about x by e0), along it by dpsi (about z), back to the equator by the
    // true obliquity e0 + deps; the same three turns as apparent_from_mean's.
    double nutation[3][3];
    // The Earth's velocity over c (the aberration constant k times its unit direction, with
    // the orbit's eccentricity terms) in that true equator: annual_aberration's (dL cos B, dB)
    // are this vector's components along the star's longitude and latitude directions.
    double aberration[3];
};

// m = a b for 3x3 matrices.
void multiply(const double a[3][3], const double b[3][3], double m[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// Turn of right-handed vectors about x by angle (equatorial to ecliptic for +obliquity),
// as rotate_polar_about_x turns positions.
void x_turn(double angle, double m[3][3]) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double r[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
}

// The apparent-place parts of a date: with the nutation (dpsi, deps arcseconds) and mean
// obliquity e0 (radians) of jd, annual_aberration's Sun and orbit of jd.
void prepare_apparent_models(DateModels& d, double jd) {
    double to_ecliptic[3][3], along[3][3], to_equator[3][3], partial[3][3];
    x_turn(d.e0, to_ecliptic);
    const double c = std::cos(d.dpsi * kArcsecToRad), s = std::sin(d.dpsi * kArcsecToRad);
    const double z[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) along[i][j] = z[i][j];
    x_turn(-(d.e0 + d.deps * kArcsecToRad), to_equator);
    multiply(along, to_ecliptic, partial);
    multiply(to_equator, partial, d.nutation);
    // annual_aberration's quantities: dL cos B = k (e cos(w - L) - cos(S - L)) and
    // dB = -k sin B (sin(S - L) - e sin(w - L)) are the components of
    // k (sin S - e sin w, e cos w - cos S, 0) along the longitude and latitude directions.
    const double t = (jd - kJ2000) / 365.25;
    const double tau = t / 1000;
    const double w = (103.434 + 0.0071953 * t + 4.6e-8 * t * t) * kDegToRad;
    const double e = 0.016708617 - 4.2037e-7 * t - 1.236e-11 * t * t;
    const double sun = 4.895063113589793 + 6283.31966747 * tau + 0.00052919 * tau * tau +
                       0.03341656 * std::cos(4.6692568 + 6283.07585 * tau) +
                       0.00034894 * std::cos(4.6261 + 12566.1517 * tau) +
                       0.00206059 * tau * std::cos(2.678235 + 6283.07585 * tau);
    const double k = 0.00009936508497454117;
    const double ecl[3] = {k * (std::sin(sun) - e * std::sin(w)), k * (e * std::cos(w) - std::cos(sun)), 0.0};
    for (int i = 0; i < 3; ++i)
        d.aberration[i] = to_equator[i][0] * ecl[0] + to_equator[i][1] * ecl[1] + to_equator[i][2] * ecl[2];
}

const DateModels& date_models(double jd) {
    thread_local DateModels models;
    if (!models.valid || models.jd != jd) {
        const double years = (jd - kJ2000) / 365.25;
        precession_matrix(models.precession, 2000.0, 2000 + years);
        nutation(years / 100, &models.dpsi, &models.deps);
        models.e0 = mean_obliquity(years / 100);
        prepare_apparent_models(models, jd);
        models.jd = jd;
        models.valid = true;
    }
    return models;
}

// Engine pair of the right-handed vector v (not necessarily of unit length), as the
// projection's matrix turns give it: minus the longitude, the latitude.
void engine_pair_of(const double v[3], double out[2]) {
    const double r = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (r == 0.0) [[unlikely]] {
        out[0] = 0.0;
        out[1] = projection_trig::fast_atan2(v[2], r);
        return;
    }
    double lon, lat;
    projection_trig::fast_atan2_pair(v[1], v[0], v[2], r, &lon, &lat);
    out[0] = -lon;
    out[1] = lat;
}

// The apparent place of the mean place of date w (right-handed unit vector): the nutation
// matrix, then the aberration step p = u + a - (u.a) u (the velocity's part across the line
// of sight, first order as annual_aberration's shifts are). Engine pair out, its first
// element kept next to near (the mean place's).
void apparent_of_vector(const DateModels& d, const double w[3], double near, double apparent[2]) {
    const double(*n)[3] = d.nutation;
    const double u[3] = {n[0][0] * w[0] + n[0][1] * w[1] + n[0][2] * w[2],
                         n[1][0] * w[0] + n[1][1] * w[1] + n[1][2] * w[2],
                         n[2][0] * w[0] + n[2][1] * w[1] + n[2][2] * w[2]};
    const double* a = d.aberration;
    const double along = u[0] * a[0] + u[1] * a[1] + u[2] * a[2];
    const double p[3] = {u[0] + a[0] - along * u[0], u[1] + a[1] - along * u[1], u[2] + a[2] - along * u[2]};
    engine_pair_of(p, apparent);
    apparent[0] = angle_next_to(apparent[0], near);
}

// Right-handed unit vector of an engine pair.
void vector_of_engine_pair(const double in[2], double v[3]) {
    double sb, cb, sl, cl;
    projection_trig::fast_sincos_pair(in[1], -in[0], &sb, &cb, &sl, &cl);
    v[0] = cb * cl;
    v[1] = cb * sl;
    v[2] = sb;
}

bool on_earth(const ChartState* chart) {
    return !chart || chart->observer_body == kEarth;
}

} // namespace

double besselian_to_julian_year(double y) {
    return 1950 + (y - 1950) * 0.9999786414784394 - 0.00020944558521560574;
}

double chart_epoch_year(const ChartState* chart) {
    switch (chart->epoch_letter) {
    case 'A':
    case 'a':
    case 'D':
    case 'd':
        return 2000 + (chart->chart_jd - kJ2000) / 365.25;
    case 'B':
    case 'b':
        return besselian_to_julian_year(chart->epoch);
    default: // 'J', 'j' and anything else: a Julian epoch year
        return chart->epoch;
    }
}

void ecliptic_matrix(double m[3][3], double jd) {
    const double years = (jd - kJ2000) / 365.25;
    const double e = mean_obliquity(years / 100);
    precession_matrix(m, 2000.0, 2000 + years);
    rotate_vector_pair(m[1], m[2], -e);
}

// Horizon matrix of an observer on an artificial satellite, from the observer vector of the
// Earth (the Earth's position as seen from the satellite).
static void satellite_horizon_matrix(const double earth_vector[3], double m[3][3]) {
    for (int i = 0; i < 3; ++i)
        m[2][i] = earth_vector[i];
    const double z[3] = {0, 0, 1};
    cross_product(m[0], z, m[2]);
    cross_product(m[1], m[0], m[2]);
    normalise(m[0]);
    normalise(m[1]);
    normalise(m[2]);
    invert_rotation_matrix(m);
    for (int i = 0; i < 3; ++i)
        m[i][1] = -m[i][1];
}

void set_earth_vector_source(EarthVectorSource source) {
    g_earth_vector_source = source ? source : no_earth_vector;
}

// Rows of the observer's frame before the final inversion: north, west, zenith in J2000
// equatorial terms; inverted with the middle column negated the matrix takes horizon
// vectors (azimuth from north through east) to equatorial ones.
void horizon_matrix(const ChartState* chart, double jd, double m[3][3]) {
    double earth[3];
    if (chart->site_text[0] == 's' && g_earth_vector_source(chart, jd, earth) == 0) {
        satellite_horizon_matrix(earth, m);
        return;
    }
    body_orientation_matrix(chart->observer_body, 0, jd, m);
    rotate_vector_pair(m[0], m[1], chart->site_longitude);
    rotate_vector_pair(m[0], m[2], kHalfPi - chart->site_latitude);
    rotate_vector_pair(m[0], m[1], kPi);
    invert_rotation_matrix(m);
    for (int i = 0; i < 3; ++i)
        m[i][1] = -m[i][1];
}

int convert_frame(const ChartState* chart, double out[2], const double in[2], int type) {
    if (type == 0 || type < -5 || type > 5) return -1;
    double m[3][3];
    double r[2];
    const double lib[2] = {-in[0], in[1]}; // the library's longitude of an engine pair
    switch (type) {
    case 1:
    case -1:
        r[0] = in[0];
        r[1] = in[1];
        break;
    case 2:
    case -2:
        horizon_matrix(chart, chart->chart_jd, m);
        transform_by_matrix(m, r, lib, type == 2 ? 1 : 0);
        r[0] = -r[0];
        break;
    case 3:
        ecliptic_matrix(m, kJ2000 + (chart_epoch_year(chart) - 2000) * 365.25);
        transform_by_matrix(m, r, lib, 0);
        break;
    case -3:
        ecliptic_matrix(m, kJ2000 + (chart_epoch_year(chart) - 2000) * 365.25);
        transform_by_matrix(m, r, in, 1);
        r[0] = -r[0];
        break;
    case 4: // galactic, plain longitude out
        equatorial_to_frame(lib[0], lib[1], &r[1], &r[0]);
        break;
    case -4: // plain galactic longitude in
        frame_to_equatorial(in[1], in[0], &r[0], &r[1]);
        r[0] = -r[0];
        break;
    case 5: // supergalactic
        equatorial_to_second_frame(lib[0], lib[1], &r[1], &r[0]);
        break;
    default: // -5
        second_frame_to_equatorial(in[1], in[0], &r[0], &r[1]);
        r[0] = -r[0];
        break;
    }
    out[0] = angle_next_to(r[0], kPi);
    out[1] = r[1];
    return 0;
}

double annual_aberration(double jd, const double ecl[2], double out[2]) {
    const double t = (jd - kJ2000) / 365.25;
    const double tau = t / 1000;
    const double w = (103.434 + 0.0071953 * t + 4.6e-8 * t * t) * kDegToRad;
    const double e = 0.016708617 - 4.2037e-7 * t - 1.236e-11 * t * t;
    const double s = 4.895063113589793 + 6283.31966747 * tau + 0.00052919 * tau * tau +
                     0.03341656 * std::cos(4.6692568 + 6283.07585 * tau) +
                     0.00034894 * std::cos(4.6261 + 12566.1517 * tau) +
                     0.00206059 * tau * std::cos(2.678235 + 6283.07585 * tau);
    const double k = 0.00009936508497454117;
    const double l = ecl[0], b = ecl[1];
    out[0] = k * (e * std::cos(w - l) - std::cos(s - l)) / std::cos(b);
    out[1] = -k * std::sin(b) * (std::sin(s - l) - e * std::sin(w - l));
    return 1 - k * std::sin(s - l) * std::cos(b);
}

// Engine pairs in and out. The ecliptic steps run on the true right ascension (the negated
// first element), so nutation and aberration move the star as the standard models do.
void apparent_from_mean(double apparent[2], const double mean[2], double dpsi, double deps,
                        double e0, double jd) {
    const double eq[2] = {-mean[0], mean[1]};
    double ecl[2];
    rotate_polar_about_x(ecl, eq, e0);
    ecl[0] += dpsi * kArcsecToRad;
    double d[2];
    annual_aberration(jd, ecl, d);
    if (nut_test_on()) {
        char line[128];
        std::snprintf(line, sizeof line, "Aberration: %.3lf %.3lf\n", d[0] * kRadToArcsec,
                      d[1] * kRadToArcsec);
        nut_test_note_until_remarks_lands(line);
        std::snprintf(line, sizeof line, "Nutation: %.3lf %.3lf\n", dpsi, deps);
        nut_test_note_until_remarks_lands(line);
    }
    const double moved[2] = {ecl[0] + d[0], ecl[1] + d[1]};
    double r[2];
    rotate_polar_about_x(r, moved, -(e0 + deps * kArcsecToRad));
    apparent[0] = angle_next_to(-r[0], mean[0]);
    apparent[1] = r[1];
}

// Engine pairs in and out. The ecliptic steps run on the true right ascension (the negated
// first element), so nutation and aberration move the star as the standard models do.
//
// Per star: the J2000 vector, one turn by the precession (the mean place, as convert_by_matrix
// gives it), one by the nutation and the aberration step; the date's parts are prepared once.
// The step-by-step chain of apparent_from_mean (which the NUT_TEST notes report) applies the
// aberration as additive shifts of longitude and latitude; the vector step differs from it
// by their second order, under 1 mas times the tangent of the ecliptic latitude.
void apparent_place(const ChartState* chart, double apparent[2], double mean[2],
                    const double j2000[2], double jd) {
    const DateModels& models = date_models(jd);
    const bool wanted = apparent && on_earth(chart);
    if (!wanted || nut_test_on()) {
        if (j2000) convert_by_matrix(models.precession, mean, j2000, 0);
        if (wanted) apparent_from_mean(apparent, mean, models.dpsi, models.deps, models.e0, jd);
        return;
    }
    double w[3];
    if (j2000) {
        double v[3];
        vector_of_engine_pair(j2000, v);
        const double(*m)[3] = models.precession;
        for (int i = 0; i < 3; ++i) w[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        engine_pair_of(w, mean);
    } else {
        vector_of_engine_pair(mean, w);
    }
    apparent_of_vector(models, w, mean[0], apparent);
}

void mean_from_apparent(const ChartState* chart, double out[2], const double apparent[2],
                        double jd) {
    double as_mean[2] = {apparent[0], apparent[1]};
    double p[2] = {apparent[0], apparent[1]};
    apparent_place(chart, p, as_mean, nullptr, jd);
    p[0] = angle_next_to(p[0], apparent[0]);
    out[0] = 2 * apparent[0] - p[0];
    out[1] = 2 * apparent[1] - p[1];
}

// h: the hour angle negated (positive east of the meridian, as equatorial_to_altaz gives
// it); dec, lat: radians. alt: altitude; az: azimuth from the south, positive through the
// west, in -pi..pi (pi - A west of the meridian, A - pi east of it, A from the north).
void hour_angle_to_altaz(double h, double dec, double* alt, double* az, double lat) {
    const double cl = std::cos(lat), sl = std::sin(lat);
    *alt = std::asin(
        std::fmax(-1.0, std::fmin(1.0, std::cos(h) * std::cos(dec) * cl + sl * std::sin(dec))));
    if (cl < 0.00001) {
        *az = h;
        return;
    }
    const double c = (std::sin(dec) - std::sin(*alt) * sl) / (std::cos(*alt) * cl);
    const double a = std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
    *az = std::sin(h) < 0 ? kPi - a : a - kPi;
}

// Engine pair of date in (minus the right ascension, declination); (azimuth, altitude) out,
// the azimuth from the south, positive through the west, as the library's
// equatorial_to_horizon gives it. The hour angle that goes out is the true one negated:
// h = RA - local sidereal time, with the local sidereal time = sidereal angle minus the
// site longitude (west positive), so h is positive east of the meridian.
void equatorial_to_altaz(const double pos[2], double out[2], const ChartState* chart, double jd,
                         double* hour_angle) {
    const double h = wrap_angle(-pos[0] - (sidereal_angle(jd) - chart->site_longitude));
    hour_angle_to_altaz(h, pos[1], &out[1], &out[0], chart->site_latitude);
    if (hour_angle) *hour_angle = h;
}

void reset_user_horizon_cache() {
    g_user_horizon_read = false;
}

double horizon_altitude(const ChartState* chart) {
    if (!g_user_horizon_read) {
        const char* v = get_config("USER_HORIZON");
        g_user_horizon = (v && *v) ? std::atof(v) : 0.0;
        g_user_horizon_read = true;
    }
    if (g_user_horizon != 0.0) return g_user_horizon * kDegToRad;
    double r =
        on_earth(chart) ? -2.7990909865076783 * chart->pressure / (chart->temperature + 273) : 0.0;
    const double h = chart->site_height;
    const int body = chart->observer_body;
    if (h > 0 && body >= 0 && body < 10) {
        const double radius = kBodyRadius[body];
        if (h > radius) r = 0;
        r -= std::atan(std::sqrt(h * (h + 2 * radius)) / radius);
    }
    return r;
}

double lunation_number(double jd) {
    return (jd - 2451550.09765) * 0.0338631919931529;
}

int centre_in_frame(const ChartState* chart, double out[2], int mode) {
    if (!chart || mode < 0 || mode > 5) return -1;
    const double centre[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    if (mode == 0) {
        out[0] = centre[0];
        out[1] = centre[1];
        return 0;
    }
    convert_frame(chart, out, centre, mode);
    return 0;
}

int set_centre_from_frame(ChartState* chart, const double position[2], int frame) {
    double centre[2] = {position[0], position[1]};
    const int status = convert_frame(chart, centre, position, -frame);
    chart->projection.centre_ra = centre[0];
    chart->projection.centre_dec = centre[1];
    return status;
}
