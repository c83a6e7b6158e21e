// The information page of a picked satellite: its elements in words, and the passes of the
// next days as linked lines (checked against Skyfield), with a name that carries the
// mark-up's own characters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/core/config.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/remarks_output.h"
#include "solar/satellite_lists.h"
#include "solar/satellite_model.h"
#include "solar/satellite_passes.h"
#include "solar/tle_cache.h"
#include "ephemkit/constants.h"

namespace {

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
    chart->site_latitude = 50 * kDegToRad;
    chart->site_longitude = -10 * kDegToRad;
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
    // The first four passes against Skyfield for the same elements at 50 N, 10 E (site
    // longitudes count west): highest altitude, rise and set at the horizon (UT), and the
    // azimuths of rise and set, counted from the north through the east.
    const struct { int altitude; const char* rise; const char* set; int rise_azimuth, set_azimuth; } skyfield[] = {
        {17, "18:52:55", "19:02:25", 204, 77}, {70, "20:28:23", "20:39:03", 244, 73},
        {63, "22:04:55", "22:15:36", 272, 84}, {84, "23:41:30", "23:52:12", 286, 110}};
    auto seconds = [](const std::string& hms) {
        return std::atoi(hms.c_str()) * 3600 + std::atoi(hms.c_str() + 3) * 60 + std::atoi(hms.c_str() + 6);
    };
    size_t row = text.find("\n23 Jan ");
    for (const auto& want : skyfield) {
        ASSERT_NE(row, std::string::npos);
        const size_t end = text.find('\n', row + 1);
        const std::string line = text.substr(row + 1, end - row - 1);
        std::vector<std::string> shown; // the shown texts of the row's links, in order
        for (size_t at = line.find('^'); at != std::string::npos; at = line.find('^', line.find('^', at + 1) + 1))
            shown.push_back(line.substr(at + 1, line.find("//", at) - at - 1));
        ASSERT_GE(shown.size(), 3u) << line;
        EXPECT_NEAR(std::atoi(shown[0].c_str()), want.altitude, 1) << line;
        EXPECT_NEAR(seconds(shown[1]), seconds(want.rise), 10) << line;
        EXPECT_NEAR(seconds(shown.back()), seconds(want.set), 10) << line;
        int rise_azimuth = -1, set_azimuth = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + line.size() - 8, "%4d%4d", &rise_azimuth, &set_azimuth), 2) << line;
        EXPECT_NEAR(rise_azimuth, want.rise_azimuth, 1) << line;
        EXPECT_NEAR(set_azimuth, want.set_azimuth, 1) << line;
        row = end;
    }
    // Three days from the epoch the page says nothing of the elements' age; 2,787 days on it
    // says that the place and the passes are extrapolations.
    const std::string stale_note = "days from their epoch";
    EXPECT_EQ(text.find(stale_note), std::string::npos);
    chart->chart_jd = 2458138.9 + 2787;
    const std::string later = page();
    EXPECT_NE(later.find("Elements 2787 days from their epoch"), std::string::npos) << later.substr(0, 600);
    EXPECT_NE(later.find("* marks a pass extrapolated"), std::string::npos) << later.substr(0, 900);
}

// A deep-space set whose library is missing is drawn from the near-earth model: its page and
// the debug log say so (once), while a near-earth set's page and a run with the library say
// nothing of it.
TEST_F(SatelliteInfo, AMissingDeepSpaceModelIsSaidOnThePageAndInTheLog) {
    write_file("porla.dat", "DEBUG_FILENAME=debug.log\n");
    release_config_store();
    write_file("sats.tle", "MOLNIYA 2-9\n"
                           "1 07276U 74026A   18020.23876876  .00000137  00000-0 -68415-3 0  9998\n"
                           "2 07276  62.8736 133.4813 6827707 288.5239  12.4629  2.45096043209911\n"
                           "ISS (ZARYA)\n"
                           "1 25544U 98067A   18020.89808844  .00002078  00000-0  38550-4 0  9992\n"
                           "2 25544  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 95614\n");
    set_tle_file(chart.get(), "sats.tle");
    chart->observer_body = 3;
    chart->site_latitude = 50 * kDegToRad;
    chart->chart_jd = 2458142.25;
    const std::string warning = "liborbkit.so) is missing";
    auto page_of = [&](const char* number) {
        double out[2];
        EXPECT_EQ(select_satellite_by_name(chart.get(), "sats.tle", number, out), 0) << number;
        return page();
    };

    set_orbkit_path(nullptr);
    EXPECT_EQ(page_of("MOLNIYA 2-9").find(warning), std::string::npos);

    set_orbkit_path("/nonexistent/liborbkit.so");
    const std::string molniya = page_of("MOLNIYA 2-9");
    EXPECT_NE(molniya.find(warning), std::string::npos) << molniya;
    EXPECT_NE(page_of("MOLNIYA 2-9").find(warning), std::string::npos);
    EXPECT_EQ(page_of("25544").find(warning), std::string::npos);
    set_orbkit_path(nullptr);

    const std::string log = read_file("debug.log");
    const std::string said = "/nonexistent/liborbkit.so: not found";
    const size_t first = log.find(said);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("liborbkit", first + said.size()), std::string::npos) << log;
    EXPECT_NE(log.find("near-earth model"), std::string::npos) << log;
    release_config_store();
}

} // namespace
