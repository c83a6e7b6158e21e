// Asteroids from the data kit's MPCORB-layout file: the conversion to the binary element set
// and name file (and no second conversion of an unchanged source), Ceres drawn where PyEphem
// puts its elements and picked with its number and name; packed epochs, zone bins and the
// parabola extremes. The chart is saved as a PNG under the build's test-output folder.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/chart_settings.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/drawn_chart_fixture.h"
#include "ephemkit/ephemkit.h"
#include "engine/chart/object_kind.h"
#include "platform/qt/gdi_qt.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_layer.h"
#include "solar/asteroid_numbers.h"
#include "solar/asteroid_places.h"
#include "solar/comet_layer.h"
#include "solar/orbit_elements.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr int W = 1280, H = 720;
constexpr int kAsteroidColour = 0xFF00FF;

class AsteroidChart : public DrawnChartTest {
  protected:
    AsteroidChart() : DrawnChartTest("asteroid/mpcorb.dat", W, H) {}

    void SetUp() override {
        DrawnChartTest::SetUp();
        if (!chart) return;
        for (int c = 0; c < kClassCount; ++c) chart->class_bits[c] = 0;
        chart->class_bits[8] = 1 | 4; // always shown, labelled
        chart->class_colours[8] = kAsteroidColour;
        chart->asteroid_label_mode = 3;
        chart->symbol_size = 40;
        chart->asteroid_least_aphelion = 0;
        chart->asteroid_most_perihelion = 2147483647u;
    }
};

TEST_F(AsteroidChart, CeresFromItsMpcorbLineIsDrawnAndPicked) {
    long count = 0, numbered = 0;
    const int epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    // The kit's epoch: 0h TT of a day number of the 200-day grid, after JPL's of 2022 August 9.
    ASSERT_GE(epoch, 2459800);
    EXPECT_EQ(epoch % 200, 0);
    EXPECT_GT(count, 7000);
    EXPECT_GE(numbered, 10);
    const auto written = std::filesystem::last_write_time(folder / "mpcorb.ast");
    EXPECT_EQ(convert_mpcorb("", &count, &numbered, 1000000000L), epoch); // unchanged source
    EXPECT_EQ(std::filesystem::last_write_time(folder / "mpcorb.ast"), written);

    chart->mpcorb_epoch = epoch;
    const double jd = epoch + 100.5;
    chart->chart_jd = chart->bodies_jd = jd;
    double ceres[2];
    ASSERT_EQ(load_asteroid_position(chart, 1, jd, ceres), 0);
    EXPECT_STREQ(current_orbit_name(), "Ceres");
    // A comet found by name in between takes the current small body; Ceres asked again is
    // read again, not left as the comet.
    double halley[2];
    ASSERT_EQ(find_comet_by_name(chart, "1P", jd, halley), 0);
    double again[2];
    ASSERT_EQ(load_asteroid_position(chart, 1, jd, again), 0);
    EXPECT_STREQ(current_orbit_name(), "Ceres");
    EXPECT_EQ(again[0], ceres[0]);
    EXPECT_EQ(again[1], ceres[1]);
    // The elements of Ceres' line (the first of the kit's file).
    std::ifstream kit(std::string(PORLA_DATA_DIR) + "/asteroid/mpcorb.dat", std::ios::binary);
    std::string line;
    while (std::getline(kit, line) && line.compare(0, 5, "00001") != 0) {
    }
    ASSERT_GT(line.size(), 103u);
    const OrbitElements e = current_orbit_elements();
    EXPECT_NEAR(e.eccentricity, std::atof(line.substr(70, 9).c_str()), 1e-7);
    EXPECT_NEAR(e.inclination / kDegToRad, std::atof(line.substr(59, 9).c_str()), 1e-6);
    EXPECT_NEAR(e.ascending_node / kDegToRad, std::atof(line.substr(48, 9).c_str()), 1e-6);
    // PyEphem's place of the same elements.
    char cmd[512];
    std::snprintf(cmd, sizeof cmd, "/usr/bin/python3 '%s/orbit_reference.py' %.12f:%.10f:%.9f:%.9f:%.9f:%.8f:%.6f 2>/dev/null",
                  PORLA_FIXTURES, e.perihelion_distance, e.eccentricity, e.inclination / kDegToRad, e.arg_perihelion / kDegToRad,
                  e.ascending_node / kDegToRad, e.perihelion_time, jd);
    FILE* p = popen(cmd, "r");
    double ra = 0, dec = 0;
    const bool have = p && std::fscanf(p, "%lf %lf", &ra, &dec) == 2;
    if (p) pclose(p);
    if (have) {
        const double ref[2] = {-ra * kDegToRad, dec * kDegToRad};
        EXPECT_LT(angular_separation(ref, ceres, nullptr) / kDegToRad * 3600.0, 2.0);
    }

    chart->projection.centre_ra = ceres[0] + 0.3 * kDegToRad;
    chart->projection.centre_dec = ceres[1] - 0.2 * kDegToRad;
    set_zoom_level(chart, 8, 0);
    ASSERT_EQ(redraw_chart(chart), 0);
    dc->flush();
    ASSERT_TRUE(dc->image().save(QString::fromStdString((out_dir / "asteroid_ceres.png").string()), "PNG"));
    int rx = 0, ry = 0;
    ASSERT_EQ(sky_to_pixel(chart, ceres, &rx, &ry), 0);
    int hits = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -8; dx <= 8; ++dx) hits += (dc->get_pixel(rx + dx, ry + dy) & 0xFFFFFF) == kAsteroidColour;
    EXPECT_GT(hits, 3);
    EXPECT_TRUE(chart->key_bits & kKeyAsteroid);

    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>(rx + 1);
    chart->found.cursor_y = static_cast<int16_t>(H - ry);
    chart->pick_floor = 0.0;
    chart->pass_mode = Pass::kPick;
    ASSERT_EQ(redraw_chart(chart), 0);
    chart->pass_mode = Pass::kDraw;
    EXPECT_EQ(chart->found.kind, kKindAsteroid);
    EXPECT_EQ(chart->found.number, 1);
    EXPECT_STREQ(chart->found.text, "Ceres");
}

