// The installed bright-star data through the whole engine: Orion's stars found at their
// places by a pick, Arcturus moved by its proper motion, and the list pass over the Pleiades.
// Skipped when the data kit has not been built into the installed tree.
#include "catalogs/block_files.h"
#include "catalogs/tycho_layer.h"
#include "engine/core/block_cache.h"
#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "drive/engine_startup.h"
#include "engine/chart/frames.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "solar/body_table.h"
#include "info/ephemeris_generator.h"

#include <erfa.h>
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace fs = std::filesystem;

namespace {

class RealSky : public InstalledChartTest {
  protected:
    RealSky() : InstalledChartTest("hipp/lg_tycho.lmp") {}

    void before_start() override {
        // No overlays: a pick must find the stars, not the constellation lines through them.
        std::ofstream(folder / "overlays.nam") << "0000" << std::string(47, ' ') << "!\n";
    }
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        set_chart_size(chart, 1000, 800);
        chart->catalogue_bits |= kCatalogueLayersAfterShading;
    }
    void look_at(double ra_deg, double dec_deg, double zoom, int faint_x10) {
        set_zoom_level(chart, zoom, 0);
        chart->projection.centre_ra = -ra_deg * kDegToRad;
        chart->projection.centre_dec = dec_deg * kDegToRad;
        chart->faint_limit_x10 = faint_x10;
    }
    // Picks at the pixel of a sky position (true RA and dec in degrees).
    FoundObject pick_at(double ra_deg, double dec_deg) {
        prepare_chart_geometry(chart);
        const double pos[2] = {-ra_deg * kDegToRad, dec_deg * kDegToRad};
        int x = 0, y = 0;
        sky_to_pixel(chart, pos, &x, &y);
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_floor = 0.0;
        chart->pass_mode = Pass::kPick;
        redraw_chart(chart);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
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
        EXPECT_NEAR(-f.ra / kDegToRad, s.ra, 2e-4);
        EXPECT_NEAR(f.dec / kDegToRad, s.dec, 2e-4);
    }
}

TEST_F(RealSky, ArcturusMovesByItsProperMotionAsErfaMovesIt) {
    chart->catalogue_bits |= kCatalogueProperMotion;
    chart->chart_jd = 2451545.0 + 100 * 365.25;  // J2100
    look_at(213.9, 19.0, 8, 60);
    FoundObject f = pick_at(213.9153, 19.1824);
    ASSERT_EQ(f.ids[3], 69673);
    // Hipparcos: RA 213.9153 deg, dec 19.1824 deg, pmRA* -1093.39, pmDE -2000.06 mas/yr; no
    // parallax displacement without an observer position.
    const double mas = kDegToRad / 3.6e6;
    double pco[3], pob[3] = {0, 0, 0};
    eraPmpx(213.9153 * kDegToRad, 19.1824 * kDegToRad, -1093.39 * mas / std::cos(19.1824 * kDegToRad), -2000.06 * mas, 0.0, 0.0,
            100.0, pob, pco);
    double ra = 0, dec = 0;
    eraC2s(pco, &ra, &dec);
    // The catalogue's positions and motions are rounded to 0.0001 deg and 0.01 mas/yr.
    const double tolerance = 0.4 * kDegToRad / 3600.0;
    EXPECT_NEAR(std::remainder(-f.ra - ra, 2 * kPi) * std::cos(dec), 0.0, tolerance);
    EXPECT_NEAR(f.dec - dec, 0.0, tolerance);
    EXPECT_GT(std::fabs(f.dec / kDegToRad - 19.1824), 0.05);  // it did move (200 arc seconds)
}

