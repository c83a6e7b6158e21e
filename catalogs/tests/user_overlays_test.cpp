// User overlays and the overlay lists: items written by the writers and the drawing tools,
// drawn on a recording device and picked; hiding and recolouring picked items; damaged files;
// and the fixed-length list files with their editors.
#include "catalogs/overlay_lists.h"
#include "catalogs/star_codecs.h"
#include "catalogs/user_overlays.h"
#include "catalogs/uov_index.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "engine/chart/zoom.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/object_kind.h"

namespace {

TEST(UovColour, CodesKeepSixBitsPerChannelAndTheStyle) {
    char code[5];
    encode_uov_colour(code, 0x0F00FF00);
    EXPECT_EQ(std::string(code), std::string({63, 58, 121, 58}));
    struct Case {
        int colour, full, plain;
    } cases[] = {
        {0x00FF8040, 0x00FC8040, 0x00FC8040},
        {0x0A123456, 0x0A103454, 0x00103454},
        {0x00000000, 0x00000000, 0x00000000},
    };
    for (const Case& c : cases) {
        encode_uov_colour(code, c.colour);
        const std::string line = std::string("l ") + code + " 2";
        int full = 0;
        EXPECT_EQ(decode_uov_colour(line.c_str(), &full), c.plain) << std::hex << c.colour;
        EXPECT_EQ(full, c.full) << std::hex << c.colour;
    }
    // A digit (or less) in column 3 is an index of the base palette, kept to its 16 colours.
    int full = 0;
    EXPECT_EQ(decode_uov_colour("l!0  1 2", &full), palette_colour(1) & 0xFFFFFF);
    EXPECT_EQ(decode_uov_colour("l 0 99 2", &full), palette_colour(15) & 0xFFFFFF);
    EXPECT_EQ(decode_uov_colour("l 0-5 2", &full), palette_colour(0) & 0xFFFFFF);
}

class UserOverlays : public WorkFolderTest {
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
        chart->abort_callback = nullptr;
        chart->pass_mode = Pass::kDraw;
        chart->faint_limit_x10 = 80;
        chart->bright_limit = -20;
        look_at(85.0, 0.0, 4);
    }
    void TearDown() override {
        if (chart) chart->surface->dc = nullptr;
        api_free_chart(slot);
        api_shutdown();
        WorkFolderTest::TearDown();
    }
    void look_at(double ra_deg, double dec_deg, double zoom) {
        set_zoom_level(chart, zoom, 0);
        chart->projection.type = 3;
        chart->projection.centre_ra = -ra_deg * kDegToRad;
        chart->projection.centre_dec = dec_deg * kDegToRad;
        prepare_projection(&chart->projection);
    }
    int draw(const char* file) {
        dc.lines.clear();
        dc.calls.clear();
        chart->pass_mode = Pass::kDraw;
        return draw_uov_file(chart, file);
    }
    FoundObject pick(const char* file, double ra_deg, double dec_deg, int dx = 0) {
        int x = 0, y = 0;
        const double pos[2] = {-ra_deg * kDegToRad, dec_deg * kDegToRad};
        sky_to_pixel(chart, pos, &x, &y);
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x + dx);
        chart->found.cursor_y = static_cast<int16_t>(chart->height_px - y);
        chart->pick_floor = 0.0;
        chart->pick_best = 1e9;
        chart->pass_mode = Pass::kPick;
        draw_uov_file(chart, file);
        chart->pass_mode = Pass::kDraw;
        return chart->found;
    }
    std::string file_text(const char* name) { return read_file((folder / name).string()); }
    static std::vector<std::array<double, 2>> arc(int n, double ra0, double dec0, double dra) {
        std::vector<std::array<double, 2>> v;
        for (int i = 0; i < n; ++i) v.push_back({-(ra0 + i * dra) * kDegToRad, dec0 * kDegToRad});
        return v;
    }
    static const double (*as_pairs(const std::vector<std::array<double, 2>>& v))[2] {
        return reinterpret_cast<const double(*)[2]>(v.data());
    }
};

