// Rise, transit and set of the Sun and the Moon, and the Sun's twilights, from a chart read
// from the installed start-up settings, against PyEphem at latitudes up to 70 degrees: each
// time within 2 s, and no rise or set on a day the body never reaches the altitude of the
// event. PyEphem takes the body's centre at the chart's altitude of the event, without
// refraction of its own, so only the positions and the solving are compared.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/frames.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "drive/engine_startup.h"
#include "engine/chart/object_kind.h"
#include "info/rise_transit_set.h"
#include "platform/paths.h"
#include "engine/testing/installed_chart_fixture.h"
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSecond = 1.0 / 86400.0;

struct Event {
    double h0;  // degrees
    double jd;  // the program's time
    char kind;  // r, s, t
};

// PyEphem's time of each event nearest the program's (nan where it has none), and for
// transits the altitude there; empty without PyEphem.
std::vector<std::vector<double>> pyephem_events(double lat, double lon_east, const char* body,
                                                const std::vector<Event>& events) {
    std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/rise_set_reference.py'";
    for (const Event& e : events) {
        char item[128];
        std::snprintf(item, sizeof item, " %.6f:%.6f:%s:%.9f:%.9f:%c", lat, lon_east, body, e.h0,
                      e.jd, e.kind);
        cmd += item;
    }
    std::vector<std::vector<double>> rows;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return rows;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::vector<double> v;
        char* s = line;
        char* end;
        for (double x = std::strtod(s, &end); end != s; x = std::strtod(s, &end)) {
            v.push_back(x);
            s = end;
        }
        if (!v.empty()) rows.push_back(v);
    }
    pclose(p);
    if (rows.size() != events.size()) rows.clear();
    return rows;
}

class RiseSetOracle : public InstalledChartTest {
  protected:
    RiseSetOracle() : InstalledChartTest("startup.mar") {}

    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        read_startup_chart();
        set_chart_size(chart, 800, 600);
        chart->site_height = 0.0;
    }
};

struct Case {
    double lat, lon_east, jd;
    int body;
};

// Latitudes up to 70 degrees on both sides, near the solstices and equinoxes (polar day and
// night begin and end), and the day at 70N on which the Moon stays 2-3 degrees low.
const Case kCases[] = {
    {0.0, 0.0, 2461100.6, 0},      {30.0, -100.0, 2461210.2, 0}, {-33.9, 18.4, 2461030.9, 0},
    {51.5, 0.0, 2461120.5, 0},     {60.2, 24.9, 2461212.5, 0},   {65.0, 25.5, 2461190.5, 0},
    {65.0, 25.5, 2461030.5, 0},    {69.6, 19.0, 2461150.5, 0},   {-69.0, 40.0, 2461260.5, 0},
    {70.0, 20.0, 2461080.5, 0},    {70.0, 20.0, 2461100.5, 0},   {0.0, 0.0, 2461100.6, 10},
    {30.0, -100.0, 2461210.2, 10}, {48.1, 11.6, 2461056.3, 10},  {60.2, 24.9, 2461212.5, 10},
    {65.0, 25.5, 2461190.5, 10},   {-69.0, 40.0, 2461260.5, 10}, {70.0, 20.0, 2466607.244, 10},
    {70.0, 20.0, 2466617.5, 10},   {70.0, 20.0, 2461079.5, 10},
};

