// Overlay files and the constellation look-up: small overlays written per test, drawn on a
// recording device and picked; the look-up on a hand-made boundary file; and, on the installed
// data kit, the look-up against astropy's get_constellation.
#include "catalogs/constellation_lookup.h"
#include "catalogs/constellation_overlays.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/core/constellations.h"
#include "engine/core/heap.h"
#include "engine/draw/draw_surface.h"
#include "layers/legend.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "ephemkit/ephemkit.h"

#include <gtest/gtest.h>

#include <functional>
#include "platform/testing/oracle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace fs = std::filesystem;

namespace {

void put16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The file's vector of a true RA and dec in degrees: the engine pair (-RA, dec), x 32767.
void put_vector(std::string& out, double ra_deg, double dec_deg) {
    const double ra = -ra_deg * kDegToRad, dec = dec_deg * kDegToRad;
    put16(out, static_cast<int>(std::lround(32767 * std::cos(ra) * std::cos(dec))));
    put16(out, static_cast<int>(std::lround(32767 * std::sin(ra) * std::cos(dec))));
    put16(out, static_cast<int>(std::lround(32767 * std::sin(dec))));
}

std::string label_record(double ra, double dec, const std::string& text, int kind = 3) {
    std::string r;
    put16(r, 1);
    put16(r, kind);
    put16(r, 0);
    put16(r, 0);
    put_vector(r, ra, dec);
    put16(r, static_cast<int>(text.size() + 1));
    return r + text + '\0';
}

// A boundary polyline: B1875 grid RA (1/43200 turn) and dec (arc minutes) per point, with the
// two constellation numbers of the piece ending at each point. The vectors are not used by the
// look-up; they hold the same place without precession, which is enough for drawing tests.
struct GridPoint {
    int ra, dec, low, high;
};
std::string boundary_record(const std::vector<GridPoint>& points) {
    std::string r;
    put16(r, static_cast<int>(points.size()));
    put16(r, 2);
    for (const GridPoint& p : points) {
        put16(r, p.ra);
        put16(r, p.dec);
        put_vector(r, p.ra / 120.0, p.dec / 60.0);
        r.push_back(static_cast<char>(p.low));
        r.push_back(static_cast<char>(p.high));
    }
    return r;
}

void flush_overlay_cache() {
    while (load_ove_file(nullptr)) {
    }
}

class OverlayFiles : public WorkFolderTest {
  protected:
    ChartState* chart = nullptr;
    int slot = -1;
    RecordingDc dc;

    void SetUp() override {
        WorkFolderTest::SetUp();
        flush_overlay_cache();
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        chart = chart_at(slot);
        set_chart_size(chart, 800, 600);
        dc.w = 800;
        dc.h = 600;
        chart->surface->dc = &dc;
        chart->abort_callback = nullptr;
    }
    void TearDown() override {
        flush_overlay_cache();
        if (chart) chart->surface->dc = nullptr;
        api_free_chart(slot);
        api_shutdown();
        WorkFolderTest::TearDown();
    }
    void look_at(int type, double ra_deg, double dec_deg, double zoom) {
        set_zoom_level(chart, zoom, 0);
        chart->projection.type = type;
        chart->projection.centre_ra = -ra_deg * kDegToRad;
        chart->projection.centre_dec = dec_deg * kDegToRad;
        prepare_projection(&chart->projection);
        fixed_frame_matrix(chart);
    }
    FoundObject pick(const char* name, int x, int row) {
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - row);
        chart->pick_floor = 0.0;
        chart->pick_best = 1e9;
        chart->pass_mode = Pass::kPick;
        draw_ove_file(chart, name);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    void pixel_of(double ra_deg, double dec_deg, int* x, int* y) {
        const double pos[2] = {-ra_deg * kDegToRad, dec_deg * kDegToRad};
        sky_to_pixel(chart, pos, x, y);
    }
};

TEST_F(OverlayFiles, LabelsArePlacedWhereTheProjectionPutsThemOnEveryPath) {
    // The fixed-point paths of the azimuthal types and the general path must agree with
    // project_point to within a pixel or two of rounding.
    write_file("text/labels.ove", label_record(84.0, 3.0, "ORION") + label_record(80.0, -4.0, "X"));
    struct Case {
        int type;
        double zoom;
    } cases[] = {{2, 3}, {3, 4}, {4, 3}, {5, 2.5}, {1, 4}, {8, 3}};
    for (const Case& c : cases) {
        look_at(c.type, 82.0, 0.0, c.zoom);
        for (const auto& [ra, dec] : {std::pair{84.0, 3.0}, std::pair{80.0, -4.0}}) {
            int x = 0, y = 0;
            pixel_of(ra, dec, &x, &y);
            const FoundObject f = pick("labels", x, y);
            ASSERT_EQ(f.kind, kKindOveItem) << "type " << c.type;
            EXPECT_NEAR(f.found_x, x, 2) << "type " << c.type;
            EXPECT_NEAR(chart->height_px - f.found_y, y, 2) << "type " << c.type;
            EXPECT_STREQ(f.text, ra == 84.0 ? "ORION" : "X");
            EXPECT_EQ(f.number, ra == 84.0 ? 0 : 1);
        }
    }
}

TEST_F(OverlayFiles, BoundaryPiecesAreDrawnClippedAndPickedWithTheirSides) {
    const int ori = constellation_index("Ori"), tau = constellation_index("Tau");
    // A meridian at RA 5h40m (grid 10200) from dec +10 to -10 degrees, with a piece far off
    // the chart on both ends' same side, which must not be drawn.
    write_file("text/constbnd.ove",
               boundary_record({{10200, 600, ori, tau}, {10200, -600, ori, tau}}) +
                   boundary_record({{10200, 4800, ori, tau}, {10800, 4800, ori, tau}}));
    look_at(3, 85.0, 0.0, 4);
    dc.lines.clear();
    EXPECT_EQ(draw_ove_file(chart, "constbnd"), 1);
    ASSERT_EQ(dc.lines.size(), 1u);
    const RecordingDc::Line& l = dc.lines[0];
    for (int v : {l.x0, l.x1}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 800);
    }
    for (int v : {l.y0, l.y1}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 600);
    }
    EXPECT_TRUE(chart->key_bits & kKeyOverlayKind2);

    int x = 0, y = 0;
    pixel_of(85.0, 0.0, &x, &y);
    const FoundObject f = pick("constbnd", x + 3, y);
    EXPECT_EQ(f.kind, kKindOveItem);
    EXPECT_EQ(f.sub_kind, 1);
    EXPECT_EQ(f.detail, -1);
    EXPECT_STREQ(f.text, "Ori\nTau\n");
    EXPECT_NEAR(f.found_x, x, 2);
}

