// The satellite layer on a whole chart drawn headless: the ISS of 2018 January 21 over a
// site in Germany lands within a pixel of where python3-sgp4 and astropy's topocentric place
// put it, its symbol is drawn there, and a pick at its pixel finds it. The chart is saved as
// a PNG under the build's test-output folder.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/drawn_chart_fixture.h"
#include "platform/qt/gdi_qt.h"
#include "platform/testing/settled_file.h"
#include "solar/satellite_layer.h"
#include "solar/satellite_state.h"
#include "solar/comet_layer.h"
#include "solar/tle_cache.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr int W = 1024, H = 768;
constexpr int kSatelliteColour = 0x00FFFF; // yellow: red in the low byte

// python3-sgp4 at the UTC of the chart's UT1 time, astropy TEME to GCRS, minus the site's
// GCRS position (WGS-84, height 0): the ISS's topocentric right ascension and declination.
constexpr double kIssPlace[2] = {-1.1063782875769852, 1.019415984145617};

const char* kIss = "ISS (ZARYA)\n"
                   "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                   "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n";

class SatelliteChart : public DrawnChartTest {
  protected:
    SatelliteChart() : DrawnChartTest("bright.tle", W, H) {}

    void before_start() override {
        DrawnChartTest::before_start();
        write_file("iss.tle", kIss);
    }
    void SetUp() override {
        DrawnChartTest::SetUp();
        if (!chart) return;
        chart->faint_limit_x10 = 60;
        chart->geocentric = 0;
        chart->site_latitude = 50 * kDegToRad;
        chart->site_longitude = -10 * kDegToRad; // 10 degrees east
        chart->site_height = 0;
        chart->chart_jd = chart->bodies_jd = 2458140.4291666667; // 2018 January 21 22:18 UT
        chart->class_bits[kSatelliteClass] = 1 | 4;               // shown, labelled
        chart->class_colours[kSatelliteClass] = kSatelliteColour;
        chart->asteroid_label_form = 0;
        chart->symbol_size = 40;
        set_tle_file(chart, "iss.tle");
    }

    // A chart of 6 degrees with the ISS of the chart time in view.
    void centre_near_the_iss() {
        chart->projection.centre_ra = kIssPlace[0] + 1 * kDegToRad;
        chart->projection.centre_dec = kIssPlace[1] - 1 * kDegToRad;
        set_zoom_level(chart, 6, 0);
    }
    // Pixels in the satellite colour within 8 pixels of (x, y).
    int satellite_pixels_near(int x, int y) {
        int hits = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx)
                hits += (dc->get_pixel(x + dx, y + dy) & 0xFFFFFF) == kSatelliteColour;
        return hits;
    }
    // The pixel where a model made afresh from the cache's set as it now stands puts the
    // satellite at the chart time.
    void pixel_from_the_cached_set(int* x, int* y) {
        FILE* cache = open_tle_cache("iss.tle");
        ASSERT_NE(cache, nullptr);
        TleRecord record;
        TleElements e{};
        ASSERT_EQ(read_tle_set(cache, &record, &e), 0);
        std::fclose(cache);
        SatelliteState s;
        ASSERT_EQ(satellite_state(chart, chart->chart_jd, &e, SAT_ALL, nullptr, &s), 0);
        const double place[2] = {s.v[13], s.v[14]};
        ASSERT_EQ(sky_to_pixel(chart, place, x, y), 0);
    }
};

