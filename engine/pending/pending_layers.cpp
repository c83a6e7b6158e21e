// Empty stand-ins for layers not written yet (see pending_layers.h). Each answers as its
// layer does when it has nothing to do: no drawing, nothing found, nothing written.
#include "engine/pending/pending_layers.h"

#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/heap.h"
#include "engine/core/time_zone.h"
#include "info/remarks_output.h"
#include "engine/chart/frames.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"

#include <algorithm>
#include <cmath>





// ---- catalogue remarks of the information texts ----
// Until the catalogue remarks land, each catalogue of a star says only that the star is in
// it, under its designation; the other producers print nothing.
namespace {
void catalogue_line(ChartState* chart, unsigned bit, const char* format, long n) {
    if (remarks_claim(chart, bit)) remarks_printf(format, n);
}
} // namespace
void print_gsc_remarks(ChartState*, int, long) {}
void print_ppm_remarks(ChartState* chart, long n) { catalogue_line(chart, kDonePpm, "PPM %ld\n", n); }
void print_sao_remarks(ChartState* chart, long n) { catalogue_line(chart, kDoneSao, "SAO %ld\n", n); }
void print_hd_remarks(ChartState* chart, long n) { catalogue_line(chart, kDoneHd, "HD %ld\n", n); }
void print_bsc_remarks(ChartState* chart, long n) { catalogue_line(chart, kDoneBrightStar, "HR %ld\n", n); }
void generate_table(ChartState*) {}
int print_sky_summary(ChartState*) { return 0; }
// Weak: the tables generator's own definition takes its place as soon as it is linked in.
__attribute__((weak)) int list_event_tables() { return kLayerNotBuilt; }


// ---- used by the legend and the daylight sky ----

// Until the Moon tables land: the Sun and the Moon from the low-precision formulae of the
// Astronomical Almanac (section C and D, about 0.01 and 0.3 degrees), geocentric.
int fill_sky_brightness_inputs(ChartState* chart, double* r, double* w) {
    if (chart->observer_body != 3 || chart->geocentric) return -1;
    constexpr double d = 3.14159265358979323846 / 180;
    const double jd = chart->chart_jd, n = jd - 2451545.0, t = n / 36525.0;
    const double e = (23.439 - 4e-7 * n) * d;
    auto ecliptic_to_engine = [e](double lon, double lat, double out[2]) {
        // Plain ecliptic (longitude, latitude) to the engine pair (minus RA, dec) of J2000.
        const double x = std::cos(lat) * std::cos(lon);
        const double y = std::cos(lat) * std::sin(lon) * std::cos(e) - std::sin(lat) * std::sin(e);
        const double z = std::cos(lat) * std::sin(lon) * std::sin(e) + std::sin(lat) * std::cos(e);
        out[0] = -std::atan2(y, x);
        out[1] = std::asin(std::max(-1.0, std::min(1.0, z)));
    };
    const double g = (357.528 + 0.9856003 * n) * d;
    const double sun_lon = (280.460 + 0.9856474 * n) * d + (1.915 * std::sin(g) + 0.020 * std::sin(2 * g)) * d;
    const double moon_lon =
        (218.32 + 481267.881 * t + 6.29 * std::sin((135.0 + 477198.87 * t) * d) -
         1.27 * std::sin((259.3 - 413335.36 * t) * d) + 0.66 * std::sin((235.7 + 890534.22 * t) * d) +
         0.21 * std::sin((269.9 + 954397.74 * t) * d) - 0.19 * std::sin((357.5 + 35999.05 * t) * d) -
         0.11 * std::sin((186.5 + 966404.03 * t) * d)) * d;
    const double moon_lat =
        (5.13 * std::sin((93.3 + 483202.02 * t) * d) + 0.28 * std::sin((228.2 + 960400.89 * t) * d) -
         0.28 * std::sin((318.3 + 6003.15 * t) * d) - 0.17 * std::sin((217.6 - 407332.21 * t) * d)) * d;
    double sun[2], moon[2], h[2];
    ecliptic_to_engine(sun_lon, 0.0, sun);
    ecliptic_to_engine(moon_lon, moon_lat, moon);
    double m[3][3];
    horizon_matrix(chart, jd, m);
    std::memcpy(w, m, sizeof m);
    // Horizon-frame unit vectors of (minus the horizon longitude, altitude), as the vertices use.
    convert_frame(chart, h, sun, 2);
    unit_vector_from_angles(-h[0], h[1], w + 9);
    convert_frame(chart, h, moon, 2);
    unit_vector_from_angles(-h[0], h[1], w + 12);
    const double* s = w + 9;
    const double* mo = w + 12;
    r[1] = arc_cosine(s[2]);
    r[0] = arc_cosine(mo[2]);
    r[2] = arc_cosine(-(s[0] * mo[0] + s[1] * mo[1] + s[2] * mo[2]));
    r[3] = chart->site_height;
    r[4] = chart->site_latitude;
    r[5] = chart->temperature;
    r[6] = chart->humidity;
    r[7] = 2000.0 + (jd - 2451545.0) / 365.25;
    r[8] = 12 * r[7] - std::floor(12 * r[7]);
    return 0;
}

