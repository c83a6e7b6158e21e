// The Earth map's coastline and world-outline files: the data kit's files read back at known
// shores, truncated and inconsistent files refused, and the drawing of a small coastline file
// at the pixels of its source points for several projections and zooms.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogs/sky_tiling.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "layers/geography.h"
#include "engine/chart/projection.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/zoom.h"
#include "ephemkit/constants.h"

namespace {

void put16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::vector<int16_t> unit_vector(double lon_deg, double lat_deg) {
    const double a = lon_deg * kDegToRad, b = lat_deg * kDegToRad;
    return {static_cast<int16_t>(std::lround(std::cos(b) * std::cos(a) * 32767)),
            static_cast<int16_t>(std::lround(std::cos(b) * std::sin(a) * 32767)),
            static_cast<int16_t>(std::lround(std::sin(b) * 32767))};
}

// The RA unit box of the Earth map around (east longitude, latitude) in degrees.
void box_around(double lon, double lat, double half, int lo[2], int hi[2]) {
    const double west = std::fmod(720.0 - lon, 360.0);
    lo[0] = static_cast<int>((west - half) * 1e5);
    hi[0] = static_cast<int>((west + half) * 1e5);
    lo[1] = static_cast<int>((lat - half) * 1e5);
    hi[1] = static_cast<int>((lat + half) * 1e5);
}

// A coastline file laid out by hand: a header of 1813 int32 offsets, one per slot; a slot's
// records run up to the next slot's offset and the last slot's up to the end of the file.
// Every slot is empty except those given: slot -> records of (kind, points as east
// longitude and latitude in degrees).
constexpr int kHeaderOffsets = 1813;
struct FixtureRecord {
    int slot;
    int kind;
    std::vector<std::pair<double, double>> points;
};
std::string coast_file(const std::vector<FixtureRecord>& records) {
    std::vector<std::string> bodies(kHeaderOffsets);
    for (const FixtureRecord& r : records) {
        std::string& b = bodies[r.slot];
        put16(b, static_cast<int>(r.points.size()));
        b.push_back(static_cast<char>(r.kind));
        for (auto [lon, lat] : r.points)
            for (int16_t c : unit_vector(lon, lat))
                put16(b, c);
    }
    std::string out;
    int32_t at = 4 * kHeaderOffsets;
    for (int i = 0; i < kHeaderOffsets; ++i) {
        put32(out, at);
        at += static_cast<int32_t>(bodies[i].size());
    }
    for (const std::string& b : bodies)
        out += b;
    return out;
}

// The slot of the tile holding a point at a detail level.
int slot_of(double lon, double lat, int detail) {
    int lo[2], hi[2];
    box_around(lon, lat, 0.0001, lo, hi);
    int32_t tiles[1700];
    const int n = equal_area_tiles({lo[0], lo[1]}, {hi[0], hi[1]}, detail, tiles, nullptr);
    return n >= 1 ? coast_level_base(detail) + tiles[0] : -1;
}

struct Nearest {
    double lon, lat;
    double best = 1e9;
    int kind = -1;
};

int nearest_point(void* context, const CoastRecord& r) {
    Nearest& n = *static_cast<Nearest*>(context);
    for (int i = 0; i < r.count; ++i) {
        const double x = r.points[3 * i], y = r.points[3 * i + 1], z = r.points[3 * i + 2];
        const double lon = std::atan2(y, x) / kDegToRad, lat = std::atan2(z, std::hypot(x, y)) / kDegToRad;
        double dlon = std::remainder(lon - n.lon, 360.0) * std::cos(n.lat * kDegToRad);
        const double d = std::hypot(dlon, lat - n.lat);
        if (d < n.best) {
            n.best = d;
            n.kind = r.kind;
        }
    }
    return 0;
}

// Distance in degrees from a place to the nearest shoreline point of the installed file at
// a detail level.
double shore_distance(double lon, double lat, int detail, int* kind = nullptr) {
    FILE* f = std::fopen((std::string(PORLA_DATA_DIR) + "/geo/geo.dat").c_str(), "rb");
    if (!f) return -1;
    CoastHeader header;
    EXPECT_EQ(read_coast_header(f, &header), 0);
    int lo[2], hi[2];
    box_around(lon, lat, 1.0, lo, hi);
    std::vector<int32_t> tiles(static_cast<size_t>(equal_area_tile_total(detail)));
    const int count =
        equal_area_tiles({lo[0], lo[1]}, {hi[0], hi[1]}, detail, tiles.data(), nullptr);
    Nearest n{lon, lat};
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(
            read_coast_tile(f, header, coast_level_base(detail) + tiles[i], nearest_point, &n), 0);
    std::fclose(f);
    if (kind) *kind = n.kind;
    return n.best;
}

bool installed_geo() {
    return std::filesystem::exists(std::string(PORLA_DATA_DIR) + "/geo/geo.dat");
}

} // namespace