TEST_F(SatelliteChart, TheIssIsDrawnWithinAPixelOfTheReference) {
    centre_near_the_iss();
    ASSERT_EQ(redraw_chart(chart), 0);
    dc->flush();
    ASSERT_TRUE(dc->image().save(QString::fromStdString((out_dir / "satellite_iss.png").string()), "PNG"));

    int rx = 0, ry = 0;
    ASSERT_EQ(sky_to_pixel(chart, kIssPlace, &rx, &ry), 0);
    TleElements e{};
    FILE* cache = open_tle_cache("iss.tle");
    ASSERT_NE(cache, nullptr);
    TleRecord record;
    ASSERT_EQ(read_tle_set(cache, &record, &e), 0);
    std::fclose(cache);
    SatelliteState s;
    ASSERT_EQ(satellite_state(chart, chart->chart_jd, &e, SAT_ALL, nullptr, &s), 0);
    EXPECT_NEAR(s.v[12] * kEarthRadiusKm, 449.61387532391063, 1.0);
    const double place[2] = {s.v[13], s.v[14]};
    int x = 0, y = 0;
    ASSERT_EQ(sky_to_pixel(chart, place, &x, &y), 0);
    const double scale_arcmin = 60.0 / (std::fabs(chart->projection.scale) * kDegToRad);
    EXPECT_LE(std::abs(x - rx), 1) << "pixel of " << scale_arcmin << " arc minutes";
    EXPECT_LE(std::abs(y - ry), 1);
    ASSERT_GT(rx, 20);
    ASSERT_LT(rx, W - 20);
    // The symbol in the satellite colour around its pixel.
    EXPECT_GT(satellite_pixels_near(rx, ry), 3);
    EXPECT_TRUE(chart->key_bits & kKeySatellite);

    // A pick at its pixel finds it and makes it the current satellite.
    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>(rx + 2);
    chart->found.cursor_y = static_cast<int16_t>(H - (ry - 1));
    chart->pick_floor = 0.0;
    chart->pass_mode = Pass::kPick;
    ASSERT_EQ(redraw_chart(chart), 0);
    chart->pass_mode = Pass::kDraw;
    EXPECT_EQ(chart->found.kind, kKindSatellite);
    EXPECT_STREQ(chart->found.text, "ISS (ZARYA)");
    EXPECT_STREQ(chart->found.text + 70, "25544U");
    EXPECT_NEAR(chart->found.ids[0] / 10.0, 449.6, 1.0); // range, 0.1 km
    EXPECT_EQ(current_satellite_elements().norad_number, 25544);
}

// The sets are parsed once and kept while the cache file stays as it was: the cache rewritten
// in place with a set of the same size but another node is drawn from its new elements.
TEST_F(SatelliteChart, ARewrittenCacheFileIsDrawnFromItsNewSets) {
    centre_near_the_iss();
    ASSERT_EQ(redraw_chart(chart), 0); // makes the cache file
    const std::filesystem::path cache_file = folder / "cache/temp.3le";
    wait_until_settled(cache_file);
    ASSERT_EQ(redraw_chart(chart), 0);
    dc->flush();
    int x0 = 0, y0 = 0;
    pixel_from_the_cached_set(&x0, &y0);
    ASSERT_GT(satellite_pixels_near(x0, y0), 3);

    // The node 0.05 degrees back (a digit 7 - 5: the checksum 4 becomes 9); seen from the
    // site, 450 km away, the set moves by about 50 pixels.
    std::string text = read_file("cache/temp.3le");
    const size_t node = text.find(" 32.9776 ");
    const size_t sum = text.find(" 95614");
    ASSERT_NE(node, std::string::npos);
    ASSERT_NE(sum, std::string::npos);
    text.replace(node, 9, " 32.9276 ");
    text.replace(sum, 6, " 95619");
    const auto size = std::filesystem::file_size(cache_file);
    write_file("cache/temp.3le", text);
    ASSERT_EQ(std::filesystem::file_size(cache_file), size);
    ASSERT_EQ(redraw_chart(chart), 0);
    dc->flush();
    int x1 = 0, y1 = 0;
    pixel_from_the_cached_set(&x1, &y1);
    ASSERT_GT(std::abs(x1 - x0) + std::abs(y1 - y0), 20) << x0 << "," << y0 << " " << x1 << "," << y1;
    EXPECT_GT(satellite_pixels_near(x1, y1), 3) << x0 << "," << y0 << " " << x1 << "," << y1;
    EXPECT_EQ(satellite_pixels_near(x0, y0), 0);
}

// The initialised model of each set is kept with the parse it was made from: a cache file
// rewritten with values that the model takes at its start (not at each propagation) is drawn
// where a model made afresh from the new set puts it, and nothing stays where the old model
// put it. Each rewrite keeps the file's size and the line's checksum.
TEST_F(SatelliteChart, ARewrittenCacheFileIsDrawnFromModelsOfItsNewSets) {
    centre_near_the_iss();
    ASSERT_EQ(redraw_chart(chart), 0); // makes the cache file
    const std::filesystem::path cache_file = folder / "cache/temp.3le";
    wait_until_settled(cache_file);
    ASSERT_EQ(redraw_chart(chart), 0);
    dc->flush();
    int x0 = 0, y0 = 0;
    pixel_from_the_cached_set(&x0, &y0);
    ASSERT_GT(satellite_pixels_near(x0, y0), 3);
    const std::string original = read_file("cache/temp.3le");

    struct Rewrite {
        const char* what;
        const char* from; // text of line 2 and the new text in its place
        const char* to;
    };
    // A day after the epoch, 0.0001 revolutions a day less moves the ISS 4 km back along its
    // orbit, and 0.1 degree less inclination 10 km across it: tens of pixels or more here.
    const Rewrite rewrites[] = {
        {"mean motion", "15.54190080 95614", "15.54180080 95613"},
        {"inclination", "51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614",
         "51.5424  32.9776 0003646  28.7227  39.5332 15.54190080 95613"},
    };
    for (const Rewrite& r : rewrites) {
        SCOPED_TRACE(r.what);
        std::string text = original;
        const size_t at = text.find(r.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(r.from), r.to);
        write_file("cache/temp.3le", text);
        ASSERT_EQ(std::filesystem::file_size(cache_file), original.size());
        dc->pattern_fill(0, 0, W, H, GDI_BLACKNESS);
        ASSERT_EQ(redraw_chart(chart), 0);
        dc->flush();
        int x1 = 0, y1 = 0;
        pixel_from_the_cached_set(&x1, &y1);
        ASSERT_GT(std::abs(x1 - x0) + std::abs(y1 - y0), 20) << x0 << "," << y0 << " " << x1 << "," << y1;
        EXPECT_GT(satellite_pixels_near(x1, y1), 3) << x0 << "," << y0 << " " << x1 << "," << y1;
        EXPECT_EQ(satellite_pixels_near(x0, y0), 0);
        wait_until_settled(cache_file);
    }
}

