// The sky summary and the tables generator with the data kit at Munich: sidereal times, the
// equation of time and the 2024 seasons, and the Moon's rise and set day by day against
// astropy (fixtures/almanac_reference.py); every table kind with small fixtures for the files
// no installed source gives; the lunar eclipse contacts; the lists' checks on their files.
#include "info/moon_tables.h"
#include "info/tables.h"

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/core/heap.h"
#include "ephemkit/ephemkit.h"
#include "info/body_remarks.h"
#include "engine/chart/object_kind.h"
#include "engine/core/remarks_output.h"
#include "info/tests/info_fixture.h"
#include "solar/asteroid_files.h"
#include "solar/body_table.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include "platform/testing/oracle.h"
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLatitude = 48.137, kEastLongitude = 11.575;

std::vector<std::vector<double>> reference(const std::vector<std::string>& commands) {
    std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/almanac_reference.py'";
    for (const auto& c : commands) cmd += " '" + c + "'";
    cmd += " 2>/dev/null";
    std::vector<std::vector<double>> rows;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return rows;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::vector<double> v;
        double x;
        while (in >> x) v.push_back(x);
        rows.push_back(v);
    }
    pclose(p);
    return rows;
}

// Seconds of a "hh:mm:ss" text after caption; NaN without it.
double clock_after(const std::string& text, const std::string& caption) {
    const size_t at = text.find(caption);
    int h = 0, m = 0, s = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at + caption.size(), "%d:%d:%d", &h, &m, &s) != 3)
        return NAN;
    return h * 3600.0 + m * 60.0 + s;
}

double link_jd_after(const std::string& text, const std::string& caption) {
    const size_t at = text.find(caption);
    if (at == std::string::npos) return NAN;
    const size_t j = text.find("//j", at);
    return j == std::string::npos ? NAN : std::atof(text.c_str() + j + 3);
}

class Tables : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        if (!fs::exists(std::string(PORLA_DATA_DIR) + "/text/strings.dat")) ORACLE_MISSING() << "no data kit";
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        set_data_roots("");
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        chart->observer_body = 3;
        chart->geocentric = 0;
        chart->site_latitude = kLatitude * kPi / 180;
        chart->site_longitude = -kEastLongitude * kPi / 180;
        chart->site_height = 0;
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        chart->zone_code = 0;
        chart->time_format = 0;
        std::snprintf(chart->zone_name, sizeof chart->zone_name, "UT");
        forget_grs_longitudes();
    }
    void TearDown() override {
        if (slot >= 0) {
            api_free_chart(slot);
            api_shutdown();
        }
        unsetenv("PORLA8_DATA");
        InfoFolder::TearDown();
    }
    std::string table(int kind, int a, int b = 0) {
        chart->found = FoundObject{};
        chart->found.kind = kKindTable;
        chart->found.sub_kind = kind;
        chart->found.extra[0] = a;
        chart->found.extra[1] = b;
        collect();
        generate_table(chart);
        return collected();
    }
    int slot = -1;
    ChartState* chart = nullptr;
};

TEST_F(Tables, TheSkySummarysTimesAndSeasonsAgreeWithAstropy) {
    chart->chart_jd = 2460523.8; // 2024 August 1: the season lines reach from March to December
    collect();
    ASSERT_EQ(print_sky_summary(chart), 0);
    const std::string text = collected();
    const auto ref = reference({"sidereal 2460523.8 11.575", "eot 2460523.8", "seasons 2024"});
    ASSERT_EQ(ref.size(), 3u) << "astropy reference failed";
    const double gst = clock_after(text, "Greenwich sidereal time: "), lst = clock_after(text, "Local sidereal time: ");
    EXPECT_NEAR(std::remainder(gst - ref[0][0] * 3600, 86400), 0, 1.0) << text;
    EXPECT_NEAR(std::remainder(lst - ref[0][1] * 3600, 86400), 0, 1.0) << text;
    // "Equation of time: -6:28.1" (minutes, seconds and tenths)
    const size_t at = text.find("Equation of time: ");
    ASSERT_NE(at, std::string::npos) << text;
    char sign = 0;
    int minutes = 0, seconds = 0, tenths = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at + 18, "%c%d:%d.%d", &sign, &minutes, &seconds, &tenths), 4) << text;
    const double eot = (sign == '-' ? -1 : 1) * (minutes * 60 + seconds + tenths / 10.0);
    EXPECT_NEAR(eot, ref[1][0], 1.0) << text;
    const char* seasons[] = {"Spring equinox: ", "Summer solstice: ", "Autumn equinox: ", "Winter solstice: "};
    // Each link holds its instant to a ten-thousandth of a day (within 4.3 s): the instants
    // agree within 8 s, closer than the text's minute (the aberration's change with the
    // Earth's distance moves the solstices by some 10 s).
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(link_jd_after(text, seasons[k]), ref[2][k], 8.0 / 86400) << seasons[k] << "\n" << text;
    // The planet table has rows with links and the found object is cleared afterwards.
    EXPECT_NE(text.find("//ch"), std::string::npos);
    EXPECT_NE(text.find(";gp05^"), std::string::npos) << text;
    EXPECT_EQ(chart->found.kind, kKindNothing);
}

