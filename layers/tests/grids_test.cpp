// Coordinate grids: full redraws of charts with grids in the equatorial, ecliptic, galactic
// and horizon frames, checked at pixels where known points of each frame fall; crosses and
// the pole cross, edge ticks and labels, the automatic step, the display switches, grid
// picking, the abort, and the refusal of steps below one unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/chart/frames.h"
#include "layers/grids.h"
#include "drive/redraw.h"
#include "engine/testing/draw_test_util.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/zoom.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr int W = 800, H = 600;
constexpr int kDegree = 100000; // units

// Squared distance from pixel (px, py) to the recorded segment.
double distance_to(const RecordingDc::Line& l, double px, double py) {
    const double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - l.x0) * dx + (py - l.y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double fx = l.x0 + t * dx - px, fy = l.y0 + t * dy - py;
    return std::sqrt(fx * fx + fy * fy);
}

class GridsTest : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    RecordingDc dc;

    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1); // the build's tree: the step texts
        write_file("startup.mar", std::string("998 created 2451545.0 702 [test]\n18 drive    ") +
                                      PORLA_DATA_DIR + "\n");
        // No overlays: the installed constellation lines would be drawn with the grids.
        write_file("overlays.nam", "0000" + std::string(47, ' ') + "!\n");
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0) << (boxes.empty() ? std::string() : boxes[0].text);
        chart = chart_at(slot);
        set_chart_size(chart, W, H);
        dc.w = W;
        dc.h = H;
        chart->surface->dc = &dc;
        draw_text(chart->surface, "", 0, 0, -2); // fonts and character height, as the API's redraw
        chart->catalogue_bits = kCatalogueLayersAfterShading;            // grids and nothing else of the catalogue layers
        chart->abort_callback = nullptr;
        chart->pass_mode = Pass::kDraw;
        chart->frame = 0;
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        chart->chart_jd = 2451545.0;
        chart->observer_body = 3; // on the Earth
        for (GridSpec& g : chart->grids)
            g = GridSpec{10 * kDegree, 10 * kDegree, 2000.0, 130.0, 'J', 0, 0, 0, 0xFF};
    }
    void TearDown() override {
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    // Centres the chart on true RA and dec in degrees at a zoom level.
    void look_at(double ra_deg, double dec_deg, double zoom) {
        set_zoom_level(chart, zoom, 0);
        chart->projection.centre_ra = -ra_deg * kDegToRad;
        chart->projection.centre_dec = dec_deg * kDegToRad;
    }
    void redraw() {
        dc.lines.clear();
        dc.calls.clear();
        redraw_chart(chart);
    }
    // The pixel of a J2000 position (true RA and dec in degrees) on the chart as drawn.
    void pixel_of(double ra_deg, double dec_deg, int* x, int* y) {
        const double pos[2] = {-ra_deg * kDegToRad, dec_deg * kDegToRad};
        ASSERT_EQ(sky_to_pixel(chart, pos, x, y), 0);
    }
    // Least distance of any recorded line from the pixel of a J2000 position.
    double line_distance(double ra_deg, double dec_deg) {
        int x = 0, y = 0;
        pixel_of(ra_deg, dec_deg, &x, &y);
        EXPECT_TRUE(x > 0 && x < W && y > 0 && y < H) << ra_deg << " " << dec_deg;
        double best = 1e9;
        for (const auto& l : dc.lines)
            best = std::min(best, distance_to(l, x, y));
        return best;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& c : dc.calls)
            if (c.rfind("text ", 0) == 0) out.push_back(c);
        return out;
    }
};

} // namespace

