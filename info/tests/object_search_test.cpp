// The object search on the installed data: star names, designations and catalogue numbers at
// Betelgeuse and Markab, Messier, NGC and IC numbers where OpenNGC puts them, a planet through
// the body table, typed positions, the prefix rules, and clean failures. Skipped when the data
// kit has not been built.
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "info/asteroid_search.h"
#include "info/object_search.h"
#include "solar/asteroid_files.h"
#include "solar/comet_layer.h"
#include "platform/paths.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace fs = std::filesystem;

namespace {

// Angular distance between an engine pair and a true RA, dec in degrees, arc seconds.
double separation_arcsec(const double pos[2], double ra_deg, double dec_deg) {
    const double ra1 = -pos[0], d1 = pos[1], ra2 = ra_deg * kDegToRad, d2 = dec_deg * kDegToRad;
    const double c = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(ra1 - ra2);
    return std::acos(std::min(1.0, c)) / kArcsecToRad;
}

class ObjectSearch : public InstalledChartTest {
  protected:
    ObjectSearch() : InstalledChartTest({"hipp/lg_tycho.lmp", "variable/variable.lmp"}) {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        chart->site_latitude = 48.137 * kDegToRad;
        chart->site_longitude = -11.575 * kDegToRad;
        chart->observer_body = 3;
        chart->chart_jd = 2461056.25;  // 2026 January 15 18:00 UT
    }
    int find(const char* text, double pos[2]) { return api_find_object(slot, -1, text, pos); }
};

}  // namespace

// Hipparcos (via SIMBAD): Betelgeuse 88.792939, +7.407064; Markab (HIP 113963) 346.190223,
// +15.205267.
TEST_F(ObjectSearch, StarNamesAndCatalogueNumbersReachTheSameStar) {
    // The designation list packs its places to some arc seconds; the catalogue records and the
    // common names reach the Hipparcos place.
    const struct {
        const char* text;
        double ra, dec, within;
    } cases[] = {
        {"Betelgeuse", 88.792939, 7.407064, 2}, {"betelgeuse", 88.792939, 7.407064, 2},
        {"alp Ori", 88.792939, 7.407064, 10},   {"alf Ori", 88.792939, 7.407064, 10},
        {"alpha Ori", 88.792939, 7.407064, 10},
        // 61 Cyg A (HIP 104214: 316.724750, +38.749417), whose designation names a component.
        {"61 Cyg", 316.724750, 38.749417, 10},
        // alp1 Cen (HIP 71683: 219.902042, -60.833972): the kit knows only alp1 and alp2 Cen.
        {"alpha Cen", 219.902042, -60.833972, 20},
        {"HIP 27989", 88.792939, 7.407064, 2},
        {"hip27989", 88.792939, 7.407064, 2},   {"HD 39801", 88.792939, 7.407064, 2},
        {"SAO 113271", 88.792939, 7.407064, 2}, {"HR 2061", 88.792939, 7.407064, 2},
        {"Markab", 346.190223, 15.205267, 2},   {"HIP 113963", 346.190223, 15.205267, 2},
        // A GCVS name through the installed variable-star lines (HIP 1901: 6.008097, +38.577031).
        {"R And", 6.008097, 38.577031, 2},
        // The first and the last Bright Star at xplanet's places (stars/BSC: RA 0.0861h and
        // 0.0851h, dec +45.2292 and +61.3142; its RA to 0.0001h, some 2.6" at those
        // declinations).
        {"HR 1", 0.0861 * 15, 45.2292, 5}, {"HR 9110", 0.0851 * 15, 61.3142, 5},
    };
    for (const auto& c : cases) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find(c.text, pos), 0) << c.text;
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), c.within) << c.text;
    }
    EXPECT_EQ(chart->selection_kind[1], kKindTycho);
}

