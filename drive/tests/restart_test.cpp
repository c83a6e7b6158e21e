// A restart begins from nothing: the engine started, a chart drawn with every layer on, the
// engine shut down and started again at another site and date (with the settings files of
// the working folder changed in between) draws, chart by chart, the same screen image,
// PostScript page and picks as a fresh process does at that site and date. Each row of the table below shows a layer or a group of layers, so that a state one
// layer keeps past the shutdown names that layer. The fresh process is this test program run
// again, on a copy of the working folder as the shutdown left it.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drive/chart_api.h"
#include "drive/engine_startup.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/zoom.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/constants.h"
#include "platform/qt/gdi_qt.h"
#include "platform/testing/oracle.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Set in the fresh process: the folder to copy as its working folder and the file that
// takes its drawings.
constexpr const char* kFreshFolderVar = "PORLA8_RESTART_FOLDER";
constexpr const char* kFreshOutputVar = "PORLA8_RESTART_OUTPUT";

constexpr int kWidth = 900, kHeight = 600;

// Where and when a chart is drawn: east longitude and latitude in degrees, UT Julian date.
struct Moment {
    double east_longitude, latitude, jd;
};
constexpr Moment kFirstStart = {11.0, 48.0, 2461393.375};   // 2026 Dec 18, 21:00 UT
constexpr Moment kSecondStart = {-70.4, -24.6, 2461437.1};  // 2027 Jan 31, 14:24 UT

// Every layer the installed data feeds switched on (as a user would: planets, asteroids,
// comets and satellites, the Milky Way and nebula outlines, a second grid, legend and
// border), centred on Orion, `width` degrees wide.
void show_every_layer(ChartState* c, double width) {
    set_chart_size(c, kWidth, kHeight);
    set_zoom_level(c, 1.0 + std::log2(360.0 / width), 0);
    c->clock_bits &= ~(kClockMode | kClockHoldNow);
    c->projection.centre_ra = 83.8 * kDegToRad;
    c->projection.centre_dec = 5.0 * kDegToRad;
    c->catalogue_bits |= kCatalogueLayersAfterShading;
    c->deep_sky_bits |= kDeepSkyShading;
    for (int word : {4, 8, 10, 14}) c->class_bits[word] |= 1;
    GridSpec& ecliptic = c->grids[1];
    ecliptic.kind = 3;
    ecliptic.system = 1;
    ecliptic.auto_step = 1;
    ecliptic.pixel_spacing = 130.0;
    ecliptic.colour = 0x00C0C0;
    c->feature_bits |= kFeatureLegend | kFeatureBorder;
}

struct LayerCase {
    const char* name;
    void (*show)(ChartState* c);
};

const LayerCase kLayerCases[] = {
    {"every layer, 60 degrees", [](ChartState* c) { show_every_layer(c, 60.0); }},
    {"every layer, 5 degrees (Tycho levels, variables and deep sky)", [](ChartState* c) { show_every_layer(c, 5.0); }},
    {"the whole sky (grids, constellations, bright stars)", [](ChartState* c) { show_every_layer(c, 360.0); }},
    {"the solar system alone",
     [](ChartState* c) {
         show_every_layer(c, 90.0);
         c->catalogue_bits &= ~kCatalogueLayersAfterShading;
         c->deep_sky_bits &= ~kDeepSkyShading;
         c->projection.centre_ra = 300.0 * kDegToRad;
         c->projection.centre_dec = -20.0 * kDegToRad;
     }},
    {"the horizon frame", [](ChartState* c) {
         show_every_layer(c, 120.0);
         c->frame = 1;
     }},
    {"the ecliptic frame", [](ChartState* c) {
         show_every_layer(c, 30.0);
         c->frame = 2;
     }},
    {"the Earth map", [](ChartState* c) {
         show_every_layer(c, 360.0);
         c->earth_map = 1;
     }},
};

// What a chart draws at a moment: its screen image (as a hash of its pixels), its PostScript
// page and what two picks find.
std::string draw_case(const LayerCase& layer, const Moment& at, const fs::path& folder) {
    const int slot = api_create_chart();
    if (slot < 0) return "no chart";
    ChartState* c = chart_at(slot);
    EXPECT_EQ(api_load_settings(slot, "startup.mar"), 0);
    layer.show(c);
    c->site_longitude = -at.east_longitude * kDegToRad;
    c->site_latitude = at.latitude * kDegToRad;
    c->chart_jd = at.jd;

    std::string out;
    QtDeviceContext dc(kWidth, kHeight);
    api_redraw(slot, &dc);
    const QImage& image = dc.image();
    uint64_t sum = 1469598103934665603ull;
    for (int row = 0; row < image.height(); ++row) {
        const auto* p = reinterpret_cast<const uint32_t*>(image.constScanLine(row));
        for (int col = 0; col < image.width(); ++col) sum = (sum ^ (p[col] & 0xFFFFFF)) * 1099511628211ull;
    }
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(sum));
    out += std::string("screen ") + hash + "\n";

    const double points[2][2] = {{kWidth / 2 + 131.0, kHeight / 2 - 77.0}, {kWidth / 2 - 37.0, kHeight / 2 + 15.0}};
    for (const auto& point : points) {
        char text[4096] = {};
        const int found = api_identify_object(slot, point, 0, text, 0);
        out += "pick " + std::to_string(found) + " " + text + "\n";
    }
    EXPECT_EQ(api_write_postscript(slot, "page.ps"), 0);
    std::ifstream page(folder / "page.ps", std::ios::binary);
    std::stringstream text;
    text << page.rdbuf();
    out += "page\n" + text.str();
    api_free_chart(slot);
    return out;
}