TEST_F(OverlayFiles, DamagedFilesStopAtWhatTheyHold) {
    std::string good = label_record(84.0, 3.0, "ORION");
    struct Case {
        const char* what;
        std::string tail;
    } cases[] = {
        {"count beyond the end", [] {
             std::string r;
             put16(r, 30000);
             put16(r, 1);
             return r + std::string(20, '\0');
         }()},
        {"text length beyond the end", [] {
             std::string r = label_record(85.0, 0.0, "AB");
             r[14] = 0x7f; // length 0x7f03
             r[15] = 0x7f;
             return r;
         }()},
        {"negative count", [] {
             std::string r;
             put16(r, -5);
             put16(r, 1);
             return r;
         }()},
        {"unterminated text", [] {
             std::string r = label_record(85.0, 0.0, "ABCDEFGH");
             r.back() = 'Z';
             return r;
         }()},
    };
    look_at(3, 82.0, 0.0, 4);
    for (const Case& c : cases) {
        flush_overlay_cache();
        write_file("text/damaged.ove", good + c.tail);
        int x = 0, y = 0;
        pixel_of(84.0, 3.0, &x, &y);
        const FoundObject f = pick("damaged", x, y);
        EXPECT_STREQ(f.text, "ORION") << c.what;
        EXPECT_EQ(draw_ove_file(chart, "damaged"), 1) << c.what;
    }
    EXPECT_EQ(draw_ove_file(chart, "missing"), -1);
}

// An overlay file far past any real one is loaded only as far as its cap, and said once.
TEST_F(OverlayFiles, AFilePastItsCapIsLoadedToIt) {
    write_long_file("text/huge.ove", label_record(84.0, 3.0, "ORION"), kOverlayFileLimit + 1);
    load_ove_file("huge");
    long length = 0;
    ASSERT_NE(ove_slot_data(&length), nullptr);
    EXPECT_EQ(length, static_cast<long>(kOverlayFileLimit));
    EXPECT_EQ(boxes_naming("huge.ove", "256 MB"), 1);
    flush_overlay_cache();
}

TEST_F(OverlayFiles, AnEighthNameEvictsTheLeastRecentlyUsed) {
    for (int i = 0; i < 7; ++i) load_ove_file(("o" + std::to_string(i)).c_str());
    load_ove_file("o0"); // o1 is now the least recently used
    load_ove_file("o7");
    std::vector<std::string> held;
    for (int i = 0; i < kOveCacheSlots; ++i)
        held.push_back(ove_slot_name(i) ? ove_slot_name(i) : "");
    EXPECT_EQ(held[0], "o7");
    EXPECT_EQ(held[1], "o0");
    EXPECT_EQ(std::count(held.begin(), held.end(), "o1"), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), "o2"), 1);
    int freed = 0;
    while (load_ove_file(nullptr)) ++freed;
    EXPECT_EQ(freed, 7);
}

