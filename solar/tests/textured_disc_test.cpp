// Textured discs on a raster: the Moon's map drawn at full Moon, reddened in the umbra of the
// 2022 November lunar eclipse, its lit share at a quarter against (1 + cos i) / 2; map files
// that are cut short or malformed are refused and the disc falls back to its plain colour;
// Saturn's rings shaded, the planet's shadow on them and theirs on the globe.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "solar/body_table.h"
#include "solar/planet_discs.h"
#include "solar/planet_maps.h"
#include "solar/planet_surface.h"
#include "solar/saturn_rings.h"
#include "solar/textured_disc.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"
#include <unistd.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

constexpr int W = 640, H = 480;

class TexturedDisc : public InstalledChartTest {
  protected:
    std::unique_ptr<QtDeviceContext> dc;
    void before_start() override {
        gdi_ensure_gui_application();
    }
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        set_chart_size(chart, W, H);
        dc = std::make_unique<QtDeviceContext>(W, H);
        chart->surface->dc = dc.get();
        chart->surface->width = W;
        chart->surface->height = H;
        chart->surface->colour_count = 256;
        chart->observer_body = 3;
        chart->geocentric = 1;
        chart->class_bits[4] = 1;
        for (unsigned char& bits : planet_map_choice) bits = 0;
    }
    void TearDown() override {
        for (unsigned char& bits : planet_map_choice) bits = 0;
        if (chart) chart->surface->dc = nullptr;
        InstalledChartTest::TearDown();
    }
    void draw_moon(double jd, double width_deg) { draw_body(kMoonBody, jd, width_deg, Qt::black); }
    // A gnomonic chart width_deg wide centred on body at jd, drawn over a background of one
    // colour (saved under PORLA_SAVE_PNG when that is set); the body's place into centre.
    void draw_body(int body, double jd, double width_deg, const QColor& background, double centre[2] = nullptr) {
        double pos[2];
        apparent_body_position(chart, body, jd, pos);
        if (centre) centre[0] = pos[0], centre[1] = pos[1];
        Projection& p = chart->projection;
        p.type = kProjGnomonic;
        p.centre_ra = pos[0];
        p.centre_dec = pos[1];
        p.scale = W / (width_deg * kDegToRad);
        prepare_projection(&p);
        dc->image().fill(background);
        draw_planets(chart, jd, 0);
        dc->flush();
        if (const char* dir = std::getenv("PORLA_SAVE_PNG"))
            dc->image().save(QString::fromStdString(std::string(dir) + "/" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                    ".png"));
    }
    // Mean red, green, blue and the number of non-black pixels inside the body's disc.
    void disc_statistics(double mean[3], int* lit, int* total, int body = kMoonBody) {
        const BodyState* moon = body_state(body);
        mean[0] = mean[1] = mean[2] = 0;
        *lit = *total = 0;
        const double r = moon->disc_radius - 1.5;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (std::hypot(x - moon->screen_x, y - moon->screen_y) > r) continue;
                const int c = dc->get_pixel(x, y);
                ++*total;
                if (c & 0xFFFFFF) ++*lit;
                mean[0] += colour_red(c);
                mean[1] += colour_green(c);
                mean[2] += colour_blue(c);
            }
        for (int k = 0; k < 3; ++k) mean[k] /= std::max(*total, 1);
    }
};

TEST_F(TexturedDisc, TheMoonsMapLitAndReddenedInTheUmbra) {
    if (!fs::exists(fs::path(PORLA_DATA_DIR) / "vsop" / "planet10.qwe")) ORACLE_MISSING() << "no map kit";
    double mean[3];
    int lit = 0, total = 0;
    draw_moon(2459981.27, 1.0);  // full Moon, 2023-02-05 18:28 UT
    disc_statistics(mean, &lit, &total);
    ASSERT_GT(total, 10000);
    EXPECT_GT(lit, total * 97 / 100);
    EXPECT_GT(mean[2], 60);
    EXPECT_NEAR(mean[0], mean[2], 3);  // a grey map
    draw_moon(2459891.9576, 1.0);  // 2022-11-08 10:59 UT, mid-totality
    disc_statistics(mean, &lit, &total);
    EXPECT_GT(mean[0], 3);
    EXPECT_LT(mean[2], 0.5);
    EXPECT_LT(mean[1], mean[0]);
}

