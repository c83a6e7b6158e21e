// Chart frames: epochs, frame conversions and the horizon frame, mean and apparent place
// against ERFA with the same models, altitude and azimuth, the visible horizon, the
// lunation number and the zoom table.
#include "engine/chart/frames.h"

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/zoom.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

std::unique_ptr<ChartState> new_chart() {
    auto chart = std::make_unique<ChartState>();
    std::memset(chart.get(), 0, sizeof(ChartState));
    chart->observer_body = 3;
    chart->width_px = 800;
    chart->height_px = 600;
    chart->zoom_level = 1;
    for (int i = 0; i < kZoomLevelCount; ++i)
        chart->zoom_widths[i] = int(1296000000u >> i);
    chart->chart_jd = 2461000.5;
    chart->epoch_letter = 'J';
    chart->epoch = 2000.0;
    return chart;
}

// Separation of two engine pairs, radians.
double separation(const double a[2], const double b[2]) {
    return eraSeps(-a[0], a[1], -b[0], b[1]);
}

// The library answers with its interim bodies until its models land; the ERFA comparisons
// of the full path need the real ones.
bool library_models_ready() {
    return nutation(0.25) != 0.0;
}

TEST(ChartEpoch, LettersAndYears) {
    auto chart = new_chart();
    chart->epoch_letter = 'B';
    chart->epoch = 1950.0;
    EXPECT_NEAR(chart_epoch_year(chart.get()), 1949.99979055, 1e-8);
    chart->epoch_letter = 'j';
    chart->epoch = 2000.0;
    EXPECT_DOUBLE_EQ(chart_epoch_year(chart.get()), 2000.0);
    chart->epoch_letter = 'D';
    chart->chart_jd = 2451545.0;
    EXPECT_DOUBLE_EQ(chart_epoch_year(chart.get()), 2000.0);
    chart->epoch_letter = 'a';
    chart->chart_jd = 2451545.0 + 365.25 * 26;
    EXPECT_DOUBLE_EQ(chart_epoch_year(chart.get()), 2026.0);
}

// The apparent-place step on its own, fed ERFA's IAU 2000B nutation and IAU 2006 obliquity,
// against ERFA's nutation matrix and its relativistic aberration with the Earth's velocity
// in the mean equator of date: the classical annual aberration agrees to a few hundredths
// of an arcsecond, and a wrong sign anywhere would show as tens of arcseconds.
TEST(ApparentPlace, StepMatchesErfa) {
    const double jds[] = {2451545.0, 2460000.5, 2461200.25, 2470000.0, 2440000.5};
    const double stars[][2] = {
        {-0.3, 0.2}, {-2.0, -1.1}, {-4.5, 1.35}, {-6.0, -0.05}, {-1.6, 0.41}};
    for (double jd : jds) {
        double dpsi, deps;
        eraNut00b(jd, 0, &dpsi, &deps);
        const double epsa = eraObl06(jd, 0);
        double nut[3][3], pmat[3][3], pvh[2][3], pvb[2][3];
        eraNumat(epsa, dpsi, deps, nut);
        eraPmat06(jd, 0, pmat);
        eraEpv00(jd, 0, pvh, pvb);
        double v[3];
        eraRxp(pmat, pvb[1], v); // barycentric velocity in the mean equator of date
        for (int i = 0; i < 3; ++i)
            v[i] *= ERFA_DAU / ERFA_DAYSEC / ERFA_CMPS;
        const double bm1 = std::sqrt(1 - eraPdp(v, v));
        const double sun_distance = eraPm(pvh[0]);
        for (const auto& star : stars) {
            double app[2];
            apparent_from_mean(app, star, dpsi / kArcsecToRad, deps / kArcsecToRad, epsa, jd);
            double p[3], pa[3], pn[3];
            eraS2c(-star[0], star[1], p);
            eraAb(p, v, sun_distance, bm1, pa);
            eraRxp(nut, pa, pn);
            double ra, dec;
            eraC2s(pn, &ra, &dec);
            const double expect[2] = {-ra, dec};
            EXPECT_LT(separation(app, expect) / kArcsecToRad, 0.05)
                << "jd " << jd << " star " << star[0] << " " << star[1];
            EXPECT_NEAR(angle_next_to(app[0], star[0]), app[0], 1e-12); // kept near the mean
        }
    }
}

