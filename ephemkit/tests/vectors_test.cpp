// Vector helpers: the senses that the engine's recipes rely on (ecliptic and horizon matrices
// built from rows, separations and offsets in engine pairs), checked against ERFA.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"

namespace {

double angle_diff(double a, double b) {
    return std::remainder(a - b, 2.0 * kPi);
}

TEST(Vectors, ClampedInverseSinesNeverGiveNan) {
    EXPECT_EQ(arc_cosine(1.0000000001), 0.0);
    EXPECT_EQ(arc_cosine(-1.5), kPi);
    EXPECT_EQ(arc_sine(1.2), kHalfPi);
    EXPECT_EQ(arc_sine(-1.2), -kHalfPi);
    EXPECT_NEAR(arc_cosine(0.5), kPi / 3, 1e-15);
}

TEST(Vectors, ProductsRotationsAndTheirSenses) {
    double m[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}; // rows: axes of B in A
    double v[3] = {1, 2, 3}, a[3], b[3];
    rotate_by_matrix(m, v, a); // A -> B
    EXPECT_DOUBLE_EQ(a[0], 2);
    EXPECT_DOUBLE_EQ(a[1], -1);
    matrix_times_vector(m, a, b); // B -> A
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(b[i], v[i]);
    invert_rotation_matrix(m);
    EXPECT_EQ(m[0][1], -1);
    double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3];
    cross_product(z, x, y);
    EXPECT_EQ(z[2], 1.0);
    cross_product(x, x, y); // in place
    EXPECT_EQ(x[2], 1.0);
    // rotate_about_axis(+obliquity, x) takes the ecliptic y axis to (0, cos e, sin e).
    double e = 0.4090928, w[3] = {0, 1, 0};
    rotate_about_axis(w, e, 0);
    EXPECT_NEAR(w[1], std::cos(e), 1e-15);
    EXPECT_NEAR(w[2], std::sin(e), 1e-15);
    double u[3];
    unit_vector_from_angles(0.3, -0.2, u);
    double lon, lat;
    eraC2s(u, &lon, &lat);
    EXPECT_NEAR(lon, 0.3, 1e-15);
    EXPECT_NEAR(lat, -0.2, 1e-15);
    double in[2] = {0.3, -0.2}, out[2];
    transform_by_matrix(nullptr, out, in, 0);
    EXPECT_EQ(out[0], 0.3);
}

TEST(Vectors, EclipticMatrixRecipeMatchesErfa) {
    // The engine builds the ecliptic-of-date matrix from the precession matrix by turning rows
    // 1 and 2 by minus the obliquity; that must equal Rx(eps) P.
    const double jd = 2469000.5, y = (jd - 2451545.0) / 365.25;
    double m[3][3];
    precession_matrix(m, 2000.0, 2000.0 + y);
    double e = mean_obliquity(y / 100.0);
    rotate_vector_pair(m[1], m[2], -e);
    double rb[3][3], rp[3][3], rbp[3][3];
    eraBp06(ERFA_DJ00, jd - ERFA_DJ00, rb, rp, rbp);
    eraRx(e, rp);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], rp[i][j], 1e-12);
    // Forward transform gives ecliptic longitude and latitude of date.
    double eq[2] = {1.1, 0.3}, ecl[2];
    transform_by_matrix(m, ecl, eq, 0);
    double ra = 1.1, dec = 0.3, v[3], t[3];
    eraS2c(ra, dec, v);
    eraRxp(rp, v, t);
    double l, b;
    eraC2s(t, &l, &b);
    EXPECT_NEAR(angle_diff(ecl[0], l), 0.0, 1e-12);
    EXPECT_NEAR(ecl[1], b, 1e-12);
}