// A disc taller than the chart is filled in bands of rows (several threads): every row across
// the full Moon is filled along its whole chord, none left to the background at a band's edge.
TEST_F(TexturedDisc, EveryRowOfALargeDiscIsFilled) {
    if (!fs::exists(fs::path(PORLA_DATA_DIR) / "vsop" / "planet10.qwe")) ORACLE_MISSING() << "no map kit";
    draw_moon(2459981.27, 0.6); // the disc's radius about 270 px: it fills the chart's height
    const BodyState* moon = body_state(kMoonBody);
    const double r = moon->disc_radius - 3.0;
    ASSERT_GT(2 * r, H);
    for (int y = 0; y < H; ++y) {
        const double half = std::sqrt(std::max(0.0, r * r - (y - moon->screen_y) * (y - moon->screen_y)));
        int lit = 0, chord = 0;
        for (int x = static_cast<int>(moon->screen_x - half); x <= static_cast<int>(moon->screen_x + half); ++x) {
            if (x < 0 || x >= W) continue;
            ++chord;
            if (dc->get_pixel(x, y) & 0xFFFFFF) ++lit;
        }
        EXPECT_GT(lit, chord * 9 / 10) << "row " << y;
    }
}

// At phase angles across the month the lit share of the disc's pixels follows the phase.
TEST_F(TexturedDisc, LitShareFollowsThePhase) {
    for (double jd : {2459988.0, 2459992.5, 2459998.0}) {
        double mean[3];
        int lit = 0, total = 0;
        draw_moon(jd, 1.0);
        disc_statistics(mean, &lit, &total);
        const BodyState* moon = body_state(kMoonBody);
        const double cos_i = phase_angle_cosine(moon->distance, moon->radius, body_state(0)->distance);
        EXPECT_NEAR(static_cast<double>(lit) / total, (1 + cos_i) / 2, 0.02) << jd;
    }
}

// The Sun shines by its own light: its map is drawn bright over the whole disc, not as the
// unlit side of a body that the Sun lights.
TEST_F(TexturedDisc, TheSunsMapIsLitAllOver) {
    if (!fs::exists(fs::path(PORLA_DATA_DIR) / "vsop" / "planet00.qwe")) ORACLE_MISSING() << "no map kit";
    double mean[3];
    int lit = 0, total = 0;
    draw_body(0, 2461393.33, 1.0, Qt::black);  // 2026-12-18 20 UT
    disc_statistics(mean, &lit, &total, 0);
    ASSERT_GT(total, 10000);
    EXPECT_GT(lit, total * 99 / 100);
    EXPECT_GT(mean[0], 100);
}

// Malformed map files: the disc is drawn in the body's plain colour instead.
TEST_F(TexturedDisc, MalformedMapsAreRefused) {
    auto u16 = [](std::string& s, int v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    std::string good;
    u16(good, 1);
    u16(good, 4);
    u16(good, 2);
    good += std::string(768, '\0');
    good[6 + 3 * 7] = 63;  // palette entry 7 red
    good += std::string(8, '\x07');
    std::string cut_tags;
    u16(cut_tags, 0);
    u16(cut_tags, 1);
    std::string narrow = good;
    narrow[2] = 1;  // width 1
    std::string short_level = good.substr(0, good.size() - 3);
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    } cases[] = {{"good", good, 0}, {"tags cut", cut_tags, -1}, {"width 1", narrow, -1}, {"level short", short_level, -1}};
    for (const Case& c : cases) {
        std::ofstream(folder / "planet04.qwe", std::ios::binary) << c.bytes;
        PlanetMap map;
        EXPECT_EQ(load_planet_map(map, chart, 4, 100, true), c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_EQ(map.palette[3 * 7], 252);
            EXPECT_EQ(map.at(-1, 5), 7);  // columns wrap, rows are clamped
            EXPECT_EQ(map.at(4, -3), 7);
        }
    }
    EXPECT_EQ(planet_map_name(5, 0), "vsop\\planet05.qwe");
    EXPECT_EQ(planet_map_name(5, 1), "vsop\\planeu05.qwe");
    EXPECT_EQ(planet_map_name(5, 14), "vsop\\planeh05.qwe");
}

