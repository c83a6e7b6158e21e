// The information page of a picked satellite: its elements in words, and the passes of the
// next days as linked lines, with a name that carries the mark-up's own characters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/drive/engine_startup.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "engine/testing/work_folder_fixture.h"
#include "info/remarks_output.h"
#include "solar/satellite_lists.h"
#include "solar/satellite_passes.h"
#include "solar/tle_cache.h"

namespace {

constexpr double DEG = M_PI / 180.0;

class SatelliteInfo : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    void SetUp() override {
        WorkFolderTest::SetUp();
        // The language texts of the build.
        std::filesystem::create_directories(folder / "text");
        std::filesystem::copy_file(std::string(PORLA_DATA_DIR) + "/text/strings.dat", folder / "text/strings.dat");
        get_text_string(-1);
    }
    void TearDown() override {
        get_text_string(-1);
        TRACKED_FREE(chart->tle_file_name);
        TRACKED_FREE(chart->satellite_magnitudes);
        WorkFolderTest::TearDown();
    }
    std::string page() {
        char* text = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&text, &size);
        set_remarks_stream(stream);
        write_satellite_info(chart.get());
        set_remarks_stream(nullptr);
        std::fclose(stream);
        std::string s(text, size);
        std::free(text);
        return s;
    }
};

TEST_F(SatelliteInfo, ElementsAndPassesOfThePickedSatellite) {
    write_file("sats.tle", "ISS ^ru zap^ // (ZARYA)\n"
                           "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                           "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n");
    set_tle_file(chart.get(), "sats.tle");
    chart->observer_body = 3;
    chart->site_latitude = 50 * DEG;
    chart->site_longitude = -10 * DEG;
    chart->chart_jd = 2458142.25;
    double out[2];
    ASSERT_EQ(select_satellite_by_name(chart.get(), "sats.tle", "25544", out), 0);
    const std::string text = page();
    if (std::getenv("SHOW_PAGE")) std::fputs(text.c_str(), stderr);
    // The name line: the caret shown as a character, never a link.
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(first.find('^'), std::string::npos) << first;
    EXPECT_NE(first.find("ru zap"), std::string::npos);
    // Period 1440 / 15.54 minutes (the Kozai mean motion), perigee and apogee near 400 km.
    EXPECT_NE(text.find("92.65"), std::string::npos) << text;
    int passes = 0;
    size_t at = 0;
    while ((at = text.find("gs25544U^", at)) != std::string::npos)
        ++passes, ++at;
    EXPECT_GE(passes, 3 * 10); // five days of ISS passes, three links or more each
}

} // namespace
