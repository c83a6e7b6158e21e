// The information text of a body of the body table (see body_remarks.h): the body-state block,
// the apparent diameter, the axis and the central meridians, the Moon's librations, the Red
// Spot's next transit, the Carrington rotation and a satellite table's descriptive text.
#include "info/body_remarks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/config.h"
#include "engine/chart/chart_time.h"
#include "engine/core/almanac_time.h"
#include "ephemkit/ephemkit.h"
#include "info/moon_tables.h"
#include "engine/chart/object_kind.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "info/remarks_texts.h"
#include "info/thousands.h"
#include "solar/body_table.h"
#include "solar/moon_shadow.h"
#include "solar/planet_discs.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kHalfMinute = 0.00034722222222222224; // days
constexpr double kDaysPerDegreeSystemII = 0.0011490686798349937;
constexpr int kSun = 0, kEarth = 3, kJupiter = 5, kSaturn = 6, kMoon = 10;

double year_of(double jd) {
    return 2000.0 + (jd - kJ2000) / 365.25;
}

// The theory label of a source code; "" for none.
std::string theory_label(int source) {
    static const char* const labels[] = {"^Meeus VSOP^", "^Full VSOP^", "^PS-1996^", "^Meeus ELP^",
                                         "^Full ELP^", "^Lieske E2x3^", "^Dourneau^",
                                         "^Circular orbit fit^", "^JPL precessing ellipse^",
                                         "^pre-integrated ephemeris^", "^Meeus Pluto^"};
    // A source above 1 is itself the ephemeris number, so 405 gives "^JPL DE^-405"; 0, 1 and
    // anything below -11 end in the empty label.
    if (source > 1) {
        char text[40];
        std::snprintf(text, sizeof text, "^JPL DE^-%d", source);
        return text;
    }
    // Code -1 takes entry 0 and -11 takes entry 10, so the order of the labels is fixed by the
    // codes, and a new label needs the lower bound moved with it.
    if (source <= -1 && source >= -11) return labels[-source - 1];
    return "";
}

// Body and observer directions in the body's axes for rotation system `system` at t (UT):
// o from the body to the observer, s from the body to the Sun (unit vectors; s is zero for
// the Sun). False when the body has no rotation model.
bool body_directions(int body, int system, double t, const BodyState& s, double m[3][3], double o[3],
                     double sun[3]) {
    // The rows of m are the body's axes in J2000 equatorial coordinates, the third being its pole,
    // so a row times a vector gives one component in the body's axes. The observer vector runs
    // from the observer to the body, hence the minus sign. The caller must rule out a zero
    // distance first, as print_rotation does.
    if (body_orientation_matrix(body, system, t, m) != 0) return false;
    for (int j = 0; j < 3; ++j) {
        const double* row = m[j];
        o[j] = -(row[0] * s.observer_vector[0] + row[1] * s.observer_vector[1] + row[2] * s.observer_vector[2]) /
               s.distance;
        const double p = row[0] * s.position[0] + row[1] * s.position[1] + row[2] * s.position[2];
        sun[j] = body == kSun || s.radius == 0.0 ? 0.0 : -p / s.radius;
    }
    return true;
}

// Whether the body's east longitude of a fixed direction grows with time (a retrograde
// rotator): probed over a hundredth of a day, well under half a turn of every model.
bool turns_retrograde(int body, int system, double t, const double direction_j2000[3]) {
    // Compares the east longitude of the same fixed direction at two moments: on a body that turns
    // eastward it falls, on a retrograde one it grows. A body without a rotation model counts as
    // not retrograde.
    double a[3][3], b[3][3];
    if (body_orientation_matrix(body, system, t, a) != 0 || body_orientation_matrix(body, system, t + 0.01, b) != 0)
        return false;
    auto east = [&](double m[3][3]) {
        double v[3];
        rotate_by_matrix(m, direction_j2000, v);
        return std::atan2(v[1], v[0]);
    };
    // The remainder folds the difference into half a turn either way, so a step from 179 to -179
    // degrees counts as +2 and not as -358.
    return std::remainder(east(b) - east(a), 2 * kPi) > 0;
}