// The per-star chain (one matrix for the nutation, one aberration vector of the date) against
// the step-by-step one (rotations to the ecliptic and back, the aberration as shifts of
// longitude and latitude) on 4000 stars over 1800..2200: the two differ by the shifts'
// second order, (k^2 / 2) tan B, under a milliarcsecond up to 45 degrees of ecliptic latitude;
// a wrong sign or frame of the aberration vector shows as tens of arcseconds.
TEST(ApparentPlace, PerStarChainFollowsTheStepByStepChain) {
    constexpr double kMas = kArcsecToRad / 1000;
    unsigned s = 77;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return (s >> 8) / 16777216.0;
    };
    double worst = 0.0, worst_any = 0.0;
    for (int d = 0; d < 40; ++d) {
        const double jd = 2378496.5 + next() * 146100.0;
        const double years = (jd - 2451545) / 365.25;
        double dpsi, deps;
        nutation(years / 100, &dpsi, &deps);
        const double e0 = mean_obliquity(years / 100);
        for (int i = 0; i < 100; ++i) {
            const double j2000[2] = {-2 * kPi * next(), std::asin(2 * next() - 1)};
            double mean[2], app[2], step[2];
            apparent_place(nullptr, app, mean, j2000, jd);
            apparent_from_mean(step, mean, dpsi, deps, e0, jd);
            // Ecliptic latitude of the mean place.
            const double b = std::asin(std::sin(mean[1]) * std::cos(e0) -
                                       std::cos(mean[1]) * std::sin(e0) * std::sin(-mean[0]));
            const double diff = separation(app, step);
            const double allowed = 1.5 * kMas * std::max(1.0, std::fabs(std::tan(b)));
            EXPECT_LT(diff, allowed) << "jd " << jd << " star " << j2000[0] << " " << j2000[1];
            EXPECT_NEAR(app[0], angle_next_to(app[0], mean[0]), 1e-12); // kept near the mean
            if (std::fabs(b) < kPi / 4) worst = std::max(worst, diff);
            worst_any = std::max(worst_any, diff);
        }
    }
    std::printf("largest difference %.3f mas within 45 degrees of the ecliptic, %.3f mas anywhere\n",
                worst / kMas, worst_any / kMas);
}

// The whole chain against ERFA (precession, IAU 2000B nutation, relativistic aberration with
// the Earth's velocity), on an ordinary star and on stars 10" to 40" from the poles of the
// ecliptic, where shifting longitude by dL = a / cos B would leave seconds of arc of error.
TEST(ApparentPlace, FullPathMatchesErfa) {
    if (!library_models_ready()) GTEST_SKIP() << "ephemkit's precession and nutation not in yet";
    const double pole_dec = 66.56071 * kPi / 180;
    const struct {
        double jd, j2000[2];
    } cases[] = {
        {2461200.25, {-1.2, 0.5}},
        {2451545.0, {-1.5 * kPi, pole_dec + 10 * kArcsecToRad}},
        {2453000.5, {-1.5 * kPi + 0.0002, pole_dec - 20 * kArcsecToRad}},
        {2455000.5, {-0.5 * kPi, -pole_dec + 30 * kArcsecToRad}},
        {2449000.5, {-0.5 * kPi - 0.0003, -pole_dec - 40 * kArcsecToRad}},
    };
    for (const auto& c : cases) {
        const double jd = c.jd;
        double mean[2], app[2];
        apparent_place(nullptr, app, mean, c.j2000, jd);
        double p[3], pm[3], pa[3], pn[3], pmat[3][3], nut[3][3], pvh[2][3], pvb[2][3], v[3];
        eraS2c(-c.j2000[0], c.j2000[1], p);
        eraPmat06(jd, 0, pmat);
        eraRxp(pmat, p, pm);
        double ra, dec;
        eraC2s(pm, &ra, &dec);
        const double mean_expect[2] = {-ra, dec};
        EXPECT_LT(separation(mean, mean_expect) / kArcsecToRad, 0.05) << "jd " << jd;
        double dpsi, deps;
        eraNut00b(jd, 0, &dpsi, &deps);
        eraNumat(eraObl06(jd, 0), dpsi, deps, nut);
        eraEpv00(jd, 0, pvh, pvb);
        eraRxp(pmat, pvb[1], v);
        for (int i = 0; i < 3; ++i)
            v[i] *= ERFA_DAU / ERFA_DAYSEC / ERFA_CMPS;
        eraAb(pm, v, eraPm(pvh[0]), std::sqrt(1 - eraPdp(v, v)), pa);
        eraRxp(nut, pa, pn);
        eraC2s(pn, &ra, &dec);
        const double app_expect[2] = {-ra, dec};
        EXPECT_LT(separation(app, app_expect) / kArcsecToRad, 0.08) << "jd " << jd << " dec " << c.j2000[1];
    }
}

