// The ephemeris generator with the installed data kit: table rows of a planet, the ISS and a
// star against astropy (fixtures/ephemeris_reference.py) within an arc minute; row counts,
// directions and the rounded start; date trimming; distances, unknown magnitudes and small
// diameters; the row filters and the observer on another body; names kept out of the
// mark-up; tracks and an aborted run; and the compaction of the table page.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/core/format.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "engine/testing/work_folder_fixture.h"
#include "solar/asteroid_files.h"
#include "info/ephemeris_generator.h"
#include "solar/ephemeris_table.h"
#include "solar/tle_cache.h"
#include "solar/tle_elements.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr double kArcmin = 1.0 / 60.0; // degrees
constexpr unsigned kDate = 1, kPosition = 2, kDistance = 4, kMagnitude = 16, kAltAz = 1u << 8,
                   kDiameter = 1u << 15, kSunAltitude = 1u << 13, kSunDown = 1u << 28, kAboveHorizon = 1u << 29;

const char* kIssLine1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
const char* kIssLine2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";

// One table row as the page shows it: the visible text and its link values.
struct Row {
    std::string text;
    double ra = 0, dec = 0, jd = 0; // J2000 degrees and UT of the link
    std::vector<double> numbers;    // the numbers of the text, in order
};

class EphemerisTest : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;

    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        if (!std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/vsop/vsop.bin"))
            ORACLE_MISSING() << "the data kit is not built (make data)";
        get_text_string(-1);
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->geocentric = 0;
        chart->site_latitude = 50 * kDegToRad;
        chart->site_longitude = -10 * kDegToRad; // 10 degrees east
        chart->site_height = 0;
        chart->zone_code = 0; // UT
        chart->time_format = 0;
        chart->position_format = kFormatNoUnits | kFormatSigned; // decimal degrees
        chart->epoch_letter = 'J';
        chart->epoch = 2000.0;
        chart->ephemeris_whole_step = 0;
        chart->azimuth_convention = 0;
        chart->planet_bits |= 1;
        chart->catalogue_bits = 0;
        chart->abort_callback = nullptr;
    }
    void TearDown() override {
        for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    void select(int kind, int number, const char* name, double ra = 0, double dec = 0) {
        chart->found = FoundObject{};
        chart->found.kind = kind;
        chart->found.number = number;
        std::snprintf(chart->found.text, sizeof chart->found.text, "%s", name);
        chart->found.ra = ra;
        chart->found.dec = dec;
    }
    void select_iss(int magnitude_x10) {
        TleElements iss{};
        ASSERT_EQ(parse_tle(kIssLine1, kIssLine2, &iss), 0);
        current_satellite_elements() = iss;
        select(kKindSatellite, 25544, "ISS (ZARYA)");
        chart->found.extra[0] = magnitude_x10;
    }
    // Runs a table and reads the page back: its lines, and the rows (lines with a link).
    std::vector<Row> table(int count, double jd, double step, unsigned bits, std::vector<std::string>* lines = nullptr) {
        chart->chart_jd = jd;
        chart->animation_step = step;
        chart->ephemeris_bits = static_cast<int>(bits);
        std::vector<Row> rows;
        EXPECT_EQ(generate_ephemeris(chart, 1, count), 0);
        std::istringstream page(read_file("remarks.txt"));
        std::string line;
        while (std::getline(page, line)) {
            if (lines) lines->push_back(line);
            const size_t link = line.find("//c");
            if (link == std::string::npos) continue;
            Row r;
            r.text = line.substr(1, link - 1);
            unsigned long colour;
            EXPECT_EQ(std::sscanf(line.c_str() + link, "//c%lx;gr%lf,%lf;tj%lf^", &colour, &r.ra, &r.dec, &r.jd), 4)
                << line;
            std::istringstream words(r.text);
            for (std::string w; words >> w;) {
                char* end = nullptr;
                const double v = std::strtod(w.c_str(), &end);
                if (end && *end == 0) r.numbers.push_back(v);
            }
            rows.push_back(r);
        }
        return rows;
    }
};

// Both count from the north through the east (the chart's azimuth convention 0).
double azimuth_difference(double ours, double reference) { return std::remainder(ours - reference, 360.0); }

