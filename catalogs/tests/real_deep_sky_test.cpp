// The installed deep-sky data through the whole engine with the shipped start-up settings:
// charts of Sagittarius, Orion and Andromeda rendered to PNG, M 69 found and labelled where
// OpenNGC puts it, M31 and M87 picked as galaxies with their PGC numbers, R Leo as a variable
// star, the Milky Way picked as an outline, and the Messier table checked against OpenNGC.
// Skipped when the data kit has not been built into the installed tree.
#include "catalogs/deep_sky_records.h"
#include "catalogs/deep_sky_symbols.h"
#include "catalogs/nebula_outlines.h"
#include "catalogs/variable_layer.h"
#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/constellations.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "layers/legend.h"
#include "engine/testing/recording_dc.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"

#include <QImage>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace fs = std::filesystem;

namespace {

class RealDeepSky : public InstalledChartTest {
  protected:
    RealDeepSky() : InstalledChartTest("variable/variable.lmp") {}

    void before_start() override {
        gdi_ensure_gui_application();
    }
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        read_startup_chart();
        set_chart_size(chart, width, height);
        chart->frame = 0;
    }
    void TearDown() override {
        if (chart) chart->surface->dc = nullptr;
        InstalledChartTest::TearDown();
    }
    void look_at(double ra_deg, double dec_deg, double zoom) {
        set_zoom_level(chart, zoom, 0);
        chart->projection.centre_ra = -ra_deg * kDegToRad;
        chart->projection.centre_dec = dec_deg * kDegToRad;
    }
    FoundObject pick_at(double ra_deg, double dec_deg) {
        prepare_projection(&chart->projection);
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
    // Renders the chart on the Qt device and saves it as test-output/<name>.png.
    void render(const std::string& name) {
        QtDeviceContext dc(width, height);
        chart->surface->dc = &dc;
        ASSERT_EQ(redraw_chart(chart), 0);
        dc.flush();
        const fs::path out = fs::path(PORLA_BINARY_DIR) / "test-output";
        fs::create_directories(out);
        EXPECT_TRUE(dc.image().save(QString::fromStdString((out / (name + ".png")).string())));
        chart->surface->dc = nullptr;
    }
    int width = 1200, height = 900;
};

}  // namespace

TEST_F(RealDeepSky, SagittariusShowsTheMilkyWayAndM69) {
    look_at(277.8468, -32.348, 4);
    render("sagittarius");
    // M 69 where OpenNGC puts it: 18h 31m 23.23s, -32 20' 52.7" (NGC 6637).
    const FoundObject f = pick_at(277.8467917, -32.3479722);
    EXPECT_EQ(f.kind, kKindDeepSky);
    EXPECT_STREQ(f.text, "M 69");
    EXPECT_EQ(f.ids[1], 6637);
    EXPECT_EQ(f.extra[3], -74);  // the globular-cluster symbol
    EXPECT_NEAR(std::remainder(-f.ra / kDegToRad - 277.8467917, 360.0) * 3600.0, 0.0, 0.1);
    EXPECT_NEAR(f.dec / kDegToRad * 3600.0, -32.3479722 * 3600.0, 0.1);

    // The label is queued and drawn beside it; the Milky Way's shades fill polygons.
    RecordingDc dc;
    chart->surface->dc = &dc;
    redraw_chart(chart);
    chart->surface->dc = nullptr;
    bool labelled = false;
    int polygons = 0;
    for (const std::string& call : dc.calls) {
        labelled |= call.size() > 5 && call.compare(call.size() - 5, 5, " M 69") == 0;
        polygons += call.rfind("polygon ", 0) == 0;
    }
    EXPECT_TRUE(labelled);
    EXPECT_GT(polygons, 5);
}

