// The body table through the engine with the installed data kit: the places of the Sun, the
// Moon and the planets against JPL DE405 read independently from Debian's casacore table
// (geocentric astrometric places, light time included), with the kit's DE405 export as the
// source and with the series alone; the field test near the poles; the fixed body data.
#include <erfa.h>
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/frames.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "solar/body_table.h"
#include "solar/planet_discs.h"
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"
#include "solar/tests/reference_rows.h"

namespace fs = std::filesystem;

namespace {

// Geocentric astrometric vectors of DE405 from the fixture script ("A:jd:target" items).
std::vector<std::vector<double>> casacore_astrometric(const std::vector<std::pair<double, int>>& items) {
    std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/de405_reference.py'";
    char buf[64];
    for (auto [td, target] : items) {
        std::snprintf(buf, sizeof buf, " A:%.9f:%d", td, target);
        cmd += buf;
    }
    cmd += " 2>/dev/null";
    std::vector<std::vector<double>> rows;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return rows;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::vector<double> v(6);
        if (std::sscanf(line, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
            rows.push_back(v);
    }
    pclose(p);
    return rows;
}

class BodyTable : public InstalledChartTest {
  protected:
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->geocentric = 1;
    }

    // Unreadable tables in the working folder (found before the kit's) stand in for the
    // kit's sampled tables of these satellite codes, so that the theories and orbits behind
    // them serve.
    void hide_kit_tables(std::initializer_list<int> codes) {
        fs::create_directories(folder / "jsats");
        for (int code : codes)
            std::ofstream(folder / "jsats" / (std::to_string(code) + ".b32"), std::ios::binary)
                << std::string(128, ' ');
        reset_body_sources();
    }

    // Worst angular error (arcseconds) of bodies against DE405 over the dates, and the
    // sources seen; the series are checked for the dates as the chart's UT.
    double worst_error(const std::vector<double>& dates, const std::vector<int>& bodies,
                       std::vector<int>* sources, int* worst_body = nullptr) {
        std::vector<std::pair<double, int>> items;
        for (double jd : dates)
            for (int b : bodies) items.push_back({jd + delta_t(jd) / 86400.0, b == 0 ? 11 : b});
        const auto ref = casacore_astrometric(items);
        if (ref.size() != items.size()) return -1.0;
        double worst = 0.0;
        size_t k = 0;
        for (double jd : dates)
            for (int b : bodies) {
                double out[2];
                apparent_body_position(chart, b, jd, out);
                const BodyState* s = body_state(b);
                sources->push_back(s->source);
                const double e = angle_between(s->observer_vector, &ref[k][3]) / kArcsecToRad;
                if (e > worst) {
                    worst = e;
                    if (worst_body) *worst_body = b;
                }
                ++k;
            }
        return worst;
    }
};

const std::vector<double> kDates = {2437100.3, 2442000.5, 2447892.75, 2451545.0,
                                    2455000.2, 2459000.9, 2464000.1, 2473000.6};
const std::vector<int> kPlanets = {0, 1, 2, 4, 5, 6, 7, 8};

TEST_F(BodyTable, De405ExportGivesTheAstrometricPlaces) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/jpl_eph/jpl_eph.422"))
        ORACLE_MISSING() << "the data kit has no DE405 export";
    std::vector<int> sources;
    int which = -1;
    std::vector<int> bodies = kPlanets;
    bodies.push_back(kMoonBody);
    const double worst = worst_error(kDates, bodies, &sources, &which);
    if (worst < 0) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
    EXPECT_LT(worst, 0.01) << "body " << which;
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(sources[i], bodies[i % bodies.size()] == 0 ? kSourceSun : 405);
}