// A polyline of plain overlay points (two unused words, then the vector).
std::string track_record(const std::vector<std::pair<double, double>>& points, int kind = 5) {
    std::string r;
    put16(r, static_cast<int>(points.size()));
    put16(r, kind);
    for (const auto& [ra, dec] : points) {
        put16(r, 0);
        put16(r, 0);
        put_vector(r, ra, dec);
    }
    return r;
}

// A figure polyline: vector and motion per point.
std::string figure_record(const std::vector<std::pair<double, double>>& points, int motion) {
    std::string r;
    put16(r, static_cast<int>(points.size()));
    put16(r, 1);
    for (const auto& [ra, dec] : points) {
        put_vector(r, ra, dec);
        for (int k = 0; k < 3; ++k) put16(r, motion * (k == 1 ? -1 : 1));
    }
    return r;
}

// Random polylines over the whole sky: steps from a tenth of a degree to 50 degrees, so that
// long straight segments between far ends come up beside short pieces.
std::vector<std::vector<std::pair<double, double>>> random_polylines(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<std::pair<double, double>>> out;
    for (int r = 0; r < count; ++r) {
        double ra = 360.0 * u(random), dec = std::asin(2 * u(random) - 1) / kDegToRad;
        const double step = std::pow(10.0, -1.0 + 2.7 * u(random));
        std::vector<std::pair<double, double>> points{{ra, dec}};
        const int n = 2 + static_cast<int>(u(random) * 7);
        for (int i = 1; i < n; ++i) {
            const double heading = 2 * kPi * u(random);
            dec = std::clamp(dec + step * std::cos(heading), -89.9, 89.9);
            ra += step * std::sin(heading) / std::max(0.05, std::cos(dec * kDegToRad));
            points.emplace_back(std::fmod(ra + 720.0, 360.0), dec);
        }
        out.push_back(points);
    }
    return out;
}

// A narrow chart skips the records far from its field: what reaches the device must be what
// drawing every record puts there, on every azimuthal type, turned or mirrored, from half a
// degree to 60 degrees wide, with the figures' motion over three thousand years.
TEST_F(OverlayFiles, SkippingFarRecordsDrawsWhatDrawingEveryRecordDraws) {
    std::mt19937 random(46);
    std::string tracks, figures, labels;
    for (const auto& line : random_polylines(random, 400)) tracks += track_record(line);
    for (const auto& line : random_polylines(random, 200)) figures += figure_record(line, 2500);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 200; ++i)
        labels += label_record(360 * u(random), std::asin(2 * u(random) - 1) / kDegToRad, "L" + std::to_string(i));
    write_file("text/tracks.ove", tracks + labels);
    write_file("text/constlin.ove", figures);
    chart->chart_jd = 2451545.0 + 3000 * 365.25;
    int compared = 0;
    for (int field = 0; field < 160; ++field) {
        const int type = kProjOrthographic + field % 4;
        // 0.5 to 180 degrees: the widest fields have no cap and are drawn whole, also after
        // the narrow ones have made the caps.
        const double width = std::pow(10.0, -0.3 + 2.56 * u(random));
        look_at(type, 360 * u(random), std::asin(2 * u(random) - 1) / kDegToRad, 1.0 + std::log2(360.0 / width));
        chart->projection.rotation = field % 5 == 1 ? 0.7 : 0.0;
        chart->projection.mirrored = field % 7 == 3;
        prepare_projection(&chart->projection);
        for (const char* name : {"tracks", "constlin"}) {
            std::vector<std::tuple<int, int, int, int>> lines[2];
            for (int culling : {0, 1}) {
                set_overlay_culling(culling != 0);
                dc.lines.clear();
                draw_ove_file(chart, name);
                for (const RecordingDc::Line& l : dc.lines) lines[culling].emplace_back(l.x0, l.y0, l.x1, l.y1);
            }
            ASSERT_EQ(lines[0], lines[1]) << name << ": type " << type << ", " << width << " degrees wide";
            compared += !lines[0].empty();
        }
    }
    set_overlay_culling(true);
    EXPECT_GT(compared, 100);
}

