// Brightness of the sky by day, in twilight, by moonlight and at night in the U, B, V, R and I
// bands, and the naked-eye limiting magnitude it leaves.
//
// The model is B. E. Schaefer's: "Astronomy and the limits of vision", Vistas in Astronomy
// 36, 311 (1993), and its program in "To the visual limits", Sky & Telescope 95 (5), 57
// (1998). Extinction is the sum of Rayleigh scattering, aerosols, ozone and water vapour with
// their dependence on height, humidity, temperature, latitude and season; the dark night
// sky follows the 11-year solar cycle and brightens towards the horizon (van Rhijn); the
// moonlight is the scattering model of K. Krisciunas and B. E. Schaefer, PASP 103, 1033
// (1991), with the Moon's magnitude by phase; twilight and daylight are Schaefer's. The
// threshold of vision is the Hecht form of B. E. Schaefer, PASP 102, 212 (1990), for an
// observer of normal acuity (Snellen ratio 1).
//
// Units: brightness is 10^(-0.4 (mu - Z)) with mu in magnitudes per square arcsecond and Z
// the band's zero point below (for V, 1.11e-15 of it is one nanolambert); angles in the
// record are radians, converted to degrees where the published formulae take degrees.
#include <cmath>
#include <cstddef>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

static_assert(offsetof(SkyBrightness, magnitude) == 436,
              "the per-band magnitudes stand at byte 436");
static_assert(offsetof(SkyBrightness, brightness) == 484,
              "the per-band brightness stands at byte 484");
static_assert(offsetof(SkyBrightness, zenith) == 72, "the point's inputs follow the nine inputs");

namespace {

constexpr int kBands = 5;

// Per band U, B, V, R, I (Schaefer 1998): effective wavelength (micrometres), zero point of
// the brightness unit, ozone and water absorption coefficients, dark-sky brightness at the
// zenith, colour of the Moon relative to V, and the Sun's magnitude.
constexpr double kWavelength[kBands] = {0.365, 0.44, 0.55, 0.70, 0.90};
constexpr double kZeroPoint[kBands] = {-10.93, -10.45, -11.05, -11.90, -12.70};
constexpr double kOzone[kBands] = {0.000, 0.000, 0.031, 0.008, 0.000};
constexpr double kWater[kBands] = {0.074, 0.045, 0.031, 0.020, 0.015};
constexpr double kDarkSky[kBands] = {8.0e-14, 7.0e-14, 1.0e-13, 1.0e-13, 3.0e-13};
constexpr double kMoonColour[kBands] = {1.36, 0.91, 0.00, -0.76, -1.17};
constexpr double kSunMagnitude[kBands] = {-25.96, -26.09, -26.74, -27.26, -27.55};

constexpr double kNanolambert = 1.11e-15; // V brightness of one nanolambert
constexpr double kMaxAirmass = 40.0;      // the air mass of a body at or below the horizon

// Air mass of the sky at zenith distance z (radians) for the scattered light (Krisciunas and
// Schaefer 1991), limited to kMaxAirmass at and below the horizon.
double sky_airmass(double z) {
    const double c = std::cos(z);
    const double d = c + 0.025 * std::exp(-11 * c);
    if (!(d > 1.0 / kMaxAirmass)) return kMaxAirmass;
    return 1 / d;
}

// The scattering function of moonlight or sunlight at an angle rho (degrees) from the body:
// Rayleigh and Mie terms (Krisciunas and Schaefer 1991, eq. 21, with the aureole term).
double scattering(double rho) {
    rho = std::fmax(rho, 0.25); // the body's own disc
    const double c = std::cos(rho * kDegToRad);
    return 6.2e7 / (rho * rho) + std::pow(10.0, 6.15 - rho / 40) +
           std::pow(10.0, 5.36) * (1.06 + c * c);
}

double relative_humidity_percent(double humidity) {
    double rh = humidity > 1 ? humidity : humidity * 100;
    if (!(rh > 0)) rh = 0;
    return rh > 99 ? 99 : rh;
}

} // namespace