TEST_F(Tables, MoonRiseAndSetDayByDayAgreeWithAstropy) {
    chart->chart_jd = 2460401.6; // 2024 April 1, days from 0h UT
    const std::string text = table(1, 31);
    const auto ref = reference({"moon 2460401.5 31 48.137 11.575"});
    ASSERT_EQ(ref.size(), 31u) << "astropy reference failed";
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); // "!" and the heading
    std::getline(lines, line);
    int days = 0, without_rise = 0;
    while (std::getline(lines, line) && days < 31) {
        // "01 Apr 2024    ^hh:mm//ch4;j...;gp10^  ^..^  --:--  libration..."
        std::vector<double> events;
        size_t p = 12;
        for (int k = 0; k < 3; ++k) {
            const size_t dash = line.find("--:--", p), caret = line.find('^', p);
            if (dash != std::string::npos && (caret == std::string::npos || dash < caret)) {
                events.push_back(0);
                p = dash + 5;
            } else {
                ASSERT_NE(caret, std::string::npos) << line;
                const size_t j = line.find(";j", caret);
                events.push_back(std::atof(line.c_str() + j + 2));
                p = line.find('^', caret + 1) + 1;
            }
        }
        const double rise = events[0], set = events[2];
        const double want_rise = ref[days][0], want_set = ref[days][1];
        EXPECT_EQ(rise == 0, want_rise == 0) << line;
        EXPECT_EQ(set == 0, want_set == 0) << line;
        if (rise != 0 && want_rise != 0) { EXPECT_NEAR(rise, want_rise, 2.0 / 1440) << line; }
        if (set != 0 && want_set != 0) { EXPECT_NEAR(set, want_set, 2.0 / 1440) << line; }
        without_rise += rise == 0;
        ++days;
    }
    EXPECT_EQ(days, 31) << text;
    EXPECT_GE(without_rise, 1) << "a month has a day without moonrise\n" << text;
    // The table leaves the chart's time alone.
    EXPECT_EQ(chart->chart_jd, 2460401.6);
}