// The records a narrow chart skips are kept for the next drawing of the same field: drawn
// again as it stands, and after each change of the field that keeps its width (and so the
// reach), the skipping drawing puts on the device what drawing every record puts there.
TEST_F(OverlayFiles, ARedrawnFieldSkipsWhatItsOwnFieldLeavesOut) {
    std::mt19937 random(11);
    std::string tracks, figures;
    for (const auto& line : random_polylines(random, 600)) tracks += track_record(line);
    for (const auto& line : random_polylines(random, 300)) figures += figure_record(line, 2500);
    write_file("text/tracks.ove", tracks);
    write_file("text/constlin.ove", figures);
    flush_overlay_cache();
    const double zoom = 1.0 + std::log2(360.0 / 25.0);
    double frame[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first drawing", [&] { look_at(kProjStereographic, 85.0, 0.0, zoom); }},
        {"the same field again", [] {}},
        {"centre moved", [&] { look_at(kProjStereographic, 200.0, -35.0, zoom); }},
        {"centre moved along the equator", [&] { look_at(kProjStereographic, 0.0, 0.0, zoom); }},
        {"centre moved half round", [&] { look_at(kProjStereographic, 180.0, 0.0, zoom); }},
        {"centre moved to the pole", [&] { look_at(kProjStereographic, 180.0, 90.0, zoom); }},
        {"centre moved to the other pole", [&] { look_at(kProjStereographic, 0.0, -90.0, zoom); }},
        {"centre back to the first", [&] { look_at(kProjStereographic, 85.0, 0.0, zoom); }},
        {"turned", [&] { chart->projection.rotation = 0.9; }},
        {"mirrored", [&] { chart->projection.mirrored = 1; }},
        {"another type", [&] { chart->projection.type = kProjAzimuthalEquidistant; }},
        {"the figures moved by three thousand years", [&] { chart->chart_jd = 2451545.0 + 3000 * 365.25; }},
        {"a frame matrix", [&] { chart->projection.frame_matrix = frame; }},
        {"the same frame matrix turned half round in place", [&] { frame[0][0] = frame[1][1] = -1.0; }},
    };
    int compared = 0;
    for (const Step& step : steps) {
        step.change();
        prepare_projection(&chart->projection);
        for (const char* name : {"tracks", "constlin"}) {
            std::vector<std::tuple<int, int, int, int>> lines[2];
            for (int culling : {1, 0}) {
                set_overlay_culling(culling != 0);
                dc.lines.clear();
                draw_ove_file(chart, name);
                for (const RecordingDc::Line& l : dc.lines) lines[culling].emplace_back(l.x0, l.y0, l.x1, l.y1);
            }
            set_overlay_culling(true);
            ASSERT_EQ(lines[0], lines[1]) << name << " after: " << step.what;
            compared += !lines[0].empty();
        }
    }
    chart->projection.frame_matrix = nullptr;
    EXPECT_GE(compared, 14);
}

// A narrow chart panned in small steps keeps the records it skips for as long as the turn of
// the sky allows, and then works them out again: at each step, and after the chart's turn
// about its centre and the figures' time change under it, what reaches the device is what
// drawing every record from its vectors afresh puts there. Lines are laid over the strip the
// chart pans along, beside lines all over the sky.
TEST_F(OverlayFiles, APannedChartDrawsWhatDrawingEveryRecordAfreshDraws) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::string tracks, figures;
    for (const auto& line : random_polylines(random, 300)) tracks += track_record(line);
    for (int r = 0; r < 300; ++r) {
        std::vector<std::pair<double, double>> line;
        const double step = std::pow(10.0, -1.5 + 2.0 * u(random));
        double ra = 76.0 + 28.0 * u(random), dec = -6.0 + 22.0 * u(random);
        for (int i = 0; i < 4; ++i) {
            line.emplace_back(ra, dec);
            ra += step * (u(random) - 0.5);
            dec += step * (u(random) - 0.5);
        }
        (r % 3 ? tracks : figures) += r % 3 ? track_record(line) : figure_record(line, 2500);
    }
    write_file("text/tracks.ove", tracks);
    write_file("text/constlin.ove", figures);
    flush_overlay_cache();
    int compared = 0;
    for (const int type : {kProjStereographic, kProjAzimuthalEquidistant, kProjOrthographic, kProjGnomonic}) {
        for (const double width : {1.0, 4.0}) {
            chart->chart_jd = 2451545.0;
            const double zoom = 1.0 + std::log2(360.0 / width);
            for (int step = 0; step < 60; ++step) {
                // Mostly steps of a fifth of the field, now and then a jump of a few fields or
                // across the sky.
                const double jump = step % 17 == 16 ? 3.0 : step % 23 == 22 ? 150.0 / width : 0.0;
                const double ra = 80.0 + width * (0.2 * step + jump);
                look_at(type, ra, 5.0 - 0.05 * width * step, zoom);
                chart->projection.rotation = step < 40 ? 0.0 : 0.3 + 1e-4 * step; // a north angle
                if (step == 30) chart->chart_jd = 2451545.0 + 3000 * 365.25;
                prepare_projection(&chart->projection);
                for (const char* name : {"tracks", "constlin"}) {
                    std::vector<std::tuple<int, int, int, int>> lines[2];
                    for (int kept : {1, 0}) {
                        set_overlay_culling(kept != 0);
                        set_overlay_point_reuse(kept != 0);
                        dc.lines.clear();
                        draw_ove_file(chart, name);
                        for (const RecordingDc::Line& l : dc.lines) lines[kept].emplace_back(l.x0, l.y0, l.x1, l.y1);
                    }
                    set_overlay_culling(true);
                    set_overlay_point_reuse(true);
                    ASSERT_EQ(lines[0], lines[1]) << name << ", type " << type << ", " << width
                                                  << " degrees wide, step " << step;
                    compared += !lines[0].empty();
                }
            }
        }
    }
    EXPECT_GT(compared, 300);
}

