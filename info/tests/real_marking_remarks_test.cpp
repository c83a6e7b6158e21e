// The chart markings' information on the installed data: each marking kind has its help page,
// and a CCD frame adds the chosen camera's line of the installed camera list through the
// installed template. Skipped without the data kit.
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/chart_api.h"
#include "drive/engine_startup.h"
#include "info/kind_remarks.h"
#include "engine/chart/object_kind.h"
#include "info/tests/info_fixture.h"

#include <cstdlib>
#include <string>

namespace {

class RealMarkings : public InfoFolder {
  protected:
    void SetUp() override {
        InfoFolder::SetUp();
        if (!std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/text/help.txt")) GTEST_SKIP() << "no data kit";
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        set_data_roots("");
        slot = api_create_chart();  // the engine's start-up sets the installed data root
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        chart->found.kind = kKindMarking;
    }
    void TearDown() override {
        if (slot >= 0) {
            api_free_chart(slot);
            api_shutdown();
        }
        unsetenv("PORLA8_DATA");
        InfoFolder::TearDown();
    }
    std::string remarks_of(int kind) {
        chart->found.number = kind;
        collect();
        print_marking_remarks(chart);
        return collected();
    }
    int slot = -1;
    ChartState* chart = nullptr;
};

}  // namespace

TEST_F(RealMarkings, EveryMarkingKindHasItsPage) {
    const char* headings[12] = {"Coordinate grid", "Coordinate grid", "Coordinate grid", "Coordinate grid",
                                "Coordinate grid", "Horizon grid",    "Coordinate grid", "Finder rings",
                                "Field circles",   "Telescope mark",  "Border and centre mark", "CCD frames"};
    for (int kind = 0; kind < 12; ++kind) {
        const std::string text = remarks_of(kind);
        EXPECT_EQ(text.rfind(std::string(headings[kind]) + "\n", 0), 0u) << kind << ":\n" << text;
    }
}

// Camera 1 of the installed list: 9 micrometre pixels, 1530 by 1020, with a guider chip.
TEST_F(RealMarkings, ACcdFrameNamesTheChosenCamera) {
    chart->ccd_camera = 1;
    const std::string text = remarks_of(11);
    for (const char* line : {"Camera: SBIG ST-8XE\n", "Pixel width: 9 micrometres\n", "Pixels across: 1530\n",
                             "Pixels down: 1020\n", "Second chip: Guider TC-237: 657 x 495, 7.4 um\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}
