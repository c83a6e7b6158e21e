// The name search on the installed data: the names users type for stars and deep-sky objects
// lead to the objects, and every name of the kit's sources does, checked against the sources
// read by a reference script of their own (object_names_reference.py). Skipped when the data
// kit has not been built.
#include "info/object_search.h"

#include <gtest/gtest.h>
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"
#include "platform/testing/test_locales.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace {

double separation_arcsec(const double pos[2], double ra_deg, double dec_deg) {
    const double ra1 = -pos[0], d1 = pos[1], ra2 = ra_deg * kDegToRad, d2 = dec_deg * kDegToRad;
    const double c = std::sin(d1) * std::sin(d2) + std::cos(d1) * std::cos(d2) * std::cos(ra1 - ra2);
    return std::acos(std::min(1.0, c)) / kDegToRad * 3600.0;
}

class RealObjectNames : public InstalledChartTest {
  protected:
    RealObjectNames() : InstalledChartTest({"text/objects.nam", "bsc/compbsc4.dat", "text/stars.gaz"}) {}
    void SetUp() override {
        InstalledChartTest::SetUp();
        // The J2000 places of the catalogues, without a proper motion carried to another date.
        if (chart) chart->chart_jd = 2451545.0;
    }
};

struct Place {
    double ra, dec, tolerance;
};

// The reference script's lines of one kind, grouped by the typed text (a name that several
// sources give to different objects is found at one of them).
std::map<std::string, std::vector<Place>> reference(const std::string& kind) {
    std::map<std::string, std::vector<Place>> out;
    const std::string command = "/usr/bin/python3 '" PORLA_SOURCE_DIR "/info/tests/object_names_reference.py'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        std::vector<std::string> f;
        std::stringstream in(s);
        for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
        if (f.size() != 5 || f[0] != kind) continue;
        out[f[1]].push_back({std::stod(f[2]), std::stod(f[3]), std::stod(f[4])});
    }
    pclose(p);
    return out;
}

// Searches each name; the misses and the names found too far from every place given for them
// (farther than the place's tolerance and than `least`).
std::vector<std::string> misses(ChartState* chart, const std::map<std::string, std::vector<Place>>& names,
                                double least) {
    std::vector<std::string> out;
    for (const auto& [typed, places] : names) {
        double pos[2] = {0, 0};
        if (find_object_by_name(chart, typed.c_str(), pos) != 0) {
            out.push_back(typed + ": not found");
            continue;
        }
        double nearest = 1e9;
        bool near = false;
        for (const Place& p : places) {
            const double d = separation_arcsec(pos, p.ra, p.dec);
            nearest = std::min(nearest, d);
            near = near || d <= std::max(p.tolerance, least);
        }
        if (!near) out.push_back(typed + ": " + std::to_string(nearest) + "\" off");
    }
    return out;
}

std::string first_of(const std::vector<std::string>& list) {
    std::string s;
    for (size_t i = 0; i < list.size() && i < 15; ++i) s += "\n  " + list[i];
    return s;
}

}  // namespace

