// The places a fresh install gives: a chart read from the installed start-up settings
// follows a body as the chart API does (apparent_body_position), and the place is checked
// against independent references: JPL DE405 read from Debian's casacore table inside the
// kit's 1960-2060, the Swiss Ephemeris (swetest, DE431-based) outside it, and ERFA for the
// observer's site on the Earth; Saturn's satellites against JPL's satellite ephemerides.
#include <erfa.h>
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "drive/engine_startup.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "solar/asteroid_files.h"
#include "solar/body_table.h"
#include "solar/orbit_elements.h"
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"
#include "solar/tests/reference_rows.h"

namespace fs = std::filesystem;

namespace {

class InstalledAccuracy : public InstalledChartTest {
  protected:
    InstalledAccuracy() : InstalledChartTest("startup.mar") {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        read_startup_chart();
        set_chart_size(chart, 800, 600);
    }

    // The site of the chart's observer in the GCRS at the UT jd (AU), by ERFA: WGS84
    // geodetic to terrestrial, then the IAU 2006/2000A celestial-to-terrestrial matrix
    // (UT1 taken as UT, no polar motion).
    void erfa_site(double jd, double out[3]) const {
        double itrs[3], rc2t[3][3];
        eraGd2gc(1, chart->site_longitude, chart->site_latitude, chart->site_height, itrs);
        const double tt = jd + delta_t(jd) / 86400.0;
        eraC2t06a(tt, 0.0, jd, 0.0, 0.0, 0.0, rc2t);
        eraTrxp(rc2t, itrs, out);
        for (int k = 0; k < 3; ++k) out[k] /= kAuMetres;
    }

    // Worst angle (arcseconds) between the body's observer vector, as a chart following it
    // gets it, and DE405's astrometric vector from the ERFA site.
    double worst_against_de405(const std::vector<double>& dates, const std::vector<int>& bodies,
                               std::string* where) {
        std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/de405_reference.py'";
        for (double jd : dates) {
            double site[3];
            erfa_site(jd, site);
            for (int b : bodies) {
                char item[160];
                std::snprintf(item, sizeof item, " S:%.9f:%d:%.17g:%.17g:%.17g",
                              jd + delta_t(jd) / 86400.0, b == 0 ? 11 : b, site[0], site[1], site[2]);
                cmd += item;
            }
        }
        const auto ref = run_reference(cmd, 6);
        if (ref.size() != dates.size() * bodies.size()) return -1.0;
        double worst = 0.0;
        size_t k = 0;
        for (double jd : dates)
            for (int b : bodies) {
                double out[2];
                apparent_body_position(chart, b, jd, out);
                const double e = angle_between(body_state(b)->observer_vector, &ref[k++][3]) / kArcsecToRad;
                if (e > worst) {
                    worst = e;
                    *where = "body " + std::to_string(b) + " at JD " + std::to_string(jd) +
                             " source " + std::to_string(body_state(b)->source);
                }
            }
        return worst;
    }
};

// Geocentric astrometric vectors (AU, ICRS, light time included) of the Swiss Ephemeris for
// JPL body numbers at TT Julian dates; empty when swetest or its files are missing.
std::vector<std::vector<double>> swiss_astrometric(const std::vector<std::pair<double, int>>& items) {
    std::vector<std::vector<double>> rows;
    if (!fs::exists("/usr/share/libswe/ephe/sepl_18.se1")) return rows;
    static const char* kSwissBody[] = {"0", "2", "3", "", "4", "5", "6", "7", "8", "9", "1"};
    for (auto [tt, body] : items) {
        char cmd[256];
        std::snprintf(cmd, sizeof cmd,
                      "swetest -edir/usr/share/libswe/ephe -bj%.9f -p%s -fx -j2000 -icrs -noaberr "
                      "-nodefl -head -ep",
                      tt, kSwissBody[body]);
        const auto r = run_reference(cmd, 3);
        if (r.size() != 1) return {};
        rows.push_back(r[0]);
    }
    return rows;
}

const std::vector<double> kInsideDates = {2437100.3, 2440000.71, 2442000.5, 2445555.55, 2447892.75,
                                          2451545.0, 2453000.13, 2455000.2, 2457777.4, 2459000.9,
                                          2461000.66, 2464000.1, 2468000.35, 2473000.6};

TEST_F(InstalledAccuracy, FollowedBodiesAreDe405InsideTheKitsSpan) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/jpl_eph/jpl_eph.422"))
        ORACLE_MISSING() << "the data kit has no DE405 export";
    for (const std::vector<int>& bodies : {std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9},
                                           std::vector<int>{kMoonBody}}) {
        std::string where;
        const double worst = worst_against_de405(kInsideDates, bodies, &where);
        if (worst < 0) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
        const bool moon = bodies[0] == kMoonBody;
        RecordProperty(moon ? "moon_worst_arcsec" : "worst_arcsec", std::to_string(worst));
        // The planets' light time converges to the microarcsecond; the Moon's place carries
        // the few metres by which the chart's site differs from ERFA's.
        EXPECT_LT(worst, moon ? 0.01 : 0.001) << where;
    }
}

