// The Hipparcos and double-star texts on small fixture files: the catalogue line with its
// parallax distance and the orbit table of a known binary (steps by period, three decimals
// below 1.01"), the annex lines by binary search, the second reduction's bit-set index
// written on the first request, and the WDS entries within 3" of a position.
#include "info/hipparcos_remarks.h"

#include "catalogs/binary_orbits.h"
#include "catalogs/hipparcos_records.h"
#include "engine/chart/chart_state.h"
#include "engine/core/crunch.h"
#include "engine/core/texts.h"
#include "engine/core/canned_templates.h"
#include "info/tests/info_fixture.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>
#include "ephemkit/constants.h"

namespace {

namespace fs = std::filesystem;

void put(std::string& record, size_t column, const std::string& text) {
    if (record.size() < column + text.size()) record.resize(column + text.size(), ' ');
    record.replace(column, text.size(), text);
}

std::string bytes_of(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// A main-catalogue line of the published columns.
std::string hip_line(int hip, double ra, double dec, const char* parallax, const char* error, char multiple) {
    std::string r(451, ' ');
    char text[32];
    std::snprintf(text, sizeof text, "%12d", hip);
    put(r, 2, text);
    std::snprintf(text, sizeof text, "%012.8f", ra);
    put(r, 51, text);
    std::snprintf(text, sizeof text, "%+012.8f", dec);
    put(r, 64, text);
    put(r, 41, " 1.00");
    put(r, 79, parallax);
    put(r, 119, error);
    put(r, 87, "   10.00");
    put(r, 96, "  -20.00");
    r[346] = multiple;
    return r;
}

class HipparcosRemarks : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        forget_missing_template_files();
        forget_hip2_index();
        find_binary_orbit(-1);
        chart = std::make_unique<ChartState>();
        chart->epoch = 2000.0;
        chart->epoch_letter = 'J';
        chart->chart_jd = 2451545.0 + 26.0 * 365.25;  // 2026.0
        const fs::path strings = fs::path(PORLA_DATA_DIR) / "text" / "strings.dat";
        if (fs::exists(strings)) fs::copy_file(strings, home / "text" / "strings.dat");
        get_text_string(-1);
        const fs::path orbits = fs::path(PORLA_SOURCE_DIR) / "catalogs" / "tests" /
                                "fixtures" / "orbits" / "bincat6" / "qbx6orbi.htm";
        fs::create_directories(home / "bincat6");
        fs::copy_file(orbits, home / "bincat6" / "qbx6orbi.htm");
        write("text/ecanned.dat",
              "~hipp\n~r9 6     HIP %s\\n\nend\n~hip_extension_G\n~r8 5     annex G %s\\n\nend\n"
              "~hipp2\n~r1 6     second %s\\n\nend\n~new_wds\n~r1 10    WDS %s\\n\nend\n");
    }
    void TearDown() override {
        find_binary_orbit(-1);
        forget_hip2_index();
        forget_missing_template_files();
        InfoFolder::TearDown();
        get_text_string(-1);
    }
    void install(const std::vector<std::pair<int, std::string>>& lines) {
        int last = 0;
        for (const auto& l : lines) last = std::max(last, l.first);
        std::vector<std::string> records(static_cast<size_t>(last) + 1);
        for (const auto& l : lines) records[static_cast<size_t>(l.first)] = l.second;
        write("hipp/hip_comp.dat", bytes_of(build_crunched_file(records)));
    }
    std::unique_ptr<ChartState> chart;
};

// The orbit table's rows: the first number of each of its three columns.
std::vector<std::string> table_rows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == "!") break;
        if (line.size() > 60 && line.find("20") == 0) inside = true;
        if (inside) rows.push_back(line);
    }
    return rows;
}

}  // namespace

