// The USNO-A layer on published-layout zone files written here: list lines and their flags,
// the catalogue key's magnitude gate, designations past 2^31, and the look-up by zone and
// record.
#include "catalogs/block_file_writer.h"
#include "catalogs/usno_a_layer.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/projection.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "ephemkit/constants.h"

namespace fs = std::filesystem;

namespace {

// Angles are plain degrees. `packed` is a decimal record: 1045120130 reads as flag digit 1, field
// 045, blue 12.0 and red 13.0 in tenths, and a negative sign is a flag of its own.
struct Star {
    double ra_deg, dec_deg;
    int32_t packed;
};

// Zone files hold their integers high byte first. The shift works on the unsigned value, so
// negative packed numbers keep their two's-complement bytes: 45120130 becomes 02 B0 7A 82.
void put_be32(std::vector<uint8_t>& out, int32_t v) {
    for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}
// The RA index is stored low byte first, the opposite of the zone files, so the two writers must
// not be exchanged.
void put_le32(std::vector<uint8_t>& out, int32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}

// Each test installs a small catalogue under `base`, points a configuration key at it, then runs
// the layer through `list_lines` or `pick`. Both use the one chart made in `SetUp`, so stars
// outside its 4 degrees never show up in either.
class UsnoALayer : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        base = folder; // the test's data tree and working folder go below it
        fs::create_directories(base / "root" / "realsky");
        fs::create_directories(base / "root" / "text");
        set_working_folder(base / "home");
        root = (base / "root").string();
        set_data_roots(root.c_str());
        chart = std::make_unique<ChartState>();
        chart->width_px = chart->height_px = 800;
        chart->faint_limit_x10 = 160;
        chart->bright_limit = -50;
        // A gnomonic chart 4 degrees wide on RA 30, dec -80: zone 1 (zone0075.cat).
        Projection& p = chart->projection;
        p.type = kProjGnomonic;
        p.centre_ra = (360 - 30) * kDegToRad;  // the engine's 2 pi minus RA
        p.centre_dec = -80 * kDegToRad;
        p.centre_x = p.centre_y = 400;
        p.view_x1 = p.view_y1 = 800;
        // Pixels per radian at the chart's centre: 800 pixels over 4 degrees. The view reaches
        // about 2 degrees north and south of -80, which stays inside the 7.5-degree zone from
        // -82.5 to -75.
        p.scale = 800 / (4 * kDegToRad);
        // Has to follow the assignments above, as it works from the fields they set.
        prepare_projection(&p);
    }
    void TearDown() override {
        // The keys are set without reference to a chart, so they are emptied here to keep one
        // test's folder from reaching the next.
        for (const char* key : {"A1_PATH", "A2_PATH", "SA1_PATH", "SA2_PATH"}) set_config(key, "");
        if (chart->list_file) std::fclose(chart->list_file);
        WorkFolderTest::TearDown();
    }
    // Writes zone file `zone` of a catalogue into a folder, sorted by RA, and the RA index of
    // the catalogue with bins of `bin_degrees`.
    std::string install(const char* catalogue, const char* folder_name, int zone, std::vector<Star> stars,
                        double bin_degrees) {
        // A star's record number is its place after this sort, counted from 1, which the
        // designations in the tests rely on.
        std::sort(stars.begin(), stars.end(), [](const Star& a, const Star& b) { return a.ra_deg < b.ra_deg; });
        std::vector<uint8_t> bytes;
        std::vector<int32_t> ras;
        for (const Star& s : stars) {
            // Units are hundredths of an arcsecond, 360000 to the degree, and the cast drops any
            // fraction. RA is written as it is, not as the engine's 2 pi minus RA.
            ras.push_back(static_cast<int32_t>(s.ra_deg * 360000));
            put_be32(bytes, ras.back());
            // Stored as distance from the south pole, so it is never negative: dec -80.5 gives 9.5
            // * 360000 = 3420000.
            put_be32(bytes, static_cast<int32_t>((s.dec_deg + 90) * 360000));
            put_be32(bytes, s.packed);
        }
        const fs::path folder = base / folder_name;
        fs::create_directories(folder);
        char name[16];
        std::snprintf(name, sizeof name, "zone%04d.cat", 75 * zone);
        // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function
        // that returns a value.
        EXPECT_EQ(write_file_atomically((folder / name).c_str(), bytes), 0);
        // One entry more than there are bins, so the last one, at 360 degrees, holds the zone's
        // star count. Bins of 0.25 degree give 1441 entries.
        const int per_zone = static_cast<int>(360 / bin_degrees) + 1;
        std::vector<uint8_t> index;
        for (int z = 0; z < 24; ++z)
            for (int b = 0; b < per_zone; ++b) {
                int32_t first = 0;
                // Counts the stars before the bin's start, which is also the 0-based record where
                // the bin begins. With stars at 30.1 and 30.5 and bins of 0.25, the entries for
                // 30.0, 30.25, 30.5 and 30.75 are 0, 1, 1 and 2. Other zones stay at 0.
                while (z == zone && first < static_cast<int32_t>(ras.size()) && ras[first] < b * bin_degrees * 360000)
                    ++first;
                put_le32(index, first);
            }
        const std::string index_name = std::string("realsky/") + catalogue + "0.idx";
        EXPECT_EQ(write_file_atomically((base / "root" / index_name).c_str(), index), 0);
        return folder.string();
    }
    // Runs the layer with a temporary file as the list and returns its lines, each with its
    // newline.
    std::vector<std::string> list_lines() {
        chart->list_file = std::tmpfile();
        chart->pass_mode = Pass::kPick;
        chart->list_kind = chart->faint_limit_x10;
        draw_usno_a_stars(chart.get());
        std::fflush(chart->list_file);
        // A stream that was written must be flushed or repositioned before it is read.
        std::rewind(chart->list_file);
        std::vector<std::string> lines;
        char line[256];
        while (std::fgets(line, sizeof line, chart->list_file)) lines.emplace_back(line);
        std::fclose(chart->list_file);
        // Cleared so that `TearDown` does not close the file a second time.
        chart->list_file = nullptr;
        chart->pass_mode = Pass::kDraw;
        return lines;
    }
    FoundObject pick(double ra_deg, double dec_deg) {
        const double pos[2] = {(360 - ra_deg) * kDegToRad, dec_deg * kDegToRad};
        int x = 0, y = 0;
        EXPECT_EQ(sky_to_pixel(chart.get(), pos, &x, &y), 0);
        chart->pass_mode = Pass::kPick;
        // Starts from an empty result, so a pick that finds nothing returns kind 0 and not the
        // previous star.
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        // The cursor's y is counted from the bottom of the chart, while `sky_to_pixel` counts from
        // the top.
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        draw_usno_a_stars(chart.get());
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    fs::path base;
    std::string root;
    std::unique_ptr<ChartState> chart;
};

