// The horizon layer: the ground fill below a flat horizon (checked pixel by pixel on a
// recording device), the marks language on small insert files, the hidden-position test, the
// marks files of an observer body, the feature switches, and the daylight sky's triangles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/core/data_files.h"
#include "engine/core/config.h"
#include "layers/daylight.h"
#include "engine/draw/draw_surface.h"
#include "engine/chart/frames.h"
#include "layers/grids.h"
#include "engine/core/heap.h"
#include "layers/horizon.h"
#include "layers/marks.h"
#include "layers/sky_brightness_inputs.h"
#include "engine/chart/projection.h"
#include "engine/testing/draw_test_util.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "platform/testing/settled_file.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr int W = 240, H = 160;

// The polygons a recording device was asked to fill.
std::vector<std::vector<std::pair<int, int>>> polygons(const RecordingDc& dc) {
    std::vector<std::vector<std::pair<int, int>>> out;
    for (size_t i = 0; i < dc.calls.size(); ++i) {
        int n = 0;
        if (std::sscanf(dc.calls[i].c_str(), "polygon %d", &n) != 1) continue;
        std::vector<std::pair<int, int>> poly;
        for (int k = 0; k < n && i + 1 + k < dc.calls.size(); ++k) {
            int x, y;
            std::sscanf(dc.calls[i + 1 + k].c_str(), "%d,%d", &x, &y);
            poly.push_back({x, y});
        }
        out.push_back(poly);
        i += n;
    }
    return out;
}

bool inside(const std::vector<std::pair<int, int>>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = poly[i].first, yi = poly[i].second, xj = poly[j].first,
                     yj = poly[j].second;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

bool covered(const RecordingDc& dc, double x, double y) {
    for (const auto& p : polygons(dc))
        if (inside(p, x, y)) return true;
    return false;
}

// A chart whose projection has no frame in front of it, so the "horizon frame" of the
// routines is the chart's own: a flat horizon at latitude 0 across the middle row.
class HorizonTest : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart{new ChartState{}};
    DrawSurface surface{};
    RecordingDc dc;

    void SetUp() override {
        WorkFolderTest::SetUp();
        reset_user_horizon_cache();
        init_surface(surface, W, H);
        surface.colour_count = 256;
        dc.w = W;
        dc.h = H;
        surface.dc = &dc;
        chart->surface = &surface;
        chart->width_px = W;
        chart->height_px = H;
        chart->observer_body = 3;
        chart->horizon_colour = 0x004000;
        chart->chart_jd = 2451545.0;
        chart->site_latitude = 45 * kDegToRad;
        chart->temperature = 10;
        chart->pressure = 0; // no refraction: the visible horizon stands at altitude 0
        look_at(0, 0, 2.0);
    }
    void TearDown() override {
        reset_user_horizon_cache();
        WorkFolderTest::TearDown();
    }
    // Stereographic view centred on (lon, lat) degrees, `scale` pixels per degree.
    void look_at(double lon, double lat, double scale) {
        Projection& p = chart->projection;
        p = Projection{};
        p.type = kProjStereographic;
        p.centre_ra = lon * kDegToRad;
        p.centre_dec = lat * kDegToRad;
        p.scale = scale / kDegToRad;
        p.view_x1 = W;
        p.view_y1 = H;
        p.centre_x = W / 2.0;
        p.centre_y = H / 2.0;
        prepare_projection(&p);
    }
    int col_of(double lon, double lat) {
        const double pos[2] = {lon * kDegToRad, lat * kDegToRad};
        int x, y;
        sky_to_pixel(chart.get(), pos, &x, &y);
        return x;
    }
    int row_of(double lon, double lat) {
        const double pos[2] = {lon * kDegToRad, lat * kDegToRad};
        int x, y;
        sky_to_pixel(chart.get(), pos, &x, &y);
        return y;
    }
};