TEST(ApparentPlace, MeanOnlyAndOtherBodies) {
    auto chart = new_chart();
    const double j2000[2] = {-0.7, -0.3};
    double mean[2] = {0, 0}, app[2] = {9, 9};
    chart->observer_body = 4; // on Mars: the mean place only
    apparent_place(chart.get(), app, mean, j2000, 2460000.5);
    EXPECT_EQ(app[0], 9);
    double mean2[2];
    apparent_place(nullptr, nullptr, mean2, j2000, 2460000.5);
    EXPECT_EQ(mean2[0], mean[0]);
    EXPECT_EQ(mean2[1], mean[1]);
}

// One inverse step leaves an error of second order in the apparent-place shift (tens of
// arcseconds): hundredths of an arcsecond.
TEST(ApparentPlace, MeanFromApparentInverts) {
    auto chart = new_chart();
    const double jd = 2460500.5;
    for (const auto& a : {std::array<double, 2>{-0.3, 0.2}, std::array<double, 2>{-5.0, -1.2},
                          std::array<double, 2>{-0.0001, 0.7}}) {
        const double apparent[2] = {a[0], a[1]};
        double mean[2], again[2];
        mean_from_apparent(chart.get(), mean, apparent, jd);
        double m2[2] = {mean[0], mean[1]};
        apparent_place(chart.get(), again, m2, nullptr, jd);
        EXPECT_LT(separation(again, apparent) / kArcsecToRad, 0.05);
    }
}

TEST(ConvertFrame, TypesAndRoundTrips) {
    auto chart = new_chart();
    chart->site_longitude = 0.3;
    chart->site_latitude = 0.8;
    const double in[2] = {-1.0, 0.3};
    double out[2] = {7, 7};
    for (int bad : {0, 6, -6, 100}) {
        EXPECT_EQ(convert_frame(chart.get(), out, in, bad), -1);
        EXPECT_EQ(out[0], 7);
    }
    ASSERT_EQ(convert_frame(chart.get(), out, in, 1), 0);
    EXPECT_NEAR(out[0], 2 * kPi - 1.0, 1e-12);
    EXPECT_EQ(out[1], 0.3);
    // On the J2000 ecliptic the equatorial point at right ascension 90 degrees and
    // declination epsilon is the longitude 90 degrees; type 3 gives that longitude plainly.
    const double eps = mean_obliquity(0.0);
    const double solstice[2] = {-kPi / 2, eps};
    ASSERT_EQ(convert_frame(chart.get(), out, solstice, 3), 0);
    EXPECT_NEAR(out[0], kPi / 2, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
    for (int type : {2, 3, 4, 5}) {
        double there[2], back[2];
        ASSERT_EQ(convert_frame(chart.get(), there, in, type), 0);
        EXPECT_GE(there[0], 0.0);
        EXPECT_LE(there[0], 2 * kPi);
        ASSERT_EQ(convert_frame(chart.get(), back, there, -type), 0);
        EXPECT_NEAR(angle_next_to(back[0], in[0]), in[0], 1e-9) << type;
        EXPECT_NEAR(back[1], in[1], 1e-9) << type;
    }
}

// The horizon frame of an Earth observer: the zenith comes out at altitude 90 degrees, the
// east point at the azimuth the chart's horizon frame gives it, whatever the library's
// Earth orientation is.
TEST(HorizonMatrix, EarthObserverAxes) {
    auto chart = new_chart();
    chart->site_longitude = 0.4; // west positive
    chart->site_latitude = 0.9;
    const double jd = chart->chart_jd;
    double e[3][3];
    body_orientation_matrix(3, 0, jd, e);
    const double lon = -chart->site_longitude, lat = chart->site_latitude;
    double zenith[3], east[3];
    for (int i = 0; i < 3; ++i) {
        zenith[i] = std::cos(lat) * (std::cos(lon) * e[0][i] + std::sin(lon) * e[1][i]) +
                    std::sin(lat) * e[2][i];
        east[i] = -std::sin(lon) * e[0][i] + std::cos(lon) * e[1][i];
    }
    double r, d, out[2];
    eraC2s(zenith, &r, &d);
    const double zenith_pos[2] = {-r, d};
    ASSERT_EQ(convert_frame(chart.get(), out, zenith_pos, 2), 0);
    EXPECT_NEAR(out[1], kPi / 2, 1e-9);
    eraC2s(east, &r, &d);
    const double east_pos[2] = {-r, d};
    ASSERT_EQ(convert_frame(chart.get(), out, east_pos, 2), 0);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
    // Azimuth 90 degrees from the north through the east, as minus the longitude.
    EXPECT_NEAR(out[0], 1.5 * kPi, 1e-9);
}

int g_vector_calls = 0;
int test_earth_vector(const ChartState*, double, double v[3]) {
    ++g_vector_calls;
    v[0] = 0.3;
    v[1] = -0.8;
    v[2] = 0.2;
    return 0;
}

TEST(HorizonMatrix, SatelliteObserver) {
    auto chart = new_chart();
    std::strcpy(chart->site_text, "sISS");
    set_earth_vector_source(test_earth_vector);
    double m[3][3];
    horizon_matrix(chart.get(), chart->chart_jd, m);
    EXPECT_EQ(g_vector_calls, 1);
    // An orthonormal frame whose third axis points at the Earth.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double dot = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12);
        }
    double r, d;
    double v[3] = {0.3, -0.8, 0.2};
    eraC2s(v, &r, &d);
    const double to_earth[2] = {-r, d};
    double out[2];
    ASSERT_EQ(convert_frame(chart.get(), out, to_earth, 2), 0);
    set_earth_vector_source(nullptr);
    EXPECT_NEAR(out[1], kPi / 2, 1e-9);
}