TEST_F(HipparcosRemarks, AKnownBinaryGetsItsOrbitTableByThePeriodsStep) {
    install({{32349, hip_line(32349, 101.28715533, -16.71611586, " 379.21", "  1.58", 'G')},
             {1235, hip_line(1235, 10.0, 10.0, "   0.50", "  1.00", ' ')}});
    std::string annex(195, ' ');
    put(annex, 0, " 32349");
    put(annex, 7, "AB   ");
    std::string before(195, ' ');
    put(before, 0, "  1000");
    write("hipp/hip_dm_G", before + "\n" + annex + "\n");
    collect();
    print_hipparcos_remarks(chart.get(), 32349);
    const std::string text = collected();
    EXPECT_NE(text.find("HIP 32349\n"), std::string::npos) << text;
    EXPECT_NE(text.find("annex G AB\n"), std::string::npos) << text;
    // Sirius: 50.1 years, steps of a year from 2026; columns 5 years apart; 7.5" orbit.
    const std::vector<std::string> rows = table_rows(text);
    ASSERT_EQ(rows.size(), 5u) << text;
    EXPECT_EQ(rows[0].substr(0, 6), "2026.0") << text;
    EXPECT_EQ(rows[0].substr(21, 6), "2031.0") << text;
    EXPECT_EQ(rows[1].substr(0, 6), "2027.0") << text;
    EXPECT_EQ(rows[0][15], '.') << rows[0];  // "%5.2f" separation: two decimals, then blanks
    EXPECT_EQ(rows[0][18], ' ') << rows[0];
    EXPECT_NE(text.find("Distance"), std::string::npos) << text;
    // A parallax below its error gives no distance; a star without an orbit no table.
    chart->remarks_done = 0;
    collect();
    print_hipparcos_remarks(chart.get(), 1235);
    const std::string faint = collected();
    EXPECT_NE(faint.find("HIP 1235\n"), std::string::npos) << faint;
    EXPECT_EQ(faint.find("!\n"), std::string::npos) << faint;
    EXPECT_EQ(faint.find("Distance from the Hipparcos parallax"), std::string::npos) << faint;
}

TEST_F(HipparcosRemarks, CloseSeparationsHaveThreeDecimals) {
    // The fixture's circular 10-year orbit of 1": steps of 0.1 year, separations below 1.01.
    install({{1234, hip_line(1234, 10.0, 10.0, "   0.50", "  1.00", ' ')}});
    collect();
    print_hipparcos_remarks(chart.get(), 1234);
    const std::vector<std::string> rows = table_rows(collected());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].substr(0, 6), "2026.0");
    EXPECT_EQ(rows[1].substr(0, 6), "2026.1");
    EXPECT_EQ(rows[0][15], '.') << rows[0];  // "%6.3f": three decimals
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(rows[0][18]))) << rows[0];
}

TEST_F(HipparcosRemarks, TheSecondReductionIndexIsWrittenOnTheFirstRequest) {
    install({{7, hip_line(7, 1.0, 1.0, "   1.00", "  0.10", ' ')}, {9, hip_line(9, 2.0, 2.0, "   1.00", "  0.10", ' ')}});
    std::string a(60, ' '), b(60, ' ');
    put(a, 0, "     7 first");
    put(b, 0, "     9 second");
    write("hipp/hip2.dat", a + "\n" + b + "\n");
    write("text/porla.dat", "DEBUG_FILENAME=debug.log\n");
    release_config_store();
    collect();
    print_hipparcos_remarks(chart.get(), 9);
    const std::string text = collected();
    EXPECT_NE(text.find("second 9\n"), std::string::npos);
    // How the index came about and where the record lies go to the debug log, not to the user.
    EXPECT_EQ(text.find("index buffer"), std::string::npos) << text;
    EXPECT_EQ(text.find(" is record "), std::string::npos) << text;
    const std::string log = read("debug.log");
    EXPECT_NE(log.find("Making index buffer\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Star 9 is record 1\n"), std::string::npos) << log;
    const std::string index = read("hip2.idx");
    ASSERT_EQ(index.size(), 15125u);
    EXPECT_EQ(static_cast<unsigned char>(index[0]), (1u << 7));
    EXPECT_EQ(static_cast<unsigned char>(index[1]), (1u << 1));
    // Later requests read the written index: a mark for HIP 8 there finds the record at 8's
    // place in the count (record 1), which the records alone would not give.
    std::string marked = index;
    marked[1] = static_cast<char>(marked[1] | 1);
    write("hip2.idx", marked);
    forget_hip2_index();
    char record[kHipRecordBuffer];
    EXPECT_EQ(lookup_hip2_record(8, record), 1);
    EXPECT_EQ(std::string(record, 6), "     9");
    EXPECT_EQ(lookup_hip2_record(10, record), 0);
}

