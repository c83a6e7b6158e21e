// The element-file merge: replacing and inserting objects, names kept, the parenthesised-word
// rule that must not take one "(PANSTARRS)" comet for another, the history notes kept after
// the element lines, sorting without the "P/" prefix, the one-line minor-planet form with its
// packed epoch and designation, numbered comet lists, the MPC one-line comet form, a failed
// rewrite, and the designation unpacking.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/closed_folder.h"
#include "engine/testing/work_folder_fixture.h"
#include "solar/element_merge.h"
#include "solar/orbit_elements.h"

#include <cmath>
#include "ephemkit/constants.h"

namespace {

// An element line: name, perihelion date, q and e (the rest fixed).
std::string element(const std::string& name, const char* date, double q, double e) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-42s %s", name.c_str(), date);
    std::string s = buf;
    s.resize(72, ' ');
    std::snprintf(buf, sizeof buf, "%9.6f   %10.8f %9.5f   %9.5f   %9.5f    2000.0    7.5  4.0", q, e, 10.0, 20.0, 30.0);
    return s + buf + "\n";
}

class Merge : public WorkFolderTest {
  protected:
    std::vector<std::string> lines_of(const char* name) {
        std::ifstream f(folder / name);
        std::vector<std::string> out;
        std::string l;
        while (std::getline(f, l)) out.push_back(l);
        return out;
    }
};

TEST_F(Merge, ReplacesInsertsSortsAndKeepsHistory) {
    const std::string pan1 = element("C/2017 K2 (PANSTARRS)", "19.67000 12 2022", 1.8, 1.0);
    const std::string pan2 = element("C/2021 S3 (PANSTARRS)", "14.00000  2 2024", 1.3, 1.0);
    const std::string halley = element("1P/Halley", " 9.45900  2 1986", 0.58, 0.967);
    write_file("comets.dat", "3\n" + pan2 + halley + pan1);
    // A new "(PANSTARRS)" comet, an update of C/2017 K2 under another name text, and Eros in
    // the one-line minor-planet form (epoch K107N: 2010 July 23).
    const std::string update = element("C/2017 K2", "20.00000 12 2022", 1.79, 1.0);
    const std::string fresh = element("C/2099 A1 (PANSTARRS)", " 1.00000  1 2099", 2.0, 1.0);
    const std::string eros = "00433   11.2  0.46 K107N 220.060 178.662 304.384  10.829 0.22284 1.4581036  MPO187236 Eros\n";
    write_file("new.txt", update + "junk line\n" + fresh + eros);
    ASSERT_EQ(merge_element_file("comets.dat", "new.txt"), 0);
    auto l = lines_of("comets.dat");
    ASSERT_GE(l.size(), 7u);
    EXPECT_EQ(l[0], "5");
    // Sorted: numbers before letters, "(433)" before "1P", C/... in order.
    EXPECT_EQ(l[1].substr(0, 5), "(433)");
    EXPECT_EQ(l[2].substr(0, 9), "1P/Halley");
    EXPECT_EQ(l[3].substr(0, 21), "C/2017 K2 (PANSTARRS)"); // replaced, its stored name kept
    EXPECT_NE(l[3].find("1.790000"), std::string::npos);
    EXPECT_EQ(l[4].substr(0, 21), "C/2021 S3 (PANSTARRS)"); // not taken for the new comet
    EXPECT_EQ(l[5].substr(0, 21), "C/2099 A1 (PANSTARRS)");
    EXPECT_EQ(l[6].rfind("Added 2, replaced 1 from new.txt: ", 0), 0u);
    // Eros: day 23 at 43-44, month 7 at 53, year 2010 at 55-58, type letter 'A'.
    EXPECT_EQ(l[1].substr(43, 3), "23.");
    EXPECT_EQ(l[1].substr(52, 2), " 7");
    EXPECT_EQ(l[1].substr(55, 4), "2010");
    EXPECT_EQ(l[1][152], 'A');

    // A second merge of the same file replaces all three and keeps the first note after the
    // element lines.
    ASSERT_EQ(merge_element_file("comets.dat", "new.txt"), 0);
    l = lines_of("comets.dat");
    EXPECT_EQ(l[0], "5");
    EXPECT_EQ(l[6].rfind("Added 2, replaced 1", 0), 0u);
    EXPECT_EQ(l[7], "");
    EXPECT_EQ(l[8].rfind("Added 0, replaced 3", 0), 0u);
}