TEST_F(EphemerisTest, RowsOfAPlanetTheIssAndAStarAgreeWithAstropy) {
    struct Reference {
        double jd, ra, dec, alt, az;
    };
    struct Case {
        const char* what;
        double step;
        std::vector<Reference> rows;
    };
    const Case cases[] = {
        {"planet", 1.0 / 24,
         {{2458140.7083333335, 227.71806242860652, -16.652985787340675, 20.64278133969692, 158.00213398416645},
          {2458140.75, 227.72338132090596, -16.65433691971878, 23.038874099359543, 173.3037981893183},
          {2458140.791666667, 227.72869008749433, -16.655681491411855, 22.847757842784716, 188.94320949393784}}},
        {"iss", 30.0 / 86400,
         {{2458140.4291666667, 63.39080642307253, 58.40823345971909, 64.54364723466412, 305.5201440494775},
          {2458140.429513889, 127.82414185931697, 68.83068872167397, 68.32030612615554, 21.936440367185583},
          {2458140.429861111, 173.38712511093047, 54.9419092373844, 50.08786260284181, 56.10429354002039},
          {2458140.4302083333, 186.9175343888688, 41.33026832367521, 35.46866037156822, 65.7989299344999},
          {2458140.4305555555, 192.94098089207833, 32.12198466333213, 25.81334346601639, 70.12388853302853}}},
        // Sirius, shown in the mean equinox of date.
        {"star", 0.125,
         {{2458140.375, 101.48890055887452, -16.735971726270048, 21.903377451279077, 164.1745929779632},
          {2458140.5, 101.48890438248023, -16.73597210575285, 18.270542108507883, 210.08095498006887},
          {2458140.625, 101.48890820608592, -16.735972485235763, -3.471431866140556, 247.8764250982295}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        if (what == "planet") select(10000, 5, "Jupiter");
        if (what == "iss") select_iss(0);
        if (what == "star") {
            select(1, 7, "Sirius", -101.28715533 * kDegToRad, -16.71611586 * kDegToRad);
            chart->epoch_letter = 'D';
        }
        const auto rows = table(static_cast<int>(c.rows.size()) - 1, c.rows[0].jd, c.step, kDate | kPosition | kAltAz);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            const Reference& ref = c.rows[k];
            const Row& row = rows[k];
            SCOPED_TRACE(row.text);
            EXPECT_NEAR(row.jd, ref.jd, 1e-6); // 0.1 s
            ASSERT_GE(row.numbers.size(), 4u);
            const size_t n = row.numbers.size();
            const double ra = row.numbers[n - 4], dec = row.numbers[n - 3], alt = row.numbers[n - 2],
                         az = row.numbers[n - 1];
            EXPECT_LT(std::fabs(std::remainder(ra - ref.ra, 360.0)) * std::cos(ref.dec * kDegToRad), kArcmin);
            // The link's J2000 right ascension in 0..360 (the ISS passes 180 degrees).
            if (what != "star") { EXPECT_NEAR(row.ra, ref.ra, kArcmin / std::cos(ref.dec * kDegToRad)); }
            EXPECT_NEAR(dec, ref.dec, kArcmin);
            EXPECT_NEAR(alt, ref.alt, kArcmin);
            EXPECT_LT(std::fabs(azimuth_difference(az, ref.az)) * std::cos(ref.alt * kDegToRad), kArcmin);
        }
        chart->epoch_letter = 'J';
    }
}

TEST_F(EphemerisTest, RowCountsDirectionsAndTheRoundedStart) {
    select(10000, 5, "Jupiter");
    const double midnight = 2458140.5; // 2018 January 22, 0 h UT
    // Ten steps back from the start, one day a row.
    auto rows = table(-10, midnight, 1.0, kDate);
    ASSERT_EQ(rows.size(), 11u);
    for (size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR(rows[k].jd, midnight - static_cast<double>(k), 1e-6);
    // Whole days at 0 h show the date alone.
    EXPECT_EQ(rows[1].text.rfind("21 Jan 2018 ", 0), 0u) << rows[1].text;
    EXPECT_EQ(rows[1].text.find(':'), std::string::npos) << rows[1].text;

    // The limits of the row count; a run that is refused writes nothing.
    chart->animation_step = 1.0 / 24;
    EXPECT_EQ(generate_ephemeris(chart, 1, 7999), 0);
    std::remove((folder / "remarks.txt").c_str());
    EXPECT_EQ(generate_ephemeris(chart, 1, 8000), -1);
    EXPECT_EQ(generate_ephemeris(chart, 1, -8000), -1);
    EXPECT_EQ(generate_ephemeris(chart, 1, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "remarks.txt"));

    // A start of 0 h 20 min moves to 0 h with hourly steps; with two-day steps to the nearest 0 h.
    chart->ephemeris_whole_step = 1;
    rows = table(2, midnight + 20.0 / 1440, 1.0 / 24, kDate);
    ASSERT_EQ(rows.size(), 3u);
    // (The links hold UT; the zone is UTC.)
    EXPECT_NEAR(rows[0].jd, time_from_zone(chart, midnight), 1e-8);
    EXPECT_NEAR(rows[2].jd, time_from_zone(chart, midnight + 2.0 / 24), 1e-8);
    rows = table(1, midnight + 0.7, 2.0, kDate);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].jd, time_from_zone(chart, midnight + 1.0), 1e-8);
    EXPECT_NEAR(rows[1].jd, time_from_zone(chart, midnight + 3.0), 1e-8);
}