TEST_F(UsnoALayer, ListLinesCarryTheirFlagsAndTheHeaderComesOncePerRun) {
    const std::string folder = install("A2", "a2", 1,
                                       {{30.1, -80.1, 1045120130},    // Q digit set: "?"
                                        {30.2, -80.2, 45120130},      // field 45, no flag
                                        {30.3, -80.3, -45120130},     // negative: "*"
                                        {30.4, -80.4, 45125999},      // red 999 invalid: takes B
                                        {60.0, -80.0, 45120130}},     // outside the chart
                                       0.25);
    set_config("A2_PATH", folder.c_str());
    {
        // The 1325 empty lines put the header on the 1326th line of the text table.
        std::string table(1325, '\n');
        table += "Faint header\n";
        ASSERT_EQ(write_file_atomically((base / "root/text/strings.dat").c_str(),
                                        std::vector<uint8_t>(table.begin(), table.end())), 0);
        get_text_string(-1);
    }
    const std::vector<std::string> first = list_lines();
    // The header and four stars; the star at RA 60 lies about 5 degrees from the centre, off the
    // chart.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], "Faint header\n");
    const std::vector<std::string> stars(first.begin() + 1, first.end());
    // Only the end of each line is compared: red, the "?" flag, blue, a third magnitude, the "*"
    // flag and the field.
    struct Case {
        const char* tail;
    } cases[] = {{"13.0?12.0 12.6    45\n"}, {"13.0 12.0 12.6    45\n"}, {"13.0 12.0 12.6 *  45\n"},
                 {"99.9 12.5  0.0    45\n"}};
    // Sorted by RA as the zone is, so the lines come in the order written.
    for (size_t i = 0; i < 4; ++i) {
        const std::string& line = stars[i];
        const std::string tail = cases[i].tail;
        ASSERT_GE(line.size(), tail.size());
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    }
    // The list file is new but the chart and process are the same, so the header must not depend
    // on the file being empty.
    const std::vector<std::string> second = list_lines();
    EXPECT_EQ(second, stars);  // no second header in the same run
    get_text_string(-1);
}