// A comet that the installed file holds as several element sets, each in its window around its
// epoch, is one merged set afterwards: a kept window would draw it twice. Another comet's sets
// stay.
TEST_F(Merge, AMergedSetTakesThePlaceOfEveryWindowedSetOfItsComet) {
    auto windowed = [](std::string line, const char* range) {
        line.pop_back();
        line.resize(155, ' ');
        return line + range + "\n";
    };
    const std::string old46 = windowed(element("46P/Wirtanen", "13.00000 12 2018", 1.055, 0.6588),
                                       "Range: 1000 1 1.0* 2020 10 18.0");
    const std::string new46 = windowed(element("46P/Wirtanen", "24.00000  8 2022", 1.0556, 0.6586),
                                       "Range: 2020 10 18.0 3000 1 1.0*");
    const std::string old12 = windowed(element("12P/Pons-Brooks", " 7.00000 10 1966", 0.778, 0.9542),
                                       "Range: 1000 1 1.0* 1994 9 15.0");
    const std::string new12 = windowed(element("12P/Pons-Brooks", "24.00000  8 2022", 0.781, 0.9548),
                                       "Range: 1994 9 15.0 3000 1 1.0*");
    write_file("comets.dat", "4\n" + old12 + new12 + old46 + new46);
    write_file("new.txt", element("46P/Wirtanen", "19.62250  5 2024", 1.0557, 0.6585));
    ASSERT_EQ(merge_element_file("comets.dat", "new.txt"), 0);
    const auto l = lines_of("comets.dat");
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "3");
    EXPECT_EQ(l[1] + "\n", old12);
    EXPECT_EQ(l[2] + "\n", new12);
    EXPECT_EQ(l[3].substr(0, 12), "46P/Wirtanen");
    EXPECT_NE(l[3].find("1.055700"), std::string::npos) << l[3];
    EXPECT_EQ(l[3].find("Range: "), std::string::npos) << l[3];
    EXPECT_EQ(l[4].rfind("Added 0, replaced 1 from new.txt: ", 0), 0u) << l[4];
}

TEST_F(Merge, BadCountsAndMissingFiles) {
    write_file("comets.dat", "40\n" + element("C/2020 F3 (NEOWISE)", " 3.67890  7 2020", 0.29, 0.999));
    write_file("new.txt", element("C/2020 F3", " 3.67900  7 2020", 0.2946, 0.999));
    EXPECT_EQ(merge_element_file("comets.dat", "missing.txt"), -2);
    EXPECT_EQ(merge_element_file("missing.dat", "new.txt"), -1);
    ASSERT_EQ(merge_element_file("comets.dat", "new.txt"), 0);
    const auto l = lines_of("comets.dat");
    EXPECT_EQ(l[0], "1"); // the stated 40 is held to the lines present
    EXPECT_NE(l[1].find("0.294600"), std::string::npos);
}

// An entry whose elements make no orbit (q = -1, e = nan; it was added as a junk comet and
// counted) is refused and named; a source in which nothing matches says so. The file keeps
// its entries either way.
TEST_F(Merge, EntriesThatMakeNoOrbitAreRefusedAndNothingMatchedIsSaid) {
    const std::string halley = element("1P/Halley", " 9.45900  2 1986", 0.58, 0.967);
    write_file("comets.dat", "1\n" + halley);
    write_file("junk.txt", element("T 9999 Zzz.", " 9.45900  2 1986", -1.0, std::nan("")) +
                               element("C/2020 F3 (NEOWISE)", " 3.67000  7 2020", 0.2946, 0.99918));
    std::string said;
    ASSERT_EQ(merge_element_file("comets.dat", "junk.txt", &said), 0);
    auto l = lines_of("comets.dat");
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "2");
    EXPECT_EQ(l[3].rfind("Added 1, replaced 0", 0), 0u) << l[3];
    for (const std::string& line : l) EXPECT_EQ(line.find("Zzz"), std::string::npos) << line;
    EXPECT_NE(said.find("Refused 1"), std::string::npos) << said;
    EXPECT_NE(said.find("T 9999 Zzz."), std::string::npos) << said;

    write_file("words.txt", "no element lines here\njust words\n");
    ASSERT_EQ(merge_element_file("comets.dat", "words.txt", &said), 0);
    EXPECT_NE(said.find("nothing matched"), std::string::npos) << said;
    l = lines_of("comets.dat");
    EXPECT_EQ(l[0], "2");
}