// Apparent places: the chart's apparent place (precession, nutation, annual aberration) of
// the table's J2000 places against ERFA's of DE405's astrometric places: Earth's barycentric
// velocity aberration (eraAb) and the IAU 2006/2000A bias-precession-nutation (eraPnm06a).
// What separates them is the shorter aberration and nutation models and the 23 mas frame bias
// that the chart's frames leave out.
TEST_F(BodyTable, De405ApparentPlacesFollowErfa) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/jpl_eph/jpl_eph.422"))
        ORACLE_MISSING() << "the data kit has no DE405 export";
    std::vector<int> bodies = kPlanets;
    bodies.push_back(kMoonBody);
    std::vector<std::pair<double, int>> items;
    for (double jd : kDates)
        for (int b : bodies) items.push_back({jd + delta_t(jd) / 86400.0, b == 0 ? 11 : b});
    const auto ref = casacore_astrometric(items);
    if (ref.size() != items.size()) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
    size_t k = 0;
    double worst = 0.0;
    for (double jd : kDates) {
        const double tt = jd + delta_t(jd) / 86400.0;
        double pvh[2][3], pvb[2][3], npb[3][3];
        eraEpv00(tt, 0.0, pvh, pvb);
        eraPnm06a(tt, 0.0, npb);
        double v[3];
        for (int c = 0; c < 3; ++c) v[c] = pvb[1][c] / 173.14463267424034; // c in AU/day
        const double bm1 = std::sqrt(1.0 - eraPdp(v, v));
        for (int b : bodies) {
            double out[2], mean[2], apparent[2];
            apparent_body_position(chart, b, jd, out);
            apparent_place(chart, apparent, mean, out, jd);
            double u[3], ab[3], w[3], len;
            eraPn(const_cast<double*>(&ref[k][3]), &len, u);
            eraAb(u, v, eraPm(pvh[0]), bm1, ab);
            eraRxp(npb, ab, w);
            double ra, dec, got[3];
            eraC2s(w, &ra, &dec);
            eraS2c(-apparent[0], apparent[1], got);
            const double e = angle_between(got, w) / kArcsecToRad;
            worst = std::max(worst, e);
            EXPECT_LT(e, 0.05) << jd << " body " << b;
            ++k;
        }
    }
    RecordProperty("worst_arcsec", std::to_string(worst));
}

// The tiers: a JPL_EPH path that does not open leaves the sub-file and the yearly files, which
// are found in the working folder; the source is the DE number of the file used.
TEST_F(BodyTable, YearlyFileServesWhenTheNamedFileIsMissing) {
    const std::string kit = std::string(PORLA_DATA_DIR) + "/jpl_eph/jpl_eph.422";
    if (!fs::exists(kit)) ORACLE_MISSING() << "the data kit has no DE405 export";
    fs::create_directories(folder / "jpl_eph");
    fs::copy_file(kit, folder / "jpl_eph" / "y2000.406");
    {
        std::fstream f(folder / "jpl_eph" / "y2000.406", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(26);
        f.write("406", 3); // the title's DE number
    }
    set_config("JPL_EPH", (folder / "missing.422").c_str());
    double out[2];
    apparent_body_position(chart, 5, 2451700.5, out); // 2000
    EXPECT_EQ(body_state(5)->source, 406);
    apparent_body_position(chart, 5, 2444000.5, out); // 1979: no file for it
    EXPECT_EQ(body_state(5)->source, kSourceTruncatedSeries);
}

// A JPL file the user named that cannot serve (here junk bytes) is said once, not at every
// position; the positions come from the series.
TEST_F(BodyTable, AnUnusableNamedJplFileIsSaidOnce) {
    std::ofstream(folder / "junk.422") << std::string(5000, 'j');
    set_config("JPL_EPH", (folder / "junk.422").c_str());
    std::vector<std::string> boxes;
    auto old = set_message_box_handler([&](const std::string& text, const std::string&, int) {
        boxes.push_back(text);
        return int(ANSWER_OK);
    });
    double out[2];
    apparent_body_position(chart, 5, 2451700.5, out);
    apparent_body_position(chart, 5, 2451701.5, out);
    apparent_body_position(chart, 4, 2451702.5, out);
    set_message_box_handler(old);
    const auto naming = std::count_if(boxes.begin(), boxes.end(), [](const std::string& b) {
        return b.find("junk.422") != std::string::npos;
    });
    EXPECT_EQ(naming, 1);
    EXPECT_NE(body_state(4)->source, 405);
}

// Any value of USE_LIGHT_TIME turns the pass-2 light time off: Jupiter then stands where
// DE405 has it at the time of observation; without the key, where its light left it.
TEST_F(BodyTable, UseLightTimeKeyTurnsTheCorrectionOff) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/jpl_eph/jpl_eph.422"))
        ORACLE_MISSING() << "the data kit has no DE405 export";
    const double jd = 2455000.2, td = jd + delta_t(jd) / 86400.0;
    char item[64];
    std::snprintf(item, sizeof item, "%.9f:5:11", td);
    const std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) +
                            "/de405_reference.py' " + item + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    double r[6] = {};
    const int n = p ? std::fscanf(p, "%lf %lf %lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]) : 0;
    if (p) pclose(p);
    if (n != 6) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
    double out[2];
    set_config("USE_LIGHT_TIME", "1");
    apparent_body_position(chart, 5, jd, out);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(body_state(5)->position[c], r[3 + c], 1e-11);
    set_config("USE_LIGHT_TIME", "");
    apparent_body_position(chart, 5, jd + 1e-9, out);
    double moved = 0.0;
    for (int c = 0; c < 3; ++c) moved += std::pow(body_state(5)->position[c] - r[3 + c], 2);
    EXPECT_GT(std::sqrt(moved), 1e-4); // some 40 light-minutes of Jupiter's motion
}

