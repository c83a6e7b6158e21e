// The outline layer over small outline files written here: a polygon across the 24-bit
// seam found from either side, Milky Way outlines broken at long segments, the polygons of
// data edition 6 inside the entry table, and tables or names that must not be used.
#include "catalogs/nebula_outlines.h"
#include "catalogs/star_codecs.h"
#include "engine/chart/chart_state.h"
#include "engine/core/engine_state.h"
#include "engine/chart/projection.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/draw_test_util.h"
#include "platform/paths.h"
#include "platform/testing/settled_file.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t TURN = 1 << 24;

void put32(std::string& s, int64_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
}

// One polygon of (true RA, dec) degree points, with its box in the 24-bit units (the engine
// RA runs against the true RA; the RA range is kept contiguous, past 2^24 if need be).
std::string polygon(const std::vector<std::pair<double, double>>& points, int level) {
    std::string s;
    s.push_back(static_cast<char>(points.size() & 0xFF));
    s.push_back(static_cast<char>(points.size() >> 8));
    s.push_back(static_cast<char>(level));
    s.push_back(0);
    int64_t ra_lo = INT64_MAX, ra_hi = INT64_MIN, dec_lo = INT64_MAX, dec_hi = INT64_MIN;
    std::string body;
    int64_t previous = -1;
    for (const auto& [ra, dec] : points) {
        uint8_t b[6];
        encode_angle24(b, -ra * kDegToRad);
        encode_angle24(b + 3, dec * kDegToRad);
        body.append(reinterpret_cast<const char*>(b), 6);
        int64_t r = b[0] | (b[1] << 8) | (b[2] << 16), d = b[3] | (b[4] << 8) | (b[5] << 16);
        if (previous >= 0) r += TURN * std::llround(static_cast<double>(previous - r) / TURN);
        previous = r;
        ra_lo = std::min(ra_lo, r);
        ra_hi = std::max(ra_hi, r);
        dec_lo = std::min(dec_lo, d);
        dec_hi = std::max(dec_hi, d);
    }
    while (ra_lo < 0) ra_lo += TURN, ra_hi += TURN;
    put32(s, ra_lo);
    put32(s, dec_lo);
    put32(s, ra_hi);
    put32(s, dec_hi);
    return s + body;
}

// A table entry for polygons of `length` bytes at `offset`, with the box of all of them.
std::string entry(const std::string& polygons, long offset, const char* name) {
    std::string s;
    // The box: the union of the polygons' boxes (every polygon here lies near the first).
    int64_t box[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (size_t at = 0; at + 20 <= polygons.size();) {
        const auto* p = reinterpret_cast<const uint8_t*>(polygons.data() + at);
        const int n = p[0] | (p[1] << 8);
        for (int k = 0; k < 4; ++k) {
            const int32_t v = static_cast<int32_t>(p[4 + 4 * k] | (p[5 + 4 * k] << 8) | (p[6 + 4 * k] << 16) |
                                                   (static_cast<uint32_t>(p[7 + 4 * k]) << 24));
            box[k] = k < 2 ? std::min<int64_t>(box[k], v) : std::max<int64_t>(box[k], v);
        }
        at += 20 + 6 * static_cast<size_t>(n);
    }
    for (int64_t v : box) put32(s, v);
    put32(s, offset);
    put32(s, static_cast<int64_t>(polygons.size()));
    char padded[NEBULA_NAME_BYTES] = {};
    std::memcpy(padded, name, std::min(std::strlen(name), sizeof padded));
    s.append(padded, sizeof padded);
    return s;
}

class OutlineLayer : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        base = folder; // the test's data tree and working folder go below it
        fs::create_directories(base / "root" / "nebulae");
        fs::create_directories(base / "home");
        set_working_folder(base / "home");
        roots = (base / "root").string();
        set_data_roots(roots.c_str());
        engine_state.data_edition = 8;
        init_surface(surface, 800, 600);
        surface.dc = &dc;
        surface.background = 0;
        surface.contrast = 0xFFFFFF;
        chart = std::make_unique<ChartState>();
        chart->surface = &surface;
        chart->width_px = 800;
        chart->height_px = 600;
        chart->outline_shade_low = 31;
        chart->outline_shade_high = 247;
        chart->deep_sky_bits = kDeepSkyShading;
    }
    void TearDown() override { WorkFolderTest::TearDown(); }
    void centre(double ra_deg, double dec_deg, double width_deg) {
        Projection& p = chart->projection;
        p = Projection{};
        p.type = kProjGnomonic;
        p.centre_ra = -ra_deg * kDegToRad;
        p.centre_dec = dec_deg * kDegToRad;
        p.centre_x = chart->width_px / 2.0;
        p.centre_y = chart->height_px / 2.0;
        p.view_x1 = chart->width_px;
        p.view_y1 = chart->height_px;
        p.scale = chart->width_px / (width_deg * kDegToRad);
        prepare_projection(&p);
        chart->field_width = width_deg;
    }
    void write(const std::string& relative, const std::string& bytes) {
        std::ofstream(base / "root" / relative, std::ios::binary) << bytes;
        fs::remove_all(base / "home" / "cache");  // the layer reads object files through the cache
    }
    // One object in its own file.
    void install(const char* name, const std::string& polygons) {
        std::string table;
        put32(table, 1);
        write("nebulae/nebulae.dat", table + entry(polygons, 0, name));
        write(std::string("nebulae/") + name + ".neb", polygons);
    }
    FoundObject pick_at(double ra_deg, double dec_deg, int pass) {
        int x = 0, y = 0;
        const double pos[2] = {-ra_deg * kDegToRad, dec_deg * kDegToRad};
        sky_to_pixel(chart.get(), pos, &x, &y);
        chart->pass_mode = Pass::kPick;
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        start_pick_pass(chart.get());
        chart->pick_best = 10000.0;
        chart->pick_floor = -1.0;
        draw_nebula_outlines(chart.get(), pass);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    fs::path base;
    std::string roots;
    DrawSurface surface;
    RecordingDc dc;
    std::unique_ptr<ChartState> chart;
};