TEST_F(AsteroidChart, TheBrightAsteroidsAreDrawnAndPickedOnTheInstalledChart) {
    // With the installed start-up settings at level 6 on 2024 April 8, each of the brightest
    // asteroids is drawn at its place and picked with its number, as Victoria is.
    ASSERT_EQ(read_chart_settings(chart, (std::string(PORLA_DATA_DIR) + "/startup.mar").c_str()), 0);
    set_chart_size(chart, W, H);
    chart->geocentric = 1;
    chart->class_colours[8] = kAsteroidColour;
    const double jd = 2460409.25;
    chart->chart_jd = chart->bodies_jd = jd;
    struct Case {
        int number;
        const char* name;
    } cases[] = {{1, "Ceres"}, {2, "Pallas"}, {3, "Juno"}, {4, "Vesta"}, {6, "Hebe"}, {8, "Flora"}, {12, "Victoria"}};
    for (const Case& c : cases) {
        double place[2];
        ASSERT_EQ(load_asteroid_position(chart, c.number, jd, place), 0) << c.name;
        chart->projection.centre_ra = place[0] + 0.5 * kDegToRad;
        chart->projection.centre_dec = place[1] - 0.3 * kDegToRad;
        set_zoom_level(chart, 6, 0);
        dc->image().fill(0);
        ASSERT_EQ(redraw_chart(chart), 0);
        dc->flush();
        int rx = 0, ry = 0;
        ASSERT_EQ(sky_to_pixel(chart, place, &rx, &ry), 0);
        int hits = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx) hits += (dc->get_pixel(rx + dx, ry + dy) & 0xFFFFFF) == kAsteroidColour;
        EXPECT_GT(hits, 3) << c.name << " is not drawn";
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(rx + 1);
        chart->found.cursor_y = static_cast<int16_t>(H - ry);
        chart->pick_floor = 0.0;
        chart->pass_mode = Pass::kPick;
        ASSERT_EQ(redraw_chart(chart), 0);
        chart->pass_mode = Pass::kDraw;
        EXPECT_EQ(chart->found.kind, kKindAsteroid) << c.name;
        EXPECT_EQ(chart->found.number, c.number) << c.name;
    }
}

