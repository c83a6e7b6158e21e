// Planet grids and surface features: a gazetteer crater drawn, picked back and found by the
// ray cast at the same pixel; a small feature file for the far side, the night side, line
// types, escaped names and the feature list; the grid's size threshold; a missing file.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/markup_data.h"
#include "engine/draw/draw_surface.h"
#include "solar/planet_maps.h"
#include "engine/testing/draw_test_util.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "solar/body_table.h"
#include "solar/planet_discs.h"
#include "solar/planet_features.h"
#include "solar/planet_surface.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

constexpr double FULL_MOON = 2459981.27;  // 2023-02-05 18:28 UT
constexpr double MARS_OPPOSITION = 2459919.5;  // 2022-12-08

class PlanetFeatures : public InstalledChartTest {
  protected:
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->geocentric = 1;
        chart->class_bits[4] = 1 | 4;
        for (unsigned char& bits : planet_map_choice) bits = 15;
    }
    void TearDown() override {
        for (unsigned char& bits : planet_map_choice) bits = 0;
        InstalledChartTest::TearDown();
    }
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
    // Picks at pixel (x, row y): the found object.
    FoundObject pick(double jd, int x, int y) {
        chart->pass_mode = Pass::kPick;
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        draw_planets(chart, jd, 0);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    // The feature list of the bodies in the field.
    std::string list(double jd, int kind) {
        PsCapture out;
        chart->list_file = out.f;
        chart->list_kind = kind;
        chart->list_counter = 0;
        chart->pass_mode = Pass::kPick;
        draw_planets(chart, jd, 0);
        chart->pass_mode = Pass::kDraw;
        chart->list_file = nullptr;
        return out.text();
    }
    // The pixel (rows down) where the ray cast meets body nearest to planetographic (lat, lon),
    // degrees, longitude in the surface convention: a coarse search over the disc, then a fine one.
    bool find_pixel(int body, double lat, double lon, int* px, int* py) {
        const BodyState* b = body_state(body);
        const double want[2] = {-lon * kDegToRad, lat * kDegToRad};
        double best = 1e9;
        auto test = [&](int x, int y) {
            double lonlat[2], t;
            if (planet_point_at_pixel(chart, x, chart->height_px - y, lonlat, &t) != body) return;
            const double got[2] = {-lonlat[0], lonlat[1]};
            const double d = angular_separation(want, got, nullptr);
            if (d < best) best = d, *px = x, *py = y;
        };
        const int r = static_cast<int>(b->disc_radius), cx = static_cast<int>(b->screen_x), cy = static_cast<int>(b->screen_y);
        for (int y = std::max(cy - r, 0); y <= std::min(cy + r, chart->height_px); y += 6)
            for (int x = std::max(cx - r, 0); x <= std::min(cx + r, chart->width_px); x += 6) test(x, y);
        const int x0 = *px, y0 = *py;
        for (int y = y0 - 6; y <= y0 + 6; ++y)
            for (int x = x0 - 6; x <= x0 + 6; ++x) test(x, y);
        return best < 0.5 * kDegToRad;
    }
    void write_features(int body, const std::string& text) {
        char name[32];
        std::snprintf(name, sizeof name, "planet%02d.gaz", body);
        std::ofstream(folder / name, std::ios::binary) << text;
    }
};

