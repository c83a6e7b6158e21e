// Betelgeuse from the installed star data through the pick, the pick description and the
// information text: its designations, its rise, transit and set against astropy, the pick
// file, and a second request after a list-mode redraw. Skipped without the data kit.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/chart/object_kind.h"
#include "info/object_remarks.h"
#include "info/pick_description.h"
#include "info/rise_transit_set.h"
#include "platform/paths.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace fs = std::filesystem;

namespace {

class RealPick : public InstalledChartTest {
  protected:
    RealPick() : InstalledChartTest("hipp/lg_tycho.lmp") {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        set_chart_size(chart, 1000, 800);
        chart->catalogue_bits |= kCatalogueLayersAfterShading;
        // Munich, 2026 January 15 18:00 UT, times in UT.
        chart->site_latitude = 48.137 * kDegToRad;
        chart->site_longitude = -11.575 * kDegToRad;
        chart->site_height = 0;
        chart->observer_body = 3;
        chart->pressure = 1.0;  // bar
        chart->temperature = 10.0;
        chart->chart_jd = 2461056.25;
        chart->zone_code = 0;
        std::snprintf(chart->zone_name, sizeof chart->zone_name, "UT");
    }
    std::string pick_betelgeuse() { return pick_star(88.7929, 7.4071); }
    // The Tycho-level star at (RA, dec) in degrees, J2000.
    std::string pick_star(double ra, double dec) {
        set_zoom_level(chart, 4, 0);
        chart->projection.centre_ra = -(ra + 0.01) * kDegToRad;
        chart->projection.centre_dec = dec * kDegToRad;
        chart->faint_limit_x10 = 60;
        prepare_projection(&chart->projection);
        const double pos[2] = {-ra * kDegToRad, dec * kDegToRad};
        double pixel[2];
        api_sky_to_screen(slot, pixel, pos);
        char text[kPickTextSize] = {};
        EXPECT_EQ(api_identify_object(slot, pixel, 0, text, 0), 0);
        // A label of the overlays may stand on the star's own pixel and come first: the choice
        // dialog's "next object" steps on to the star, as a user would.
        for (int next = 0; next < 4 && chart->found.kind != kKindTycho; ++next)
            EXPECT_EQ(api_identify_object(slot, pixel, 0, text, 1), 0);
        return text;
    }
};

}  // namespace