void print_moon_librations(double latitude, double longitude, const double sun[3]) {
    // The two librations are combined as the legs of a right triangle, and the direction is
    // counted from positive latitude towards negative longitude. Latitude 3 and longitude 4 give a
    // total of 5 and atan2(-4, 3) = -53.1, which is printed as 307.
    const double total = std::sqrt(latitude * latitude + longitude * longitude);
    double direction = std::atan2(-longitude, latitude) * kRadToDeg;
    if (direction < 0) direction += 360.0;
    remarks_printf(format_text(359, "%lf%d"), total, static_cast<int>(direction + 0.5));
    const double ls = std::atan2(sun[1], sun[0]) * kRadToDeg; // selenographic longitude of the Sun, east
    const double bs = std::asin(std::fmax(-1.0, std::fmin(1.0, sun[2]))) * kRadToDeg;
    remarks_printf(format_text(883, "%lf%lf"), ls, bs);
    // The longitude lies within -180..180, so 90 minus it can fall to -90 and needs one turn
    // added: 120 gives -30 and then 330.
    double colongitude = std::fmod(90.0 - ls, 360.0);
    if (colongitude < 0) colongitude += 360.0;
    remarks_printf(format_text(884, "%lf"), colongitude);
}

// The next Red Spot transit after jd from the System II meridian L (degrees).
void print_red_spot_transit(ChartState* chart, double jd, double meridian) {
    // Without a record there is no longitude to work from, and neither the transit nor the spot's
    // longitude is printed.
    const double g = grs_longitude(jd);
    if (std::isnan(g)) return;
    const double spot = std::fmod(g + 36000.0, 360.0);
    // The degrees System II must still turn until the spot stands on the meridian; the added turns
    // keep the remainder from going negative. Spot 10 and meridian 350 give 20 degrees, about
    // 0.023 days or 33 minutes.
    const double d = std::fmod(spot - meridian + 3600.0, 360.0);
    const double tt = jd + kDaysPerDegreeSystemII * d + kHalfMinute;
    char when[kFormatJdSize];
    format_time_rounded(when, chart, tt);
    double place[2];
    // Computes Jupiter for the time of the transit, because the link's chart number depends on
    // where it stands then. This also recomputes Jupiter in the body table, so the caller must not
    // rely on that record afterwards.
    apparent_body_position(chart, kJupiter, tt, place);
    char link[160];
    std::snprintf(link, sizeof link, "^%s//ch%d;j%.4lf;gp5^", when, chart_number_for_link(place, chart, tt, nullptr), tt);
    remarks_printf(format_text(1003, "%s"), link);
    char text[200];
    std::snprintf(text, sizeof text, format_text(1087, "%lf"), spot);
    const std::string shown = replace_all_of(text, "=", ": ");
    if (shown.size() > 1) remarks_printf("%s\n", shown.c_str() + 1);
}

// The axis and the central meridians of every rotation system of the body.
void print_rotation(ChartState* chart, int body, double jd, const BodyState& s) {
    // Saturn's System II has no rotation model: its Systems I and III are printed.
    static const int jupiter[] = {1, 2, 3}, saturn[] = {1, 3}, other[] = {1};
    // The count below must match the length of the list chosen here.
    const int* systems = body == kJupiter ? jupiter : body == kSaturn ? saturn : other;
    const int count = body == kJupiter ? 3 : body == kSaturn ? 2 : 1;
    // The face seen at jd is the one the body turned to the observer when the light left it. For
    // Jupiter at 5 AU that is about 42 minutes earlier, or some 25 degrees of System II.
    const double t = jd - s.distance * kLightTimeAuDays;
    double latitude = 0.0;
    for (int k = 0; k < count; ++k) {
        const int system = systems[k];
        double m[3][3], o[3], sun[3];
        if (s.distance <= 0.0 || !body_directions(body, system, t, s, m, o, sun)) continue;
        if (k == 0) {
            // The pole comes from the matrix's third row as an engine pair, with the right
            // ascension negated. Pole and body are both precessed from J2000 to jd, so that the
            // position angle is counted from the north of date.
            double pole[2] = {-std::atan2(m[2][1], m[2][0]), std::asin(std::fmax(-1.0, std::fmin(1.0, m[2][2])))};
            double place[2] = {s.ra, s.dec};
            precess_position(pole, pole, 2000.0, year_of(jd));
            precess_position(place, place, 2000.0, year_of(jd));
            double pa = 0.0;
            angular_separation(place, pole, &pa);
            remarks_printf(format_text(737, "%lf"), pa * kRadToDeg);
            latitude = std::asin(std::fmax(-1.0, std::fmin(1.0, o[2]))) * kRadToDeg;
            remarks_printf(format_text(body == kMoon ? 312 : 738, "%lf"), latitude);
        }
        // Only the direction matters to the probe, so the vector is left at its full length.
        const double toward_observer[3] = {-s.observer_vector[0], -s.observer_vector[1], -s.observer_vector[2]};
        const double longitude = central_meridian_longitude(body, o, turns_retrograde(body, system, t, toward_observer));
        int text = 995;
        std::string format;
        if (body == kSun) text = 1002;
        else if (body == kMoon) text = 313;
        else if (body == kJupiter) text = 996 + system;
        else if (body == kSaturn) text = system == 1 ? 1000 : 1001;
        format = format_text(text, "%lf");
        if (body == kSaturn && system == 3) format = replace_all_of(format, "II", "III");
        remarks_printf(format.c_str(), longitude + 0.005);
        // The meridian already allows for light time, so the transit is counted from jd and not
        // from t.
        if (body == kJupiter && system == 2) print_red_spot_transit(chart, jd, longitude);
        if (body == kMoon) print_moon_librations(latitude, longitude, sun);
    }
}