// Saturn on 2023-01-27: the globe textured and the rings shaded from the profile of its map,
// ring matter drawn beyond the globe along the ring axis, never farther than the outer edge.
TEST_F(TexturedDisc, SaturnsRingsAreShadedFromTheProfile) {
    if (load_ring_profile().empty()) ORACLE_MISSING() << "no ring profile in the map kit";
    const double jd = 2459971.5;
    draw_body(6, jd, 0.03, Qt::black);
    const BodyState* saturn = body_state(6);
    ASSERT_TRUE(saturn->drawn);
    const double r = saturn->disc_radius;
    int ring = 0, beyond = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double d = std::hypot(x - saturn->screen_x, y - saturn->screen_y);
            if (!(dc->get_pixel(x, y) & 0xFFFFFF)) continue;
            if (d > 1.4 * r && d < 2.2 * r) ++ring;
            if (d > 2.3 * r) ++beyond;
        }
    EXPECT_GT(ring, 4 * r);
    EXPECT_EQ(beyond, 0);
}

// The rings' shadow on a point: where the ray from the point towards the Sun crosses the ring
// plane, the ring matter's brightness sets the depth; gaps, the space inside and beyond the
// rings and points the ray leaves behind cast none.
TEST(RingShadow, DepthFromTheRingMatterTheSunwardRayCrosses) {
    const double centre[3] = {9.5, 1.0, 0.3};
    const double radius = 60268.0 / kAuKm;
    const double* in_plane = RING_FRAME[0];
    struct Case {
        const char* what;
        double crossing;  // planet radii from the centre where the sunward ray meets the plane
        double beyond;    // the point's distance beyond that crossing, away from the Sun (AU)
        int value;        // the profile there
        int depth;
    } cases[] = {
        {"ring matter", 1.8, 1e-4, 40, 150},
        {"densest matter", 1.8, 1e-4, 0, 190},
        {"a gap", 1.8, 1e-4, 200, 0},
        {"inside the inner edge", 1.1, 1e-4, 40, 0},
        {"beyond the outer edge", 2.3, 1e-4, 40, 0},
        {"the point is sunward of the plane", 1.8, -1e-4, 40, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> profile(100, 40);
        profile[ring_profile_index(c.crossing, 100)] = static_cast<uint8_t>(c.value);
        double q[3], point[3];
        for (int k = 0; k < 3; ++k) q[k] = centre[k] + c.crossing * radius * in_plane[k];
        const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        for (int k = 0; k < 3; ++k) point[k] = q[k] * (1.0 + c.beyond / len);
        EXPECT_EQ(ring_shadow_depth(profile, centre, radius, point), c.depth) << c.what;
        EXPECT_EQ(ring_shadow_depth({}, centre, radius, point), 0) << c.what;
    }
}

// Saturn near western quadrature (2004-10-10, phase 6 degrees) throws its shadow across the
// rings beside the globe, on the side away from the Sun (the Sun then stands east of Saturn,
// to the left of a chart with north up); at opposition (2005-01-13) the shadow lies behind the
// globe.
TEST_F(TexturedDisc, SaturnsShadowFallsOnTheRingsAwayFromTheSun) {
    if (load_ring_profile().empty()) ORACLE_MISSING() << "no ring profile in the map kit";
    struct Seen {
        int shadow = 0;       // black ring pixels beyond the globe
        double shadow_x = 0;  // their mean offset from the centre, pixels to the right
        double sun_east = 0;  // the sine of the Sun's position angle from Saturn
    };
    auto look = [&](double jd) {
        double pos[2];
        draw_body(6, jd, 0.03, QColor(0, 0, 255), pos);
        const BodyState* saturn = body_state(6);
        const double r = saturn->disc_radius;
        Seen seen;
        double sun[2], angle = 0;
        apparent_body_position(chart, 0, jd, sun);
        angular_separation(pos, sun, &angle);
        seen.sun_east = std::sin(angle);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int c = dc->get_pixel(x, y);
                if (colour_red(c) > 2 || colour_green(c) > 2 || colour_blue(c) > 2) continue;
                const double dx = x - saturn->screen_x, d = std::hypot(dx, y - saturn->screen_y);
                if (d > 1.03 * r && d < 2.3 * r) {
                    ++seen.shadow;
                    seen.shadow_x += dx;
                }
            }
        seen.shadow_x /= std::max(seen.shadow, 1);
        return seen;
    };
    const Seen quadrature = look(2453288.5);
    EXPECT_GT(quadrature.shadow, 40);
    EXPECT_GT(quadrature.sun_east, 0.9);
    EXPECT_GT(quadrature.shadow_x, 0.2 * body_state(6)->disc_radius);
    EXPECT_LT(look(2453383.5).shadow, 5);
}

