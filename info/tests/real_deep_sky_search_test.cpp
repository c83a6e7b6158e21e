// The search's nebula and cluster catalogues on the installed data: the records the data kit
// writes from Stellarium's deep-sky catalogue are found where that catalogue puts the objects,
// to the precision of each record's position fields, through its old equinox and back.
// Skipped when the data kit has not been built.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "info/deep_sky_search.h"
#include "info/object_search.h"
#include "platform/paths.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

double separation_arcsec(const double pos[2], double ra_deg, double dec_deg) {
    const double ra1 = -pos[0], d1 = pos[1], ra2 = ra_deg * kDegToRad, d2 = dec_deg * kDegToRad;
    const double c = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(ra1 - ra2);
    return std::acos(std::min(1.0, c)) / kDegToRad * 3600.0;
}

class RealDeepSkySearch : public InstalledChartTest {
  protected:
    RealDeepSkySearch() : InstalledChartTest("text/barnard.doc") {}
};

}  // namespace

// Stellarium's J2000 places (degrees) of the objects.
TEST_F(RealDeepSkySearch, KitRecordsLeadToStellariumsPlaces) {
    struct Case {
        int code;  // 0: the name search
        const char* text;
        double ra, dec;
        double tolerance;  // arc seconds: half the last unit of the record's fields
    } cases[] = {
        // Whole minutes of B1950 right ascension and declination.
        {kSearchLbn, "437", 338.049995, 40.580001, 0.5 * 15 * 60 * std::cos(40.6 * kDegToRad) + 31},
        // Hundredths of a second and tenths of an arc second.
        {0, "PK 64+5.1", 293.688463, 30.516373, 0.2},
        {0, "pk 096.4+29.9", 269.639257, 66.633201, 0.2},
        // Whole seconds of B1950.
        {kSearchHii, "155", 344.320792, 62.475802, 0.5 * 15 * std::cos(62.5 * kDegToRad) + 0.6},
        // Tenths of a minute of J2000 right ascension, whole minutes of declination.
        {kSearchRichCluster, "1", 1.892000, 16.511999, 0.05 * 15 * 60 + 31},
        {kSearchRichCluster, "S10", 2.133540, -28.998582, 0.05 * 15 * 60 + 31},
        // Seconds of time and whole minutes of the 1875 equinox.
        {kSearchBarnard, "33", 85.245795, -2.458300, 0.5 * 15 + 31},
    };
    for (const Case& c : cases) {
        double pos[2] = {0, 0};
        int r = -1;
        if (c.code == 0)
            r = api_find_object(slot, -1, c.text, pos);
        else
            r = find_object_by_code(nullptr, c.code, c.text, pos);
        ASSERT_EQ(r, 0) << c.text;
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), c.tolerance) << c.text;
    }
}