TEST(AltAz, HourAngleMatchesErfa) {
    for (double lat : {-0.7, 0.0, 0.5, 1.2}) {
        for (double h : {-2.5, -0.4, 0.3, 1.9, 3.0}) {
            for (double dec : {-0.9, 0.1, 0.8}) {
                double alt, az, e_az, e_alt;
                // The engine's hour angle is ERFA's negated.
                hour_angle_to_altaz(-h, dec, &alt, &az, lat);
                eraHd2ae(h, dec, lat, &e_az, &e_alt);
                EXPECT_NEAR(alt, e_alt, 1e-9);
                // Azimuth from the south, positive towards the west: ERFA's minus pi.
                EXPECT_NEAR(wrap_angle(az - (e_az - kPi)), 0.0, 1e-7)
                    << lat << " " << h << " " << dec;
            }
        }
    }
}

// A star on the local meridian culminates at 90 degrees minus |latitude - declination|;
// site longitudes are west positive.
TEST(AltAz, MeridianTransit) {
    auto chart = new_chart();
    chart->site_longitude = 0.5;
    chart->site_latitude = 0.7;
    const double jd = 2460100.3;
    const double lst = sidereal_angle(jd) - chart->site_longitude;
    const double pos[2] = {-lst, 0.2};
    double out[2], h = 9;
    equatorial_to_altaz(pos, out, chart.get(), jd, &h);
    EXPECT_NEAR(h, 0.0, 1e-12);
    EXPECT_NEAR(out[1], kPi / 2 - 0.5, 1e-9);
    // Six hours later in hour angle (star further east by RA): it sets in the west.
    const double later[2] = {-(lst - kPi / 2), 0.2};
    equatorial_to_altaz(later, out, chart.get(), jd, &h);
    EXPECT_NEAR(h, -kPi / 2, 1e-12);
    EXPECT_GT(out[0], 0.0); // west of the south point: positive
}

// The engine and the library count the azimuth the same way, for stars in every quarter of
// the sky and sites on both hemispheres.
TEST(AltAz, EngineAndLibraryAgreeOnTheAzimuth) {
    auto chart = new_chart();
    const double jd = 2460100.3;
    for (double site_lon : {0.5, -2.0}) {
        for (double lat : {0.7, -0.6}) {
            chart->site_longitude = site_lon;
            chart->site_latitude = lat;
            const double lst = sidereal_angle(jd) - site_lon;
            for (double ha : {-2.0, -0.7, 0.4, 1.5, 2.8}) {
                const double pos[2] = {-(lst - ha), 0.3};
                double engine[2], library[2];
                equatorial_to_altaz(pos, engine, chart.get(), jd, nullptr);
                equatorial_to_horizon(library, pos, jd, site_lon, lat);
                EXPECT_NEAR(wrap_angle(engine[0] - library[0]), 0.0, 1e-7) << lat << " " << ha;
                EXPECT_NEAR(engine[1], library[1], 1e-9);
                // West of the meridian (positive true hour angle): positive azimuth.
                EXPECT_EQ(engine[0] > 0, std::sin(ha) > 0) << lat << " " << ha;
            }
        }
    }
}

class HorizonAltitudeTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        reset_user_horizon_cache();
    }
    void TearDown() override {
        reset_user_horizon_cache();
        WorkFolderTest::TearDown();
    }
};