TEST_F(GridsTest, StepTableEntriesAndNearestSteps) {
    int ra[kGridStepCount], dec[kGridStepCount];
    parse_grid_step(ra, dec);
    EXPECT_EQ(ra[0], 4);
    EXPECT_EQ(dec[0], 1);
    EXPECT_EQ(ra[5], 120); // minutes of time
    EXPECT_EQ(dec[6], 60); // degrees
    EXPECT_EQ(ra[10], 4800);
    EXPECT_EQ(dec[10], 1200);
    for (int i = 1; i < kGridStepCount; ++i) {
        EXPECT_GT(ra[i], ra[i - 1]);
        EXPECT_GT(dec[i], dec[i - 1]);
    }

    struct Case {
        double ra_units, dec_units;
        int ra_number, dec_number;
    } cases[] = {
        {6 * 416.6666666666667, 15 * 1666.6666666666667, 0, 3},   // halfway: the lower entry
        {240 * 416.6666666666667, 60 * 1666.6666666666667, 6, 6}, // exact entries
        {180000000.0, 180000000.0, 10, 10},                       // far beyond the table
        {0.0, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        const double steps[2] = {c.ra_units, c.dec_units};
        int a = -1, b = -1;
        nearest_grid_step(steps, 0, &a, &b);
        EXPECT_EQ(a, c.ra_number) << c.ra_units;
        EXPECT_EQ(b, c.dec_number) << c.dec_units;
    }

    GridSpec g{};
    g.ra_step = 7.0;
    g.dec_step = 9.0;
    time_step_value(&g, 0, 6, 11); // 11 is outside the table: dec_step stays
    EXPECT_DOUBLE_EQ(g.ra_step, 240 * 416.6666666666667);
    EXPECT_DOUBLE_EQ(g.dec_step, 9.0);
    time_step_value(&g, 0, -1, 0);
    EXPECT_DOUBLE_EQ(g.ra_step, 240 * 416.6666666666667);
    EXPECT_DOUBLE_EQ(g.dec_step, 1666.6666666666667);
}

TEST(GridLabelTexts, DegreesHoursAndRotation) {
    char out[32];
    struct Dms {
        double deg;
        const char* text;
    } dms[] = {
        {10.0, " + 10  "},  {-10.5, " - 10 30' "},
        {0.0, "    0  "},   {45.0 + 1.0 / 60 + 2.0 / 3600, " + 45 01'02\" "},
        {360.0, "    0  "}, // a full turn wraps to 0
        // Seconds of arc are rounded, not cut: a half second carries up through the minutes.
        {12.0 + 0.6 / 3600, " + 12 00'01\" "},
        {-(12.0 + 0.6 / 3600), " - 12 00'01\" "},
        {29.0 + 59.0 / 60 + 59.5 / 3600, " + 30  "},
        {12.0 + 0.4 / 3600, " + 12  "},
    };
    for (const Dms& c : dms) {
        dms_label(out, c.deg * kDegToRad);
        EXPECT_STREQ(out, c.text) << c.deg;
    }
    struct Hms {
        double ra_hours;
        const char* text;
    } hms[] = {
        {6.0, " 06h "},
        {6.5, " 06h30m "},
        {23.0 + 59.0 / 60 + 59.0 / 3600, " 23h59m59s "},
        {24.0, " 00h "},
        {6.0 + 0.6 / 3600, " 06h00m01s "},
    };
    for (const Hms& c : hms) {
        hms_label(out, -c.ra_hours * 15 * kDegToRad); // engine RA is minus the right ascension
        EXPECT_STREQ(out, c.text) << c.ra_hours;
    }
    struct Angle {
        int angle, edge, result, align;
    } angles[] = {
        {900, 0, 900, 32},  {2700, 0, 900, 32},  {-900, 2, 900, 34}, {1000, 1, 2800, 34},
        {2600, 3, 800, 32}, {2700, 3, 2700, 32}, {900, 1, 900, 34},  {0, 3, 0, 32},
    };
    for (const Angle& c : angles) {
        int align = -1;
        EXPECT_EQ(label_angle(c.angle, c.edge, &align), c.result) << c.angle << " " << c.edge;
        EXPECT_EQ(align, c.align) << c.angle << " " << c.edge;
    }
}

TEST_F(GridsTest, EquatorialGridLinesFallOnTheirPixels) {
    look_at(90.0, 20.0, 3);
    chart->grids[0].kind = 2; // standard J2000 grid, 10 degree steps
    redraw();
    ASSERT_FALSE(dc.lines.empty());
    EXPECT_EQ(chart->projection.frame_matrix, nullptr);
    // Grid intersections and points along the lines lie on drawn lines...
    for (auto [ra, dec] : {std::pair{90.0, 20.0}, {80.0, 20.0}, {90.0, 23.7}, {94.1, 10.0}})
        EXPECT_LT(line_distance(ra, dec), 1.5) << ra << " " << dec;
    // ...and points between the lines do not.
    EXPECT_GT(line_distance(85.0, 15.0), 10.0);
    // Every line is drawn in the grid's colour.
    for (const auto& l : dc.lines)
        EXPECT_EQ(l.pen.rgb, 0xFF) << l.x0 << "," << l.y0;

    // A grid of epoch 1950 goes through the frame matrix: its lines move by the precession
    // of 50 years (about 0.7 degree in RA here), and the projection is left as it was.
    const double box = chart->projection.box_ra_min;
    chart->grids[0].epoch = 1950.0;
    redraw();
    EXPECT_EQ(chart->projection.frame_matrix, nullptr);
    EXPECT_DOUBLE_EQ(chart->projection.box_ra_min, box);
    double p1950[2], p2000[2] = {-90.0 * kDegToRad, 20.0 * kDegToRad};
    precess_position(p1950, p2000, 2000.0, 1950.0);
    // The 1950 meridian nearest the J2000 centre: RA 90 degrees of 1950, dec 20.
    const double m1950[2] = {-90.0 * kDegToRad, p1950[1]};
    double j2000[2];
    precess_position(j2000, m1950, 1950.0, 2000.0);
    EXPECT_LT(line_distance(-j2000[0] / kDegToRad, j2000[1] / kDegToRad), 1.5);
    EXPECT_GT(line_distance(90.0, 23.7), 3.0);
}

TEST_F(GridsTest, EclipticGridHasTheEclipticThroughTheSolstice) {
    look_at(90.0, 20.0, 3);
    chart->grids[2] = GridSpec{10 * kDegree, 10 * kDegree, 2000.0, 130.0, 'J', 1, 2, 0, 0xFF00};
    redraw();
    ASSERT_FALSE(dc.lines.empty());
    // Ecliptic longitude 90, latitude 0: RA 6h, dec = the obliquity of J2000.
    EXPECT_LT(line_distance(90.0, 23.4392911), 1.5);
    // Other points from the rotation about the equinox line by the obliquity.
    auto ecliptic_point = [](double lon, double lat, double* ra, double* dec) {
        const double eps = 23.4392911 * kDegToRad, l = lon * kDegToRad, b = lat * kDegToRad;
        *ra = std::atan2(std::sin(l) * std::cos(eps) - std::tan(b) * std::sin(eps), std::cos(l)) /
              kDegToRad;
        *dec = std::asin(std::sin(b) * std::cos(eps) + std::cos(b) * std::sin(eps) * std::sin(l)) /
               kDegToRad;
    };
    double ra = 0, dec = 0;
    ecliptic_point(80, 0, &ra, &dec);
    EXPECT_LT(line_distance(ra, dec), 1.5);
    ecliptic_point(100, -7, &ra, &dec);
    EXPECT_LT(line_distance(ra, dec), 1.5);
    ecliptic_point(85, -5, &ra, &dec); // between the lines
    EXPECT_GT(line_distance(ra, dec), 5.0);
}

TEST_F(GridsTest, GalacticGridThroughTheGalacticCentre) {
    look_at(266.405, -28.936, 3);
    chart->grids[3] = GridSpec{10 * kDegree, 10 * kDegree, 2000.0, 130.0, 'J', 3, 2, 0, 0xFF};
    redraw();
    ASSERT_FALSE(dc.lines.empty());
    // l = 0, b = 0 at RA 17h45m37.2s, dec -28 56' 10" (J2000); the equator runs through it
    // and through l = 10, b = 0.
    EXPECT_LT(line_distance(266.40499, -28.93617), 1.5);
    double ra = 0, dec = 0;
    frame_to_equatorial(0.0, 10 * kDegToRad, &ra, &dec);
    EXPECT_NEAR(ra / kDegToRad, 271.940, 0.01); // a cross-check of the library's frame
    EXPECT_NEAR(dec / kDegToRad, -20.290, 0.01);
    EXPECT_LT(line_distance(ra / kDegToRad, dec / kDegToRad), 1.5);
    frame_to_equatorial(5 * kDegToRad, 5 * kDegToRad, &ra, &dec); // between the lines
    EXPECT_GT(line_distance(ra / kDegToRad, dec / kDegToRad), 5.0);
}

TEST_F(GridsTest, HorizonGridFollowsTheSiteAndItsSwitches) {
    // Site at latitude 50 north on the Greenwich meridian; the zenith is at RA = local
    // sidereal time, dec 50; the altitude-30 circle crosses the south meridian at dec -10.
    chart->site_latitude = 50 * kDegToRad;
    chart->site_longitude = 0.0;
    chart->site_text[0] = '\0';
    const double lst = sidereal_angle(chart->chart_jd) / kDegToRad;
    look_at(lst, -20.0, 2);
    chart->grids[1] = GridSpec{10 * kDegree, 10 * kDegree, 2000.0, 130.0, 'J', 2, 2, 0, 0xFF};
    redraw();
    ASSERT_FALSE(dc.lines.empty());
    // Points of known altitude east and west of the meridian: the hour angle of declination
    // dec at altitude alt, from the spherical triangle of pole, zenith and star.
    auto ra_at = [&](double alt, double dec, int side) {
        const double phi = 50 * kDegToRad, a = alt * kDegToRad, d = dec * kDegToRad;
        const double h =
            std::acos((std::sin(a) - std::sin(phi) * std::sin(d)) / (std::cos(phi) * std::cos(d)));
        return lst + side * h / kDegToRad;
    };
    EXPECT_LT(line_distance(ra_at(0, -35, 1), -35), 2.0); // on the horizon
    EXPECT_LT(line_distance(ra_at(0, -35, -1), -35), 2.0);
    EXPECT_LT(line_distance(ra_at(30, 0, 1), 0), 2.0); // altitude 30
    EXPECT_LT(line_distance(ra_at(20, -10, -1), -10), 2.0);
    EXPECT_GT(line_distance(ra_at(25, -5, 1), -5), 5.0); // between the circles...
    // ...unless an azimuth line runs there: the meridian is the azimuth 180 line.
    EXPECT_LT(line_distance(lst, -15), 2.0);

    // Not for an observer off a fixed site, nor for a geocentric chart.
    chart->site_text[0] = 'x';
    redraw();
    EXPECT_TRUE(dc.lines.empty());
    chart->site_text[0] = 'f';
    chart->geocentric = 1;
    redraw();
    EXPECT_TRUE(dc.lines.empty());
    EXPECT_EQ(chart->projection.frame_matrix, nullptr);
}

TEST_F(GridsTest, HorizonCircleIsLiftedToTheVisibleHorizon) {
    chart->site_latitude = 50 * kDegToRad;
    chart->site_text[0] = '\0';
    chart->site_height = 2000.0; // a visible dip below the horizon
    const double lst = sidereal_angle(chart->chart_jd) / kDegToRad;
    look_at(lst, -40.0, 3);
    // Record 1: the bare horizon; record 6 (the horizon grid): the visible horizon.
    chart->grids[1] = GridSpec{10 * kDegree, 10 * kDegree, 2000.0, 130.0, 'J', 2, 5, 0, 0xFF};
    redraw();
    ASSERT_FALSE(dc.lines.empty());
    EXPECT_LT(line_distance(lst, -40.0), 2.0);
    chart->grids[1].kind = 0;
    chart->grids[6] = GridSpec{10 * kDegree, 10 * kDegree, 2000.0, 130.0, 'J', 2, 5, 0, 0xFF};
    redraw();
    ASSERT_FALSE(dc.lines.empty());
    const double lift = horizon_altitude(chart) / kDegToRad;
    ASSERT_LT(std::fabs(lift), 5.0);
    ASSERT_GT(std::fabs(lift), 0.3);
    EXPECT_LT(line_distance(lst, -40.0 + lift), 2.0);
    EXPECT_GT(line_distance(lst, -40.0), 3.0);
    // Bit 0 of the second colour mode hides record 6.
    chart->horizon_bits = 1;
    redraw();
    EXPECT_TRUE(dc.lines.empty());
}

TEST_F(GridsTest, CrossesAndThePoleCross) {
    look_at(0.0, 90.0, 3);
    chart->grids[0].kind = 1;
    redraw();
    ASSERT_FALSE(dc.lines.empty());
    int px = 0, py = 0;
    pixel_of(0.0, 90.0, &px, &py);
    // Two arms through the pole, crossing at right angles.
    std::vector<const RecordingDc::Line*> through;
    for (const auto& l : dc.lines)
        if (distance_to(l, px, py) < 1.5 && (l.x0 != l.x1 || l.y0 != l.y1)) through.push_back(&l);
    ASSERT_GE(through.size(), 2u);
    bool crossed = false;
    for (auto* a : through)
        for (auto* b : through) {
            const double dot =
                (a->x1 - a->x0) * (b->x1 - b->x0) + (a->y1 - a->y0) * (b->y1 - b->y0);
            const double la = std::hypot(a->x1 - a->x0, a->y1 - a->y0);
            const double lb = std::hypot(b->x1 - b->x0, b->y1 - b->y0);
            if (std::fabs(dot) < 0.2 * la * lb) crossed = true;
        }
    EXPECT_TRUE(crossed);
    // A cross at (0h, 80) and nothing between the crosses.
    EXPECT_LT(line_distance(0.0, 80.0), 1.5);
    EXPECT_GT(line_distance(20.0, 85.0), 3.0);
}

TEST_F(GridsTest, EdgeTicksEverywhereAndLabelsOnTheChosenEdges) {
    look_at(90.0, 0.0, 3);
    GridSpec& g = chart->grids[0];
    g.kind = 3;
    chart->edge_label_bits = 1; // labels on the bottom edge only
    redraw();
    ASSERT_FALSE(dc.lines.empty());
    // Ticks reach all four edges.
    bool edge_seen[4] = {};
    for (const auto& l : dc.lines) {
        for (auto [x, y] : {std::pair{l.x0, l.y0}, {l.x1, l.y1}}) {
            if (y >= H - 2) edge_seen[0] = true;
            if (x >= W - 2) edge_seen[1] = true;
            if (y <= 1) edge_seen[2] = true;
            if (x <= 1) edge_seen[3] = true;
        }
    }
    for (int e = 0; e < 4; ++e)
        EXPECT_TRUE(edge_seen[e]) << e;
    // No tick comes far into the chart.
    for (const auto& l : dc.lines) {
        const bool near_edge = std::min({l.x0, l.x1}) < 40 || std::max({l.x0, l.x1}) > W - 40 ||
                               std::min({l.y0, l.y1}) < 40 || std::max({l.y0, l.y1}) > H - 40;
        EXPECT_TRUE(near_edge) << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1;
    }
    // Hour labels along the bottom, none elsewhere; the label of 6h at the meridian of the
    // centre.
    std::vector<std::string> t = texts();
    ASSERT_FALSE(t.empty());
    bool six = false;
    for (const std::string& s : t) {
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(s.c_str(), "text %d %d", &x, &y), 2) << s;
        EXPECT_GT(y, H - 60) << s;
        EXPECT_EQ(s.find('\''), std::string::npos) << s; // no declination labels
        if (s.find("06h") != std::string::npos) six = true;
    }
    EXPECT_TRUE(six);

    // Left edge chosen instead: declination labels with the north and south letters.
    chart->edge_label_bits = 8;
    redraw();
    t = texts();
    ASSERT_FALSE(t.empty());
    bool north = false, south = false;
    for (const std::string& s : t) {
        EXPECT_EQ(s.find('h'), std::string::npos) << s;
        if (s.find("N 10") != std::string::npos) north = true;
        if (s.find("S 10") != std::string::npos) south = true;
    }
    EXPECT_TRUE(north);
    EXPECT_TRUE(south);

    // Kind 4: the ticks alone.
    g.kind = 4;
    redraw();
    EXPECT_FALSE(dc.lines.empty());
    EXPECT_TRUE(texts().empty());
}