TEST_F(RiseSetOracle, SunAndMoonAsPyEphemHasThemUpToSeventyDegrees) {
    double worst = 0.0;
    for (const Case& c : kCases) {
        chart->site_latitude = c.lat * kDegToRad;
        chart->site_longitude = -c.lon_east * kDegToRad; // the chart keeps west positive
        chart->chart_jd = c.jd;
        chart->found = FoundObject{};
        chart->found.kind = kKindBody;
        chart->found.number = c.body;
        RiseSetTimes t;
        const int status = compute_rise_transit_set(chart, &t, nullptr, nullptr);
        const double h0 = horizon_altitude(chart) / kDegToRad - 0.25;
        std::vector<Event> events = {{h0, t.transit, 't'}};
        if (status == kRiseSetValid) {
            events.push_back({h0, t.rise, 'r'});
            events.push_back({h0, t.set, 's'});
        }
        if (c.body == 0)
            for (int i = 0; i < 3; ++i)
                for (int side = 0; side < 2; ++side)
                    if (t.twilight[i][side] != 0.0)
                        events.push_back({-6.0 * (i + 1), t.twilight[i][side], side ? 's' : 'r'});
        const auto ref = pyephem_events(c.lat, c.lon_east, c.body ? "moon" : "sun", events);
        if (ref.empty()) ORACLE_MISSING() << "python3-ephem is missing";
        const std::string where = "lat " + std::to_string(c.lat) + " JD " + std::to_string(c.jd) +
                                  " body " + std::to_string(c.body);
        // Whether it rises: PyEphem's altitude at the transit against the altitude of the event.
        ASSERT_EQ(ref[0].size(), 2u);
        const bool reaches = ref[0][1] > h0;
        EXPECT_EQ(status == kNeverRises, !reaches) << where;
        for (size_t k = 0; k < events.size(); ++k) {
            ASSERT_FALSE(std::isnan(ref[k][0])) << where << " event " << k << " PyEphem has none";
            const double e = std::fabs(events[k].jd - ref[k][0]) / kSecond;
            worst = std::max(worst, e);
            EXPECT_LT(e, 2.0) << where << " event " << k << " (" << events[k].kind << ")";
        }
    }
    RecordProperty("worst_seconds", std::to_string(worst));
}

// Days on which the Sun rises or sets once, or goes only just below a twilight's depth: the
// first and last days of the midnight sun at Tromso and at 78 N, and the nights of the June
// solstice at 48.4 N (18.2 degrees down at most) and 54.4 N (12.2). Each rise, set and
// twilight PyEphem finds on the day's side of the transit is given within a minute, and none
// where it finds none.
TEST_F(RiseSetOracle, OneCrossingDaysAndShallowTwilightsAsPyEphemHasThem) {
    const struct {
        const char* where;
        double lat, lon_east, jd;
    } rows[] = {
        {"Tromso 2027 May 18", 69.65, 18.96, 2461543.95}, {"Tromso 2027 May 17", 69.65, 18.96, 2461542.95},
        {"Tromso 2027 Jul 26", 69.65, 18.96, 2461612.95}, {"78 N 2027 Apr 18", 78.22, 15.65, 2461513.95},
        {"78 N 2027 Aug 24", 78.22, 15.65, 2461641.95},   {"48.4 N 2027 Jun 21", 48.4, 10.0, 2461577.97},
        {"54.4 N 2027 Jun 21", 54.4, 10.0, 2461577.97},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.where);
        chart->site_latitude = row.lat * kDegToRad;
        chart->site_longitude = -row.lon_east * kDegToRad;
        chart->chart_jd = row.jd;
        chart->found = FoundObject{};
        chart->found.kind = kKindBody;
        chart->found.number = 0;
        RiseSetTimes t;
        const int status = compute_rise_transit_set(chart, &t, nullptr, nullptr);
        ASSERT_NE(status, kNeverRises);
        const double h0 = horizon_altitude(chart) / kDegToRad - 0.25;
        // Each crossing asked of PyEphem a quarter of a day to its side of the transit: it
        // gives the one nearest within half a day, so only the crossings of this day.
        const double depths[4] = {h0, -6.0, -12.0, -18.0};
        const double* ours[4][2] = {{&t.rise, &t.set},
                                    {&t.twilight[0][0], &t.twilight[0][1]},
                                    {&t.twilight[1][0], &t.twilight[1][1]},
                                    {&t.twilight[2][0], &t.twilight[2][1]}};
        std::vector<Event> events;
        for (double depth : depths) {
            events.push_back({depth, t.transit - 0.25, 'r'});
            events.push_back({depth, t.transit + 0.25, 's'});
        }
        const auto ref = pyephem_events(row.lat, row.lon_east, "sun", events);
        if (ref.empty()) ORACLE_MISSING() << "python3-ephem is missing";
        for (int k = 0; k < 8; ++k) {
            const double mine = *ours[k / 2][k % 2], theirs = ref[k][0];
            SCOPED_TRACE("depth " + std::to_string(depths[k / 2]) + (k % 2 ? " set" : " rise"));
            if (std::isnan(theirs)) {
                EXPECT_EQ(mine, 0.0);
            } else {
                ASSERT_NE(mine, 0.0);
                EXPECT_LT(std::fabs(mine - theirs) / kSecond, 60.0);
            }
        }
        EXPECT_EQ(status == kAlwaysUp, std::isnan(ref[0][0]) && std::isnan(ref[1][0]));
    }
}

} // namespace