TEST(GeographyData, ShoresOfKnownPlacesAtEveryDetailLevel) {
    if (!installed_geo()) ORACLE_MISSING() << "the data kit is not built (make data)";
    // Points on the shore (east longitude, latitude) and the distance the coarsest data keeps.
    struct Shore {
        const char* name;
        double lon, lat;
    };
    const Shore shores[] = {
        {"Tarifa, north shore of the Strait of Gibraltar", -5.606, 36.006},
        {"Cape Spartel, south shore of the Strait", -5.925, 35.791},
        {"Cape of Good Hope", 18.474, -34.357},
        {"Cape Horn", -67.27, -55.98},
    };
    for (const Shore& s : shores) {
        int kind = -1;
        EXPECT_LT(shore_distance(s.lon, s.lat, 36, &kind), 0.05) << s.name;
        EXPECT_EQ(kind, 0) << s.name;
        EXPECT_LT(shore_distance(s.lon, s.lat, 10), 0.15) << s.name;
        EXPECT_LT(shore_distance(s.lon, s.lat, 5), 0.6) << s.name;
    }
    // Inland and mid-ocean places are far from every shoreline.
    EXPECT_GT(shore_distance(2.35, 48.85, 36), 0.3); // Paris: only borders and rivers far
    EXPECT_GT(shore_distance(-30.0, 30.0, 36), 0.9); // the open Atlantic
}

TEST(GeographyData, WorldOutlineCoversTheWholeMap) {
    if (!installed_geo()) ORACLE_MISSING() << "the data kit is not built (make data)";
    FILE* f = std::fopen((std::string(PORLA_DATA_DIR) + "/geo/world.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    struct Span {
        int records = 0;
        int min_x = 99999, max_x = -99999, min_y = 99999, max_y = -99999;
    } span;
    ASSERT_EQ(read_world_outline(
                  f,
                  [](void* c, const WorldRecord& r) {
                      Span& s = *static_cast<Span*>(c);
                      ++s.records;
                      for (int i = 0; i < r.count; ++i) {
                          s.min_x = std::min(s.min_x, int(r.points[2 * i]));
                          s.max_x = std::max(s.max_x, int(r.points[2 * i]));
                          s.min_y = std::min(s.min_y, int(r.points[2 * i + 1]));
                          s.max_y = std::max(s.max_y, int(r.points[2 * i + 1]));
                      }
                      return 0;
                  },
                  &span),
              0);
    std::fclose(f);
    EXPECT_GT(span.records, 100);
    EXPECT_LT(span.min_x, -32000);            // from 180 W ...
    EXPECT_GT(span.max_x, 32000);             // ... to 180 E
    EXPECT_GT(span.max_y, 83 * 65536 / 216);  // northern Greenland
    EXPECT_LT(span.min_y, -70 * 65536 / 216); // Antarctica
}

class GeographyFiles : public WorkFolderTest {
  protected:
    int read_all(const std::string& content, int slot) {
        write_file("geo.dat", content);
        FILE* f = std::fopen((folder / "geo.dat").c_str(), "rb");
        CoastHeader header;
        int r = read_coast_header(f, &header);
        if (r == 0)
            r = read_coast_tile(
                f, header, slot, [](void*, const CoastRecord&) { return 0; }, nullptr);
        std::fclose(f);
        return r;
    }
};

TEST_F(GeographyFiles, TruncatedOrInconsistentFilesAreRefused) {
    const std::string good = coast_file({{100, 0, {{10, 45}, {11, 45}, {11, 46}}}});
    EXPECT_EQ(read_all(good, 100), 0);
    // Cut inside the header, inside the record, and an offset past the file's end.
    EXPECT_EQ(read_all(good.substr(0, 100), 100), -1);
    EXPECT_EQ(read_all(good.substr(0, good.size() - 4), 100), -1);
    std::string past = good;
    past[4 * 1812] = '\x7f';
    past[4 * 1812 + 3] = '\x7f';
    EXPECT_EQ(read_all(past, 100), -1);
    // Offsets that go back, and a record whose count runs past its tile.
    std::string back = good;
    back[4 * 50] = 0;
    back[4 * 50 + 1] = 0;
    EXPECT_EQ(read_all(back, 100), -1);
    std::string long_count = good;
    long_count[4 * kHeaderOffsets] = '\x40';
    EXPECT_EQ(read_all(long_count, 100), -1);
    std::string negative = good;
    negative[4 * kHeaderOffsets + 1] = '\x80';
    EXPECT_EQ(read_all(negative, 100), -1);
    // Slots outside the header.
    EXPECT_EQ(read_all(good, -1), -1);
    EXPECT_EQ(read_all(good, kHeaderOffsets), -1);
    EXPECT_EQ(read_all(std::string(), 0), -1);
}

TEST_F(GeographyFiles, TruncatedWorldOutlineStopsWithFailure) {
    std::string w;
    put16(w, 2);
    put16(w, 0x100);
    put16(w, 1), put16(w, 2), put16(w, 3), put16(w, 4);
    put16(w, 30000); // a second record claiming far more points than the file holds
    put16(w, 0);
    write_file("world.bin", w);
    FILE* f = std::fopen((folder / "world.bin").c_str(), "rb");
    int records = 0;
    EXPECT_EQ(read_world_outline(
                  f,
                  [](void* c, const WorldRecord&) {
                      ++*static_cast<int*>(c);
                      return 0;
                  },
                  &records),
              -1);
    std::fclose(f);
    EXPECT_EQ(records, 1);
}

// An Earth-map chart of the engine drawing on a recording device.
class EarthMapDrawing : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    int slot = -1;
    RecordingDc dc;

    void SetUp() override {
        WorkFolderTest::SetUp();
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        dc.w = 800;
        dc.h = 600;
        chart->surface->dc = &dc;
        chart->earth_map = 1;
        chart->pass_mode = Pass::kDraw;
        // Places only in a width window no chart here reaches.
        chart->layer_width_windows[4] = 1e9;
        chart->layer_width_windows[5] = 1e9;
    }
    void TearDown() override {
        if (chart) chart->surface->dc = nullptr;
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        WorkFolderTest::TearDown();
    }
    void look_at(int type, double lon, double lat, double zoom) {
        set_zoom_level(chart, zoom, 0);
        chart->projection.type = type;
        chart->projection.centre_ra = lon * kDegToRad; // east longitude on the Earth map
        chart->projection.centre_dec = lat * kDegToRad;
        chart->projection.linear_scale = 0;
        prepare_projection(&chart->projection);
    }
    void pixel_of(double lon, double lat, int* x, int* y) {
        const double pos[2] = {lon * kDegToRad, lat * kDegToRad};
        sky_to_pixel(chart, pos, x, y);
    }
};