TEST_F(UsnoALayer, LeadingMagnitudeOfTheKeyGatesTheCatalogue) {
    const std::string folder = install("A2", "a2", 1, {{30.1, -80.1, 45120130}}, 0.25);
    // The number before the semicolon is a magnitude: at a limit of exactly 14.0 the catalogue
    // stays out, and at 14.1 it is used. The star itself, at 12.0 and 13.0, is within both limits.
    set_config("A2_PATH", ("14;" + folder).c_str());
    chart->faint_limit_x10 = 140;
    EXPECT_EQ(pick(30.1, -80.1).kind, 0);
    chart->faint_limit_x10 = 141;
    const FoundObject f = pick(30.1, -80.1);
    EXPECT_EQ(f.kind, 10010);
    // A2's numbers start at 1200000000, each zone takes 50000000, and records count from 1.
    EXPECT_EQ(static_cast<uint32_t>(f.ids[0]), 1200000000u + 50000000u + 1u);
    EXPECT_STREQ(f.text, "A2_0075_00000001");
    EXPECT_EQ(f.extra[0], 120);  // blue
    EXPECT_EQ(f.extra[1], 45);   // field
    EXPECT_EQ(f.extra[2], 130);  // red
}

TEST_F(UsnoALayer, SouthernCatalogueNumbersPassTwoToThe31) {
    // With 2-degree bins the two stars fall in different bins, so the expected record 2 shows that
    // numbering runs from the start of the zone, not of the bin.
    const std::string folder = install("SA2", "sa2", 1, {{29.0, -81.0, 1120130}, {30.2, -80.2, 1120130}}, 2.0);
    set_config("SA2_PATH", folder.c_str());
    const FoundObject f = pick(30.2, -80.2);
    EXPECT_EQ(f.kind, 10010);
    // This is 2500000002, above the signed maximum of 2147483647, so the stored id has to be
    // compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(f.ids[0]), 2496000000u + 4000000u + 2u);
    EXPECT_STREQ(f.text, "SA2_0075_00000002");
}

TEST(UsnoAName, DesignationsOfEveryCatalogue) {
    // The ranges follow on from each other: 24 zones of 50000000 for A1 and then A2, then 24 zones
    // of 4000000 for SA1, which puts the start of SA2 at 2496000000.
    struct Case {
        uint32_t number;
        const char* name;
    } cases[] = {{1, "A1_0000_00000001"},
                 {50000000u * 23 + 17, "A1_1725_00000017"},
                 {1200000001u, "A2_0000_00000001"},
                 {2400000000u + 8000007u, "SA1_0150_00000007"},
                 {2496000005u, "SA2_0000_00000005"}};
    for (const Case& c : cases) {
        char text[32];
        usno_a_name(text, c.number);
        EXPECT_STREQ(text, c.name) << c.number;
    }
}

TEST_F(UsnoALayer, LookUpByZoneAndRecordWithOrWithoutALeadingMagnitude) {
    const std::string folder = install("A2", "a2", 1, {{30.1, -80.1, 45120130}, {30.5, -80.5, 45120131}}, 0.25);
    // The same star must be found with a bare folder, with a magnitude before it, and with a
    // folder that lacks the zone file listed first.
    for (const std::string& value : {folder, "15;" + folder, "15;/nowhere;" + folder}) {
        set_config("A2_PATH", value.c_str());
        double pos[2];
        UsnoARecord raw{};
        // The zone is given by its file number, 75, not its index 1, and the record counts from 1.
        ASSERT_EQ(find_usno_a2_star(75, 2, pos, &raw), 0) << value;
        EXPECT_EQ(raw.packed, 45120131);
        // The tolerance is finer than one stored unit, about 2.8e-6 degree. It holds because 30.5
        // and -80.5 convert to whole units with nothing cut off.
        EXPECT_NEAR(360 - pos[0] / kDegToRad, 30.5, 1e-6);
        EXPECT_NEAR(pos[1] / kDegToRad, -80.5, 1e-6);
        // One past the zone's two records.
        EXPECT_EQ(find_usno_a2_star(75, 3, pos, &raw), -1);
    }
}

}  // namespace