// A chart whose field no cap bounds draws every record, whether or not a narrow chart has
// made the file's caps before it.
TEST_F(OverlayFiles, AChartTooWideForACapDrawsEveryRecord) {
    std::mt19937 random(7);
    std::string tracks;
    for (const auto& line : random_polylines(random, 300)) tracks += track_record(line);
    write_file("text/tracks.ove", tracks);
    auto drawn = [&](double width) {
        std::vector<std::tuple<int, int, int, int>> lines[2];
        for (int culling : {1, 0}) {
            look_at(kProjStereographic, 120.0, 30.0, 1.0 + std::log2(360.0 / width));
            set_overlay_culling(culling != 0);
            dc.lines.clear();
            draw_ove_file(chart, "tracks");
            for (const RecordingDc::Line& l : dc.lines) lines[culling].emplace_back(l.x0, l.y0, l.x1, l.y1);
        }
        set_overlay_culling(true);
        if (width > 100) {
            EXPECT_FALSE(lines[1].empty()) << width;
        }
        EXPECT_EQ(lines[0], lines[1]) << width << " degrees wide";
    };
    flush_overlay_cache();
    drawn(150.0); // the file's first drawing: no caps yet
    drawn(2.0);
    drawn(150.0);
}

// A chart draws from the pixels its last drawing of the same file kept, whether it is too wide
// to cull or narrow enough to pass over the records far from its field: after each change
// that moves them, what reaches the device (lines with their pens, labels), what the pick
// finds and the projection's seam state afterwards are what projecting the points afresh
// gives, on the types that go through the fixed-point paths, the general path and the seam
// test against the point before.
TEST_F(OverlayFiles, AChartDrawnAgainDrawsWhatProjectingAfreshDraws) {
  // The whole sky, where no cap bounds the field, and a field 3 degrees wide.
  const double start_jd = chart->chart_jd;
  for (const double zoom : {1.0, 1.0 + std::log2(360.0 / 3.0)}) {
    SCOPED_TRACE(zoom);
    set_chart_size(chart, 800, 600);
    dc.w = 800;
    dc.h = 600;
    chart->chart_jd = start_jd;
    std::mt19937 random(23);
    std::string tracks, figures;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const auto& line : random_polylines(random, 300)) tracks += track_record(line);
    for (int i = 0; i < 60; ++i)
        tracks += label_record(360 * u(random), std::asin(2 * u(random) - 1) / kDegToRad, "L" + std::to_string(i));
    for (const auto& line : random_polylines(random, 150)) figures += figure_record(line, 2500);
    write_file("text/tracks.ove", tracks);
    write_file("text/constlin.ove", figures);
    flush_overlay_cache();
    double frame[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first drawing", [&] { look_at(kProjStereographic, 85.0, 5.0, zoom); }},
        {"the same chart again", [] {}},
        {"centre moved", [&] { look_at(kProjStereographic, 200.0, -35.0, zoom); }},
        {"zoomed", [&] { look_at(kProjStereographic, 200.0, -35.0, zoom + 0.5); }},
        {"a chart of another size", [&] {
             set_chart_size(chart, 640, 480);
             dc.w = 640;
             dc.h = 480;
             look_at(kProjStereographic, 200.0, -35.0, zoom + 0.5);
         }},
        {"turned", [&] { chart->projection.rotation = 0.9; }},
        {"mirrored", [&] { chart->projection.mirrored = 1; }},
        {"orthographic on the fixed-point path", [&] {
             chart->projection.rotation = 0.0;
             chart->projection.mirrored = 0;
             look_at(kProjOrthographic, 10.0, 60.0, zoom);
         }},
        {"its fixed-point axes turned", [&] {
             chart->projection.centre_ra = -40.0 * kDegToRad;
             fixed_frame_matrix(chart);
         }},
        {"the figures moved by three thousand years", [&] { chart->chart_jd = 2451545.0 + 3000 * 365.25; }},
        {"drawn without culling", [&] { set_overlay_culling(false); }},
        {"culled again", [&] { set_overlay_culling(true); }},
        {"Hammer", [&] { look_at(kProjHammer, 300.0, 0.0, zoom); }},
        {"Hammer with another seam state left by earlier drawing", [] {}}, // set below
        {"Bonne", [&] { look_at(kProjBonne, 120.0, 40.0, zoom); }},
        {"a frame matrix", [&] { chart->projection.frame_matrix = frame; }},
        {"the same frame matrix turned half round in place", [&] { frame[0][0] = frame[1][1] = -1.0; }},
        {"the chart matrix turned in place", [&] {
             chart->projection.frame_matrix = nullptr;
             chart->projection.chart_matrix_copy[0][0] = chart->projection.chart_matrix_copy[1][1] = -1.0;
             chart->projection.chart_matrix_copy[0][1] = chart->projection.chart_matrix_copy[1][0] = 0.0;
             chart->projection.chart_matrix = chart->projection.chart_matrix_copy;
         }},
        {"the file rewritten and loaded again", [&] {
             chart->projection.chart_matrix = nullptr;
             write_file("text/tracks.ove", figures + tracks);
             flush_overlay_cache();
         }},
    };
    struct Drawn {
        std::vector<std::tuple<int, int, int, int, int, int>> lines;
        std::vector<std::string> texts;
        int wrapped;
        double last_longitude;
        int picked, picked_x, picked_y;
        bool operator==(const Drawn&) const = default;
    };
    auto draw = [&](const char* name, bool reuse) {
        const Projection entry = chart->projection;
        set_overlay_point_reuse(reuse);
        dc.lines.clear();
        dc.calls.clear();
        Drawn d;
        draw_ove_file(chart, name);
        place_label(chart->surface, nullptr, 0, 0, -1, 0, 0); // draws the queued labels
        place_label(chart->surface, nullptr, 0, 0, 0, 0, 0);  // and empties the queue
        for (const RecordingDc::Line& l : dc.lines) d.lines.emplace_back(l.x0, l.y0, l.x1, l.y1, l.pen.rgb, l.pen.style);
        for (const std::string& c : dc.calls)
            if (c.rfind("text ", 0) == 0) d.texts.push_back(c);
        d.wrapped = chart->projection.wrapped;
        d.last_longitude = chart->projection.last_longitude;
        chart->projection = entry;
        const FoundObject f = pick(name, chart->width_px / 3, chart->height_px / 3);
        d.picked = f.kind;
        d.picked_x = f.found_x;
        d.picked_y = f.found_y;
        chart->projection = entry;
        set_overlay_point_reuse(true);
        return d;
    };
    int compared = 0;
    for (const Step& step : steps) {
        step.change();
        prepare_projection(&chart->projection);
        // The seam state that the drawing before leaves (prepare_projection clears it).
        if (std::string(step.what).find("seam state") != std::string::npos) chart->projection.last_longitude = 3.0;
        for (const char* name : {"tracks", "constlin"}) {
            const Drawn kept_before = draw(name, true); // from what the last step's drawing kept
            const Drawn afresh = draw(name, false);
            const Drawn kept_now = draw(name, true);
            for (const Drawn* d : {&kept_before, &kept_now}) {
                const char* when = d == &kept_before ? " after: " : " drawn again after: ";
                EXPECT_EQ(d->lines, afresh.lines) << name << when << step.what;
                EXPECT_EQ(d->texts, afresh.texts) << name << when << step.what;
                EXPECT_EQ(std::tie(d->wrapped, d->last_longitude), std::tie(afresh.wrapped, afresh.last_longitude))
                    << name << when << step.what;
                EXPECT_EQ(std::tie(d->picked, d->picked_x, d->picked_y),
                          std::tie(afresh.picked, afresh.picked_x, afresh.picked_y))
                    << name << when << step.what;
                ASSERT_TRUE(*d == afresh);
            }
            compared += !afresh.lines.empty();
        }
    }
    chart->projection.frame_matrix = nullptr;
    EXPECT_GE(compared, zoom == 1.0 ? 30 : 10);
  }
}

