// Satellites by name: the number and designator rules, the satellite list and the pass list in
// "remarks.txt" with names that carry the mark-up's own characters, the pass line's columns,
// and the selection of a satellite.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "engine/core/markup_data.h"
#include "engine/testing/work_folder_fixture.h"
#include "platform/ui.h"
#include "solar/satellite_lists.h"
#include "solar/satellite_passes.h"
#include "solar/tle_cache.h"
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace {

std::string with_checksum(std::string line) {
    int sum = 0;
    for (int i = 0; i < 68; ++i) {
        if (line[i] >= '1' && line[i] <= '9') sum += line[i] - '0';
        if (line[i] == '-') sum += 1;
    }
    line[68] = char('0' + sum % 10);
    return line;
}

// The ISS set of gpredict under another catalogue number and designator.
std::string iss_like(const char* name, const char* number, const char* designator) {
    std::string l1 = "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992";
    std::string l2 = "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614";
    l1.replace(2, 5, number);
    l2.replace(2, 5, number);
    l1.replace(9, 8, designator);
    return std::string(name) + "\n" + with_checksum(l1) + "\n" + with_checksum(l2) + "\n";
}

TleRecord record_of(const char* name, const char* designator) {
    TleRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.line1, sizeof r.line1, "1 25544U %-8s 18020.89808844  .00002078  00000-0  38550-4 0  9992",
                  designator);
    return r;
}

// The links of a line of the mark-up: the text between the carets, split at "//".
std::vector<std::pair<std::string, std::string>> links_of(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> links;
    size_t at = 0;
    while ((at = line.find('^', at)) != std::string::npos) {
        const size_t end = line.find('^', at + 1);
        if (end == std::string::npos) break;
        const std::string link = line.substr(at + 1, end - at - 1);
        const size_t split = link.find("//");
        links.push_back({link.substr(0, split), split == std::string::npos ? "" : link.substr(split + 2)});
        at = end + 1;
    }
    return links;
}

