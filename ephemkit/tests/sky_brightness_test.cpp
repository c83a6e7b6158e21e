// The sky-brightness model against published sky brightness: the dark night sky at solar
// minimum, twilight, daylight and moonlight, and the naked-eye limits they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

// A dry mountain site (2000 m, latitude 30 N, 10 C, 30 % humidity) at solar minimum (1997.5).
SkyBrightness site(double sun_altitude, double moon_altitude, double moon_phase_angle) {
    SkyBrightness r;
    std::memset(&r, 0, sizeof r);
    r.sun_zenith = (90 - sun_altitude) * kDegToRad;
    r.moon_zenith = (90 - moon_altitude) * kDegToRad;
    r.moon_phase_angle = moon_phase_angle * kDegToRad;
    r.site_height = 2000;
    r.site_latitude = 30 * kDegToRad;
    r.temperature = 10;
    r.humidity = 0.3;
    r.year = 1997.5;
    r.month_fraction = 0;
    prepare_sky_brightness(&r);
    return r;
}

// A copy of a field of the packed record (the record's doubles need not be 8-byte aligned, so
// no reference may bind to them).
double value(double x) {
    return x;
}

double v_at(SkyBrightness& r, double zenith, double from_moon, double from_sun) {
    r.zenith = zenith * kDegToRad;
    r.moon_distance = from_moon * kDegToRad;
    r.sun_distance = from_sun * kDegToRad;
    compute_sky_brightness(&r);
    return r.magnitude[2];
}

TEST(SkyBrightness, RecordLayoutPutsTheResultsWhereCallersReadThem) {
    SkyBrightness r = site(-40, -40, 90);
    v_at(r, 0, 130, 130);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    double v436, v484;
    std::memcpy(&v436, bytes + 436 + 2 * 8, 8); // V of the magnitudes
    std::memcpy(&v484, bytes + 484 + 2 * 8, 8); // V of the brightness
    EXPECT_EQ(v436, value(r.magnitude[2]));
    EXPECT_EQ(v484, value(r.brightness[2]));
    const auto* d = reinterpret_cast<const double*>(&r);
    EXPECT_EQ(d[1], r.sun_zenith);
    EXPECT_EQ(d[9], r.zenith);
}

// Dark sites at solar minimum measure 21.8 to 22.0 V mag/arcsec^2 at the zenith (Krisciunas
// 1997, PASP 109, 1181; Benn & Ellison 1998 for La Palma), and the sky brightens by about a
// magnitude towards 60 degrees from the zenith at most.
TEST(SkyBrightness, DarkSkyAtTheZenithMatchesDarkSites) {
    SkyBrightness r = site(-40, -40, 90);
    const double zenith = v_at(r, 0, 130, 130);
    EXPECT_GT(zenith, 21.75);
    EXPECT_LT(zenith, 22.15);
    // B is fainter than V, R and I brighter (dark-sky colours: B ~ 22.7, R ~ 21.0, I ~ 20.0).
    EXPECT_GT(value(r.magnitude[1]), zenith + 0.4);
    EXPECT_LT(value(r.magnitude[3]), zenith - 0.4);
    EXPECT_LT(value(r.magnitude[4]), value(r.magnitude[3]));
    const double at60 = v_at(r, 60, 130, 130);
    EXPECT_LT(at60, zenith);
    EXPECT_GT(at60, zenith - 1.0);
    // The naked eye sees to about 6.5 under such a sky.
    v_at(r, 0, 130, 130);
    const double limit = sky_brightness_step(&r);
    EXPECT_EQ(sky_brightness_value(&r), limit);
    EXPECT_GT(limit, 6.0);
    EXPECT_LT(limit, 7.2);
    // At solar maximum the same sky is about 0.6 magnitude brighter.
    SkyBrightness high = site(-40, -40, 90);
    high.year = 2002.0;
    prepare_sky_brightness(&high);
    EXPECT_NEAR(v_at(r, 0, 130, 130) - v_at(high, 0, 130, 130), 0.57, 0.1);
}

