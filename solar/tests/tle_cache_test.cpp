// The element cache: the magnitude merge with its three outside lists, the set reader that
// takes the merged columns off the name again, standard magnitudes from the name line and
// from the binary table, and the found object of a picked satellite.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/core/heap.h"
#include "engine/testing/work_folder_fixture.h"
#include "solar/tle_cache.h"

namespace {

// A text with pieces at given columns, blanks between.
std::string columns(std::initializer_list<std::pair<int, std::string>> pieces) {
    std::string s;
    for (const auto& [column, text] : pieces) {
        if (s.size() < static_cast<size_t>(column)) s.resize(column, ' ');
        s.replace(column, text.size(), text);
    }
    return s;
}

std::string with_checksum(std::string line) {
    int sum = 0;
    for (int i = 0; i < 68; ++i) {
        if (line[i] >= '1' && line[i] <= '9') sum += line[i] - '0';
        if (line[i] == '-') sum += 1;
    }
    line[68] = char('0' + sum % 10);
    return line;
}

std::string set_lines(const char* number, const char* designator) {
    std::string l1 = std::string("1 ") + number + "U " + designator + " 18020.89808844  .00002078  00000-0  38550-4 0  9990";
    std::string l2 = std::string("2 ") + number + "  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95610";
    return with_checksum(l1) + "\r\n" + with_checksum(l2) + "\r\n";
}

class TleCacheTest : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    void TearDown() override {
        TRACKED_FREE(chart->satellite_magnitudes);
        chart->satellite_magnitudes = nullptr;
        WorkFolderTest::TearDown();
    }
    void write_sources() {
        write_file("sats.tle", "HST\r\n" + set_lines("20580", "90037B  ") + "ISS (ZARYA)\r\n" +
                                   set_lines("25544", "98067A  ") + "JPSS-1\r\n" + set_lines("43013", "17073A  "));
    }
    void write_lists() {
        write_file("quicksat.mag",
                   columns({{0, "00005"}, {18, "VANGUARD 1"}, {33, "9.0"}}) + "\n" +
                       columns({{0, "25544"}, {18, "ISS"}, {33, "4.0"}, {38, "30.0"}, {42, "20.0"}, {46, " 0.0"}}) +
                       "\n");
        write_file("catinfo.html", columns({{0, "20580"}, {15, "HUBBLE SPACE TELESC"}, {36, "2.50"}}) + "\n");
        write_file("rcs", "25544 12.5\n43013  3.1\n");
    }
    std::vector<std::string> cache_lines() {
        std::vector<std::string> lines;
        std::string text = read_file("cache/temp.3le"), line;
        for (char c : text) {
            if (c == '\n') lines.push_back(line), line.clear();
            else line += c;
        }
        return lines;
    }
};

TEST_F(TleCacheTest, MergeRebuildsNameLinesFromTheLists) {
    write_sources();
    write_lists();
    ASSERT_EQ(add_tle_magnitudes("sats.tle", "cache\\temp.3le"), 0);
    const std::vector<std::string> lines = cache_lines();
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[0], "# Magnitudes added from sats.tle, using 'pelvard'");
    EXPECT_EQ(lines[1].rfind("# Version ", 0), 0u);
    EXPECT_NE(lines[1].find("; rval 0; run time "), std::string::npos);
    EXPECT_EQ(lines[2], "");
    // Each matched name stands twice: as it was, then rebuilt; CR and trailing blanks go.
    EXPECT_EQ(lines[3], "HST");
    EXPECT_EQ(lines[4], columns({{0, "HUBBLE SPACE TELESC"}, {38, "2.50"}}));
    EXPECT_EQ(lines[7], "ISS (ZARYA)");
    // The magnitude 4.0 with a non-blank column 35 becomes 5.5; the radar size goes to 38.
    EXPECT_EQ(lines[8], columns({{0, "ISS"}, {16, "30.0"}, {21, "20.0"}, {26, " 0.0"}, {31, " 5.5"}, {38, "12.5"}}));
    EXPECT_EQ(lines[11], "JPSS-1"); // only in the radar list: not rebuilt
    EXPECT_EQ(lines[12].substr(0, 7), "1 43013");
    EXPECT_EQ(lines.size(), 14u);
}