TEST_F(Tables, EveryTableKindGivesLinkedRows) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/asteroid/mpcorb.dat")) ORACLE_MISSING() << "no MPCORB file in the data kit";
    chart->chart_jd = 2460400.5; // 2024 March 31.0 UT
    // Files no installed source gives: Red Spot longitudes, Galilean events, lunar and
    // solar eclipses, a ".hee" list.
    write("text/grs_lon.txt", "2024 1 1 50.0\nEnd\n");
    std::string events;
    for (int i = 0; i < 40; ++i) {
        const int32_t minutes = static_cast<int32_t>((2460400.5 - 2451545.0) * 1440) + i * 300;
        for (int k = 0; k < 4; ++k) events += static_cast<char>(static_cast<uint32_t>(minutes) >> (8 * k) & 0xff);
        events += static_cast<char>(8 | 4);
    }
    write("vsop/ejevent.dat", events);
    std::string lunar;
    for (int k = 0; k < 11100; ++k) {
        const double jd = 2451545.0 + (-2500.0 + (k + 0.3) / 2.427 - 2000.0) * 365.25;
        const int16_t half[3] = {9000, static_cast<int16_t>(k % 3 ? 6000 : 0), static_cast<int16_t>(k % 3 == 1 ? 2000 : 0)};
        lunar.append(reinterpret_cast<const char*>(&jd), 8);
        lunar.append(reinterpret_cast<const char*>(half), 6);
    }
    write("vsop/luneclip.dat", lunar);
    std::string solar;
    for (int year = 2020; year <= 2030; ++year)
        for (int month : {4, 10}) {
            char r[80];
            std::snprintf(r, sizeof r, "%4d %02d 08 18 17   Total   magnitude 1.05 ^x", year, month);
            std::string rec = r;
            rec.resize(74, ' ');
            solar += rec + "\n";
        }
    write("vsop/se.dat", solar);
    write("text/messier.hee", "; a comment\nM 1 ^Crab Nebula//gr83.63,22.01^\n");
    // The asteroid lists read the kit's MPCORB file converted into an element set.
    long count = 0, numbered = 0;
    chart->mpcorb_epoch = convert_mpcorb("", &count, &numbered, 1000000000L);
    ASSERT_GT(chart->mpcorb_epoch, 0);

    struct Case {
        int kind, a, b;
        const char* link;
    } cases[] = {
        {1, 3, 0, ";gp10^"},      {2, 1, 0, ";gp10^"},      {3, 4, 0, ";gp10^"},  {4, 40, 0, ";gp10^"},
        {5, 200, 0, "//ch"},      {6, 120, 0, "//ch"},      {6, 120, 2, "\n"},    {7, 3, 0, ";gp11"},
        {8, 2, 0, ";gp5^"},       {9, 40, 0, ";gp10^"},     {10, 1, 0, "//gp"},   {10, 2, 0, "//a2375,"},
        {10, 3, 0, ";gr"},        {10, 4, 0, ";ggHIP "},    {10, 9, 0, "//ch"},
    };
    for (const Case& c : cases) {
        const std::string text = table(c.kind, c.a, c.b);
        EXPECT_EQ(text.substr(0, 1), "!") << c.kind;
        if (c.kind == 1) { EXPECT_EQ(text.find("30 Mar 2024"), std::string::npos) << "the chart's own day first\n" << text; }
        EXPECT_NE(text.find(c.link), std::string::npos) << "kind " << c.kind << " " << c.a << "\n" << text;
        EXPECT_EQ(chart->chart_jd, 2460400.5) << c.kind;
        // Text from data never opens a link of its own.
        EXPECT_EQ(text.find("^x"), std::string::npos) << c.kind << "\n" << text;
    }
    // A list argument past the named lists reads nothing.
    EXPECT_EQ(table(10, 12), "!");
    EXPECT_EQ(table(10, 1000), "!");
}

TEST_F(Tables, LunarEclipseContactsFollowTheirPhases) {
    // Three eclipses in 2024: total, partial, penumbral only.
    std::string lunar;
    for (int k = 0; k < 11100; ++k) {
        const double jd = 2451545.0 + (-4500.0 + (k + 0.3) / 2.427) * 365.25;
        const int type = k % 3;
        const int16_t half[3] = {9000, static_cast<int16_t>(type < 2 ? 6000 : 0), static_cast<int16_t>(type == 0 ? 2000 : 0)};
        lunar.append(reinterpret_cast<const char*>(&jd), 8);
        lunar.append(reinterpret_cast<const char*>(half), 6);
    }
    write("vsop/luneclip.dat", lunar);
    chart->chart_jd = 2460310.5;
    collect();
    ASSERT_EQ(list_lunar_eclipses(chart, chart->chart_jd, 3.0), 0);
    const std::string text = collected();
    // Three years hold seven records, every kind at least twice; each contact is a link.
    size_t total = 0, penumbral_begins = 0, partial = 0;
    for (size_t at = text.find("Total eclipse begins: ^"); at != std::string::npos; at = text.find("Total eclipse begins: ^", at + 1))
        ++total;
    for (size_t at = text.find("Penumbral eclipse begins"); at != std::string::npos; at = text.find("Penumbral eclipse begins", at + 1))
        ++penumbral_begins;
    for (size_t at = text.find("Partial eclipse begins"); at != std::string::npos; at = text.find("Partial eclipse begins", at + 1))
        ++partial;
    EXPECT_GE(penumbral_begins, 6u) << text;
    EXPECT_LT(partial, penumbral_begins) << text;
    EXPECT_LT(total, partial) << text;
    EXPECT_GE(total, 2u) << text;
    // A truncated file: the last record is short.
    write("vsop/luneclip.dat", lunar.substr(0, 14 * 10980 + 5));
    collect();
    EXPECT_EQ(list_lunar_eclipses(chart, chart->chart_jd, 3.0), -4);
    std::filesystem::remove(home / "vsop/luneclip.dat");
    unsetenv("PORLA8_DATA"); // the kit's own list stays out of reach
    set_data_roots("");
    EXPECT_EQ(list_lunar_eclipses(chart, chart->chart_jd, 1.0), -1);
    EXPECT_EQ(list_lunar_eclipses(chart, 0.0, 1.0), -2);
}