void print_carrington_rotation(ChartState* chart, double jd) {
    double start = 0.0;
    const long n = carrington_rotation(jd, &start);
    char when[kFormatJdSize];
    format_time_rounded(when, chart, start);
    remarks_printf(format_text(1109, "%ld%s%lf"), n, when, jd - start);
}

// The descriptive lines of a satellite's table file, after its header and samples.
void print_satellite_table_text(int body) {
    // The table is sought under the satellite's own code first and then under its JPL number, if
    // it has one.
    const int code = body_satellite_code(body);
    FILE* f = open_satellite_table(code);
    if (!f && jpl_satellite_id(code) != 0) f = open_satellite_table(jpl_satellite_id(code));
    if (!f) return;
    char line[160];
    int file_code = 0, n = -1;
    double first = 0.0, step = 0.0;
    // The first three characters of the header are skipped, and all four fields must be read; of
    // these only the sample count n is used. The text follows 128 header bytes and 12 bytes for
    // each sample, so 1000 samples put it at byte 12128.
    const bool header = std::fgets(line, sizeof line, f) && std::strlen(line) > 3 &&
                        std::sscanf(line + 3, "%d %lf %lf %d", &file_code, &first, &step, &n) == 4;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    // The sample count comes from the file: the text must start inside it.
    if (header && n >= 0 && n <= (size - 128) / 12 && std::fseek(f, 128L + 12L * n, SEEK_SET) == 0) {
        while (std::fgets(line, sizeof line, f)) {
            if (line[0] == '#') continue;
            line[std::strcspn(line, "\r\n")] = 0;
            remarks_data_line(line);
        }
    }
    std::fclose(f);
}

} // namespace

// For o = (0, 1, 0) the east longitude is 90: the Moon keeps 90, while Jupiter, counted westward,
// gets -90 and then 270. The Earth and the Moon stay within -180..180.
double central_meridian_longitude(int body, const double o[3], bool retrograde) {
    double l = std::atan2(o[1], o[0]) * kRadToDeg;
    const bool east = body == kSun || body == kMoon || body == kEarth || retrograde;
    if (!east) l = -l;
    if (body != kEarth && body != kMoon && l < 0) l += 360.0;
    return l;
}

long carrington_rotation(double jd, double* start) {
    // A first estimate from the mean rotation of 27.2752316 days, often one too high. The loops
    // then move n until start_of(n) <= jd < start_of(n + 1). For jd 2398150 the estimate is 1,
    // whose start is still to come, so the result is 0.
    long n = static_cast<long>(std::floor((jd - 2398140.227) * 0.036663300046918756)) + 1;
    auto start_of = [](long k) {
        const double m = (281.96 + 26.882476 * k) / kRadToDeg;
        return 2398140.227 + 27.2752316 * k + 0.1454 * std::sin(m) - 0.0085 * std::sin(2 * m) -
               0.0141 * std::cos(2 * m);
    };
    double t = start_of(n);
    while (t > jd) t = start_of(--n);
    // The estimate may also lie one rotation early.
    while (start_of(n + 1) <= jd) t = start_of(++n);
    if (start) *start = t;
    return n;
}