TEST_F(TleCacheTest, MergeCodesAndAMergedFileIsNotRebuiltTwice) {
    write_sources();
    EXPECT_EQ(add_tle_magnitudes("sats.tle", "cache\\temp.3le"), -8);
    EXPECT_EQ(add_tle_magnitudes("missing.tle", "cache\\temp.3le"), -1);
    EXPECT_EQ(cache_lines().size(), 12u); // the old cache stays
    write_lists();
    ASSERT_EQ(add_tle_magnitudes("sats.tle", "merged.tle"), 0);
    ASSERT_EQ(add_tle_magnitudes("merged.tle", "cache\\temp.3le"), 0);
    int rebuilt = 0;
    for (const std::string& l : cache_lines())
        rebuilt += !l.empty() && l[0] != '1' && l[0] != '2' && l.size() > 33 && l[33] == '.';
    EXPECT_EQ(rebuilt, 1);
    // A line 1 whose checksum digit does not match never triggers a rebuild.
    std::string bad = read_file("sats.tle");
    const size_t at = bad.find("1 25544");
    bad[at + 68] = bad[at + 68] == '0' ? '1' : '0';
    write_file("bad.tle", bad);
    ASSERT_EQ(add_tle_magnitudes("bad.tle", "cache\\temp.3le"), 0);
    for (const std::string& l : cache_lines())
        EXPECT_FALSE(!l.empty() && l[0] != '1' && l[0] != '2' && l.size() > 33 && l[33] == '.') << l;
}

TEST_F(TleCacheTest, ReaderCutsTheMergedColumnsAndSkipsBrokenSets) {
    write_sources();
    write_lists();
    std::string text = read_file("sats.tle");
    // A set with a broken line 2 in front, and test times after the last column of a line 2.
    text = "BROKEN\n" + with_checksum(std::string("1 00001U 58001A   ") + std::string(51, ' ')).substr(0, 69) +
           "\n2 00001 garbage\n" + text;
    const size_t at = text.find("2 43013");
    text.insert(text.find('\r', at), "      0.00      4320.0        360.00");
    write_file("sats.tle", text);
    ASSERT_EQ(add_tle_magnitudes("sats.tle", "cache\\temp.3le"), 0);
    FILE* f = open_tle_cache("sats.tle");
    ASSERT_NE(f, nullptr);
    TleRecord r;
    TleElements e;
    std::vector<std::string> names;
    while (read_tle_set(f, &r, &e) == 0) {
        names.push_back(r.name);
        if (e.norad_number == 25544) {
            EXPECT_STREQ(r.raw_name, columns({{0, "ISS"}, {16, "30.0"}, {21, "20.0"}, {26, " 0.0"}, {31, " 5.5"}, {38, "12.5"}}).c_str());
            EXPECT_STREQ(e.designator, "98067A");
            EXPECT_DOUBLE_EQ(satellite_standard_magnitude(chart.get(), r), 5.5);
        }
    }
    std::fclose(f);
    EXPECT_EQ(names, (std::vector<std::string>{"HUBBLE SPACE TELESC", "ISS", "JPSS-1"}));
}

// A magnitude list's "n" line brings its own laid-out name, copied as it stands: a long name
// may fill column 30 up to the blank before the magnitude at 31, which is still read alone.
TEST_F(TleCacheTest, ANameLineFromTheMagnitudeListKeepsItsMagnitudeColumns) {
    write_sources();
    write_lists();
    const std::string laid_out = columns({{0, "JPSS-1 NOAA-20 POLAR WEATHER SA"}, {31, " 3.2"}});
    ASSERT_EQ(laid_out[30], 'A');
    write_file("quicksat.mag", read_file("quicksat.mag") + "43013n " + laid_out + "\n");
    ASSERT_EQ(add_tle_magnitudes("sats.tle", "cache\\temp.3le"), 0);
    FILE* f = open_tle_cache("sats.tle");
    ASSERT_NE(f, nullptr);
    TleRecord r;
    TleElements e;
    bool seen = false;
    while (read_tle_set(f, &r, &e) == 0) {
        if (e.norad_number != 43013) continue;
        seen = true;
        EXPECT_EQ(std::string(r.raw_name).substr(0, 35), laid_out);
        EXPECT_DOUBLE_EQ(satellite_standard_magnitude(chart.get(), r), 3.2);
    }
    std::fclose(f);
    EXPECT_TRUE(seen);
}