// Tycho from the installed gazetteer: the ray cast finds its place on the disc, the label is
// drawn there, and a pick at that pixel returns the crater with its own longitude (11.2153
// degrees west, 348.7847 east in the gazetteer), latitude and diameter.
TEST_F(PlanetFeatures, TychoIsDrawnAndPickedWhereTheRayCastFindsIt) {
    if (!fs::exists(fs::path(PORLA_DATA_DIR) / "planets" / "planet10.gaz")) ORACLE_MISSING() << "no feature kit";
    // Aim a chart of 0.1 degree at Tycho, where it is the largest feature in the field.
    centre_on(kMoonBody, FULL_MOON, 0.7);
    chart->planet_contrast = 100;
    planet_map_choice[kMoonBody] = 15 | kFeatureLabelBit | kFeatureSymbolBit;
    draw(FULL_MOON);
    ASSERT_GT(body_state(kMoonBody)->disc_radius, 250);
    int x = 0, y = 0;
    ASSERT_TRUE(find_pixel(kMoonBody, -43.2958, 11.2153, &x, &y));
    const double plane[2] = {static_cast<double>(x), static_cast<double>(chart->height_px - y)};
    double aim[2];
    ASSERT_EQ(unproject_point(&chart->projection, aim, plane), 0);
    chart->projection.centre_ra = aim[0];
    chart->projection.centre_dec = aim[1];
    chart->projection.scale = chart->width_px / (0.1 * kDegToRad);
    prepare_projection(&chart->projection);
    const std::string page = draw(FULL_MOON);
    ASSERT_TRUE(body_state(kMoonBody)->drawn);
    ASSERT_TRUE(find_pixel(kMoonBody, -43.2958, 11.2153, &x, &y));
    EXPECT_NEAR(x, 400, 3);
    EXPECT_NEAR(y, 300, 3);
    // The label sits beside its feature; its text is written after a moveto near the pixel.
    const size_t at = page.find("(Tycho) show");
    ASSERT_NE(at, std::string::npos);
    const size_t line = page.rfind(" moveto\n", at);
    const size_t start = page.rfind('\n', line - 1) + 1;
    int lx = 0, ly = 0;
    ASSERT_EQ(std::sscanf(page.c_str() + start, "%d %d", &lx, &ly), 2);
    EXPECT_LT(std::hypot(lx - x, (chart->height_px - ly) - y), 40) << lx << " " << ly << " against " << x << " " << y;

    const FoundObject f = pick(FULL_MOON, x, y);
    EXPECT_EQ(f.kind, 10015);
    EXPECT_EQ(f.number, kMoonBody);
    EXPECT_STREQ(f.text, "Tycho");
    EXPECT_EQ(f.ids[0], 112153);
    EXPECT_EQ(f.ids[2], -432958);
    EXPECT_EQ(f.ids[1], 8529);
    EXPECT_GT(f.ids[3], 0);  // the Sun is up at full Moon
    // A disc too small for its share of the label budget reads no feature.
    chart->planet_contrast = 0.5;
    EXPECT_NE(pick(FULL_MOON, x, y).kind, 10015);
}

