// Sky projection: forward projections against PROJ reference values, forward/inverse round
// trips of every type (mirrored, rotated, inverted, with a chart matrix), the far-side and
// seam rules, the iterative inverses' failure report, the sky box, the linear whole-Earth
// mode and the integer helpers.
#include "engine/chart/projection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/chart/projection_trig.h"
#include "ephemkit/constants.h"

namespace {

Projection make_projection(int type, double centre_ra, double centre_dec, double scale = 300,
                           int mirrored = 0, double rotation = 0) {
    Projection p{};
    p.type = type;
    p.centre_ra = centre_ra;
    p.centre_dec = centre_dec;
    p.view_x1 = 800;
    p.view_y1 = 600;
    p.centre_x = 400;
    p.centre_y = 300;
    p.scale = scale;
    p.mirrored = mirrored;
    p.rotation = rotation;
    prepare_projection(&p);
    return p;
}

// Rotation about the axis (1, 1, 1)/sqrt(3) by 0.5 radian: a chart frame unlike the input's.
void test_matrix(double m[3][3]) {
    const double a = 0.5, c = std::cos(a), s = std::sin(a), t = 1 - c;
    const double k = 1 / std::sqrt(3.0);
    const double x = k, y = k, z = k;
    const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                            {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                            {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
}

struct ProjRow {
    double lon, lat, x, y;
};

// PROJ's forward values match ours up to a flip of x (sky charts show east to the left) and
// a scale per axis; on the unit sphere with scale 1 that scale is 1 except for Mollweide and
// Miller, whose axes the chart normalises to the equirectangular scale at the centre.
TEST(Projection, ForwardMatchesProj) {
    std::ifstream in(std::string(PORLA_FIXTURES) + "/proj_forward.txt");
    ASSERT_TRUE(in) << "missing fixture proj_forward.txt";
    std::map<std::tuple<int, double, double>, std::vector<ProjRow>> groups;
    std::vector<std::tuple<int, double, double>> order;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        int type;
        double lon0, lat0;
        ProjRow r;
        if (!(ls >> type >> lon0 >> lat0 >> r.lon >> r.lat >> r.x >> r.y)) continue;
        auto key = std::make_tuple(type, lon0, lat0);
        if (!groups.count(key)) order.push_back(key);
        groups[key].push_back(r);
    }
    ASSERT_EQ(order.size(), 22u);
    for (const auto& key : order) {
        const auto [type, lon0, lat0] = key;
        const auto& rows = groups[key];
        Projection p = make_projection(type, -lon0 * kDegToRad, lat0 * kDegToRad, 1.0);
        std::vector<double> ox, oy, px, py;
        for (const ProjRow& r : rows) {
            const double sky[2] = {-r.lon * kDegToRad, r.lat * kDegToRad};
            double xy[2];
            project_point(&p, xy, sky);
            ox.push_back(xy[0] - p.centre_x);
            oy.push_back(xy[1] - p.centre_y);
            px.push_back(r.x - rows[0].x);
            py.push_back(r.y - rows[0].y);
        }
        double sxx = 0, sxo = 0, syy = 0, syo = 0;
        for (size_t i = 0; i < ox.size(); ++i) {
            sxx += px[i] * px[i];
            sxo += px[i] * ox[i];
            syy += py[i] * py[i];
            syo += py[i] * oy[i];
        }
        const double fx = sxo / sxx, fy = syo / syy;
        SCOPED_TRACE("type " + std::to_string(type) + " centre " + std::to_string(lat0));
        EXPECT_LT(fx, 0);
        EXPECT_GT(fy, 0);
        if (type != 8 && type != 10) {
            // Winkel tripel: 0.383022 for half the cosine of the 40-degree parallel.
            const double scale_tol = type == 17 ? 1e-6 : 1e-9;
            EXPECT_NEAR(fx, -1.0, scale_tol);
            EXPECT_NEAR(fy, 1.0, scale_tol);
        }
        const double tol = type == 8 ? 2e-7 : (type == 17 ? 2e-6 : 1e-9);
        for (size_t i = 0; i < ox.size(); ++i) {
            EXPECT_NEAR(ox[i], fx * px[i], tol) << "point " << rows[i].lon << " " << rows[i].lat;
            EXPECT_NEAR(oy[i], fy * py[i], tol) << "point " << rows[i].lon << " " << rows[i].lat;
        }
    }
}

// Forward then inverse gives the input back for every type, plain, mirrored, rotated,
// inverted and with a chart matrix; the centre always lands on the centre pixel.
TEST(Projection, RoundTripsEveryType) {
    double m[3][3];
    test_matrix(m);
    struct Variant {
        int mirrored;
        double rotation, scale, dec0;
        bool matrix;
    };
    const Variant variants[] = {{0, 0, 300, 0.6, false},   {1, 0, 300, 0.6, false},
                                {0, 0.7, 300, 0.6, false}, {1, -2.1, 300, -0.5, false},
                                {0, 0, -250, -0.5, false}, {1, 0.4, 300, 0.3, true}};
    for (int type = 1; type <= 17; ++type) {
        for (const Variant& v : variants) {
            Projection p{};
            p.type = type;
            p.centre_ra = -1.0;
            p.centre_dec = v.dec0;
            p.view_x1 = 800;
            p.view_y1 = 600;
            p.centre_x = 400;
            p.centre_y = 300;
            p.scale = v.scale;
            p.mirrored = v.mirrored;
            p.rotation = v.rotation;
            if (v.matrix) set_second_rotation(&p, m);
            prepare_projection(&p);
            SCOPED_TRACE("type " + std::to_string(type) + " mirrored " +
                         std::to_string(v.mirrored) + " rotation " + std::to_string(v.rotation) +
                         (v.matrix ? " matrix" : ""));
            double xy[2];
            const double centre[2] = {p.centre_ra, p.centre_dec};
            project_point(&p, xy, centre);
            EXPECT_NEAR(xy[0], 400, 1e-7);
            EXPECT_NEAR(xy[1], 300, 1e-7);
            // Points up to about 40 degrees from the centre, in the chart's frame when a
            // matrix is set (so every point lies on the map's near side).
            for (double dra = -0.6; dra <= 0.61; dra += 0.3) {
                for (double ddec = -0.6; ddec <= 0.61; ddec += 0.3) {
                    double sky[2] = {p.rot_centre_ra + dra, p.rot_centre_dec + ddec};
                    if (sky[1] > 1.5) sky[1] = 1.5;
                    if (sky[1] < -1.5) sky[1] = -1.5;
                    if (v.matrix) convert_by_matrix(m, sky, sky, 1);
                    const int fwd = project_point(&p, xy, sky);
                    ASSERT_EQ(fwd, 0);
                    double back[2];
                    const int inv = unproject_point(&p, back, xy);
                    EXPECT_EQ(inv, 0);
                    const double tol = (type == 15 || type == 17 || type == 8) ? 1e-6 : 1e-9;
                    EXPECT_NEAR(angle_next_to(back[0], sky[0]), sky[0], tol) << dra << " " << ddec;
                    EXPECT_NEAR(back[1], sky[1], tol) << dra << " " << ddec;
                }
            }
        }
    }
}

TEST(Projection, FarSideRules) {
    // Points at an angle c from the centre, straight north of it (centre on the equator).
    auto status_at = [](int type, double c_deg, double* radius) {
        Projection p = make_projection(type, 0.3, 0.0, 100, 1);
        const double sky[2] = {0.3 + c_deg * kDegToRad, 0.0};
        double xy[2];
        const int st = project_point(&p, xy, sky);
        *radius = std::hypot(xy[0] - 400, xy[1] - 300) / 100;
        return st;
    };
    double r;
    EXPECT_EQ(status_at(2, 91, &r), 0);
    EXPECT_EQ(status_at(2, 92, &r), -1);
    EXPECT_LT(r, 1.0); // kept at its mirrored place inside the disc
    EXPECT_EQ(status_at(4, std::acos(-0.59) / kDegToRad, &r), 0);
    EXPECT_EQ(status_at(4, std::acos(-0.61) / kDegToRad, &r), -1);
    EXPECT_EQ(status_at(4, 170, &r), -1);
    EXPECT_TRUE(std::isfinite(r));
    for (double c = 10; c < 180; c += 20)
        EXPECT_EQ(status_at(5, c, &r), 0);
    EXPECT_EQ(status_at(3, 80, &r), 0);
    EXPECT_NEAR(r, 4.0, 1e-12);
}

TEST(Projection, PolesInCylindricalTypes) {
    for (int type : {1, 6, 7, 8, 10, 11, 17}) {
        Projection p = make_projection(type, 0.0, 0.2);
        for (double dec : {kPi / 2, -kPi / 2}) {
            const double sky[2] = {0.5, dec};
            double xy[2];
            EXPECT_EQ(project_point(&p, xy, sky), 0);
            EXPECT_TRUE(std::isfinite(xy[0]) && std::isfinite(xy[1])) << type;
            if (type == 1) {
                EXPECT_NEAR(xy[1] - 300, (dec - 0.2) * 300, 1e-9);
            }
        }
    }
}

TEST(Projection, ConicOnEquatorIsPlain) {
    for (int type : {12, 13, 14, 16}) {
        Projection p = make_projection(type, 1.0, 0.0, 1.0);
        const double sky[2] = {1.3, 0.4};
        double xy[2], back[2];
        project_point(&p, xy, sky);
        EXPECT_NEAR(xy[0] - 400, 0.3, 1e-12) << type;
        EXPECT_NEAR(xy[1] - 300, 0.4, 1e-12) << type;
        unproject_point(&p, back, xy);
        EXPECT_NEAR(back[0], 1.3, 1e-12);
        EXPECT_NEAR(back[1], 0.4, 1e-12);
    }
}

TEST(Projection, SeamFlag) {
    Projection p = make_projection(1, 0.0, 0.0);
    double xy[2];
    const double a[2] = {kPi - 0.01, 0}, b[2] = {kPi + 0.01, 0}, c[2] = {kPi + 0.05, 0};
    project_point(&p, xy, a);
    project_point(&p, xy, b);
    EXPECT_EQ(p.wrapped, 1);
    project_point(&p, xy, c);
    EXPECT_EQ(p.wrapped, 0);
}

// The iterative inverses stop after a bounded number of steps and say so for points off the
// map instead of looping or answering as if they had converged.
TEST(Projection, IterativeInversesReportFailure) {
    for (int type : {15, 17}) {
        Projection p = make_projection(type, 0.0, 0.5, 100);
        for (const auto& far : {std::array<double, 2>{400 + 1e5, 300 + 3e4},
                                std::array<double, 2>{400 - 2e6, 300 - 7e5}}) {
            double out[2];
            const double xy[2] = {far[0], far[1]};
            EXPECT_EQ(unproject_point(&p, out, xy), -1) << type;
        }
        double out[2];
        const double on_map[2] = {430, 340};
        EXPECT_EQ(unproject_point(&p, out, on_map), 0) << type;
        // A point that never settles (NaN never meets the tolerance) ends at the step limit.
        const double nan_point[2] = {std::nan(""), 300};
        EXPECT_EQ(unproject_point(&p, out, nan_point), -1) << type;
    }
}

TEST(Projection, OrthographicInverseOutsideDisc) {
    Projection p = make_projection(2, 0.0, 0.0, 100);
    const double xy[2] = {400 + 150, 300};
    double out[2];
    EXPECT_EQ(unproject_point(&p, out, xy), -1);
    EXPECT_NEAR(std::fabs(out[0]), kPi / 2, 1e-9); // put on the limb
}

TEST(Projection, SkyBox) {
    // Pole in view: a full turn of RA around the centre.
    Projection p = make_projection(4, 1.0, 1.4, 300);
    EXPECT_DOUBLE_EQ(p.box_dec_max, kPi / 2);
    EXPECT_DOUBLE_EQ(p.box_ra_min, 1.0 - kPi);
    EXPECT_DOUBLE_EQ(p.box_ra_max, 1.0 + kPi);
    // A small field: a box close around the centre.
    Projection q = make_projection(4, 1.0, 0.2, 3000);
    EXPECT_LT(q.box_ra_min, 1.0);
    EXPECT_GT(q.box_ra_max, 1.0);
    EXPECT_LT(q.box_ra_max - q.box_ra_min, 0.3);
    EXPECT_LT(q.box_dec_min, 0.2);
    EXPECT_GT(q.box_dec_max, 0.2);
}

TEST(Projection, LinearWholeEarthMode) {
    Projection p{};
    p.type = 4;
    p.view_x1 = 1000;
    p.view_y1 = 600;
    p.linear_scale = 2 * kPi / 1000;
    prepare_projection(&p);
    EXPECT_DOUBLE_EQ(p.box_ra_min, -kPi);
    EXPECT_DOUBLE_EQ(p.box_dec_max, kPi / 2);
    const double sky[2] = {kPi, 0};
    double xy[2];
    EXPECT_EQ(project_point(&p, xy, sky), 0);
    EXPECT_NEAR(xy[0], 500 + kPi / p.linear_scale, 1e-9);
    EXPECT_NEAR(xy[1], 300, 1e-12);
    const double pt[2] = {123, 456};
    double back[2], again[2];
    unproject_point(&p, back, pt);
    project_point(&p, again, back);
    EXPECT_NEAR(again[0], 123, 1e-9);
    EXPECT_NEAR(again[1], 456, 1e-9);
}

TEST(Projection, IntegerHelpers) {
    EXPECT_EQ(clamp_coord(40000.0), 32767);
    EXPECT_EQ(clamp_coord(1e300), 32767);
    EXPECT_EQ(clamp_coord(-1e9), -32767);
    EXPECT_EQ(clamp_coord(-2.9), -2);
    EXPECT_EQ(clamp_coord(2.9), 2);
    int u[2];
    const double zero[2] = {0.0, 0.0};
    radec_to_units(u, zero);
    EXPECT_EQ(u[0], 36000000);
    EXPECT_EQ(u[1], 0);
    // Engine RA is minus the right ascension: right ascension 90 degrees.
    const double ra90[2] = {-kPi / 2, -kPi / 4};
    radec_to_units(u, ra90);
    EXPECT_EQ(u[0], 45000000);
    EXPECT_EQ(u[1], -4500000);
    double back[2];
    const int units[2] = {9000000, 4500000};
    units_to_radec(back, units);
    EXPECT_NEAR(back[0], 1.5 * kPi, 1e-12);
    EXPECT_NEAR(back[1], kPi / 4, 1e-12);
    EXPECT_NEAR(wrap_angle(3 * kPi + 0.1), -kPi + 0.1, 1e-12);
    EXPECT_NEAR(wrap_angle(-7.0), -7.0 + 2 * kPi, 1e-12);
    EXPECT_NEAR(angle_next_to(0.1, 2 * kPi), 2 * kPi + 0.1, 1e-12);
    EXPECT_TRUE(is_azimuthal_type(2));
    EXPECT_TRUE(is_azimuthal_type(5));
    EXPECT_FALSE(is_azimuthal_type(9));
    EXPECT_FALSE(is_azimuthal_type(1));
}

TEST(Projection, SecondRotationCopiesMatrix) {
    Projection p{};
    double m[3][3];
    test_matrix(m);
    set_second_rotation(&p, m);
    m[0][0] = 99;
    ASSERT_EQ(p.chart_matrix, p.chart_matrix_copy);
    EXPECT_NE(p.chart_matrix_copy[0][0], 99);
    set_second_rotation(&p, nullptr);
    EXPECT_EQ(p.chart_matrix, nullptr);
}

// A frame matrix applied to every input still leaves the centre (given in that frame's
// terms) on the centre pixel once converted.
TEST(Projection, FrameMatrixAppliesFirst) {
    double m[3][3];
    test_matrix(m);
    Projection p = make_projection(13, 0.4, 0.7, 200, 1, 0.3);
    p.frame_matrix = m;
    double in_frame[2];
    const double centre[2] = {0.4, 0.7};
    convert_by_matrix(m, in_frame, centre, 1);
    double xy[2];
    project_point(&p, xy, in_frame);
    EXPECT_NEAR(xy[0], 400, 1e-7);
    EXPECT_NEAR(xy[1], 300, 1e-7);
    double back[2];
    unproject_point(&p, back, xy);
    EXPECT_NEAR(angle_next_to(back[0], in_frame[0]), in_frame[0], 1e-9);
    EXPECT_NEAR(back[1], in_frame[1], 1e-9);
}

} // namespace

namespace {

// The inline trigonometry of the per-point paths agrees with the library to a few units in
// the last place, across quadrants, far arguments and the special values.
TEST(ProjectionTrig, AgreesWithLibrary) {
    using namespace projection_trig;
    double worst_sc = 0, worst_at = 0;
    for (double x = -1999.0; x < 1999.0; x += 0.0137) {
        double s, c;
        fast_sincos(x, &s, &c);
        worst_sc =
            std::fmax(worst_sc, std::fmax(std::fabs(s - std::sin(x)), std::fabs(c - std::cos(x))));
    }
    EXPECT_LT(worst_sc, 2e-15);
    for (double x : {0.0, kPi / 2, kPi, -kPi / 2, 1e7, -3e9}) {
        double s, c;
        fast_sincos(x, &s, &c);
        EXPECT_NEAR(s, std::sin(x), 1e-15) << x;
        EXPECT_NEAR(c, std::cos(x), 1e-15) << x;
    }
    double s, c;
    fast_sincos(std::nan(""), &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    for (double y = -3; y <= 3; y += 0.0371) {
        for (double x : {-2.0, -0.3, -1e-12, 0.0, 1e-12, 0.25, 1.0, 5.0}) {
            worst_at = std::fmax(worst_at, std::fabs(fast_atan2(y, x) - std::atan2(y, x)));
        }
    }
    EXPECT_LT(worst_at, 1e-15);
    EXPECT_EQ(fast_atan2(0.0, -1.0), std::atan2(0.0, -1.0));
    EXPECT_EQ(fast_atan2(0.0, 0.0), 0.0);
    for (double t = 0; t <= 1; t += 0.001)
        EXPECT_NEAR(atan_ratio(t * 3, 3, 1.0 / 3), std::atan(t), 1e-15);
}

// Mollweide's auxiliary angle to the last places its equation allows, against
// 2t + sin 2t = pi sin phi solved in long double: on the table's range (nodes, between nodes, next to its edge), beyond it and
// south of the equator.
TEST(Projection, MollweideAngleToTheLastPlaces) {
    Projection p{};
    p.type = kProjMollweide;
    p.view_x1 = p.view_y1 = 1; // the centre drawn at (0, 0), where no offset rounds
    p.scale = 1;
    prepare_projection(&p);
    const double l = 0.7;
    for (double phi : {0.0, 0.3, 0.30001, 0.8, 1.2, 1.4707, 1.47079, 1.4709, 1.52, 1.5707, -0.45,
                       -1.4707, -1.55}) {
        long double t = phi / 2;
        for (int i = 0; i < 100; ++i)
            t -= (2 * t + std::sin(2 * t) - kPi * std::sin(static_cast<long double>(phi))) /
                 (2 + 2 * std::cos(2 * t));
        const double sky[2] = {l, phi};
        double xy[2];
        project_point(&p, xy, sky);
        // The equation's conditioning, 1 / cos^2 t, grows towards the poles.
        const double ct = static_cast<double>(std::cos(t));
        const double tol = 6e-16 / (ct * ct);
        EXPECT_NEAR(std::fabs(xy[0] * p.type_const_a), l * ct, tol) << phi;
        EXPECT_NEAR(xy[1] * p.type_const_b, static_cast<double>(std::sin(t)), tol) << phi;
    }
}

// Units in the last place between a and the library's b.
double ulps(double a, double b) {
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

// The two-lane forms give each lane the one-at-a-time answer bit for bit, whatever the
// other lane holds: quadrants, the diagonal, signed zeros, and arguments one lane sends to
// the library.
TEST(ProjectionTrig, PairsEqualSingleCalls) {
    using namespace projection_trig;
    const double inf = INFINITY, nan = std::nan("");
    const double values[] = {0.0,  -0.0, 1e-300, 0.3,   -0.3, 0.7,  1.0, -1.0,  2.5,
                             -2.5, 3.0,  kPi,    -kPi,  1e7,  -1e7, inf, nan,   1999.9};
    auto same = [](double a, double b) {
        return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
    };
    for (double a : values) {
        for (double b : values) {
            double s0, c0, s1, c1, es0, ec0, es1, ec1;
            fast_sincos_pair(a, b, &s0, &c0, &s1, &c1);
            fast_sincos(a, &es0, &ec0);
            fast_sincos(b, &es1, &ec1);
            EXPECT_TRUE(same(s0, es0) && same(c0, ec0) && same(s1, es1) && same(c1, ec1))
                << a << " " << b;
            for (double c : {0.3, -0.0, -2.5, 1e-300}) {
                double t0, t1;
                fast_atan2_pair(a, b, c, a, &t0, &t1);
                EXPECT_TRUE(same(t0, fast_atan2(a, b)) && same(t1, fast_atan2(c, a)))
                    << a << " " << b << " " << c;
            }
        }
    }
    // The branch-free quadrant steps against the library on the axes and diagonals.
    for (double y : {-1.0, -0.0, 0.0, 1.0})
        for (double x : {-1.0, -0.5, 0.5, 1.0})
            EXPECT_NEAR(fast_atan2(y, x), std::atan2(y == 0 ? 0.0 : y, x), 1e-15) << y << " " << x;
}

// The logarithm and exponential of the conformal types stay within one unit in the last
// place of the library over their ranges, and hand the rest to it.
TEST(ProjectionTrig, LogAndExpWithinOneUnit) {
    using namespace projection_trig;
    double worst_log = 0, worst_exp = 0;
    for (double x = 1.0; x < 1e12; x = x * 1.0007 + 1e-9)
        worst_log = std::fmax(worst_log, ulps(fast_log(x), std::log(x)));
    for (double x : {1.0 + 1e-15, 1.00390625, 1.99999999, 2.0, 1e300})
        worst_log = std::fmax(worst_log, ulps(fast_log(x), std::log(x)));
    for (double x = -699.9; x < 700; x += 0.0173)
        worst_exp = std::fmax(worst_exp, ulps(fast_exp(x), std::exp(x)));
    EXPECT_LE(worst_log, 1.0);
    EXPECT_LE(worst_exp, 1.0);
    EXPECT_EQ(fast_log(1.0), 0.0);
    EXPECT_EQ(fast_exp(0.0), 1.0);
    for (double x : {0.999, 1e-5, 0.0, double(INFINITY)}) EXPECT_EQ(fast_log(x), std::log(x)) << x;
    for (double x : {700.0, -745.0, -double(INFINITY), double(INFINITY)}) EXPECT_EQ(fast_exp(x), std::exp(x)) << x;
    EXPECT_TRUE(std::isnan(fast_log(-1.0)) && std::isnan(fast_log(std::nan(""))) &&
                std::isnan(fast_exp(std::nan(""))));
}

} // namespace

// A position projected from its kept sines and cosines, one at a time or in a run, lands where
// project_point puts it, to the bit, with the same status: every type, mirrored, rotated, with
// a frame and a chart matrix, and the linear mode; the points cover the whole sphere, so that
// the far-side branches of the azimuthal types are taken inside runs as well.
TEST(Projection, KeptPointsProjectToTheBitAsProjectPoint) {
    double m[3][3];
    test_matrix(m);
    std::vector<KeptPoint> kept;
    unsigned seed = 7;
    for (int i = 0; i < 997; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double ra = -kTwoPi + 3 * kTwoPi * (seed >> 8) / 16777216.0;
        seed = seed * 1103515245u + 12345u;
        const double dec = std::asin(2.0 * (seed >> 8) / 16777216.0 - 1.0);
        KeptPoint k;
        const double pos[2] = {ra, dec};
        keep_point(pos, &k);
        kept.push_back(k);
    }
    struct Variant {
        int mirrored;
        double rotation;
        bool matrix, frame, linear;
    } variants[] = {{0, 0.0, false, false, false}, {1, 0.0, false, false, false}, {0, 0.3, false, false, false},
                    {1, -1.2, true, false, false}, {0, 0.0, true, true, false},  {0, 0.0, false, false, true}};
    for (int type = 1; type <= 17; ++type)
        for (const Variant& v : variants) {
            SCOPED_TRACE(testing::Message() << "type " << type << " mirrored " << v.mirrored << " rotation "
                                            << v.rotation << " matrix " << v.matrix << " frame " << v.frame);
            Projection p = make_projection(type, -1.1, 0.4, 300, v.mirrored, v.rotation);
            if (v.matrix) set_second_rotation(&p, m);
            if (v.frame) p.frame_matrix = m;
            if (v.linear) p.linear_scale = kTwoPi / 800;
            if (v.matrix || v.frame) prepare_projection(&p);
            const int n = static_cast<int>(kept.size());
            std::vector<double> run(2 * n);
            std::vector<int> run_status(n);
            project_kept_points(&p, n, kept.data(), run.data(), run_status.data());
            int differ = 0;
            for (int i = 0; i < n; ++i) {
                double plain[2], one[2];
                const int plain_status = project_point(&p, plain, kept[i].pos);
                const int one_status = project_point_trig(&p, one, kept[i].pos, kept[i].trig);
                differ += std::memcmp(plain, one, sizeof plain) != 0 || plain_status != one_status;
                differ += std::memcmp(plain, &run[2 * i], sizeof plain) != 0 || plain_status != run_status[i];
            }
            EXPECT_EQ(differ, 0);
        }
}
