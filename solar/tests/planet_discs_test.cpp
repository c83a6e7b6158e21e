// The planet layer: magnitudes against the almanac formulas and Iapetus's two faces, shadows,
// designations, and charts of the installed data: discs and rings drawn, the corona of the
// 2024 eclipse, picks of planets.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/chart_settings.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "layers/legend.h"
#include "engine/testing/draw_test_util.h"
#include "engine/testing/recording_dc.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "solar/body_table.h"
#include "solar/planet_discs.h"
#include "solar/planet_maps.h"
#include "solar/moon_shadow.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <array>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

TEST(PlanetFacts, DesignationsShadowsAndRotation) {
    struct Designation {
        int code;
        const char* text;
    } designations[] = {{5001, "J1"}, {6008, "S8"}, {7015, "U15"}, {9001, "P1"},
                       {50302, "S/2003 J 2"}, {69101, "S/1991 S 1"}, {90501, "S/2005 P 1"}};
    for (const Designation& d : designations) {
        char out[32];
        format_satellite_designation(d.code, out);
        EXPECT_STREQ(out, d.text) << d.code;
    }
    EXPECT_DOUBLE_EQ(phase_angle_cosine(3, 4, 5), 0.0);
    EXPECT_DOUBLE_EQ(phase_angle_cosine(0, 4, 5), -2.0);
    for (int body : {2, 7, 9, 30}) EXPECT_TRUE(rotates_retrograde(body)) << body;
    for (int body : {1, 3, 4, 5, 6, 10, 11}) EXPECT_FALSE(rotates_retrograde(body)) << body;

    // A caster of 0.001 AU at 1 AU: the point-mode level rises from the umbra's edge to full
    // light at the penumbra's edge, never darker outward.
    BodyState caster{};
    caster.position[0] = 1.0;
    int previous = -1;
    for (double offset = 0.0; offset < 0.0012; offset += 0.000002) {
        const double point[3] = {1.01, offset, 0.0};
        const int level = shadow_level(point, &caster, 0.001, -1.0);
        EXPECT_GE(level, previous) << offset;
        previous = level;
    }
    EXPECT_EQ(previous, 64);
    const double inside[3] = {1.01, 0.0, 0.0}, beside[3] = {1.01, 0.01, 0.0};
    EXPECT_EQ(shadow_level(inside, &caster, 0.001, -1.0), 0);
    EXPECT_EQ(shadow_level(beside, &caster, 0.001, 0.0001), 0);
    // A disc of 0.0001 AU: total only when all of it is inside the umbra (0.000964 AU from the
    // axis there), partial while some of it is, penumbral while only the penumbra (0.001057)
    // reaches it.
    const struct {
        double off;
        int level;
    } discs[] = {{0.0, 3}, {0.00086, 3}, {0.0009, 2}, {0.00106, 2}, {0.0011, 1}, {0.00115, 1}, {0.0012, 0}};
    for (const auto& c : discs) {
        const double point[3] = {1.01, c.off, 0.0};
        EXPECT_EQ(shadow_level(point, &caster, 0.001, 0.0001), c.level) << c.off;
    }
}

class PlanetLayer : public InstalledChartTest {
  protected:
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->geocentric = 1;
        chart->class_bits[4] = 1 | 4;  // planets always shown, with labels
    }
    // A gnomonic chart of `width` degrees on body at jd.
    void centre_on(int body, double jd, double width_deg) {
        double pos[2];
        apparent_body_position(chart, body, jd, pos);
        Projection& p = chart->projection;
        p.type = kProjGnomonic;
        p.centre_ra = pos[0];
        p.centre_dec = pos[1];
        p.scale = chart->width_px / (width_deg * kDegToRad);
        prepare_projection(&p);
    }
    // Draws the planets as PostScript and returns the page body.
    std::string draw(double jd) {
        DrawSurface* s = chart->surface;
        PsCapture ps;
        FILE* saved = s->ps_file;
        s->ps_file = ps.f;
        s->width = chart->width_px;
        s->height = chart->height_px;
        draw_planets(chart, jd, 0);
        place_label(s, nullptr, 0, 0, -1, 0, 0);
        s->ps_file = saved;
        return ps.text();
    }
};

