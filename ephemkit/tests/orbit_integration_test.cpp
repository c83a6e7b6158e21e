// The integrator of small bodies: states made from elements follow the program's own Kepler
// solution, an integration about a lone Sun stays on the closed-form ellipse for years in
// either direction, and the tabulated field gives positions and velocities between its nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "ephemkit/constants.h"
#include "ephemkit/orbit_integration.h"
#include "ephemkit/orbits.h"

namespace {

struct Orbit {
    const char* what;
    EllipseElements el; // degrees below are turned into radians by orbit()
};

EllipseElements orbit(double a, double e, double i, double node, double peri, double m) {
    return {a, e, i * kDegToRad, node * kDegToRad, peri * kDegToRad, m * kDegToRad};
}

// A main-belt orbit, a steep eccentric one, a near-Earth one with a perihelion inside
// Mercury's orbit and a retrograde one.
const Orbit kOrbits[] = {
    {"Ceres-like", orbit(2.7666, 0.0786, 10.587, 80.266, 73.532, 334.327)},
    {"Pallas-like", orbit(2.7695, 0.2300, 34.927, 172.918, 310.843, 315.091)},
    {"Icarus-like", orbit(1.0780, 0.8270, 22.830, 87.960, 31.430, 200.0)},
    {"retrograde", orbit(5.1500, 0.3800, 163.0, 301.0, 12.0, 45.0)},
};

double distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(OrbitIntegration, StatesFollowTheProgramsKeplerSolutionAndGiveTheirElementsBack) {
    const double epoch = 2459800.5;
    for (const Orbit& o : kOrbits) {
        SCOPED_TRACE(o.what);
        OrbitElements kepler{};
        kepler.perihelion_distance = o.el.a * (1 - o.el.e);
        kepler.eccentricity = o.el.e;
        kepler.inclination = o.el.i;
        kepler.ascending_node = o.el.node;
        kepler.arg_perihelion = o.el.peri;
        complete_orbit_elements(&kepler, kGaussGm);
        kepler.perihelion_time = epoch - o.el.mean_anomaly * kepler.days_per_radian;
        // The place and the motion (a central difference of the program's places).
        double s[6], p[4], before[4], after[4];
        ellipse_state(o.el, kGaussGm, s);
        orbit_position(&kepler, epoch, p);
        orbit_position(&kepler, epoch - 0.05, before);
        orbit_position(&kepler, epoch + 0.05, after);
        EXPECT_LT(distance(s, p), 1e-11);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[3 + k], (after[k] - before[k]) / 0.1, 3e-10);
        EllipseElements back{};
        ASSERT_EQ(state_ellipse(s, kGaussGm, &back), 0);
        EXPECT_NEAR(back.a, o.el.a, 1e-12);
        EXPECT_NEAR(back.e, o.el.e, 1e-12);
        for (auto [got, want] : {std::pair{back.i, o.el.i}, {back.node, o.el.node}, {back.peri, o.el.peri},
                                 {back.mean_anomaly, o.el.mean_anomaly}})
            EXPECT_NEAR(std::remainder(got - want, kTwoPi), 0.0, 1e-11);
    }
    // A hyperbolic state has no ellipse.
    const double fast[6] = {1, 0, 0, 0, 0.03, 0};
    EllipseElements none{};
    EXPECT_EQ(state_ellipse(fast, kGaussGm, &none), -1);
}

TEST(OrbitIntegration, AnOrbitAboutALoneSunStaysOnItsEllipseForYears) {
    const double epoch = 2459800.5;
    TabulatedBodies sun(epoch - 1500.5, 1.0, 3002, {kGaussGm}); // at rest at the origin
    for (const Orbit& o : kOrbits)
        for (double days : {1461.0, -1461.0}) {
            SCOPED_TRACE(std::string(o.what) + (days > 0 ? " forwards" : " backwards"));
            double s[6], want[6];
            ellipse_state(o.el, kGaussGm, s);
            IntegrationCounts counts;
            ASSERT_EQ(integrate_bodies(sun, 1, nullptr, s, epoch, epoch + days, 1e-12, &counts), 0);
            EllipseElements later = o.el;
            later.mean_anomaly += days * std::sqrt(kGaussGm / (o.el.a * o.el.a * o.el.a));
            ellipse_state(later, kGaussGm, want);
            // 1e-9 AU is 0.0002" at 1 AU.
            EXPECT_LT(distance(s, want), 1e-9) << counts.steps << " steps";
        }
}

TEST(OrbitIntegration, TheTabulatedFieldBetweenItsNodes) {
    // A body on a circle of 1 AU at the Earth's rate, tabulated once a day.
    const double w = 0.0172021;
    TabulatedBodies table(2451545.0, 1.0, 40, {1e-6});
    for (int k = 0; k < 40; ++k) {
        double* s = table.node_state(k, 0);
        s[0] = std::cos(w * k);
        s[1] = std::sin(w * k);
        s[3] = -w * std::sin(w * k);
        s[4] = w * std::cos(w * k);
    }
    for (double t : {0.0, 0.25, 10.5, 38.9}) {
        double p[3], s[6];
        table.positions(2451545.0 + t, p);
        table.state(2451545.0 + t, 0, s);
        const double want[3] = {std::cos(w * t), std::sin(w * t), 0.0};
        EXPECT_LT(distance(p, want), 3e-10) << t;
        EXPECT_LT(distance(s, want), 3e-10) << t;
        EXPECT_NEAR(s[3], -w * std::sin(w * t), 1e-9) << t;
        EXPECT_NEAR(s[4], w * std::cos(w * t), 1e-9) << t;
    }
}

} // namespace
