// Frames, precession, nutation, sidereal time and body orientation against ERFA called
// directly with the same models (agreement to 1e-9 rad or better), plus independent checks.
#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "ephemkit/earth_orientation.h"

namespace {

double angle_diff(double a, double b) {
    return std::remainder(a - b, 2.0 * kPi);
}

void expect_matrix_near(const double a[3][3], const double b[3][3], double tol) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}

void expect_orthonormal(const double m[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += m[i][k] * m[j][k];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
    double c[3];
    cross_product(c, m[0], m[1]);
    EXPECT_NEAR(c[0] * m[2][0] + c[1] * m[2][1] + c[2] * m[2][2], 1.0, 1e-12); // right-handed
}

// ERFA's IAU 2006 precession without frame bias, J2000 mean to the mean of a Julian year.
void erfa_precession(double year, double rp[3][3]) {
    double rb[3][3], rbp[3][3];
    eraBp06(ERFA_DJ00, (year - 2000.0) * 365.25, rb, rp, rbp);
}

TEST(Precession, MatrixMatchesErfaBothWays) {
    const double years[][2] = {{2000, 2025.5}, {1875, 2000}, {1950, 2100},
                               {-500, 2000},   {2000, 1900}, {3000, 1200}};
    for (auto& y : years) {
        double m[3][3], pf[3][3], pt[3][3], pft[3][3], ref[3][3];
        precession_matrix(m, y[0], y[1]);
        erfa_precession(y[0], pf);
        erfa_precession(y[1], pt);
        eraTr(pf, pft);
        eraRxr(pt, pft, ref);
        expect_matrix_near(m, ref, 1e-12);
        expect_orthonormal(m);
    }
    double id[3][3];
    precession_matrix(id, 1987.3, 1987.3);
    double eye[3][3];
    eraIr(eye);
    expect_matrix_near(id, eye, 0.0);
}

TEST(Precession, PositionTakesMinusRaAndComesBackNearTheInput) {
    // Engine pair: element 0 is minus RA. Vega-like position, J2000 to 2050 and back.
    const double in[2] = {-279.23 * kDegToRad, 38.78 * kDegToRad};
    double out[2], back[2];
    precess_position(out, in, 2000.0, 2050.0);
    double rp[3][3], v[3];
    erfa_precession(2050.0, rp);
    eraS2c(-in[0], in[1], v);
    eraRxp(rp, v, v);
    double ra, dec;
    eraC2s(v, &ra, &dec);
    EXPECT_NEAR(angle_diff(-out[0], ra), 0.0, 1e-12);
    EXPECT_NEAR(out[1], dec, 1e-12);
    EXPECT_LT(std::fabs(out[0] - in[0]), kPi); // same branch as the input
    // RA grows by about 50" / cos... per year here: 50 years give roughly 0.7 degree.
    EXPECT_GT(-out[0] - -in[0], 0.3 * kDegToRad);
    precess_position(back, out, 2050.0, 2000.0);
    EXPECT_NEAR(back[0], in[0], 1e-12);
    EXPECT_NEAR(back[1], in[1], 1e-12);
    // In place, and a value near the wrap keeps its side.
    double p[2] = {-0.0001, 0.2};
    precess_position(p, p, 2000.0, 2001.0);
    EXPECT_LT(std::fabs(p[0] - -0.0001), 1e-3);
}

TEST(Nutation, MatchesErfa2000BInArcseconds) {
    for (double t : {-2.0, -0.5, 0.0, 0.2537, 1.0}) {
        double dpsi, deps, rp, re;
        double r = nutation(t, &dpsi, &deps);
        eraNut00b(ERFA_DJ00, t * ERFA_DJC, &rp, &re);
        EXPECT_NEAR(dpsi * kArcsecToRad, rp, 1e-13);
        EXPECT_NEAR(deps * kArcsecToRad, re, 1e-13);
        EXPECT_EQ(r, dpsi);
        EXPECT_NEAR(mean_obliquity(t), eraObl06(ERFA_DJ00, t * ERFA_DJC), 1e-15);
        EXPECT_NEAR(mean_obliquity(t, 1), eraObl06(ERFA_DJ00, t * ERFA_DJC) + re, 1e-15);
    }
    // Nutation in longitude never exceeds about 18 arcseconds.
    EXPECT_LT(std::fabs(nutation(0.1)), 20.0);
    EXPECT_NEAR(mean_obliquity(0.0), 84381.406 * kArcsecToRad, 1e-12);
}

TEST(SiderealAngle, MatchesErfaApparentSiderealTime) {
    for (double jd : {2451545.0, 2460000.25, 2415020.75, 2488069.5}) {
        double g = sidereal_angle(jd);
        EXPECT_NEAR(g, eraGst00b(ERFA_DJM0, jd - ERFA_DJM0), 1e-12);
        EXPECT_GE(g, 0.0);
        EXPECT_LT(g, 2.0 * kPi);
    }
    // Independent: mean sidereal time at J2000.0 is 280.46061837 degrees; apparent differs by
    // the equation of the equinoxes, under 1.2 s of time.
    EXPECT_NEAR(angle_diff(sidereal_angle(2451545.0), 280.46061837 * kDegToRad), 0.0, 20 * kArcsecToRad);
}

TEST(Horizon, MatchesErfaAndRoundTrips) {
    const double site_east = 11.5 * kDegToRad, lat = 48.1 * kDegToRad;
    const double site_lon = -site_east; // engine longitude: minus east
    const double jd = 2460300.3;
    const double stars[][2] = {{-10 * kDegToRad, 20 * kDegToRad},
                               {-200 * kDegToRad, -30 * kDegToRad},
                               {-88 * kDegToRad, 85 * kDegToRad},
                               {-300 * kDegToRad, 0}};
    for (auto& st : stars) {
        double hz[2];
        equatorial_to_horizon(hz, st, jd, site_lon, lat);
        double ha = eraGst00b(ERFA_DJM0, jd - ERFA_DJM0) + site_east - (-st[0]);
        double az, el;
        eraHd2ae(ha, st[1], lat, &az, &el);
        EXPECT_NEAR(angle_diff(hz[0] + kPi, az), 0.0, 1e-12); // south-through-west azimuth
        EXPECT_NEAR(hz[1], el, 1e-12);
        EXPECT_GE(hz[0], -kPi);
        EXPECT_LE(hz[0], kPi);
        double in[2] = {hz[0] + kPi, hz[1]}, eq[2];
        horizon_to_equatorial(eq, in, jd, site_lon, lat);
        EXPECT_NEAR(angle_diff(eq[0], st[0]), 0.0, 1e-9);
        EXPECT_NEAR(eq[1], st[1], 1e-9);
    }
    // Independent: the celestial pole stands due north at the site's latitude.
    double pole[2] = {0.0, kHalfPi}, hz[2];
    equatorial_to_horizon(hz, pole, jd, site_lon, lat);
    EXPECT_NEAR(hz[1], lat, 1e-12);
    EXPECT_NEAR(std::fabs(hz[0]), kPi, 1e-9);
}

TEST(FixedFrames, GalacticMatchesErfaAndSupergalacticIsThePublishedFrame) {
    const double pts[][2] = {{0.3, 0.2}, {4.0, -1.1}, {266.405 * kDegToRad, -28.936 * kDegToRad}};
    for (auto& p : pts) {
        double lat, lon, l, b;
        equatorial_to_frame(p[0], p[1], &lat, &lon);
        eraIcrs2g(p[0], p[1], &l, &b);
        EXPECT_NEAR(angle_diff(lon, l), 0.0, 1e-12);
        EXPECT_NEAR(lat, b, 1e-12);
        double ra, dec;
        frame_to_equatorial(lat, lon, &ra, &dec);
        EXPECT_NEAR(angle_diff(ra, p[0]), 0.0, 1e-12);
        EXPECT_NEAR(dec, p[1], 1e-12);
        second_frame_to_equatorial(p[1], p[0], &ra, &dec);
        equatorial_to_second_frame(ra, dec, &lat, &lon);
        EXPECT_NEAR(angle_diff(lon, p[0]), 0.0, 1e-12);
        EXPECT_NEAR(lat, p[1], 1e-12);
    }
    // The grid matrices are the same frames: v_frame = M v_J2000.
    double v[3], w[3], ra = 1.234, dec = 0.4;
    eraS2c(ra, dec, v);
    const double* g = grid_frame3_matrix();
    for (int i = 0; i < 3; ++i)
        w[i] = g[3 * i] * v[0] + g[3 * i + 1] * v[1] + g[3 * i + 2] * v[2];
    double lat, lon, l, b;
    equatorial_to_frame(ra, dec, &lat, &lon);
    eraC2s(w, &l, &b);
    EXPECT_NEAR(angle_diff(l, lon), 0.0, 1e-12);
    EXPECT_NEAR(b, lat, 1e-12);
    // Galactic to supergalactic computed once with astropy 5.2 (its Supergalactic frame is
    // defined on the galactic one; its galactic frame comes from FK4, ours from the Hipparcos
    // ICRS definition, so the comparison goes through galactic coordinates).
    const double sg_ref[][4] = {{0.3, 0.2, 2.933182190427567, 1.0430197184083572},
                                {4.0, -1.1, 4.6952212939046705, -0.5808311184692075},
                                {1.234, 0.4, 0.678249803311549, 1.0832031117025291}};
    for (auto& q : sg_ref) {
        double r2, d2;
        frame_to_equatorial(q[1], q[0], &r2, &d2);
        equatorial_to_second_frame(r2, d2, &lat, &lon);
        EXPECT_NEAR(angle_diff(lon, q[2]), 0.0, 1e-9);
        EXPECT_NEAR(lat, q[3], 1e-9);
    }
    // Supergalactic pole and origin in J2000 (Lahav et al. 2000, MNRAS 312, 166):
    // pole RA 283.8, Dec +15.7 degrees; origin RA 42.3, Dec +59.5 degrees.
    double r, d;
    second_frame_to_equatorial(kHalfPi, 0.0, &r, &d);
    EXPECT_NEAR(r / kDegToRad, 283.75, 0.06);
    EXPECT_NEAR(d / kDegToRad, 15.71, 0.06);
    second_frame_to_equatorial(0.0, 0.0, &r, &d);
    EXPECT_NEAR(r / kDegToRad, 42.31, 0.06);
    EXPECT_NEAR(d / kDegToRad, 59.53, 0.06);
    const double* s = grid_frame4_matrix();
    double sm[3][3];
    for (int i = 0; i < 9; ++i)
        sm[i / 3][i % 3] = s[i];
    expect_orthonormal(sm);
}

TEST(BodyOrientation, EarthIsTrueEquatorAndApparentSiderealTime) {
    const double jd = 2460310.75;
    double m[3][3];
    ASSERT_EQ(body_orientation_matrix(3, 0, jd, m), 0);
    // Same models through ERFA: Rz(GAST) N(2000B) P(2006), TT = UT + Delta T.
    double tt = jd - ERFA_DJ00 + delta_t(jd) / 86400.0;
    double rp[3][3], rn[3][3], r[3][3], dpsi, deps;
    erfa_precession(2000.0 + tt / 365.25, rp);
    eraNut00b(ERFA_DJ00, tt, &dpsi, &deps);
    eraNumat(eraObl06(ERFA_DJ00, tt), dpsi, deps, rn);
    eraRxr(rn, rp, r);
    eraRz(eraGst00b(ERFA_DJM0, jd - ERFA_DJM0), r);
    expect_matrix_near(m, r, 1e-12);
    // Independent of our model choices: ERFA's full IAU 2006/2000A chain agrees to well under
    // a tenth of an arcsecond (bias, 2000B against 2000A).
    double npb[3][3];
    eraPnm06a(ERFA_DJ00, tt, npb);
    eraRz(eraGst06a(ERFA_DJM0, jd - ERFA_DJM0, ERFA_DJ00, tt), npb);
    expect_matrix_near(m, npb, 0.1 * kArcsecToRad);
}

// The Earth's orientation and the sidereal time at one moment come out the same to the bit
// whatever was asked for before: a moment seconds away shares the slowly changing nutation
// series, and a chart drawn again after another chart's time must not move.
TEST(BodyOrientation, EarthAndSiderealTimeDependOnTheMomentAlone) {
    const double jd = 2461394.745918565;
    const std::function<std::vector<double>(double)> quantities[] = {
        [](double t) {
            double m[3][3];
            body_orientation_matrix(3, 0, t, m);
            return std::vector<double>(&m[0][0], &m[0][0] + 9);
        },
        [](double t) { return std::vector<double>{sidereal_angle(t)}; },
    };
    for (const auto& at : quantities) {
        at(jd + 100.0);
        const std::vector<double> first = at(jd);
        for (double seconds_before : {-40.0, 40.0, -3.0, 59.0, 86400.0}) {
            at(jd + 1000.0);
            at(jd + seconds_before / 86400.0);
            EXPECT_EQ(at(jd), first) << "after a moment " << seconds_before << " s away";
        }
    }
}

// The precession-nutation matrix and the equation of the equinoxes interpolated from their
// values every three hours stay within 3e-15 rad (0.0006 micro-arcsecond) of ERFA's series at
// the time itself, over two centuries of times at random and at a few far epochs, and equal
// them on a node.
TEST(EarthOrientation, FollowsTheSeriesBetweenItsNodes) {
    const auto series = [](double days, double np[3][3]) {
        double rb[3][3], rp[3][3], rbp[3][3], rn[3][3], dpsi, deps;
        eraBp06(ERFA_DJ00, days, rb, rp, rbp);
        eraNut00b(ERFA_DJ00, days, &dpsi, &deps);
        eraNumat(eraObl06(ERFA_DJ00, days), dpsi, deps, rn);
        eraRxr(rn, rp, np);
        return eraEe00b(ERFA_DJ00, days);
    };
    std::vector<double> times = {-1095727.5 + 0.37, 730485.0 + 0.61, 0.0, 9131.25, 9131.0 + 1.0 / 24, 9131.0 + 2.9 / 24};
    unsigned seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        times.push_back(-36525.0 + 73050.0 * (seed >> 8) / 16777216.0); // 1900 .. 2100
    }
    double worst = 0.0;
    for (double days : times) {
        double want[3][3], got[3][3];
        const double ee = series(days, want);
        precession_nutation_of_date(days, got);
        for (int i = 0; i < 9; ++i) worst = std::max(worst, std::fabs(got[i / 3][i % 3] - want[i / 3][i % 3]));
        worst = std::max(worst, std::fabs(equation_of_equinoxes(days) - ee));
    }
    EXPECT_LT(worst, 3e-15);
    double want[3][3], got[3][3];
    const double on_node = 9131.0 + 15.0 / 24;
    EXPECT_EQ(equation_of_equinoxes(on_node), series(on_node, want));
    precession_nutation_of_date(on_node, got);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i / 3][i % 3], want[i / 3][i % 3]) << i;
}