TEST(Vectors, HorizonMatrixRecipeGivesNorthEastZenith) {
    // The engine's horizon matrix: Earth orientation, rows turned by the site, transposed,
    // middle column negated; its reverse transform gives (azimuth from north through east, alt).
    const double jd = 2460500.9, east = -71.0 * kDegToRad, lat = -30.2 * kDegToRad, site_lon = -east;
    double h[3][3];
    ASSERT_EQ(body_orientation_matrix(3, 0, jd, h), 0);
    rotate_vector_pair(h[0], h[1], site_lon);
    rotate_vector_pair(h[0], h[2], kHalfPi - lat);
    rotate_vector_pair(h[0], h[1], kPi);
    invert_rotation_matrix(h);
    for (int i = 0; i < 3; ++i)
        h[i][1] = -h[i][1];
    const double j2000[2] = {2.5, -0.7}; // plain pair: true RA, dec (J2000)
    double hz[2];
    transform_by_matrix(h, hz, j2000, 1);
    // The same star to the true equator of date, then ERFA's hour-angle conversion.
    double tt = jd - ERFA_DJ00 + delta_t(jd) / 86400.0;
    double rb[3][3], rp[3][3], rbp[3][3], rn[3][3], dpsi, deps, v[3];
    eraBp06(ERFA_DJ00, tt, rb, rp, rbp);
    eraNut00b(ERFA_DJ00, tt, &dpsi, &deps);
    eraNumat(eraObl06(ERFA_DJ00, tt), dpsi, deps, rn);
    eraS2c(j2000[0], j2000[1], v);
    eraRxp(rp, v, v);
    eraRxp(rn, v, v);
    double ra, dec, az, el;
    eraC2s(v, &ra, &dec);
    eraHd2ae(sidereal_angle(jd) + east - ra, dec, lat, &az, &el);
    EXPECT_NEAR(angle_diff(hz[0], az), 0.0, 1e-10);
    EXPECT_NEAR(hz[1], el, 1e-10);
}

TEST(Vectors, SeparationAndOffsetInEnginePairs) {
    // Engine pairs carry minus RA: a point at larger true RA lies east (position angle 90).
    const double a[2] = {-10 * kDegToRad, 0.0}, east[2] = {-11 * kDegToRad, 0.0};
    double pa;
    EXPECT_NEAR(angular_separation(a, east, &pa), 1 * kDegToRad, 1e-14);
    EXPECT_NEAR(pa, kHalfPi, 1e-12);
    const double north[2] = {-10 * kDegToRad, 2 * kDegToRad};
    EXPECT_NEAR(angular_separation(a, north, &pa), 2 * kDegToRad, 1e-14);
    EXPECT_NEAR(pa, 0.0, 1e-12);
    // Against ERFA's separation and position angle for general points.
    const double p[][4] = {
        {-1.0, 0.5, -1.3, 0.2}, {-6.0, -1.2, -0.1, -1.1}, {-3.0, 0.0, -0.14, 0.0}};
    for (auto& q : p) {
        const double f[2] = {q[0], q[1]}, t[2] = {q[2], q[3]};
        double d = angular_separation(f, t, &pa);
        EXPECT_NEAR(d, eraSeps(-q[0], q[1], -q[2], q[3]), 1e-12);
        EXPECT_NEAR(angle_diff(pa, eraPas(-q[0], q[1], -q[2], q[3])), 0.0, 1e-12);
        double back[2];
        offset_position(back, f, d, pa); // the offset along (d, pa) returns to t
        EXPECT_NEAR(angle_diff(back[0], t[0]), 0.0, 1e-11);
        EXPECT_NEAR(back[1], t[1], 1e-11);
    }
    double same;
    EXPECT_EQ(angular_separation(a, a, &same), 0.0);
    EXPECT_EQ(same, 0.0);
    const double bad[2] = {NAN, 0.0};
    EXPECT_EQ(angular_separation(a, bad, &pa), -1.0);
    double o[2];
    offset_position(o, a, 0.0, 1.0);
    EXPECT_EQ(o[0], a[0]);
    // From either pole the RA step is the position angle itself, so points around a pole
    // keep their angles (a rectangle centred there does not collapse onto one meridian).
    for (double pole_dec : {kHalfPi, -kHalfPi}) {
        const double pole[2] = {-0.4, pole_dec};
        for (double angle : {0.3, 1.2, 2.5, -0.8, -2.9}) {
            offset_position(o, pole, 0.1, angle);
            EXPECT_NEAR(angle_diff(o[0], pole[0] - angle), 0.0, 1e-12) << pole_dec << " " << angle;
            EXPECT_NEAR(std::fabs(o[1]), kHalfPi - 0.1, 1e-12);
        }
    }
}

} // namespace
