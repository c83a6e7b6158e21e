// Deep-sky objects of the installed data picked on a chart and their information texts: the
// Andromeda galaxy, the Ring nebula and the Cave nebula with the catalogue blocks the data kit
// wrote for them. Skipped without the data kit.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "drive/engine_startup.h"
#include "engine/core/canned_templates.h"
#include "info/pick_description.h"
#include "engine/chart/object_kind.h"
#include "info/object_remarks.h"
#include "platform/paths.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace fs = std::filesystem;

namespace {

class RealDeepSky : public InstalledChartTest {
  protected:
    RealDeepSky() : InstalledChartTest("pgc/comp_pgc.dat") {}

    void before_start() override {
        forget_missing_template_files();
        forget_last_remarks();
    }
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        set_chart_size(chart, 1000, 800);
        chart->catalogue_bits |= kCatalogueLayersAfterShading;
        // Every object class shown, whatever its magnitude.
        for (int& word : chart->class_bits) word = 1;
        chart->chart_jd = 2461056.25;
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
    }
    void TearDown() override {
        forget_missing_template_files();
        InstalledChartTest::TearDown();
    }
    // Picks the object of that kind (and name, when given) at the position (degrees) on a narrow chart,
    // stepping on with "next object" past its neighbours, and returns its information text.
    std::string remarks_at(double ra, double dec, int kind, const char* name) {
        set_zoom_level(chart, 6, 0);
        chart->projection.centre_ra = -ra * kDegToRad;
        chart->projection.centre_dec = dec * kDegToRad;
        // Stars down to magnitude 1 only: the object is the nearest thing at its place.
        chart->faint_limit_x10 = 10;
        prepare_projection(&chart->projection);
        const double pos[2] = {-ra * kDegToRad, dec * kDegToRad};
        double pixel[2];
        api_sky_to_screen(slot, pixel, pos);
        char text[kPickTextSize] = {};
        EXPECT_EQ(api_identify_object(slot, pixel, 0, text, 0), 0);
        for (int next = 0; next < 12 && (chart->found.kind != kind || (name && std::strcmp(chart->found.text, name) != 0)); ++next)
            EXPECT_EQ(api_identify_object(slot, pixel, 0, text, 1), 0);
        EXPECT_EQ(chart->found.kind, kind) << text << " / " << chart->found.text;
        EXPECT_EQ(api_write_object_info(slot), 1);
        return read_file(folder / "remarks.txt");
    }
};

}  // namespace

TEST_F(RealDeepSky, TheAndromedaGalaxyShowsItsPgcAndNgcBlocksOnce) {
    const std::string text = remarks_at(10.6847, 41.2690, kKindGalaxy, nullptr);
    for (const char* line : {"PGC 2557\n", "Morphological type: SA(s)b\n", "^NGC^ 224\n", "^UGC^ 454\n",
                             "^MESS^ 31\n", "^NGC 2000.0^ data:\n", "RA (2000.0)  00h42.7m\n",
                             "Dec (2000.0) +41 16'\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // 778 kpc: distance modulus 24.45; the derived distance to two significant figures.
    EXPECT_NE(text.find("Distance: 0.8 Mpc\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Distance: 2.5 million light years\n"), std::string::npos) << text;
    // The NGC block comes once, although the cross index leads from it back to the galaxy.
    const size_t ngc = text.find("^NGC 2000.0^");
    EXPECT_EQ(text.find("^NGC 2000.0^", ngc + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("PGC 2557\n", text.find("PGC 2557\n") + 1), std::string::npos) << text;
}

TEST_F(RealDeepSky, TheRingNebulaIsFoundInThePlanetaryNebulaListThroughItsMessierNumber) {
    const std::string text = remarks_at(283.3959, 33.0286, kKindDeepSky, "M 57");
    EXPECT_STREQ(chart->found.text, "M 57");
    for (const char* line : {"Planetary nebula ^PK^ 063+13.1\n", "PN G 063.1+13.9\n", "^NGC 2000.0^ data:\n",
                             "planetary nebula, M 57: Ring Nebula, NGC 6720\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST_F(RealDeepSky, TheCaveNebulaShowsItsBrightNebulaRecordWithItsSharplessNumber) {
    const std::string text = remarks_at(344.3208, 62.4758, kKindDeepSky, "S 155");
    EXPECT_STREQ(chart->found.text, "S 155") << chart->found.ra / kDegToRad << " " << chart->found.dec / kDegToRad << " " << chart->found.extra[2];
    for (const char* line : {"Bright nebula ^LBN^ 529\n", "Also Sh2-155\n", "RA  "})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST_F(RealDeepSky, AskedForAsNgc224TheGalaxyBlockFollowsAndTheNgcBlockStaysSingle) {
    chart->found = FoundObject{};
    chart->found.kind = kKindNgcIc;
    chart->found.number = 224;
    chart->found.ra = -10.6847 * kDegToRad;
    chart->found.dec = 41.2690 * kDegToRad;
    ASSERT_EQ(api_write_object_info(slot), 1);
    const std::string text = read_file(folder / "remarks.txt");
    const size_t ngc = text.find("^NGC 2000.0^ data:\n");
    const size_t pgc = text.find("PGC 2557\n");
    ASSERT_NE(ngc, std::string::npos) << text;
    ASSERT_NE(pgc, std::string::npos) << text;
    EXPECT_LT(ngc, pgc) << text;
    EXPECT_EQ(text.find("^NGC 2000.0^", ngc + 1), std::string::npos) << text;
    EXPECT_NE(text.find("^NGC^ 224\n"), std::string::npos) << text;
}

// The NGC 2000.0 description of the kit ("open cluster, M 44: Beehive, Praesepe Cluster, NGC
// 2632") is longer than its field: it keeps the names that fit whole.
TEST_F(RealDeepSky, TheBeehivesDescriptionEndsWithANameThatFitsWhole) {
    const std::string text = remarks_at(130.0925, 19.6720, kKindDeepSky, "M 44");
    EXPECT_NE(text.find("open cluster, M 44: Beehive, Praesepe Cluster\n"), std::string::npos) << text;
}