// The almanac magnitude laws at chosen phase angles: each body put at distances that give
// the angle, the magnitude against the law written out here.
TEST_F(PlanetLayer, MagnitudesFollowTheAlmanacLaws) {
    compute_all_bodies(chart, 2460000.0);
    struct Case {
        int body;
        double r, d, phase_deg;
        double expected;  // the law's value before the distance term
    } cases[] = {
        {1, 0.4, 1.0, 60.0, -0.6 + 0.0498 * 60 - 0.000488 * 3600 + 3.02e-6 * 216000},
        {2, 0.72, 0.5, 100.0, -4.47 + 0.0103 * 100 + 0.000057 * 1e4 + 1.3e-7 * 1e6},
        {2, 0.72, 0.28, 170.0, 0.98 - 0.0102 * 170},
        {4, 1.5, 0.8, 30.0, -1.52 + 0.016 * 30},
        {5, 5.2, 4.5, 10.0, -9.40 + 0.005 * 10},
    };
    for (const Case& c : cases) {
        BodyState* b = body_state(c.body);
        BodyState* sun = body_state(0);
        b->position[0] = c.r;
        b->position[1] = b->position[2] = 0.0;
        b->distance = c.d;
        sun->distance = std::sqrt(c.r * c.r + c.d * c.d - 2 * c.r * c.d * std::cos(c.phase_deg * kDegToRad));
        EXPECT_NEAR(planet_magnitude(chart, -1.0, c.body), c.expected + 5 * std::log10(c.r * c.d), 0.01)
            << c.body << " at " << c.phase_deg;
    }
}

TEST_F(PlanetLayer, SatelliteMagnitudesAndIapetussTwoFaces) {
    const double jd0 = 2460000.0;
    // The Moon at the first quarter of 2023-02-27 and full on 2023-03-07: the phase law's
    // 2.6 mag at 90 degrees, less the small change of distance.
    const double quarter = planet_magnitude(chart, 2460002.838, kMoonBody);
    const double full = planet_magnitude(chart, 2460011.028, kMoonBody);
    EXPECT_NEAR(full, -12.7, 0.3);
    EXPECT_NEAR(quarter - full, 2.6, 0.3);
    const double titan = planet_magnitude(chart, jd0, 20);
    EXPECT_TRUE(std::isfinite(titan));
    EXPECT_NEAR(titan, 8.4, 0.5);
    // Iapetus turns its bright trailing face (longitude 90 degrees east, the body's +y axis)
    // to us at western elongation. Over one turn of its rotation model: the magnitude where
    // that face looks at the observer against the one where the dark leading face does.
    compute_all_bodies(chart, jd0);
    const BodyState saturn = *body_state(6);
    BodyState* iapetus = body_state(22);
    double trailing = 0, leading = 0, best = -2, worst = 2;
    for (double jd = jd0; jd < jd0 + 80; jd += 0.25) {
        *iapetus = saturn;
        iapetus->number = 22;
        iapetus->computed_jd = jd;
        double m[3][3];
        ASSERT_EQ(body_orientation_matrix(22, 0, jd, m), 0);
        // The body's +y axis against the direction from Iapetus to the observer.
        const double facing = -(m[1][0] * saturn.observer_vector[0] + m[1][1] * saturn.observer_vector[1] +
                                m[1][2] * saturn.observer_vector[2]) / saturn.distance;
        const double v = planet_magnitude(chart, -1.0, 22);
        if (facing > best) best = facing, trailing = v;
        if (facing < worst) worst = facing, leading = v;
    }
    EXPECT_GT(best, 0.9);
    EXPECT_LT(worst, -0.9);
    EXPECT_GT(leading - trailing, 1.5) << "trailing face " << trailing << ", leading face " << leading;
    EXPECT_LT(leading - trailing, 2.3);
}