TEST_F(GridsTest, EarthMapDrawsOnlyTheFirstFourEquatorialRecords) {
    look_at(90.0, 0.0, 3);
    prepare_projection(&chart->projection);
    chart->earth_map = 1;
    const int lo[2] = {0, -9000000}, hi[2] = {36000000, 9000000};
    struct Case {
        int record, system;
        bool drawn;
    } cases[] = {{0, 0, true},  {3, 0, true},  {4, 0, false},
                 {7, 0, false}, {1, 1, false}, {2, 3, false}};
    for (const Case& c : cases) {
        for (GridSpec& g : chart->grids)
            g.kind = 0;
        chart->grids[c.record] =
            GridSpec{10 * kDegree, 10 * kDegree, 2000.0, 130.0, 'J', c.system, 2, 0, 0xFF};
        dc.lines.clear();
        draw_grids(chart, lo, hi);
        EXPECT_EQ(!dc.lines.empty(), c.drawn) << c.record << " " << c.system;
    }
}

TEST_F(GridsTest, SideLabelsOnAPostScriptPageLiftTheClip) {
    look_at(90.0, 0.0, 3);
    chart->grids[0].kind = 3;
    chart->edge_label_bits = 16 | 1; // side labels, bottom edge
    PsCapture ps;
    chart->surface->dc = nullptr;
    chart->surface->ps_file = ps.f;
    prepare_projection(&chart->projection);
    const int lo[2] = {0, -9000000}, hi[2] = {36000000, 9000000};
    draw_grids(chart, lo, hi);
    chart->surface->ps_file = nullptr;
    const std::string page = ps.text();
    const size_t lift = page.find("stroke gsave initclip\n");
    ASSERT_NE(lift, std::string::npos) << page;
    const size_t back = page.find("grestore\n", lift);
    ASSERT_NE(back, std::string::npos);
    EXPECT_NE(page.substr(lift, back - lift).find("06h"), std::string::npos) << page;
    EXPECT_NE(page.find("lineto"), std::string::npos); // the ticks
}