// Between the two starts the working folder changes as a user changes it, so that a state kept
// from the files of the run before shows: the configuration asks for a bright limit, the
// start-up settings for another time format, and the texts are a copy of the installed ones
// with each line marked.
void change_the_working_folder(const fs::path& folder) {
    std::ofstream(folder / "porla.dat", std::ios::app) << "BRIGHT_LIMIT=1\n";
    std::ifstream startup_in(folder / "startup.mar", std::ios::binary);
    std::string startup, line;
    while (std::getline(startup_in, line)) startup += (line.rfind("19 ", 0) == 0 ? "19 julian   2 0" : line) + "\n";
    startup_in.close();
    std::ofstream(folder / "startup.mar", std::ios::binary) << startup;
    std::ifstream texts_in(std::string(PORLA_DATA_DIR) + "/text/strings.dat", std::ios::binary);
    std::string texts;
    while (std::getline(texts_in, line)) texts += (line.empty() ? line : line + " ~") + "\n";
    std::ofstream(folder / "strings.dat", std::ios::binary) << texts;
}

// Every case drawn in one run of the engine, which is shut down afterwards.
std::map<std::string, std::string> draw_every_case(const Moment& at, const fs::path& folder) {
    std::map<std::string, std::string> drawn;
    for (const LayerCase& layer : kLayerCases) drawn[layer.name] = draw_case(layer, at, folder);
    api_shutdown();
    return drawn;
}

// The drawings as one file: a line "@@ <case>" before each.
void write_drawings(const fs::path& file, const std::map<std::string, std::string>& drawn) {
    std::ofstream out(file, std::ios::binary);
    for (const auto& [name, text] : drawn) out << "@@ " << name << "\n" << text << "\n@@\n";
}

std::map<std::string, std::string> read_drawings(const fs::path& file) {
    std::map<std::string, std::string> drawn;
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    size_t at = 0;
    while ((at = text.find("@@ ", at)) != std::string::npos) {
        const size_t name_end = text.find('\n', at);
        const size_t end = text.find("\n@@\n", name_end);
        if (name_end == std::string::npos || end == std::string::npos) break;
        drawn[text.substr(at + 3, name_end - at - 3)] = text.substr(name_end + 1, end - name_end - 1);
        at = end + 4;
    }
    return drawn;
}

// The first line where two drawings part, for the message.
std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string p, q;
    for (int line = 1;; ++line) {
        const bool more_x = static_cast<bool>(std::getline(x, p)), more_y = static_cast<bool>(std::getline(y, q));
        if (!more_x && !more_y) return "none";
        if (p != q || more_x != more_y)
            return "line " + std::to_string(line) + ":\n  after the restart: " + p.substr(0, 200) +
                   "\n  fresh process:     " + q.substr(0, 200);
    }
}

class RestartFromNothing : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
        gdi_ensure_gui_application();
        if (!fs::exists(std::string(PORLA_DATA_DIR) + "/hipp/lg_tycho.lmp"))
            ORACLE_MISSING() << "the data kit is not built (make data)";
    }
    void TearDown() override {
        for (int s = 0; s < kChartSlotCount; ++s) api_free_chart(s);
        api_shutdown();
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }

    // Runs this test in a new process over a copy of `saved` and reads what it drew.
    std::map<std::string, std::string> draw_in_a_fresh_process(const fs::path& saved) {
        const fs::path output = folder.string() + ".fresh";
        fs::remove(output);
        setenv(kFreshFolderVar, saved.c_str(), 1);
        setenv(kFreshOutputVar, output.c_str(), 1);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string filter = std::string("--gtest_filter=") +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                                   "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
        pid_t child = 0;
        int status = -1;
        if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0)
            waitpid(child, &status, 0);
        unsetenv(kFreshFolderVar);
        unsetenv(kFreshOutputVar);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process failed";
        auto drawn = read_drawings(output);
        fs::remove(output);
        return drawn;
    }
};

TEST_F(RestartFromNothing, EveryLayerDrawsAfterARestartAsInAFreshProcess) {
    if (const char* saved = std::getenv(kFreshFolderVar)) {
        // The fresh process: the working folder as the restart found it, one start.
        fs::copy(saved, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        write_drawings(std::getenv(kFreshOutputVar), draw_every_case(kSecondStart, folder));
        return;
    }
    draw_every_case(kFirstStart, folder);
    change_the_working_folder(folder);
    const fs::path saved = folder.string() + ".saved";
    fs::remove_all(saved);
    fs::copy(folder, saved, fs::copy_options::recursive);
    const auto restarted = draw_every_case(kSecondStart, folder);
    const auto fresh = draw_in_a_fresh_process(saved);
    fs::remove_all(saved);
    ASSERT_EQ(fresh.size(), std::size(kLayerCases));
    for (const LayerCase& layer : kLayerCases) {
        const std::string& a = restarted.at(layer.name);
        const std::string& b = fresh.at(layer.name);
        EXPECT_GT(a.size(), 1000u) << layer.name << ": no page";
        EXPECT_TRUE(a == b) << layer.name << " differs from the fresh process's at " << first_difference(a, b);
    }
}

} // namespace