// The abort key held: its test answers 1 from the first poll on.
long abort_polls = 0;
int abort_key_held(ChartState* chart) {
    if (chart) ++abort_polls;
    return chart ? 1 : 0;
}

// The abort key ends the pass over an MPCORB set at its first poll. The zone index of the new
// date is built behind the chart meanwhile and may or may not be done when the pass ends
// (that depends on the machine's load): what the abort must never leave is a part of one. The
// next redraw has it whole.
TEST_F(AsteroidChart, TheAbortKeyEndsTheZoneIndexOfAnMpcorbSet) {
    long count = 0, numbered = 0;
    chart->mpcorb_epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(chart->mpcorb_epoch, 0);
    ASSERT_GT(count, 1000);
    const double jd = 2459900.5;
    chart->chart_jd = chart->bodies_jd = jd;
    abort_polls = 0;
    chart->abort_callback = abort_key_held;
    EXPECT_EQ(draw_asteroids(chart, jd, 0), 0);
    EXPECT_GE(abort_polls, 1);
    EXPECT_LT(abort_polls, 4);
    const uintmax_t whole_size = 4u + 4u * static_cast<uintmax_t>(count);
    if (exists("mpcorb.lim")) { EXPECT_EQ(std::filesystem::file_size(folder / "mpcorb.lim"), whole_size); }
    chart->abort_callback = nullptr;
    EXPECT_EQ(draw_asteroids(chart, jd, 0), 0);
    finish_asteroid_zone_index(); // built behind the chart
    ASSERT_TRUE(exists("mpcorb.lim"));
    EXPECT_EQ(std::filesystem::file_size(folder / "mpcorb.lim"), whole_size);
}