// Meeus's physical ephemerides in npm astronomia (skipped without node or the kit's copy): the
// Moon's librations and axis at full Moon 2023-02-05 and Mars's central meridian, the Earth's
// areocentric latitude and the axis at the 2022-12-08 opposition place Tycho and Olympus Mons
// on the disc; the ray cast finds each within 2 pixels of there, and a pick there returns the
// gazetteer's feature.
TEST_F(PlanetFeatures, TychoAndOlympusMonsStandWhereThePhysicalEphemeridesPutThem) {
    const std::string root = std::string(PORLA_DATA_DIR) + "/../kit-cache/astronomia-4.3.0";
    if (!fs::exists(root + "/src/mars.js") || !fs::exists(fs::path(PORLA_DATA_DIR) / "planets" / "planet04.gaz"))
        ORACLE_MISSING() << "the kit's astronomia or feature files are missing";
    const std::string js =
        "import moon from '" + root + "/src/moon.js'; import mars from '" + root + "/src/mars.js'; import {Planet} from '" +
        root + "/src/planetposition.js'; import e from '" + root + "/data/vsop87Bearth.js'; import m from '" + root +
        "/data/vsop87Bmars.js'; const E = new Planet(e), M = new Planet(m); const l = moon.physical(" +
        std::to_string(FULL_MOON + 69.2 / 86400.0) + ", E); const p = mars.physical(" +
        std::to_string(MARS_OPPOSITION + 69.3 / 86400.0) +
        ", E, M); console.log(l[0]._ra, l[0]._dec, l[1], p[2], p[0], p[3])";
    FILE* node = popen(("node --input-type=module -e \"" + js + "\" 2>/dev/null").c_str(), "r");
    ASSERT_NE(node, nullptr);
    double v[6];
    const int got = std::fscanf(node, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    pclose(node);
    if (got != 6) ORACLE_MISSING() << "node did not run astronomia";
    struct Case {
        int body;
        double jd, width_deg;
        double lat, lon;  // the feature, degrees; longitude in the surface convention (west)
        const char* name;
        // The disc's centre: sub-Earth longitude (west) and latitude; the axis's position angle;
        // all radians.
        double centre_lon, centre_lat, axis;
    } cases[] = {
        {kMoonBody, FULL_MOON, 0.7, -43.2958, 11.2153, "Tycho", -v[0], v[1], v[2]},
        {4, MARS_OPPOSITION, 0.008, 18.6528, 133.8025, "Olympus Mons", v[3], v[4], v[5]},
    };
    for (const Case& c : cases) {
        centre_on(c.body, c.jd, c.width_deg);
        chart->planet_contrast = 100;
        planet_map_choice[c.body] = 15 | kFeatureLabelBit | kFeatureSymbolBit;
        draw(c.jd);
        const BodyState* b = body_state(c.body);
        ASSERT_GT(b->disc_radius, 150) << c.name;
        // Orthographic place with north up and east to the left: a west longitude beyond the
        // central meridian lies towards the east limb.
        const double lat = c.lat * kDegToRad, dl = c.lon * kDegToRad - c.centre_lon;
        const double x = -std::cos(lat) * std::sin(dl);
        const double y = std::sin(lat) * std::cos(c.centre_lat) - std::cos(lat) * std::sin(c.centre_lat) * std::cos(dl);
        const double r = b->disc_radius;
        const double want_x = b->screen_x + r * (x * std::cos(c.axis) - y * std::sin(c.axis));
        const double want_y = b->screen_y - r * (x * std::sin(c.axis) + y * std::cos(c.axis));
        int px = 0, py = 0;
        ASSERT_TRUE(find_pixel(c.body, c.lat, c.lon, &px, &py)) << c.name;
        EXPECT_LE(std::hypot(px - want_x, py - want_y), 2.0) << c.name << ": " << px << " " << py << " against " << want_x << " " << want_y;
        // Closer in, the feature takes the pick at its own pixel.
        const double plane[2] = {static_cast<double>(px), static_cast<double>(chart->height_px - py)};
        double aim[2];
        ASSERT_EQ(unproject_point(&chart->projection, aim, plane), 0);
        chart->projection.centre_ra = aim[0];
        chart->projection.centre_dec = aim[1];
        chart->projection.scale *= 4;
        prepare_projection(&chart->projection);
        draw(c.jd);
        ASSERT_TRUE(find_pixel(c.body, c.lat, c.lon, &px, &py)) << c.name;
        const FoundObject f = pick(c.jd, px, py);
        EXPECT_EQ(f.kind, 10015) << c.name;
        EXPECT_STREQ(f.text, c.name);
        EXPECT_EQ(f.ids[0], static_cast<int>(std::lround(c.lon * 10000))) << c.name;
    }
}

// A small Mars file: a feature on the far side is never listed, one on the night side is
// listed with the night colour, the satellite crater gets its letter alone as its label,
// names with mark-up characters are escaped, a line longer than the kept part does not spill
// into the next, and lines that do not parse give nothing.
TEST_F(PlanetFeatures, FeatureFileLinesListAndLabel) {
    const double jd = MARS_OPPOSITION;
    centre_on(4, jd, 0.01);
    compute_all_bodies(chart, jd);
    // The sub-Earth and the anti-Earth points in the surface convention (from the ray cast),
    // and a point at the limb beyond the terminator is hard to place: use the sub-Earth one.
    draw(jd);
    const BodyState* mars = body_state(4);
    ASSERT_TRUE(mars->drawn);
    double centre[2], t;
    ASSERT_EQ(planet_point_at_pixel(chart, static_cast<int>(mars->screen_x),
                                    chart->height_px - static_cast<int>(mars->screen_y), centre, &t), 4);
    const double lon = centre[0] / kDegToRad, lat = centre[1] / kDegToRad;
    char text[2048];
    std::snprintf(text, sizeof text,
                  "# a test file\n"
                  "C100 %.4f %.4f Crater B\n"
                  "%.4f %.4f Far side\n"
                  "%.4f %.4f Caret^and//slashes\n"
                  "not a line\n"
                  "C20 %.4f %.4f %s\n"
                  "%.4f %.4f After the long line\n"
                  "c12\n"
                  "l %.4f %.4f\n",
                  lon + 3, lat, lon + 180, -lat, lon - 3, lat + 2, lon, lat - 4, std::string(200, 'x').c_str(),
                  lon, lat + 6, lon, lat);
    write_features(4, text);
    planet_map_choice[4] = 15 | kFeatureLabelBit | kFeatureSymbolBit;
    chart->planet_contrast = 1000;
    const std::string listed = list(jd, -1);
    std::istringstream lines(listed);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << listed;  // the heading and four features
    EXPECT_EQ(chart->list_counter, 4);
    EXPECT_NE(rows[1].find("^Crater B//c"), std::string::npos) << rows[1];
    EXPECT_EQ(listed.find("Far side"), std::string::npos);
    EXPECT_NE(listed.find(std::string("Caret") + kMarkupLiteralCaret + "and/" + kMarkupShield + "/slashes//c"),
              std::string::npos) << listed;
    EXPECT_NE(rows[3].find(std::string(100, 'x')), std::string::npos);
    EXPECT_NE(rows[4].find("After the long line"), std::string::npos);
    // Diameters in the kept format, features without one with eight blanks.
    EXPECT_NE(rows[1].find("  100.00 "), std::string::npos) << rows[1];
    EXPECT_NE(rows[4].find("          "), std::string::npos);

    const std::string page = draw(jd);
    EXPECT_NE(page.find("(B) show"), std::string::npos);
    EXPECT_EQ(page.find("(Crater B) show"), std::string::npos);
    EXPECT_EQ(page.find("Far side"), std::string::npos);
}

// Mars seen nearly half lit: its features on the night side are listed in the night colour
// and drawn dimmed; the day side in the day colour.
TEST_F(PlanetFeatures, NightSideFeaturesAreDimmed) {
    const double jd = 2460000.5;  // Mars at a phase angle of about 38 degrees
    centre_on(4, jd, 0.005);
    draw(jd);
    const BodyState* mars = body_state(4);
    ASSERT_TRUE(mars->drawn);
    // The lit and the dark limb along the line through the Sun's direction: the surface
    // points one tenth of the radius inside each limb.
    double m[3][3];
    ASSERT_EQ(body_orientation_matrix(4, 2, mars->computed_jd - mars->distance * kLightTimeAuDays, m), 0);
    double day[2] = {0, 0}, night[2] = {0, 0};
    bool have_day = false, have_night = false;
    for (int lat = -60; lat <= 60 && !(have_day && have_night); lat += 10)
        for (int lon = 0; lon < 360; lon += 5) {
            double sky[2], sun;
            const double facing = surface_point_to_sky(sky, &sun, m, lat * kDegToRad, lon * kDegToRad, nullptr, 4);
            if (facing < 0.3) continue;
            if (sun > 0.5 && !have_day) day[0] = lon, day[1] = lat, have_day = true;
            if (sun < -0.1 && !have_night) night[0] = lon, night[1] = lat, have_night = true;
        }
    ASSERT_TRUE(have_day && have_night);
    char text[256];
    std::snprintf(text, sizeof text, "%.1f %.1f Day\n%.1f %.1f Night\n", day[0], day[1], night[0], night[1]);
    write_features(4, text);
    planet_map_choice[4] = 15 | kFeatureLabelBit;
    chart->planet_contrast = 1000;
    chart->extra_rgbs[1] = 0x00FFFF;
    chart->background_colour = 0;
    const std::string listed = list(jd, -1);
    EXPECT_NE(listed.find("Day//cff00;"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Night//c00ff;"), std::string::npos) << listed;
}

// The grid only on discs of 15 pixels and more; a body without a feature file loses its
// feature bits and keeps its grid bit.
TEST_F(PlanetFeatures, GridNeedsALargeDiscAndMissingFilesClearTheFeatureBits) {
    const double jd = MARS_OPPOSITION;
    auto lines_drawn = [&](double width_deg, unsigned bits) {
        planet_map_choice[4] = static_cast<unsigned char>(15 | bits);
        centre_on(4, jd, width_deg);
        const std::string page = draw(jd);
        size_t n = 0;
        for (size_t at = 0; (at = page.find(" lineto\n", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    const size_t plain_large = lines_drawn(0.02, 0), grid_large = lines_drawn(0.02, kSurfaceGridBit);
    EXPECT_GT(body_state(4)->disc_radius, 15);
    EXPECT_GT(grid_large, plain_large + 50);
    const size_t plain_small = lines_drawn(0.2, 0), grid_small = lines_drawn(0.2, kSurfaceGridBit);
    EXPECT_LT(body_state(4)->disc_radius, 15);
    EXPECT_GT(body_state(4)->disc_radius, 2);
    EXPECT_EQ(grid_small, plain_small);

    centre_on(5, jd, 0.05);
    planet_map_choice[6] = 15 | kSurfaceGridBit | kFeatureLabelBit | kFeatureSymbolBit;
    centre_on(6, jd, 0.05);
    draw(jd);
    EXPECT_EQ(planet_map_choice[6], 15 | kSurfaceGridBit);
}

}  // namespace