// A chart that follows the Moon by the clock's step, the observer on the equator at
// longitude 0, centres the Moon's topocentric astrometric place as DE405 gives it from
// skyfield's site vector (a rotation of the Earth independent of ERFA's): a site turned by
// the Earth's rotation in Delta T (about 30 km) moves the Moon by up to 16".
TEST_F(InstalledAccuracy, TheFollowedMoonFromTheEquatorAgreesWithSkyfieldsSite) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/jpl_eph/jpl_eph.422"))
        ORACLE_MISSING() << "the data kit has no DE405 export";
    chart->site_latitude = chart->site_longitude = chart->site_height = 0.0;
    chart->followed_object = kMoonBody + 1;
    chart->clock_bits = 0;
    for (double asked : {2451545.0 + 1.0 / 24, 2461392.5 + 1.0 / 24, 2469807.5 + 1.0 / 24}) {
        chart->chart_jd = asked - chart->animation_step;
        ASSERT_EQ(api_time_step(slot), 1);
        const double ut = chart->chart_jd, tt = ut + delta_t(ut) / 86400.0;
        char item[96];
        std::snprintf(item, sizeof item, " %.9f:%.9f:0:0:0", ut, tt);
        const auto site = run_reference("/usr/bin/python3 '" + std::string(PORLA_FIXTURES) +
                                            "/skyfield_site.py'" + item, 3);
        if (site.size() != 1) ORACLE_MISSING() << "python3-skyfield is missing";
        char moon[160];
        std::snprintf(moon, sizeof moon, " S:%.9f:10:%.17g:%.17g:%.17g", tt, site[0][0], site[0][1], site[0][2]);
        const auto ref = run_reference("/usr/bin/python3 '" + std::string(PORLA_FIXTURES) +
                                           "/de405_reference.py'" + moon, 6);
        if (ref.size() != 1) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
        const double ra = chart->projection.centre_ra, dec = chart->projection.centre_dec;
        const double centre[3] = {std::cos(dec) * std::cos(-ra), std::cos(dec) * std::sin(-ra), std::sin(dec)};
        EXPECT_LT(angle_between(centre, &ref[0][3]) / kArcsecToRad, 0.05) << "UT JD " << ut;
    }
}

// The Moon's full theory, ELP/MPP02 fitted to DE405, where no JPL file serves: within its
// fit of DE405 once its own frame is taken (its obliquity and origin differ from the IAU
// ones by 0.04" and 0.05").
TEST_F(InstalledAccuracy, TheMoonsFullTheoryInItsOwnFrame) {
    set_config("JPL_EPH", "n");
    chart->geocentric = 1;
    std::vector<double> dates;
    for (int i = 0; i < 60; ++i) dates.push_back(2437100.3 + i * 607.7);
    std::string where;
    std::vector<double> errors;
    std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/de405_reference.py'";
    for (double jd : dates) {
        char item[64];
        std::snprintf(item, sizeof item, " A:%.9f:10", jd + delta_t(jd) / 86400.0);
        cmd += item;
    }
    const auto ref = run_reference(cmd, 6);
    if (ref.size() != dates.size()) ORACLE_MISSING() << "python3-casacore or its DE405 table is missing";
    for (size_t k = 0; k < dates.size(); ++k) {
        double out[2];
        apparent_body_position(chart, kMoonBody, dates[k], out);
        ASSERT_EQ(body_state(kMoonBody)->source, kSourceElp);
        errors.push_back(angle_between(body_state(kMoonBody)->observer_vector, &ref[k][3]) / kArcsecToRad);
    }
    std::sort(errors.begin(), errors.end());
    const double median = errors[errors.size() / 2], worst = errors.back();
    RecordProperty("median_arcsec", std::to_string(median));
    RecordProperty("worst_arcsec", std::to_string(worst));
    EXPECT_LT(median, 0.03);
    EXPECT_LT(worst, 0.07);
}