TEST_F(BodyTable, SeriesAloneStayWithinTheirAccuracy) {
    set_config("JPL_EPH", "n");
    std::vector<int> sources;
    int which = -1;
    const double planets = worst_error(kDates, kPlanets, &sources, &which);
    if (planets < 0) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
    EXPECT_LT(planets, 4.0) << "body " << which;
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(sources[i], kPlanets[i % kPlanets.size()] == 0 ? kSourceSun : kSourceTruncatedSeries);
    sources.clear();
    const double moon = worst_error(kDates, {kMoonBody}, &sources);
    EXPECT_LT(moon, 20.0);
    for (int s : sources) EXPECT_EQ(s, kSourceShortLunar);
}

TEST_F(BodyTable, FullSeriesWithHighPrecision) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/vsop/big_vsop.bin"))
        ORACLE_MISSING() << "the data kit has no full series";
    set_config("JPL_EPH", "n");
    chart->planet_bits |= 1;
    std::vector<int> sources;
    int which = -1;
    const std::vector<int> inner = {0, 1, 2, 4, 5, 6};
    const double planets = worst_error(kDates, inner, &sources, &which);
    if (planets < 0) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
    EXPECT_LT(planets, 2.0) << "body " << which;
    for (size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(sources[i], inner[i % inner.size()] == 0 ? kSourceSun : kSourceFullSeries);
    // VSOP87 was fitted to DE200, whose Uranus and Neptune drift from DE405's by up to 3.5"
    // within these dates (the truncated series shows the same drift).
    EXPECT_LT(worst_error(kDates, {7, 8}, &sources), 3.5);
    sources.clear();
    const double moon = worst_error(kDates, {kMoonBody}, &sources);
    EXPECT_LT(moon, 1.0);
    for (int s : sources) EXPECT_EQ(s, kSourceElp);
}

TEST_F(BodyTable, JplFilesAreUsedWithinTheirYearsAndSwitchedOffByN) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/jpl_eph/jpl_eph.422"))
        ORACLE_MISSING() << "the data kit has no DE405 export";
    double out[2];
    // Before the export's first day the series answer; inside it the file again.
    for (auto [jd, want] : {std::pair{2433282.5, int(kSourceTruncatedSeries)}, {2451545.0, 405},
                            {2480000.5, int(kSourceTruncatedSeries)}, {2460000.5, 405}}) {
        apparent_body_position(chart, 4, jd, out);
        EXPECT_EQ(body_state(4)->source, want) << jd;
    }
    apparent_body_position(chart, kMoonBody, 2433282.5, out);
    EXPECT_EQ(body_state(kMoonBody)->source, kSourceShortLunar);
    reset_body_sources();
    set_config("JPL_EPH", "n");
    apparent_body_position(chart, 4, 2451545.5, out);
    EXPECT_EQ(body_state(4)->source, kSourceTruncatedSeries);
    set_config("JPL_EPH", "");
    apparent_body_position(chart, 4, 2451546.5, out);
    EXPECT_EQ(body_state(4)->source, 405);
}

// The site against ERFA: the geodetic place on the flattened Earth turned into the J2000 frame
// by the IAU 2006/2000A celestial-to-terrestrial matrix (no polar motion), within a few metres
// (the models of the Earth's rotation and the 23 mas frame bias differ by that much).
TEST_F(BodyTable, ObserverOnTheEarthFollowsErfa) {
    chart->geocentric = 0;
    chart->site_latitude = 48.2 * kPi / 180.0;
    chart->site_longitude = -16.37 * kPi / 180.0; // engine longitudes: minus the east longitude
    chart->site_height = 350.0;
    for (double jd : {2440000.5, 2451545.25, 2460311.8}) {
        double out[3];
        ASSERT_EQ(observer_position(chart, jd, out), 0);
        double itrs[3], rc2t[3][3], gcrs[3];
        ASSERT_EQ(eraGd2gce(6378140.0, 0.00335364, 16.37 * kPi / 180.0, 48.2 * kPi / 180.0, 350.0, itrs), 0);
        const double tt = jd + delta_t(jd) / 86400.0;
        eraC2t06a(tt, 0.0, jd, 0.0, 0.0, 0.0, rc2t);
        eraTrxp(rc2t, itrs, gcrs);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k] * kAuMetres, gcrs[k], 5.0) << jd << " " << k;
    }
    // At the centre only the view offset remains, advanced to the time by the chart's motion.
    chart->geocentric = 1;
    chart->view_offset[0] = 1e-3;
    chart->view_velocity[1] = 1e-4;
    chart->motion_jd = 2451545.0;
    double out[3];
    observer_position(chart, 2451547.0, out);
    EXPECT_DOUBLE_EQ(out[0], 1e-3);
    EXPECT_DOUBLE_EQ(out[1], 2e-4);
    EXPECT_EQ(out[2], 0.0);
}