TEST_F(UserOverlays, PolylinesOutlinesAndPolygonsDrawTheirSegments) {
    // 120 points are read in chunks of 50, 50 and 20; every segment joins its neighbours.
    const auto line = arc(120, 80.0, 1.0, 0.08);
    ASSERT_EQ(append_uov_track("draw.uov", 0xFF00, 120, as_pairs(line), -1, 0, 0, 0, ""), 0);
    ASSERT_EQ(draw("draw.uov"), 0);
    EXPECT_EQ(dc.lines.size(), 119u);

    // A closed outline of three points draws three segments, the last back to the first.
    write_file("draw.uov", "");
    const std::vector<std::array<double, 2>> tri = {{{-84 * kDegToRad, 0}}, {{-86 * kDegToRad, 0}}, {{-85 * kDegToRad, 1.5 * kDegToRad}}};
    append_uov_track("draw.uov", 0xFF, 3, as_pairs(tri), -1, 0, 0, 0, "");
    std::string text = file_text("draw.uov");
    text[0] = 'c';
    write_file("draw.uov", text);
    ASSERT_EQ(draw("draw.uov"), 0);
    ASSERT_EQ(dc.lines.size(), 3u);
    EXPECT_EQ(dc.lines[2].x1, dc.lines[0].x0);
    EXPECT_EQ(dc.lines[2].y1, dc.lines[0].y0);

    // The same points filled: one polygon, no outline segments.
    text[0] = 'f';
    write_file("draw.uov", text);
    ASSERT_EQ(draw("draw.uov"), 0);
    EXPECT_TRUE(dc.lines.empty());
    EXPECT_EQ(std::count_if(dc.calls.begin(), dc.calls.end(),
                            [](const std::string& c) { return c.rfind("polygon", 0) == 0; }),
              1);
}

TEST_F(UserOverlays, EachKindIsPickedWithItsLineOffset) {
    const auto line = arc(2, 84.0, -1.0, 1.0);
    append_uov_track("pick.uov", 0xFF00, 2, as_pairs(line), -1, 0, 0, 0, "");
    const long second = static_cast<long>(file_text("pick.uov").size());
    const double star[2] = {-86.0 * kDegToRad, 1.0 * kDegToRad};
    append_uov_track("pick.uov", -350, 1, &star, 0, 0, 0, 0, "");
    const long third = static_cast<long>(file_text("pick.uov").size());
    const double text_at[2] = {-84.0 * kDegToRad, 2.0 * kDegToRad};
    append_uov_mark("pick.uov", 0xFFFFFF, "Hello", 0, text_at);
    const long fourth = static_cast<long>(file_text("pick.uov").size());
    const double centre[2] = {-86.0 * kDegToRad, -2.0 * kDegToRad};
    append_uov_mark("pick.uov", -0xFF, "", 0.5 * kDegToRad, centre);

    struct Case {
        double ra, dec;
        int dx;
        long offset;
        int sub_kind;
    } cases[] = {
        {84.5, -1.0, 0, 0, 1},     // on the segment
        {86.0, 1.0, 0, second, 3}, // the star
        {84.0, 2.0, 0, third, 0},  // the text
        {85.5, -2.0, 0, fourth, 2}, // on the circle's rim (0.5 degree east of its centre)
    };
    for (const Case& c : cases) {
        const FoundObject f = pick("pick.uov", c.ra, c.dec, c.dx);
        EXPECT_EQ(f.kind, kKindUovItem) << c.sub_kind;
        EXPECT_EQ(f.ids[0], c.offset) << c.sub_kind;
        EXPECT_EQ(f.sub_kind, c.sub_kind);
        EXPECT_STREQ(f.text, "pick.uov");
        if (c.sub_kind == 0) {
            EXPECT_STREQ(f.text + std::strlen(f.text) + 1, "Hello");
        }
        if (c.sub_kind == 3) {
            EXPECT_EQ(f.magnitude, 35);
        }
    }
}