// The kept state gives the chart the walk over the whole set draws: kept places reused for a
// pan and a zoom, a step of a minute or an hour in which only what can reach the field is
// computed again, a return to the first moment, the magnitude limit that rules asteroids out
// before their orbits are solved, and any number of threads.
TEST_F(AsteroidChart, KeptPlacesDrawWhatTheWholeWalkDraws) {
    long count = 0, numbered = 0;
    chart->mpcorb_epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(chart->mpcorb_epoch, 0);
    const double jd = 2459900.5;
    chart->chart_jd = chart->bodies_jd = jd;
    // Ceres now and a day and a half later, about half a degree on.
    double ceres[2], later[2];
    ASSERT_EQ(load_asteroid_position(chart, 1, jd + 1.5, later), 0);
    ASSERT_EQ(load_asteroid_position(chart, 1, jd, ceres), 0);
    const double lead[2] = {later[0] - ceres[0], later[1] - ceres[1]};
    struct View {
        const char* what;
        double level, ra_offset, dec_offset, minutes; // from Ceres, degrees; from jd
        int limit;                                    // tenths; 0: always shown
        bool ahead = false;                           // centred on Ceres's later place
    };
    const View views[] = {
        {"wide field", 3, 0, 0, 0, 0},       {"12 degrees", 5.5, 0, 0, 0, 0},
        {"panned 0.2", 5.5, 0.2, 0, 0, 0},   {"panned 3", 5.5, 3.0, -1.0, 0, 0},
        {"zoomed in", 7, 3.0, -1.0, 0, 0},   {"a minute on", 7, 3.0, -1.0, 1, 0},
        {"two minutes", 7, 3.0, -1.0, 2, 0}, {"panned then", 7, 0.5, 0.5, 2, 0},
        {"an hour on", 5.5, 0, 0, 60, 0},    {"a day on", 5.5, 0, 0, 1440, 0},
        {"back", 5.5, 0, 0, 0, 0},           {"all sky", 1, 0, 0, 0, 0},
        // A field of 0.35 degree where Ceres will be: empty of it now, then it moves in.
        {"Ceres to come", 11, 0, 0, 0, 0, true}, {"Ceres come", 11, 0, 0, 2160, 0, true},
        {"limit 10.5", 3, 0, 0, 0, 105},     {"limit 13", 5.5, 0.2, 0, 1, 130},
        {"limit 13, all sky", 1, 0, 0, 30, 130},
    };
    // The images of the views drawn in turn, with the kept state on `threads` threads, or by
    // the walk over the whole set.
    auto draw_views = [&](bool kept, int threads) {
        use_asteroid_places(kept);
        set_asteroid_place_threads(threads);
        std::vector<QImage> images;
        for (const View& v : views) {
            chart->class_bits[8] = v.limit ? 2 | 4 : 1 | 4;
            chart->class_faint_limits[8] = v.limit;
            set_zoom_level(chart, v.level, 0);
            chart->projection.type = v.level > 1 ? kProjGnomonic : kProjStereographic;
            chart->projection.centre_ra = ceres[0] - v.ra_offset * kDegToRad + (v.ahead ? lead[0] : 0.0);
            chart->projection.centre_dec = ceres[1] + v.dec_offset * kDegToRad + (v.ahead ? lead[1] : 0.0);
            chart->chart_jd = chart->bodies_jd = jd + v.minutes / 1440.0;
            EXPECT_EQ(redraw_chart(chart), 0);
            dc->flush();
            images.push_back(dc->image().copy());
        }
        use_asteroid_places(true);
        set_asteroid_place_threads(0);
        return images;
    };
    const std::vector<QImage> whole = draw_views(false, 0);
    for (int threads : {1, 7}) {
        const std::vector<QImage> kept = draw_views(true, threads);
        for (size_t k = 0; k < std::size(views); ++k) {
            int differ = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) differ += kept[k].pixel(x, y) != whole[k].pixel(x, y);
            EXPECT_EQ(differ, 0) << views[k].what << " on " << threads << " threads";
        }
    }
    int marks = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) marks += (whole[1].pixel(x, y) & 0xFFFFFF) == kAsteroidColour;
    EXPECT_GT(marks, 50); // the field holds asteroids
}

// A body's disc nearer than an asteroid hides it where the disc stands on the chart, and
// only there: a disc at the point mirrored about the chart's middle row hides nothing. Both
// ways of drawing (kept places and the walk over the whole set).
TEST_F(AsteroidChart, ABodyDiscHidesTheAsteroidBehindIt) {
    long count = 0, numbered = 0;
    chart->mpcorb_epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(chart->mpcorb_epoch, 0);
    const double jd = 2459900.5;
    chart->chart_jd = chart->bodies_jd = jd;
    double ceres[2];
    ASSERT_EQ(load_asteroid_position(chart, 1, jd, ceres), 0);
    chart->projection.centre_ra = ceres[0] + 0.3 * kDegToRad;
    chart->projection.centre_dec = ceres[1] - 0.2 * kDegToRad;
    set_zoom_level(chart, 8, 0);
    ASSERT_EQ(redraw_chart(chart), 0);
    int rx = 0, ry = 0;
    ASSERT_EQ(sky_to_pixel(chart, ceres, &rx, &ry), 0);
    ASSERT_GT(std::abs(H - 2 * ry), 40); // Ceres stands well off the middle row
    auto ceres_marks = [&] {
        dc->image().fill(0);
        EXPECT_EQ(draw_asteroids(chart, jd, 0), 0);
        dc->flush();
        int hits = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx) hits += (dc->get_pixel(rx + dx, ry + dy) & 0xFFFFFF) == kAsteroidColour;
        return hits;
    };
    // The Moon's sphere put 0.2 AU away (about 12" across) on the line of sight through a
    // chart-plane point (y counted upwards).
    BodyState* moon = body_state(kMoonBody);
    const BodyState saved = *moon;
    auto moon_through = [&](double plane_x, double plane_y) {
        const double plane[2] = {plane_x, plane_y};
        double sky[2];
        ASSERT_EQ(unproject_point(&chart->projection, sky, plane), 0);
        double d[3];
        unit_vector_from_angles(-sky[0], sky[1], d);
        moon->drawn = 1;
        moon->disc_radius = 3.0;
        moon->distance = 0.2;
        for (int k = 0; k < 3; ++k) moon->observer_vector[k] = 0.2 * d[k];
    };
    struct Case {
        const char* where;
        bool kept;
        bool mirrored;
        bool hidden;
    } cases[] = {{"in front, kept places", true, false, true},
                 {"in front, whole walk", false, false, true},
                 {"mirrored, kept places", true, true, false},
                 {"mirrored, whole walk", false, true, false}};
    for (const Case& c : cases) {
        use_asteroid_places(c.kept);
        moon_through(rx, c.mirrored ? ry : H - ry);
        const int hits = ceres_marks();
        if (c.hidden)
            EXPECT_EQ(hits, 0) << c.where;
        else
            EXPECT_GT(hits, 3) << c.where;
    }
    use_asteroid_places(true);
    *moon = saved;
}