// A span of years ends where it says, however far from 2000: a record ten days past the end
// of a one-year span three and a half thousand years back is left out, one ten days before
// it is listed.
TEST_F(Tables, ALunarEclipseListEndsAtItsSpansLastDay) {
    std::string lunar;
    std::vector<double> at;
    for (int k = 0; k < 11100; ++k) {
        const double jd = 2451545.0 + (-4500.0 + (k + 0.3) / 2.427) * 365.25;
        at.push_back(jd);
        const int16_t half[3] = {9000, 0, 0};
        lunar.append(reinterpret_cast<const char*>(&jd), 8);
        lunar.append(reinterpret_cast<const char*>(half), 6);
    }
    write("vsop/luneclip.dat", lunar);
    const double record = at[2427]; // 1500 BC
    struct Case {
        double end_from_record; // days
        size_t listed;
    } cases[] = {{-10.0, 2}, {10.0, 3}};
    for (const Case& c : cases) {
        collect();
        ASSERT_EQ(list_lunar_eclipses(chart, record + c.end_from_record - 365.25, 1.0), 0);
        const std::string text = collected();
        size_t listed = 0;
        for (size_t p = text.find("Penumbral eclipse begins"); p != std::string::npos;
             p = text.find("Penumbral eclipse begins", p + 1))
            ++listed;
        EXPECT_EQ(listed, c.listed) << c.end_from_record << "\n" << text;
    }
}

// The Find menu's constellation list reads the installed list as a name list: its count from
// the first line, the Latin names from column 22.
TEST_F(Tables, TheInstalledConstellationListOpensAsANameList) {
    int count = 0;
    char** names = api_load_name_list("constell.nam", 22, 20, &count);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(count, 88);
    if (count == 88) {
        EXPECT_STREQ(names[0], "Andromeda");
        EXPECT_STREQ(names[87], "Vulpecula");
    }
    TRACKED_FREE(names);
}

TEST_F(Tables, ListFilesAreCheckedBeforeTheyAreUsed) {
    chart->chart_jd = 2460400.5;
    // An arrangement whose numbers leave the body table links only the table's bodies.
    write("text/plan_arr.dat", "5\n11 999 12\nE\n");
    std::string text = table(10, 1);
    EXPECT_NE(text.find("//gp11;^"), std::string::npos) << text;
    EXPECT_NE(text.find("//gp12;^"), std::string::npos) << text;
    EXPECT_EQ(text.find("999"), std::string::npos) << text;
    // A constellation file short of its 88 lines gives no list.
    write("text/constell.nam", "heading\n   1   10.0    41.0   Andromeda            And\n");
    EXPECT_EQ(table(10, 3), "!");
    // The common names are the lines counted, in two columns of half as many rows.
    write("text/common2.nam",
          "VER 2\n"
          "677                                   5033  104725Alpheratz; Sirrah\n"
          "746                                   5507  212939Caph\n"
          "1067                                  7942   54661Algenib\n");
    text = table(10, 4);
    EXPECT_NE(text.find("^Alpheratz//ch"), std::string::npos) << text;
    EXPECT_NE(text.find(";gr2.09708,29.09028;ggHIP 677^"), std::string::npos) << text;
    size_t rows = 0;
    for (char c : text) rows += c == '\n';
    EXPECT_EQ(rows, 2u) << text;
}

} // namespace