// An irregular body from its shape model: an ellipsoid twice as long as it is wide, seen from
// its primary's centre (Charon from Pluto's), is lit by the normals of its own faces. Each
// pixel's light is checked against the ellipsoid's true normal where the line of sight meets
// it (pixels near the terminator and the limb left out).
TEST_F(TexturedDisc, AShapedBodyIsLitByItsOwnFaces) {
    constexpr int kBody = 31;
    const double axes[3] = {450.0, 900.0, 450.0};  // km along the body frame's x, y, z
    const int rows = 91, columns = 181;
    std::string file(22, '\0');
    const double smallest = 450.0, largest = 900.0;
    std::memcpy(&file[0], &smallest, 8);
    std::memcpy(&file[8], &largest, 8);
    file[16] = static_cast<char>(rows), file[17] = 0;
    file[18] = static_cast<char>(columns), file[19] = 0;
    file[20] = 0, file[21] = 0;  // for each latitude a run of longitudes
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double lat = (-90.0 + 2.0 * r) * kDegToRad, lon = 2.0 * c * kDegToRad;
            const double p[3] = {std::cos(lat) * std::cos(lon), -std::cos(lat) * std::sin(lon), std::sin(lat)};
            const double radius = 1 / std::sqrt(std::pow(p[0] / axes[0], 2) + std::pow(p[1] / axes[1], 2) + std::pow(p[2] / axes[2], 2));
            const int sample = static_cast<int>(std::lround((radius - smallest) / (largest - smallest) * 65535));
            file += static_cast<char>(sample & 0xFF);
            file += static_cast<char>(sample >> 8);
        }
    std::ofstream(folder / "plane31.sha", std::ios::binary) << file;
    release_planet_shape_cache();

    chart->observer_body = 9;
    const double jd = 2460000.5;
    draw_body(kBody, jd, 8.0, Qt::black);
    const Projection& p = chart->projection;
    const BodyState* b = body_state(kBody);
    ASSERT_TRUE(b->drawn);
    ASSERT_GT(b->disc_radius, 30);

    // The ellipsoid in the body frame, as the disc is drawn (light-time corrected orientation).
    double m[3][3];
    body_orientation_matrix(kBody, map_orientation_system(kBody), b->computed_jd - b->distance * kLightTimeAuDays, m);
    const double km = 1.0 / kAuKm;
    double from_centre[3];
    for (int k = 0; k < 3; ++k) from_centre[k] = -b->observer_vector[k] / km;  // observer - centre, km
    double o[3], s[3], minus_centre[3] = {-b->position[0], -b->position[1], -b->position[2]};
    rotate_by_matrix(m, from_centre, o);
    rotate_by_matrix(m, minus_centre, s);
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& c : s) c /= sl;
    int checked = 0, agree = 0;
    for (int y = 0; y < H; y += 2)
        for (int x = 0; x < W; x += 2) {
            const double plane[2] = {static_cast<double>(x), static_cast<double>(H - y)};
            double sky[2];
            if (unproject_point(&p, sky, plane) != 0) continue;
            double u[3], d[3];
            unit_vector_from_angles(-sky[0], sky[1], u);
            rotate_by_matrix(m, u, d);
            double qa = 0, qb = 0, qc = -1;
            for (int k = 0; k < 3; ++k) {
                qa += d[k] * d[k] / (axes[k] * axes[k]);
                qb += 2 * o[k] * d[k] / (axes[k] * axes[k]);
                qc += o[k] * o[k] / (axes[k] * axes[k]);
            }
            const double disc = qb * qb - 4 * qa * qc;
            if (disc <= 0) continue;
            const double t = (-qb - std::sqrt(disc)) / (2 * qa);
            double n[3], nl = 0, along = 0, towards = 0;
            for (int k = 0; k < 3; ++k) {
                const double hit = o[k] + t * d[k];
                n[k] = hit / (axes[k] * axes[k]);
                nl += n[k] * n[k];
            }
            nl = std::sqrt(nl);
            for (int k = 0; k < 3; ++k) {
                along += n[k] / nl * s[k];
                towards -= n[k] / nl * d[k];
            }
            if (std::fabs(along) < 0.15 || towards < 0.2) continue;
            ++checked;
            const bool lit = (dc->get_pixel(x, y) & 0xFFFFFF) != 0;
            if (lit == (along > 0)) ++agree;
        }
    ASSERT_GT(checked, 200);
    EXPECT_GT(agree, checked * 97 / 100) << agree << " of " << checked;
    std::remove((folder / "plane31.sha").c_str());
    release_planet_shape_cache();
}

}  // namespace
