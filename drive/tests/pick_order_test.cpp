// What a click at an object's centre offers first, on the installed data: the body whose
// disc holds the click, or the deep-sky object whose outline holds it, comes before a star
// beside the click. Skipped without the data kit.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <iterator>
#include <string>

#include "drive/chart_api.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

class PickOrder : public InstalledChartTest {
  protected:
    PickOrder() : InstalledChartTest("hipp/lg_tycho.lmp") {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(api_load_settings(slot, "default.mar"), 0);
        ASSERT_EQ(api_set_chart_size(slot, 1000, 800), 0);
        // Sydney during the total lunar eclipse of 2026 March 3 (greatest at 11:33 UT).
        api_set_param_int(slot, kParamClockBits, api_get_param_int(slot, kParamClockBits) & ~1);
        api_set_param_double(slot, kParamSiteLatitude, -33.87 * kDegToRad);
        api_set_param_double(slot, kParamSiteLongitude, -151.21 * kDegToRad);
        api_set_param_double(slot, kParamChartJd, 2461102.98);
    }
};

TEST_F(PickOrder, AClickAtTheCentreOfADiscOrAnOutlineOffersThatObjectFirst) {
    struct Case {
        const char* find;
        const char* name; // as the pick names it
    } cases[] = {{"Moon", "Moon"}, {"Saturn", "Saturn"}, {"M42", "M 42"}};
    for (const Case& c : cases) {
        double position[2];
        ASSERT_EQ(api_find_object(slot, -1, c.find, position), 0) << c.find;
        api_set_centre(slot, position, 1);
        for (int level : {3, 4, 5, 6, 7, 8}) {
            api_set_zoom_level(slot, level, 0);
            ASSERT_EQ(api_redraw(slot, nullptr), 0);
            char text[500] = {};
            ASSERT_EQ(api_identify_object(slot, position, 1, text, 0), 0);
            // The name stands in the first line, or in the second under a body's magnitude.
            const std::string all = text;
            const std::string head = all.substr(0, all.find('\n', all.find('\n') + 1));
            EXPECT_NE(head.find(c.name), std::string::npos) << c.find << " at level " << level << ":\n" << text;
        }
    }
}

// A star on the cursor's pixel that is brighter than the deep-sky object whose outline holds
// the cursor comes first (the Bright Star Catalogue's V against OpenNGC's V); at M 42's centre
// the nebula (4.0) still comes before theta1 Ori C (5.1), above.
TEST_F(PickOrder, ABrighterStarOnTheCursorsPixelComesBeforeTheObjectAroundIt) {
    struct Case {
        const char* star;    // found by its HR number
        const char* named;   // as the pick names it
        const char* around;  // the object whose outline holds it, as the pick names it
        int level;
    } cases[] = {
        {"HR 3017", "Yale BSC 3017", "NGC 2451", 5},  // c Pup, 3.6, at the centre of NGC 2451 (9.5)
        {"HR 6155", "Yale BSC 6155", "NGC 6169", 7},  // mu Nor, 4.9, in NGC 6169 (6.6)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.star);
        double position[2];
        ASSERT_EQ(api_find_object(slot, -1, c.star, position), 0);
        api_set_centre(slot, position, 1);
        api_set_zoom_level(slot, c.level, 0);
        ASSERT_EQ(api_redraw(slot, nullptr), 0);
        char text[500] = {};
        ASSERT_EQ(api_identify_object(slot, position, 1, text, 0), 0);
        const std::string all = text;
        EXPECT_NE(all.find(c.named), std::string::npos) << text;
        EXPECT_EQ(all.find(c.around), std::string::npos) << text;
    }
}

// The magnitude a pick gives a deep-sky object: V where OpenNGC has one (catalog.dat, read by
// the reference script, not the kit), else OpenNGC.kscat's B, which the pick then says is B.
TEST_F(PickOrder, ADeepSkyObjectsPickGivesItsVMagnitudeOrSaysItIsB) {
    const char* objects[][2] = {{"M31", "NGC 224"},    {"NGC 5139", "NGC 5139"}, {"M57", "NGC 6720"},
                                {"M51", "NGC 5194"},   {"NGC 2683", "NGC 2683"}, {"NGC 5189", "NGC 5189"}};
    std::string command = "/usr/bin/python3 '" PORLA_SOURCE_DIR "/info/tests/object_names_reference.py' magnitudes";
    for (const auto& o : objects) command += std::string(" '") + o[1] + "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<std::string, std::pair<std::string, double>> reference;
    char line[200];
    while (std::fgets(line, sizeof line, p)) {
        char name[40], band[4];
        double mag = 0;
        int number = 0;
        if (std::sscanf(line, "%39s %d\t%3s %lf", name, &number, band, &mag) == 4)
            reference[std::string(name) + " " + std::to_string(number)] = {band, mag};
    }
    pclose(p);
    if (reference.size() != std::size(objects)) ORACLE_MISSING() << "the reference script read " << reference.size();
    api_set_zoom_level(slot, 6, 0);
    for (const auto& o : objects) {
        SCOPED_TRACE(o[0]);
        const auto& [band, mag] = reference[o[1]];
        double position[2];
        ASSERT_EQ(api_find_object(slot, -1, o[0], position), 0);
        api_set_centre(slot, position, 1);
        ASSERT_EQ(api_redraw(slot, nullptr), 0);
        char text[500] = {};
        ASSERT_EQ(api_identify_object(slot, position, 1, text, 0), 0);
        char expected[32];
        std::snprintf(expected, sizeof expected, "Mag %.1f", mag);
        const std::string all = text;
        EXPECT_NE(all.find(expected), std::string::npos) << expected << " (" << band << ") in:\n" << text;
        EXPECT_EQ(all.find("no V magnitude") != std::string::npos, band == "B") << text;
    }
}

} // namespace
