// The Moon in the Earth's shadow: the umbral and penumbral magnitudes of the eclipse tables
// and the light that reaches the Moon's disc, point by point.
#include "solar/moon_shadow.h"

#include "ephemkit/constants.h"
#include "solar/body_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SUN_RADIUS_KM = 696000.0;
constexpr double EARTH_RADIUS_FACTOR = 0.998340;
constexpr double MOON_RADIUS_KM = 1737.4;
// The Earth's shadow by Danjon's rule, as the eclipse almanacs draw it since 1951: the
// Earth's radius at the mean latitude (the equatorial radius times 0.998340) widened by 1/85
// for the atmosphere; the umbra and the penumbra are the two cones tangent to it and the Sun.
constexpr double EARTH_RADIUS_KM = EARTH_RADIUS_FACTOR * 6378.137 * (1.0 + 1.0 / 85.0);
// Light that the atmosphere bends into the umbra, as a fraction of full sunlight: about 11.3
// magnitudes below the full Moon, a dark-orange eclipse (Danjon 2).
constexpr double UMBRA_LIGHT = 3.0e-5;
constexpr double OBLIQUITY_J2000 = 0.4090928042223289;
constexpr double GAUSS_DAILY = 0.01720209895;  // AU^1.5 per day

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The area common to two discs of radii r1 and r2 whose centres lie s apart.
double disc_overlap(double r1, double r2, double s) {
    if (s >= r1 + r2) return 0.0;
    if (s <= std::fabs(r1 - r2)) return kPi * std::min(r1, r2) * std::min(r1, r2);
    const double a1 = std::acos(std::clamp((s * s + r1 * r1 - r2 * r2) / (2 * s * r1), -1.0, 1.0));
    const double a2 = std::acos(std::clamp((s * s + r2 * r2 - r1 * r1) / (2 * s * r2), -1.0, 1.0));
    return r1 * r1 * (a1 - std::sin(2 * a1) / 2) + r2 * r2 * (a2 - std::sin(2 * a2) / 2);
}

// Sunlight at a point of the shadow plane: 1 in full light, the uncovered part of the Sun's
// disc in the penumbra, UMBRA_LIGHT in the umbra. Lengths in km: offset from the axis, the
// point's distance behind the Earth along the axis, the Earth's distance from the Sun.
double sunlight_at(double offset, double behind, double sun_distance) {
    const double earth = EARTH_RADIUS_KM / behind;  // angular radii
    const double sun = SUN_RADIUS_KM / (sun_distance + behind);
    const double apart = offset / behind - offset / (sun_distance + behind);  // seen from the point
    const double lit = 1.0 - disc_overlap(sun, earth, apart) / (kPi * sun * sun);
    return UMBRA_LIGHT + (1.0 - UMBRA_LIGHT) * std::clamp(lit, 0.0, 1.0);
}

}  // namespace

bool moon_in_earth_shadow(MoonShadow* out) {
    *out = MoonShadow{};
    const BodyState* sun = body_state(0);
    const BodyState* earth = body_state(3);
    const BodyState* moon = body_state(kMoonBody);
    if (!sun || !earth || !moon || moon->source == 0) return false;
    double e[3], g[3];
    for (int k = 0; k < 3; ++k) {
        e[k] = earth->position[k] - sun->position[k];  // the Sun to the Earth
        g[k] = moon->position[k] - earth->position[k];  // the Earth to the Moon (as its light left it)
    }
    const double sun_distance = std::sqrt(dot(e, e));
    if (sun_distance <= 0.0) return false;
    // Where the shadow stands: its axis runs through the Earth of one light time before the
    // Moon's light left (38 km behind the Earth of that moment at the Moon's distance); and the
    // table's geocentric Moon has the annual aberration taken out beforehand (the chart adds it
    // to every body), as much again in the same direction. Both are the Earth's velocity times
    // the Moon's light time; without them the contacts come 80 s early or late (0.02 in
    // magnitude). The velocity: a circular orbit in the ecliptic, pole (0, -sin e, cos e).
    const double light_days = std::sqrt(dot(g, g)) * kLightTimeAuDays;
    const double pole[3] = {0.0, -std::sin(OBLIQUITY_J2000), std::cos(OBLIQUITY_J2000)};
    const double speed = GAUSS_DAILY / std::sqrt(sun_distance) / sun_distance;  // per AU of e, per day
    const double v[3] = {speed * (pole[1] * e[2] - pole[2] * e[1]), speed * (pole[2] * e[0] - pole[0] * e[2]),
                         speed * (pole[0] * e[1] - pole[1] * e[0])};
    for (int k = 0; k < 3; ++k) g[k] += 2.0 * v[k] * light_days;

    double axis[3];
    for (int k = 0; k < 3; ++k) axis[k] = e[k] / sun_distance;
    const double behind = dot(g, axis) * kAuKm;
    if (behind <= 0.0) return false;
    double across[3];
    for (int k = 0; k < 3; ++k) across[k] = g[k] * kAuKm - behind * axis[k];
    const double offset = std::sqrt(dot(across, across));
    const double d_sun = sun_distance * kAuKm;
    const double k = behind / d_sun;
    const double umbra = EARTH_RADIUS_KM - (SUN_RADIUS_KM - EARTH_RADIUS_KM) * k;
    const double penumbra = EARTH_RADIUS_KM + (SUN_RADIUS_KM + EARTH_RADIUS_KM) * k;
    out->umbral_magnitude = (umbra + MOON_RADIUS_KM - offset) / (2 * MOON_RADIUS_KM);
    out->penumbral_magnitude = (penumbra + MOON_RADIUS_KM - offset) / (2 * MOON_RADIUS_KM);
    if (out->penumbral_magnitude <= 0.0) return true;
    out->phase = out->umbral_magnitude <= 0.0 ? 1 : out->umbral_magnitude < 1.0 ? 2 : 3;

    // The disc's light: rings of equal area, points along each, in the plane across the axis
    // (the Moon is seen within a degree of the axis while it is in the shadow).
    constexpr int RINGS = 16;
    double light = 0.0;
    for (int i = 0; i < RINGS; ++i) {
        const double rho = MOON_RADIUS_KM * std::sqrt((i + 0.5) / RINGS);
        const int points = 6 + 4 * i;
        for (int j = 0; j < points; ++j) {
            const double t = 2 * kPi * (j + 0.5) / points;
            light += sunlight_at(std::hypot(offset + rho * std::cos(t), rho * std::sin(t)), behind, d_sun) / points;
        }
    }
    light /= RINGS;
    out->dimming = light > 0.0 ? -2.5 * std::log10(std::min(light, 1.0)) : 0.0;
    return true;
}