TEST_F(HorizonTest, GroundFillCoversThePixelsBelowAFlatHorizonOnly) {
    ASSERT_NEAR(horizon_altitude(chart.get()), 0.0, 1e-12);
    draw_ground_fill(chart.get(), 0x004000);
    ASSERT_FALSE(polygons(dc).empty());
    const int horizon_row = row_of(0, 0);
    ASSERT_EQ(horizon_row, H / 2);
    for (int y = 2; y < H; y += 6)
        for (int x = 2; x < W; x += 7) {
            if (std::abs(y - horizon_row) <= 2)
                continue; // the edge itself is the polygons' business
            // The horizon of a stereographic view is a great circle: straight through the centre.
            EXPECT_EQ(covered(dc, x + 0.5, y + 0.5), y > horizon_row) << x << "," << y;
        }
    // Nothing drawn when the view lies wholly above the horizon, or outside a drawing pass.
    dc.calls.clear();
    look_at(0, 60, 2.0);
    draw_ground_fill(chart.get(), 0x004000);
    EXPECT_TRUE(polygons(dc).empty());
    look_at(0, 0, 2.0);
    chart->pass_mode = Pass::kPick;
    draw_ground_fill(chart.get(), 0x004000);
    EXPECT_TRUE(polygons(dc).empty());
}

TEST_F(HorizonTest, GroundFollowsTheVisibleHorizonAltitude) {
    write_file("text/porla.dat", "USER_HORIZON=10\n");
    release_config_store();
    reset_user_horizon_cache();
    ASSERT_NEAR(horizon_altitude(chart.get()), 10 * kDegToRad, 1e-12);
    draw_ground_fill(chart.get(), 0x004000);
    const int row10 = row_of(0, 10);
    EXPECT_TRUE(covered(dc, W / 2.0, row10 + 3.5));
    EXPECT_FALSE(covered(dc, W / 2.0, row10 - 3.5));
}

TEST_F(HorizonTest, MarksShapesDrawInTheirColoursAndPens) {
    // A filled square in the line's own colour (red 63 -> 252), a disc with palette pen 3, a
    // polyline, and a shaded triangle.
    const char* text = "f4 0 63 0 0\n"
                       "-5 -5\n5 -5\n5 5\n-5 5\n"
                       "c3  1 2 3\n"
                       "20 0 2\n"
                       "l2 1\n"
                       "-20 10\n-10 10\n"
                       "t3 0\n"
                       "-20 -10 ff\n-10 -10 ff00\n-15 -5 ff0000\n"
                       "e\n"
                       "f4 0 0 63 0\n" // after the end: never read
                       "0 0\n1 0\n1 1\n0 1\n";
    EXPECT_EQ(run_marks_text(chart.get(), text, nullptr, 0, 0, 1), 0);
    const auto polys = polygons(dc);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_TRUE(inside(polys[0], W / 2.0, H / 2.0));
    // The fill's brush is the line's colour: the last polygon was drawn with red 252.
    bool disc = false;
    for (const auto& l : dc.lines)
        if (l.y0 == row_of(20, 0) && l.pen.rgb == colour_rgb(palette_colour(3))) disc = true;
    EXPECT_TRUE(disc) << "the disc's middle row in palette colour 3";
    bool polyline = false;
    for (const auto& l : dc.lines)
        if (l.y0 == row_of(-20, 10) && l.y1 == row_of(-10, 10) &&
            l.pen.rgb == colour_rgb(palette_colour(1)))
            polyline = true;
    EXPECT_TRUE(polyline);
    EXPECT_FALSE(dc.rows.empty()) << "the shaded triangle's rows";
}