TEST_F(TleCacheTest, StandardMagnitudesFromTheBinaryTable) {
    // 10000 records: more than a search that halves from 4096 can reach.
    std::string table;
    const int count = 10000;
    table += char(count & 0xFF);
    table += char(count >> 8);
    for (int i = 0; i < count; ++i) {
        const int number = 3 * i + 5;
        table += char(number & 0xFF);
        table += char(number >> 8);
        table += char(static_cast<int8_t>(i % 100 - 20));
    }
    write_file("vsop/varnet.bin", table);
    TleRecord r{};
    const struct {
        int number;
        double magnitude;
    } cases[] = {{5, -2.0}, {3 * 9999 + 5, 7.9}, {3 * 5000 + 5, -2.0}, {6, 999.0}, {40000, 999.0}};
    for (const auto& c : cases) {
        std::snprintf(r.line1, sizeof r.line1, "1 %05dU 58002B   00179.78495062", c.number);
        EXPECT_NEAR(satellite_standard_magnitude(chart.get(), r), c.magnitude, 1e-9) << c.number;
    }
}

TEST_F(TleCacheTest, FoundObjectKeepsTheNameOutOfItsIdentifierFields) {
    TleRecord r{};
    std::memset(r.name, 'N', 71);
    r.name[71] = 0;
    std::snprintf(r.line1, sizeof r.line1, "%s", "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992");
    r.line1_offset = 1234;
    record_satellite_pick(chart.get(), r);
    const FoundObject& f = chart->found;
    EXPECT_EQ(f.kind, 10013);
    EXPECT_EQ(f.detail, 14);
    EXPECT_EQ(f.magnitude, 9990);
    EXPECT_EQ(std::string(f.text), std::string(69, 'N'));
    EXPECT_STREQ(f.text + 70, "25544U");
    EXPECT_STREQ(f.text + 77, "98067A");
    EXPECT_EQ(f.extra[0], 1234);
}

} // namespace

// A cache changed again before its stamp settled, with every field of the stamp as it was:
// written through a shared mapping whose page is already dirty, so that the second change
// moves neither the modification nor the change time. Only the bytes tell it apart.
TEST_F(TleCacheTest, AnUnsettledCacheIsComparedByItsBytes) {
    const std::string first = "HST\r\n" + set_lines("20580", "90037B  ");
    const std::string second = "HST\r\n" + set_lines("20581", "90037B  ");
    ASSERT_EQ(first.size(), second.size());
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "mapped.3le").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(first.size())), 0);
    void* map = ::mmap(nullptr, first.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(map, MAP_FAILED);
    std::memcpy(map, first.data(), first.size());
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    auto held = kept_tle_sets(f);
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ(std::string(held->numbers(0), 5), "20580");
    std::memcpy(map, second.data(), second.size());
    held = kept_tle_sets(f);
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ(std::string(held->numbers(0), 5), "20581");
    EXPECT_EQ(held->days_before, -3650.0); // no "# Ephem range" line
    std::fclose(f);
    ::munmap(map, first.size());
    ::close(fd);
}