// Reference: astropy 5.2 (AltAz of ICRS 88.7929, +7.4071 at 48.137 N, 11.575 E, height 0, no
// refraction), the times at which the geometric altitude crosses the chart's horizon of
// -0.5667 degrees (refraction at 1 bar and 10 C) and the azimuth crosses 180 degrees.
TEST_F(RealPick, BetelgeuseRisesTransitsAndSetsAsAstropyHasIt) {
    const std::string text = pick_betelgeuse();
    ASSERT_EQ(chart->found.kind, kKindTycho);
    for (const char* id : {"SAO 113271\n", "HIP 27989\n", "HD 39801\n", "Yale BSC 2061\n", "alp Ori (fl. 58)\n"})
        EXPECT_NE(text.find(id), std::string::npos) << id << " in\n" << text;
    const RiseSetTimes& t = last_rise_set_times();
    const double minute = 1.0 / 1440.0;
    EXPECT_NEAR(t.rise, 2461056.1202533, minute);
    EXPECT_NEAR(t.transit, 2461056.3950934, minute);
    EXPECT_NEAR(t.set, 2461056.6699327, minute);
    // astropy: altitude 30.004, azimuth 114.911 (from the north through the east).
    EXPECT_NE(text.find("Alt 30.0  Az 114.9\n"), std::string::npos) << text;
    for (const char* line : {"Rise 15 Jan 2026 14:53 UT", "Transit 15 Jan 2026 21:29 UT", "Set 16 Jan 2026 04:05 UT"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// The installed common names are keyed by HIP number, the one the installed stars carry.
TEST_F(RealPick, NamedStarsShowTheirCommonName) {
    struct Case {
        double ra, dec;
        const char* name;
    } cases[] = {{88.7929, 7.4071, "Betelgeuse\n"}, {346.1902, 15.2053, "Markab\n"}};
    for (const Case& c : cases) {
        const std::string text = pick_star(c.ra, c.dec);
        ASSERT_EQ(chart->found.kind, kKindTycho) << c.name;
        EXPECT_EQ(text.rfind(c.name, 0), 0u) << text;
    }
}

TEST_F(RealPick, ThePickFileHoldsBothPositionsTheNameAndTheText) {
    const std::string text = pick_betelgeuse();
    std::istringstream in(read_file(folder / "showpick.txt"));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_NE(lines[2].find("= 88.792900"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("= 7.407100"), std::string::npos) << lines[3];
    // The installed stars carry no Tycho number: the pick file names the star by HIP.
    EXPECT_EQ(lines[4], "OBJECT=HIP 27989");
    EXPECT_NE(read_file(folder / "showpick.txt").find(text), std::string::npos);
}

TEST_F(RealPick, BetelgeusesRemarksAreRewrittenAfterAListPass) {
    pick_betelgeuse();
    ASSERT_EQ(api_write_object_info(slot), 1);
    const std::string remarks = read_file(folder / "remarks.txt");
    // The kit holds no Bright Star records: the star's HR number has no remarks of its own.
    for (const char* id : {"HIP 27989\n", "^HD^ 39801\n", "^SAO^ 113271\n"}) {
        const size_t at = remarks.find(id);
        EXPECT_NE(at, std::string::npos) << id << " in\n" << remarks;
        EXPECT_EQ(remarks.find(id, at + 1), std::string::npos) << id << " twice";
    }
    // Its Tycho data: V 0.45 in the source, the parallax of 7.63 mas kept in whole
    // milliarc-seconds (8); 1/0.008 = 125 pc = 407.70 ly; M = 0.45 + 5 + 5 log10(0.008) = -5.035.
    for (const char* line : {"Parallax: 8 mas\n", "Distance: 125 pc, 407.69625 ly\n", "Absolute magnitude: -5.03"})
        EXPECT_NE(remarks.find(line), std::string::npos) << line << " in\n" << remarks;
    // Its GCVS entry through the variable-star name of its Tycho record, with the explanation
    // of its type from the installed type file.
    // Its Hipparcos line and its WDS entry from the installed lines of the public fields.
    for (const char* line : {"Hipparcos parallax: 7.60 mas\n", "Parallax error: 0.83 mas\n", "WDS 05552+0724\n",
                             "Separation: 148.7\"\n"})
        EXPECT_NE(remarks.find(line), std::string::npos) << line << " in\n" << remarks;
    for (const char* line : {"Variable star alf Ori\n", "Type of variability:\n   semiregular", "Period: 2335. days\n"})
        EXPECT_NE(remarks.find(line), std::string::npos) << line << " in\n" << remarks;
    const size_t v = remarks.find("\nV: ");
    ASSERT_NE(v, std::string::npos) << remarks;
    EXPECT_NEAR(std::atof(remarks.c_str() + v + 4), 0.45, 0.01) << remarks;
    // Asked again for the same star, the file is left alone...
    std::ofstream(folder / "remarks.txt") << "left alone\n";
    ASSERT_EQ(api_write_object_info(slot), 1);
    EXPECT_EQ(read_file(folder / "remarks.txt"), "left alone\n");
    // ...but after the list pass has filled it, the star's text comes back.
    const FoundObject betelgeuse = chart->found;
    ASSERT_EQ(list_objects_run(chart, 30, 1), 0);
    chart->found = betelgeuse;
    ASSERT_EQ(api_write_object_info(slot), 1);
    EXPECT_EQ(read_file(folder / "remarks.txt"), remarks);
}

// Reference: astropy 5.2 get_sun in AltAz at the same site (no refraction): the times at which
// the centre's geometric altitude crosses the horizon less a quarter degree of the Sun's
// radius (-0.8167), and -6, -12 and -18 degrees; the transit as the azimuth crosses 180.
TEST_F(RealPick, TheSunsRiseSetAndTwilightsAsAstropyHasThem) {
    chart->found = FoundObject{};
    chart->found.kind = kKindBody;
    chart->found.number = 0;
    RiseSetTimes t;
    ASSERT_EQ(compute_rise_transit_set(chart, &t, nullptr, nullptr), kRiseSetValid);
    const double minute = 1.0 / 1440.0;
    EXPECT_NEAR(t.transit, 2461055.9743639, minute);
    EXPECT_NEAR(t.rise, 2461055.7911968, minute);
    EXPECT_NEAR(t.set, 2461056.1577933, minute);
    const double twilight[3][2] = {{2461055.7666759, 2461056.1823210},
                                   {2461055.7397811, 2461056.2092257},
                                   {2461055.7139088, 2461056.2351112}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(t.twilight[i][0], twilight[i][0], minute) << i;
        EXPECT_NEAR(t.twilight[i][1], twilight[i][1], minute) << i;
    }
}