TEST_F(AsteroidChart, CeresTrackRunsThroughItsEarlierPlaces) {
    long count = 0, numbered = 0;
    const int epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(epoch, 0);
    chart->mpcorb_epoch = epoch;
    const double jd = 2459900.5;
    chart->chart_jd = chart->bodies_jd = jd;
    double now[2], before[2];
    ASSERT_EQ(load_asteroid_position(chart, 1, jd - 2.5, before), 0);
    ASSERT_EQ(load_asteroid_position(chart, 1, jd, now), 0);
    chart->projection.centre_ra = now[0];
    chart->projection.centre_dec = now[1];
    set_zoom_level(chart, 8, 0);
    auto drawn = [&](double days) {
        chart->track_days = days;
        EXPECT_EQ(redraw_chart(chart), 0);
        dc->flush();
        return dc->image().copy();
    };
    const QImage plain = drawn(0.0), tracked = drawn(10.0);
    dc->image().save(QString::fromStdString((out_dir / "asteroid_ceres_track.png").string()), "PNG");
    int bx = 0, by = 0, nx = 0, ny = 0;
    ASSERT_EQ(sky_to_pixel(chart, before, &bx, &by), 0);
    ASSERT_EQ(sky_to_pixel(chart, now, &nx, &ny), 0);
    ASSERT_GT(std::hypot(bx - nx, by - ny), 20.0) << "too short a path at this scale";
    ASSERT_LT(bx, W - 3);
    auto changed_near = [&](int x, int y) {
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                n += x + dx >= 0 && x + dx < W && y + dy >= 0 && y + dy < H &&
                     plain.pixel(x + dx, y + dy) != tracked.pixel(x + dx, y + dy);
        return n;
    };
    EXPECT_GT(changed_near(bx, by), 0) << "the track misses the place of two and a half days before";
    // Strongest next to the asteroid, where it fades least.
    const int mx = (bx + 3 * nx) / 4, my = (by + 3 * ny) / 4;
    EXPECT_GT(changed_near(mx, my), 0);
    const QRgb near_body = tracked.pixel(mx, my);
    bool bright = false;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            bright |= qRed(tracked.pixel(mx + dx, my + dy)) > 0xC0 && qBlue(tracked.pixel(mx + dx, my + dy)) > 0xC0;
    EXPECT_TRUE(bright) << std::hex << near_body;
    // The track lies behind the asteroid, not ahead of it.
    EXPECT_EQ(changed_near(2 * nx - bx, 2 * ny - by), 0);
}