TEST_F(EarthMapDrawing, CoastlineLandsOnThePixelsOfItsSourcePoints) {
    const std::vector<std::pair<double, double>> line = {{10.0, 45.0}, {10.4, 45.1}, {10.6, 45.5}};
    write_file("geo/geo.dat", coast_file({{slot_of(10.3, 45.2, 36), 2, line},
                                          {slot_of(10.3, 45.2, 10), 2, line},
                                          {slot_of(10.3, 45.2, 5), 2, line}}));
    struct Case {
        int type;
        double zoom;
        int detail;
    };
    for (Case c : {Case{1, 8, 36}, Case{2, 8, 36}, Case{3, 9, 36}, Case{4, 6, 10}, Case{7, 8, 36},
                   Case{8, 4, 10}, Case{2, 2, 5}}) {
        look_at(c.type, 10.3, 45.2, c.zoom);
        dc.lines.clear();
        int lo[2], hi[2];
        box_around(10.3, 45.2, 3.0, lo, hi);
        ASSERT_EQ(draw_geography(chart, lo, hi, c.detail), 0);
        ASSERT_EQ(dc.lines.size(), 2u) << "type " << c.type;
        for (int i = 0; i < 2; ++i) {
            int x0, y0, x1, y1;
            pixel_of(line[i].first, line[i].second, &x0, &y0);
            pixel_of(line[i + 1].first, line[i + 1].second, &x1, &y1);
            // int16 unit vectors hold positions to about 1/32767 radian.
            const double tolerance = 1.5 + std::abs(chart->projection.scale) / 32767.0 * 1.5;
            EXPECT_NEAR(dc.lines[i].x0, x0, tolerance) << c.type << " segment " << i;
            EXPECT_NEAR(dc.lines[i].y0, y0, tolerance) << c.type << " segment " << i;
            EXPECT_NEAR(dc.lines[i].x1, x1, tolerance) << c.type << " segment " << i;
            EXPECT_NEAR(dc.lines[i].y1, y1, tolerance) << c.type << " segment " << i;
        }
    }
    // Kind 2 (a national border) draws with palette pen 1.
    look_at(1, 10.3, 45.2, 8);
    dc.lines.clear();
    int lo[2], hi[2];
    box_around(10.3, 45.2, 3.0, lo, hi);
    draw_geography(chart, lo, hi, 36);
    ASSERT_FALSE(dc.lines.empty());
    set_palette_pen(chart->surface, 1);
    EXPECT_EQ(dc.lines[0].pen.rgb, dc.pen.rgb);
}