// OpenNGC as KStars ships it (OpenNGC.kscat, read with Python's sqlite3): NGC 224 (M31),
// M 42, M 13 (NGC 6205), IC 434, M 110 (NGC 205), and the two Messier objects without NGC or IC numbers, M 40
// (Winnecke 4) and M 45 (the Pleiades).
TEST_F(ObjectSearch, MessierNgcAndIcNumbersFindOpenNgcsPlaces) {
    const struct {
        const char* text;
        double ra, dec;
    } cases[] = {
        {"M31", 10.6847917, 41.2690556},  {"m 31", 10.6847917, 41.2690556},
        {"NGC 224", 10.6847917, 41.2690556}, {"ngc224", 10.6847917, 41.2690556},
        {"M 42", 83.8186667, -5.3896667}, {"M13", 250.4234583, 36.4613056},
        {"NGC 6205", 250.4234583, 36.4613056}, {"IC 434", 85.2536667, -2.4537778},
        {"IC434", 85.2536667, -2.4537778},
        {"M 45", 56.85, 24.1166667},          {"M40", 185.5520833, 58.0830556},
        // The last of the list (NGC 205) and the first.
        {"M 110", 10.092, 41.6853056},        {"M1", 83.6332083, 22.0144722},
    };
    for (const auto& c : cases) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find(c.text, pos), 0) << c.text;
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), 1.0) << c.text;
    }
    double pos[2];
    EXPECT_EQ(api_find_object(slot, kSearchMessier, "M111", pos), -1);
    EXPECT_EQ(api_find_object(slot, kSearchNgc, "224 x y", pos), -1);
}

TEST_F(ObjectSearch, APlanetIsFoundThroughTheBodyTable) {
    double pos[2] = {0, 0};
    ASSERT_EQ(find("Jupiter", pos), 0);
    EXPECT_EQ(chart->found.kind, kKindBody);
    EXPECT_EQ(chart->found.number, 5);
    EXPECT_EQ(chart->selection_kind[1], kKindBody);
    // Jupiter in January 2026 stands in Gemini, near RA 7h 10m, dec +22.
    EXPECT_LT(separation_arcsec(pos, 107.5, 22.5), 3 * 3600.0);
}

TEST_F(ObjectSearch, ACometIsFoundByItsDesignation) {
    double pos[2] = {0, 0};
    ASSERT_EQ(find("1P/Halley", pos), 0);
    EXPECT_EQ(chart->selection_kind[1], kKindAsteroid);
    EXPECT_TRUE(pos[1] > -kPi / 2 && pos[1] < kPi / 2);
}

// Asteroids of the kit's MPCORB set by name, by number (typed bare or in parentheses) and by
// provisional designation: each becomes the selection with its record number, at the place
// its elements give; a name that no asteroid or comet has finds nothing.
TEST_F(ObjectSearch, AnAsteroidIsFoundByNumberNameOrDesignation) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/asteroid/mpcorb.dat")) ORACLE_MISSING() << "no MPCORB file in the kit";
    long count = 0, numbered = 0;
    chart->mpcorb_epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(chart->mpcorb_epoch, 0);
    struct Case {
        const char* text;
        long record;  // in the kit's set, from 1
        const char* shown; // how the found object's text begins: its number, not its record
    } cases[] = {
        {"Ceres", 1, "(1) Ceres  H"}, {"(4)", 4, "(4) Vesta  H"}, {"433", 427, "(433) Eros  H"},
        {"(433) Eros", 427, "(433) Eros  H"}, {"eros", 427, "(433) Eros  H"}, {"2003 TG58", 0, "(183595) 2003 TG58  H"},
    };
    for (const Case& c : cases) {
        double pos[2] = {0, 0}, want[2] = {0, 0};
        ASSERT_EQ(find(c.text, pos), 0) << c.text;
        EXPECT_EQ(chart->selection_kind[1], kKindAsteroid) << c.text;
        const long record = chart->selection_number[1];
        if (c.record) {
            EXPECT_EQ(record, c.record) << c.text;
        }
        EXPECT_EQ(std::string(chart->found.text).rfind(c.shown, 0), 0u) << chart->found.text;
        ASSERT_EQ(load_asteroid_position(chart, record, chart->chart_jd, want), 0);
        EXPECT_LT(angular_separation(pos, want, nullptr), 1e-9) << c.text;
    }
    double pos[2];
    EXPECT_NE(find("Nosuchrock", pos), 0);
    long number = 0;
    std::string rest;
    EXPECT_EQ(split_asteroid_designation("(433) Eros", &number, &rest), 2);  // the number closed by ')'
    EXPECT_EQ(number, 433);
    EXPECT_EQ(split_asteroid_designation("2003   TG58", &number, &rest), 3);
    EXPECT_EQ(rest, "2003 TG58");
    EXPECT_EQ(split_asteroid_designation("Eros", &number, &rest), 1);
    EXPECT_EQ(rest, "Eros");
}