// The kit's eclipse lists and event tables, built by tools/kit_eclipses.cpp, against the
// published circumstances (NASA's Five Millennium Canons, Espenak and Meeus): the total lunar
// eclipse of 2022 November 8 (penumbral 08:02:15, umbral 09:09:12, total 10:16:39, greatest
// 10:59:11, total ends 11:41:36, umbral 12:49:03, penumbral 13:56:08 UT) in the Moon's text
// and table 4, the total solar eclipse of 2024 April 8 (greatest 18:17 UT) in table 9.
TEST_F(Tables, TheKitsEclipseListsHoldThePublishedEclipses) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/vsop/luneclip.dat") ||
        !fs::exists(std::string(PORLA_DATA_DIR) + "/vsop/se.dat"))
        ORACLE_MISSING() << "the data kit has no eclipse lists";
    const double minute = 1.0 / 1440.0;
    // The time a link sets: "//j..." or "//ch<n>;j..." after the caption.
    auto link_time = [](const std::string& text, const std::string& caption) -> double {
        const size_t at = text.find(caption);
        if (at == std::string::npos) return NAN;
        const size_t link = text.find("//", at);
        const size_t j = text.find_first_of("j", link);
        return link == std::string::npos || j == std::string::npos ? NAN : std::atof(text.c_str() + j + 1);
    };
    auto ut = [](int h, int m, int s) { return 2459891.5 + (h + m / 60.0 + s / 3600.0) / 24.0; };
    const struct {
        const char* caption;
        double published;
    } contacts[] = {{"Penumbral eclipse begins: ^08 Nov 2022", ut(8, 2, 15)},
                    {"Partial eclipse begins: ^08 Nov 2022", ut(9, 9, 12)},
                    {"Total eclipse begins: ^08 Nov 2022", ut(10, 16, 39)},
                    {"Total eclipse ends: ^08 Nov 2022", ut(11, 41, 36)},
                    {"Partial eclipse ends: ^08 Nov 2022", ut(12, 49, 3)},
                    {"Penumbral eclipse ends: ^08 Nov 2022", ut(13, 56, 8)}};
    chart->chart_jd = 2459853.5; // 2022 Oct 1: table 4 over a year
    const std::string table4 = table(4, 20);
    chart->chart_jd = 2459891.5; // the Moon's text on the day lists it
    collect();
    print_lunar_events(chart);
    const std::string moon_text = collected();
    for (const std::string& text : {table4, moon_text}) {
        for (const auto& c : contacts)
            EXPECT_NEAR(link_time(text, c.caption), c.published, minute) << c.caption << "\n" << text;
        const double greatest =
            (link_time(text, contacts[2].caption) + link_time(text, contacts[3].caption)) / 2;
        EXPECT_NEAR(greatest, ut(10, 59, 11), minute) << text;
    }
    chart->chart_jd = 2460310.5; // 2024 Jan 1
    const std::string table9 = table(9, 20);
    const size_t at = table9.find("2024 04 08   18:17");
    ASSERT_NE(at, std::string::npos) << table9;
    EXPECT_NE(table9.find("Total", at), std::string::npos);
    EXPECT_NEAR(link_time(table9, "2024 04 08"), 2460408.5 + (18 + 17 / 60.0) / 24.0, minute);
    // The event tables: both are listed and the eclipses' table holds these two.
    ASSERT_EQ(list_event_tables(), 2);
    std::ifstream names(home / "z.nam");
    std::string list((std::istreambuf_iterator<char>(names)), {});
    EXPECT_NE(list.find("Solar and lunar eclipses 1900-2100"), std::string::npos) << list;
    EXPECT_NE(list.find("Equinoxes and solstices"), std::string::npos) << list;
    // The pick list shows 40 characters of a title after the 20 of the file name.
    std::istringstream rows(list);
    for (std::string row; std::getline(rows, row);) EXPECT_LE(row.size(), 60u) << row;
    ASSERT_EQ(copy_text_to_remarks("event\\eclipses.etb"), 0);
    std::ifstream remarks(home / "remarks.txt");
    std::string copied((std::istreambuf_iterator<char>(remarks)), {});
    EXPECT_NEAR(link_time(copied, "2022 Nov 08 10:59 UT"), ut(10, 59, 11), minute) << copied.substr(0, 300);
    EXPECT_NE(copied.find("^2024 Apr 08 18:17 UT//j"), std::string::npos);
    EXPECT_EQ(copied.find(";e "), std::string::npos); // the title line stays out
}