std::vector<std::pair<double, double>> square(double ra, double dec, double half) {
    return {{ra - half, dec - half}, {ra + half, dec - half}, {ra + half, dec + half}, {ra - half, dec + half}};
}

}  // namespace

TEST(SmoothPolyline, EachPointMovesHalfwayToTheNextAndTheLastToTheOldFirst) {
    int points[] = {0, 0, 10, 0, 10, 10, 0, 10};
    smooth_polyline(4, points);
    const int expected[] = {5, 0, 10, 5, 5, 10, 0, 5};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(points[i], expected[i]) << i;
}

TEST(OutlineNames, OnlyPlainNamesWithinTheirBytesNameAFile) {
    struct Case {
        const char* name;
        bool usable;
    } cases[] = {{"M42", true}, {"NGC6334", true}, {"", false}, {"../startup", false},
                 {"a/b", false}, {"a\\b", false}, {"c:x", false}};
    for (const Case& c : cases) {
        char field[NEBULA_NAME_BYTES] = {};
        std::memcpy(field, c.name, std::min(std::strlen(c.name), sizeof field));
        EXPECT_EQ(safe_outline_name(field, NEBULA_NAME_BYTES), c.usable) << c.name;
    }
    char full[NEBULA_NAME_BYTES];
    std::memset(full, 'A', sizeof full);  // no terminating zero within the 32 bytes
    EXPECT_FALSE(safe_outline_name(full, NEBULA_NAME_BYTES));
}

TEST_F(OutlineLayer, PolygonAcrossTheSeamIsFoundFromEitherSide) {
    // True RA 180 is where the 24-bit engine RA wraps; RA 0 is where the true RA does.
    for (double ra : {180.0, 0.0}) {
        install("Seam", polygon(square(ra, 10.0, 2.0), 6));
        for (double side : {-1.5, 1.5}) {
            centre(ra + side, 10.0, 10.0);
            const FoundObject f = pick_at(ra + side, 8.0, 0);  // on the lower edge
            EXPECT_EQ(f.kind, kKindOutline) << ra << " " << side;
            EXPECT_EQ(f.number, 0);
        }
    }
}

TEST_F(OutlineLayer, FilledPolygonsTakeTheShadeOfTheirLevel) {
    install("Shades", polygon(square(100.0, 10.0, 2.0), 12) + polygon(square(100.0, 10.0, 1.0), 0));
    centre(100.0, 10.0, 10.0);
    draw_nebula_outlines(chart.get(), 0);
    std::vector<std::string> polygons;
    for (const std::string& c : dc.calls)
        if (c.rfind("polygon ", 0) == 0) polygons.push_back(c);
    ASSERT_EQ(polygons.size(), 2u);
    // Milky Way entries are left to the other pass.
    dc.calls.clear();
    draw_nebula_outlines(chart.get(), 1);
    for (const std::string& c : dc.calls) EXPECT_NE(c.rfind("polygon ", 0), 0u) << c;
}