// The names users type, at the places that SIMBAD gives (J2000, degrees): the stars within
// the records' rounding, the clusters, nebulae and galaxies within an arc minute or two of
// their centres as the catalogues behind each designation put them.
TEST_F(RealObjectNames, TypedNamesOfStarsAndDeepSkyObjects) {
    struct Case {
        const char* typed;
        double ra, dec, tolerance;  // arc seconds
    } cases[] = {
        {"Eta Carinae", 161.26477, -59.68444, 25},
        {"eta Car", 161.26477, -59.68444, 25},
        {"HR 4210", 161.26477, -59.68444, 2},
        {"HD 93308", 161.26477, -59.68444, 2},
        {"hd93308", 161.26477, -59.68444, 2},
        {"o Cet", 34.83663, -2.97764, 25},
        {"omi Cet", 34.83663, -2.97764, 25},
        {"Omicron Ceti", 34.83663, -2.97764, 25},
        {"68 Cet", 34.83663, -2.97764, 25},
        {"alp1 Cen", 219.90205, -60.83399, 25},
        {"Omega Centauri", 201.69683, -47.47958, 120},
        {"omega Cen", 201.69683, -47.47958, 120},
        {"LMC", 80.89375, -69.75611, 300},
        {"Large Magellanic Cloud", 80.89375, -69.75611, 300},
        {"large magellanic cloud", 80.89375, -69.75611, 300},
        {"Orion Nebula", 83.82208, -5.39111, 120},
        {"Andromeda Galaxy", 10.68471, 41.26875, 120},
        {"Horsehead Nebula", 85.24583, -2.45833, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_name(chart, c.typed, pos), 0);
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), c.tolerance);
    }
    // A body keeps its own name though deep-sky names begin with it ("Saturn Nebula").
    double pos[2];
    ASSERT_EQ(find_object_by_name(chart, "Saturn", pos), 0);
    EXPECT_EQ(chart->found.kind, kKindBody);
}

// Names typed short or spelt otherwise lead to their object when only one object has such a
// name (SIMBAD's places, J2000 degrees); a text that several objects' names begin with or hold
// lists them, one name per object.
TEST_F(RealObjectNames, ShortAndOtherwiseSpeltNames) {
    struct Case {
        const char* typed;
        double ra, dec, tolerance;  // arc seconds
    } cases[] = {
        {"Whirlpool", 202.46958, 47.19526, 120},         // the Whirlpool Galaxy, M 51
        {"whirlpool galaxy", 202.46958, 47.19526, 120},
        {"Coalsack", 192.5, -62.5, 1800},                // the Coal Sack, a degree across
        {"coal-sack", 192.5, -62.5, 1800},
        {"Large Magellanic", 80.89375, -69.75611, 300},  // the beginning of one name only
        {"Cats Eye Nebula", 269.63917, 66.63317, 120},   // Cat's Eye Nebula, NGC 6543
        {"Soap Bubble", 11.76375, -11.87194, 120},       // Soap Bubble Nebula, NGC 246
        {"Sombrero", 189.99763, -11.62305, 120},         // M 104 (its Mini and Little are words on)
        {"Dumbbell", 299.90159, 22.72106, 300},          // M 27 (the Little Dumbbell is M 76)
        {"Rigil Kent", 219.90205, -60.83399, 25},        // Rigil Kentaurus
        {"Alpha Centauri", 219.90205, -60.83399, 25},    // alp1 Cen, the brighter component
        {"alpha Cen", 219.90205, -60.83399, 25},
        {"alp Cap", 304.51357, -12.54485, 25},           // alp2 Cap (3.6) before alp1 (4.2)
        {"47 Tuc", 6.02363, -72.08128, 120},             // numbered names, not designations
        {"30 Dor Cluster", 84.67665, -69.10093, 300},
        {"13th Pearl", 84.10417, -6.71583, 300},          // 13th Pearl Nebula, NGC 1999
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_name(chart, c.typed, pos), 0) << first_of(names_matching(chart, c.typed));
        EXPECT_LT(separation_arcsec(pos, c.ra, c.dec), c.tolerance);
    }
    const struct {
        const char* typed;
        std::vector<std::string> among;  // names the list must hold
    } ambiguous[] = {
        {"Crab", {"Crab Nebula", "Crab Cluster"}},
        {"Eskimo", {"Eskimo Nebula", "Eskimo's Wife Nebula"}},
        {"Pacman", {"Pacman Nebula", "Pac-Man Cluster"}},  // NGC 281 (twice written) and M 67
        {"Rigil", {"Rigil Kentaurus", "Rigilawwa"}},
    };
    for (const auto& a : ambiguous) {
        SCOPED_TRACE(a.typed);
        double pos[2] = {0, 0};
        EXPECT_EQ(find_object_by_name(chart, a.typed, pos), kSearchAmbiguous);
        const std::vector<std::string> names = names_matching(chart, a.typed);
        for (const std::string& name : a.among) {
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
            // Each name of the list is found on its own.
            EXPECT_EQ(find_object_by_name(chart, name.c_str(), pos), 0) << name;
        }
    }
    double pos[2];
    EXPECT_NE(find_object_by_name(chart, "Nebulous Blob of Nowhere", pos), 0);
}