TEST(BodyOrientation, IauModelsGivePoleAndMeridian) {
    // Fixed poles of the WGCCRE 2009 report; row 2 is the pole in J2000 equatorial axes.
    struct Case {
        int body;
        double ra, dec;
    } cases[] = {{0, 286.13, 63.87},
                 {2, 272.76, 67.16},
                 {7, 257.311, -15.175},
                 {9, 132.993, -6.163},
                 {20, 39.4827, 83.4279}};
    const double jd = 2451545.0 - 63.83 / 86400.0; // TDB J2000.0
    for (auto& c : cases) {
        double m[3][3];
        ASSERT_EQ(body_orientation_matrix(c.body, 0, jd, m), 0);
        expect_orthonormal(m);
        double ra, dec;
        eraC2s(m[2], &ra, &dec);
        EXPECT_NEAR(angle_diff(ra, c.ra * kDegToRad), 0.0, 1e-6) << c.body;
        EXPECT_NEAR(dec, c.dec * kDegToRad, 1e-6) << c.body;
    }
    // The Sun's prime meridian at d = 0 lies W = 84.176 degrees from the node of its equator.
    double m[3][3];
    body_orientation_matrix(0, 0, jd, m);
    double node[3] = {-std::sin(286.13 * kDegToRad), std::cos(286.13 * kDegToRad), 0.0};
    EXPECT_NEAR(std::acos(eraPdp(node, m[0])) / kDegToRad, 84.176, 1e-5);
    // Jupiter's three systems share the pole and differ in meridian; unknown bodies fail.
    double s1[3][3], s2[3][3], s3[3][3];
    for (int sys = 1; sys <= 3; ++sys) {
        double(*mm)[3] = sys == 1 ? s1 : sys == 2 ? s2 : s3;
        ASSERT_EQ(body_orientation_matrix(5, sys, 2460000.5, mm), 0);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(s1[2][k], s3[2][k], 1e-15);
    EXPECT_GT(std::fabs(eraPdp(s1[0], s3[0]) - 1.0), 1e-6);
    double id[3][3];
    EXPECT_EQ(body_orientation_matrix(21, 0, jd, id), -1); // Hyperion tumbles
    EXPECT_EQ(id[0][0], 1.0);
    // Moon: pole near RA 266.86, Dec 65.64 at J2000.0 (IAU 2009 evaluated), meridian faces Earth.
    double moon[3][3];
    body_orientation_matrix(10, 0, jd, moon);
    double ra, dec;
    eraC2s(moon[2], &ra, &dec);
    EXPECT_NEAR(angle_diff(ra, 266.86 * kDegToRad) / kDegToRad, 0.0, 0.02);
    EXPECT_NEAR(dec / kDegToRad, 65.64, 0.02);
}

} // namespace