TEST_F(Merge, NumberedCometListEntries) {
    // An entry of a numbered comet list: number, epoch and reference, designation, name and
    // the list's mark; the equinox line; four lines not read; T q e; w node i; a line whose
    // number at column 12 is 0, so that the magnitudes come on the line after it.
    std::string head(78, ' ');
    head.replace(0, 4, "0042");
    head.replace(6, 2, "15");
    head.replace(9, 7, "Jul2020");
    head.replace(17, 9, "C/2020 F3");
    head.replace(38, 7, "NEOWISE");
    head.replace(68, 10, " K. Tamsel");
    const std::string entry = head + "\n  2000.0 \nnot read\nnot read\nnot read\nnot read\n" +
                              "2459034.1845  0.294603 0.999179\n 37.2786  61.0103 128.9374\n" +
                              "no magnitude0.0\n 7.0  10.0\n";
    write_file("comets.dat", "1\n" + element("1P/Halley", " 9.45900  2 1986", 0.58, 0.967));
    // A second entry cut short by the end of the file is not one.
    write_file("list.txt", entry + head + "\n  2000.0 \n");
    ASSERT_EQ(merge_element_file("comets.dat", "list.txt"), 0);
    const auto l = lines_of("comets.dat");
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "2");
    const std::string& line = l[2];
    EXPECT_EQ(line.substr(0, 20), "NEOWISE (C/2020 F3) ");
    EXPECT_EQ(line.substr(60, 9), "TMB 0042 ");
    EXPECT_EQ(line[152], ' ');
    EXPECT_EQ(line.substr(line.size() - 10), "2020/Jul15");
    EXPECT_EQ(l[3].rfind("Added 1, replaced 0", 0), 0u);
    OrbitElements e{};
    ASSERT_EQ(parse_comet_line((line + "\n").c_str(), &e, 2459034.0), 0);
    EXPECT_NEAR(e.perihelion_time, 2459034.1845, 1e-5); // no mean anomaly: the date is T
    EXPECT_NEAR(e.perihelion_distance, 0.294603, 1e-6);
    EXPECT_NEAR(e.eccentricity, 0.999179, 1e-6);
    EXPECT_NEAR(e.inclination * 180 / kPi, 128.9374, 1e-4);
    EXPECT_NEAR(e.arg_perihelion * 180 / kPi, 37.2786, 1e-4);
    EXPECT_NEAR(e.ascending_node * 180 / kPi, 61.0103, 1e-4);
    EXPECT_DOUBLE_EQ(e.abs_mag, 7.0);
    EXPECT_DOUBLE_EQ(e.slope, 4.0);
    EXPECT_EQ(e.kind, 0);
}