// Every Bright Star by its HR and HD numbers and by its Bayer and Flamsteed designations.
TEST_F(RealObjectNames, EveryBrightStarByItsNumbersAndDesignations) {
    const auto stars = reference("star");
    if (stars.empty()) ORACLE_MISSING() << "the reference script read no Bright Star";
    EXPECT_GT(stars.size(), 22000u);
    const std::vector<std::string> missed = misses(chart, stars, 0);
    EXPECT_TRUE(missed.empty()) << missed.size() << " of " << stars.size() << first_of(missed);
}

// Every star name of Stellarium's list leads to its star (the Bright Stars among them, which
// the reference places independently of the kit's Hipparcos records).
TEST_F(RealObjectNames, EveryCommonStarNameOfTheSources) {
    auto names = reference("common");
    if (names.empty()) ORACLE_MISSING() << "the reference script read no star name";
    // A body keeps its name ("Atlas", Saturn's moon, before the Pleiad).
    for (auto it = names.begin(); it != names.end();) {
        double pos[2];
        chart->found.kind = 0;
        const bool body = find_object_by_name(chart, it->first.c_str(), pos) == 0 && chart->found.kind == kKindBody;
        it = body ? names.erase(it) : std::next(it);
    }
    EXPECT_GT(names.size(), 500u);
    const std::vector<std::string> missed = misses(chart, names, 0);
    EXPECT_TRUE(missed.empty()) << missed.size() << " of " << names.size() << first_of(missed);
}

// Every name of names.dat and every common name of OpenNGC leads to its object: within its
// half size of where the source puts it, or three arc minutes for the small ones (the NGC 2000.0
// records that the designations reach keep whole arc minutes, and centres differ).
TEST_F(RealObjectNames, EveryDeepSkyNameOfTheSources) {
    const auto names = reference("name");
    if (names.empty()) ORACLE_MISSING() << "the reference script read no deep-sky name";
    EXPECT_GT(names.size(), 1000u);
    const std::vector<std::string> missed = misses(chart, names, 180);
    EXPECT_TRUE(missed.empty()) << missed.size() << " of " << names.size() << first_of(missed);
}

// Names typed in another case than the data's are found whatever the user's locale, at the
// place the plain locale finds them: under tr_TR.UTF-8 the C library's case pair of 'I' is
// not 'i', so every name with an I or an i in it stood to be missed.
TEST_F(RealObjectNames, NamesInAnyCaseUnderEveryLocale) {
    const char* typed[] = {"SIRIUS", "RIGEL", "JUPITER", "io", "ic434", "Betelgeuse", "m42"};
    std::map<std::string, std::pair<double, double>> plain;
    for (const char* name : typed) {
        double pos[2] = {0, 0};
        ASSERT_EQ(find_object_by_name(chart, name, pos), 0) << name;
        plain[name] = {pos[0], pos[1]};
    }
    for (const char* locale : kTestLocales) {
        if (!test_locale_available(locale)) ORACLE_MISSING() << "no locale " << locale << " (install-deps --test)";
        ScopedProgramLocale in(locale);
        ASSERT_TRUE(in.ok()) << locale;
        for (const char* name : typed) {
            double pos[2] = {0, 0};
            ASSERT_EQ(find_object_by_name(chart, name, pos), 0) << name << " under " << locale;
            EXPECT_DOUBLE_EQ(pos[0], plain[name].first) << name << " under " << locale;
            EXPECT_DOUBLE_EQ(pos[1], plain[name].second) << name << " under " << locale;
        }
    }
}