TEST(SatelliteNames, NumberDesignatorAndNameRules) {
    const TleRecord iss = record_of("ISS (ZARYA)", "98067A");
    const struct {
        const char* pattern;
        int number, name, exact;
    } cases[] = {
        {"25544", 1, 0, 0},      {"25544u", 1, 0, 0},      {"25544U", 1, 0, 0},   {"25544x", 0, -1, -1},
        {"98067A", 1, 0, 0},     {"98067a", 1, 0, 0},      {"98067", 0, -1, -1},  {"1998-067", 1, 0, 0},
        {"1998-67A", 1, 0, 0},   {"1998-067B", 0, -1, -1}, {"2098-067", 1, 0, 0}, {"iss (zarya)", 0, 0, 0},
        {"ISS*", 0, 0, -1},      {"IS", 0, -1, -1},        {"", 0, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(satellite_matches_number(iss, c.pattern), c.number) << c.pattern;
        EXPECT_EQ(satellite_name_matches(iss, c.pattern), c.name) << c.pattern;
        EXPECT_EQ(satellite_exact_match(iss, c.pattern), c.exact) << c.pattern;
    }
}

class SatelliteLists : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    void SetUp() override {
        WorkFolderTest::SetUp();
        // The language texts of the build.
        std::filesystem::create_directories(folder / "text");
        std::filesystem::copy_file(std::string(PORLA_DATA_DIR) + "/text/strings.dat", folder / "text/strings.dat");
        get_text_string(-1);
        write_file("sats.tle", iss_like("ISS (ZARYA)", "25544", "98067A  ") + iss_like("EVIL ^ru x^ NAME", "30001", "05001A  ") +
                                   iss_like("A//B SAT", "30002", "05002A  ") + iss_like("ISS DEB", "30003", "05003A  "));
        set_tle_file(chart.get(), "sats.tle");
        chart->observer_body = 3;
        chart->site_latitude = 50 * kDegToRad;
        chart->site_longitude = -10 * kDegToRad;
        chart->chart_jd = 2458142.25;
    }
    void TearDown() override {
        get_text_string(-1);
        TRACKED_FREE(chart->tle_file_name);
        TRACKED_FREE(chart->satellite_magnitudes);
        WorkFolderTest::TearDown();
    }
    std::vector<std::string> remarks_lines() {
        std::istringstream in(read_file("remarks.txt"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
};

TEST_F(SatelliteLists, ListShowsNamesAsTextInsideTheirLinks) {
    double out[2] = {0, 0};
    EXPECT_EQ(list_matching_satellites(chart.get(), "sats.tle", "nothing like it", out), -1);
    EXPECT_EQ(list_matching_satellites(chart.get(), "sats.tle", "iss (zarya)", out), 0);
    EXPECT_NE(out[1], 0.0);
    EXPECT_EQ(list_matching_satellites(chart.get(), "sats.tle", "iss", out), 2);
    EXPECT_EQ(remarks_lines().size(), 4u);
    ASSERT_EQ(list_matching_satellites(chart.get(), "sats.tle", "", out), 2);
    const std::vector<std::string> lines = remarks_lines();
    ASSERT_EQ(lines.size(), 6u);
    int named = 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        const auto links = links_of(lines[i]);
        ASSERT_EQ(links.size(), 1u) << lines[i];
        // One link per line, whose command is the chart's: the name is all text.
        EXPECT_EQ(links[0].second.substr(0, 2), "ch") << lines[i];
        std::string shown = links[0].first;
        show_markup_literals(shown.data());
        shown.resize(std::strlen(shown.c_str()));
        if (shown.find("EVIL ^ru x^ NAME") != std::string::npos || shown.find("A//B SAT") != std::string::npos) ++named;
    }
    EXPECT_EQ(named, 2);
}

TEST_F(SatelliteLists, PassListIsSortedAndItsLinksSetTheTimeAndGoToTheSatellite) {
    chart->geocentric = 1;
    EXPECT_EQ(write_pass_list(chart.get(), "ISS*", 2, 0, -6, 5, 0), -1);
    chart->geocentric = 0;
    EXPECT_EQ(write_pass_list(chart.get(), "no such", 2, 0, -6, 5, 0), 1);
    ASSERT_EQ(write_pass_list(chart.get(), "*", 1, 10, -6, 5, 0), 0);
    const std::vector<std::string> lines = remarks_lines();
    ASSERT_GT(lines.size(), 6u);
    // The heading, its notes (these sets have no magnitudes), the fixed-font mark.
    const size_t bang = std::find(lines.begin(), lines.end(), "!") - lines.begin();
    ASSERT_LT(bang, 4u);
    EXPECT_EQ(lines[bang - 1].rfind("Mag is blank", 0), 0u) << lines[bang - 1];
    std::string previous;
    int evil = 0;
    for (size_t i = bang + 2; i < lines.size(); ++i) {
        const auto links = links_of(lines[i]);
        ASSERT_GE(links.size(), 3u) << lines[i];
        for (const auto& link : links)
            EXPECT_EQ(link.second.substr(0, 1), "j") << lines[i];
        // Rise times in order (the list is sorted by them).
        const std::string rise = links[1].second.substr(1, 13);
        EXPECT_LE(previous, rise);
        previous = rise;
        evil += lines[i].find("EVIL") != std::string::npos;
        EXPECT_EQ(lines[i][6], ' ') << lines[i];  // the sets' epochs are days away
    }
    EXPECT_GT(evil, 0);
    // The list file holds the same lines in the same order, each after its rise key.
    std::istringstream list(read_file("z.nam"));
    size_t row = bang + 2;
    std::string key_before;
    for (std::string l; std::getline(list, l); ++row) {
        ASSERT_LT(row, lines.size());
        EXPECT_EQ(l.substr(13), lines[row]);
        EXPECT_LE(key_before, l.substr(0, 13));
        key_before = l.substr(0, 13);
    }
    EXPECT_EQ(row, lines.size());

    // Two thousand days on, every pass is marked as extrapolated and the heading says so.
    chart->chart_jd += 2000;
    ASSERT_EQ(write_pass_list(chart.get(), "*", 1, 10, -6, 5, 0), 0);
    const std::vector<std::string> stale = remarks_lines();
    const size_t mark = std::find(stale.begin(), stale.end(), "!") - stale.begin();
    ASSERT_LT(mark + 2, stale.size());
    EXPECT_NE(stale[1].find("extrapolated from elements more than 30 days"), std::string::npos) << stale[1];
    for (size_t i = mark + 2; i < stale.size(); ++i) EXPECT_EQ(stale[i][6], '*') << stale[i];
}

// The abort key or the progress window's stop ends a long pass search: the list keeps the
// passes found until then under a first line that says it is not complete; a whole list has
// no such line.
TEST_F(SatelliteLists, StoppedPassSearchListsWhatItFoundAsNotComplete) {
    chart->geocentric = 0;
    ASSERT_EQ(write_pass_list(chart.get(), "*", 1, 10, -6, 5, 0), 0);
    const std::vector<std::string> whole = remarks_lines();
    const std::string stopped_text = satellite_text(3310);
    ASSERT_FALSE(stopped_text.empty());
    EXPECT_EQ(whole[0].find(stopped_text), std::string::npos) << whole[0];
    static int asked = 0;
    chart->abort_callback = [](ChartState* c) {
        if (!c) {
            asked = 0; // the search starts
            return 0;
        }
        return ++asked > 1 ? 1 : 0; // the first set is searched, then the key is down
    };
    ASSERT_EQ(write_pass_list(chart.get(), "*", 1, 10, -6, 5, 0), 0);
    chart->abort_callback = nullptr;
    const std::vector<std::string> kept = remarks_lines();
    EXPECT_EQ(kept[0], stopped_text + " 1");
    EXPECT_GT(kept.size(), 4u);          // the first set's passes
    EXPECT_LT(kept.size(), whole.size()); // and not the others'

    // Stopped from the progress window before the first set: nothing found, and the page
    // says the search was stopped rather than that there is no pass.
    int reports = 0;
    const ProgressHandler outer = set_progress_handler([&reports](const std::string&) {
        ++reports;
        return false;
    });
    EXPECT_EQ(write_pass_list(chart.get(), "*", 1, 10, -6, 5, 0), 0);
    set_progress_handler(outer);
    EXPECT_EQ(reports, 1);
    const std::vector<std::string> none = remarks_lines();
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(none[0], stopped_text + " 0");
    EXPECT_EQ(none.back().rfind("Date ", 0), 0u) << none.back(); // the heading and no pass
}

// The installed element sets (979: near-earth, navigation, geostationary and Molniya orbits)
// give the same list byte for byte whether they are searched one by one or side by side.
TEST_F(SatelliteLists, PassListOfManySetsIsTheSameOnAnyNumberOfThreads) {
    std::ifstream kit(std::string(PORLA_DATA_DIR) + "/satell/all.tle", std::ios::binary);
    std::stringstream sets;
    sets << kit.rdbuf();
    ASSERT_GT(sets.str().size(), 10000u) << "the data kit has no satellites";
    // Four times over (3,916 sets), so that one thread, then two and three, search in
    // batches of 1,024 sets a thread: two batches or more each, each but the first while
    // the one before is written.
    write_file("many.tle", sets.str() + sets.str() + sets.str() + sets.str());
    set_tle_file(chart.get(), "many.tle");
    std::string lists[3];
    for (unsigned k = 0; k < 3; ++k) {
        set_pass_search_threads(k + 1);
        ASSERT_EQ(write_pass_list(chart.get(), "*", 1, 10, -6, 5, 0), 0);
        lists[k] = read_file("remarks.txt");
    }
    set_pass_search_threads(0);
    EXPECT_GT(std::count(lists[0].begin(), lists[0].end(), '\n'), 1000);
    EXPECT_TRUE(lists[0] == lists[1]);
    EXPECT_TRUE(lists[0] == lists[2]);
}

TEST_F(SatelliteLists, PassLineColumnsForAPassIntoTheShadow) {
    TleElements e{};
    FILE* f = open_tle_cache("sats.tle");
    ASSERT_NE(f, nullptr);
    TleRecord r;
    ASSERT_EQ(read_tle_set(f, &r, &e), 0);
    std::fclose(f);
    double pass[10];
    const int status = find_satellite_pass(chart.get(), 2458142.28, 2458142.5, e, pass, 999.0);
    ASSERT_EQ(status, 2);
    const std::string line = format_pass_line(chart.get(), r.name, e, pass, status);
    // Without its links the line has its 79 columns back.
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '^') continue;
        if (line.compare(i, 3, "//j") == 0) {
            i = line.find('^', i) - 1;
            continue;
        }
        plain += line[i];
    }
    ASSERT_EQ(plain.size(), 79u) << plain;
    EXPECT_EQ(plain.substr(7, 11), "ISS (ZARYA)");
    EXPECT_EQ(plain.substr(39, 8), "--:--:--");
    EXPECT_EQ(plain[50], ':');
    EXPECT_EQ(plain[32], ':');
    EXPECT_EQ(plain[59], ':');
    EXPECT_NE(line.find("gs25544U^"), std::string::npos);
}