// The comet search leaves its comet as the current small body: the asteroid found before it
// and typed again (by name or number) is still found at its own place, not at the comet's.
TEST_F(ObjectSearch, AnAsteroidTypedAgainAfterACometIsFoundAtItsOwnPlace) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/asteroid/mpcorb.dat")) ORACLE_MISSING() << "no MPCORB file in the kit";
    long count = 0, numbered = 0;
    chart->mpcorb_epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(chart->mpcorb_epoch, 0);
    double eros[2] = {0, 0}, comet[2] = {0, 0};
    ASSERT_EQ(find("Eros", eros), 0);
    for (const char* text : {"Eros", "433", "(433) Eros"}) {
        ASSERT_EQ(find("1P/Halley", comet), 0);
        ASSERT_GT(angular_separation(eros, comet, nullptr), 10 * kDegToRad);
        double pos[2] = {0, 0};
        ASSERT_EQ(find(text, pos), 0) << text;
        EXPECT_LT(angular_separation(pos, eros, nullptr), 1e-9) << text;
        EXPECT_NE(std::string(chart->found.text).find("Eros"), std::string::npos) << chart->found.text;
    }
}

// The abort key held: its test answers 1 from the first poll on.
long abort_polls = 0;
int abort_key_held(ChartState* c) {
    if (c) ++abort_polls;
    return c ? 1 : 0;
}

// A name that is nowhere walks every name of an MPCORB set and every line of the comet file:
// the abort key ends both walks (the asteroid search answers that it was stopped), and the
// comet file's lines read so far are not kept as its whole index.
TEST_F(ObjectSearch, TheAbortKeyEndsTheSearchByNameOverLargeFiles) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/asteroid/mpcorb.dat")) ORACLE_MISSING() << "no MPCORB file in the kit";
    long count = 0, numbered = 0;
    chart->mpcorb_epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(count, 4096);
    std::string comets = "0000 Comet\n";
    for (int i = 0; i < 5000; ++i) comets += "C/2099 Z" + std::to_string(i) + " Nowhere\n";
    std::ofstream(folder / "comets.dat") << comets;
    chart->abort_callback = abort_key_held;
    abort_polls = 0;
    // The set's name index answers at once, without a walk to stop...
    EXPECT_EQ(find_asteroid(chart, "Nosuchrock"), 0);
    EXPECT_EQ(abort_polls, 0);
    // ...and where no index can be written the names are walked, which the abort key ends.
    fs::remove(folder / "astnames.idx");
    fs::create_directory(folder / "astnames.idx");
    EXPECT_EQ(find_asteroid(chart, "Nosuchrock"), -2);
    EXPECT_EQ(abort_polls, 1);
    double pos[2] = {0, 0};
    EXPECT_NE(find_comet_by_name(chart, "Nosuchrock", chart->chart_jd, pos), 0);
    EXPECT_EQ(abort_polls, 2);
    EXPECT_NE(find_comet_by_name(chart, "Nosuchrock", chart->chart_jd, pos), 0);
    EXPECT_EQ(abort_polls, 3) << "the part read was kept as the file's index";
    chart->abort_callback = nullptr;
    EXPECT_EQ(find_asteroid(chart, "Nosuchrock"), 0);
    EXPECT_EQ(find_asteroid(chart, "Vesta"), 4);
}