// Sirius is the one record the layer moves by further years of motion; Procyon and Alpha
// Centauri have the largest motions among the near bright stars. The reference is ERFA's
// geocentric apparent place (equinox based) of the values the kit was given (d3-celestial
// J2000 positions, Stellarium's proper motions, KStars' parallaxes), with no radial velocity
// since the records carry none, and the stars' annual parallax only when the engine knows
// the observer's place in the solar system.
TEST_F(RealSky, BrightNearStarsStandAtErfasApparentPlace) {
    chart->catalogue_bits |= kCatalogueProperMotion;
    chart->observer_body = 3;  // on the Earth: the apparent place applies
    struct Star {
        const char* name;
        int hip;
        double ra, dec, pm_ra, pm_dec, parallax;  // deg, deg, mas/yr (RA times cos dec), mas
    } stars[] = {
        {"Sirius", 32349, 101.2872, -16.7161, -546.01, -1223.07, 379.20},
        {"Procyon", 37279, 114.8255, 5.2250, -716.57, -1034.58, 285.90},
        {"Alpha Centauri A", 71683, 219.9021, -60.8340, -3678.19, 481.84, 742.10},
    };
    const double mas = kDegToRad / 3.6e6;
    for (double year : {1975.0, 2075.0}) {
        const double jd = 2451545.0 + (year - 2000.0) * 365.25;
        chart->chart_jd = jd;
        double observer[3];
        const bool parallax = observer_heliocentric_position(chart, observer);
        for (const Star& s : stars) {
            double ri = 0, di = 0, eo = 0;
            // TT for ERFA: a minute more or less of Delta T moves these places by microarcseconds.
            const double tt = jd + 60.0 / 86400.0;
            eraAtci13(s.ra * kDegToRad, s.dec * kDegToRad, s.pm_ra * mas / std::cos(s.dec * kDegToRad), s.pm_dec * mas,
                      parallax ? s.parallax / 1000.0 : 0.0, 0.0, tt, 0.0, &ri, &di, &eo);
            const double ra = eraAnp(ri - eo), dec = di;
            // Picked where its motion has taken it on the chart's J2000 frame; a field wider
            // than a degree, so that no binary orbit moves the pair.
            double pco[3], pob[3] = {0, 0, 0}, ra_then = 0, dec_then = 0;
            eraPmpx(s.ra * kDegToRad, s.dec * kDegToRad, s.pm_ra * mas / std::cos(s.dec * kDegToRad), s.pm_dec * mas, 0.0,
                    0.0, year - 2000.0, pob, pco);
            eraC2s(pco, &ra_then, &dec_then);
            look_at(s.ra, s.dec, 6, 60);
            FoundObject f = pick_at(eraAnp(ra_then) / kDegToRad, dec_then / kDegToRad);
            ASSERT_EQ(f.ids[3], s.hip) << s.name << " " << year;
            const double j2000[2] = {f.ra, f.dec};
            double mean[2], apparent[2];
            apparent_place(chart, apparent, mean, j2000, jd);
            const double tolerance = 0.1 * kDegToRad / 3600.0;
            EXPECT_NEAR(std::remainder(-apparent[0] - ra, 2 * kPi) * std::cos(dec), 0.0, tolerance)
                << s.name << " " << year;
            EXPECT_NEAR(apparent[1] - dec, 0.0, tolerance) << s.name << " " << year;
        }
    }
}

// The installed start-up settings are what a fresh install draws with: Barnard's star, the
// fastest of all, stands where its proper motion has taken it.
TEST_F(RealSky, AFreshInstallMovesBarnardsStar) {
    ASSERT_EQ(read_chart_settings(chart, (std::string(PORLA_DATA_DIR) + "/startup.mar").c_str()), 0);
    set_chart_size(chart, 1000, 800);
    chart->chart_jd = 2451545.0 + 100 * 365.25;  // J2100
    const double mas = kDegToRad / 3.6e6;
    double pco[3], pob[3] = {0, 0, 0};
    // The kit's values: d3-celestial's J2000 place, Stellarium's motions (mas/yr).
    eraPmpx(269.4521 * kDegToRad, 4.6934 * kDegToRad, -798.80 * mas / std::cos(4.6934 * kDegToRad), 10277.30 * mas, 0.0, 0.0,
            100.0, pob, pco);
    double ra = 0, dec = 0;
    eraC2s(pco, &ra, &dec);
    look_at(269.43, 4.98, 9, 100);
    FoundObject f = pick_at(eraAnp(ra) / kDegToRad, dec / kDegToRad);
    ASSERT_EQ(f.ids[3], 87937);
    EXPECT_NEAR(std::remainder(-f.ra - ra, 2 * kPi) * std::cos(dec), 0.0, 0.4 * kDegToRad / 3600.0);
    EXPECT_NEAR(f.dec - dec, 0.0, 0.4 * kDegToRad / 3600.0);
}