// The unit follows the size: 59 arc seconds stay seconds, 1800 are printed as 30 minutes, and from
// 3600 on degrees are used.
void print_apparent_diameter(double angle) {
    const double a = angle * kRadToArcsec;
    char text[120];
    if (a < 60)
        std::snprintf(text, sizeof text, format_text(380, "%lf"), a);
    else if (a >= 3600)
        std::snprintf(text, sizeof text, format_text(382, "%lf"), a / 3600);
    else
        std::snprintf(text, sizeof text, format_text(381, "%lf"), a / 60);
    remarks_printf("%s%s\n", text, plain_text(383));
}

std::string moon_shadow_line() {
    MoonShadow shadow;
    if (!moon_in_earth_shadow(&shadow) || shadow.phase == 0) return "";
    // Texts 3710-3712: wholly in the umbra, partly in it, in the penumbra only.
    const int text = shadow.phase == 3 ? 3710 : shadow.phase == 2 ? 3711 : 3712;
    // In phase 1 the Moon is in the penumbra only, so the depth is measured there; the other
    // phases give the depth in the umbra.
    const double depth = shadow.phase == 1 ? shadow.penumbral_magnitude : shadow.umbral_magnitude;
    char line[160];
    std::snprintf(line, sizeof line, format_text(text, "%lf%lf"), depth, shadow.dimming);
    return std::string(line) + "\n";
}

void print_state_vectors(ChartState* chart, const BodyState& s) {
    double home[3] = {0, 0, 0};
    observer_heliocentric_position(chart, home);
    const double relative[3] = {s.position[0] - home[0], s.position[1] - home[1], s.position[2] - home[2]};
    const struct {
        const char* heading;
        const double* v;
    } blocks[] = {{"Heliocentric state vector:\n", s.position},
                  {"Geocenter state vector:\n", home},
                  {"Geocentric state vector of target:\n", relative}};
    for (const auto& b : blocks) {
        remarks_printf("%s", b.heading);
        remarks_printf("   Equatorial:%15.11lf%15.11lf%15.11lf\n", b.v[0], b.v[1], b.v[2]);
        double e[3] = {b.v[0], b.v[1], b.v[2]};
        // Turns the copy about the x axis by the J2000 obliquity, 23.43929 degrees; the rotation
        // works in place, so the source vector must not be passed.
        rotate_about_axis(e, -0.4090928022830742, 0);
        remarks_printf("   Ecliptic:  %15.11lf%15.11lf%15.11lf\n", e[0], e[1], e[2]);
    }
}