TEST_F(HorizonAltitudeTest, RefractionAndDip) {
    auto chart = new_chart();
    chart->pressure = 1.0;
    chart->temperature = 10;
    EXPECT_NEAR(horizon_altitude(chart.get()), -0.0098907808, 1e-9);
    chart->site_height = 100;
    const double dip = std::atan(std::sqrt(100.0 * 12756380) / 6378140);
    EXPECT_NEAR(horizon_altitude(chart.get()), -0.0098907808 - dip, 1e-9);
    chart->observer_body = 4; // Mars: no refraction
    EXPECT_NEAR(horizon_altitude(chart.get()),
                -std::atan(std::sqrt(100.0 * (100 + 2 * 3393000.0)) / 3393000), 1e-12);
    chart->observer_body = 3;
    chart->site_height = 7e6; // above the radius: no refraction, the dip alone
    EXPECT_NEAR(horizon_altitude(chart.get()),
                -std::atan(std::sqrt(7e6 * (7e6 + 2 * 6378140.0)) / 6378140), 1e-12);
}

TEST_F(HorizonAltitudeTest, UserHorizon) {
    write_file("text/porla.dat", "USER_HORIZON=5\n");
    auto chart = new_chart();
    chart->pressure = 1.0;
    chart->temperature = 10;
    EXPECT_NEAR(horizon_altitude(chart.get()), 5 * kPi / 180, 1e-12);
}

TEST(Lunation, Number) {
    EXPECT_NEAR(lunation_number(2451550.09765), 0.0, 1e-12);
    EXPECT_NEAR(lunation_number(2451550.09765 + 29.530589 * 300), 300.0, 1e-5);
    EXPECT_NEAR(lunation_number(2451550.09765 - 29.530589 * 10.5), -10.5, 1e-6);
}

TEST(Zoom, WidthsAndScales) {
    auto chart = new_chart();
    EXPECT_NEAR(field_width_of_level(chart.get(), 1), 180.0, 1e-9);
    EXPECT_NEAR(field_width_of_level(chart.get(), 2), 90.0, 1e-9);
    EXPECT_NEAR(field_width_of_level(chart.get(), 3), 45.0, 1e-9);
    EXPECT_NEAR(field_width_of_level(chart.get(), 1.5), 180.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(field_width_of_level(chart.get(), 25), field_width_of_level(chart.get(), 20),
                1e-15);
    EXPECT_NEAR(scale_of_integer_level(chart.get(), 1), 150.0, 1e-9);
    chart->flip_bits = kFlipTurned;
    EXPECT_NEAR(scale_of_integer_level(chart.get(), 1), -150.0, 1e-9);
    chart->flip_bits = 0;
    for (double level : {1.0, 2.5, 7.25, 13.9, 19.5}) {
        const double s = scale_of_level(chart.get(), level);
        EXPECT_NEAR(level_of_scale(chart.get(), s), level, 1e-9) << level;
    }
    EXPECT_EQ(level_of_scale(chart.get(), 1e30), 20.0);
    EXPECT_EQ(level_of_scale(chart.get(), 1.0), 1.0);
}

TEST(Zoom, SetLevel) {
    auto chart = new_chart();
    chart->faint_limit_x10 = 60;
    chart->class_bits[0] = 2; // keeps its own limit
    chart->class_bits[1] = 1;
    EXPECT_EQ(set_zoom_level(chart.get(), 25, 0), 0);
    EXPECT_EQ(chart->zoom_level, 20.0);
    EXPECT_EQ(chart->faint_limit_x10, 60 + 13 * 19);
    EXPECT_EQ(chart->class_faint_limits[0], 0);
    EXPECT_EQ(chart->class_faint_limits[1], 13 * 19);
    EXPECT_NEAR(chart->projection.scale, scale_of_level(chart.get(), 20), 1e-9);
    chart->whole_zoom_levels = 1;
    EXPECT_EQ(set_zoom_level(chart.get(), 0.4, 0), 0);
    EXPECT_EQ(chart->zoom_level, 1.0);
    EXPECT_EQ(chart->faint_limit_x10, 60);
    chart->projection.scale = 0;
    EXPECT_EQ(set_zoom_level(chart.get(), 1.2, 0), -1); // rounds to the same level
    EXPECT_NEAR(chart->projection.scale, 150.0, 1e-9);  // but refreshes the scale
    chart->whole_zoom_levels = 0;
    chart->zoom_keeps_limits = 1;
    EXPECT_EQ(set_zoom_level(chart.get(), 1.5, 1), 0);
    EXPECT_EQ(chart->zoom_level, 2.5);
    EXPECT_EQ(chart->faint_limit_x10, 60); // limits held
}

} // namespace