// An MPCORB set's names and numbers through its name index: the first of two lines of the
// same name (case ignored), a number past the five hexadecimal digits of a name line, a name
// or a number the set does not hold; a new conversion of another file makes the index anew.
TEST_F(ObjectSearch, TheNameIndexOfAnMpcorbSetFindsWhatTheLinesHold) {
    const std::string ceres =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   "
        "2.7666190  0 JPL SBDB                                                        (1) Ceres              ";
    // The packed designation and the readable one (at column 175) of each line.
    auto line = [&](const char* packed, const char* name) {
        std::string l = ceres;
        l.replace(0, 5, packed);
        l.replace(166, 28, std::string(9, ' ') + name + std::string(19 - std::strlen(name), ' '));
        return l + "\n";
    };
    auto convert = [&](const std::string& text) {
        std::ofstream(folder / "mpc.dat") << "header\n-----\n" << text;
        long count = 0, numbered = 0;
        chart->mpcorb_epoch = convert_mpcorb("mpc.dat", &count, &numbered, 1000000000L);
        return count;
    };
    ASSERT_EQ(convert(line("00001", "Ceres") + line("~AZaz", "Farout") + line("00433", "Eros") +
                      line("00434", "EROS") + line("K22A0", "2022 AB")),
              5);
    const struct {
        const char* text;
        long found; // line from 1, 0 none
    } cases[] = {{"Ceres", 1},   {"3140113", 2}, {"(3140113)", 2}, {"eros", 3}, {"434", 4},
                 {"2022 ab", 5}, {"Nowhere", 0}, {"435", 0},       {"1048575", 0}};
    for (const auto& c : cases) EXPECT_EQ(find_asteroid(chart, c.text), c.found) << c.text;
    ASSERT_TRUE(fs::exists(folder / "astnames.idx"));
    ASSERT_EQ(convert(line("00434", "Eros") + line("00001", "Ceres")), 2);
    EXPECT_EQ(find_asteroid(chart, "eros"), 1);
    EXPECT_EQ(find_asteroid(chart, "Ceres"), 2);
    EXPECT_EQ(find_asteroid(chart, "3140113"), 0);
}

// Reference: azimuth 25 (from the north through the east) and altitude 40 at the chart's site
// and time through the sidereal time and the horizon-to-equator formulas (Meeus 12.4, 13.5),
// then precessed from the equinox of date to J2000 (Meeus 21.1): RA 141.41, dec +70.51.
//
// Reference: astropy 5.2, AltAz (no refraction) at the same site and time transformed to ICRS.
// The chart's horizon frame leaves out the annual aberration (up to 20.5"), hence 30".
TEST_F(ObjectSearch, AHorizonPositionIsTurnedToTheSky) {
    double pos[2] = {0, 0};
    ASSERT_EQ(find("A25,40", pos), 0);
    EXPECT_LT(separation_arcsec(pos, 141.411, 70.510), 360.0);
    const struct {
        const char* text;
        double ra, dec;
    } cases[] = {{"A25,40", 141.38730, 70.51192}, {"a250,20", 334.35062, 2.17626}, {"A180,-10", 36.54677, -51.97624}};
    for (const auto& c : cases) {
        ASSERT_EQ(find(c.text, pos), 0) << c.text;
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), 30.0) << c.text;
    }
}

TEST_F(ObjectSearch, TypedPositionsAndFailures) {
    double pos[2] = {0, 0};
    ASSERT_EQ(find("5.5, -5.4", pos), 0);
    EXPECT_NEAR(-pos[0] + 2 * kPi, 5.5 * 15 * kDegToRad, 1e-9);
    EXPECT_NEAR(pos[1], -5.4 * kDegToRad, 1e-9);
    // A right ascension past 24 hours comes back into the day.
    ASSERT_EQ(find("25.5, 10", pos), 0);
    EXPECT_NEAR(2 * kPi - pos[0], 1.5 * 15 * kDegToRad, 1e-9);
    EXPECT_NE(find("5.5", pos), 0);
    EXPECT_NE(find("Nowhere Particular", pos), 0);
    EXPECT_NE(find("", pos), 0);
    EXPECT_EQ(api_find_object(slot, 4200, "1", pos), -2);
}

TEST(SearchPrefixes, WordsThatBeginLikeAPrefixAreNotTakenForIt) {
    const struct {
        const char* text;
        int code;
        const char* rest;
    } cases[] = {
        {"M31", kSearchMessier, "31"},  {"m 31", kSearchMessier, " 31"}, {"MCG -01-02-003", 4109, " -01-02-003"},
        {"Mark 421", 4112, " 421"},     {"Markab", 0, nullptr},          {"Markeb", 0, nullptr},
        {"IC434", kSearchIc, "434"},    {"Icarus", 0, nullptr},          {"HD39801", kSearchHd, "39801"},
        {"TYC2 1-2-1", kSearchTycho, " 1-2-1"}, {"LEDA 2557", kSearchPgc, " 2557"}, {"Leda", 0, nullptr},
        {"HIP 27989", kSearchHipparcos, " 27989"}, {"Hickson", 0, nullptr},
    };
    for (const auto& c : cases) {
        const char* rest = nullptr;
        EXPECT_EQ(match_search_prefix(c.text, &rest), c.code) << c.text;
        if (c.rest) { EXPECT_STREQ(rest, c.rest) << c.text; }
    }
}