// A redraw at the chart time of the last one takes each set's propagation as it stands; one
// at another time propagates again: the ISS is drawn where a state computed afresh puts it,
// after times a second apart and back (about 90 pixels a second seen from the site).
TEST_F(SatelliteChart, ARedrawAtAnotherTimeDrawsTheSatelliteWhereItIsThen) {
    centre_near_the_iss();
    ASSERT_EQ(redraw_chart(chart), 0); // makes the cache file, kept once it has settled
    wait_until_settled(folder / "cache/temp.3le");
    TleElements e{};
    FILE* cache = open_tle_cache("iss.tle");
    ASSERT_NE(cache, nullptr);
    TleRecord record;
    ASSERT_EQ(read_tle_set(cache, &record, &e), 0);
    std::fclose(cache);
    const double t0 = chart->chart_jd, second = 1.0 / 86400.0;
    int last_x = -1000, last_y = -1000;
    for (const double t : {t0, t0, t0 + 0.5 * second, t0, t0 - second}) {
        SCOPED_TRACE(testing::Message() << (t - t0) / second << " s");
        chart->chart_jd = chart->bodies_jd = t;
        dc->pattern_fill(0, 0, W, H, GDI_BLACKNESS);
        ASSERT_EQ(redraw_chart(chart), 0);
        dc->flush();
        SatelliteState s;
        ASSERT_EQ(satellite_state(chart, t, &e, SAT_ALL, nullptr, &s), 0);
        const double place[2] = {s.v[13], s.v[14]};
        int x = 0, y = 0;
        ASSERT_EQ(sky_to_pixel(chart, place, &x, &y), 0);
        EXPECT_GT(satellite_pixels_near(x, y), 3) << x << "," << y;
        if (std::abs(x - last_x) > 20 || std::abs(y - last_y) > 20) {
            EXPECT_EQ(satellite_pixels_near(last_x, last_y), 0) << "still at " << last_x << "," << last_y;
        }
        last_x = x;
        last_y = y;
    }
}

TEST_F(SatelliteChart, AnObserverOnTheIssOrbit) {
    double out[6];
    std::snprintf(chart->site_text, sizeof chart->site_text, "sISS (ZARYA)");
    ASSERT_EQ(observer_on_orbit(chart, chart->chart_jd, out), 0);
    // python3-sgp4 at the chart time: 6774.00 km from the Earth's centre at 7.6728 km/s.
    const double r = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]) / kEarthRadiusInAu * kEarthRadiusKm;
    const double v =
        std::sqrt(out[3] * out[3] + out[4] * out[4] + out[5] * out[5]) / kEarthRadiusInAu * kEarthRadiusKm / 60.0;
    EXPECT_NEAR(r, 6773.9996, 1.0);
    EXPECT_NEAR(v, 7.672845, 0.002);
    // Another site leaves the orbit at once; an unknown name is a failure with a zero vector.
    std::snprintf(chart->site_text, sizeof chart->site_text, "fBerlin");
    EXPECT_EQ(observer_on_orbit(chart, chart->chart_jd, out), 0);
    EXPECT_EQ(out[0], 0.0);
    std::snprintf(chart->site_text, sizeof chart->site_text, "sNo Such Satellite");
    EXPECT_EQ(observer_on_orbit(chart, chart->chart_jd, out), 1);
    EXPECT_EQ(out[0], 0.0);
    observer_on_orbit(nullptr, 0.0, nullptr);
}

} // namespace