TEST_F(RealDeepSky, GalaxiesPickWithTheirPgcNumbers) {
    struct Case {
        double ra, dec;
        const char* name;
        int ngc, pgc;
        double major_arcmin;
    } cases[] = {{10.6847917, 41.2690556, "M31", 224, 2557, 177.83},
                 {187.7059167, 12.3911111, "M87", 4486, 41361, 7.11}};
    for (const Case& c : cases) {
        look_at(c.ra, c.dec, 6);
        render(std::string("galaxy_") + c.name);
        const FoundObject f = pick_at(c.ra, c.dec);
        EXPECT_EQ(f.kind, kKindGalaxy) << c.name;
        EXPECT_STREQ(f.text, c.name);
        EXPECT_EQ(f.number, c.ngc);
        EXPECT_EQ(f.ids[0], c.pgc);
        EXPECT_NEAR(std::remainder(-f.ra / kDegToRad - c.ra, 360.0) * 3600.0, 0.0, 0.1) << c.name;
        EXPECT_NEAR(f.dec / kDegToRad * 3600.0, c.dec * 3600.0, 0.1) << c.name;
        // The size code keeps about 2% of a large axis, 0.1' of a small one.
        EXPECT_NEAR(f.extra[0] / 100.0, c.major_arcmin, std::max(0.1, 0.02 * c.major_arcmin)) << c.name;
    }
}