// Twilight darkens the zenith steadily as the Sun sinks from sunset: near 19.5-20 V at
// nautical dusk (Patat et al. 2006, A&A 455, 385) and back to the night value at astronomical
// dusk. (Above 3 degrees the model's multiply-scattered daylight keeps the zenith within a few
// tenths of a magnitude of 4.5 whatever the Sun's altitude.)
TEST(SkyBrightness, TwilightDarkensMonotonicallyToTheNightSky) {
    double previous = -100;
    double dark = 0;
    {
        SkyBrightness r = site(-40, -40, 90);
        dark = v_at(r, 0, 130, 130);
    }
    for (double h = 3; h >= -24; h -= 1) {
        SkyBrightness r = site(h, -40, 90);
        const double v = v_at(r, 0, 130, 90 - h);
        EXPECT_GT(v, previous) << "Sun at " << h;
        previous = v;
        if (h == -12) {
            EXPECT_GT(v, 19.0);
            EXPECT_LT(v, 20.5);
        }
        if (h == -18) {
            EXPECT_NEAR(v, dark, 0.15);
        }
    }
}

// The clear daytime sky is 3 to 5 V mag/arcsec^2 away from the Sun and much brighter next to
// it; planets of magnitude -3 to -4 are at the naked eye's limit by day (Schaefer 1993).
TEST(SkyBrightness, DaylightSky) {
    SkyBrightness r = site(45, -40, 90);
    const double v90 = v_at(r, 45, 130, 90);
    EXPECT_GT(v90, 3.0);
    EXPECT_LT(v90, 5.5);
    const double limit = sky_brightness_step(&r);
    EXPECT_GT(limit, -4.5);
    EXPECT_LT(limit, -1.5);
    EXPECT_LT(v_at(r, 40, 130, 5), v90 - 2.0);
    // Blue sky: B brighter against V than at night (the daylight colour of scattered light).
    v_at(r, 45, 130, 90);
    const double bv_day = r.magnitude[1] - r.magnitude[2];
    SkyBrightness n = site(-40, -40, 90);
    v_at(n, 45, 130, 130);
    EXPECT_LT(bv_day, value(n.magnitude[1]) - value(n.magnitude[2]));
}

// Moonlight (Krisciunas & Schaefer 1991): a full Moon brightens the sky 90 degrees away to
// about 18-19 V mag/arcsec^2 and a quarter Moon much less; the Moon below the horizon adds
// nothing.
TEST(SkyBrightness, Moonlight) {
    SkyBrightness full = site(-40, 60, 0);
    const double v_full = v_at(full, 30, 60, 130);
    EXPECT_GT(v_full, 17.0);
    EXPECT_LT(v_full, 19.5);
    SkyBrightness quarter = site(-40, 60, 90);
    const double v_quarter = v_at(quarter, 30, 60, 130);
    EXPECT_GT(v_quarter, v_full + 1.0);
    SkyBrightness down = site(-40, -10, 0);
    SkyBrightness dark = site(-40, -40, 90);
    EXPECT_DOUBLE_EQ(v_at(down, 30, 60, 130), v_at(dark, 30, 60, 130));
    // Closer to the Moon the sky is brighter.
    EXPECT_LT(v_at(full, 25, 10, 130), v_full);
}

TEST(SkyBrightness, EdgeInputsStayFinite) {
    // The point on the Sun, below the horizon, 100 % humidity and a negative height.
    SkyBrightness r = site(30, 30, 180);
    r.humidity = 100;
    r.site_height = -50;
    prepare_sky_brightness(&r);
    for (double z : {0.0, 89.9, 90.0, 91.0, 120.0}) {
        v_at(r, z, 0, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(std::isfinite(r.magnitude[i])) << z;
        EXPECT_TRUE(std::isfinite(sky_brightness_step(&r)));
    }
}

} // namespace
