// Satellite state against independent references: python3-sgp4 with astropy's TEME, GCRS
// and ITRS frames for the sky position and the sub-satellite point, astropy's Sun for the
// low-precision Sun direction; and the geometry of the Earth's shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/chart/chart_state.h"
#include "solar/satellite_state.h"
#include "solar/tle_elements.h"
#include "ephemkit/constants.h"
#include "solar/tests/reference_rows.h"

namespace {

// gpredict's ISS set of 2018 January 20.
const char* kIss1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
const char* kIss2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";

double wrapped_difference(double a, double b) {
    return std::remainder(a - b, 2 * kPi);
}

TEST(SatelliteState, SunDirectionAgreesWithAstropy) {
    // astropy get_sun (GCRS, aberration included) at these UTC Julian dates; the series
    // promises a few hundredths of a degree.
    const struct {
        double jd, x, y, z;
    } cases[] = {
        {2458140.0, 0.517191789356636, -0.7852577683507868, -0.3404157608966178},
        {2451545.0, 0.18005203122926547, -0.9024893897615597, -0.3912724976509635},
        {2461000.25, -0.5253568856987433, -0.7806891221776643, -0.33841488909677947},
    };
    for (const auto& c : cases) {
        double sun[3];
        sun_unit_vector(c.jd, sun, 1);
        const double reference[3] = {c.x, c.y, c.z};
        EXPECT_LT(angle_between(sun, reference), 4e-4) << c.jd;
    }
}

TEST(SatelliteState, ShadowIsTheCylinderOfTheFlattenedEarth) {
    const double sun[3] = {1, 0, 0};
    const struct {
        double x, y, z;
        int in_shadow;
    } cases[] = {
        {-2.0, 0.0, 0.0, 1},    // behind the Earth
        {2.0, 0.0, 0.0, 0},     // between the Earth and the Sun
        {-0.1, 0.99, 0.0, 1},   // just inside the cylinder at the equator
        {-5.0, 1.01, 0.0, 0},   // just outside
        {-2.0, 0.0, 0.9985, 0}, // inside a sphere's shadow, outside the flattened one's
        {-2.0, 0.0, 0.996, 1},
        {0.0, 0.5, 0.0, 0}, // beside the Earth in sunlight
    };
    for (const auto& c : cases) {
        const double p[3] = {c.x, c.y, c.z};
        EXPECT_EQ(satellite_in_shadow(p, sun), c.in_shadow) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(SatelliteState, GeocentricPlaceAndSubPointAgreeWithAstropy) {
    TleElements e{};
    ASSERT_EQ(parse_tle(kIss1, kIss2, &e), 0);
    auto chart = std::make_unique<ChartState>();
    chart->observer_body = 3;
    // References: python3-sgp4 (WGS-72) at the chart's UT1 date turned into UTC by astropy's
    // IERS table (0.206 s, where our Delta T model gives 0.200 s), astropy TEME to GCRS for the place
    // and to ITRS for the sub-point (geocentric latitude; height above the WGS-84 ellipsoid).
    const struct {
        double jd, ra, dec, distance_km, east_longitude, latitude, height_km;
    } cases[] = {
        {2458140.0, -2.4198863285126286, -0.24784586894566063, 6787.438137261776, 280.79411724317816,
         -14.273749932460575, 410.6067653471342},
        {2458140.3, 1.7287399276713962, 0.8736201262859158, 6774.015278695862, 50.29674341454947,
         50.037021159442716, 408.46493271343985},
    };
    SatelliteModelState work;
    for (const auto& c : cases) {
        SatelliteState s{};
        // The observer stays at the Earth's centre (its values are not asked for).
        const int status = satellite_state(chart.get(), c.jd, &e,
                                           SAT_INIT | SAT_PROPAGATE | SAT_TOPOCENTRIC | SAT_SKY | SAT_SUBPOINT,
                                           &work, &s);
        ASSERT_EQ(status, 0);
        // Within 4 arc seconds: Delta T differs from the IERS value by 6 ms, the frame bias
        // of 23 mas is left out.
        EXPECT_NEAR(wrapped_difference(-s.v[13], c.ra), 0.0, 2e-5) << c.jd;
        EXPECT_NEAR(s.v[14], c.dec, 2e-5) << c.jd;
        EXPECT_NEAR(s.v[12] * kEarthRadiusKm, c.distance_km, 0.01) << c.jd;
        EXPECT_NEAR(s.v[24] * kEarthRadiusKm, c.distance_km, 0.01) << c.jd;
        EXPECT_NEAR(wrapped_difference(s.v[22] * 180 / kPi, c.east_longitude), 0.0, 0.01) << c.jd;
        EXPECT_NEAR(s.v[23] * 180 / kPi, c.latitude, 0.01) << c.jd;
        EXPECT_NEAR(s.v[21] * kEarthRadiusKm, c.height_km, 2.0) << c.jd;
    }
    // More than ten years from the epoch nothing is propagated.
    SatelliteState s{};
    s.v[3] = 1.0;
    EXPECT_EQ(satellite_state(chart.get(), e.epoch + 3650.5, &e, SAT_PROPAGATE, &work, &s), -1);
    EXPECT_EQ(s.v[3], 0.0);
}

} // namespace
