// The search on the installed data: every designation the data kit installs leads to its
// object. Double stars by discoverer designation (the kit's list, on the 1900 equinox) come
// back to the Hipparcos places they were written from; every NGC and IC number of
// "ngc2000\ngc2000.dat" and every PGC number of "pgc\pgc.idx" is found, and within its
// record's precision of where that record puts it. Skipped when the data kit has not been built.
#include "drive/chart_api.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_slots.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "info/object_search.h"
#include "platform/paths.h"
#include "engine/testing/installed_chart_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

double separation_arcsec(const double pos[2], double ra_deg, double dec_deg) {
    const double ra1 = -pos[0], d1 = pos[1], ra2 = ra_deg * kDegToRad, d2 = dec_deg * kDegToRad;
    const double c = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(ra1 - ra2);
    return std::acos(std::min(1.0, c)) / kDegToRad * 3600.0;
}

class RealCatalogueSearch : public InstalledChartTest {
  protected:
    RealCatalogueSearch() : InstalledChartTest("ngc2000/ngc2000.dat") {}
};

std::string data_file(const char* name) { return std::string(PORLA_DATA_DIR) + "/" + name; }

}  // namespace

// J2000 places (degrees) of the Hipparcos primaries as the kit's star listing gives them; the
// list holds whole seconds of the 1900 equinox (7.5" of right ascension at most).
TEST_F(RealCatalogueSearch, DoubleStarsByDiscovererDesignation) {
    struct Case {
        const char* typed;
        double ra, dec;
    } cases[] = {
        {"STF 2272", 271.3637, 2.5001},   // 70 Oph, Struve's Σ in Stellarium's list
        {"stf2272", 271.3637, 2.5001},
        {"BU 1", 13.2051, 56.6276},       // Burnham's β
        {"A 1", 25.5983, -6.7549},        // a one-letter code
        {"FIN 1", 189.0043, -39.8695},    // Finsen's φ
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_name(chart, c.typed, pos), 0);
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), 8.0);
    }
    double pos[2];
    EXPECT_NE(find_object_by_name(chart, "STF 99999", pos), 0);
}

// Every record of the installed NGC 2000.0 file is found by its designation, within the
// record's own tenth of a minute of time and whole arc minute (plus the round-off).
TEST_F(RealCatalogueSearch, EveryNgc2000DesignationIsFound) {
    std::ifstream in(data_file("ngc2000/ngc2000.dat"), std::ios::binary);
    ASSERT_TRUE(in);
    std::string record(102, ' ');
    int designations = 0;
    std::vector<std::string> missed, misplaced;
    for (long i = 0; in.read(record.data(), 102); ++i) {
        if (record[0] == ' ' && record[4] == ' ') continue;  // an empty record
        const bool ic = i < 5386;
        const long n = ic ? i + 1 : i - 5385;
        double hours = 0, minutes = 0, degrees = 0, arcmin = 0;
        if (std::sscanf(record.c_str() + 13, "%lf %lf", &hours, &minutes) != 2 ||
            std::sscanf(record.c_str() + 23, "%lf %lf", &degrees, &arcmin) != 2)
            continue;
        ++designations;
        const double ra = (hours + minutes / 60) * 15;
        const double dec = (record[22] == '-' ? -1 : 1) * (degrees + arcmin / 60);
        const std::string typed = (ic ? "IC " : "NGC ") + std::to_string(n);
        double pos[2] = {0, 0};
        if (find_object_by_name(chart, typed.c_str(), pos) != 0) {
            missed.push_back(typed);
            continue;
        }
        // The blocks' OpenNGC places are finer than the record: half its units apart at most.
        const double tolerance = 0.05 * 15 * 60 * std::cos(dec * kDegToRad) + 31 + 1;
        if (separation_arcsec(pos, ra, dec) > tolerance) misplaced.push_back(typed);
    }
    EXPECT_GT(designations, 13000);
    EXPECT_TRUE(missed.empty()) << missed.size() << " not found, first " << missed.front();
    EXPECT_TRUE(misplaced.empty()) << misplaced.size() << " misplaced, first " << misplaced.front();
}

// Every PGC number of the installed number index is found (by its code: the name search's
// prefix is the NGC test's concern).
TEST_F(RealCatalogueSearch, EveryInstalledPgcNumberIsFound) {
    std::ifstream in(data_file("pgc/pgc.idx"), std::ios::binary);
    ASSERT_TRUE(in);
    uint8_t b[4];
    int numbers = 0;
    std::vector<long> missed;
    while (in.read(reinterpret_cast<char*>(b), 4)) {
        const long n = static_cast<long>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        ++numbers;
        double pos[2];
        if (find_object_by_code(chart, kSearchPgc, std::to_string(n).c_str(), pos) != 0) missed.push_back(n);
    }
    EXPECT_GT(numbers, 70000);
    EXPECT_TRUE(missed.empty()) << missed.size() << " not found, first PGC " << missed.front();
}

// Names whose accented letters the installed list writes in the DOS character set (the
// program keeps their Latin-1 codes for its own glyphs) are found as typed in Latin-1.
TEST_F(RealCatalogueSearch, AccentedCommonNamesAreFoundAsTyped) {
    struct Case {
        const char* typed;
        double ra, dec;
    } cases[] = {{"Hunahp\xFA", 169.4481, -23.9754}, {"Cital\xE1", 105.0752, -5.3672}, {"CITAL\xC1", 105.0752, -5.3672}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_name(chart, c.typed, pos), 0);
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), 60.0);
    }
}