int prepare_sky_brightness(SkyBrightness* r) {
    r->band_count = kBands;
    const double height = r->site_height > 0 ? r->site_height : 0;
    const double rh = relative_humidity_percent(r->humidity);
    const double lat = r->site_latitude;
    // The Sun's right ascension from the time of year (Schaefer's (month - 3) x 30 degrees,
    // taken continuously), for the seasonal terms of aerosols and ozone.
    const double year_fraction = r->year - std::floor(r->year);
    const double sun_ra = (12 * year_fraction - 2) * 30 * kDegToRad;
    const double lat_sign = lat < 0 ? -1 : 1;
    // Aerosols grow with humidity; with no humidity the factor is 1.
    const double humid = rh > 0 ? std::pow(1 - 0.32 / std::log(rh / 100), 1.33) : 1.0;
    for (int i = 0; i < kBands; ++i) {
        const double w = kWavelength[i] / 0.55;
        r->k_rayleigh[i] = 0.1066 * std::exp(-height / 8200) * std::pow(w, -4);
        r->k_aerosol[i] = 0.1 * std::pow(w, -1.3) * std::exp(-height / 1500) * humid *
                          (1 + 0.33 * lat_sign * std::sin(sun_ra));
        r->k_ozone[i] = kOzone[i] * (3 + 0.4 * (lat * std::cos(sun_ra) - std::cos(3 * lat))) / 3;
        r->k_water[i] = kWater[i] * 0.94 * (rh / 100) * std::exp(r->temperature / 15) *
                        std::exp(-height / 8200);
        r->extinction[i] = r->k_rayleigh[i] + r->k_aerosol[i] + r->k_ozone[i] + r->k_water[i];
    }
    // The dark sky follows the solar cycle (maximum 1992 + 11 n).
    const double cycle = 1 + 0.3 * std::cos(2 * kPi * (r->year - 1992) / 11);
    // The Moon's V magnitude by phase angle (degrees), then its colour per band.
    const double phase = std::fabs(r->moon_phase_angle) / kDegToRad;
    const double moon_v = -12.73 + 0.026 * phase + 4e-9 * std::pow(phase, 4);
    const double moon_airmass =
        r->moon_zenith < kPi / 2 ? sky_airmass(r->moon_zenith) : kMaxAirmass;
    const double sun_airmass = r->sun_zenith < kPi / 2 ? sky_airmass(r->sun_zenith) : kMaxAirmass;
    for (int i = 0; i < kBands; ++i) {
        r->night_zenith[i] = kDarkSky[i] * cycle;
        r->moon_surface[i] =
            std::pow(10.0, -0.4 * (moon_v + kMoonColour[i] - kZeroPoint[i] + 43.27));
        r->moon_transmission[i] = std::pow(10.0, -0.4 * r->extinction[i] * moon_airmass);
        r->sun_transmission[i] = std::pow(10.0, -0.4 * r->extinction[i] * sun_airmass);
    }
    r->sun_altitude_degrees = 90 - r->sun_zenith / kDegToRad;
    return 0;
}

int compute_sky_brightness(SkyBrightness* r) {
    const double z = r->zenith;
    const double x = sky_airmass(z);
    r->point_airmass = x;
    // Component air masses of the extinction towards the point (Schaefer 1998): gas, aerosol
    // and the ozone layer at 20 km.
    const double c = std::fmax(std::cos(z), 0.0);
    const double xg = std::fmin(1 / (c + 0.0286 * std::exp(-10.5 * c)), kMaxAirmass);
    const double xa = std::fmin(1 / (c + 0.0123 * std::exp(-24.5 * c)), kMaxAirmass);
    const double so = std::sin(z) / (1 + 20.0 / 6378.0);
    const double xo = 1 / std::sqrt(std::fmax(1 - so * so, 1e-6));
    const double sin_z = std::sin(z);
    const double van_rhijn = 0.4 + 0.6 / std::sqrt(std::fmax(1 - 0.96 * sin_z * sin_z, 1e-6));
    const double rho_moon = r->moon_distance / kDegToRad, rho_sun = r->sun_distance / kDegToRad;
    const double f_moon = scattering(rho_moon), f_sun = scattering(rho_sun);
    const bool moon_up = r->moon_zenith < kPi / 2;
    const double hs = r->sun_altitude_degrees;
    for (int i = 0; i < kBands; ++i) {
        const double k = r->extinction[i];
        const double through = std::pow(10.0, -0.4 * k * x); // transmission towards the point
        const double scattered = 1 - through;
        // Dark night sky.
        const double night = r->night_zenith[i] * van_rhijn * through;
        // Twilight: falls by a magnitude per degree of solar depression.
        const double twilight = std::pow(10.0, -0.4 * (kSunMagnitude[i] - kZeroPoint[i] + 32.5 -
                                                       hs - (z / kDegToRad) / (360 * k))) *
                                (100 / std::fmax(rho_sun, 0.25)) * scattered;
        // Daylight: sunlight scattered once (direct) or after extinction (multiple).
        const double ct = r->sun_transmission[i];
        const double day = std::pow(10.0, -0.4 * (kSunMagnitude[i] - kZeroPoint[i] + 43.27)) *
                           scattered * (f_sun * ct + 440000 * (1 - ct));
        double b = night + std::fmin(day, twilight);
        if (moon_up) {
            const double cm = r->moon_transmission[i];
            b += r->moon_surface[i] * scattered * (f_moon * cm + 440000 * (1 - cm));
        }
        r->brightness[i] = b;
        r->magnitude[i] = kZeroPoint[i] - 2.5 * std::log10(b);
        r->point_extinction[i] =
            r->k_rayleigh[i] * xg + r->k_aerosol[i] * xa + r->k_ozone[i] * xo + r->k_water[i] * xg;
    }
    return 0;
}

double sky_brightness_step(SkyBrightness* r) {
    // Threshold illuminance (foot-candles) of a point source against a background of BL
    // nanolamberts; night (rod) and day (cone) vision split at 1500 nL.
    const double bl = r->brightness[2] / kNanolambert;
    double c1, c2;
    if (bl > 1500) {
        c1 = std::pow(10.0, -8.35);
        c2 = std::pow(10.0, -5.9);
    } else {
        c1 = std::pow(10.0, -9.8);
        c2 = std::pow(10.0, -1.9);
    }
    const double root = 1 + std::sqrt(c2 * std::fmax(bl, 0.0));
    const double threshold = c1 * root * root;
    r->limiting_magnitude = -16.57 - 2.5 * std::log10(threshold) - r->point_extinction[2];
    return r->limiting_magnitude;
}

double sky_brightness_value(const SkyBrightness* r) {
    return r->limiting_magnitude;
}