TEST_F(GridsTest, AutomaticStepFollowsThePixelSpacing) {
    look_at(90.0, 0.0, 3);
    prepare_projection(&chart->projection);
    GridSpec& g = chart->grids[0];
    g.kind = 2;
    g.auto_step = 1;
    // One degree on the sky is exactly the wanted spacing: the 1 degree / 4 minute entry.
    g.pixel_spacing = std::fabs(chart->projection.scale) * kDegToRad;
    redraw();
    EXPECT_DOUBLE_EQ(g.dec_step, 60 * 1666.6666666666667);
    EXPECT_DOUBLE_EQ(g.ra_step, 240 * 416.6666666666667);
    EXPECT_NEAR(grid_spacing_px(chart, 0), std::fabs(chart->projection.scale) * kDegToRad, 1e-6);
    // At dec 60 the meridians are taken twice as wide in RA.
    look_at(90.0, 60.0, 3);
    redraw();
    EXPECT_DOUBLE_EQ(g.ra_step, 480 * 416.6666666666667);
    // Frozen zoom keeps the steps.
    g.ra_step = g.dec_step = 10 * kDegree;
    chart->zoom_freeze = 1;
    redraw();
    EXPECT_DOUBLE_EQ(g.dec_step, 10.0 * kDegree);
    // The tick length is refreshed in every drawing pass: 1.5 character heights.
    EXPECT_NEAR(
        chart->grid_label_spacing,
        1.5 * chart->surface->char_height / std::fabs(chart->projection.scale) / kDegToRad * kDegree, 2);
}

