// The installed bright-star data through the whole engine: Orion's stars found at their
// places by a pick, Arcturus moved by its proper motion, and the list pass over the Pleiades.
// Skipped when the data kit has not been built into the installed tree.
#include "catalogs/block_files.h"
#include "catalogs/tycho_layer.h"
#include "engine/core/block_cache.h"
#include "engine/chart/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/chart/engine_startup.h"
#include "engine/chart/redraw.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"

#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double DEG = M_PI / 180.0;

class RealSky : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(std::string(PORLA_DATA_DIR) + "/hipp/lg_tycho.lmp"))
            GTEST_SKIP() << "the data kit is not built (make data)";
        home = fs::temp_directory_path() / ("porla_real_sky_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        set_working_folder(home);
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        set_data_roots("");
        release_config_store();
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 1000, 800);
        chart->catalogue_bits |= 0x40;
    }
    void TearDown() override {
        if (slot >= 0) {
            api_free_chart(slot);
            api_shutdown();
        }
        unsetenv("PORLA8_DATA");
        fs::remove_all(home);
    }
    void look_at(double ra_deg, double dec_deg, double zoom, int faint_x10) {
        set_zoom_level(chart, zoom, 0);
        chart->projection.centre_ra = -ra_deg * DEG;
        chart->projection.centre_dec = dec_deg * DEG;
        chart->faint_limit_x10 = faint_x10;
    }
    // Picks at the pixel of a sky position (true RA and dec in degrees).
    FoundObject pick_at(double ra_deg, double dec_deg) {
        prepare_projection(&chart->projection);
        const double pos[2] = {-ra_deg * DEG, dec_deg * DEG};
        int x = 0, y = 0;
        sky_to_pixel(chart, pos, &x, &y);
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_floor = 0.0;
        chart->pass_mode = 1;
        redraw_chart(chart);
        chart->pass_mode = 0;
        return chart->found;
    }
    fs::path home;
    int slot = -1;
    ChartState* chart = nullptr;
};

}  // namespace

TEST_F(RealSky, OrionsStarsAreFoundAtTheirPlaces) {
    look_at(83.8, 0.0, 4, 60);
    struct Star {
        double ra, dec;
        int hip, hd;
        const char* constellation;
        int bayer;
    } stars[] = {
        {88.7929, 7.4071, 27989, 39801, "Ori", 1},   // Betelgeuse
        {78.6345, -8.2016, 24436, 34085, "Ori", 2},  // Rigel
        {84.0534, -1.2019, 26311, 37128, "Ori", 5},  // Alnilam
    };
    for (const auto& s : stars) {
        FoundObject f = pick_at(s.ra, s.dec);
        EXPECT_EQ(f.kind, 10012) << s.hip;
        EXPECT_EQ(f.ids[3], s.hip);
        EXPECT_EQ(f.ids[2], s.hd);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.tag_bytes), 3), s.constellation);
        EXPECT_EQ(f.tag_bytes[5], s.bayer);
        // Positions of J2000; the chart shows no proper motion without its catalogue switch.
        EXPECT_NEAR(-f.ra / DEG, s.ra, 2e-4);
        EXPECT_NEAR(f.dec / DEG, s.dec, 2e-4);
    }
}

TEST_F(RealSky, ArcturusMovesByItsProperMotionAsErfaMovesIt) {
    chart->catalogue_bits |= 0x800;
    chart->chart_jd = 2451545.0 + 100 * 365.25;  // J2100
    look_at(213.9, 19.0, 8, 60);
    FoundObject f = pick_at(213.9153, 19.1824);
    ASSERT_EQ(f.ids[3], 69673);
    // Hipparcos: RA 213.9153 deg, dec 19.1824 deg, pmRA* -1093.39, pmDE -2000.06 mas/yr; no
    // parallax displacement without an observer position.
    const double mas = DEG / 3.6e6;
    double pco[3], pob[3] = {0, 0, 0};
    eraPmpx(213.9153 * DEG, 19.1824 * DEG, -1093.39 * mas / std::cos(19.1824 * DEG), -2000.06 * mas, 0.0, 0.0,
            100.0, pob, pco);
    double ra = 0, dec = 0;
    eraC2s(pco, &ra, &dec);
    // The catalogue's positions and motions are rounded to 0.0001 deg and 0.01 mas/yr.
    const double tolerance = 0.4 * DEG / 3600.0;
    EXPECT_NEAR(std::remainder(-f.ra - ra, 2 * M_PI) * std::cos(dec), 0.0, tolerance);
    EXPECT_NEAR(f.dec - dec, 0.0, tolerance);
    EXPECT_GT(std::fabs(f.dec / DEG - 19.1824), 0.05);  // it did move (200 arc seconds)
}

TEST_F(RealSky, ListPassOverThePleiades) {
    look_at(56.75, 24.1, 7, 70);
    ASSERT_EQ(list_objects_run(chart, 70, 1), 0);
    std::ifstream in(home / "remarks.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string list = text.str();
    for (const char* hip : {" 17702", " 17499", " 17847"})  // Alcyone, Electra, Atlas
        EXPECT_NE(list.find(hip), std::string::npos) << hip;
    EXPECT_GT(std::atoi(list.c_str()), 8);
}