// The MPC's one-line comet form, as its comet file publishes it: 1P/Halley replaces the
// stored set of the same comet, the long-period C/1995 O1 is added, and both read back as
// the elements the lines give.
TEST_F(Merge, TheMpcOneLineCometFormMerges) {
    const std::string halley =
        "0001P         1986 02  9.4589  0.574761  0.967482  111.8566   59.0994  162.2516  19860205   4.0  6.0  "
        "1P/Halley                                                 98, 1083";
    const std::string hale_bopp =
        "    CJ95O010  1997 03 29.6427  0.915443  0.994929  130.6372  283.3632   88.9890  20200322  -2.0  4.0  "
        "C/1995 O1 (Hale-Bopp)                                    MPC106342";
    write_file("comets.dat", "1\n" + element("1P/Halley", " 9.00000  2 1986", 0.58, 0.96));
    write_file("new.txt", halley + "\r\n" + hale_bopp + "\n");
    std::string said;
    ASSERT_EQ(merge_element_file("comets.dat", "new.txt", &said), 0) << said;
    auto l = lines_of("comets.dat");
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "2");
    struct Expected {
        const char* name;
        double jd_of_perihelion; // TT
        double q, e, w, node, i, h, g;
    } expected[] = {{"1P/Halley", 2446470.9589, 0.574761, 0.967482, 111.8566, 59.0994, 162.2516, 4.0, 6.0},
                    {"C/1995 O1 (Hale-Bopp)", 2450537.1427, 0.915443, 0.994929, 130.6372, 283.3632, 88.9890, -2.0, 4.0}};
    for (size_t k = 0; k < 2; ++k) {
        const Expected& x = expected[k];
        SCOPED_TRACE(x.name);
        const std::string& line = l[1 + k];
        EXPECT_EQ(line.substr(0, std::strlen(x.name)), x.name);
        OrbitElements e{};
        ASSERT_EQ(parse_comet_line((line + "\n").c_str(), &e, x.jd_of_perihelion), 0) << line;
        EXPECT_NEAR(e.perihelion_time, x.jd_of_perihelion, 1e-5);
        EXPECT_NEAR(e.perihelion_distance, x.q, 1e-6);
        EXPECT_NEAR(e.eccentricity, x.e, 1e-6);
        EXPECT_NEAR(e.arg_perihelion * kRadToDeg, x.w, 1e-4);
        EXPECT_NEAR(e.ascending_node * kRadToDeg, x.node, 1e-4);
        EXPECT_NEAR(e.inclination * kRadToDeg, x.i, 1e-4);
        EXPECT_DOUBLE_EQ(e.abs_mag, x.h);
        EXPECT_DOUBLE_EQ(e.slope, x.g);
        EXPECT_EQ(e.kind, 0);
    }
}

TEST_F(Merge, AFailedRewriteKeepsTheOldCometFile) {
    const std::string old = "1\n" + element("C/2020 F3 (NEOWISE)", " 3.67890  7 2020", 0.29, 0.999);
    write_file("comets.dat", old);
    write_file("new.txt", element("C/2020 F3", " 3.67900  7 2020", 0.2946, 0.999));
    // The scratch file cannot be made: the folder takes no new file.
    {
        const ClosedFolder closed(folder);
        if (!closed.usable()) GTEST_SKIP() << "no folder can be closed here";
        EXPECT_EQ(merge_element_file("comets.dat", "new.txt"), -3);
    }
    EXPECT_EQ(read_file("comets.dat"), old);
}

TEST(Designations, Unpacking) {
    struct {
        const char* packed;
        const char* readable;
    } cases[] = {
        {"00433  ", "(433)"},
        {"A0001  ", "(100001)"},
        {"~0000  ", "(620000)"},
        {"~AZaz  ", "(3140113)"},
        {"J95X00A", "1995XA"},
        {"K07A13B", "2007AB13"},
        {"K22OA5U", "2022OU105"},
        {"I99A01B", "1899AB1"},
        {"PLS2040", "LS2040"},
    };
    for (auto c : cases) {
        char out[32];
        unpack_designation(out, sizeof out, c.packed);
        EXPECT_STREQ(out, c.readable) << c.packed;
    }
    char line[64] = "Schwassmann-Wachmann (P) and more text here!";
    add_periodic_prefix(line);
    EXPECT_EQ(std::string(line).substr(0, 24), "P/Schwassmann-Wachmann (");
    char prefixed[64] = "C/2015 O1 (PANSTARRS) (P)                    ";
    add_periodic_prefix(prefixed);
    EXPECT_EQ(std::string(prefixed).substr(0, 9), "C/2015 O1");
}

} // namespace
