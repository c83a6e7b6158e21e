// The Tycho star remarks: catalogue fields, the moved position, Johnson photometry and the
// distance of a star the Tycho layer picked.
#include "info/tycho_remarks.h"

#include "catalogs/hipparcos_records.h"
#include "catalogs/star_codecs.h"
#include "catalogs/star_records.h"
#include "catalogs/tycho_layer.h"
#include "catalogs/tycho_photometry.h"
#include "engine/chart/chart_state.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "engine/core/remarks_output.h"
#include "info/remarks_positions.h"
#include "info/hipparcos_remarks.h"

#include <cmath>
#include <cstring>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr double kTenthArcsecond = kArcsecToRad * 1e-1;  // radians

// A numbered label followed by a value text on one line; the label is ours, the value ours.
void labelled(int number, const char* value) {
    const char* label = get_text_string(number);
    remarks_printf("%s %s\n", label ? label : "", value);
}

// "v" or "v +/- e" with three decimals (magnitudes).
void magnitude_text(char* out, size_t size, double value, double error, bool with_error) {
    if (with_error)
        std::snprintf(out, size, "%.3f +/- %.3f", value, error);
    else
        std::snprintf(out, size, "%.3f", value);
}

// A motion in 0.01 mas/yr as "m.mm mas/yr", with " +/- e.ee" where its error (0.01 mas/yr)
// is known; the sign stands before the whole number, which is of the absolute value.
void motion_text(char* out, size_t size, double hundredths, double error) {
    const long value = std::lround(std::fabs(hundredths));
    const long e = std::lround(std::fabs(error));
    const char* sign = hundredths < 0 && value != 0 ? "-" : "";
    if (e > 0)
        std::snprintf(out, size, "%s%ld.%02ld +/- %ld.%02ld mas/yr", sign, value / 100, value % 100, e / 100, e % 100);
    else
        std::snprintf(out, size, "%s%ld.%02ld mas/yr", sign, value / 100, value % 100);
}

}  // namespace

void print_parallax_distance(double p, double e, double m, double s) {
    if (!(p > 0)) return;
    char parsecs[96], light_years[96], text[220];
    format_with_uncertainty(parsecs, 1.0 / p, e / (p * p));
    format_with_uncertainty(light_years, 3.26157 / p, 3.26157 * e / (p * p));
    std::snprintf(text, sizeof text, "%s pc, %s ly", parsecs, light_years);
    labelled(1144, text);
    const double luminosity = std::pow(100.0, (4.8 - m) * 0.2) / (100.0 * p * p);
    const double relative = std::sqrt(std::pow(0.921034 * s, 2) + 4.0 * std::pow(e / p, 2));
    format_with_uncertainty(text, luminosity, luminosity * relative);
    labelled(1145, text);
    format_with_uncertainty(text, 4.8 - 2.5 * std::log10(luminosity), 1.0857362 * relative);
    labelled(1146, text);
}

void combine_errors(double out[2], const double values[2], const double errors[2], double span_a, double span_b) {
    if (!errors) {
        out[0] = values[0];
        out[1] = values[1];
        return;
    }
    out[0] = std::hypot(errors[0] * span_a, values[0]);
    out[1] = std::hypot(errors[1] * span_b, values[1]);
}