// The installed star files name their own edition: an empty "asteroid\astnum" in the user's
// folder changes nothing about the stars.
TEST_F(RealSky, AnEmptyAsteroidCountFileLeavesTheStarsAsTheyAre) {
    std::ofstream(folder / "astnum").flush();
    count_asteroids(chart);
    ASSERT_FALSE(engine_state.data_edition_known);
    look_at(83.8, 0.0, 4, 60);
    FoundObject f = pick_at(88.7929, 7.4071);
    EXPECT_EQ(f.ids[3], 27989);  // Betelgeuse
    EXPECT_NEAR(-f.ra / kDegToRad, 88.7929, 2e-4);
}

// With star colours on, Betelgeuse is drawn red and Rigel blue; with them off both are white.
TEST_F(RealSky, StarColoursFollowTheColourSwitch) {
    gdi_ensure_gui_application();
    look_at(83.8, 0.0, 4, 60);
    QtDeviceContext dc(chart->width_px, chart->height_px);
    chart->surface->dc = &dc;
    struct Seen {
        int red, green, blue;
    };
    auto seen = [&](double ra_deg, double dec_deg) {
        const double pos[2] = {-ra_deg * kDegToRad, dec_deg * kDegToRad};
        int x = 0, y = 0;
        sky_to_pixel(chart, pos, &x, &y);
        const QRgb c = dc.image().pixel(x, y);
        return Seen{qRed(c), qGreen(c), qBlue(c)};
    };
    for (int scheme : {1, 0}) {
        chart->colour_scheme = scheme;
        ASSERT_EQ(redraw_chart(chart), 0);
        dc.flush();
        prepare_projection(&chart->projection);
        const Seen betelgeuse = seen(88.7929, 7.4071), rigel = seen(78.6345, -8.2016);
        if (scheme) {
            EXPECT_GT(betelgeuse.red, betelgeuse.blue + 60);
            EXPECT_GT(rigel.blue, rigel.red + 20);
        } else {
            for (const Seen& s : {betelgeuse, rigel}) {
                EXPECT_GT(s.red, 200);
                EXPECT_EQ(s.red, s.green);
                EXPECT_EQ(s.red, s.blue);
            }
        }
    }
    chart->surface->dc = nullptr;
}

TEST_F(RealSky, ListPassOverThePleiades) {
    look_at(56.75, 24.1, 7, 70);
    ASSERT_EQ(list_objects_run(chart, 70, 1), 0);
    std::ifstream in(folder / "remarks.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string list = text.str();
    for (const char* hip : {" 17702", " 17499", " 17847"})  // Alcyone, Electra, Atlas
        EXPECT_NE(list.find(hip), std::string::npos) << hip;
    EXPECT_GT(std::atoi(list.c_str()), 8);
}

// An ephemeris of a picked star is headed with the star's name, never with bytes of its
// record (the pick keeps the binary record where other objects keep their names).
TEST_F(RealSky, AnEphemerisOfAPickedStarIsHeadedWithItsName) {
    struct Star {
        double ra, dec;
        int hip;
        const char* name;
    } stars[] = {{88.7929, 7.4071, 27989, "Betelgeuse"}, {101.2872, -16.7161, 32349, "Sirius"}};
    for (const Star& s : stars) {
        look_at(s.ra, s.dec, 6, 60);
        const FoundObject f = pick_at(s.ra, s.dec);
        ASSERT_EQ(f.ids[3], s.hip) << s.name;
        chart->animation_step = 1.0 / 24;
        ASSERT_EQ(generate_ephemeris(chart, 1, 3), 0) << s.name;
        std::ifstream remarks(folder / "remarks.txt");
        std::string mark, title;
        std::getline(remarks, mark); // the fixed-font mark
        std::getline(remarks, title);
        EXPECT_EQ(title, s.name);
    }
}