// The Moon near new, lit less than 0.04 % (the "0.0 %" of a phase shown to a tenth), against
// PyEphem at the same instants: the hours around each new Moon of 2024-2028 in steps of 20
// minutes. The almanac table alone gave about -3.9 there, PyEphem -4.2 to -2.5; the worst
// difference left is 0.22 mag, where the lit fraction is so small that our phase angle and
// PyEphem's differ by a few hundredths of a degree.
TEST_F(PlanetLayer, TheMoonNearNewAsPyEphemGivesIt) {
    const char* script =
        "import ephem\n"
        "d = ephem.Date('2024/1/1')\n"
        "for n in range(60):\n"
        "    d = ephem.next_new_moon(d + 1)\n"
        "    for k in range(-30, 31):\n"
        "        t = ephem.Date(d + k / 72.0)\n"
        "        m = ephem.Moon(t)\n"
        "        if 0.008 < m.phase < 0.04: print('%.8f %.3f %.4f' % (t + 2415020.0, m.mag, m.phase))\n";
    FILE* p = popen(("/usr/bin/python3 -c \"" + std::string(script) + "\" 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    int count = 0;
    double jd = 0, mag = 0, phase = 0;
    while (std::fscanf(p, "%lf %lf %lf", &jd, &mag, &phase) == 3) {
        ++count;
        EXPECT_NEAR(planet_magnitude(chart, jd, kMoonBody), mag, 0.25)
            << "JD " << jd << ", lit " << phase << " %";
    }
    if (pclose(p) != 0 || count == 0) ORACLE_MISSING() << "python3-ephem gave no new Moon";
    EXPECT_GT(count, 60);
}

// The Moon's magnitude near full and at the thinnest crescents against PyEphem at the same
// instants: every 20 minutes of the day on either side of the new and full Moons of 2025-2026,
// by bands of the phase angle (the full Moon's band begins outside the Earth's penumbra, which
// PyEphem does not darken). PyEphem's law is the lit fraction's at every phase; ours is the
// almanac's phase table, which holds the quarter Moon 2.6 mag below full (PyEphem 0.7), so the
// two meet only near full and where the table gives way to the lit fraction.
TEST_F(PlanetLayer, TheMoonsMagnitudeNearFullAndNewAsPyEphemGivesIt) {
    const char* script =
        "import ephem, math\n"
        "d = ephem.Date('2025/1/1')\n"
        "for n in range(25):\n"
        "    for next_phase in (ephem.next_new_moon, ephem.next_full_moon):\n"
        "        e = next_phase(d)\n"
        "        for k in range(-72, 73):\n"
        "            t = ephem.Date(e + k / 72.0)\n"
        "            m = ephem.Moon(t)\n"
        "            R, dm = ephem.Sun(t).earth_distance, m.earth_distance\n"
        "            r = math.sqrt(R * R + dm * dm - 2 * R * dm * math.cos(m.elong))\n"
        "            i = math.degrees(math.acos((r * r + dm * dm - R * R) / (2 * r * dm)))\n"
        "            print('%.8f %.3f %.4f' % (t + 2415020.0, m.mag, i))\n"
        "    d = ephem.next_full_moon(d) + 1\n";
    struct Band {
        const char* what;
        double from, to; // phase angle, degrees
        int count;
    } bands[] = {{"full", 1.8, 5.0, 0}, {"near full", 5.0, 10.0, 0}, {"crescent lit 0.03 % or less", 178.0, 180.0, 0}};
    FILE* p = popen(("/usr/bin/python3 -c \"" + std::string(script) + "\" 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    double jd = 0, mag = 0, angle = 0;
    int read = 0;
    while (std::fscanf(p, "%lf %lf %lf", &jd, &mag, &angle) == 3) {
        ++read;
        for (Band& b : bands) {
            if (angle < b.from || angle >= b.to) continue;
            const double ours = planet_magnitude(chart, jd, kMoonBody);
            ++b.count;
            EXPECT_NEAR(ours, mag, 0.2) << b.what << ": JD " << jd << ", phase angle " << angle;
        }
    }
    if (pclose(p) != 0 || read == 0) ORACLE_MISSING() << "python3-ephem gave no Moon";
    for (const Band& b : bands) EXPECT_GT(b.count, 100) << b.what;
}

TEST_F(PlanetLayer, SaturnsDiscAndRingsAndPicks) {
    const double jd = 2459971.5;  // 2023-01-27
    centre_on(6, jd, 0.02);       // Saturn's disc about 30 pixels across
    planet_map_choice[6] = kNoMapKind;  // the plain disc with its ring edges
    const std::string page = draw(jd);
    planet_map_choice[6] = 0;
    const BodyState* saturn = body_state(6);
    ASSERT_TRUE(saturn->drawn);
    EXPECT_GT(saturn->disc_radius, 15.0);
    EXPECT_NEAR(saturn->screen_x, 400, 2);
    EXPECT_NEAR(saturn->screen_y, 300, 2);
    // Two half ellipses and a terminator, then five ring edges of many segments each.
    size_t lines = 0;
    for (size_t at = 0; (at = page.find(" lineto\n", at)) != std::string::npos; ++at) ++lines;
    EXPECT_GT(lines, 100u) << page.substr(0, 400);

    chart->pass_mode = Pass::kPick;
    chart->found = FoundObject{};
    chart->found.cursor_x = 405;
    chart->found.cursor_y = 300;
    chart->found.magnitude = 1359;  // left by a star picked before
    chart->pick_best = 10000.0;
    chart->pick_floor = -1.0;
    draw_planets(chart, jd, 0);
    chart->pass_mode = Pass::kDraw;
    EXPECT_EQ(chart->found.kind, 10000);
    EXPECT_EQ(chart->found.number, 6);
    // The pick carries Saturn's own magnitude, in tenths (about +0.8 on that date).
    EXPECT_EQ(chart->found.magnitude, std::lround(planet_magnitude(chart, -1.0, 6) * 10.0));
    EXPECT_NEAR(chart->found.magnitude, 8, 3);
    double lonlat[2], t = 0;
    EXPECT_EQ(planet_point_at_pixel(chart, 400, 300, lonlat, &t), 6);
    EXPECT_NEAR(t, saturn->distance, 0.01);
    // The legend over the disc gives the planetographic place.
    char legend_lines[7][kPositionLineSize];
    const double centre_sky[2] = {saturn->ra, saturn->dec};
    position_text(chart, centre_sky, legend_lines, -1.0);
    double lon = 0, lat = 0;
    EXPECT_EQ(std::sscanf(legend_lines[0], "%lf\xB0 %lf", &lon, &lat), 2) << legend_lines[0];
    EXPECT_NEAR(lat, lonlat[1] / kDegToRad, 0.2);
    // Something on Saturn's line of sight is hidden only when it stands farther than the disc.
    const double on_disc[2] = {saturn->ra, saturn->dec};
    EXPECT_EQ(body_disc_in_front(chart, on_disc, saturn->distance + 1.0), 1);
    EXPECT_EQ(body_disc_in_front(chart, on_disc, saturn->distance - 1.0), 0);
    const double beside[2] = {saturn->ra + 0.01, saturn->dec};
    EXPECT_EQ(body_disc_in_front(chart, beside, saturn->distance + 1.0), 0);
}

// The ring's outer edge as drawn on 2023-01-27: its tilt (minor over major semi-axis) and the
// position angle of its northern minor axis against Meeus's ring theory in npm astronomia
// (B 12.40 degrees, P 6.28 degrees at that date; the node comparison is skipped without node
// or the kit's astronomia).
TEST_F(PlanetLayer, SaturnsRingTiltAndPositionAngleAsMeeusGivesThem) {
    const double jd = 2459971.5;  // 2023-01-27 0h UT
    double want_b = 12.40, want_p = 6.28;
    const std::string root = std::string(PORLA_DATA_DIR) + "/../kit-cache/astronomia-4.3.0";
    if (!fs::exists(root + "/src/saturnring.js")) ORACLE_MISSING() << "the kit's astronomia is missing";
    const std::string js = "import m from '" + root + "/src/saturnring.js'; import {Planet} from '" + root +
                           "/src/planetposition.js'; import e from '" + root + "/data/vsop87Bearth.js'; import s from '" +
                           root + "/data/vsop87Bsaturn.js'; const r = m.ring(" + std::to_string(jd + 69.2 / 86400.0) +
                           ", new Planet(e), new Planet(s)); console.log(r[0] * 180 / Math.PI, r[3] * 180 / Math.PI)";
    FILE* node = popen(("node --input-type=module -e \"" + js + "\" 2>/dev/null").c_str(), "r");
    ASSERT_NE(node, nullptr);
    if (std::fscanf(node, "%lf %lf", &want_b, &want_p) != 2) {
        pclose(node);
        ORACLE_MISSING() << "node did not run astronomia";
    }
    pclose(node);
    centre_on(6, jd, 0.02);
    planet_map_choice[6] = kNoMapKind;
    const std::string page = draw(jd);
    planet_map_choice[6] = 0;
    const BodyState* saturn = body_state(6);
    ASSERT_TRUE(saturn->drawn);
    // The drawn points of the rings beyond the globe, from the centre, y up (the page's sense).
    const double r = saturn->disc_radius;
    std::vector<std::array<double, 2>> points;
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        int x, y;
        char word[16];
        if (std::sscanf(line.c_str(), "%d %d %15s", &x, &y, word) != 3 ||
            (std::string(word) != "lineto" && std::string(word) != "moveto"))
            continue;
        const double dx = x - saturn->screen_x, dy = y - (chart->height_px - saturn->screen_y);
        const double d = std::hypot(dx, dy);
        if (d > 1.05 * r && d < 2.3 * r) points.push_back({dx, dy});
    }
    ASSERT_GT(points.size(), 50u);
    // The outer edge: the major axis from the farthest point, the minor semi-axis as the
    // largest the points allow (an inner edge's points imply less), then a least-squares
    // ellipse and the principal axes of the points near it.
    double a = 0, ux = 1, uy = 0;
    for (const auto& q : points)
        if (std::hypot(q[0], q[1]) > a) {
            a = std::hypot(q[0], q[1]);
            ux = q[0] / a;
            uy = q[1] / a;
        }
    double b = 0;
    for (const auto& q : points) {
        const double along = q[0] * ux + q[1] * uy, across = -q[0] * uy + q[1] * ux;
        if (std::fabs(along) < 0.8 * a) b = std::max(b, std::fabs(across) / std::sqrt(1 - along * along / (a * a)));
    }
    ASSERT_GT(b, 0.0);
    for (int round = 0; round < 3; ++round) {
        // Least squares of the conic A x^2 + B xy + C y^2 = 1 through the points near the edge.
        double m[3][3] = {}, v[3] = {};
        for (const auto& q : points) {
            const double along = q[0] * ux + q[1] * uy, across = -q[0] * uy + q[1] * ux;
            const double rho = std::hypot(along / a, across / b);
            if (rho < 0.95 || rho > 1.05) continue;
            const double f[3] = {q[0] * q[0], q[0] * q[1], q[1] * q[1]};
            for (int i = 0; i < 3; ++i) {
                v[i] += f[i];
                for (int k = 0; k < 3; ++k) m[i][k] += f[i] * f[k];
            }
        }
        auto det3 = [](const double x[3][3]) {
            return x[0][0] * (x[1][1] * x[2][2] - x[1][2] * x[2][1]) - x[0][1] * (x[1][0] * x[2][2] - x[1][2] * x[2][0]) +
                   x[0][2] * (x[1][0] * x[2][1] - x[1][1] * x[2][0]);
        };
        const double d = det3(m);
        ASSERT_NE(d, 0.0);
        double conic[3];
        for (int c = 0; c < 3; ++c) {
            double mc[3][3];
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) mc[i][k] = k == c ? v[i] : m[i][k];
            conic[c] = det3(mc) / d;  // Cramer's rule
        }
        const double ca = conic[0], cb = conic[1] / 2, cc = conic[2];
        const double mean = (ca + cc) / 2, half = std::hypot((ca - cc) / 2, cb);
        a = 1 / std::sqrt(mean - half);  // the smaller eigenvalue belongs to the major axis
        b = 1 / std::sqrt(mean + half);
        const double angle = 0.5 * std::atan2(2 * cb, ca - cc) + kPi / 2;
        ux = std::cos(angle);
        uy = std::sin(angle);
    }
    // The northern minor axis, measured from north (up) towards east (left).
    double vx = -uy, vy = ux;
    if (vy < 0) {
        vx = -vx;
        vy = -vy;
    }
    const double tilt = std::asin(b / a) / kDegToRad, position_angle = std::atan2(-vx, vy) / kDegToRad;
    EXPECT_NEAR(tilt, want_b, 0.5) << a << " " << b;
    EXPECT_NEAR(position_angle, want_p, 0.5);
}

TEST_F(PlanetLayer, PlanetsTooSmallForADiscGetTheChartsSymbol) {
    // Saturn on a 30-degree chart is far below a disc: its cross is the chart's symbol size.
    const double jd = 2459971.5;
    centre_on(6, jd, 30.0);
    RecordingDc dc;
    dc.w = chart->width_px;
    dc.h = chart->height_px;
    DrawSurface* s = chart->surface;
    s->dc = &dc;
    s->width = chart->width_px;
    s->height = chart->height_px;
    draw_planets(chart, jd, 0);
    place_label(s, nullptr, 0, 0, 0, 0, 0);
    s->dc = nullptr;
    ASSERT_TRUE(body_state(6)->drawn);
    ASSERT_FALSE(dc.lines.empty());
    for (const auto& l : dc.lines) {
        EXPECT_LE(std::abs(l.x1 - l.x0), 64) << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1;
        EXPECT_LE(std::abs(l.y1 - l.y0), 64);
    }
}

TEST_F(PlanetLayer, TheInstalledChartsNameTheBrightBodiesAndScaleTheirSymbols) {
    // 2024 April 8, 18 h UT: Jupiter (-2.0 mag) stands half a degree from Uranus (5.8 mag).
    // On each installed chart both are named, and Jupiter's symbol is the larger one.
    gdi_ensure_gui_application();
    const double jd = 2460409.25;
    for (const char* name : {"startup.mar", "default.mar"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(read_chart_settings(chart, (std::string(PORLA_SOURCE_DIR) + "/data/" + name).c_str()), 0);
        set_chart_size(chart, 800, 600);
        chart->geocentric = 1;
        centre_on(5, jd, 6.0);
        DrawSurface* s = chart->surface;
        s->width = chart->width_px;
        s->height = chart->height_px;
        RecordingDc texts;
        texts.w = chart->width_px;
        texts.h = chart->height_px;
        s->dc = &texts;
        draw_planets(chart, jd, 0);
        place_label(s, nullptr, 0, 0, -1, 0, 0);
        std::string labels;
        for (const std::string& call : texts.calls)
            if (call.rfind("text ", 0) == 0) labels += call + "\n";
        EXPECT_NE(labels.find("Jupiter"), std::string::npos) << labels;
        EXPECT_NE(labels.find("Uranus"), std::string::npos) << labels;

        QtDeviceContext dc(chart->width_px, chart->height_px);
        s->dc = &dc;
        dc.image().fill(0);
        draw_planets(chart, jd, 0);
        dc.flush();
        s->dc = nullptr;
        auto lit_around = [&](int body) {
            const BodyState* b = body_state(body);
            const int cx = static_cast<int>(b->screen_x), cy = static_cast<int>(b->screen_y);
            int lit = 0;
            for (int dy = -12; dy <= 12; ++dy)
                for (int dx = -12; dx <= 12; ++dx) lit += (dc.get_pixel(cx + dx, cy + dy) & 0xFFFFFF) != 0;
            return lit;
        };
        ASSERT_TRUE(body_state(5)->drawn);
        ASSERT_TRUE(body_state(7)->drawn);
        EXPECT_GT(lit_around(5), lit_around(7) + 20) << "Jupiter " << lit_around(5) << ", Uranus " << lit_around(7);
    }
}

TEST_F(PlanetLayer, TheSunHiddenByTheMoonShowsItsCorona) {
    // 2024-04-08 18:42 UT from Dallas: the Moon covers the Sun.
    chart->geocentric = 0;
    chart->site_longitude = 96.797 * kDegToRad;  // west positive
    chart->site_latitude = 32.7767 * kDegToRad;
    const double jd = 2460409.2792;
    centre_on(0, jd, 2.0);
    const std::string eclipse = draw(jd);
    ASSERT_TRUE(body_state(0)->drawn);
    ASSERT_TRUE(body_state(kMoonBody)->drawn);
    EXPECT_NEAR(body_state(0)->screen_x, body_state(kMoonBody)->screen_x, 3);
    // The corona: vertices between one and two solar radii from the Sun's centre, where a
    // plain disc has none.
    const BodyState* sun = body_state(0);
    const double cx = sun->screen_x, cy = chart->height_px - sun->screen_y, r = sun->disc_radius;
    int outside = 0;
    std::istringstream lines(eclipse);
    std::string line;
    while (std::getline(lines, line)) {
        int x, y;
        char word[16];
        if (std::sscanf(line.c_str(), "%d %d %15s", &x, &y, word) == 3 && std::string(word) == "lineto" &&
            std::hypot(x - cx, y - cy) > 1.2 * r)
            ++outside;
    }
    EXPECT_GE(outside, 20);
}

// The Moon in the Earth's shadow at the contacts and greatest phase of four eclipses, against
// the Swiss Ephemeris (swetest -lunecl: umbral and penumbral magnitudes at greatest eclipse,
// 0 at the outer contacts and 1 at the inner ones), and its light and colour.
TEST_F(PlanetLayer, TheMoonInTheEarthsShadowAsTheEclipseTablesGiveIt) {
    // UT Julian date of a Gregorian date and time.
    auto ut = [](int y, int m, int d, int h, int mi, double s) {
        if (m <= 2) y -= 1, m += 12;
        const int a = y / 100, b = 2 - a + a / 4;
        return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + d + b - 1524.5 +
               (h + mi / 60.0 + s / 3600.0) / 24.0;
    };
    enum Which { kUmbral, kPenumbral };
    struct Case {
        const char* what;
        double jd;
        Which which;
        double magnitude;
        int phase;
    } cases[] = {
        {"2022 Nov 8 greatest", ut(2022, 11, 8, 10, 59, 11.5), kUmbral, 1.3587, 3},
        {"2022 Nov 8 greatest", ut(2022, 11, 8, 10, 59, 11.5), kPenumbral, 2.4144, 3},
        {"2022 Nov 8 P1", ut(2022, 11, 8, 8, 2, 16.5), kPenumbral, 0.0, 1},
        {"2022 Nov 8 U1", ut(2022, 11, 8, 9, 9, 15.4), kUmbral, 0.0, 2},
        {"2022 Nov 8 U2", ut(2022, 11, 8, 10, 16, 43.4), kUmbral, 1.0, 3},
        {"2022 Nov 8 U3", ut(2022, 11, 8, 11, 41, 40.2), kUmbral, 1.0, 3},
        {"2022 Nov 8 U4", ut(2022, 11, 8, 12, 49, 7.3), kUmbral, 0.0, 2},
        {"2022 Nov 8 P4", ut(2022, 11, 8, 13, 56, 15.2), kPenumbral, 0.0, 1},
        {"2025 Sep 7 greatest", ut(2025, 9, 7, 18, 11, 50.3), kUmbral, 1.3621, 3},
        {"2025 Mar 14 greatest", ut(2025, 3, 14, 6, 58, 46.1), kUmbral, 1.1781, 3},
        {"2023 Oct 28 partial", ut(2023, 10, 28, 20, 14, 3.6), kUmbral, 0.1224, 2},
        {"2023 Oct 28 partial", ut(2023, 10, 28, 20, 14, 3.6), kPenumbral, 1.1180, 2},
        {"2024 Mar 25 penumbral", ut(2024, 3, 25, 7, 12, 52.6), kPenumbral, 0.9560, 1},
    };
    for (const Case& c : cases) {
        compute_all_bodies(chart, c.jd);
        MoonShadow shadow;
        ASSERT_TRUE(moon_in_earth_shadow(&shadow)) << c.what;
        const double m = c.which == kUmbral ? shadow.umbral_magnitude : shadow.penumbral_magnitude;
        // 0.002 is some 7 s of time at a contact.
        EXPECT_NEAR(m, c.magnitude, 0.002) << c.what << (c.which == kUmbral ? " umbral" : " penumbral");
        // Contacts fall on the edge between two phases: only the greatest phases are tested.
        if (std::fabs(c.magnitude) > 0.05 && std::fabs(c.magnitude - 1.0) > 0.05) {
            EXPECT_EQ(shadow.phase, c.phase) << c.what;
        }
    }

    // The full Moon's light: a week before the eclipse nothing is taken; deep in the penumbra
    // some tenths; at totality some eleven magnitudes (the -1.5 a planetarium shows, not -12.8).
    const double greatest = ut(2022, 11, 8, 10, 59, 11.5);
    compute_all_bodies(chart, greatest - 7.0);
    MoonShadow outside;
    moon_in_earth_shadow(&outside);
    EXPECT_EQ(outside.phase, 0);
    EXPECT_EQ(outside.dimming, 0.0);
    compute_all_bodies(chart, ut(2024, 3, 25, 7, 12, 52.6));
    MoonShadow penumbral;
    moon_in_earth_shadow(&penumbral);
    EXPECT_GT(penumbral.dimming, 0.2);
    EXPECT_LT(penumbral.dimming, 1.5);
    compute_all_bodies(chart, greatest);
    EXPECT_NEAR(planet_magnitude(chart, -1.0, kMoonBody), -1.5, 0.5);
    compute_all_bodies(chart, greatest + 0.5);
    EXPECT_LT(planet_magnitude(chart, -1.0, kMoonBody), -12.0);

    // Drawn from Sydney: the symbol of a whole-sky chart in the eclipsed colour, the disc of a
    // 20-degree chart dark; a day later neither.
    chart->geocentric = 0;
    chart->site_longitude = -151.2093 * kDegToRad;  // west positive
    chart->site_latitude = -33.8688 * kDegToRad;
    for (double t : {greatest, greatest + 1.0}) {
        for (double field : {120.0, 20.0}) {
            centre_on(kMoonBody, t, field);
            RecordingDc dc;
            dc.w = chart->width_px;
            dc.h = chart->height_px;
            DrawSurface* s = chart->surface;
            s->dc = &dc;
            s->width = chart->width_px;
            s->height = chart->height_px;
            draw_planets(chart, t, 0);
            place_label(s, nullptr, 0, 0, 0, 0, 0);
            s->dc = nullptr;
            const BodyState* moon = body_state(kMoonBody);
            ASSERT_TRUE(moon->drawn);
            bool eclipsed_pen = false;
            for (const auto& l : dc.lines)
                if (std::hypot(l.x0 - moon->screen_x, l.y0 - moon->screen_y) < 20 && l.pen.rgb == 33023) eclipsed_pen = true;
            double sum = 0;
            long n = 0;
            for (const auto& r : dc.rows)
                for (int i = 0; i < 3 * r.count; ++i, ++n) sum += r.rgb[i];
            const bool in_shadow = t == greatest;
            if (field > 100) {
                EXPECT_EQ(eclipsed_pen, in_shadow) << t;
            } else {
                EXPECT_EQ(n > 0 && sum / n < 20.0, in_shadow) << t << " mean " << (n ? sum / n : -1);
            }
        }
    }
}

}  // namespace