void print_tycho_remarks(ChartState* chart) {
    FoundObject& f = chart->found;
    if (f.kind != kKindTycho) return;
    TychoStar s;
    std::memcpy(&s, f.text, sizeof s);
    const int edition = tycho_data_edition();
    // The older records keep their parallax, photometry and errors in a file of their own.
    if (edition < 7 && f.extra[1] > 0) lookup_tycho_extension(f.extra[0], f.extra[1], &s);
    const bool errors_known = edition >= 8;
    const bool has_astrometry = s.pm_ra != 0 || s.pm_dec != 0 || s.parallax != 0;

    if (has_astrometry)
        if (const char* t = get_text_string(1152)) remarks_printf("%s\n", t);
    // The region and number the layer found; stars taken from catalogues without a Tycho
    // number carry number 0, and no designation is made up for them.
    if (f.extra[1] > 0) {
        const char component = s.component[0] > '0' && s.component[0] <= '9' ? s.component[0] : 0;
        if (component)
            remarks_printf("TYC %d %d %c\n", f.extra[0], f.extra[1], component);
        else
            remarks_printf("TYC %d %d\n", f.extra[0], f.extra[1]);
    }
    if (!has_astrometry) return;

    const bool have_bt = s.bt != 0, have_vt = s.vt != 0;
    const double e1 = s.bt_error * 0.001, e2 = s.vt_error * 0.001;
    char text[160];
    if (have_bt && have_vt) {
        // The two bands are measured apart: their errors add in quadrature.
        magnitude_text(text, sizeof text, (s.bt - s.vt) * 0.001, std::hypot(e1, e2), errors_known);
        labelled(1248, text);
    }

    // Position moved from the catalogue epoch to the chart's year; the errors grow from each
    // axis's mean epoch by the motion's error.
    const double epoch = edition < 8 ? 1991.25 : 2000.0;
    const double epoch_ra = s.epoch_ra ? 1900.0 + s.epoch_ra : epoch;
    const double epoch_dec = s.epoch_dec ? 1900.0 + s.epoch_dec : epoch;
    const double year = 2000.0 + (chart->chart_jd - kJ2000) / 365.25;
    const double position[2] = {-static_cast<double>(s.ra) * (kDegToRad * 1e-7),
                                static_cast<double>(s.dec) * (kDegToRad * 1e-7) - kPi / 2};
    // 0.01 mas/yr (1e-5 arc-second) into arc-seconds a year.
    const double motion[2] = {s.pm_ra * 1e-5, s.pm_dec * 1e-5};
    const double position_errors[2] = {static_cast<double>(s.ra_error), static_cast<double>(s.dec_error)};
    const double motion_errors[2] = {s.pm_ra_error * 0.01, s.pm_dec_error * 0.01};  // mas/yr
    double at_year[2];
    combine_errors(at_year, position_errors, motion_errors, year - epoch_ra, year - epoch_dec);
    const double errors_a[4] = {at_year[0], at_year[1], motion_errors[0], motion_errors[1]};
    const double errors_b[4] = {0, 0, 0, 0};
    double moved[2];
    print_position_detail(chart, moved, position, motion, errors_a, errors_b, epoch_ra, year,
                          s.parallax > 0 ? s.parallax * 0.001 : 0.0, kTenthArcsecond);

    motion_text(text, sizeof text, s.pm_ra, s.pm_ra_error);
    labelled(1153, text);
    motion_text(text, sizeof text, s.pm_dec, s.pm_dec_error);
    labelled(1154, text);
    if (s.parallax) {
        if (s.parallax_error > 0)
            std::snprintf(text, sizeof text, "%d +/- %d mas", s.parallax, s.parallax_error);
        else
            std::snprintf(text, sizeof text, "%d mas", s.parallax);
        labelled(1155, text);
    }

    if (have_bt) {
        magnitude_text(text, sizeof text, s.bt * 0.001, e1, errors_known);
        labelled(1156, text);
    }
    if (have_vt) {
        magnitude_text(text, sizeof text, s.vt * 0.001, e2, errors_known);
        labelled(1157, text);
    }

    // Johnson V: from the Tycho colour table, or, with the chart's choice of the fit, from the
    // fit's B - V by the linear relations V = VT - 0.090 (BT - VT) and B - V = 0.850 (BT - VT).
    // Neither without both bands.
    double v = 99.0, hp = 99.0;
    if (have_bt && have_vt) {
        const double x = (s.bt - s.vt) * 0.001;
        const double b_minus_v = colour_magnitude_correction(x);
        double values[3];
        if (chart->catalogue_bits & kCatalogueTychoFitColour) {
            if (b_minus_v < 98) v = s.vt * 0.001 - (0.090 / 0.850) * b_minus_v;
        } else if (tycho_colour_values(x, values) == 0) {
            v = s.vt * 0.001 + values[0];
            hp = s.vt * 0.001 + values[2];
        }
    }
    const bool parallax_useful = s.parallax > s.parallax_error;
    if (parallax_useful || v < 98) {
        if (const char* t = get_text_string(1143)) remarks_printf("%s\n", t);
        if (hp < 98) remarks_printf("Hp mag: %.3f\n", hp);
    }
    // Both bands enter V with their own weights; their errors add in quadrature.
    const double v_error = std::sqrt(std::pow(0.090 * e1, 2) + std::pow(1.090 * e2, 2));
    if (v < 98) {
        magnitude_text(text, sizeof text, v, v_error, errors_known);
        labelled(1289, text);
    }
    if (parallax_useful && s.parallax > 0) {
        const double m = v < 98 ? v : s.magnitude * 0.001;
        print_parallax_distance(s.parallax * 0.001, s.parallax_error * 0.001, m, v < 98 ? v_error : 0.0);
    }

    // The ACT motion, from the Tycho and Astrographic Catalogue positions, where the user has
    // its file: the star's place at the chart's year by that motion becomes the found object's.
    double act[4];
    if (f.extra[1] > 0 && lookup_act_record(f.extra[0], f.extra[1], act) == 0) {
        if (const char* t = get_text_string(1268)) remarks_printf("%s\n", t);
        // 1e-5 s of time in RA and 1e-4" in dec a year into 0.01 mas (1e-5") a year on the sky.
        const double act_motion[2] = {act[0] * 15.0 * std::cos(position[1]), act[1] * 10.0};
        motion_text(text, sizeof text, act_motion[0], act[2]);
        labelled(1153, text);
        motion_text(text, sizeof text, act_motion[1], act[3]);
        labelled(1154, text);
        const double act_arcsec[2] = {act_motion[0] * 1e-5, act_motion[1] * 1e-5};
        const double act_errors[2] = {act[2] * 0.01, act[3] * 0.01};  // mas/yr
        combine_errors(at_year, position_errors, act_errors, year - epoch, year - epoch);
        const double act_errors_a[4] = {at_year[0], at_year[1], act_errors[0], act_errors[1]};
        double act_moved[2];
        print_position_detail(chart, act_moved, position, act_arcsec, act_errors_a, errors_b, epoch, year, 0.0,
                              kTenthArcsecond);
        f.ra = act_moved[0];
        f.dec = act_moved[1];
    }

    // The double-star entries at the star's catalogue place: the double-star file holds J2000
    // places, and the star's motion over the years to the chart's stays well inside the 3"
    // the search allows for most stars.
    print_wds_crun_remarks(position);
}