TEST_F(HorizonTest, HorizonProfileDrawsOneStripPerPairAfterTheFirst) {
    const char* text = "h   0 40 0\n-30 5\n-10 8\n10 3\n30 6\nhend\nf3 0 0 0 0\n";
    run_marks_text(chart.get(), text, nullptr, 0, 0, 1);
    // Three strips, plus nothing for the unfinished polygon after "hend" (it has no points).
    const auto polys = polygons(dc);
    ASSERT_EQ(polys.size(), 3u);
    // The first strip stands between azimuths -30 and -10, from the horizon up to the profile.
    EXPECT_TRUE(covered(dc, col_of(-20, 2) + 0.5, row_of(-20, 2) + 0.5));
    EXPECT_FALSE(covered(dc, col_of(-20, 9) + 0.5, row_of(-20, 9) + 0.5));
    EXPECT_FALSE(covered(dc, W / 2.0, row_of(0, -2) + 0.5)) << "nothing below the visible horizon";
}

TEST_F(HorizonTest, InsertsAreShiftedScaledAndBoundedInDepth) {
    const char* inserts = "otree\n"
                          "f3 0 0 40 0\n0 0\n2 0\n1 4\n"
                          "e\n"
                          "oloop\n"
                          "f3 0 0 40 0\n0 0\n1 0\n0 1\n"
                          "iloop 1 0 1\n";
    run_marks_text(chart.get(), "itree 10 0 2\n", inserts, 0, 0, 1);
    auto polys = polygons(dc);
    ASSERT_EQ(polys.size(), 1u);
    // The tree's apex (1, 4) becomes (10 + 2, 8) degrees.
    const double apex[2] = {12 * kDegToRad, 8 * kDegToRad};
    int ax, ay;
    sky_to_pixel(chart.get(), apex, &ax, &ay);
    bool found = false;
    for (const auto& pt : polys[0])
        found = found || (std::abs(pt.first - ax) <= 1 && std::abs(pt.second - ay) <= 1);
    EXPECT_TRUE(found);
    // A text that inserts itself stops at the fixed depth instead of running for ever.
    dc.calls.clear();
    run_marks_text(chart.get(), "iloop 0 0 1\n", inserts, 0, 0, 1);
    EXPECT_EQ(polygons(dc).size(), static_cast<size_t>(kMarksInsertDepth));
    // An unknown insert draws nothing.
    dc.calls.clear();
    run_marks_text(chart.get(), "ibush 0 0 1\n", inserts, 0, 0, 1);
    EXPECT_TRUE(polygons(dc).empty());
}

TEST_F(HorizonTest, RangeOutsideTheViewEndsTheText) {
    const char* text = "r 100 120 0 10\nf3 0 0 40 0\n0 0\n2 0\n1 4\n";
    run_marks_text(chart.get(), text, nullptr, 0, 0, 1);
    EXPECT_TRUE(polygons(dc).empty());
    dc.calls.clear();
    const char* seen = "r -5 5 0 10\nf3 0 0 40 0\n0 0\n2 0\n1 4\n";
    run_marks_text(chart.get(), seen, nullptr, 0, 0, 1);
    EXPECT_EQ(polygons(dc).size(), 1u);
}

TEST_F(HorizonTest, PickPassFindsTheCentreInsidePolygonsAndDiscs) {
    chart->pass_mode = Pass::kPick;
    // A twelve-corner polygon (more than the ten points kept on the stack) around the centre.
    std::string ring = "f12 0 0 0 40\n";
    for (int k = 0; k < 12; ++k)
        ring += std::to_string(6 * std::cos(k * kPi / 6)) + " " +
                std::to_string(6 * std::sin(k * kPi / 6)) + "\n";
    const struct {
        double lon, lat;
        int expected;
    } cases[] = {{0, 0, 1},  {3, 2, 1},      {8, 0, 0}, {0, -7, 0},
                 {20, 0, 1}, {22.5, 0.5, 1}, {24, 0, 0}};
    const std::string text = ring + "c3  0 0 0\n20 0 3\n";
    for (const auto& c : cases) {
        look_at(c.lon, c.lat, 2.0);
        EXPECT_EQ(run_marks_text(chart.get(), text.c_str(), nullptr, 0, 0, 1), c.expected)
            << c.lon << " " << c.lat;
    }
    EXPECT_TRUE(dc.calls.empty()) << "a pick pass draws nothing";
    // The pick counts crossings on the centre's side of the seam.
    look_at(360, 0, 2.0);
    EXPECT_EQ(run_marks_text(chart.get(), text.c_str(), nullptr, 0, 0, 1), 1);
}