TEST_F(RealDeepSky, M31KeepsOpenNgcsAxesAndPositionAngle) {
    // OpenNGC: NGC 224, 177.83' x 69.66', position angle 35 degrees, PGC 2557. Its galaxy
    // record in the large file: number 224, PGC 2557 in bytes 8-9.
    std::ifstream in(std::string(PORLA_DATA_DIR) + "/variable/variable.lmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t found = std::string::npos;
    for (size_t at = 0; at + GALAXY_RECORD_BYTES <= bytes.size(); ++at)
        if (bytes.compare(at, 2, "\xe0\x00", 2) == 0 && bytes.compare(at + 8, 2, "\xfd\x09", 2) == 0) {
            found = at;
            break;
        }
    ASSERT_NE(found, std::string::npos);
    GalaxyRecord g;
    decode_galaxy_record(reinterpret_cast<const uint8_t*>(bytes.data() + found), false, &g);
    EXPECT_EQ(g.pgc, 2557);
    EXPECT_NEAR(g.angle_code * 360.0 / 256.0, 35.0, 360.0 / 512.0);  // half a code step
    // Half a step of the size code: 10' steps above 100', 2.5' steps from 48' to 98'.
    EXPECT_NEAR(decode_size_byte(g.major_code) / 100.0, 177.83, 10.0 / 2);
    EXPECT_NEAR(decode_size_byte(g.minor_code) / 100.0, 69.66, 2.5 / 2);
    double pos[2];
    unpack_position24(pos, reinterpret_cast<const uint8_t*>(bytes.data() + found + 2));
    EXPECT_NEAR(std::remainder(-pos[0] / kDegToRad - 10.6847917, 360.0) * 3600.0, 0.0, 0.1);
    EXPECT_NEAR((pos[1] / kDegToRad - 41.2690556) * 3600.0, 0.0, 0.1);
}

TEST_F(RealDeepSky, OrionAndAndromedaRender) {
    look_at(83.8, 0.0, 3);
    render("orion");
    look_at(12.0, 38.0, 3);
    render("andromeda");
    look_at(266.4, -29.0, 1);
    render("milky_way_all_sky");
    // The Milky Way is picked as an outline near the galactic centre.
    look_at(266.4, -29.0, 2);
    const FoundObject f = pick_at(266.4, -29.0);
    EXPECT_EQ(f.kind, kKindOutline);
    EXPECT_EQ(f.number, 1);
}

TEST_F(RealDeepSky, RLeoPicksAsAVariableStar) {
    // R Leo (HIP 48036): 09h 47m 33.5s, +11 25' 44" (J2000).
    look_at(146.8896, 11.4289, 8);
    chart->faint_limit_x10 = 120;
    const FoundObject f = pick_at(146.8896, 11.4289);
    EXPECT_EQ(f.kind, kKindVariable);
    EXPECT_EQ(f.number, 1);  // R
    EXPECT_EQ(f.tag_bytes[0], 1 + constellation_index("Leo"));
}

TEST(OpenNgc, EveryMessierNumberOfTheTableNamesItsOpenNgcObject) {
    // OpenNGC's Messier objects and their NGC numbers, read from the KStars catalogue with
    // Python's sqlite3 (M24 is the star cloud there; the table keeps NGC 6603 inside it).
    const char* catalogue = "/usr/share/kstars/OpenNGC.kscat";
    if (!fs::exists(catalogue)) ORACLE_MISSING() << "kstars-data is not installed";
    const std::string out = (fs::temp_directory_path() / ("porla_messier_" + std::to_string(getpid()))).string();
    const std::string command =
        "python3 -c \"import sqlite3,re,sys;c=sqlite3.connect('file:" + std::string(catalogue) +
        "?mode=ro',uri=True)\nfor n,i in c.execute(\\\"select name,catalog_identifier from cat where name like 'M %'\\\"):"
        "\n m=re.match(r'NGC0*(\\d+)$',i or '');print(n[2:],m.group(1) if m else 0)\" > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    int m = 0, ngc = 0, checked = 0;
    while (in >> m >> ngc) {
        if (m == 24) continue;
        EXPECT_EQ(messier_ngc_number(m), ngc) << "M" << m;
        ++checked;
    }
    fs::remove(out);
    EXPECT_GE(checked, 100);
}

// Over Lyra, with the Ring Nebula in view, the legend's object key names the planetary
// nebula: every pixel of its key texts lies inside the key column's frame, and a second
// redraw of the same chart gives the same picture (the column reserved for the labels does
// not change with what the first redraw drew).
TEST_F(RealDeepSky, LegendKeyTextsStayInsideTheirFrame) {
    look_at(283.3963, 33.0292, 5);  // M 57
    ASSERT_TRUE(chart->feature_bits & kFeatureLegend) << "the installed settings show the legend";
    chart->legend_bits |= kLegendNoCompass;      // no compass beside the column: nothing hides a text run out
    chart->legend_bits &= ~kLegendNoObjectKey;    // the object key shown
    chart->clock_bits = 0;           // the same moment for both redraws
    QtDeviceContext dc(width, height);
    chart->surface->dc = &dc;
    ASSERT_EQ(redraw_chart(chart), 0);
    const QImage first = dc.image().copy();
    ASSERT_TRUE(chart->key_bits & (1u << 3)) << "no planetary nebula drawn";
    ASSERT_EQ(redraw_chart(chart), 0);
    const fs::path out = fs::path(PORLA_BINARY_DIR) / "test-output";
    fs::create_directories(out);
    dc.image().save(QString::fromStdString((out / "legend_lyra.png").string()));
    EXPECT_TRUE(dc.image() == first) << "the second redraw moved something";

    // The legend alone on a blank device: what lies outside the frame in the column's rows
    // was drawn by a key line past it.
    QtDeviceContext blank(width, height);
    chart->surface->dc = &blank;
    draw_legend(chart, nullptr, -1.0);
    LegendItem items[kLegendItemMax];
    const int n = layout_legend_strip(chart, items);
    place_label(chart->surface, nullptr, 0, 0, 0, 0, 0);
    chart->surface->dc = nullptr;
    const LegendItem *group = nullptr, *kinds = nullptr;
    for (int i = 0; i < n; ++i) {
        if (items[i].code == 64) group = &items[i];
        if (items[i].code == 4) kinds = &items[i];
    }
    ASSERT_NE(group, nullptr);
    ASSERT_NE(kinds, nullptr);
    const QImage& legend = blank.image();
    const QRgb empty = 0xFF000000u;  // the blank device's black
    int outside = 0, inside = 0, rightmost = -1;
    for (int y = std::max(0, group->top); y <= group->bottom && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (legend.pixel(x, y) == empty) continue;
            if (x > group->right) {
                ++outside;
                rightmost = std::max(rightmost, x);
            } else if (y > kinds->top && y < kinds->bottom && x > group->left + 3 * chart->surface->char_width) {
                ++inside;  // the key texts' letters
            }
        }
    EXPECT_GT(inside, 50) << "no key text drawn";
    EXPECT_EQ(outside, 0) << "key text up to x = " << rightmost << ", the frame ends at " << group->right;
    legend.save(QString::fromStdString((out / "legend_lyra_keys.png").string()));
}
