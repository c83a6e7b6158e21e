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
#include "ephemkit/ephemkit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kArcsec = 4.84813681109536e-06;
constexpr double kDegree = 0.017453292519943295;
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
// same (a chart converts all its stars for one date).
struct DateModels {
    double jd = 0.0;
    bool valid = false;
    double precession[3][3];
    double dpsi, deps, e0;
};

const DateModels& date_models(double jd) {
    thread_local DateModels models;
    if (!models.valid || models.jd != jd) {
        const double years = (jd - 2451545) / 365.25;
        precession_matrix(models.precession, 2000.0, 2000 + years);
        nutation(years / 100, &models.dpsi, &models.deps);
        models.e0 = mean_obliquity(years / 100);
        models.jd = jd;
        models.valid = true;
    }
    return models;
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
        return 2000 + (chart->chart_jd - 2451545) / 365.25;
    case 'B':
    case 'b':
        return besselian_to_julian_year(chart->epoch);
    default: // 'J', 'j' and anything else: a Julian epoch year
        return chart->epoch;
    }
}

void ecliptic_matrix(double m[3][3], double jd) {
    const double years = (jd - 2451545) / 365.25;
    const double e = mean_obliquity(years / 100);
    precession_matrix(m, 2000.0, 2000 + years);
    rotate_vector_pair(m[1], m[2], -e);
}

void satellite_horizon_matrix(const double earth_vector[3], double m[3][3]) {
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
        ecliptic_matrix(m, 2451545 + (chart_epoch_year(chart) - 2000) * 365.25);
        transform_by_matrix(m, r, lib, 0);
        break;
    case -3:
        ecliptic_matrix(m, 2451545 + (chart_epoch_year(chart) - 2000) * 365.25);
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
    const double t = (jd - 2451545) / 365.25;
    const double tau = t / 1000;
    const double w = (103.434 + 0.0071953 * t + 4.6e-8 * t * t) * kDegree;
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
    ecl[0] += dpsi * kArcsec;
    double d[2];
    annual_aberration(jd, ecl, d);
    if (nut_test_on()) {
        char line[128];
        std::snprintf(line, sizeof line, "Aberration: %.3lf %.3lf\n", d[0] * 206264.80624709636,
                      d[1] * 206264.80624709636);
        nut_test_note_until_remarks_lands(line);
        std::snprintf(line, sizeof line, "Nutation: %.3lf %.3lf\n", dpsi, deps);
        nut_test_note_until_remarks_lands(line);
    }
    const double moved[2] = {ecl[0] + d[0], ecl[1] + d[1]};
    double r[2];
    rotate_polar_about_x(r, moved, -(e0 + deps * kArcsec));
    apparent[0] = angle_next_to(-r[0], mean[0]);
    apparent[1] = r[1];
}

// Engine pairs in and out. The ecliptic steps run on the true right ascension (the negated
// first element), so nutation and aberration move the star as the standard models do.
void apparent_place(const ChartState* chart, double apparent[2], double mean[2],
                    const double j2000[2], double jd) {
    const DateModels& models = date_models(jd);
    if (j2000) convert_by_matrix(models.precession, mean, j2000, 0);
    if (!apparent || !on_earth(chart)) return;
    apparent_from_mean(apparent, mean, models.dpsi, models.deps, models.e0, jd);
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

void j2000_to_altaz(const double j2000[2], double out[2], double mean[2], const ChartState* chart,
                    double jd, double* hour_angle) {
    double app[2];
    apparent_place(nullptr, app, mean, j2000, jd);
    equatorial_to_altaz(app, out, chart, jd, hour_angle);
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
    if (g_user_horizon != 0.0) return g_user_horizon * kDegree;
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