TEST_F(GridsTest, PickedGridReportsTheApiNumber) {
    look_at(90.0, 20.0, 3);
    prepare_projection(&chart->projection);
    int x = 0, y = 0;
    pixel_of(90.0, 25.0, &x, &y); // on the meridian of 6h
    struct Case {
        int record, number;
    } cases[] = {{0, 0}, {4, 4}, {5, 4}, {7, 6}};
    for (const Case& c : cases) {
        for (GridSpec& g : chart->grids)
            g.kind = 0;
        chart->grids[c.record].kind = 2;
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x + 3);
        chart->found.cursor_y = static_cast<int16_t>(H - y);
        chart->pick_floor = 0.0;
        chart->pass_mode = Pass::kPick;
        redraw();
        chart->pass_mode = Pass::kDraw;
        EXPECT_TRUE(dc.lines.empty());
        EXPECT_EQ(chart->found.kind, 10016) << c.record;
        EXPECT_EQ(chart->found.number, c.number) << c.record;
        EXPECT_NEAR(chart->found.found_x, x, 1) << c.record;
        EXPECT_NEAR(chart->found.found_y, H - y, 2) << c.record;
    }
}

TEST_F(GridsTest, StepsBelowOneUnitAreRefused) {
    look_at(90.0, 20.0, 3);
    struct Case {
        double ra_step, dec_step;
    } cases[] = {{0.5, 10 * kDegree}, {10 * kDegree, 0.0}, {-100.0, 10 * kDegree}, {NAN, NAN}};
    for (int kind = 1; kind <= 5; ++kind) {
        for (const Case& c : cases) {
            chart->grids[0] = GridSpec{c.ra_step, c.dec_step, 2000.0, 130.0, 'J', 0, kind, 0, 0xFF};
            chart->edge_label_bits = 15;
            redraw(); // returns: the grid is refused instead of stepped through for ever
            EXPECT_TRUE(dc.lines.empty()) << kind << " " << c.ra_step << " " << c.dec_step;
        }
    }
    // A step of one unit is a step.
    EXPECT_EQ(grid_loop_step(1.0), 1);
    EXPECT_EQ(grid_loop_step(0.999), 0);
}