TEST_F(SatelliteLists, SelectionByNumberDesignatorOrTheStartOfAName) {
    double out[2] = {0, 0};
    EXPECT_EQ(select_satellite_by_name(chart.get(), "sats.tle", "30003u", out), 0);
    EXPECT_EQ(current_satellite_elements().norad_number, 30003);
    EXPECT_EQ(chart->found.kind, kKindSatellite);
    EXPECT_STREQ(chart->found.text, "ISS DEB");
    EXPECT_EQ(chart->found.ra, out[0]);
    EXPECT_EQ(select_satellite_by_name(chart.get(), "sats.tle", "2005-002", nullptr), 0);
    EXPECT_EQ(current_satellite_elements().norad_number, 30002);
    EXPECT_EQ(select_satellite_by_name(chart.get(), "sats.tle", "iss", nullptr), 0);
    EXPECT_EQ(current_satellite_elements().norad_number, 25544);
    EXPECT_EQ(select_satellite_by_name(chart.get(), "sats.tle", "zzz", out), 1);
}

// A new element file (its cache made again) is what the search by name answers from.
TEST_F(SatelliteLists, SelectionFollowsANewElementFile) {
    ASSERT_EQ(select_satellite_by_name(chart.get(), "sats.tle", "iss deb", nullptr), 0);
    write_file("other.tle", iss_like("HUBBLE", "20580", "90037B  "));
    set_tle_file(chart.get(), "other.tle");
    EXPECT_EQ(select_satellite_by_name(chart.get(), "other.tle", "iss deb", nullptr), 1);
    ASSERT_EQ(select_satellite_by_name(chart.get(), "other.tle", "hubble", nullptr), 0);
    EXPECT_EQ(current_satellite_elements().norad_number, 20580);
}