TEST_F(HorizonTest, MalformedMarksTextsDrawWhatTheyCanAndNeverOverrun) {
    const std::string long_line(300, '7');
    const char* texts[] = {
        "f-3 0 1 1 1\n0 0\n",        // negative count
        "f999999999 0 1 1 1\n0 0\n", // absurd count
        "f12 0 1 1 1\n0 0\n1 1\n",   // points missing at the end
        "c\n",                       // no point line
        "t3 0\n0 0 zz\n1 1\n",       // bad corner colours
        "\tf3 0\n\x01\x02\n",        // control characters
        "h\n0 0\n5\n10 10\n",        // profile without "hend"
        "i\n",
        "ix 1 2\n",
        "r 1 2\n", // short insert and range lines
        "",
    };
    const long blocks = heap_live_blocks();
    for (int pass = 0; pass < 2; ++pass) {
        chart->pass_mode = pass ? Pass::kPick : Pass::kDraw;
        for (const char* t : texts)
            EXPECT_EQ(run_marks_text(chart.get(), t, "ox\nix 0 0 1\n", 0, 0, 1), 0) << t;
        const std::string overlong = "f3 0 " + long_line + "\n0 0\n1 0\n0 1\n";
        EXPECT_EQ(run_marks_text(chart.get(), overlong.c_str(), nullptr, 0, 0, 1), 0);
        EXPECT_EQ(run_marks_text(chart.get(), nullptr, nullptr, 0, 0, 1), 0);
    }
    EXPECT_EQ(heap_live_blocks(), blocks) << "every point buffer is freed";
}

TEST_F(HorizonTest, PointInPolygonCountsCrossingsWestOfTheCentre) {
    Projection p{};
    p.centre_ra = 0;
    p.centre_dec = 0;
    const double a[2] = {-1, -1}, b[2] = {-1, 1}, c[2] = {1, -1}, d[2] = {1, 1}, e[2] = {-1, 0.5};
    EXPECT_EQ(point_in_polygon(b, a, &p), 1); // crosses at -1
    EXPECT_EQ(point_in_polygon(d, c, &p), 0); // crosses east of the centre
    EXPECT_EQ(point_in_polygon(b, e, &p), 0); // does not reach the centre's parallel
}

class HorizonFilesTest : public HorizonTest {};

TEST_F(HorizonFilesTest, FilesOfTheObserverBody) {
    write_file("text/horizon.dat", "shared horizon\n");
    write_file("text/objects.dat", "shared objects\n");
    write_file("text/horizo05.dat", "jupiter horizon\n");
    write_file("text/object05.dat", "jupiter objects\n");
    write_file("mine.txt", "my horizon\n");
    char *h = nullptr, *o = nullptr;
    auto check = [&](int body, const char* horizon, const char* objects) {
        horizon_file_names(body, &h, &o);
        EXPECT_STREQ(h ? h : "", horizon) << body;
        EXPECT_STREQ(o ? o : "", objects) << body;
        if (h) TRACKED_FREE(h);
        if (o) TRACKED_FREE(o);
    };
    check(3, "shared horizon\n", "shared objects\n");
    check(5, "jupiter horizon\n", "jupiter objects\n");
    check(4, "shared horizon\n", "shared objects\n");
    write_file("text/porla.dat", "HORIZON_3=mine.txt\nHORIZON_4=missing.txt\n");
    release_config_store();
    check(3, "my horizon\n", "shared objects\n");
    check(4, "shared horizon\n", "shared objects\n");
}