TEST_F(AsteroidChart, AClockStepMovesTheDrawnMarks) {
    long count = 0, numbered = 0;
    const int epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(epoch, 0);
    chart->mpcorb_epoch = epoch;
    chart->class_bits[8] = 1; // marks without labels
    const double jd = 2459900.5;
    chart->chart_jd = chart->bodies_jd = jd;
    double now[2], later[2];
    ASSERT_EQ(load_asteroid_position(chart, 1, jd + 0.5, later), 0);
    ASSERT_EQ(load_asteroid_position(chart, 1, jd, now), 0);
    chart->projection.centre_ra = now[0];
    chart->projection.centre_dec = now[1];
    set_zoom_level(chart, 8, 0);
    ASSERT_EQ(redraw_chart(chart), 0);
    int nx = 0, ny = 0, lx = 0, ly = 0;
    ASSERT_EQ(sky_to_pixel(chart, now, &nx, &ny), 0);
    ASSERT_EQ(sky_to_pixel(chart, later, &lx, &ly), 0);
    ASSERT_GT(std::hypot(lx - nx, ly - ny), 30.0);
    auto marked = [&](int x, int y) {
        dc->flush();
        int hits = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx) hits += (dc->get_pixel(x + dx, y + dy) & 0xFFFFFF) == kAsteroidColour;
        return hits;
    };
    EXPECT_GT(marked(nx, ny), 3);
    EXPECT_EQ(marked(lx, ly), 0);
    // Half a day on, the listed asteroids only: the old mark is taken off (but for the pixel
    // where the strokes of the cross meet, which the exclusive-or erase draws twice), the new
    // one drawn.
    chart->chart_jd = chart->bodies_jd = jd + 0.5;
    ASSERT_EQ(draw_asteroids(chart, jd + 0.5, 1), 0);
    EXPECT_LE(marked(nx, ny), 1);
    EXPECT_GT(marked(lx, ly), 3);
}

TEST_F(AsteroidChart, AnObserverOnAnAsteroidNamedByNumber) {
    long count = 0, numbered = 0;
    const int epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(epoch, 0);
    chart->mpcorb_epoch = epoch;
    chart->chart_jd = chart->bodies_jd = 2459900.5;
    double out[6] = {1, 1, 1, 1, 1, 1};
    std::snprintf(chart->site_text, sizeof chart->site_text, "a1");
    ASSERT_EQ(observer_on_orbit(chart, chart->chart_jd, out), 0);
    // Ceres between its perihelion and aphelion distances from the Sun, which the observer
    // body now is.
    const double r = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    EXPECT_GT(r, 2.54);
    EXPECT_LT(r, 2.99);
    EXPECT_EQ(chart->observer_body, 0);
    observer_on_orbit(nullptr, 0.0, nullptr);
    std::snprintf(chart->site_text, sizeof chart->site_text, "a%ld", count + 1);
    EXPECT_EQ(observer_on_orbit(chart, chart->chart_jd, out), 1);
    EXPECT_EQ(out[0], 0.0);
    observer_on_orbit(nullptr, 0.0, nullptr);
}

TEST(AsteroidFiles, PackedEpochsAndBins) {
    EXPECT_EQ(decode_packed_epoch("K04A1"), day_number_from_date(1, 10, 2004, 0) - 1);
    EXPECT_EQ(decode_packed_epoch("I99CV"), day_number_from_date(31, 12, 1899, 0) - 1);
    for (const char* bad : {"K04A ", "K04A-", "K04A.", "KX4A1", "K04D1"}) EXPECT_EQ(decode_packed_epoch(bad), -1) << bad;
    struct {
        double degrees;
        int bin;
    } lat[] = {{10.7, 20}, {11.2, 22}, {-0.5, 63}, {0.5, 0}, {35, 31}, {-35, 32}};
    for (auto c : lat) EXPECT_EQ(latitude_bin(c.degrees * kDegToRad), c.bin) << c.degrees;
    EXPECT_EQ(longitude_bin(-1 * kDegToRad), 63);
    EXPECT_EQ(longitude_bin(2 * kDegToRad), 0);
    double s[3] = {1.0, 0.2, 1.0}, hi, lo;
    min_max_through_parabola(s, &hi, &lo);
    EXPECT_DOUBLE_EQ(hi, 1.0);
    EXPECT_DOUBLE_EQ(lo, 0.2); // vertex at the middle sample
    double t[3] = {1.0, 0.3, 0.1};
    min_max_through_parabola(t, &hi, &lo);
    EXPECT_LT(lo, 0.1); // the parabola dips below the last sample
}


