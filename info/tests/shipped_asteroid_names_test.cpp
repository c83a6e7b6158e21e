// Asteroids of a shipped element set by number, name and designation: a set whose leading
// numbered block is short (the kit's holds numbers 1 to 227 and then a sparse choice) still
// finds and names the numbered asteroids past it by the numbers their name lines carry, and
// finds a designation without the provisional list.
#include <gtest/gtest.h>

#include <string>

#include "drive/chart_api.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/testing/work_folder_fixture.h"
#include "info/asteroid_search.h"
#include "info/pick_texts.h"
#include "solar/asteroid_files.h"

namespace {

// One MPCORB line of Ceres' elements under another packed designation and readable name.
std::string mpcorb_line(const char* packed, const char* name) {
    std::string l =
        "00001    3.33  0.12 K2289 334.32717   73.53163   80.26644   10.58680  0.0786358  0.21418055   "
        "2.7666190  0 JPL SBDB                                                        (1) Ceres              ";
    std::string designation(packed);
    designation.resize(7, ' ');
    l.replace(0, 7, designation);
    l.replace(166, 28, std::string(9, ' ') + name + std::string(19 - std::string(name).size(), ' '));
    return l + "\n";
}

class ShippedAsteroidNames : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    long kept_numbered = 0;

    void SetUp() override {
        WorkFolderTest::SetUp();
        kept_numbered = engine_state.asteroid_numbered;
        reset_asteroid_files(1000000000);
        const int slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
    }
    void TearDown() override {
        read_asteroid_name_line(nullptr, nullptr, 0);
        grab_asteroid_file(0, -1, 0);
        reset_asteroid_files(1000000000);
        engine_state.asteroid_numbered = kept_numbered;
        WorkFolderTest::TearDown();
    }
    // Converts the lines as the chart's own MPCORB set: its element and name files.
    long convert(const std::string& lines) {
        write_file("mpc.dat", "header\n---------\n" + lines);
        long count = 0, numbered = 0;
        chart->mpcorb_epoch = convert_mpcorb("mpc.dat", &count, &numbered, 1000000000L);
        return count;
    }
};

TEST_F(ShippedAsteroidNames, NumbersPastTheLeadingBlockAndDesignationsAreFound) {
    // The shipped set: Ceres, (433) Eros and 2003 TG58, of which only the first is in the
    // leading numbered block; made by a conversion and moved into the data folder.
    ASSERT_EQ(convert(mpcorb_line("00001", "Ceres") + mpcorb_line("00433", "Eros") + mpcorb_line("K03T58G", "2003 TG58")), 3);
    read_asteroid_name_line(nullptr, nullptr, 0);
    write_file("asteroid/asteroid/2459/2459800.ast", read_file("mpcorb.ast"));
    write_file("asteroid/astnames.dat", read_file("astnames.dat"));
    engine_state.asteroid_numbered = 1;
    // The working folder keeps the names of an MPCORB set of other asteroids, which a chart
    // of the shipped set must not read.
    ASSERT_EQ(convert(mpcorb_line("00002", "Pallas") + mpcorb_line("00003", "Juno") + mpcorb_line("00004", "Vesta")), 3);
    char line[64], name[64];
    ASSERT_TRUE(asteroid_list_entry(chart, 2, line, sizeof line, name, sizeof name));
    EXPECT_STREQ(name, "(3) Juno");
    chart->mpcorb_epoch = 0;

    const struct {
        const char* text;
        long found; // the set's record from 1, 0 none
        const char* listed;
    } cases[] = {{"1", 1, "(1) Ceres"},   {"Ceres", 1, "(1) Ceres"},      {"433", 2, "(433) Eros"},
                 {"(433)", 2, "(433) Eros"}, {"eros", 2, "(433) Eros"}, {"2003 TG58", 3, "2003 TG58"},
                 {"2", 0, ""},            {"Juno", 0, ""},              {"434", 0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(find_asteroid(chart, c.text), c.found) << c.text;
        if (!c.found) continue;
        ASSERT_TRUE(asteroid_list_entry(chart, c.found, line, sizeof line, name, sizeof name)) << c.text;
        EXPECT_STREQ(name, c.listed) << c.text;
    }
}

} // namespace