// A satellite of Uranus takes its sampled table when there is one, else its circular orbit,
// and is centred on Uranus either way.
TEST_F(BodyTable, UranianSatelliteFromItsTableOrItsCircularOrbit) {
    set_config("JPL_EPH", "n");
    hide_kit_tables({7001});
    const double jd = kJ2000;
    double out[2];
    apparent_body_position(chart, 23, jd, out); // Ariel, code 7001
    const BodyState* ariel = body_state(23);
    const BodyState* uranus = body_state(7);
    EXPECT_EQ(ariel->source, kSourceCircularOrbit);
    EXPECT_EQ(ariel->not_exact, 0);
    double d[3], r = 0.0;
    for (int k = 0; k < 3; ++k) {
        d[k] = ariel->position[k] - uranus->position[k];
        r += d[k] * d[k];
    }
    EXPECT_NEAR(std::sqrt(r) * kAuKm, 191200.0, 2000.0); // light time moves Uranus a little
    // A table of three samples a day around the date holding (1e-3, 2e-3, -5e-4) AU.
    std::string table(128, ' ');
    const std::string head = "128 7001 2451540.5 0.25 40 4 1e-9 32 0";
    table.replace(0, head.size(), head);
    for (int i = 0; i < 40; ++i)
        for (int32_t v : {1000000, 2000000, -500000})
            for (int b = 0; b < 4; ++b) table.push_back(static_cast<char>((v >> (8 * b)) & 0xff));
    fs::create_directories(folder / "jsats");
    std::ofstream(folder / "jsats" / "7001.b32", std::ios::binary) << table;
    reset_body_sources(); // a table found missing is not looked for again until then
    apparent_body_position(chart, 23, jd + 0.5, out);
    EXPECT_EQ(ariel->source, kSourceSatelliteTable);
    EXPECT_EQ(ariel->not_exact, 0);
    const double want[3] = {1e-3, 2e-3, -5e-4};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ariel->position[k] - uranus->position[k], want[k], 1e-6);
    // Beyond the table the circular orbit serves again.
    apparent_body_position(chart, 23, jd + 30.0, out);
    EXPECT_EQ(ariel->source, kSourceCircularOrbit);
    EXPECT_EQ(ariel->not_exact, 0);
}