// The pixels of a file's points are kept only for files of ordinary size: one of more than a
// quarter of a million points is drawn afresh each time, without a block of megabytes kept
// beside its data.
TEST_F(OverlayFiles, AVeryLargeFileKeepsNoPixels) {
    look_at(kProjStereographic, 85.0, 0.0, 1.0);
    auto grown_by_drawing = [&](const char* name) {
        load_ove_file(name);
        const long long before = heap_live_bytes();
        draw_ove_file(chart, name);
        draw_ove_file(chart, name);
        return heap_live_bytes() - before;
    };
    std::vector<std::pair<double, double>> line;
    for (int i = 0; i < 30000; ++i) line.emplace_back(i * 0.01, 10.0 + (i % 7) * 0.1);
    const std::string record = track_record(line);
    std::string large;
    for (int r = 0; r < 9; ++r) large += record; // 270,000 points
    write_file("text/large.ove", large);
    write_file("text/small.ove", record);
    EXPECT_GT(grown_by_drawing("small"), 30000 * 16);
    EXPECT_LT(grown_by_drawing("large"), 64 * 1024);
}

// The caps belong to the file as it was loaded: a file rewritten and loaded again is drawn
// from its new records, wherever the old ones lay.
TEST_F(OverlayFiles, ARewrittenFileIsCulledByItsNewRecords) {
    look_at(kProjStereographic, 85.0, 0.0, 1.0 + std::log2(360.0 / 2.0));
    const auto near = std::vector<std::pair<double, double>>{{84.7, -0.3}, {85.3, 0.3}};
    const auto far = std::vector<std::pair<double, double>>{{250.0, 40.0}, {251.0, 41.0}};
    write_file("text/moved.ove", track_record(far) + track_record(near));
    dc.lines.clear();
    EXPECT_EQ(draw_ove_file(chart, "moved"), 1);
    EXPECT_EQ(dc.lines.size(), 1u);
    flush_overlay_cache();
    write_file("text/moved.ove", track_record(near) + track_record(far) + track_record(far));
    dc.lines.clear();
    EXPECT_EQ(draw_ove_file(chart, "moved"), 1);
    EXPECT_EQ(dc.lines.size(), 1u);
}