TEST_F(UserOverlays, HidingEveryItemKeepsTheFileAndShowingBringsItBack) {
    const auto line = arc(2, 84.0, -1.0, 1.0);
    append_uov_track("keep.uov", 0xFF00, 2, as_pairs(line), -1, 0, 0, 0, "");
    const double star[2] = {-86.0 * kDegToRad, 1.0 * kDegToRad};
    append_uov_track("keep.uov", -350, 1, &star, 0, 0, 0, 0, "");
    for (const auto& [ra, dec] : {std::pair{84.5, -1.0}, std::pair{86.0, 1.0}}) {
        ASSERT_EQ(pick("keep.uov", ra, dec).kind, kKindUovItem);
        EXPECT_EQ(edit_uov_item(chart, -1), 1);
    }
    const std::string hidden = file_text("keep.uov");
    EXPECT_EQ(hidden.substr(0, 6), "l!0  1");
    EXPECT_EQ(draw("keep.uov"), 0);
    EXPECT_TRUE(dc.lines.empty());
    chart->pass_mode = Pass::kPick;
    draw_uov_file(chart, "keep.uov");
    chart->pass_mode = Pass::kDraw;
    ASSERT_TRUE(std::filesystem::exists(folder / "keep.uov"));

    // Shown again in a new colour; the star keeps its magnitude.
    chart->found.kind = kKindUovItem;
    std::strcpy(chart->found.text, "keep.uov");
    chart->found.ids[0] = 0;
    EXPECT_EQ(edit_uov_item(chart, 0x0000FF), 1);
    chart->found.ids[0] = static_cast<int>(hidden.find("s!"));
    EXPECT_EQ(edit_uov_item(chart, 0x0000FF), 1);
    EXPECT_EQ(draw("keep.uov"), 0);
    EXPECT_EQ(dc.lines.size(), 1u);
    EXPECT_EQ(pick("keep.uov", 86.0, 1.0).magnitude, 35);

    // A pick that names another kind of object, or an offset inside the binary data, writes
    // nothing.
    const std::string before = file_text("keep.uov");
    chart->found.ids[0] = 8;
    EXPECT_EQ(edit_uov_item(chart, -1), 1);
    chart->found.kind = 10012;
    chart->found.ids[0] = 0;
    EXPECT_EQ(edit_uov_item(chart, -1), 0);
    EXPECT_EQ(file_text("keep.uov"), before);
}