TEST_F(EphemerisTest, StepsOfOneSecondKeepTheirSeconds) {
    select(10000, 5, "Jupiter");
    auto rows = table(2, 2458140.5, 1.0 / 86400, kDate);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text.rfind("22 Jan 2018 00:00:00", 0), 0u) << rows[0].text;
    EXPECT_EQ(rows[1].text.rfind("22 Jan 2018 00:00:01", 0), 0u) << rows[1].text;
    // Two seconds: the zero seconds of the first row go, the others stay.
    rows = table(2, 2458140.5, 2.0 / 86400, kDate);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text.rfind("22 Jan 2018  ", 0), 0u) << rows[0].text;
    EXPECT_EQ(rows[1].text.rfind("22 Jan 2018 00:00:02", 0), 0u) << rows[1].text;
}

TEST_F(EphemerisTest, DistancesMagnitudesAndDiameters) {
    // The Moon is nearer than 0.01 AU: its distance in km.
    select(10000, 10, "Moon");
    auto rows = table(1, 2458140.5, 1.0, kDate | kDistance);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_FALSE(rows[0].numbers.empty());
    EXPECT_GT(rows[0].numbers.back(), 356000);
    EXPECT_LT(rows[0].numbers.back(), 407000);
    // Jupiter's distance in AU with four decimals, its magnitude with one.
    select(10000, 5, "Jupiter");
    rows = table(1, 2458140.5, 1.0, kDate | kDistance | kMagnitude);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].text.find(" 5."), std::string::npos) << rows[0].text;
    EXPECT_NE(rows[0].text.find("-1.9"), std::string::npos) << rows[0].text;
    // Pluto's disc is a tenth of an arc second: a blank, the point and three decimals.
    select(10000, 9, "Pluto");
    rows = table(1, 2458140.5, 1.0, kDate | kDiameter);
    ASSERT_EQ(rows.size(), 2u);
    const std::string diameter = rows[0].text.substr(rows[0].text.find_last_of(' ') - 1);
    EXPECT_EQ(diameter.size(), 6u) << rows[0].text;
    EXPECT_EQ(diameter.rfind("  .0", 0), 0u) << rows[0].text;
    // A satellite whose magnitude comes out above 99: question marks around the point.
    select_iss(1050);
    rows = table(1, 2458140.4291666667, 30.0 / 86400, kDate | kDistance | kMagnitude);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].text.find(" ??.?"), std::string::npos) << rows[0].text;
    EXPECT_NEAR(rows[0].numbers.back(), 449.6, 1.0); // the range in km: the magnitude is no number
    if (!std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/asteroid/mpcorb.dat")) return; // a kit without them
    // An asteroid from the converted element set, not whatever small body was current: Ceres
    // in November 2022, 2.80 AU from the Earth, 2.55 from the Sun, magnitude 8.6.
    long count = 0, numbered = 0;
    reset_asteroid_files(asteroid_number_limit()); // forget the asteroid another test loaded
    chart->mpcorb_epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(chart->mpcorb_epoch, 0);
    select(10004, 1, "Ceres");
    const auto ceres = table(1, 2459900.5, 10.0, kDate | kDistance | 8 | kMagnitude);
    ASSERT_EQ(ceres.size(), 2u);
    ASSERT_GE(ceres[0].numbers.size(), 3u);
    const size_t n = ceres[0].numbers.size();
    EXPECT_NEAR(ceres[0].numbers[n - 3], 2.80, 0.01) << ceres[0].text;
    EXPECT_NEAR(ceres[0].numbers[n - 2], 2.55, 0.01) << ceres[0].text;
    EXPECT_NEAR(ceres[0].numbers[n - 1], 8.6, 0.3) << ceres[0].text;
}