// Geometric geocentric ICRF vector (AU) of a Swiss Ephemeris body at jd (TT), or empty when
// swetest or its satellite files are missing.
std::vector<double> swe_vector(int body, double jd) {
    char cmd[256];
    std::snprintf(cmd, sizeof cmd,
                  "swetest -bj%.6f -p -pv -xv%d -j2000 -icrs -fPx -head -true -noaberr -nodefl "
                  "-ep 2>/dev/null",
                  jd, body);
    std::vector<double> v(3);
    FILE* p = popen(cmd, "r");
    if (!p) return {};
    char line[512];
    bool ok = false;
    while (std::fgets(line, sizeof line, p)) {
        const char* s = line;
        while (*s && *s != ' ') ++s; // the body's name
        if (std::sscanf(s, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) ok = true;
    }
    pclose(p);
    return ok ? v : std::vector<double>{};
}

// Without the sampled tables (outside their spans) the satellites of the kit's orbit list
// take their places from it (Triton through the
// Neptune-satellite entry), Titania from its circular orbit (5000-7000 km off, within 2"),
// centred on their planets as the satellite ephemerides of the
// Swiss Ephemeris have them, Nix and Hydra too (their circles about Pluto's barycentre are
// off by Pluto's own motion about it, within 2"); with the series theories and the circular
// orbits 58 satellites have a place (the list's Janus and Epimetheus have no body of the table).
TEST_F(BodyTable, SatellitesOfTheKitsOrbitList) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/vsop/nat_sats.dat"))
        ORACLE_MISSING() << "the data kit has no satellite orbit list";
    set_config("JPL_EPH", "n");
    hide_kit_tables({4001, 4002, 8001, 9001, 9002, 9003, 7003});
    const double jd = 2455378.5; // 2010 Jul 1
    double out[2];
    int placed = 0;
    for (int b = 11; b < kBodyTableSize; ++b) {
        apparent_body_position(chart, b, jd, out);
        if (body_state(b)->source != 0 && !body_state(b)->not_exact) ++placed;
    }
    EXPECT_GE(placed, 58);
    int nix_body = 0, hydra_body = 0;
    for (int b = 11; b < kBodyTableSize; ++b) {
        if (body_satellite_code(b) == 9002) nix_body = b;
        if (body_satellite_code(b) == 9003) hydra_body = b;
    }
    ASSERT_NE(nix_body, 0);
    ASSERT_NE(hydra_body, 0);
    struct Sat {
        int body, swe, swe_planet, source;
        double radius_km;
    };
    const Sat sats[] = {{28, 9401, 4, kSourceNaturalSatellite, 3393},   // Phobos
                        {29, 9402, 4, kSourceNaturalSatellite, 3393},   // Deimos
                        {30, 9801, 9899, kSourceCircularOrbit, 24764},  // Triton
                        {31, 9901, 9999, kSourceNaturalSatellite, 1195},  // Charon
                        {nix_body, 9902, 9999, kSourceNaturalSatellite, 1195},   // Nix
                        {hydra_body, 9903, 9999, kSourceNaturalSatellite, 1195}, // Hydra
                        {25, 9703, 9799, kSourceCircularOrbit, 25559}};   // Titania
    const bool oracle = !swe_vector(9801, 2451545.0).empty();
    if (!oracle && std::getenv("PORLA8_REQUIRE_ORACLES") &&
        std::string(std::getenv("PORLA8_REQUIRE_ORACLES")) == "1")
        FAIL() << "swetest with swe-sat-data is missing";
    for (const double date : {2453371.5, jd, 2457023.5}) // 2005 Jan 1, 2010 Jul 1, 2015 Jan 1
        for (const Sat& s : sats) {
            SCOPED_TRACE(date);
            apparent_body_position(chart, s.body, date, out);
            const BodyState* m = body_state(s.body);
            const BodyState* planet = body_state(body_primary(s.body));
            EXPECT_EQ(m->source, s.source) << s.body;
            if (!oracle) continue;
            // Both were taken where their light left them; the planet's light time serves both.
            const double td =
                date + delta_t(date) / 86400.0 - planet->distance * kLightTimeAuDays;
            const auto moon = swe_vector(s.swe, td), centre = swe_vector(s.swe_planet, td);
            ASSERT_FALSE(moon.empty());
            ASSERT_FALSE(centre.empty());
            double d2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double want = (moon[k] - centre[k]) * kAuKm;
                const double got = (m->observer_vector[k] - planet->observer_vector[k]) * kAuKm;
                d2 += (got - want) * (got - want);
            }
            const double bound =
                std::max(0.05 * s.radius_km, 2.0 * kArcsecToRad * planet->distance * kAuKm);
            EXPECT_LT(std::sqrt(d2), bound) << s.body;
        }
}