// The files are read once and kept while they stay as they were: a horizon rewritten in place
// with the same size is what the next look-up gives. (The working folder's copies are the
// files read: the local-copy rule makes them from the data path's files once.)
TEST_F(HorizonFilesTest, AFileRewrittenWithTheSameSizeIsReadAgain) {
    write_file("horizon.dat", "first horizon\n");
    write_file("objects.dat", "first objects\n");
    wait_until_settled(folder / "horizon.dat");
    wait_until_settled(folder / "objects.dat");
    auto texts = [&] {
        char *h = nullptr, *o = nullptr;
        horizon_file_names(3, &h, &o);
        std::string both = std::string(h ? h : "") + "|" + (o ? o : "");
        if (h) TRACKED_FREE(h);
        if (o) TRACKED_FREE(o);
        return both;
    };
    ASSERT_EQ(texts(), "first horizon\n|first objects\n");
    ASSERT_EQ(texts(), "first horizon\n|first objects\n");
    write_file("horizon.dat", "other horizon\n");
    EXPECT_EQ(texts(), "other horizon\n|first objects\n");
    write_file("objects.dat", "other objects\n");
    EXPECT_EQ(texts(), "other horizon\n|other objects\n");
    std::filesystem::remove(folder / "horizon.dat");
    EXPECT_EQ(texts(), "|other objects\n");
}

TEST_F(HorizonFilesTest, HitTestAndHorizonLayerOnARealHorizonFrame) {
    // A wall from azimuth -20 to 20 up to 15 degrees, in the horizon frame of the site.
    write_file("text/horizon.dat", "f4 0 20 20 20\n-20 -1\n20 -1\n20 15\n-20 15\n");
    chart->grids[6].system = 2;
    EXPECT_EQ(horizon_hit_test(chart.get(), std::array<double, 2>{0, 10 * kDegToRad}.data()), 1);
    EXPECT_EQ(horizon_hit_test(chart.get(), std::array<double, 2>{0, 20 * kDegToRad}.data()), 0);
    EXPECT_EQ(horizon_hit_test(chart.get(), std::array<double, 2>{40 * kDegToRad, 10 * kDegToRad}.data()), 0);
    EXPECT_EQ(chart->pass_mode, Pass::kDraw);
    EXPECT_EQ(chart->projection.centre_dec, 0.0) << "the projection is given back";
    // Asked during another pass (the legend asks while it lists), the pass is given back too.
    // (any value of the word, the unnamed ones too)
    for (int n : {1, 2, 3}) {
        const Pass pass = static_cast<Pass>(n);
        chart->pass_mode = pass;
        EXPECT_EQ(horizon_hit_test(chart.get(), std::array<double, 2>{0, 10 * kDegToRad}.data()), 1);
        EXPECT_EQ(chart->pass_mode, pass);
    }
    chart->pass_mode = Pass::kDraw;

    // The layer: centred on the equatorial place of horizon (0, -30), the whole view is ground.
    const double below[2] = {0, -30 * kDegToRad};
    double eq[2];
    convert_frame(chart.get(), eq, below, -2);
    look_at(eq[0] / kDegToRad, eq[1] / kDegToRad, 4.0);
    chart->horizon_bits = 1;
    EXPECT_EQ(draw_horizon(chart.get(), 1), 0);
    EXPECT_TRUE(covered(dc, W / 2.0, H / 2.0));
    EXPECT_EQ(chart->projection.frame_matrix, nullptr);
    // ... and at the horizon's zenith nothing is.
    dc.calls.clear();
    const double up[2] = {0, 80 * kDegToRad};
    convert_frame(chart.get(), eq, up, -2);
    look_at(eq[0] / kDegToRad, eq[1] / kDegToRad, 4.0);
    draw_horizon(chart.get(), 1);
    EXPECT_TRUE(polygons(dc).empty());
    // Not for a geocentric chart, an Earth map or a pick pass.
    look_at(0, 0, 4.0);
    for (int k = 0; k < 3; ++k) {
        dc.calls.clear();
        chart->geocentric = k == 0;
        chart->earth_map = k == 1;
        chart->pass_mode = k == 2 ? Pass::kPick : Pass::kDraw;
        convert_frame(chart.get(), eq, below, -2);
        look_at(eq[0] / kDegToRad, eq[1] / kDegToRad, 4.0);
        draw_horizon(chart.get(), 1);
        EXPECT_TRUE(polygons(dc).empty()) << k;
    }
}

