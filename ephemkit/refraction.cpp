// Atmospheric refraction for a geometric altitude: ERFA's constants (eraRefco) with the
// A tan z + B tan^3 z model applied as eraAtioq applies it, which holds well above about 15
// degrees; nearer the horizon Saemundsson's formula (Sky & Telescope 72, 70, 1986), scaled by
// the same constants, takes over so that the horizon gets its full half degree.
#include "ephemkit/ephemkit.h"

#include <erfa.h>

#include <cmath>
#include "ephemkit/constants.h"

namespace {

constexpr double kHigh = 15.0 * kDegToRad; // ERFA's model from here up
constexpr double kLow = 10.0 * kDegToRad;  // Saemundsson's formula from here down

// eraAtioq's step from the geometric to the observed altitude.
double erfa_model(double el, double refa, double refb) {
    const double kCelMin = 1e-6, kSelMin = 0.05;
    double r = std::cos(el), z = std::sin(el);
    r = r > kCelMin ? r : kCelMin;
    z = z > kSelMin ? z : kSelMin;
    double tz = r / z;
    double w = refb * tz * tz;
    double del = (refa + w) * tz / (1.0 + (refa + 3.0 * w) / (z * z));
    double cosdel = 1.0 - del * del / 2.0;
    double f = cosdel - del * z / r;
    double ce = std::cos(el), se = std::sin(el);
    return std::atan2(cosdel * se + del * ce, std::fabs(ce * f)) - el;
}

// Saemundsson: R (arcmin) = 1.02 / tan(h + 10.3 / (h + 5.11)), h the geometric altitude in
// degrees, for 1010 hPa and 10 C; scaled by the ratio of ERFA's A constants.
double low_model(double el, double scale) {
    double h = el / kDegToRad;
    if (h < -2.0) h = -2.0;
    double r = 1.02 / std::tan((h + 10.3 / (h + 5.11)) * kDegToRad);
    return r / 60.0 * kDegToRad * scale;
}

} // namespace

double refraction_correction(double, double, double altitude, double wavelength, double height,
                             double humidity, double temperature, double pressure) {
    if (!std::isfinite(altitude)) return 0.0;
    if (!(temperature > 0.0) || !std::isfinite(temperature)) temperature = 283.15;
    if (!(pressure > 0.0) || !std::isfinite(pressure)) {
        double h = std::isfinite(height) ? height : 0.0;
        pressure = 1013.25 * std::exp(-h / (29.3 * temperature));
    }
    if (!std::isfinite(humidity) || humidity < 0.0) humidity = 0.0;
    if (humidity > 1.0) humidity /= 100.0;
    if (humidity > 1.0) humidity = 1.0;
    if (!(wavelength > 0.0) || !std::isfinite(wavelength)) wavelength = 0.574;
    double refa, refb;
    eraRefco(pressure, temperature - 273.15, humidity, wavelength, &refa, &refb);
    if (altitude >= kHigh) return erfa_model(altitude, refa, refb);
    double refa0, refb0;
    eraRefco(1010.0, 10.0, 0.0, 0.574, &refa0, &refb0);
    double low = low_model(altitude, refa / refa0);
    if (altitude <= kLow) return low;
    double w = (altitude - kLow) / (kHigh - kLow);
    return low + w * (erfa_model(altitude, refa, refb) - low);
}