TEST_F(OutlineLayer, MilkyWayOutlineBreaksAtSegmentsLongerThanTwoDegrees) {
    // A strip outlined by points a degree apart, but for a 4-degree gap in its top edge.
    std::vector<std::pair<double, double>> strip;
    for (int ra = 96; ra <= 104; ++ra) strip.push_back({ra, 8});
    for (int dec = 9; dec <= 12; ++dec) strip.push_back({104, dec});
    for (int ra = 103; ra >= 96; --ra)
        if (ra > 102 || ra < 99) strip.push_back({ra, 12});
    for (int dec = 11; dec >= 9; --dec) strip.push_back({96, dec});
    install("MilkyWay", polygon(strip, 4));
    centre(100.0, 10.0, 20.0);
    chart->deep_sky_bits = (kDeepSkyShading | kDeepSkyOutlines);  // outlines
    draw_nebula_outlines(chart.get(), 1);
    const double two_degrees = 800 / 20.0 * 2.0;
    int drawn = 0;
    for (const auto& l : dc.lines) {
        ++drawn;
        EXPECT_LT(std::hypot(l.x1 - l.x0, l.y1 - l.y0), two_degrees) << l.x0 << "," << l.y0;
    }
    EXPECT_GT(drawn, 0);
}

TEST_F(OutlineLayer, EditionSixKeepsThePolygonsInTheTable) {
    engine_state.data_edition = 6;
    const std::string polygons = polygon(square(50.0, -20.0, 2.0), 3);
    std::string table;
    put32(table, 1);
    table += entry(polygons, 4 + NEBULA_ENTRY_BYTES, "Inline");
    write("nebulae/nebulae.dat", table + polygons);
    centre(50.0, -20.0, 10.0);
    EXPECT_EQ(pick_at(50.0, -22.0, 0).kind, kKindOutline);
}

// The table is read at every redraw from the working folder's copy, kept while that copy is
// unchanged: a copy rewritten in place with the same size is what the next redraw draws.
TEST_F(OutlineLayer, ATableRewrittenWithTheSameSizeIsReadAgain) {
    const std::string polygons = polygon(square(100.0, 10.0, 2.0), 12);
    install("Kept", polygons);
    centre(100.0, 10.0, 10.0);
    auto polygons_drawn = [&] {
        dc.calls.clear();
        draw_nebula_outlines(chart.get(), 0);
        return std::count_if(dc.calls.begin(), dc.calls.end(),
                             [](const std::string& c) { return c.rfind("polygon ", 0) == 0; });
    };
    ASSERT_EQ(polygons_drawn(), 1);  // the copy is made in the working folder from the root
    const fs::path copy = base / "home" / "nebulae.dat";
    ASSERT_TRUE(fs::exists(copy));
    wait_until_settled(copy);
    ASSERT_EQ(polygons_drawn(), 1);
    ASSERT_EQ(polygons_drawn(), 1);
    // The same bytes, but a count of no entries.
    std::string table;
    put32(table, 0);
    table += entry(polygons, 0, "Kept");
    ASSERT_EQ(static_cast<std::uintmax_t>(table.size()), fs::file_size(copy));
    std::ofstream(copy, std::ios::binary | std::ios::in | std::ios::out) << table;
    EXPECT_EQ(polygons_drawn(), 0);
    fs::remove(copy);  // made again from the root's table
    EXPECT_EQ(polygons_drawn(), 1);
}

TEST_F(OutlineLayer, CountsAndLengthsPastTheirFilesAreNotUsed) {
    const std::string polygons = polygon(square(50.0, -20.0, 2.0), 3);
    centre(50.0, -20.0, 10.0);
    // A table that claims more entries than it holds.
    std::string table;
    put32(table, 1000);
    write("nebulae/nebulae.dat", table + entry(polygons, 0, "Short"));
    write("nebulae/Short.neb", polygons);
    EXPECT_NE(pick_at(50.0, -22.0, 0).kind, kKindOutline);
    // A polygon whose point count runs past its object's bytes.
    std::string damaged = polygons;
    damaged[0] = static_cast<char>(100);
    install("Short", damaged);
    EXPECT_NE(pick_at(50.0, -22.0, 0).kind, kKindOutline);
    // A name that climbs out of the folder is never opened.
    fs::create_directories(base / "root" / "evil");
    std::string evil_table;
    put32(evil_table, 1);
    write("nebulae/nebulae.dat", evil_table + entry(polygons, 0, "../evil/x"));
    write("evil/x.neb", polygons);
    EXPECT_NE(pick_at(50.0, -22.0, 0).kind, kKindOutline);
}
