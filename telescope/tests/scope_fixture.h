// A chart 0 with telescope settings for the exchange tests, in a fresh working folder, with
// port 1 mapped to a device of the test's choosing.
#pragma once

#include <string>

#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/texts.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/param_numbers.h"

class ScopeTest : public WorkFolderTest {
  protected:
    int slot = -1;
    ChartState* chart = nullptr;

    void SetUp() override {
        WorkFolderTest::SetUp();
        slot = api_create_chart();
        ASSERT_EQ(slot, 0);
        chart = chart_at(slot);
        set_param_int(chart, kParamComPort, 1);    // port 1
        set_param_int(chart, kParamBaudRate, 9600);
        set_param_int(chart, kParamReplyWait, 1);    // reply wait, seconds
        set_param_int(chart, kParamCommandDelay, 0);    // inter-command delay, ms
        set_config("SCOPE_EPOCH", "2000");
    }
    void TearDown() override {
        api_free_chart(slot);
        api_shutdown();
        WorkFolderTest::TearDown();
    }
    void use_device(const std::string& path) { set_config("COM1", path.c_str()); }
    // A text table holding the given texts (number -> text) in the working folder.
    void write_texts(std::initializer_list<std::pair<int, const char*>> texts) {
        int last = 0;
        for (const auto& t : texts) last = std::max(last, t.first);
        std::vector<std::string> lines(static_cast<size_t>(last));
        for (const auto& t : texts) lines[static_cast<size_t>(t.first - 1)] = t.second;
        std::string content;
        for (const auto& l : lines) content += l + "\r\n";
        write_file("strings.dat", content);
        get_text_string(-1);
    }
};