// The installed start-up chart keeps its horizon grid in the horizon frame, so the ground it
// fills lies below the horizon, not south of the celestial equator.
TEST_F(HorizonFilesTest, InstalledSettingsFillTheGroundBelowTheHorizon) {
    ASSERT_EQ(read_chart_settings(chart.get(), PORLA_DATA_DIR "/startup.mar"), 0);
    chart->chart_jd = 2461393.35;  // 2026-12-18 20:24 UT
    chart->pressure = 0;
    chart->horizon_bits = 1;
    // Looking south and north, 30 degrees below and above the horizon.
    for (double azimuth : {0.0, 180.0}) {
        for (double altitude : {-30.0, 30.0}) {
            const double horizon[2] = {azimuth * kDegToRad, altitude * kDegToRad};
            double eq[2];
            convert_frame(chart.get(), eq, horizon, -2);
            look_at(eq[0] / kDegToRad, eq[1] / kDegToRad, 4.0);
            dc.calls.clear();
            draw_horizon(chart.get(), 1);
            EXPECT_EQ(covered(dc, W / 2.0, H / 2.0), altitude < 0) << azimuth << " " << altitude;
        }
    }
    TRACKED_FREE(chart->tle_file_name);  // the settings' element file name
    chart->tle_file_name = nullptr;
}

TEST_F(HorizonTest, FeatureSwitches) {
    EXPECT_EQ(marks_feature_enabled(chart.get(), 12), -1);
    EXPECT_EQ(marks_feature_enabled(chart.get(), -1), -1);
    for (int f = 0; f <= 11; ++f)
        EXPECT_EQ(marks_feature_enabled(chart.get(), f), 0) << f;
    chart->grids[4].kind = 2; // record 4 has no switch
    chart->grids[5].kind = 2; // feature 4
    chart->misc_bits = kMiscCentreMark | kMiscCcdFrames;
    chart->field_circle_diameters[0] = 0.5;
    chart->feature_bits = kFeatureCrossHair | kFeatureBorder;
    const int expected[12] = {0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1};
    for (int f = 0; f <= 11; ++f)
        EXPECT_EQ(marks_feature_enabled(chart.get(), f), expected[f]) << f;
}

// The daylight sky on the site of the fixture: the twenty starting triangles split at least
// twice, nothing below the horizon, and a zenith that darkens steadily through dusk.
// The daylight sky takes the Sun and the Moon from the body table: the engine is started
// over the installed data for it.
class DaylightTest : public HorizonTest {
  protected:
    int slot = -1;
    void SetUp() override {
        HorizonTest::SetUp();
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        set_data_roots("");
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart->grids[6].system = 2;
        surface.display_mode = 4;
        surface.colour_count = 256;
        surface.rgb_direct = 1;
    }
    void TearDown() override {
        if (slot >= 0) {
            api_free_chart(slot);
            api_shutdown();
        }
        unsetenv("PORLA8_DATA");
        HorizonTest::TearDown();
    }
    // Centres a wide view on the zenith of the site.
    void look_up(double scale) {
        const double up[2] = {0, 90 * kDegToRad};
        double eq[2];
        convert_frame(chart.get(), eq, up, -2);
        look_at(eq[0] / kDegToRad, eq[1] / kDegToRad, scale);
    }
    double sun_altitude() {
        double r[12], w[15];
        fill_sky_brightness_inputs(chart.get(), r, w);
        return 90 - r[1] / kDegToRad;
    }
};