// The kit's sampled tables of the satellites that JPL's satellite ephemerides cover serve
// inside their spans before every theory: each satellite, at eight dates across its table,
// is within 0.05 of its planet's radius (or 0.25", whichever is larger) of the Swiss
// Ephemeris' reading of those ephemerides, centred on its planet as the chart sees both.
TEST_F(BodyTable, SatellitesOfTheKitsSampledTables) {
    struct Sat {
        int code, swe, swe_planet;
        double radius_km;
    };
    const Sat sats[] = {
        {4001, 9401, 4, 3396.2},     {4002, 9402, 4, 3396.2},     {5001, 9501, 9599, 71492},
        {5002, 9502, 9599, 71492},   {5003, 9503, 9599, 71492},   {5004, 9504, 9599, 71492},
        {6001, 9601, 9699, 60268},   {6002, 9602, 9699, 60268},   {6003, 9603, 9699, 60268},
        {6004, 9604, 9699, 60268},   {6005, 9605, 9699, 60268},   {6006, 9606, 9699, 60268},
        {6007, 9607, 9699, 60268},   {6008, 9608, 9699, 60268},   {7001, 9701, 9799, 25559},
        {7002, 9702, 9799, 25559},   {7003, 9703, 9799, 25559},   {7004, 9704, 9799, 25559},
        {7005, 9705, 9799, 25559},   {8001, 9801, 9899, 24764},   {8002, 9802, 9899, 24764},
        {8008, 9808, 9899, 24764},   {9001, 9901, 9999, 1188.3},  {9002, 9902, 9999, 1188.3},
        {9003, 9903, 9999, 1188.3}};
    if (swe_vector(9801, kJ2000).empty()) ORACLE_MISSING() << "swetest with swe-sat-data is missing";
    set_config("JPL_EPH", "n");
    double worst = 0.0;
    for (const Sat& s : sats) {
        // The table's own span, from its header.
        std::ifstream in(std::string(PORLA_DATA_DIR) + "/jsats/" + std::to_string(s.code) + ".b32");
        double first = 0.0, step = 0.0;
        long samples = 0;
        int header = 0, code = 0;
        in >> header >> code >> first >> step >> samples;
        if (!in) ORACLE_MISSING() << "the data kit has no table of satellite " << s.code;
        int body = 0;
        for (int b = 11; b < kBodyTableSize; ++b)
            if (body_satellite_code(b) == s.code) body = b;
        ASSERT_NE(body, 0) << s.code;
        const double from = first + 30 * step, to = first + (samples - 30) * step;
        for (int i = 0; i < 8; ++i) {
            const double td = from + (to - from) * (i + 0.37) / 8.0;
            const double ut = td - delta_t(td) / 86400.0;
            double out[2];
            apparent_body_position(chart, body, ut, out);
            const BodyState* m = body_state(body);
            const BodyState* planet = body_state(body_primary(body));
            ASSERT_EQ(m->source, kSourceSatelliteTable) << s.code << " at " << td;
            const double at = ut + delta_t(ut) / 86400.0 - planet->distance * 0.005775518331089534;
            const auto moon = swe_vector(s.swe, at), centre = swe_vector(s.swe_planet, at);
            ASSERT_FALSE(moon.empty() || centre.empty()) << s.code << " at " << at;
            double d2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double want = (moon[k] - centre[k]) * kAuKm;
                const double got = (m->observer_vector[k] - planet->observer_vector[k]) * kAuKm;
                d2 += (got - want) * (got - want);
            }
            const double bound = std::max(0.05 * s.radius_km, 0.25 * kArcsecToRad * planet->distance * kAuKm);
            EXPECT_LT(std::sqrt(d2), bound) << s.code << " at TD " << td;
            worst = std::max(worst, std::sqrt(d2) / bound);
        }
    }
    RecordProperty("worst_share_of_bound", std::to_string(worst));
}

// The same tables checked without the library that built them: against PyEphem's satellite
// theories over 1999-2020 and, for the moons it lacks, against Kepler's law for the planet's
// published mass, published mean elements and a published place (the script gives each
// bound and why). Every table takes part; a table built on the wrong moon, centre (where the
// planet's barycentre stands far enough off to show), frame or time fails here.
TEST(KitSatelliteTables, AgreeWithTheoriesAndKeplersLaw) {
    const std::string folder = std::string(PORLA_DATA_DIR) + "/jsats";
    if (!fs::exists(folder + "/5001.b32")) ORACLE_MISSING() << "the data kit has no satellite tables";
    const std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) +
                            "/satellite_tables_reference.py' '" + folder + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string missing;
    std::vector<int> checked;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        int code = 0;
        char check[64];
        double value = 0.0, bound = 0.0;
        if (std::sscanf(line, "%d %63s %lf %lf", &code, check, &value, &bound) == 4) {
            EXPECT_LT(value, bound) << code << " " << check;
            checked.push_back(code);
        } else {
            missing += line;
        }
    }
    const int status = pclose(p);
    if (status != 0 && checked.empty()) ORACLE_MISSING() << missing;
    EXPECT_EQ(status, 0) << missing;
    for (int code : {4001, 4002, 5001, 5002, 5003, 5004, 6001, 6002, 6003, 6004, 6005, 6006, 6007,
                     6008, 7001, 7002, 7003, 7004, 7005, 8001, 8002, 8008, 9001, 9002, 9003})
        EXPECT_NE(std::count(checked.begin(), checked.end(), code), 0) << code;
}

// The orbit list numbers a satellite by its JPL number, which for some codes of the table is not
// code % 1000 + planet x 100 (the table's 5019 is JPL's 525, its 5025 JPL's 521): each body takes
// the orbit of its own number.
TEST_F(BodyTable, SatellitesTakeTheOrbitOfTheirJplNumber) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/vsop/nat_sats.dat"))
        ORACLE_MISSING() << "the data kit has no satellite orbit list";
    int jpl_525 = 0, code_5025 = 0;
    for (int b = 11; b < kBodyTableSize; ++b) {
        if (body_satellite_code(b) == 5019) jpl_525 = b;
        if (body_satellite_code(b) == 5025) code_5025 = b;
    }
    ASSERT_NE(jpl_525, 0);
    ASSERT_NE(code_5025, 0);
    double out[2];
    apparent_body_position(chart, jpl_525, 2455378.5, out); // loads the kit's list first
    const std::string one =
        "525 2451545.0 20000000 0.1 150 80 90 10 0.5 0 0 268.057 64.495 fixture\n";
    ASSERT_EQ(load_natural_satellite_orbits(one.data(), one.size()), 1);
    apparent_body_position(chart, jpl_525, 2455379.5, out); // another date: not the kept place
    const int own = body_state(jpl_525)->source;
    apparent_body_position(chart, code_5025, 2455379.5, out);
    const int other = body_state(code_5025)->source;
    // Back to the kit's list for the other tests.
    long size = 0;
    char* text = load_whole_file("vsop\\nat_sats.dat", &size);
    ASSERT_NE(text, nullptr);
    load_natural_satellite_orbits(text, static_cast<size_t>(size));
    TRACKED_FREE(text);
    EXPECT_EQ(own, kSourceNaturalSatellite);
    EXPECT_NE(other, kSourceNaturalSatellite);
}