// Outside 1960-2060 the installed settings take the full planetary series (and the Moon's
// full theory): each planet within the series' own accuracy of the Swiss Ephemeris, Pluto
// within 60" also beyond its series' 1885-2099.
TEST_F(InstalledAccuracy, FollowedPlanetsOutsideTheSpanAreTheFullSeries) {
    chart->geocentric = 1;
    const std::vector<double> dates = {2378497.3, 2385000.6, 2392000.1, 2400000.9, 2407000.4,
                                       2414000.7, 2421000.2, 2428000.5, 2435000.8, 2476000.3,
                                       2483000.6, 2490000.1, 2497000.4, 2504000.7, 2511000.2,
                                       2518000.5, 2524590.9};
    struct Limit {
        int body;
        double arcsec;
    };
    const Limit limits[] = {{0, 0.5}, {1, 0.5}, {2, 0.5}, {4, 1.0},
                            {5, 1.0}, {6, 1.0}, {7, 2.5}, {8, 3.5}, {9, 60.0}};
    std::vector<std::pair<double, int>> items;
    for (double jd : dates)
        for (const Limit& l : limits) items.push_back({jd + delta_t(jd) / 86400.0, l.body});
    const auto ref = swiss_astrometric(items);
    if (ref.size() != items.size()) ORACLE_MISSING() << "swetest or swe-standard-data is missing";
    std::string figures;
    for (const Limit& l : limits) {
        double worst = 0.0;
        for (size_t d = 0; d < dates.size(); ++d) {
            double out[2];
            apparent_body_position(chart, l.body, dates[d], out);
            const double e = angle_between(body_state(l.body)->observer_vector,
                                           ref[d * std::size(limits) + (&l - limits)].data()) /
                             kArcsecToRad;
            EXPECT_LT(e, l.arcsec) << "body " << l.body << " JD " << dates[d] << " source "
                                   << body_state(l.body)->source;
            worst = std::max(worst, e);
            // Pluto's series is fitted to 1885-2099; beyond, its orbit is carried on and
            // marked as not exact.
            if (l.body == 9) {
                EXPECT_EQ(body_state(9)->not_exact, dates[d] < 2409542.5 || dates[d] > 2488069.5)
                    << dates[d];
            }
        }
        figures += " " + std::to_string(l.body) + ":" + std::to_string(worst);
    }
    RecordProperty("worst_arcsec_by_body", figures);
}

// Saturn's eight major satellites from Dourneau's theory against JPL's satellite ephemerides
// as the Swiss Ephemeris gives them (swe-sat-data), Saturn-centred, in Saturn radii: the
// accuracy the library's header states.
TEST_F(InstalledAccuracy, SaturnsSatellitesWithinTheirStatedAccuracy) {
    chart->geocentric = 1;
    auto swiss = [](int body, double tt) {
        char cmd[256];
        std::snprintf(cmd, sizeof cmd,
                      "swetest -edir/usr/share/libswe/ephe -bj%.9f -p -pv -xv%d -j2000 -icrs -fx "
                      "-head -true -noaberr -nodefl -ep",
                      tt, body);
        const auto r = run_reference(cmd, 3);
        return r.size() == 1 ? r[0] : std::vector<double>{};
    };
    if (swiss(9699, 2451545.0).empty()) ORACLE_MISSING() << "swetest with swe-sat-data is missing";
    constexpr double kSaturnRadiusAu = 60268.0 / kAuKm;
    // As the header states them: Mimas to Rhea within 0.035 radius, Titan 0.08, Hyperion 0.45
    // and Iapetus 0.21 at worst over 1950-2050.
    const double limits[8] = {0.05, 0.05, 0.05, 0.05, 0.05, 0.1, 0.5, 0.25};
    std::string figures;
    for (int s = 0; s < 8; ++s) {
        std::vector<double> errors;
        for (int i = 0; i < 40; ++i) {
            const double jd = 2433300.5 + i * 913.1;
            double out[2];
            apparent_body_position(chart, 15 + s, jd, out);
            const BodyState* m = body_state(15 + s);
            const BodyState* saturn = body_state(6);
            const double tt = jd + delta_t(jd) / 86400.0 - saturn->distance * kLightTimeAuDays;
            const auto moon = swiss(9601 + s, tt), centre = swiss(9699, tt);
            ASSERT_EQ(moon.size(), 3u);
            ASSERT_EQ(centre.size(), 3u);
            double e2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = (m->position[k] - saturn->position[k]) - (moon[k] - centre[k]);
                e2 += d * d;
            }
            errors.push_back(std::sqrt(e2) / kSaturnRadiusAu);
        }
        std::sort(errors.begin(), errors.end());
        EXPECT_LT(errors.back(), limits[s]) << "satellite " << s;
        figures += " " + std::to_string(s) + ":" + std::to_string(errors[errors.size() / 2]) + "/" +
                   std::to_string(errors.back());
    }
    RecordProperty("median_worst_saturn_radii", figures);
}