TEST_F(UserOverlays, DamagedFilesEndTheReadingWithoutLoss) {
    const auto line = arc(2, 84.0, -1.0, 1.0);
    append_uov_track("bad.uov", 0xFF00, 2, as_pairs(line), -1, 0, 0, 0, "");
    const std::string good = file_text("bad.uov");
    struct Case {
        const char* what;
        std::string tail;
    } cases[] = {
        {"a count beyond the file", "f 0:y: 2000000000\n" + std::string(12, '\0')},
        {"a negative count", "l 0:y: -5\n"},
        {"points cut short", "l 0:y: 3\n" + std::string(10, '\0')},
        {"an unknown kind", "q junk\n"},
        {"a circle cut short", "e 0:y:\n" + std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        write_file("bad.uov", good + c.tail);
        EXPECT_EQ(draw("bad.uov"), -1) << c.what;
        EXPECT_EQ(dc.lines.size(), 1u) << c.what;
        EXPECT_EQ(file_text("bad.uov"), good + c.tail) << c.what;
    }
    // An overlong item line is skipped whole, so that the items after it still read.
    write_file("bad.uov", "n " + std::string(400, 'x') + "\n" + good);
    EXPECT_EQ(draw("bad.uov"), 0);
    EXPECT_EQ(dc.lines.size(), 1u);
    EXPECT_EQ(draw("missing.uov"), 0);
}

TEST_F(UserOverlays, TrackTicksAndTimeLabelsFollowTheClock) {
    // One point an hour from 21h of one day (JD .375 = 21h UT), ticks every 3 points, labels
    // every 6: the labels fall on 00h, 06h, 12h and 18h of the days, not on the point numbers.
    chart->time_format = 0;
    chart->zone_code = 0;
    const auto track = arc(30, 80.0, 0.0, 0.3);
    const double first = 2451545.375; // 2000 Jan 1, 21h UT
    ASSERT_EQ(append_uov_track("track.uov", 0xFFFF, 30, as_pairs(track), 3, first, 1.0 / 24, 6, "Moon"), 0);
    place_label(chart->surface, nullptr, 0, 0, 0, 0, 0); // an empty label queue
    ASSERT_EQ(draw("track.uov"), 0);
    EXPECT_TRUE(chart->key_bits & kKeyUserOverlay);
    const size_t lines = dc.lines.size();
    place_label(chart->surface, nullptr, 0, 0, -1, 0, 0); // the queued labels are drawn
    place_label(chart->surface, nullptr, 0, 0, 0, 0, 0);
    std::vector<std::string> labels;
    for (const std::string& c : dc.calls)
        if (c.rfind("text ", 0) == 0) labels.push_back(c.substr(c.rfind(' ') + 1));
    ASSERT_FALSE(labels.empty());
    for (const std::string& l : labels) EXPECT_TRUE(l == "00" || l == "06" || l == "12" || l == "18") << l;
    // 29 segments and a tick at every third hour of the clock (00h, 03h, ...): nine of them, as
    // the first point, at 21h, has no segment to cross.
    EXPECT_EQ(lines, 29u + 9u);

    // Picking the track gives the time at the nearest point and the object's name.
    const FoundObject f = pick("track.uov", 80.0 + 0.3 * 4.5, 0.0);
    ASSERT_EQ(f.kind, kKindUovItem);
    double jd = 0;
    std::memcpy(&jd, &f.ids[2], sizeof jd);
    EXPECT_NEAR(jd, first + 4.5 / 24, 0.02);
    EXPECT_STREQ(f.text + 20, "Moon");
}

TEST_F(UserOverlays, TheDrawingToolsWriteWhatTheChartShowsAgain) {
    std::strcpy(chart->current_overlay_file, "mine.uov");
    write_file("mine.uov", "n My drawings\n");
    chart->overlay_colour = 0x00FF00;
    int a_x = 0, a_y = 0, b_x = 0, b_y = 0;
    const double a[2] = {-84.0 * kDegToRad, 0.0}, b[2] = {-86.0 * kDegToRad, 1.0 * kDegToRad};
    sky_to_pixel(chart, a, &a_x, &a_y);
    sky_to_pixel(chart, b, &b_x, &b_y);
    const int points[4] = {a_x, a_y, b_x, b_y};

    chart->drawing_tool = 7;
    dc.lines.clear();
    EXPECT_EQ(add_user_drawing(chart, points, nullptr), 0);
    EXPECT_EQ(dc.lines.size(), 1u);
    chart->drawing_tool = 8;
    EXPECT_EQ(add_user_drawing(chart, points, ("Line one\r\nline two" + std::string(500, '!')).c_str()), 0);
    chart->drawing_tool = 9;
    EXPECT_EQ(add_user_drawing(chart, points, nullptr), 0);

    // After a restart the file draws the same things: a segment, a text and a circle.
    const std::string text = file_text("mine.uov");
    EXPECT_NE(text.find("t " ), std::string::npos);
    EXPECT_EQ(text.find("Line one\r"), std::string::npos);
    EXPECT_NE(text.find("Line oneline two!!!"), std::string::npos);
    api_free_chart(slot);
    api_shutdown();
    slot = api_create_chart();
    chart = chart_at(slot);
    set_chart_size(chart, 800, 600);
    chart->surface->dc = &dc;
    chart->abort_callback = nullptr;
    look_at(85.0, 0.0, 4);
    ASSERT_EQ(draw("mine.uov"), 0);
    EXPECT_GT(dc.lines.size(), 1u); // the segment and the circle's arcs
    EXPECT_TRUE(std::any_of(dc.calls.begin(), dc.calls.end(),
                            [](const std::string& c) { return c.find("Line oneline two") != std::string::npos; }));
    EXPECT_EQ(pick("mine.uov", 85.0, 0.5).sub_kind, 1);
    // The circle's radius is the drag's length, 2.236 degrees: its rim west of the centre.
    const FoundObject rim = pick("mine.uov", 84.0 - 2.236, 0.0);
    EXPECT_EQ(rim.sub_kind, 2);
    int rim_x = 0, rim_y = 0;
    const double rim_at[2] = {-(84.0 - 2.236) * kDegToRad, 0.0};
    sky_to_pixel(chart, rim_at, &rim_x, &rim_y);
    EXPECT_NEAR(rim.found_x, rim_x, 2);
}

// ---- the list files ----

std::string list_line(const std::string& name, char mark, const std::string& description,
                      const std::string& widths = "180 0.0") {
    std::string l = name;
    l.resize(13, ' ');
    l += mark;
    l += ' ';
    l += description;
    l.resize(45, ' ');
    l += widths;
    l.resize(52, ' ');
    return l + "\n";
}

class OverlayLists : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        write_file("overlays.nam", "0006" + std::string(47, ' ') + "!\n" +
                                       list_line("constbnd", '*', "Constellation boundaries") +
                                       list_line("constlin", '*', "Constellation lines") +
                                       list_line("constlab", '*', "Constellation names") +
                                       list_line("milkyway", '*', "Milky Way outline") +
                                       list_line("comet.uov", ' ', "Comet track") +
                                       list_line("zodiac.uov", '*', "Zodiac"));
    }
    std::string line_of(int entry) {
        return read_file((folder / "overlays.nam").string()).substr(53 * (entry + 1), 52);
    }
};