// An MPCORB line whose elements no orbit has is left out of the converted set: an inclination
// past 180 degrees, an angle past a full circle, e of 1 or more, a semi-major axis that is
// zero, huge or no number (a = 9.99e99 drew Ceres's search to RA 0, Dec 0 through a NaN), an
// element missing or one whose decimal point is out of its place.
class MpcorbLines : public WorkFolderTest {};

TEST_F(MpcorbLines, ElementsNoOrbitHasAreLeftOut) {
    const std::string ceres =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   "
        "2.7666190  0 JPL SBDB                                                        (1) Ceres              ";
    ASSERT_GT(ceres.size(), 178u);
    auto with = [&](const char* number, size_t column, const std::string& field) {
        std::string line = ceres;
        line.replace(0, 5, number);
        line.replace(column, field.size(), field);
        return line + "\n";
    };
    struct Case {
        const char* what;
        size_t column;
        std::string field;
    } cases[] = {
        {"i = 999.99999", 59, "999.99999"}, {"node = 999.99999", 48, "999.99999"},
        {"e = 1.5", 70, "1.5000000"},       {"e = 1", 70, "1.0000000"},
        {"a = 9.99e99", 92, "9.99e99    "},
        {"a = 0", 92, "  0.0000000"},        {"a = nan", 92, "nan        "},
        // Elements missing or with the point out of place (the first read as 429.5 degrees).
        {"no i", 59, "         "},          {"no M", 26, "         "},
        {"i = 1.2345678", 59, "1.2345678"},  {"e = 78.63580", 70, "78.635800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("mpc.dat", "header\n-----\n" + with("00002", c.column, c.field) + ceres + "\n");
        std::filesystem::remove(folder / "astnames.dat");
        long count = 0, numbered = 0;
        EXPECT_GT(convert_mpcorb("mpc.dat", &count, &numbered, 1000000000L), 0);
        EXPECT_EQ(count, 1);
    }
}

// The number each record's name line keeps, from the packed designation: a letter for the
// hundred-thousands up to 619,999, then the MPC's tilde form, "~" and four base-62 digits
// counted from 620,000 (its own example: "~AZaz" is 3,140,113; here smaller ones, which the
// name line's five hexadecimal digits hold).
TEST_F(MpcorbLines, PackedNumbersOfEveryFormReachTheNameFile) {
    const std::string ceres =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   "
        "2.7666190  0 JPL SBDB                                                        (1) Ceres              ";
    const struct {
        const char* packed;
        long number;
    } cases[] = {{"00433", 433},     {"A0001", 100001}, {"z9999", 619999}, {"~0000", 620000},
                 {"~000z", 620061},  {"~0100", 623844}, {"~0A00", 620000 + 10 * 3844},
                 {"~1Zzz", 620000 + 1 * 238328 + 35 * 3844 + 61 * 62 + 61},
                 // Six digits are no packed number: none rather than a wrong one.
                 {"004331", 0}};
    std::string text = "header\n-----\n";
    for (const auto& c : cases) text += std::string(c.packed) + ceres.substr(std::strlen(c.packed)) + "\n";
    write_file("mpc.dat", text);
    long count = 0, numbered = 0;
    ASSERT_GT(convert_mpcorb("mpc.dat", &count, &numbered, 1000000000L), 0);
    ASSERT_EQ(count, long(std::size(cases)));
    for (size_t k = 0; k < std::size(cases); ++k) {
        char line[50];
        ASSERT_EQ(read_asteroid_name_line(nullptr, line, long(k)), 0) << k;
        EXPECT_EQ(std::strtol(line + 29, nullptr, 16), cases[k].number) << cases[k].packed;
    }
    read_asteroid_name_line(nullptr, nullptr, 0);
}

// A number past the five hexadecimal digits of a name line ("~AZaz", the MPC's own example,
// is 3,140,113) is kept beside the name file and the line reads as unnumbered; a smaller one
// stays in the line. A conversion without such numbers leaves none beside the new file.
TEST_F(MpcorbLines, NumbersPastTheNameLineAreKeptBesideIt) {
    const std::string ceres =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   "
        "2.7666190  0 JPL SBDB                                                        (1) Ceres              ";
    const struct {
        const char* packed;
        long in_line, number;
    } cases[] = {{"00433", 433, 433}, {"~AZaz", 0, 3140113}, {"~1nUV", 1048575, 1048575}, {"~1nUW", 0, 1048576}};
    std::string text = "header\n-----\n";
    for (const auto& c : cases) text += std::string(c.packed) + ceres.substr(5) + "\n";
    write_file("mpc.dat", text);
    long count = 0, numbered = 0;
    ASSERT_GT(convert_mpcorb("mpc.dat", &count, &numbered, 1000000000L), 0);
    ASSERT_EQ(count, long(std::size(cases)));
    for (size_t k = 0; k < std::size(cases); ++k) {
        char line[50];
        ASSERT_EQ(read_asteroid_name_line(nullptr, line, long(k)), 0) << k;
        EXPECT_EQ(std::strtol(line + 29, nullptr, 16), cases[k].in_line) << cases[k].packed;
        EXPECT_EQ(asteroid_line_number(long(k), line), cases[k].number) << cases[k].packed;
    }
    read_asteroid_name_line(nullptr, nullptr, 0);
    write_file("mpc.dat", "header\n-----\n~AZaz" + ceres.substr(5) + "\n" + ceres + "\n");
    ASSERT_GT(convert_mpcorb("mpc.dat", &count, &numbered, 1000000000L), 0);
    write_file("mpc.dat", "header\n-----\n" + ceres + "\n" + ceres + "\n");
    ASSERT_GT(convert_mpcorb("mpc.dat", &count, &numbered, 1000000000L), 0);
    char line[50];
    ASSERT_EQ(read_asteroid_name_line(nullptr, line, 0), 0);
    EXPECT_EQ(asteroid_line_number(0, line), 1);
    read_asteroid_name_line(nullptr, nullptr, 0);
    EXPECT_FALSE(exists("astnums.dat"));
}

// The slope G read from its own columns of the name entry, whatever its sign and size; a
// blank field keeps 0.15 (the first byte of the field was taken for the blank before it, so
// every G from 0 to 9.99 read as 0.15).
TEST_F(MpcorbLines, TheSlopeIsReadFromItsColumns) {
    const std::string ceres =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   "
        "2.7666190  0 JPL SBDB                                                        (1) Ceres              ";
    const struct {
        const char* field;
        double slope;
    } cases[] = {{" 0.32", 0.32}, {"-0.05", -0.05}, {" 0.15", 0.15}, {"     ", 0.15}, {" 0.00", 0.0}, {"10.00", 10.0}};
    auto chart = std::make_unique<ChartState>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::string line = ceres;
        line.replace(14, 5, c.field);
        write_file("mpc.dat", "header\n-----\n" + line + "\n");
        read_asteroid_name_line(nullptr, nullptr, 0);
        long count = 0, numbered = 0;
        chart->mpcorb_epoch = convert_mpcorb("mpc.dat", &count, &numbered, 1000000000L);
        ASSERT_GT(chart->mpcorb_epoch, 0);
        ASSERT_EQ(load_asteroid_position(chart.get(), 1, 2459900.5, nullptr), 0);
        EXPECT_STREQ(current_orbit_name(), "Ceres");
        EXPECT_NEAR(current_orbit_elements().abs_mag, 3.33, 1e-9);
        EXPECT_NEAR(current_orbit_elements().slope, c.slope, 1e-9);
    }
    read_asteroid_name_line(nullptr, nullptr, 0);
}

} // namespace