void print_planet_data(ChartState* chart, const BodyState& s) {
    // PLANET_PREC divides the tenth of an arc second passed to the position line: 10 makes it a
    // hundredth. A setting that is missing, zero or not a number counts as 1.
    double p = 0.0;
    if (const char* v = get_config("PLANET_PREC")) p = std::atof(v);
    if (p == 0.0) p = 1.0;
    const char* show = get_config("SHOW_STATE");
    if (show && *show) print_state_vectors(chart, s);

    double place[2] = {s.ra, s.dec};
    double of_epoch[2];
    precess_position(of_epoch, place, 2000.0, chart_epoch_year(chart));
    print_position_line(of_epoch, chart->position_format, kArcsecToRad / 10 / p);
    print_apparent_mean_position(chart, place);

    remarks_printf(format_text(325, "%lf"), s.distance);
    remarks_printf(" %s", format_thousands(s.distance * kAuKm).c_str());
    remarks_printf("%s\n", plain_text(326));

    const int b = s.number;
    // Comets and asteroids come through here too, and their numbers do not index the body table,
    // so the kind is tested before the number is used.
    if (chart->found.kind == kKindBody && b > 0 && b < kBodyTableSize) {
        const std::string label = theory_label(s.source);
        if (!label.empty()) remarks_printf(format_text(1534, "%s"), label.c_str());
    }
    // The Sun has no heliocentric place, phase or elongation, so its block ends here.
    if (s.radius == 0.0) return;
    double longitude = std::fmod(s.longitude * kRadToDeg, 360.0);
    if (longitude < 0) longitude += 360.0;
    // A satellite's longitude and latitude are taken about its planet (the Moon's about the
    // Earth); only its distance field is the Sun's.
    const int primary = chart->found.kind == kKindBody && b > 0 && b < kBodyTableSize ? body_primary(b) : 0;
    const int place_text = primary == 3 ? 3717 : primary > 0 ? 3716 : 378;
    remarks_printf(format_text(place_text, "%lf%lf"), longitude, s.latitude * kRadToDeg);
    remarks_printf(format_text(379, "%lf"), s.radius);

    const double delta = s.distance, r = s.radius;
    const BodyState* sun = body_state(kSun);
    const double sun_distance = sun ? sun->distance : 0.0;
    if (delta != 0.0 && r != 0.0) {
        // The cosine of the angle at the body in the triangle of Sun, body and observer. The lit
        // share is 50 * (k + 1) percent: 100 at phase angle 0, 50 at 90 degrees.
        const double k = phase_angle_cosine(delta, r, sun_distance);
        remarks_printf(format_text(384, "%lf"), 50.0 * (k + 1.0));
        remarks_printf("^%s^: ", plain_text(1224));
        remarks_printf(format_text(382, "%lf"), arc_cosine(k) * kRadToDeg);
        remarks_printf("\n");
    }
    if (delta != 0.0 && sun_distance != 0.0) {
        // The same triangle with the sides exchanged gives the angle at the observer, the
        // elongation.
        const double e = phase_angle_cosine(delta, sun_distance, r);
        double home[3] = {0, 0, 0};
        observer_heliocentric_position(chart, home);
        // The z component of body cross observer, both seen from the Sun: positive when the body
        // stands east of the Sun in right ascension, negative when west.
        const double side = s.position[0] * home[1] - s.position[1] * home[0];
        remarks_printf(format_text(385, "%lf%s"), arc_cosine(e) * kRadToDeg, plain_text(side >= 0 ? 792 : 791));
    }
}

// Computes the body's place, which fills its record in the shared body table, and prints the
// title, the magnitude, the common data and then the lines particular to the body. A body without
// a record prints nothing.
int print_planet_remarks(ChartState* chart) {
    const int body = chart->found.number;
    BodyState* s = body_state(body);
    if (!s) return 0;
    const double jd = chart->chart_jd;
    double place[2];
    apparent_body_position(chart, body, jd, place);

    remarks_data(std::string(chart->found.text, strnlen(chart->found.text, sizeof chart->found.text)).c_str());
    const double m = planet_magnitude(chart, jd, body);
    // Magnitudes from 98 up are left out. The others are rounded to a tenth with halves going up:
    // 4.25 gives 4.3 and -2.25 gives -2.2.
    if (m < 98) remarks_printf("  mag %.1lf", std::floor(10 * m + 0.5) / 10);
    remarks_printf("\n");
    // The magnitude may have computed other bodies; the record is the body's own again.
    apparent_body_position(chart, body, jd, place);
    // A copy, because later steps compute bodies for other times: the Red Spot's transit moves
    // Jupiter's record before System III is printed, which would then use the wrong place.
    const BodyState state = *s;
    print_planet_data(chart, state);
    if (body == kMoon && chart->observer_body == 3) remarks_printf("%s", moon_shadow_line().c_str());
    // Diameter over distance is the angle in radians: 3476 km at 384400 km gives 0.00904, or about
    // 31.1 arc minutes. A zero distance is skipped, since it is the divisor.
    if (state.distance > 0.0)
        print_apparent_diameter(2.0 * body_equatorial_radius_m(body) / (state.distance * kAuMetres));
    print_rotation(chart, body, jd, state);

    if (body == kMoon) {
        print_lunar_events(chart);
    } else if (body == kSun) {
        print_carrington_rotation(chart, jd);
        remarks_printf("\n");
        print_twilights_and_seasons(chart, 3);
    } else if (body == kJupiter) {
        list_galilean_events(chart, jd, 7.0);
    }
    if (body_satellite_code(body) != 0) print_satellite_table_text(body);
    return 0;
}