TEST_F(EarthMapDrawing, PointsBeyondTheHidingLimitOfAnAzimuthalMapAreMoves) {
    // Polylines along the equator, centred on (0, 0): each case lists the segments drawn as
    // (from, to) east longitudes; a segment that starts at a hidden point starts at the
    // hiding limit on its bearing (orthographic 90, gnomonic 79.45, stereographic 129.3).
    struct Case {
        int type;
        double scale; // pixels per radian, small enough for the gnomonic limit to be in view
        std::vector<double> points;
        std::vector<std::pair<double, double>> segments;
    };
    const double gnomonic_limit = std::acos(3000.0 / 16384) / kDegToRad;
    const double stereo_limit = std::acos(-10384.0 / 16384) / kDegToRad;
    const Case cases[] = {
        {2, 0, {0, 60, 120, 179, -120, -60, -1}, {{0, 60}, {-90, -60}, {-60, -1}}},
        // Gnomonic: 82 and 86 degrees out are hidden, not drawn clamped at the chart's edge.
        {3, 50, {0, 40, 75, 82, 86}, {{0, 40}, {40, 75}}},
        {3, 50, {86, 75, 40}, {{gnomonic_limit, 75}, {75, 40}}},
        {4, 50, {0, 100, 125, 135, 170}, {{0, 100}, {100, 125}}},
        {4, 50, {-135, -125}, {{-stereo_limit, -125}}},
        // The azimuthal equidistant map hides nothing short of the antipode.
        {5, 0, {0, 100, 150}, {{0, 100}, {100, 150}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<double, double>> line;
        for (double lon : c.points) line.push_back({lon, 0.0});
        write_file("geo/geo.dat", coast_file({{slot_of(0, 0, 5), 0, line}}));
        look_at(c.type, 0.0, 0.0, 0);
        if (c.scale > 0) {
            chart->projection.scale = c.scale;
            prepare_projection(&chart->projection);
        }
        dc.lines.clear();
        const int lo[2] = {0, -100000}, hi[2] = {36000000, 100000};
        ASSERT_EQ(draw_geography(chart, lo, hi, 5), 0);
        ASSERT_EQ(dc.lines.size(), c.segments.size()) << "type " << c.type;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            int x0, y0, x1, y1;
            pixel_of(c.segments[i].first, 0, &x0, &y0);
            pixel_of(c.segments[i].second, 0, &x1, &y1);
            EXPECT_NEAR(dc.lines[i].x0, x0, 2) << "type " << c.type << " segment " << i;
            EXPECT_NEAR(dc.lines[i].x1, x1, 2) << "type " << c.type << " segment " << i;
            EXPECT_NEAR(dc.lines[i].y0, y0, 2) << "type " << c.type << " segment " << i;
        }
    }
}

TEST_F(EarthMapDrawing, LastSlotRunsToTheEndOfTheFile) {
    // Tile 1652 of the 36-band tiling is the last slot of the header.
    const int s = slot_of(180.0, 88.0, 36);
    ASSERT_EQ(s, kHeaderOffsets - 1);
    write_file("geo/geo.dat", coast_file({{s, 0, {{170, 88}, {180, 88.5}, {190, 88}}}}));
    look_at(2, 180.0, 88.0, 6);
    int lo[2], hi[2];
    box_around(180.0, 88.0, 0.5, lo, hi);
    ASSERT_EQ(draw_geography(chart, lo, hi, 36), 0);
    EXPECT_EQ(dc.lines.size(), 2u);
}

TEST_F(EarthMapDrawing, SuppressedPolylinesAreOnlyMoves) {
    // Slot 28 (tile 28 of five bands) suppresses the records at byte offsets 16863, 16935,
    // 16968 and 17049 of its range. A first record of 2810 points (3 + 6 x 2810 = 16863
    // bytes) puts the second one at 16863; in slot 27 the same layout draws.
    const int s28 = slot_of(20.0, 40.0, 5), s27 = slot_of(60.0, 40.0, 5);
    ASSERT_EQ(s28, 28);
    ASSERT_EQ(s27, 27);
    for (int slot : {28, 27}) {
        const double lon = slot == 28 ? 20.0 : 60.0;
        const std::vector<std::pair<double, double>> filler(2810, {lon, 40.0});
        const std::vector<std::pair<double, double>> line = {{lon, 40}, {lon + 1, 41}, {lon + 2, 40}};
        write_file("geo/geo.dat", coast_file({{slot, 0, filler}, {slot, 0, line}}));
        look_at(1, lon, 40.0, 6);
        dc.lines.clear();
        int lo[2], hi[2];
        box_around(lon, 40.0, 3.0, lo, hi);
        ASSERT_EQ(draw_geography(chart, lo, hi, 5), 0);
        int drawn = 0;
        for (const RecordingDc::Line& l : dc.lines)
            if (l.x0 != l.x1 || l.y0 != l.y1) ++drawn;
        EXPECT_EQ(drawn, slot == 28 ? 0 : 2) << "slot " << slot;
    }
}

TEST_F(EarthMapDrawing, MissingFileOrUnknownDetailDrawsNothing) {
    look_at(1, 10, 45, 8);
    int lo[2], hi[2];
    box_around(10, 45, 3, lo, hi);
    EXPECT_EQ(draw_geography(chart, lo, hi, 36), -1);
    write_file("geo/geo.dat", "junk");
    EXPECT_EQ(draw_geography(chart, lo, hi, 36), -1);
    write_file("geo/geo.dat", coast_file({}));
    EXPECT_EQ(draw_geography(chart, lo, hi, 7), -1);
    EXPECT_EQ(draw_geography(chart, lo, hi, 36), 0);
    EXPECT_TRUE(dc.lines.empty());
}

TEST_F(EarthMapDrawing, PickFindsTheCoastSegmentUnderTheCursor) {
    const std::vector<std::pair<double, double>> line = {{10.0, 45.0}, {10.6, 45.5}};
    const int s = slot_of(10.3, 45.2, 36);
    write_file("geo/geo.dat", coast_file({{s, 1, line}}));
    set_config("PICK_GEO", "1");
    look_at(1, 10.3, 45.2, 8);
    int x0, y0, x1, y1;
    pixel_of(10.0, 45.0, &x0, &y0);
    pixel_of(10.6, 45.5, &x1, &y1);
    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>((x0 + x1) / 2);
    chart->found.cursor_y = static_cast<int16_t>(chart->height_px - (y0 + y1) / 2);
    chart->pick_floor = 0.0;
    chart->pass_mode = Pass::kPick;
    start_pick_pass(chart);
    int lo[2], hi[2];
    box_around(10.3, 45.2, 3.0, lo, hi);
    draw_geography(chart, lo, hi, 36);
    chart->pass_mode = Pass::kDraw;
    EXPECT_EQ(chart->found.kind, 10017);
    EXPECT_EQ(chart->found.extra[0], s);
    EXPECT_EQ(chart->found.ids[0], 0);
    EXPECT_EQ(chart->found.sub_kind, 1);
    EXPECT_NEAR(chart->found.found_x, (x0 + x1) / 2, 3);
}

TEST_F(EarthMapDrawing, WorldOutlineUsesTheFullHeightOfAWideChart) {
    std::string w;
    put16(w, 2);
    put16(w, 0x200); // a border: palette pen 2
    put16(w, 0), put16(w, 0), put16(w, 16384), put16(w, 8192);
    write_file("geo/world.bin", w);
    set_chart_size(chart, 800, 400); // twice as wide as high
    dc.w = 800;
    dc.h = 400;
    chart->surface->width = 800;
    chart->surface->height = 400;
    chart->projection.linear_scale = 0.01;
    const int lo[2] = {0, -9000000}, hi[2] = {36000000, 9000000};
    ASSERT_EQ(draw_geography(chart, lo, hi, 5), 0);
    ASSERT_EQ(dc.lines.size(), 1u);
    // H = 400, W = 400 x 5 / 3 = 666: x = 400 + 16384 x 666 / 65536, y = 200 - 8192 x 400 / 65536.
    EXPECT_EQ(dc.lines[0].x0, 400);
    EXPECT_EQ(dc.lines[0].y0, 200);
    EXPECT_EQ(dc.lines[0].x1, 400 + 166);
    EXPECT_EQ(dc.lines[0].y1, 200 - 50);
    // Not in the second pass of a chart across the seam.
    dc.lines.clear();
    chart->wrap_pass = 1;
    draw_geography(chart, lo, hi, 5);
    EXPECT_TRUE(dc.lines.empty());
    chart->wrap_pass = 0;
}

TEST_F(EarthMapDrawing, WorldPolyline536DrawsOnlyItsFirstSegment) {
    // Records 0..536 of four points each; 535 draws three segments, 536 one.
    std::string w;
    for (int n = 0; n <= 536; ++n) {
        put16(w, 4);
        put16(w, 0);
        const int y = n == 536 ? 1000 : (n == 535 ? -1000 : 20000);
        put16(w, 0), put16(w, y), put16(w, 1000), put16(w, y), put16(w, 2000), put16(w, y);
        put16(w, 3000), put16(w, y);
    }
    write_file("geo/world.bin", w);
    chart->projection.linear_scale = 0.01;
    const int lo[2] = {0, -9000000}, hi[2] = {36000000, 9000000};
    ASSERT_EQ(draw_geography(chart, lo, hi, 5), 0);
    int row_535 = 0, row_536 = 0;
    for (const RecordingDc::Line& l : dc.lines) {
        if (l.y0 > 300) ++row_535; // y = -1000 lies below the middle row
        else if (l.y0 < 300 && l.y0 > 250) ++row_536;
    }
    EXPECT_EQ(row_535, 3);
    EXPECT_EQ(row_536, 1);
}

TEST_F(GeographyFiles, ListFileSortsByItsColumnAfterTheHeader) {
    const std::string header = "Places of the chart\n";
    const std::string lines = std::string(17, ' ') + "Zurich\n" + std::string(17, ' ') + "Aarau\n" +
                              std::string(17, ' ') + "Bern\n";
    write_file("remarks.txt", header + lines);
    EXPECT_EQ(sort_list_file(1), 0);
    EXPECT_EQ(read_file("remarks.txt"), header + std::string(17, ' ') + "Aarau\n" +
                                            std::string(17, ' ') + "Bern\n" + std::string(17, ' ') +
                                            "Zurich\n");
    write_file("remarks.txt", lines);
    EXPECT_EQ(sort_list_file(7), 0); // not a choice: untouched
    EXPECT_EQ(read_file("remarks.txt"), lines);
    std::filesystem::remove(folder / "remarks.txt");
    EXPECT_EQ(sort_list_file(0), -1);
}

TEST_F(EarthMapDrawing, InstalledShoresOfTheStraitOfGibraltarAtTheirPixels) {
    if (!installed_geo()) ORACLE_MISSING() << "the data kit is not built (make data)";
    set_data_roots((std::string(PORLA_DATA_DIR) + "\\").c_str());
    int lo[2], hi[2];
    box_around(-5.6, 36.0, 1.5, lo, hi);
    for (int type : {1, 2, 7}) {
        look_at(type, -5.6, 36.0, 9);
        dc.lines.clear();
        ASSERT_EQ(draw_geography(chart, lo, hi, 36), 0);
        ASSERT_GT(dc.lines.size(), 20u) << type;
        // Tarifa and Cape Spartel lie on drawn lines: within the intermediate data's
        // resolution (about 0.02 degree) of a segment end.
        for (auto [lon, lat] : {std::pair{-5.606, 36.006}, std::pair{-5.925, 35.791}}) {
            int x, y;
            pixel_of(lon, lat, &x, &y);
            double best = 1e9;
            for (const RecordingDc::Line& l : dc.lines)
                best = std::min(
                    {best, std::hypot(l.x0 - x, l.y0 - y), std::hypot(l.x1 - x, l.y1 - y)});
            const double pixels_per_degree = std::abs(chart->projection.scale) * kDegToRad;
            EXPECT_LT(best, 0.02 * pixels_per_degree + 2) << type << " " << lon;
            // And no shore runs through the middle of the strait.
            int mx, my;
            pixel_of(-5.75, 35.92, &mx, &my);
            double middle = 1e9;
            for (const RecordingDc::Line& l : dc.lines)
                middle = std::min(
                    {middle, std::hypot(l.x0 - mx, l.y0 - my), std::hypot(l.x1 - mx, l.y1 - my)});
            EXPECT_GT(middle, 0.05 * pixels_per_degree) << type;
        }
    }
    set_data_roots("@");
}