// The spherical values the legend reads: the Moon's geocentric and the Earth's heliocentric
// ecliptic longitudes of date give the Moon's elongation, 0 at new and 180 degrees at full
// Moon (January 2000: new 6th 18:14 UT, full 21st 04:40 UT).
TEST_F(BodyTable, LongitudesGiveTheMoonsElongation) {
    double out[2];
    for (auto [jd, want] : {std::pair{2451550.2597, 0.0}, {2451564.6944, 180.0}}) {
        apparent_body_position(chart, kMoonBody, jd, out);
        const double e = std::remainder(body_state(kMoonBody)->longitude + kPi -
                                            body_state(3)->longitude, 2 * kPi) * 180 / kPi;
        EXPECT_NEAR(std::remainder(e - want, 360.0), 0.0, 0.05) << jd;
    }
}

// Io from the Galilean theory sits on its orbit around Jupiter as the table holds Jupiter.
TEST_F(BodyTable, GalileanSatelliteCircles) {
    hide_kit_tables({5001});
    double io[2], jupiter[2];
    for (double jd : {2451545.0, 2451546.3}) {
        apparent_body_position(chart, 11, jd, io);
        apparent_body_position(chart, 5, jd, jupiter);
        EXPECT_EQ(body_state(11)->source, kSourceGalilean);
        double r2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double d = body_state(11)->position[k] - body_state(5)->position[k];
            r2 += d * d;
        }
        EXPECT_NEAR(std::sqrt(r2) * kAuKm, 421700.0, 5000.0) << jd;
        const double a[2] = {io[0], io[1]}, b[2] = {jupiter[0], jupiter[1]};
        EXPECT_LT(angular_separation(a, b, nullptr), 421700.0 / (body_state(5)->distance * kAuKm) * 1.01);
    }
}

// The redraw table: on a chart around the Moon the Moon gets its disc, satellites of planets
// too small to show are not computed.
TEST_F(BodyTable, RedrawTableGivesDiscsInTheField) {
    set_config("JPL_EPH", "n");
    const double jd = kJ2000;
    double moon[2];
    apparent_body_position(chart, kMoonBody, jd, moon);
    chart->projection.centre_ra = moon[0];
    chart->projection.centre_dec = moon[1];
    chart->projection.scale = 40000.0; // pixels per radian
    prepare_projection(&chart->projection);
    ASSERT_EQ(compute_all_bodies(chart, jd + 1e-6), 0);
    const BodyState* m = body_state(kMoonBody);
    EXPECT_EQ(m->pass, 2);
    EXPECT_NEAR(m->disc_radius, 40000.0 * 1737400.0 / (m->distance * kAuMetres), 1.0);
    EXPECT_EQ(body_state(3)->disc_radius, 1.0); // the observer's body
    EXPECT_EQ(body_state(20)->disc_radius, 0.0); // Titan: Saturn is far smaller than a pixel
    EXPECT_NE(body_state(20)->computed_jd, jd + 1e-6);
}

// A new observer body starts the table afresh: Jupiter seen from Mars is taken at the light
// time from Mars, not at the one the Earth left in the table.
TEST_F(BodyTable, ANewObserverBodyRecomputesTheLightTimes) {
    set_config("JPL_EPH", "n");
    const double jd = kJ2000;
    double out[2], from_earth[3];
    apparent_body_position(chart, 5, jd, out);
    std::memcpy(from_earth, body_state(5)->position, sizeof from_earth);
    const double earth_distance = body_state(5)->distance;
    set_observer_body(chart, 4);
    apparent_body_position(chart, 5, jd, out);
    EXPECT_GT(std::fabs(body_state(5)->distance - earth_distance), 0.1);
    double moved = 0.0;
    for (int k = 0; k < 3; ++k) moved += std::pow(body_state(5)->position[k] - from_earth[k], 2);
    EXPECT_GT(std::sqrt(moved), 1e-6);
}