// The kit's asteroids, integrated with the planets to the kit's epoch and moved from there
// by two-body motion, against the Swiss Ephemeris' asteroid file (JPL's own integration,
// which the kit's builder never reads): geocentric astrometric places, light time included,
// at dates around the epoch, which lies within 100 days of the kit's build date (the file's
// time, or SOURCE_DATE_EPOCH when the kit was built with it). JPL's elements of 2022 put Ceres
// 239" and Pallas 859" off in 2026 December; one osculating set drifts as the square of the
// time from its epoch (the planets' pull that two-body motion leaves out), some 6" after 100
// days.
TEST_F(InstalledAccuracy, TheKitsLargeAsteroidsAgainstTheSwissEphemeris) {
    if (!fs::exists("/usr/share/libswe/ephe/seas_18.se1")) ORACLE_MISSING() << "swe-standard-data is missing";
    long count = 0, numbered = 0;
    const int epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(epoch, 0);
    const fs::path file = fs::path(PORLA_DATA_DIR) / "asteroid" / "mpcorb.dat";
    const char* stamp = std::getenv("SOURCE_DATE_EPOCH");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    const double built = stamp && *stamp ? std::atof(stamp) : static_cast<double>(info.st_mtime);
    EXPECT_LT(std::fabs(epoch + 0.5 - (2440587.5 + built / 86400.0)), 100.0) << "the kit's asteroid epoch";
    chart->mpcorb_epoch = epoch;
    chart->geocentric = 1;
    const struct {
        long number;
        const char* swiss;
    } bodies[] = {{1, "F"}, {2, "G"}, {3, "H"}, {4, "I"}};
    const struct {
        double days, arcsec;
    } dates[] = {{-100, 8}, {-60, 3}, {-20, 1}, {0, 0.5}, {20, 1}, {60, 3}, {100, 8}};
    double worst = 0;
    for (const auto& b : bodies)
        for (const auto& d : dates) {
            const double tt = epoch + 0.5 + d.days;
            const double ut = tt - delta_t(tt) / 86400.0;
            char cmd[256];
            std::snprintf(cmd, sizeof cmd,
                          "swetest -edir/usr/share/libswe/ephe -bj%.9f -p%s -fx -j2000 -icrs -noaberr -nodefl -head",
                          tt, b.swiss);
            const auto ref = run_reference(cmd, 3);
            if (ref.size() != 1) ORACLE_MISSING() << "swetest failed: " << cmd;
            double place[2];
            ASSERT_EQ(load_asteroid_position(chart, b.number, ut, place), 0);
            BodyState state{};
            small_body_apparent_place(chart, &current_orbit_elements(), ut, &state);
            const double e = angle_between(state.observer_vector, ref[0].data()) / kArcsecToRad;
            worst = std::max(worst, e);
            EXPECT_LT(e, d.arcsec) << "asteroid " << b.number << ", " << d.days << " days from the epoch";
        }
    RecordProperty("worst_arcsec", std::to_string(worst));
}

} // namespace