TEST_F(OverlayLists, EntriesAreEditedInPlace) {
    char text[64] = "";
    EXPECT_EQ(edit_overlay_list(text, 4, 0), 0);
    EXPECT_EQ(std::string(text), line_of(4));
    EXPECT_EQ(edit_overlay_list(text, 4, 13), 0);
    EXPECT_EQ(line_of(4)[13], '*');
    EXPECT_EQ(edit_overlay_list(text, 4, 13), 0);
    EXPECT_EQ(line_of(4)[13], ' ');

    struct Case {
        const char* text;
        int mode;
        const char* written;
    } cases[] = {{"7.5", '-', "7.5"}, {"0.75", '1', ".75"}, {"30", '-', " 30"}, {"45'", '1', ".75"},
                 {"5000", '-', "999"}, {"-3", '1', ".00"}, {"120", '1', "120"}};
    for (const Case& c : cases) {
        std::strcpy(text, c.text);
        ASSERT_EQ(edit_overlay_list(text, 5, c.mode), 0) << c.text;
        EXPECT_EQ(line_of(5).substr(c.mode == '-' ? 45 : 49, 3), c.written) << c.text;
    }
    EXPECT_EQ(line_of(5).size(), 52u);
    EXPECT_EQ(edit_overlay_list(text, 5, 7), -1);
    EXPECT_EQ(edit_overlay_list(text, 6, 13), -3);
    EXPECT_EQ(edit_overlay_list(text, -1, 13), -3);
    std::filesystem::remove(folder / "overlays.nam");
    EXPECT_EQ(edit_overlay_list(text, 1, 13), -2);
}

TEST_F(OverlayLists, NewEntriesAreSortedAfterTheFixedOnes) {
    write_file("aaa.uov", "n existing\n");
    char name[32] = "aaa.uov";
    ASSERT_EQ(add_overlay_entry(name, "overlays.nam", "Asteroid path"), 0);
    EXPECT_STRNE(name, "aaa.uov"); // made unique: aaa.uov exists
    const std::string list = read_file((folder / "overlays.nam").string());
    ASSERT_EQ(list.size(), 53u * 8);
    EXPECT_EQ(list.substr(0, 4), "0007");
    // The fixed four stay where they were; the rest by description.
    EXPECT_EQ(line_of(0).substr(0, 8), "constbnd");
    EXPECT_EQ(line_of(3).substr(0, 8), "milkyway");
    EXPECT_EQ(line_of(4).substr(15, 13), "Asteroid path");
    EXPECT_EQ(line_of(4).substr(45, 7), "180 0.0");
    EXPECT_EQ(line_of(5).substr(15, 11), "Comet track");
    EXPECT_EQ(line_of(6).substr(15, 6), "Zodiac");
    for (int i = 0; i < 7; ++i) EXPECT_EQ(list[53 * (i + 1) + 52], '\n');

    // marks.nam: a description already listed gives that entry's file back.
    write_file("marks.nam", "0003" + std::string(47, ' ') + "!\n" +
                                list_line("startup.mar", ' ', "Start-up chart", "") +
                                list_line("default.mar", ' ', "Default chart", "") +
                                list_line("mark0001.mar", '*', "Orion", ""));
    std::strcpy(name, "mark0000.mar");
    ASSERT_EQ(add_overlay_entry(name, "marks.nam", "Orion"), 0);
    EXPECT_STREQ(name, "mark0001.mar");
    std::strcpy(name, "mark0000.mar");
    ASSERT_EQ(add_overlay_entry(name, "marks.nam", std::string(60, 'L').c_str()), 0);
    const std::string marks = read_file((folder / "marks.nam").string());
    EXPECT_EQ(marks.substr(0, 4), "0004");
    EXPECT_EQ(marks.size(), 53u * 5);
    EXPECT_FALSE(std::filesystem::exists(folder / "zlist.tmp"));

    // The pick list of the dialog: the entries after the fixed ones, under a heading.
    ASSERT_EQ(make_overlay_pick_list(1), 0);
    const std::string pick = read_file((folder / "z.nam").string());
    EXPECT_EQ(pick.substr(0, 6), "0004 \n");
    EXPECT_NE(pick.find("Asteroid path"), std::string::npos);
    EXPECT_EQ(pick.find("constbnd"), std::string::npos);
}