TEST_F(DaylightTest, WholeSkyIsShadedInSplitTriangles) {
    chart->chart_jd = 2451545.0; // noon at Greenwich: the Sun some 22 degrees up
    ASSERT_GT(sun_altitude(), 15);
    look_up(0.6);
    EXPECT_EQ(draw_horizon(chart.get(), 0), 0);
    EXPECT_FALSE(dc.rows.empty());
    EXPECT_EQ(chart->projection.frame_matrix, nullptr);
    dc.rows.clear();
    double frame[3][3];
    chart->projection.frame_matrix = frame;
    int box[4];
    ASSERT_EQ(set_grid_frame(chart.get(), 6, box), 0);
    const int drawn = draw_daylight_sky(chart.get());
    // Fifteen triangles reach above the horizon; each is split into at least sixteen.
    EXPECT_GE(drawn, 15 * 16);
    // Daylight is blue: blue is the brightest channel in the middle of the sky.
    ASSERT_FALSE(dc.rows.empty());
    const auto& row = dc.rows[dc.rows.size() / 2];
    const int mid = row.count / 2;
    EXPECT_GT(row.rgb[3 * mid + 2], row.rgb[3 * mid]);
    chart->projection.frame_matrix = nullptr;

    // Not without the daylight display mode, nor for another body.
    dc.rows.clear();
    surface.display_mode = 5;
    draw_horizon(chart.get(), 0);
    EXPECT_TRUE(dc.rows.empty());
    chart->geocentric = 1;
    EXPECT_EQ(draw_daylight_sky(chart.get()), -1);
}

TEST_F(DaylightTest, TrianglesBelowTheHorizonAreNeverShaded) {
    chart->chart_jd = 2451545.0;
    look_up(0.6);
    ASSERT_GE(draw_daylight_sky(chart.get()), 0); // the model of this time and place
    dc.rows.clear();
    SkyVertex v[3] = {};
    v[0].lon = 0;
    v[0].lat = -0.2;
    v[1].lon = 0.5;
    v[1].lat = 0.0009;
    v[2].lon = -0.5;
    v[2].lat = -0.5;
    const SkyTriangle t{{&v[0], &v[1], &v[2]}};
    shade_daylight_sky(chart.get(), &t, 0);
    EXPECT_TRUE(dc.rows.empty());
    EXPECT_EQ(v[0].state, 0) << "not even evaluated";
}

TEST_F(DaylightTest, ZenithDarkensMonotonicallyThroughDusk) {
    surface.dc = nullptr; // colours only
    look_up(0.6);
    int previous = 1 << 30;
    bool saw_day = false, saw_night = false;
    for (double jd = 2451545.0; jd < 2451545.3; jd += 1.0 / 144) {
        chart->chart_jd = jd;
        const double h = sun_altitude();
        ASSERT_GE(draw_daylight_sky(chart.get()), 0);
        SkyVertex zenith{};
        zenith.lat = kPi / 2;
        subdivide_sky_triangle(chart.get(), &zenith);
        ASSERT_EQ(zenith.state, 3);
        const int sum =
            colour_red(zenith.colour) + colour_green(zenith.colour) + colour_blue(zenith.colour);
        if (h > 10) {
            EXPECT_GE(colour_blue(zenith.colour), 254) << h;
            saw_day = true;
        }
        if (h < 3) {
            EXPECT_LE(sum, previous) << "Sun at " << h;
        }
        if (h < -18) {
            EXPECT_LT(sum, 40) << h;
            saw_night = true;
        }
        previous = sum;
    }
    EXPECT_TRUE(saw_day);
    EXPECT_TRUE(saw_night);
}

} // namespace
