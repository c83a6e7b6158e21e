// Test fixture for a chart over the installed data kit: a fresh working folder (as
// WorkFolderTest gives it), the engine reading the build's staged kit through PORLA8_DATA, and
// one chart made by the engine's start-up. Afterwards every chart is freed and the engine shut
// down.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/chart_settings.h"
#include "drive/engine_startup.h"
#include "engine/testing/work_folder_fixture.h"
#include "platform/testing/oracle.h"

class InstalledChartTest : public WorkFolderTest {
  protected:
    int slot = -1;
    ChartState* chart = nullptr; // stays null where the set-up did not get as far

    // `kit_files`, relative to the kit, are those the tests cannot do without: where one is
    // missing they count as missing an oracle. None: the tests run on whatever is there.
    InstalledChartTest(std::initializer_list<const char*> kit_files = {})
        : kit_files_(kit_files.begin(), kit_files.end()) {}
    explicit InstalledChartTest(const char* kit_file) : InstalledChartTest({kit_file}) {}

    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        for (const std::string& file : kit_files_)
            if (!std::filesystem::exists(installed(file)))
                ORACLE_MISSING() << "the data kit is not built (make data): no " << file;
        before_start();
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
    }

    void TearDown() override {
        for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
        if (slot >= 0) api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }

    // Runs in the fresh working folder before the engine starts: the place for files its
    // start-up reads.
    virtual void before_start() {}

    // A path in the installed data kit.
    static std::string installed(const std::string& relative) {
        return std::string(PORLA_DATA_DIR) + "/" + relative;
    }

    // The chart as the installed start-up settings describe it.
    void read_startup_chart() {
        ASSERT_EQ(read_chart_settings(chart, installed("startup.mar").c_str()), 0);
    }

  private:
    std::vector<std::string> kit_files_;
};