// Every solar eclipse of the kit's list, 1900-2100, carries the Swiss Ephemeris' type: its
// global eclipse search (swetest -solecl) counts a non-central total or annular eclipse (the
// axis misses the Earth, the umbra or antumbra does not) as total or annular and names the
// hybrids; the list holds the same eclipses in the same order within a few minutes. The
// search finds the grazing partial of 1935 January 5 (magnitude 0.0014) without its time
// (day 0): that record is matched by its place in the sequence.
TEST_F(Tables, TheKitsSolarEclipsesCarryTheSwissEphemerisTypes) {
    std::ifstream list(std::string(PORLA_DATA_DIR) + "/vsop/se.dat", std::ios::binary);
    if (!list) ORACLE_MISSING() << "the data kit has no solar eclipse list";
    struct Eclipse {
        double jd; // UT, 0 when unknown
        std::string type;
    };
    std::vector<Eclipse> ours;
    for (std::string line; std::getline(list, line);) {
        int y, mo, d, h, mi;
        char type[16];
        if (std::sscanf(line.c_str(), "%d %d %d %d:%d %15s", &y, &mo, &d, &h, &mi, type) != 6) continue;
        ours.push_back({day_number_from_date(d, mo, y, 0) - 0.5 + (h + mi / 60.0) / 24.0, type});
    }
    std::vector<Eclipse> swiss;
    FILE* p = popen("swetest -edir/usr/share/libswe/ephe -solecl -b1.1.1900 -n470 -head 2>/dev/null", "r");
    if (!p) ORACLE_MISSING() << "no swetest";
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        const char* at = std::strstr(line, "solar");
        if (!at) continue;
        const std::string kind(line, static_cast<size_t>(at - line));
        const char* last = std::strrchr(line, '\t');
        const double jd = last ? std::atof(last + 1) : 0.0;
        const std::string type = kind.rfind("ann-tot", 0) == 0   ? "Hybrid"
                                 : kind.rfind("total", 0) == 0   ? "Total"
                                 : kind.rfind("annular", 0) == 0 ? "Annular"
                                                                 : "Partial";
        if (jd == 0.0 || (jd >= 2415020.5 && jd < 2488434.5)) swiss.push_back({jd, type});
    }
    pclose(p);
    if (swiss.empty()) ORACLE_MISSING() << "no swetest or its ephemeris files";
    ASSERT_EQ(ours.size(), 454u);
    ASSERT_EQ(swiss.size(), ours.size());
    for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_EQ(ours[k].type, swiss[k].type) << "eclipse of JD " << ours[k].jd;
        if (swiss[k].jd != 0.0)
            EXPECT_NEAR(ours[k].jd, swiss[k].jd, 3.0 / 1440.0) << "eclipse of JD " << ours[k].jd;
        else
            EXPECT_NEAR(ours[k].jd, 2427807.73, 0.5); // 1935 January 5, 05:35 UT
    }
}