// The look-up on a hand-made file: meridians east of 18h12m need the whole unsigned range of
// the grid, a damaged side byte is passed over, and around the poles the fallback answers.
TEST_F(OverlayFiles, TheLookUpReadsTheGridAsItIsStored) {
    const int a = constellation_index("Aql"), b = constellation_index("Aqr");
    const int c = constellation_index("Ori"), d = constellation_index("Mon");
    // Going south at 20h (grid 36000): the east side is the high byte. Going north at 4h
    // (grid 7200): the east side is the low byte. A damaged piece at 8h names 200.
    write_file("text/constbnd.ove",
               boundary_record({{36000, 600, a, b}, {36000, -600, a, b}}) +
                   boundary_record({{7200, -600, c, d}, {7200, 600, c, d}}) +
                   boundary_record({{14400, -600, 200, 200}, {14400, 600, 200, 200}}));
    // Positions of B1875 are given; the look-up takes J2000, so precess them forwards first.
    struct Case {
        double ra_hours, dec_deg;
        int expected;
    } cases[] = {
        {21.0, 0.0, b},   // just east of the 20h meridian
        {10.0, 0.0, c},   // nearest meridian to the west is the 4h one (past the damaged 8h)
        {2.0, 0.0, b},    // west of 4h: back across RA 0 to the 20h meridian
        {5.0, 87.0, 83},  // no meridian meets the parallel: Ursa Minor near the north pole
        {5.0, -85.0, 57}, // Octans near the south pole
        {5.0, 50.0, -1},  // nothing in the file and no pole near
    };
    for (const Case& k : cases) {
        double b1875[2] = {-k.ra_hours * 15.0 * kDegToRad, k.dec_deg * kDegToRad}, j2000[2];
        precess_position(j2000, b1875, 1875.0, 2000.0);
        EXPECT_EQ(constellation_at(j2000), k.expected) << k.ra_hours << "h " << k.dec_deg;
    }
    char text[4];
    double j2000[2] = {-21.0 * 15.0 * kDegToRad, 0.0};
    constellation_abbrev_at(j2000, text);
    EXPECT_STREQ(text, "Aqr");
    // Asked again, the same position answers from a boundary file read again after a flush,
    // here one of the same size with the sides of the 20h meridian the other way round.
    for (const int low : {b, a, b}) {
        const int high = low == a ? b : a;  // the east side going south
        flush_overlay_cache();
        write_file("text/constbnd.ove",
                   boundary_record({{36000, 600, low, high}, {36000, -600, low, high}}) +
                       boundary_record({{7200, -600, c, d}, {7200, 600, c, d}}) +
                       boundary_record({{14400, -600, 200, 200}, {14400, 600, 200, 200}}));
        EXPECT_EQ(constellation_at(j2000), high);
        EXPECT_EQ(constellation_at(j2000), high);
    }
    flush_overlay_cache();
    std::filesystem::remove(folder / "text" / "constbnd.ove");
    EXPECT_EQ(constellation_abbrev_at(j2000, text), -1);
    EXPECT_STREQ(text, "---");
}