TEST_F(HipparcosRemarks, SortedAnnexLinesAreFoundByTheirKey) {
    std::string lines;
    for (int n : {5, 17, 230, 4001, 99999}) {
        char key[8];
        std::snprintf(key, sizeof key, "%6d", n);
        std::string l(22, ' ');
        put(l, 0, key);
        put(l, 8, "line " + std::to_string(n));
        lines += l + "\r\n";
    }
    write("hipp/hip_dm_X", lines);
    struct Case {
        const char* key;
        int result;
    } cases[] = {{"     5", 0}, {"   230", 0}, {" 99999", 0}, {"     6", -2}, {"100000", -2}, {"     1", -2}};
    for (const Case& c : cases) {
        char out[100];
        EXPECT_EQ(bsearch_text_file("hipp\\hip_dm_X", out, sizeof out, c.key), c.result) << c.key;
        if (c.result == 0) { EXPECT_EQ(std::string(out, 6), c.key); }
    }
    char out[100];
    EXPECT_EQ(bsearch_text_file("hipp\\hip_dm_none", out, sizeof out, "     5"), -1);
}

TEST_F(HipparcosRemarks, WdsEntriesWithinThreeArcSecondsOfThePosition) {
    auto wds = [](const char* id, const char* ra, const char* dec) {
        std::string l(131, ' ');
        put(l, 0, id);
        put(l, 112, ra);
        put(l, 121, dec);
        return l;
    };
    // Sorted by right ascension: 05h55m10.30s, +07 24 25.4 and two neighbours 2" and 5" off
    // in declination, and one 10 s of time further on.
    write("wds/wds_crun.dat", bytes_of(build_crunched_file({
                                  wds("05552+0724", "055510.30", "+072425.4"),
                                  wds("05552+0725", "055510.31", "+072427.4"),
                                  wds("05552+0726", "055510.32", "+072430.4"),
                                  wds("05553+0724", "055520.30", "+072425.4"),
                              })));
    const double position[2] = {-(5 + 55 / 60.0 + 10.3 / 3600.0) * 15.0 * kDegToRad, (7 + 24 / 60.0 + 25.4 / 3600.0) * kDegToRad};
    collect();
    EXPECT_EQ(print_wds_crun_remarks(position), 0);
    EXPECT_EQ(collected(), "WDS 05552+0724\nWDS 05552+0725\n");
    const double away[2] = {-1.0, 0.5};
    collect();
    EXPECT_EQ(print_wds_crun_remarks(away), -3);
    std::filesystem::remove(home / "wds/wds_crun.dat");
    EXPECT_EQ(print_wds_crun_remarks(position), -1);
}

// A file of many entries, read stretch by stretch: an entry is found at the first, last and
// middle places of each stretch and at the file's two ends, nothing before the first or after
// the last; and a file written again with other entries is read anew.
TEST_F(HipparcosRemarks, WdsEntriesAreFoundAnywhereInALongFile) {
    // Entry i at 01h00m00s plus i minutes of right ascension, all at +20 00 00.
    auto file_of = [](int entries, int first_minute) {
        std::vector<std::string> lines;
        for (int i = 0; i < entries; ++i) {
            const int minutes = first_minute + i;
            std::string l(131, ' ');
            char text[32];
            std::snprintf(text, sizeof text, "E%04d", first_minute + i);
            put(l, 0, text);
            std::snprintf(text, sizeof text, "%02d%02d00.00", 1 + minutes / 60, minutes % 60);
            put(l, 112, text);
            put(l, 121, "+200000.0");
            lines.push_back(l);
        }
        return bytes_of(build_crunched_file(lines));
    };
    auto at_minute = [](double minutes) {
        return std::array<double, 2>{-(1 + minutes / 60.0) * 15.0 * kDegToRad, 20.0 * kDegToRad};
    };
    auto entries_at = [&](double minutes) {
        collect();
        const auto position = at_minute(minutes);
        const int result = print_wds_crun_remarks(position.data());
        return std::to_string(result) + " " + collected();
    };
    write("wds/wds_crun.dat", file_of(100, 0));
    for (int i : {0, 1, 30, 31, 32, 33, 63, 64, 65, 95, 96, 97, 98, 99}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "0 WDS E%04d\n", i);
        EXPECT_EQ(entries_at(i), expected) << i;
    }
    EXPECT_EQ(entries_at(-1), "-3 ");
    EXPECT_EQ(entries_at(100), "-3 ");
    EXPECT_EQ(entries_at(40.5), "-3 ");
    // The same name, size and time, other entries: from 02h00m on.
    const auto stamp = fs::last_write_time(home / "wds/wds_crun.dat");
    write("wds/wds_crun.dat", file_of(100, 60));
    fs::last_write_time(home / "wds/wds_crun.dat", stamp);
    EXPECT_EQ(entries_at(33), "-3 ");
    EXPECT_EQ(entries_at(60), "0 WDS E0060\n");
    EXPECT_EQ(entries_at(99), "0 WDS E0099\n");
    EXPECT_EQ(entries_at(150), "0 WDS E0150\n");
}