// An overlay list far past any real one (its entries, then zeros): a new entry is refused
// rather than the list written back short, the dialog's pick list holds the entries before
// the cap, and the user is told once.
TEST_F(OverlayLists, AListPastItsCapIsListedButNeverRewritten) {
    const std::string list = read_file((folder / "overlays.nam").string());
    write_long_file("overlays.nam", list, kListFileLimit + 1);
    char name[32] = "new.uov";
    EXPECT_EQ(add_overlay_entry(name, "overlays.nam", "Asteroid path"), -1);
    EXPECT_EQ(std::filesystem::file_size(folder / "overlays.nam"), kListFileLimit + 1);
    ASSERT_EQ(make_overlay_pick_list(1), 0);
    const std::string pick = read_file((folder / "z.nam").string());
    EXPECT_NE(pick.find("Zodiac"), std::string::npos);
    EXPECT_LT(pick.size(), 1000u);
    EXPECT_EQ(boxes_naming("overlays.nam", "64 MB"), 1);
}

// A drawing file far past any real one is read only as far as its cap, and said once.
TEST_F(UserOverlays, AFilePastItsCapIsReadToIt) {
    write_long_file("huge.uov", "n Huge\n", kOverlayFileLimit + 1);
    draw("huge.uov");
    EXPECT_EQ(boxes_naming("huge.uov", "256 MB"), 1);
    EXPECT_EQ(std::filesystem::file_size(folder / "huge.uov"), kOverlayFileLimit + 1);
}

// ---- the kept index: what a chart reads of a file ----

class UserOverlayIndex : public UserOverlays {
  protected:
    // Every segment whose two ends are well inside the chart is drawn end to end, and nothing
    // else is drawn that is longer than the longest segment.
    void expect_drawn_as_segments(const std::vector<std::array<double, 2>>& points, bool closed,
                                  const std::string& where) {
        std::vector<std::array<int, 2>> pixels;
        std::vector<bool> inside;
        for (const auto& p : points) {
            // The file holds 24-bit angles.
            uint8_t bytes[6];
            encode_angle24(bytes, p[0]);
            encode_angle24(bytes + 3, p[1]);
            const double held[2] = {angle_next_to(decode_angle24(bytes), chart->projection.centre_ra), decode_angle24(bytes + 3)};
            int x = 0, y = 0;
            const bool ok = sky_to_pixel(chart, held, &x, &y) == 0;
            pixels.push_back({x, y});
            inside.push_back(ok && x > 2 && x < 797 && y > 2 && y < 597);
        }
        const size_t n = points.size();
        double longest = 0;
        for (size_t i = 1; i < n + (closed ? 1 : 0); ++i) {
            const size_t a = i - 1, b = i % n;
            longest = std::max(longest, std::hypot(pixels[b][0] - pixels[a][0], pixels[b][1] - pixels[a][1]));
            if (!inside[a] || !inside[b]) continue;
            const bool found = std::any_of(dc.lines.begin(), dc.lines.end(), [&](const RecordingDc::Line& l) {
                // Either way round: the clipping may turn a segment.
                const std::array<int, 2> p0{l.x0, l.y0}, p1{l.x1, l.y1};
                return (p0 == pixels[a] && p1 == pixels[b]) || (p0 == pixels[b] && p1 == pixels[a]);
            });
            EXPECT_TRUE(found) << where << ": segment " << a << " to " << b;
        }
        for (const RecordingDc::Line& l : dc.lines)
            EXPECT_LE(std::hypot(l.x1 - l.x0, l.y1 - l.y0), longest + 2) << where << ": a line joins points apart";
    }
    void write_polyline(const char* file, char kind, const std::vector<std::array<double, 2>>& points) {
        write_file(file, "");
        ASSERT_EQ(append_uov_track(file, 0xFF00, static_cast<int>(points.size()), as_pairs(points), -1, 0, 0, 0, ""), 0);
        std::string text = file_text(file);
        text[0] = kind;
        write_file(file, text);
    }
    double field_deg() const { return 800 / std::fabs(chart->projection.scale) / kDegToRad; }
};

