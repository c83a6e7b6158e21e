// The installed definitions of the downloaded extracts read the rows the downloader writes:
// every definition of downloads.tdf and gsc22.tdf decodes a row of its file's layout to the
// position, magnitude and name the row holds, and is shown as soon as its file exists.
#include "catalogs/tdf_definitions.h"
#include "catalogs/tdf_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Expected {
    double ra_degrees, dec_degrees, mag;
    const char* name;
};

// Decodes `row` with every definition of an installed file; returns how many there were.
int check_every_definition(const char* file, const std::string& row, const Expected& e) {
    const std::string path = std::string(PORLA_DATA_DIR) + "/" + file;
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return 0;
    int count = 0;
    TdfDefinition def;
    while (parse_tdf_definition(f, &def) == kTdfParsed) {
        ++count;
        const char* data = tdf_data_file(def);
        SCOPED_TRACE(data ? data : "(no file)");
        EXPECT_NE(def.shown_mode, 0);
        TdfRecord r;
        char name[256] = {0};
        if (parse_tdf_record(&def, row.c_str(), &r, name, -1, 0.0) != 0) {
            ADD_FAILURE() << "the row is refused: " << row;
            continue;
        }
        EXPECT_NEAR((2 * kPi - r.ra) * 180 / kPi, e.ra_degrees, 1e-6);
        EXPECT_NEAR(r.dec * 180 / kPi, e.dec_degrees, 1e-6);
        EXPECT_NEAR(r.mag, e.mag, 1e-9);
        EXPECT_STREQ(name, e.name);
    }
    std::fclose(f);
    return count;
}

} // namespace

TEST(DownloadDefinitions, EveryExtractReadsTheDownloadersRows) {
    // The VizieR extracts and the ESO archive's: "%10.6f %+10.6f %6.2f name".
    EXPECT_EQ(check_every_definition("downloads.tdf", "187.500500 -12.250361  12.35 005000.1-001501",
                                     {187.5005, -12.250361, 12.35, "005000.1-001501"}),
              22);
    // GSC 2.2: the name left-aligned in 15, RA and dec right-aligned in 13 each, the columns
    // up to 192 and the magnitude tail " mmmmmB ".
    std::string gsc = "S1112013210    " + std::string(5, ' ') + "12.50123" + std::string(5, ' ') + "-0.25012";
    gsc.resize(192, ' ');
    gsc += " 15.23F 00000000";
    EXPECT_EQ(check_every_definition("gsc22.tdf", gsc, {12.50123, -0.25012, 15.23, "S1112013210"}), 1);
}