TEST_F(GridsTest, AbortStopsTheGridsAndRestoresTheProjection) {
    look_at(90.0, 20.0, 3);
    for (int i = 0; i < 3; ++i)
        chart->grids[i] = GridSpec{kDegree, kDegree, 1950.0, 130.0, 'J', 0, 2, 0, 0xFF};
    static int polls;
    polls = 0;
    chart->abort_callback = [](ChartState*) { return ++polls > 3 ? 1 : 0; };
    prepare_projection(&chart->projection);
    const int lo[2] = {0, -9000000}, hi[2] = {36000000, 9000000};
    const double box = chart->projection.box_dec_max;
    draw_grids(chart, lo, hi);
    EXPECT_EQ(polls, 4); // the first record's poll, two line polls, then the stop
    EXPECT_EQ(grid_aborted, 1);
    EXPECT_EQ(chart->projection.frame_matrix, nullptr);
    EXPECT_DOUBLE_EQ(chart->projection.box_dec_max, box);
    EXPECT_LE(dc.lines.size(), 40u * 20u);
}

// A pick or list pass between two pages leaves the chart's drawing state as it found it:
// the same chart written as PostScript before and after it is the same page, byte for byte
// (the pick pass measures the grid on the screen's scale, the page has its own).
TEST_F(GridsTest, PickAndListPassesLeaveTheNextPageAsItWas) {
    look_at(80.0, 20.0, 4);
    GridSpec& g = chart->grids[0];
    g.kind = 2;
    g.auto_step = 1;
    ASSERT_EQ(write_postscript(chart, "before.ps"), 0);
    const std::string before = read_file("before.ps");
    ASSERT_NE(before.find("lineto"), std::string::npos);
    chart->found = FoundObject{};
    chart->found.cursor_x = 123;
    chart->found.cursor_y = 77;
    chart->pass_mode = Pass::kPick;
    redraw_chart(chart);
    chart->pass_mode = Pass::kDraw;
    ASSERT_EQ(write_postscript(chart, "after_pick.ps"), 0);
    EXPECT_TRUE(read_file("after_pick.ps") == before) << "the page changed after a pick pass";
    ASSERT_EQ(list_objects_run(chart, 60, 1), 0);
    ASSERT_EQ(write_postscript(chart, "after_list.ps"), 0);
    EXPECT_TRUE(read_file("after_list.ps") == before) << "the page changed after a list pass";
}

// A step of one unit (0.036") on a whole-sky chart, as a settings file may give it: the
// crosses, lines and edge ticks of such a grid are not drawn (there would be billions), and
// the redraw ends at once instead of after minutes.
TEST_F(GridsTest, StepsFinerThanTheChartDrawNothing) {
    look_at(90.0, 0.0, 1);
    for (int kind : {1, 2, 3, 4}) {
        GridSpec& g = chart->grids[0];
        g = GridSpec{1.0, 1.0, 2000.0, 130.0, 'J', 0, kind, 0, 0xFF};
        redraw();
        EXPECT_LT(dc.lines.size(), 200u) << kind;
    }
}