TEST_F(EphemerisTest, RowFiltersAndTheObserverOnAnotherBody) {
    select(10000, 5, "Jupiter");
    // 2018 January 21: the Sun is up at noon, Jupiter (RA 15 h) is down in the evening.
    const double noon = 2458140.0;
    chart->ephemeris_sun_limit = 600; // the Sun 6 degrees below the horizon
    auto rows = table(23, noon, 1.0 / 24, kDate | kSunAltitude | kSunDown);
    ASSERT_GT(rows.size(), 8u);
    ASSERT_LT(rows.size(), 20u);
    for (const Row& r : rows) EXPECT_LT(r.numbers.back(), -6.0) << r.text;
    rows = table(23, noon, 1.0 / 24, kDate | kAltAz | kAboveHorizon);
    ASSERT_GT(rows.size(), 4u);
    ASSERT_LT(rows.size(), 20u);
    for (const Row& r : rows) EXPECT_GE(r.numbers[r.numbers.size() - 2], 0.0) << r.text;
    // From Mars the Sun-altitude column and both filters are off: every row, no Sun column.
    chart->observer_body = 4;
    std::vector<std::string> lines;
    rows = table(23, noon, 1.0 / 24, kDate | kSunAltitude | kSunDown | kAboveHorizon, &lines);
    EXPECT_EQ(rows.size(), 24u);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2].find("Sun"), std::string::npos) << lines[2];
}

TEST_F(EphemerisTest, ColumnsTurnedOffLeaveHeadingsAndRows) {
    select(10000, 5, "Jupiter");
    std::vector<std::string> with, without;
    table(2, 2458140.5, 1.0, kDate | kPosition | kMagnitude | kAltAz, &with);
    table(2, 2458140.5, 1.0, kDate | kPosition | kAltAz, &without);
    ASSERT_EQ(with.size(), 7u);
    ASSERT_EQ(without.size(), 7u);
    EXPECT_EQ(with[0], "!");
    EXPECT_EQ(with[1], "Jupiter");
    EXPECT_NE(with[2].find("Mag"), std::string::npos) << with[2];
    EXPECT_EQ(without[2].find("Mag"), std::string::npos) << without[2];
    EXPECT_NE(without[2].find("Alt"), std::string::npos) << without[2];
    // The rows lose the five columns, and nothing else moves.
    EXPECT_EQ(with[4].size(), without[4].size() + 5) << with[4] << "\n" << without[4];
}

TEST_F(EphemerisTest, NamesStayOutOfTheMarkup) {
    select(10000, 5, "^evil//x rm -rf ~^");
    table(1, 2458140.5, 1.0, kDate);
    const std::string page = read_file("remarks.txt");
    const std::string name_line = page.substr(2, page.find('\n', 2) - 2);
    EXPECT_EQ(name_line.find('^'), std::string::npos) << name_line;
    EXPECT_NE(name_line.find("evil"), std::string::npos);
}

