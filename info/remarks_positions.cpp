// Position lines of the information texts (see remarks_positions.h).
#include "info/remarks_positions.h"

#include <cmath>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/config.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_texts.h"
#include "solar/body_table.h"
#include "ephemkit/constants.h"

namespace {

// Unit vector of a true right ascension and declination (radians).
void true_vector(double ra, double dec, double out[3]) {
    out[0] = std::cos(dec) * std::cos(ra);
    out[1] = std::cos(dec) * std::sin(ra);
    out[2] = std::sin(dec);
}

// Engine pair of a vector in the true equatorial frame.
void pair_of_vector(const double v[3], double out[2]) {
    const double ra = std::atan2(v[1], v[0]);
    // The sign flips here because an engine pair holds minus the right ascension, while the
    // vectors are built from the true one.
    out[0] = -ra;
    out[1] = std::atan2(v[2], std::hypot(v[0], v[1]));
}

// A number with no text prints nothing, not even the newline, so a missing caption leaves no empty
// line.
void print_text(int number) {
    if (const char* t = get_text_string(number)) remarks_printf("%s\n", t);
}

} // namespace

// The first value reaches format_ra in degrees with the engine's minus sign still on it, so
// callers pass the pair as it stands. The tolerance stays in radians.
void print_position_line(const double position[2], int position_format, double tolerance) {
    char ra[96], dec[96];
    format_ra(ra, position[0] * 180.0 / kPi, position_format, tolerance);
    format_angle(dec, position[1] * 180.0 / kPi, position_format, tolerance);
    const char* ra_format = get_text_string(287);
    const char* dec_format = get_text_string(288);
    // The language table has checked both texts against the English ones: one "%s" each.
    remarks_printf(ra_format ? ra_format : "%s", ra);
    remarks_printf("\n");
    remarks_printf(dec_format ? dec_format : "%s", dec);
    remarks_printf("\n");
}

void apply_proper_motion(double out[2], const ProperMotionRecord& r, double jd) {
    // Negative before J2000, which moves the star backwards along its motion. A jd 3652.5 days
    // after kJ2000 gives 10 years.
    const double years = (jd - kJ2000) / 365.25;
    // A pm_ra of 50 over 10 years adds 50 x 0.0001 x 10 = 0.05 second of time, which the factor 15
    // below turns into 0.75 arc-second of right ascension.
    const double ra_seconds = r.ra * 0.001 + r.pm_ra * 0.0001 * years;      // seconds of time
    const double dec_arcsec = r.dec * 0.01 + r.pm_dec * 0.001 * years;       // arc-seconds
    // No cosine of the declination enters, because this motion is a change of the coordinate
    // itself and not a distance on the sky.
    out[0] = -ra_seconds * 15.0 * kArcsecToRad;
    out[1] = dec_arcsec * kArcsecToRad;
}