// The body that fills the view: exactly one drawn disc over the chart's pixels, or the picked
// body.
TEST_F(BodyTable, BodyInViewIsTheOneDrawnDiscOnTheChart) {
    for (int n = 0; n < kBodyTableSize; ++n) body_state(n)->drawn = 0;
    EXPECT_EQ(body_in_view(chart), -1);
    BodyState* mars = body_state(4);
    *mars = BodyState{};
    mars->drawn = 1;
    mars->screen_x = -30.0; // left of the chart, its disc reaching in
    mars->screen_y = 300.0;
    mars->disc_radius = 40.0;
    EXPECT_EQ(body_in_view(chart), 4);
    mars->disc_radius = 20.0;
    EXPECT_EQ(body_in_view(chart), -1);
    mars->disc_radius = 40.0;
    BodyState* moon = body_state(kMoonBody);
    moon->drawn = 1;
    moon->screen_x = 400.0;
    moon->screen_y = 620.0; // below the 600 rows, but reaching up into them
    moon->disc_radius = 25.0;
    EXPECT_EQ(body_in_view(chart), -1); // two
    chart->found.kind = 10000;
    chart->found.number = 6;
    EXPECT_EQ(body_in_view(chart), 6);
}

// The Earth of the full series (with its FK5 correction) against ERFA's eraEpv00: FK5 and the
// frame bias the chart's J2000 leaves out keep them some 0.05" apart.
TEST_F(BodyTable, FullSeriesEarthFollowsErfa) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/vsop/big_vsop.bin"))
        ORACLE_MISSING() << "the data kit has no full series";
    set_config("JPL_EPH", "n");
    set_config("USE_LIGHT_TIME", "off");
    chart->planet_bits |= 1;
    double worst = 0.0;
    for (double jd : kDates) {
        double out[2];
        forget_body_times();
        apparent_body_position(chart, 3, jd, out);
        compute_body_position(chart, 3, jd, 2);
        ASSERT_EQ(body_state(3)->source, kSourceFullSeries);
        double pvh[2][3], pvb[2][3];
        eraEpv00(jd + delta_t(jd) / 86400.0, 0.0, pvh, pvb);
        double d = 0.0;
        for (int k = 0; k < 3; ++k) d += std::pow(body_state(3)->position[k] - pvh[0][k], 2);
        worst = std::max(worst, std::sqrt(d));
    }
    EXPECT_LT(worst, 3e-7);
}

TEST(BodyField, TheRightAscensionMarginWidensTowardsThePoles) {
    Projection p{};
    p.box_ra_min = -0.1;
    p.box_ra_max = 0.1;
    p.box_dec_min = 1.2;
    p.box_dec_max = 1.5;
    const double margin = 0.05;
    // At dec 1.4 a disc of 0.05 radians spans 0.05 / cos(1.4) = 0.29 radians of RA.
    const double near[2] = {0.3, 1.4}, far[2] = {0.45, 1.4}, low[2] = {0.0, 1.1},
                 wrap[2] = {0.2 - 2 * kPi, 1.4}, pole[2] = {3.0, 1.53};
    EXPECT_EQ(body_in_field(near, &p, margin), 1);
    EXPECT_EQ(body_in_field(far, &p, margin), 0);
    EXPECT_EQ(body_in_field(low, &p, margin), 0);
    EXPECT_EQ(body_in_field(wrap, &p, margin), 1);
    EXPECT_EQ(body_in_field(pole, &p, margin), 1); // the disc holds the pole
}

TEST(BodyData, CodesPrimariesAndJplNumbers) {
    EXPECT_EQ(body_satellite_code(10), 0);
    EXPECT_EQ(body_satellite_code(11), 5001);
    EXPECT_EQ(body_satellite_code(172), 8013);
    EXPECT_EQ(body_primary(10), 3);
    EXPECT_EQ(body_primary(5), 0);
    EXPECT_EQ(body_primary(30), 8);      // Triton
    EXPECT_EQ(body_primary(122), 5); // S/2003 J 2, code 50302
    EXPECT_EQ(body_satellite_code(122), 50302);
    EXPECT_EQ(jpl_satellite_id(5019), 525);
    EXPECT_EQ(jpl_satellite_id(6001), 601);
    EXPECT_EQ(jpl_satellite_id(50302), 0);
    EXPECT_EQ(body_equatorial_radius_m(3), 6378140.0);
    EXPECT_EQ(body_equatorial_radius_m(135), 1.0); // 0.001 km
    EXPECT_EQ(body_equatorial_radius_m(173), 0.0);
}

} // namespace
