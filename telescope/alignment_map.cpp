// Alignment stars and the mapping of encoder counts to the sky.
#include "telescope/alignment.h"

#include <cmath>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "telescope/pointing_model.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

double wrap_turn(double a) {
    a = std::fmod(a, 2 * kPi);
    return a < 0 ? a + 2 * kPi : a;
}
double wrap_half_turn(double a) {
    a = wrap_turn(a);
    return a > kPi ? a - 2 * kPi : a;
}
double fold_span(double d, double r) {
    if (d > r / 2) d -= r;
    if (d < -r / 2) d += r;
    return d;
}

} // namespace

int add_alignment_star(ChartState* chart, int first_encoder, int second_encoder) {
    if (!chart) return -1;
    AlignmentSet set = read_alignment_file();
    if (set.mount_type < 0) return -1;
    const double jd = clock_jd();
    const double position[2] = {chart->found.ra, chart->found.dec};
    AlignmentStar star;
    star.first_encoder = first_encoder;
    star.second_encoder = second_encoder;
    switch (set.mount_type) {
    case 0:
        star.sky_longitude = wrap_turn(position[0] + sidereal_angle(jd));
        star.sky_latitude = position[1];
        break;
    case 1:
    case 2: {
        double h[2];
        equatorial_to_horizon(h, position, jd, set.longitude, set.latitude);
        star.sky_longitude = h[0];
        star.sky_latitude = h[1];
        break;
    }
    default:
        star.sky_longitude = position[0];
        star.sky_latitude = position[1];
    }
    set.stars.push_back(star);
    set.first_resolution = get_param_int(chart, kParamEncoderStepsAxis1);
    set.second_resolution = get_param_int(chart, kParamEncoderStepsAxis2);
    const int status = write_alignment_file(set);
    fetch_to_local("utils\\aligner.exe");
    return status == 0 ? 0 : -1;
}

int encoders_to_sky(ChartState* chart, int first_encoder, int second_encoder, double out[2]) {
    if (!chart) return -1;
    const AlignmentSet set = read_alignment_file();
    if (set.mount_type < 0) return -1;
    const double e1 = first_encoder, e2 = second_encoder;
    double lat = 0, lon = 0;
    PointingModel model;
    const int fitted = read_pointing_model(model);
    if (fitted < 0) return -1; // a fit that cannot be used is not replaced by a cruder mapping
    if (fitted > 0) {
        model_encoders_to_sky(model, e1, e2, &lat, &lon);
    } else if (set.stars.size() >= 2) {
        const double r1 = get_param_int(chart, kParamEncoderStepsAxis1), r2 = get_param_int(chart, kParamEncoderStepsAxis2);
        if (r1 <= 0 || r2 <= 0) return -1; // no scale without resolutions
        double k1 = 2 * kPi / r1, k2 = 2 * kPi / r2;
        const AlignmentStar& a = set.stars[0];
        const AlignmentStar& b = set.stars[1];
        const double dA = fold_span(b.first_encoder - a.first_encoder, r1);
        const double dB = fold_span(b.second_encoder - a.second_encoder, r2);
        const double dC = b.sky_latitude - a.sky_latitude;
        const double dD = wrap_half_turn(b.sky_longitude - a.sky_longitude);
        if (dD * dA < 0) k1 = -k1;
        if (dC * dB < 0) k2 = -k2;
        size_t best = 0;
        double best_distance = 1e300;
        for (size_t i = 0; i < set.stars.size(); ++i) {
            const AlignmentStar& s = set.stars[i];
            const double d = std::fabs(std::sin((e1 - s.first_encoder) * k1)) +
                             std::fabs(std::sin((e2 - s.second_encoder) * k2));
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
        const AlignmentStar& s = set.stars[best];
        lon = (e1 - s.first_encoder) * k1 + s.sky_longitude;
        lat = (e2 - s.second_encoder) * k2 + s.sky_latitude;
        debug_log("Encoder %.1lf,%.1lf matched %d; mapped to %.3lf,%.3lf  ", e1, e2,
                  static_cast<int>(best), lon * 180 / kPi, lat * 180 / kPi);
    } else {
        return -1;
    }
    const double jd = clock_jd();
    double p[2] = {lon, lat};
    switch (set.mount_type) {
    case 0:
        p[0] = lon - sidereal_angle(jd);
        break;
    case 1:
    case 2: {
        const double h[2] = {lon + kPi, lat};
        horizon_to_equatorial(p, h, jd, set.longitude, set.latitude);
        break;
    }
    default:
        break;
    }
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return -1;
    if (out) {
        out[0] = p[0];
        out[1] = p[1];
    } else {
        chart->projection.centre_ra = p[0];
        chart->projection.centre_dec = p[1];
    }
    return 0;
}