// The epoch window of the "# Ephem range" line: days before the epoch, then days after.
TEST_F(TleCacheTest, TheEphemRangeLineGivesTheWindowBeforeThenAfter) {
    write_file("ranged.3le", "# Ephem range -5 30\r\nHST\r\n" + set_lines("20582", "90037B  "));
    FILE* f = std::fopen((folder / "ranged.3le").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const auto held = kept_tle_sets(f);
    std::fclose(f);
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ(held->days_before, -5.0);
    EXPECT_EQ(held->days_after, 30.0);
}

// The kept sets hold names and numbers only and read a set again from the file when it is
// used: each file of the table, read through them, gives every set exactly as the reader
// walking the file gives it, by name, raw name line, lines, position and elements.
TEST_F(TleCacheTest, KeptSetsReadBackAsTheReaderReadsThem) {
    const std::string iss = set_lines("25544", "98067A  "), hst = set_lines("20580", "90037B  ");
    const auto lf = [](std::string s) {
        for (size_t at; (at = s.find('\r')) != std::string::npos;) s.erase(at, 1);
        return s;
    };
    const std::string long_name = std::string(71, 'L'), longer = std::string(79, 'M') + "overflow";
    // A candidate line 1 whose checksum test fails: read as a name, cut as a line 1 is.
    const std::string bad_line1 = "1 " + std::string(70, 'x') + "TAIL";
    // A line 1 followed by a line that is no line 2 (a line 1 of its own, with more after
    // column 69): that line stands as the name of the next set, uncut.
    const std::string stray1 = with_checksum(std::string("1 00001U 58001A   ") + std::string(51, ' ')).substr(0, 69);
    const std::string stray_next = stray1 + "   after the checksum";
    // A whole set whose inclination no orbit has is left out with its name; the set after it,
    // which has no name line, must not take that name.
    std::string refused = set_lines("00900", "64063C  ");
    refused.replace(refused.find("\r\n2 00900  51.6424") + 10, 8, "200.0000");
    const size_t refused_line2 = refused.find("\r\n") + 2;
    refused = refused.substr(0, refused_line2) + with_checksum(refused.substr(refused_line2, 69)) + "\r\n";
    const struct {
        const char* what;
        std::string text;
    } files[] = {
        {"CRLF and LF", "HST\r\n" + hst + "ISS (ZARYA)\n" + lf(iss)},
        {"no name lines", "\r\n" + lf(hst) + iss},
        {"names at the length limits", long_name + "\n" + hst + longer + "\r\n" + iss},
        {"a bad line 1 as a name", bad_line1 + "\n" + hst},
        {"a line 2 read as the name", "FIRST\n" + stray1 + "\n" + stray_next + "\n" + iss},
        {"merged columns", columns({{0, "ISS"}, {16, "30.0"}, {21, "20.0"}, {26, " 0.0"}, {31, " 5.5"}}) + "\n" + iss},
        {"a leading blank and no line end", "  HST  \r\n" + hst.substr(0, hst.size() - 2)},
        {"a refused named set, then one without a name", "DEAD SAT\r\n" + refused + lf(hst)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        write_file("edge.3le", file.text);
        FILE* f = std::fopen((folder / "edge.3le").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<TleSet> walked;
        TleSet set;
        while (read_tle_set(f, &set.record, &set.elements) == 0) walked.push_back(set);
        ASSERT_FALSE(walked.empty());
        const auto kept = kept_tle_sets(f);
        std::fclose(f);
        ASSERT_EQ(kept->size(), walked.size());
        ASSERT_EQ(kept->first_characters().size(), walked.size());
        for (size_t i = 0; i < walked.size(); ++i) {
            const TleRecord& w = walked[i].record;
            EXPECT_STREQ(kept->name(i), w.name);
            EXPECT_EQ(kept->first_characters()[i], w.name[0]);
            EXPECT_EQ(std::string(kept->numbers(i), 16), std::string(w.line1 + 2, 16));
            TleSet read{};
            ASSERT_TRUE(kept->read(i, &read.record, &read.elements));
            EXPECT_STREQ(read.record.name, w.name);
            EXPECT_STREQ(read.record.raw_name, w.raw_name);
            EXPECT_STREQ(read.record.line1, w.line1);
            EXPECT_STREQ(read.record.line2, w.line2);
            EXPECT_EQ(read.record.line1_offset, w.line1_offset);
            EXPECT_EQ(std::memcmp(&read.elements, &walked[i].elements, sizeof read.elements), 0);
        }
    }
}

// Sets in use stay whole when the cache is replaced by a new one (read from the file they
// were kept from), and a file rewritten in place under them gives no set rather than another.
TEST_F(TleCacheTest, KeptSetsOutliveAReplacedCacheAndRefuseARewrittenOne) {
    write_file("one.3le", "HST\n" + set_lines("20580", "90037B  "));
    FILE* f = std::fopen((folder / "one.3le").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const auto kept = kept_tle_sets(f);
    std::fclose(f);
    ASSERT_EQ(kept->size(), 1u);
    write_file("new.3le", "ISS\n" + set_lines("25544", "98067A  "));
    std::filesystem::rename(folder / "new.3le", folder / "one.3le");
    TleRecord r;
    TleElements e;
    ASSERT_TRUE(kept->read(0, &r, &e));
    EXPECT_STREQ(r.name, "HST");
    EXPECT_EQ(e.norad_number, 20580);

    write_file("two.3le", "HST\n" + set_lines("20580", "90037B  "));
    f = std::fopen((folder / "two.3le").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const auto second = kept_tle_sets(f);
    std::fclose(f);
    FILE* w = std::fopen((folder / "two.3le").c_str(), "r+b");
    ASSERT_NE(w, nullptr);
    std::fputs("ISS", w); // same length, another name
    std::fclose(w);
    EXPECT_FALSE(second->read(0, &r, &e));
}
