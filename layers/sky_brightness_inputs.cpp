// The sky-brightness model's inputs: the Sun's and the Moon's zenith distances and their
// separation from the observer's horizon frame, the site's height, latitude and weather, and
// the year and its month phase.
#include "layers/sky_brightness_inputs.h"

#include <cmath>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"
#include "ephemkit/constants.h"

void horizon_vector(const double m[3][3], const double v_j2000[3], double out[3]) {
    matrix_times_vector(m, v_j2000, out);
    const double n = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (int k = 0; k < 3; ++k) out[k] = n > 0 ? out[k] / n : 0.0;
}

int fill_sky_brightness_inputs(ChartState* chart, double* r, double* w) {
    if (chart->observer_body != 3 || chart->geocentric) return -1;
    const double jd = chart->chart_jd;
    double m[3][3];
    horizon_matrix(chart, jd, m);
    std::memcpy(w, m, sizeof m);
    // The observer vectors of the Sun and the Moon (J2000, AU) into the horizon frame.
    double place[2];
    apparent_body_position(chart, 0, jd, place);
    const BodyState* sun = body_state(0);
    apparent_body_position(chart, kMoonBody, jd, place);
    const BodyState* moon = body_state(kMoonBody);
    if (!sun || !moon) return -1;
    horizon_vector(m, sun->observer_vector, w + 9);
    horizon_vector(m, moon->observer_vector, w + 12);
    const double* s = w + 9;
    const double* mo = w + 12;
    r[1] = arc_cosine(s[2]);
    r[0] = arc_cosine(mo[2]);
    r[2] = arc_cosine(-(s[0] * mo[0] + s[1] * mo[1] + s[2] * mo[2]));
    r[3] = chart->site_height;
    r[4] = chart->site_latitude;
    r[5] = chart->temperature;
    r[6] = chart->humidity;
    r[7] = 2000.0 + (jd - kJ2000) / 365.25;
    r[8] = 12 * r[7] - std::floor(12 * r[7]);
    return 0;
}