namespace {

// Geometric or astrometric ICRF vector (AU) of a Swiss Ephemeris body at jd (TT), geocentric
// or heliocentric; empty when swetest or its satellite files are missing.
std::vector<double> swe_vector(int body, double jd, bool heliocentric) {
    char cmd[256];
    std::snprintf(cmd, sizeof cmd, "swetest -bj%.7f -p -pv -xv%d -j2000 -icrs -fPx -head -noaberr -nodefl -ep%s 2>/dev/null",
                  jd, body, heliocentric ? " -hel -true" : "");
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

// Whether event kind (0 transit, 1 shadow transit, 2 eclipse, 3 occultation) of satellite
// (1..4) is going on at the observed time t (TT), from the Swiss Ephemeris' JPL satellite
// ephemerides: the satellite across Jupiter's oblate disc as the Earth sees it (astrometric
// places) or as the Sun does (geometric, where the light now seen left Jupiter).
bool swe_event_on(int satellite, int kind, double t) {
    constexpr double au_radii = 149597870.7 / 71492.0, f = 0.06487;
    const double ra = 268.056595 * kPi / 180, dec = 64.495303 * kPi / 180;
    const double pole[3] = {std::cos(dec) * std::cos(ra), std::cos(dec) * std::sin(ra), std::sin(dec)};
    std::vector<double> moon, centre;
    if (kind == 0 || kind == 3) {
        moon = swe_vector(9500 + satellite, t, false);
        centre = swe_vector(9599, t, false);
    } else {
        const auto seen = swe_vector(9599, t, false);
        const double back = std::sqrt(seen[0] * seen[0] + seen[1] * seen[1] + seen[2] * seen[2]) * kLightTimeAuDays;
        moon = swe_vector(9500 + satellite, t - back, true);
        centre = swe_vector(9599, t - back, true);
    }
    double s[3], d[3], dn = 0, along = 0, pd = 0;
    for (int k = 0; k < 3; ++k) dn += centre[k] * centre[k];
    for (int k = 0; k < 3; ++k) {
        s[k] = (moon[k] - centre[k]) * au_radii;
        d[k] = centre[k] / std::sqrt(dn);
        along += s[k] * d[k];
        pd += pole[k] * d[k];
    }
    double q[3], n[3], nn = 0, north = 0, q2 = 0;
    for (int k = 0; k < 3; ++k) {
        q[k] = s[k] - along * d[k];
        n[k] = pole[k] - pd * d[k];
        nn += n[k] * n[k];
    }
    for (int k = 0; k < 3; ++k) {
        north += q[k] * n[k] / std::sqrt(nn);
        q2 += q[k] * q[k];
    }
    const double polar = std::sqrt(1.0 - (2 * f - f * f) * (1.0 - pd * pd));
    const bool inside = q2 - north * north + (north / polar) * (north / polar) < 1.0;
    return inside && ((kind == 0 || kind == 1) ? along < 0 : along > 0);
}

} // namespace

// The kit's Galilean events: table 7 lists them, and each of a dozen events of 2024 begins or
// ends within 5 minutes of when the JPL satellite ephemerides have it (Io's transit of March 31
// begins at 01:10 UT there; the lower-accuracy theory put it at 01:13 and Europa's events up to
// 7 minutes off).
TEST_F(Tables, TheKitsGalileanEventsFollowTheSatelliteEphemerides) {
    const fs::path kit = fs::path(PORLA_DATA_DIR) / "vsop" / "ejevent.dat";
    if (!fs::exists(kit)) GTEST_SKIP() << "the data kit has no Galilean events";
    chart->chart_jd = 2460400.5; // 2024 March 31
    const std::string text = table(7, 2);
    EXPECT_NE(text.find("I  : Transit begins:  ^31 Mar 2024 01:10"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("III: Transit begins:  ^"), std::string::npos) << text.substr(0, 2000);
    if (swe_vector(9501, 2451545.0, false).empty()) {
        const char* required = std::getenv("PORLA8_REQUIRE_ORACLES");
        if (required && std::string(required) == "1") FAIL() << "swetest with swe-sat-data is missing";
        GTEST_SKIP() << "swetest with swe-sat-data is missing";
    }
    std::ifstream f(kit, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size() % 5, 0u);
    const double minute = 1.0 / 1440.0;
    int checked = 0;
    for (size_t i = 0; i + 5 <= bytes.size() && checked < 12; i += 5) {
        int32_t minutes = 0;
        for (int k = 0; k < 4; ++k) minutes |= static_cast<int32_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
        const double t = 2451545.0 + minutes * minute;
        if (t < 2460400.5 || (i / 5) % 97 != 0) continue; // a spread of events from 2024 April on
        const int flag = static_cast<unsigned char>(bytes[i + 4]);
        const int kind = flag & 3, code = (flag >> 3) & 3, satellite = code == 0 ? 4 : code;
        const bool begins = (flag & 4) != 0;
        SCOPED_TRACE("satellite " + std::to_string(satellite) + " event " + std::to_string(kind) + " at JD " +
                     std::to_string(t));
        EXPECT_NE(swe_event_on(satellite, kind, t - 5 * minute), begins);
        EXPECT_EQ(swe_event_on(satellite, kind, t + 5 * minute), begins);
        ++checked;
    }
    EXPECT_EQ(checked, 12);
}