// A line that leaves the chart for many pieces and comes back at the start of a piece is drawn
// as its segments are drawn each on its own: the return starts at the point before it, and
// nothing joins the points either side of the part the chart skips.
TEST_F(UserOverlayIndex, ALineThatLeavesTheChartIsNotJoinedAcrossWhatTheChartSkips) {
    for (double zoom : {7.0, 5.0}) {
        look_at(85.0, 0.0, zoom);
        const double f = field_deg();
        std::vector<std::array<double, 2>> points;
        for (int i = 0; i < 300; ++i) {
            double ra = 85.0, dec = 0.0;
            if (i < 32) { // piece 0 across the chart, then away
                ra = 85.0 - 0.4 * f + i * 0.025 * f;
                dec = -0.2 * f;
            } else if (i < 256) { // far to the east, for pieces 1 to 7
                ra = 125.0 + 0.1 * (i % 50);
                dec = -5.0 + 0.04 * i;
            } else { // back at the start of piece 8
                ra = 85.0 + 0.4 * f - (i - 256) * 0.02 * f;
                dec = 0.2 * f;
            }
            points.push_back({-ra * kDegToRad, dec * kDegToRad});
        }
        for (char kind : {'l', 'c'}) {
            const std::string where = std::string(1, kind) + " at zoom " + std::to_string(zoom);
            // Each segment as a line of its own.
            write_file("apart.uov", "");
            for (size_t i = 1; i < points.size() + (kind == 'c' ? 1 : 0); ++i) {
                const std::array<double, 2> pair[2] = {points[i - 1], points[i % points.size()]};
                ASSERT_EQ(append_uov_track("apart.uov", 0xFF00, 2, as_pairs({pair[0], pair[1]}), -1, 0, 0, 0, ""), 0);
            }
            ASSERT_EQ(draw("apart.uov"), 0);
            std::vector<std::array<int, 4>> apart;
            for (const auto& l : dc.lines)
                apart.push_back({l.x0, l.y0, l.x1, l.y1});
            write_polyline("gap.uov", kind, points);
            ASSERT_EQ(draw("gap.uov"), 0);
            std::vector<std::array<int, 4>> whole;
            for (const auto& l : dc.lines)
                whole.push_back({l.x0, l.y0, l.x1, l.y1});
            EXPECT_EQ(whole, apart) << where;
            expect_drawn_as_segments(points, kind == 'c', where);
        }
    }
}

// Lines at 0h (where the cells' right ascension turns), at 12h (where the file's angles turn)
// and round a pole, each drawn at every field and wherever the chart shows them.
TEST_F(UserOverlayIndex, LinesAtTheTurnsAndRoundAPoleAreDrawnWhereverShown) {
    struct Line {
        const char* name;
        double ra, dec; // centre, degrees
        bool ring;      // a ring round the pole instead of a short east-west line
    } lines[] = {{"0h", 0.0, 5.0, false}, {"12h", 180.0, -5.0, false}, {"north", 0.0, 89.9, true},
                 {"south", 0.0, -89.9, true}};
    for (const Line& line : lines) {
        std::vector<std::array<double, 2>> points;
        for (int i = 0; i < 100; ++i) {
            if (line.ring)
                points.push_back({-i * 3.6 * kDegToRad, line.dec * kDegToRad});
            else
                points.push_back({-(line.ra - 0.1 + 0.002 * i) * kDegToRad, line.dec * kDegToRad});
        }
        write_polyline("turn.uov", 'l', points);
        for (double zoom : {9.0, 6.0, 3.0}) {
            look_at(85.0, 0.0, zoom);
            const double field = field_deg();
            for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {-0.4, 0.0}, {0.4, 0.0}, {0.0, -0.3}, {0.0, 0.3}}) {
                const double dec = std::clamp(line.dec + dy * field, -90.0, 90.0);
                look_at(line.ra + dx * field / std::max(0.01, std::cos(dec * kDegToRad)), dec, zoom);
                // The redraw keeps the centre within 0 .. 2 pi.
                chart->projection.centre_ra -= kTwoPi * std::floor(chart->projection.centre_ra / kTwoPi);
                prepare_projection(&chart->projection);
                ASSERT_EQ(draw("turn.uov"), 0);
                expect_drawn_as_segments(points, false, std::string(line.name) + " at zoom " + std::to_string(zoom) +
                                                            " offset " + std::to_string(dx) + " " + std::to_string(dy));
            }
        }
    }
}