void print_position_detail(ChartState* chart, double out[2], const double position[2],
                           const double proper_motion[2], const double errors_a[4],
                           const double errors_b[4], double epoch_from, double epoch_to,
                           double parallax, double tolerance) {
    const double dt = epoch_to - epoch_from;
    // Both offsets are small distances on the sky in radians: 0.2 arc-second per year over 10
    // years gives 2 arc-seconds. They are applied along unit vectors, so the right ascension part
    // needs no division by the cosine of the declination, which would blow up near a pole.
    const double a = proper_motion[0] * dt * kArcsecToRad;
    const double d = proper_motion[1] * dt * kArcsecToRad;
    const double ra = -position[0], dec = position[1];
    double p[3], e[3], n[3];
    true_vector(ra, dec, p);
    // Declination 0 and a quarter turn in right ascension give (-sin ra, cos ra, 0), which is
    // perpendicular to p at every declination.
    true_vector(ra + kPi / 2, 0.0, e); // towards increasing right ascension
    true_vector(ra, dec + kPi / 2, n); // towards the north pole
    // p, e and n are perpendicular unit vectors, so this is the exact length of their sum.
    // Dividing by it keeps moved a unit vector, which the parallax shift below relies on for its
    // scale.
    const double norm = std::sqrt(a * a + d * d + 1.0);
    double moved[3];
    for (int i = 0; i < 3; ++i) moved[i] = (p[i] + a * e[i] + d * n[i]) / norm;
    double result[2];
    pair_of_vector(moved, result);

    print_text(1166);
    print_position_line(result, chart->position_format, tolerance);
    int errors[4];
    // Independent errors add as squares: 30 and 40 give 50. The rounding comes last, on the
    // combined value.
    for (int i = 0; i < 4; ++i)
        errors[i] = static_cast<int>(std::lround(std::hypot(errors_a[i], errors_b[i])));
    if (const char* f = get_text_string(1171)) {
        remarks_printf(f, errors[0], errors[1], errors[2], errors[3]);
        remarks_printf("\n");
    }

    // With a parallax of zero or less, result still holds the mean position, and that is what goes
    // to out.
    if (parallax > 0) {
        // The observer from the Sun (AU, J2000 equatorial).
        double observer[3] = {0, 0, 0};
        double seen[3] = {0, 0, 0};
        // The star's shift is opposite to the observer's own displacement: one AU across the line
        // of sight with a parallax of 0.5 moves it by 0.5 arc-second. If the observer's position
        // cannot be had, seen stays zero, the length test below fails, and out keeps the mean
        // position.
        if (observer_heliocentric_position(chart, observer))
            for (int i = 0; i < 3; ++i) seen[i] = moved[i] - parallax * kArcsecToRad * observer[i];
        const double length = std::sqrt(seen[0] * seen[0] + seen[1] * seen[1] + seen[2] * seen[2]);
        if (length > 0) {
            for (double& v : seen) v /= length;
            pair_of_vector(seen, result);
            print_text(1167);
            print_position_line(result, chart->position_format, kDegToRad * 1e-8);
        }
    }
    out[0] = result[0];
    out[1] = result[1];
    // A non-empty setting adds the apparent and mean place of the last position printed; out is
    // already filled and does not change.
    const char* nut_test = get_config("NUT_TEST");
    if (nut_test && *nut_test) print_apparent_mean_position(chart, result);
}

namespace {

// A motion in milliarc-seconds through a text that takes a sign, the whole arc-seconds and
// the thousandths, all of its absolute value. A motion of zero counts with the negative ones,
// as the catalogue texts have always shown it.
void print_signed_motion(int number, double mas) {
    // Rounding to whole milliarc-seconds before the split carries correctly: 1999.6 becomes 2000
    // and prints as 2.000, where rounding the remainder alone could give a thousandths part of
    // 1000.
    const long whole = std::lround(std::fabs(mas));
    const char* text = format_text(number, "%c%d.%03d\"/yr");
    // The sign comes from the unrounded motion, so -0.3 prints as -0.000 and +0.3 as +0.000.
    remarks_printf(text, mas <= 0 ? '-' : '+', static_cast<int>(whole / 1000), static_cast<int>(whole % 1000));
    remarks_printf("\n");
}

} // namespace

void print_offset_position(ChartState* chart, const double position[2], double pm_ra, double pm_dec) {
    double moved[2];
    // Only the frame changes here; the proper motion is printed below but not applied to the
    // position.
    precess_position(moved, position, 2000.0, chart_epoch_year(chart));
    print_position_line(moved, chart->position_format, 0.1 * kArcsecToRad);
    print_signed_motion(386, pm_ra);
    print_signed_motion(387, pm_dec);
    // Taken from the unrounded components, so it can differ from what the two lines above suggest:
    // 0.4 and 0.4 each print as 0.000, but their total of 0.57 prints as 0.001.
    const long total = std::lround(std::hypot(pm_ra, pm_dec));
    remarks_printf(format_text(388, "%d.%03d\"/yr"), static_cast<int>(total / 1000), static_cast<int>(total % 1000));
    remarks_printf("\n");
}

void print_apparent_mean_position(ChartState* chart, const double position[2]) {
    double apparent[2] = {0, 0}, mean[2] = {0, 0};
    apparent_place(chart, apparent, mean, position, chart->chart_jd);
    print_text(992);
    print_position_line(apparent, chart->position_format, kArcsecToRad / 10);
    if (chart->observer_body == 3) {
        print_text(993);
        print_position_line(mean, chart->position_format, kArcsecToRad / 10);
    }
}
