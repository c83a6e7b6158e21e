// The label queue (slots, collisions, reserved boxes, flushing) and the pick tests.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/draw_test_util.h"

namespace {

// A PostScript surface: flushed labels write "(text) showN" where N is the slot they took.
struct LabelQueue : ::testing::Test {
    DrawSurface s;
    PsCapture ps;
    void SetUp() override {
        init_surface(s, 200, 100);
        s.ps_file = ps.f;
        s.char_width = 7;
        s.char_height = 12;
        s.colour = 0;
    }
    void TearDown() override { place_label(&s, nullptr, 0, 0, 0, 0, 0); }
    std::string flush() {
        place_label(&s, nullptr, 0, 0, -1, 0, 0);
        return ps.text();
    }
};

TEST_F(LabelQueue, NearTheRightEdgeGoesLeft) {
    EXPECT_EQ(place_label(&s, "Abc", 195, 50, 0, 2, 2), 1);
    EXPECT_NE(flush().find("(Abc) show5\n"), std::string::npos);
}

TEST_F(LabelQueue, PreferredSlotIsTriedFirstThenTheOthers) {
    s.preferred_label_slot = 2; // alignment code of slot 7
    EXPECT_EQ(place_label(&s, "One", 100, 50, 0, 2, 2), 1);
    // Slot 7 is taken; slots 1 and 2 come within a character of it, so slot 3 is next.
    EXPECT_EQ(place_label(&s, "Two", 100, 50, 0, 2, 2), 1);
    // Far from the others, with slot 7 off the left edge: slot 1.
    EXPECT_EQ(place_label(&s, "Three", 3, 20, 0, 2, 2), 1);
    std::string out = flush();
    EXPECT_NE(out.find("(One) show7\n"), std::string::npos);
    EXPECT_NE(out.find("(Two) show3\n"), std::string::npos);
    EXPECT_NE(out.find("(Three) show1\n"), std::string::npos);
}

TEST_F(LabelQueue, ReservedBoxesBlockMovingPassLabelsDoNot) {
    place_label(&s, nullptr, 0, 0, 1, 200, 100); // the whole surface reserved
    EXPECT_EQ(place_label(&s, "Hidden", 100, 50, 0, 2, 2), 0);
    EXPECT_EQ(place_label(&s, "Forced", 100, 50, 0, -1, 2), 1); // one slot only, result 1
    EXPECT_EQ(flush().find("Hidden"), std::string::npos);
    place_label(&s, nullptr, 0, 0, 0, 0, 0);
    s.pass_bits = 3;
    EXPECT_EQ(place_label(&s, "Moon", 100, 50, 0, 2, 2), 1);
    s.pass_bits = 0;
    EXPECT_EQ(place_label(&s, "Star", 100, 50, 0, 2, 2), 1);
    std::string out = flush();
    EXPECT_NE(out.find("(Moon) show0\n"), std::string::npos);
    EXPECT_NE(out.find("(Star) show0\n"), std::string::npos); // the same slot: not blocked
}

TEST_F(LabelQueue, DroppedAndLongLabels) {
    place_label(&s, "Gone", 50, 50, 0, 2, 2);
    drop_labels_near(53, 37, 5); // near its top-left corner (52, 36)
    std::string long_text(300, 'L');
    long_text += "(\\)";
    s.width = 5000;
    EXPECT_EQ(place_label(&s, long_text.c_str(), 10, 90, 0, 2, 2), 1);
    std::string out = flush();
    EXPECT_EQ(out.find("Gone"), std::string::npos);
    // Kept to the fixed length of a label text; the rest is cut.
    EXPECT_NE(out.find("(" + std::string(LABEL_TEXT_MAX, 'L') + ") show0\n"), std::string::npos);
}

TEST_F(LabelQueue, LabelsWithParenthesesRenderInGhostscript) {
    const char* names[] = {"M 31 (And)", "a\\b", ")) showpage ((", "(", "NGC 7000)"};
    int y = 10;
    for (const char* n : names) {
        place_label(&s, n, 20, y, 0x0000FF, 2, 2);
        y += 18;
    }
    std::string out = flush();
    EXPECT_NE(out.find("(\\)\\) showpage \\(\\() show"), std::string::npos);
    EXPECT_EQ(render_with_ghostscript(out, "labels"), "");
}

TEST(LabelQueueOnDevice, FlushDrawsAtTheBoxCorner) {
    DrawSurface s;
    init_surface(s, 200, 100);
    RecordingDc dc;
    s.dc = &dc;
    s.char_width = 6;
    s.char_height = 12;
    set_text_language('a'); // no character mapping: one outline run
    s.align = ALIGN_RIGHT;  // the queue measures and places with its own alignment
    EXPECT_EQ(place_label(&s, "Vega", 50, 50, 0xFFFFFF, 3, 3), 1);
    EXPECT_EQ(s.align, ALIGN_RIGHT);
    EXPECT_TRUE(dc.calls.empty());
    place_label(&s, nullptr, 0, 0, -1, 0, 0);
    ASSERT_EQ(dc.calls.size(), 1u);
    EXPECT_EQ(dc.calls[0], "text 53 35 Vega"); // slot 0: right of and above the point
    place_label(&s, nullptr, 0, 0, 0, 0, 0);
    set_text_language('e');
}

TEST(PixelDistance, Values) {
    EXPECT_EQ(pixel_distance(3, 4), 5);
    EXPECT_EQ(pixel_distance(40000, 0), 32700);
    EXPECT_EQ(pixel_distance(0, -32701), 32700);
    EXPECT_EQ(pixel_distance(-7, 7), 9);
    EXPECT_EQ(pixel_distance(0, 0), 0);
}

TEST(SegmentGeometry, NearestPointsAndDistances) {
    int nx, ny;
    EXPECT_EQ(nearest_on_segment(5, 5, 0, 0, 10, 0, &nx, &ny), 25);
    EXPECT_EQ(nx, 5);
    EXPECT_EQ(ny, 0);
    EXPECT_EQ(nearest_on_segment(-3, 4, 0, 0, 10, 0, &nx, &ny), 25);
    EXPECT_EQ(nx, 0);
    EXPECT_EQ(nearest_on_segment(0, 0, 40000, 40000, 40000, 40001, nullptr, nullptr), 1073676289);
    EXPECT_EQ(segment_distance_sq(3, 4, 10, 4), 25);   // a nearest
    EXPECT_EQ(segment_distance_sq(-10, 4, -3, 4), 25); // b nearest
    EXPECT_EQ(segment_distance_sq(-5, 3, 5, 3), 9);    // foot inside
    EXPECT_EQ(segment_distance_sq(0, 0, 0, 0), 0);
}

struct Picking : ::testing::Test {
    std::unique_ptr<ChartState> chart = std::make_unique<ChartState>();
    void SetUp() override {
        chart->width_px = 200;
        chart->height_px = 100;
    }
    void pass() {
        start_pick_pass(chart.get());
        pick_point(chart.get(), 60, 50); // both 10 pixels from the cursor
        pick_point(chart.get(), 50, 60);
    }
};

TEST_F(Picking, TiesGoToTheFirstThenNextObjectSteps) {
    begin_pick(chart.get(), 50, 50, 0);
    EXPECT_EQ(chart->found.cursor_y, 50);
    pass();
    EXPECT_EQ(chart->found.found_x, 60);
    EXPECT_EQ(chart->found.found_y, 50);
    begin_pick(chart.get(), 0, 0, 1);
    pass();
    EXPECT_EQ(chart->found.found_x, 50);
    EXPECT_EQ(chart->found.found_y, 40); // counted upwards
    begin_pick(chart.get(), 0, 0, 1);
    pass();
    EXPECT_STREQ(chart->found.text, "Rubbish");
    EXPECT_EQ(chart->found.found_x, 100);
    EXPECT_EQ(chart->found.found_y, 100);
}

TEST_F(Picking, CirclesRectanglesSegments) {
    begin_pick(chart.get(), 50, 50, 0);
    start_pick_pass(chart.get());
    EXPECT_EQ(pick_circle(chart.get(), 80, 50, 20), 1); // 30 to the centre, 10 to the ring
    EXPECT_EQ(chart->found.found_x, 60);
    EXPECT_EQ(chart->found.found_y, 50);
    EXPECT_EQ(pick_rectangle(chart.get(), 50, 50, 20, 4), 1); // inside: the nearest edge
    EXPECT_EQ(chart->found.found_x, 50);
    EXPECT_EQ(chart->found.found_y, 100 - 46);
    // A line through the cursor ranks behind the edge 4 pixels away; alone it is taken.
    EXPECT_EQ(pick_segment(chart.get(), 40, 50, 60, 50), 0);
    start_pick_pass(chart.get());
    EXPECT_EQ(pick_segment(chart.get(), 40, 50, 60, 50), 1);
    EXPECT_EQ(chart->found.found_x, -10);
    EXPECT_EQ(chart->found.extra[0], 10);
    EXPECT_NEAR(chart->pick_best, 1 + kLineBehindObjects, 0.01);
    EXPECT_EQ(pick_point(chart.get(), 90, 90), 0); // farther than the best
    EXPECT_EQ(pick_point(chart.get(), 53, 50), 1); // an object 3 pixels off comes first
    EXPECT_EQ(chart->found.detail, -1);
}

TEST_F(Picking, RememberSelection) {
    const double p1[2] = {1, 2}, p2[2] = {3, 4};
    chart->pair_event_jd = 5;
    remember_selection(chart.get(), 2, 7, p1);
    remember_selection(chart.get(), 3, 9, p2);
    EXPECT_EQ(chart->selection_kind[0], 2);
    EXPECT_EQ(chart->selection_number[0], 7);
    EXPECT_EQ(chart->selection_position[0][0], 1);
    EXPECT_EQ(chart->last_selection_position[0], 1);
    EXPECT_EQ(chart->pair_event_jd, 0);
    remember_selection(chart.get(), 3, 9, p1); // the same object moved: previous kept
    EXPECT_EQ(chart->selection_kind[0], 2);
    EXPECT_EQ(chart->last_selection_position[0], 3);
    EXPECT_EQ(chart->selection_position[1][0], 1);
}

} // namespace