TEST_F(EphemerisTest, TracksAndAnAbortedRun) {
    select(10000, 5, "Jupiter");
    chart->chart_jd = 2458140.5;
    chart->animation_step = 1.0;
    ASSERT_EQ(generate_ephemeris(chart, 0, 9), 0);
    std::string uov = read_file("tracks.uov");
    EXPECT_EQ(uov.rfind("x ", 0), 0u) << uov.substr(0, 60);
    EXPECT_NE(uov.find(" 10 "), std::string::npos) << uov.substr(0, 60);
    EXPECT_NE(uov.find("Jupiter"), std::string::npos);
    // A point of the sky gets a star trail; with the catalogue switch set it is refused (the
    // menu's question: mode 0, count 0).
    select(1, 7, "Sirius", -101.28715533 * kDegToRad, -16.71611586 * kDegToRad);
    ASSERT_EQ(generate_ephemeris(chart, 0, 4), 0);
    uov = read_file("tracks.uov");
    EXPECT_NE(uov.find("Star trail"), std::string::npos);
    chart->catalogue_bits = kCatalogueNoFixedPointEphemeris;
    EXPECT_EQ(generate_ephemeris(chart, 0, 0), -2);
    EXPECT_EQ(generate_ephemeris(chart, 1, 4), -2);
    chart->catalogue_bits = 0;
    // An abort before the fourth row keeps three rows, and they are shown.
    select(10000, 5, "Jupiter");
    static int asked;
    asked = 0;
    chart->abort_callback = [](ChartState*) { return ++asked >= 4 ? 1 : 0; };
    const auto rows = table(9, 2458140.5, 1.0, kDate);
    EXPECT_EQ(rows.size(), 3u);
    chart->abort_callback = nullptr;
}

TEST_F(EphemerisTest, TheTablePageKeepsTwoBlanksOfAnEmptyColumn) {
    // The first line is the name and decides nothing; columns 2 to 6 are blank in every
    // other line; the heading is longer than any fixed line buffer (read in pieces, its end
    // would make a line of its own); one line ends in CRLF.
    const std::string heading = "ab" + std::string(297, ' ') + "z";
    write_file("z.nam", "a name line that is long and blank nowhere\n" + heading +
                            "\nab     cd//c0;tj1^\r\na      cd//c0;tj2^\n");
    ASSERT_EQ(compact_table_file("remarks.txt", "z.nam"), 0);
    EXPECT_EQ(read_file("remarks.txt"), "!\na name line that is long and blank nowhere\nab" + std::string(16, ' ') +
                                            "z\n^ab  cd//c0;tj1^\n^a   cd//c0;tj2^\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "z.nam"));
    EXPECT_EQ(compact_table_file("remarks.txt", "z.nam"), -1);
}

TEST_F(EphemerisTest, DateTextsAndColumns) {
    struct Trim {
        const char* in;
        const char* out;
    } trims[] = {
        {"21 Mar 2001 05:02:53.25", "21 Mar 2001 05:02:53"},
        {"21 Mar 2001 05:02:00", "21 Mar 2001 05:02"},
        {"21 Mar 2001 05:00:00", "21 Mar 2001 05:00"}, // the hour column whole
        {"21 Mar 2001 00:00:00", "21 Mar 2001"},
        {"21 Mar 2001 10:00:00", "21 Mar 2001 10:00"},
        {"21 Mar", "21 Mar"},
    };
    for (const Trim& t : trims) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", t.in);
        trim_date_seconds(text);
        EXPECT_STREQ(text, t.out);
    }
    std::string row;
    for (int k = 0; k < kEphemerisColumnCount; ++k)
        row += std::string(static_cast<size_t>(kEphemerisColumnWidths[k]), static_cast<char>('a' + k));
    row += "ppp"; // the last column runs to the end
    std::string kept = row;
    filter_columns(kept, 0x8003);
    EXPECT_EQ(kept, std::string(23, 'a') + std::string(31, 'b') + std::string(9, 'p'));
    EXPECT_EQ(number_decimals(100000), '0');
    EXPECT_EQ(number_decimals(1000), '1');
    EXPECT_EQ(number_decimals(100), '2');
    EXPECT_EQ(number_decimals(10), '3');
    EXPECT_EQ(number_decimals(9), '4');
}

} // namespace
