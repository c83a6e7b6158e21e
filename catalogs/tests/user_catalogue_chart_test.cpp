// A user catalogue on a real chart: the shipped start-up settings and data kit, a definition
// in the working folder over a text table of a few objects around Orion's belt, the whole
// redraw rendered to PNG, and an object picked from it. Skipped when the data kit has not been
// built into the installed tree.
#include "catalogs/tdf_definitions.h"
#include "catalogs/tdf_layer.h"
#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_tables.h"
#include "drive/engine_startup.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/recording_dc.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"

#include <gtest/gtest.h>
#include "platform/testing/oracle.h"
#include "engine/testing/installed_chart_fixture.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>
#include <unistd.h>
#include "ephemkit/constants.h"
#include "engine/chart/object_kind.h"

namespace fs = std::filesystem;

namespace {

class UserCatalogueChart : public InstalledChartTest {
  protected:
    UserCatalogueChart() : InstalledChartTest("startup.mar") {}

    void before_start() override {
        gdi_ensure_gui_application();
    }
    void SetUp() override {
        InstalledChartTest::SetUp();
        if (!chart) return;
        read_startup_chart();
        set_chart_size(chart, width, height);
        chart->frame = 0;
    }
    void TearDown() override {
        if (chart) chart->surface->dc = nullptr;
        InstalledChartTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(folder / name, std::ios::binary) << text; }
    int width = 1000, height = 750;
};

TEST_F(UserCatalogueChart, ObjectsOfATextTableAreDrawnAndPicked) {
    // RA h m s, dec d m s, size and second size in arc minutes, position angle, name.
    write("belt.txt", "05 32 00.4 -00 17 30.0 20.0  30 4 Mintaka field\n"
                      "05 36 12.8 -01 12 40.0 15.0 120 7 Alnilam oval\n"
                      "05 40 45.5 -01 56 15.0  0.0   0 1 Alnitak mark\n"
                      "05 35 17.3 -05 23 60.0 60.0   0 2 Great nebula\n"
                      "05 47 45.4 +09 39  0.0  0.0   0 8 Lambda text\n"
                      "05 37 00.0 -03 30  0.0 10.0  60 5 Empty spot\n");
    write("belt.tdf", "title Orion's belt test objects\n"
                      "file belt.txt\n"
                      "ra h 1 2\nra m 4 2\nra s 7 4\nde d 12 3\nde m 16 2\nde s 19 4\n"
                      "sizm 24 4\npa   29 3\nsiz2 33 1\ntext 35 14\n"
                      "type sC00ff00\ntype 7\n"
                      "shown 1\n"
                      "end\n"
                      "title Orion's belt as a line\n"
                      "file belt.txt\n"
                      "ra h 1 2\nra m 4 2\nra s 7 4\nde d 12 3\nde m 16 2\n"
                      "type sC00ffff+1\n"
                      "second_loc 0\n"
                      "nlines 3\n"
                      "shown 1\n"
                      "end\n");
    tdf_list_stale = 1;
    set_zoom_level(chart, 6, 0);
    chart->projection.centre_ra = -84.0 * kDegToRad;
    chart->projection.centre_dec = -2.5 * kDegToRad;

    QtDeviceContext dc(width, height);
    chart->surface->dc = &dc;
    ASSERT_EQ(redraw_chart(chart), 0);
    dc.flush();
    const fs::path out = fs::path(PORLA_BINARY_DIR) / "test-output";
    fs::create_directories(out);
    EXPECT_TRUE(dc.image().save(QString::fromStdString((out / "user_catalogue.png").string())));
    chart->surface->dc = nullptr;
    EXPECT_TRUE(fs::exists(folder / "tdf_list.dat"));
    // A language switch makes the next drawing build the list again: its lines name the
    // language variants of the definitions.
    tdf_list_stale = 0;
    switch_language();
    EXPECT_EQ(tdf_list_stale, 1);

    // An oval away from the stars is picked with its name and its definition file.
    prepare_projection(&chart->projection);
    const double alnilam[2] = {-(5 + 37 / 60.0) * 15 * kDegToRad, -3.5 * kDegToRad};
    int x = 0, y = 0;
    ASSERT_EQ(sky_to_pixel(chart, alnilam, &x, &y), 0);
    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>(x);
    chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
    chart->pick_floor = 0.0;
    chart->pass_mode = Pass::kPick;
    redraw_chart(chart);
    chart->pass_mode = Pass::kDraw;
    EXPECT_EQ(chart->found.kind, kKindUserObject);
    EXPECT_STREQ(chart->found.text, "Empty spot");
    EXPECT_STREQ(chart->found.text + std::strlen(chart->found.text) + 1, "belt.tdf");
}

TEST_F(UserCatalogueChart, ASortedCatalogueAcrossZeroHoursDrawsLikeAnUnsortedOne) {
    // Objects every 0.1 hour and 2 degrees around 0h, as written and in order of RA.
    std::vector<std::string> lines;
    for (int i = 0; i < 240; ++i)
        for (int d = -10; d <= 10; d += 2) {
            char line[64];
            const double ra = i * 0.1;
            std::snprintf(line, sizeof line, "%02d %04.1f %+03d c%d_%d\n", static_cast<int>(ra),
                          (ra - static_cast<int>(ra)) * 60, d, i, d);
            lines.push_back(line);
        }
    std::string sorted, shuffled;
    for (const std::string& l : lines)
        sorted += l;
    for (size_t i = 0; i < lines.size(); ++i)
        shuffled += lines[(i * 7919) % lines.size()];
    write("grid.txt", shuffled);
    write("grid_sorted.txt", sorted);
    const std::string columns = "ra h 1 2\nra m 4 4\nde d 9 3\ntext 13 10\ntype 1\n";
    set_zoom_level(chart, 6, 0);
    chart->projection.centre_ra = -0.5 * kDegToRad; // 0h 02m
    chart->projection.centre_dec = 0.0;
    // Every line of the chart: the other layers draw the same in each redraw.
    auto drawn = [&](const std::string& file, int sort_key, int shown = 1) {
        write("grid.tdf", "file " + file + "\n" + columns + "sort " + std::to_string(sort_key) + "\nshown " +
                              std::to_string(shown) + "\nend\n");
        tdf_list_stale = 1;
        RecordingDc dc;
        dc.w = width;
        dc.h = height;
        chart->surface->dc = &dc;
        redraw_chart(chart);
        chart->surface->dc = nullptr;
        std::vector<std::tuple<int, int, int, int>> v;
        for (const auto& l : dc.lines)
            v.emplace_back(l.x0, l.y0, l.x1, l.y1);
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto reference = drawn("grid.txt", 0);
    ASSERT_GT(reference.size(), drawn("grid.txt", 0, 0).size() + 20);
    EXPECT_EQ(drawn("grid_sorted.txt", 1), reference);
}

TEST_F(UserCatalogueChart, TheInstalledDemoCatalogueIsOfferedAndSearched) {
    if (!fs::exists(std::string(PORLA_DATA_DIR) + "/openngc.tdf")) ORACLE_MISSING() << "no demo catalogue";
    ASSERT_EQ(build_tdf_list("z.nam", "*.tdf", 1, 0), 0);
    std::ifstream in(folder / "z.nam");
    std::string line, demo;
    while (std::getline(in, line))
        if (line.find("openngc.tdf") != std::string::npos) demo = line;
    ASSERT_FALSE(demo.empty());
    if (!demo.empty() && demo.back() == '\r') demo.pop_back();
    double position[2];
    ASSERT_EQ(find_tdf_object(demo.c_str(), "m  31", position), 0);
    // M 31 at 00h 42m 44.35s, +41 16' 08.6".
    EXPECT_NEAR(2 * kPi - position[0], 10.684791666666664 * kDegToRad, 1e-5);
    EXPECT_NEAR(position[1], 41.26905555555555 * kDegToRad, 1e-5);
}

} // namespace

// The label of a large object stands at its outline: the near corner of the label's box
// touches the circle or the ellipse, where it used to stand at the corner of the square
// around the object (a degree away on a 10 degree field, for an object the size of M 31).
TEST_F(UserCatalogueChart, LabelsOfLargeObjectsStandAtTheirOutline) {
    // RA h m s, dec d m s, size and second size in arc minutes, position angle, name.
    write("round.txt", "02 30 00.0 +41 16 09 120.0  120.0   0 Round one\n");
    write("long.txt", "03 10 00.0 +41 16 09 180.0   60.0  35 Long one\n");
    const char* layout = "ra h 1 2\nra m 4 2\nra s 7 4\nde d 12 3\nde m 16 2\nde s 19 2\n"
                         "sizm 22 6\nsiz2 29 6\npa   36 3\ntext 39 10\nshown 1\n";
    write("big.tdf", std::string("title Round\nfile round.txt\n") + layout + "type 0\nend\n" +
                         "title Long\nfile long.txt\n" + layout + "type 7\nend\n");
    tdf_list_stale = 1;
    chart->projection.centre_ra = -(2.83 * 15) * kDegToRad;
    chart->projection.centre_dec = 41.27 * kDegToRad;
    RecordingDc dc;
    dc.w = width;
    dc.h = height;
    // The field that makes the round one about 50 pixels in radius.
    for (int level = 0; level < kZoomLevelCount; ++level) {
        set_zoom_level(chart, level, 0);
        prepare_projection(&chart->projection);
        if (std::fabs(chart->projection.scale) * kDegToRad >= 50) break;
    }
    chart->surface->dc = &dc;
    ASSERT_EQ(redraw_chart(chart), 0);
    // Then the catalogues alone, so that only their outlines and labels are recorded.
    dc.lines.clear();
    dc.calls.clear();
    draw_user_catalogues(chart, "*.tdf");
    place_label(chart->surface, nullptr, 0, 0, -1, 0, 0);
    chart->surface->dc = nullptr;

    struct Object {
        const char* name;
        double ra_hours, size_arcmin;
    } objects[] = {{"Round one", 2.5, 120}, {"Long one", 3 + 10 / 60.0, 180}};
    for (const Object& o : objects) {
        SCOPED_TRACE(o.name);
        const double position[2] = {-o.ra_hours * 15 * kDegToRad, (41 + 16 / 60.0 + 9 / 3600.0) * kDegToRad};
        int x = 0, y = 0;
        ASSERT_EQ(sky_to_pixel(chart, position, &x, &y), 0);
        const double reach = o.size_arcmin / 120 * kDegToRad * std::fabs(chart->projection.scale);
        // The label's box: left and top from the text's anchor, the recording's 12-pixel rows.
        int left = -1, top = -1, text_width = 0;
        for (const std::string& call : dc.calls) {
            const std::string tail = std::string(" ") + o.name;
            if (call.rfind("text ", 0) == 0 && call.size() > tail.size() &&
                call.compare(call.size() - tail.size(), tail.size(), tail) == 0) {
                std::sscanf(call.c_str(), "text %d %d", &left, &top);
                text_width = 6 * static_cast<int>(std::strlen(o.name));
            }
        }
        ASSERT_GE(left, 0) << "no label";
        const int bottom = top + 12, right = left + text_width;
        // The outline: the lines drawn within the object's reach of its centre; the round
        // one's circle is dashed, so its distance is taken from the circle itself.
        auto box_distance = [&](double px, double py) {
            const double dx = std::max({left - px, 0.0, px - right}), dy = std::max({top - py, 0.0, py - bottom});
            return std::hypot(dx, dy);
        };
        const bool round = o.size_arcmin == 120;
        double nearest = 1e9;
        if (round) {
            const double cx = std::clamp<double>(x, left, right), cy = std::clamp<double>(y, top, bottom);
            nearest = std::fabs(std::hypot(cx - x, cy - y) - reach);
        }
        int inside = 0;
        for (const RecordingDc::Line& l : dc.lines) {
            if (std::hypot(l.x0 - x, l.y0 - y) > reach + 2 || std::hypot(l.x1 - x, l.y1 - y) > reach + 2) continue;
            for (int k = 0; k <= 4; ++k) {
                const double px = l.x0 + (l.x1 - l.x0) * k / 4.0, py = l.y0 + (l.y1 - l.y0) * k / 4.0;
                if (!round) nearest = std::min(nearest, box_distance(px, py));
                inside += px > left + 1 && px < right - 1 && py > top + 1 && py < bottom - 1;
            }
        }
        EXPECT_LT(nearest, 6) << "the label is " << nearest << " pixels from the outline (reach " << reach
                              << "; centre " << x << "," << y << ", box " << left << "," << top << " to " << right
                              << "," << bottom << ")";
        EXPECT_EQ(inside, 0) << "the label covers the outline";
    }
}