// A pass line as the page shows it: each link's target and carets left out.
std::string shown_line(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '^') continue;
        if (line.compare(i, 2, "//") == 0) {
            const size_t end = line.find('^', i);
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        out += line[i];
    }
    return out;
}

class InstalledSatellitePasses : public SatelliteLists {
  protected:
    void SetUp() override {
        SatelliteLists::SetUp();
        std::ifstream kit(std::string(PORLA_DATA_DIR) + "/satell/all.tle", std::ios::binary);
        std::stringstream sets;
        sets << kit.rdbuf();
        ASSERT_GT(sets.str().size(), 10000u) << "the data kit has no satellites";
        write_file("all.tle", sets.str());
        set_tle_file(chart.get(), "all.tle");
    }
};

// Of the installed sets (geostationary ones among them), the passes of one day over the site
// rise about that day: a set that stays up the whole day has no rise and no set, and is not
// a pass. (The longest orbits of the file, INTEGRAL's and CXO's of two and a half days and
// more, rise at most that long before; the walk from a set that never went down stopped
// weeks away.)
TEST_F(InstalledSatellitePasses, ASetThatNeverSetsIsNoPass) {
    ASSERT_EQ(write_pass_list(chart.get(), "*", 1, 10, -6, 5, 0), 0);
    std::istringstream list(read_file("z.nam"));
    int passes = 0;
    for (std::string l; std::getline(list, l); ++passes) {
        const double rise = std::atof(l.substr(0, 13).c_str());
        EXPECT_GT(rise, chart->chart_jd - 3.0) << shown_line(l.substr(13));
        EXPECT_LT(rise, chart->chart_jd + 1.0) << shown_line(l.substr(13));
    }
    EXPECT_GT(passes, 100);
}

} // namespace