// ---- the installed data kit ----

class InstalledOverlays : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        if (!fs::exists(std::string(PORLA_DATA_DIR) + "/text/constbnd.ove"))
            ORACLE_MISSING() << "the data kit is not built (make data)";
        set_data_roots(PORLA_DATA_DIR);
        flush_overlay_cache();
    }
    void TearDown() override {
        flush_overlay_cache();
        WorkFolderTest::TearDown();
    }
};

// Random places over the sphere, 10,000 of them, each answered by astropy's get_constellation
// (Roman 1987 on the B1875 grid) must be answered alike. The places are mean places of J2000,
// handed to astropy as geocentric ones so that it only precesses them (from ICRS it would add
// the annual aberration as well). (The sources place one meridian 12
// seconds of time apart and the grid moves a few meridians drawn on odd seconds by one second:
// slivers far too thin for 10,000 points to find.)
TEST_F(InstalledOverlays, TheLookUpAgreesWithAstropy) {
    if (std::system("/usr/bin/python3 -c 'import astropy.coordinates' > /dev/null 2>&1") != 0)
        ORACLE_MISSING() << "python3-astropy is not installed";
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const fs::path dir = fs::temp_directory_path() / ("porla_constellations_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path input = dir / "points.txt", output = dir / "answers.txt";
    std::vector<std::pair<double, double>> points;
    {
        std::ofstream out(input);
        out.precision(12);
        for (int i = 0; i < 10000; ++i) {
            const double ra = 360.0 * u(random);
            const double dec = std::asin(2.0 * u(random) - 1.0) / kDegToRad;
            points.emplace_back(ra, dec);
            out << ra << ' ' << dec << '\n';
        }
    }
    const std::string script =
        "import sys, numpy\n"
        "from astropy.coordinates import SkyCoord, get_constellation\n"
        "import astropy.units as u\n"
        "p = numpy.loadtxt(sys.argv[1])\n"
        "c = SkyCoord(p[:, 0] * u.deg, p[:, 1] * u.deg, frame='gcrs', obstime='J2000')\n"
        "open(sys.argv[2], 'w').write('\\n'.join(get_constellation(c, short_name=True)) + '\\n')\n";
    const fs::path script_file = dir / "answer.py";
    std::ofstream(script_file) << script;
    const std::string command = "/usr/bin/python3 '" + script_file.string() + "' '" + input.string() +
                                "' '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream answers(output);
    int differ = 0;
    std::string expected;
    for (const auto& [ra, dec] : points) {
        ASSERT_TRUE(std::getline(answers, expected));
        const double position[2] = {-ra * kDegToRad, dec * kDegToRad};
        const char* ours = constellation_abbreviation(constellation_at(position));
        if (!ours || expected != ours) {
            ++differ;
            ADD_FAILURE_AT(__FILE__, __LINE__)
                << "RA " << ra << " dec " << dec << ": astropy " << expected << ", ours "
                << (ours ? ours : "none");
        }
        if (differ > 3) break;
    }
    fs::remove_all(dir);
}

// The legend's position text names the constellation under the cursor.
TEST_F(InstalledOverlays, TheLegendNamesTheConstellationAtThePosition) {
    setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
    const int slot = api_create_chart();
    ASSERT_GE(slot, 0);
    ChartState* chart = chart_at(slot);
    set_data_roots(PORLA_DATA_DIR);
    struct Case {
        double ra, dec;
        const char* abbreviation;
    } cases[] = {{88.79, 7.41, "Ori"}, {201.3, -11.16, "Vir"}, {37.95, 89.26, "UMi"}, {0.0, -89.0, "Oct"}};
    for (const Case& c : cases) {
        char lines[7][kPositionLineSize];
        const double position[2] = {-c.ra * kDegToRad, c.dec * kDegToRad};
        position_text(chart, position, lines, -1.0);
        EXPECT_EQ(std::string(lines[1]).substr(17, 3), c.abbreviation) << c.ra << " " << c.dec;
    }
    api_free_chart(slot);
    api_shutdown();
    unsetenv("PORLA8_DATA");
}

} // namespace