// What is kept of a file stands for it only while it is unchanged: a line moved by writing the
// file again to the same length is drawn where it now is.
TEST_F(UserOverlayIndex, AFileWrittenAgainIsReadAnew) {
    look_at(85.0, 0.0, 6.0);
    const auto before = arc(40, 84.8, -0.1, 0.01);
    write_polyline("moved.uov", 'l', before);
    ASSERT_EQ(draw("moved.uov"), 0);
    expect_drawn_as_segments(before, false, "before");
    const auto after = arc(40, 84.8, 0.1, 0.01);
    write_polyline("moved.uov", 'l', after);
    ASSERT_EQ(draw("moved.uov"), 0);
    expect_drawn_as_segments(after, false, "after");
}

// The one segment that joins the last point of a piece to the first of the next crosses a
// narrow chart whose field neither piece's other points come near: it is drawn, as the same
// segment written as a line of its own is.
TEST_F(UserOverlayIndex, ASegmentBetweenTwoPiecesThatCrossesANarrowChartIsDrawn) {
    look_at(85.0, 0.0, 9.0);
    const double f = field_deg();
    std::vector<std::array<double, 2>> points;
    for (int i = 0; i < 2 * kUovPiecePoints; ++i) {
        const double ra = i < kUovPiecePoints ? 85.0 - 2.0 * f - (kUovPiecePoints - 1 - i) * 0.1 * f
                                              : 85.0 + 2.0 * f + (i - kUovPiecePoints) * 0.1 * f;
        points.push_back({-ra * kDegToRad, 0.05 * f * kDegToRad});
    }
    write_file("alone.uov", "");
    const std::array<double, 2> pair[2] = {points[kUovPiecePoints - 1], points[kUovPiecePoints]};
    ASSERT_EQ(append_uov_track("alone.uov", 0xFF00, 2, as_pairs({pair[0], pair[1]}), -1, 0, 0, 0, ""), 0);
    ASSERT_EQ(draw("alone.uov"), 0);
    ASSERT_FALSE(dc.lines.empty());
    std::vector<std::array<int, 4>> alone;
    for (const auto& l : dc.lines)
        alone.push_back({l.x0, l.y0, l.x1, l.y1});
    write_polyline("across.uov", 'l', points);
    ASSERT_EQ(draw("across.uov"), 0);
    std::vector<std::array<int, 4>> whole;
    for (const auto& l : dc.lines)
        whole.push_back({l.x0, l.y0, l.x1, l.y1});
    EXPECT_EQ(whole, alone);
}

// The kept index stands for the file as far as it was read: read again to a smaller size (a
// lower cap), it holds no item past that size.
TEST_F(UserOverlayIndex, AFileReadAgainToASmallerSizeKeepsNothingPastIt) {
    write_file("three.uov", "");
    for (double dec : {-0.1, 0.0, 0.1})
        ASSERT_EQ(append_uov_track("three.uov", 0xFF00, 40, as_pairs(arc(40, 84.8, dec, 0.01)), -1, 0, 0, 0, ""), 0);
    const std::string path = (folder / "three.uov").string();
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const long whole = static_cast<long>(std::filesystem::file_size(path));
    const auto full = kept_uov_index(f, "three.uov", whole);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->items.size(), 3u);
    const long part = static_cast<long>(full->items[2].line); // up to the third item's line
    const auto cut = kept_uov_index(f, "three.uov", part);
    std::fclose(f);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->items.size(), 2u);
    for (const UovItem& item : cut->items)
        EXPECT_LT(static_cast<long>(item.line), part);
    for (const UovPiece& piece : cut->pieces)
        EXPECT_LT(piece.item, cut->items.size());
}

} // namespace
