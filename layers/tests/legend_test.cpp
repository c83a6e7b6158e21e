// The legend: the strip's items at their rectangles, the clickable date-time parts, the
// reservation in the label queue, the zoom box, the scale text, and the chart numbers of the
// printed atlases and the lunar atlas for known positions.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "layers/legend.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "engine/testing/draw_test_util.h"
#include "engine/testing/recording_dc.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/chart/zoom.h"
#include "ephemkit/ephemkit.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

constexpr int W = 640, H = 480;

class LegendTest : public WorkFolderTest {
  protected:
    std::unique_ptr<ChartState> chart{new ChartState{}};
    DrawSurface surface{};
    RecordingDc dc;

    void SetUp() override {
        WorkFolderTest::SetUp();
        // Month names are process-wide; other tests may have loaded others.
        static const char* const kMonths[] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (int m = 1; m <= 12; ++m)
            month_name(m, kMonths[m]);
        init_surface(surface, W, H);
        dc.w = W;
        dc.h = H;
        surface.dc = &dc;
        surface.char_width = 6;
        surface.char_height = 12;
        surface.contrast = 0xFFFFFF;
        chart->surface = &surface;
        chart->width_px = W;
        chart->height_px = H;
        chart->observer_body = 3;
        chart->chart_jd = 2451989.7103356481; // 2001-03-21 05:02:53 UT
        chart->feature_bits = kFeatureLegend;
        chart->legend_bits = kLegendNoMagnitudeKey | kLegendNoObjectKey | kLegendNoCompass; // no keys, no compass
        chart->epoch_letter = 'J';
        chart->epoch = 2000.0;
        for (int i = 0; i < kZoomLevelCount; ++i)
            chart->zoom_widths[i] = default_zoom_width(i);
        chart->zoom_level = 5;
        Projection& p = chart->projection;
        p.type = kProjStereographic;
        p.view_x1 = W;
        p.view_y1 = H;
        p.centre_x = W / 2.0;
        p.centre_y = H / 2.0;
        p.scale = scale_of_level(chart.get(), 5);
        prepare_projection(&p);
    }
    void TearDown() override {
        free_star_sizes(&surface); // the magnitude key's star dots build the table
        WorkFolderTest::TearDown();
    }
    int layout(LegendItem* items) {
        DeviceContext* saved = surface.dc;
        surface.dc = nullptr;
        const int n = layout_legend_strip(chart.get(), items);
        surface.dc = saved;
        return n;
    }
};

TEST_F(LegendTest, StripItemsFollowTheTableOrderStackedToTheBottom) {
    chart->legend_bits |= kLegendDateTime | kLegendZoom | kLegendAtlas516 | kLegendAtlasSection;
    LegendItem items[kLegendItemMax];
    int measured[4];
    legend_item_at(chart.get(), 0, 0, measured); // a layout on the device measures the date
    const int n = layout(items);
    ASSERT_EQ(n, 4);
    const int codes[] = {276, 41, -1, -8};
    const int standard = 21 * 7 + 1;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(items[i].code, codes[i]);
        EXPECT_EQ(items[i].bottom - items[i].top, 12);
        if (i) {
            EXPECT_EQ(items[i].top, items[i - 1].bottom);
            EXPECT_EQ(items[i].right - items[i].left, standard);
        }
    }
    EXPECT_EQ(items[n - 1].bottom, H - 2);
    // "21 Mar 2001 05:02:53" as the device measured it (six pixels a character) and one
    // character more; the layout without the device keeps that measure.
    EXPECT_EQ(items[0].right - items[0].left, 20 * 6 + 7);
    // A time the device has not measured counts each character's average width plus one.
    chart->chart_jd += 1.0;
    layout(items);
    EXPECT_EQ(items[0].right - items[0].left, 20 * 7 + 7);
    chart->chart_jd -= 1.0;

    // Without the legend bit there is nothing, and the hit test says so.
    chart->feature_bits = 0;
    EXPECT_EQ(layout(items), 0);
    int rect[4] = {9, 9, 9, 9};
    EXPECT_EQ(legend_item_at(chart.get(), 5, H - 5, rect), -1);
    EXPECT_EQ(rect[0] | rect[1] | rect[2] | rect[3], 0);
}

TEST_F(LegendTest, KeysCompassPhaseAndAlignment) {
    chart->legend_bits = kLegendZoom | kLegendMoonPhase; // mag key and object key shown, compass and phase
    chart->key_bits = 0x5 | kKeyOverlayKind2;     // two object kinds and one overlay kind drawn
    LegendItem items[kLegendItemMax];
    int n = layout(items);
    std::string codes;
    for (int i = 0; i < n; ++i)
        codes += std::to_string(items[i].code) + " ";
    EXPECT_EQ(codes, "41 64 35 4 -4 279 31 ");
    // The key column stands above the strip, the compass and phase to its right.
    const LegendItem &zoom = items[0], &group = items[1], &compass = items[5], &phase = items[6];
    EXPECT_LT(group.bottom, zoom.top + 2);
    EXPECT_EQ(items[2].bottom - items[2].top, 5 * 12 + 2);
    EXPECT_EQ(items[3].bottom - items[3].top, 2 * 12);
    EXPECT_EQ(compass.left, items[2].right);
    EXPECT_EQ(phase.left, compass.right);
    EXPECT_EQ(compass.bottom - compass.top, 3 * 12 + 3);
    EXPECT_EQ(phase.right - phase.left, 6 * 7);

    // Bit 0: keys at the bottom left, the strip shifted right past them.
    chart->legend_layout = 1;
    n = layout(items);
    EXPECT_EQ(items[0].code, 41);
    EXPECT_GE(items[0].left, items[6].right);
    EXPECT_EQ(items[2].bottom + 0, items[3].top);
    // Bit 2: the right edge at width - 1; bit 3: the top at row 1.
    chart->legend_layout = 4 | 8;
    n = layout(items);
    int right = 0, top = H;
    for (int i = 0; i < n; ++i) {
        right = std::max(right, items[i].right);
        top = std::min(top, items[i].top);
    }
    EXPECT_EQ(right, W - 1);
    EXPECT_EQ(top, 1);
    // Bit 1 centres it.
    chart->legend_layout = 2;
    n = layout(items);
    int left = W;
    right = 0;
    for (int i = 0; i < n; ++i) {
        left = std::min(left, items[i].left);
        right = std::max(right, items[i].right);
    }
    EXPECT_LE(std::abs((left + right) / 2 - W / 2), 1);
}

// The key column holds the widest key text it can show, whichever kinds the last redraw drew:
// the redraw reserves the legend's rectangles before its layers say what they drew, so a
// column that followed those kinds would move the labels beside it from one redraw to the
// next. A hit test without the device finds the column as the device measured it, and each
// object key line stays in its item, however tall its symbol.
TEST_F(LegendTest, KeyColumnHoldsEveryKeyTextWhicheverKindsWereDrawn) {
    // The key texts as the installed table words them (line n is text n).
    std::vector<std::string> lines(1166);
    const char* const kinds[] = {"Open cluster",     "Globular cluster", "Diffuse nebula", "Planetary nebula",
                                 "Galaxy",           "Cluster with nebula", "NEWS",        "Boundaries",
                                 "Figures",          "Tracks"};
    for (int i = 0; i < 10; ++i)
        lines[871 + i] = kinds[i];
    lines[1097] = "Galaxy cluster";
    lines[1165] = "Dark nebula";
    std::string table;
    for (size_t n = 1; n < lines.size(); ++n)
        table += lines[n] + "\n";
    write_file("text/strings.dat", table);
    get_text_string(-1);
    chart->legend_bits = kLegendZoom | kLegendNoCompass; // zoom item, magnitude key, object and overlay keys
    chart->symbol_size_px = 8;
    const int longest = 6 * 19;       // "Cluster with nebula", six pixels a character
    struct Case {
        unsigned key_bits;
        const char* drawn;
    } cases[] = {{1u << 4, "Galaxy"},
                 {1u << 3, "Planetary nebula"},
                 {(1u << 3) | 0x2000, "Planetary nebula"},
                 {(1u << 3) | (1u << 4) | 0x4000, "Galaxy"}, // below the nebula's taller line
                 {0x3FF | 0x7000, "Cluster with nebula"}};
    int width = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        chart->key_bits = c.key_bits;
        dc.calls.clear();
        draw_legend(chart.get(), nullptr, -1.0);
        LegendItem items[kLegendItemMax];
        const int n = layout(items); // without the device
        const LegendItem *group = nullptr, *object_key = nullptr;
        for (int i = 0; i < n; ++i) {
            if (items[i].code == 64) group = &items[i];
            if (items[i].code == 4) object_key = &items[i];
        }
        ASSERT_NE(group, nullptr);
        ASSERT_NE(object_key, nullptr);
        // The device's layout (a redraw's reservation) and a hit test's agree.
        LegendItem on_device[kLegendItemMax];
        ASSERT_EQ(layout_legend_strip(chart.get(), on_device), n);
        place_label(&surface, nullptr, 0, 0, 0, 0, 0);
        const LegendItem& drawn = on_device[group - items];
        EXPECT_EQ(drawn.left, group->left);
        EXPECT_EQ(drawn.right, group->right);
        if (width < 0) width = group->right - group->left;
        EXPECT_EQ(group->right - group->left, width) << "the column moved with the kinds drawn";
        EXPECT_GE(group->right - group->left, 3 * 6 + longest);
        // Every key text drawn ends inside the frame.
        bool found = false;
        for (const auto& call : dc.calls) {
            int x = 0, y = 0, at = 0;
            if (std::sscanf(call.c_str(), "text %d %d %n", &x, &y, &at) != 2 || !at) continue;
            const std::string text = call.substr(static_cast<size_t>(at));
            if (y < group->top || y >= group->bottom) continue;
            EXPECT_LE(x + 6 * static_cast<int>(text.size()), group->right) << text;
            // An object key line stays in its item, above the overlay keys.
            if (y >= object_key->top && y < object_key->bottom) {
                EXPECT_LE(y + 12, object_key->bottom) << text;
            }
            found |= text == c.drawn;
        }
        EXPECT_TRUE(found) << "no key text " << c.drawn;
    }
    get_text_string(-1);
}

// With the installed text table every line of the object key says what it stands for: the
// asteroid and satellite lines too, which were left blank in a column framed for them.
TEST_F(LegendTest, EveryObjectKeyLineHasItsInstalledText) {
    std::filesystem::create_directories(folder / "text");
    std::filesystem::copy_file(std::string(PORLA_DATA_DIR) + "/text/strings.dat", folder / "text/strings.dat");
    get_text_string(-1);
    chart->legend_bits = kLegendNoMagnitudeKey | kLegendNoCompass; // the object key alone
    chart->symbol_size_px = 8;
    chart->key_bits = kKeyObjectKinds;          // every kind drawn
    draw_legend(chart.get(), nullptr, -1.0);
    LegendItem items[kLegendItemMax];
    const int n = layout(items);
    const LegendItem* kinds = nullptr;
    for (int i = 0; i < n; ++i)
        if (items[i].code == 4) kinds = &items[i];
    ASSERT_NE(kinds, nullptr);
    std::set<int> rows;
    for (const auto& call : dc.calls) {
        int x = 0, y = 0, at = 0;
        if (std::sscanf(call.c_str(), "text %d %d %n", &x, &y, &at) == 2 && at &&
            call.size() > static_cast<size_t>(at) && y >= kinds->top && y < kinds->bottom)
            rows.insert(y);
    }
    EXPECT_EQ(rows.size(), 10u) << "key lines with a text";
    get_text_string(-1);
}

TEST_F(LegendTest, EarthMapKeepsItsOwnItems) {
    chart->earth_map = 1;
    chart->legend_bits = kLegendDateTime | kLegendZoom | kLegendAtlas516 | kLegendHorizonPosition;
    LegendItem items[kLegendItemMax];
    const int n = layout(items);
    std::string codes;
    for (int i = 0; i < n; ++i)
        codes += std::to_string(items[i].code) + " ";
    // Bits 0 and 4 stay, the atlas and horizon items go, keys and compass are forced off.
    EXPECT_EQ(codes, "276 41 ");
}

TEST_F(LegendTest, ClicksFindItemsAndDateTimeDigits) {
    chart->legend_bits |= kLegendDateTime | kLegendZoom;
    LegendItem items[kLegendItemMax];
    ASSERT_EQ(layout(items), 2);
    const LegendItem& date = items[0];
    const int row = date.top + 5;
    // Column c of "21 Mar 2001 05:02:53" starts at date.left + 6 c.
    const struct {
        int column, code;
    } parts[] = {{0, 2562},  {1, 2564},  {4, 2560},  {7, 2552},  {8, 2554},  {9, 2556}, {10, 2558},
                 {12, 2566}, {13, 2568}, {15, 2570}, {16, 2572}, {18, 2574}, {19, 2576}};
    for (const auto& p : parts) {
        int rect[4];
        EXPECT_EQ(legend_item_at(chart.get(), date.left + 6 * p.column + 3, row, rect), p.code)
            << p.column;
    }
    // Between parts the item itself answers, with its rectangle shrunk by one pixel.
    int rect[4];
    EXPECT_EQ(legend_item_at(chart.get(), date.left + 6 * 2 + 3, row, rect), 276);
    EXPECT_EQ(rect[0], date.left + 1);
    EXPECT_EQ(rect[3], date.bottom - 1);
    // A part narrows the rectangle to its character.
    EXPECT_EQ(legend_item_at(chart.get(), date.left + 6 * 12 + 3, row, rect), 2566);
    EXPECT_EQ(rect[0], date.left + 72 + 1);
    EXPECT_EQ(rect[2], date.left + 78 - 1);
    // Without the device the parts stay where the device measured them.
    surface.dc = nullptr;
    EXPECT_EQ(legend_item_at(chart.get(), date.left + 6 * 12 + 3, row, rect), 2566);
    surface.dc = &dc;
    const LegendItem& zoom = items[1];
    EXPECT_EQ(legend_item_at(chart.get(), zoom.right, zoom.bottom, rect), 41)
        << "edges belong to the item";
    EXPECT_EQ(legend_item_at(chart.get(), zoom.right + 1, zoom.bottom, rect), 0);
    EXPECT_EQ(rect[0] | rect[1] | rect[2] | rect[3], 0);

    // ISO dates and two-digit years put the digits elsewhere.
    chart->time_format = 0x8000;
    layout(items);
    // "2001-03-21 05:02:53": year digits 0..3, month 5..6, day 8..9.
    EXPECT_EQ(legend_item_at(chart.get(), items[0].left + 3, row, rect), 2552);
    EXPECT_EQ(legend_item_at(chart.get(), items[0].left + 6 * 5 + 3, row, rect), 2560);
    EXPECT_EQ(legend_item_at(chart.get(), items[0].left + 6 * 9 + 3, row, rect), 2564);
    chart->time_format = 0x10000 | 0x2000; // "21 03 01 05:02:53"
    layout(items);
    EXPECT_EQ(legend_item_at(chart.get(), items[0].left + 6 * 6 + 3, row, rect), 2556);
    EXPECT_EQ(legend_item_at(chart.get(), items[0].left + 6 * 7 + 3, row, rect), 2558);
}

TEST_F(LegendTest, ReservedRectanglesKeepLabelsOut) {
    chart->legend_bits |= kLegendZoom;
    reserve_legend_rectangles(chart.get());
    LegendItem items[kLegendItemMax];
    ASSERT_EQ(layout(items), 1);
    surface.text_box[0] = static_cast<int16_t>(items[0].left + 20);
    surface.text_box[1] = static_cast<int16_t>(items[0].top + 2);
    surface.text_box[2] = static_cast<int16_t>(items[0].left + 40);
    surface.text_box[3] = static_cast<int16_t>(items[0].top + 8);
    EXPECT_EQ(label_collides(&surface), 1);
    surface.text_box[0] = 300;
    surface.text_box[1] = 100;
    surface.text_box[2] = 340;
    surface.text_box[3] = 112;
    EXPECT_EQ(label_collides(&surface), 0);
    place_label(&surface, nullptr, 0, 0, 0, 0, 0);
}

TEST_F(LegendTest, DrawingFillsItemsAndWritesTheirTexts) {
    chart->legend_bits |= kLegendZoom | kLegendAtlas516 | kLegendAtlas220;
    chart->whole_zoom_levels = 1;
    const double vega[2] = {-279.23473 * kDegToRad, 38.78369 * kDegToRad};
    chart->projection.centre_ra = vega[0];
    chart->projection.centre_dec = vega[1];
    EXPECT_EQ(draw_legend(chart.get(), nullptr, -1.0), 0);
    std::string all;
    int fills = 0;
    for (const auto& c : dc.calls) {
        all += c + "\n";
        fills += c.rfind("fill ", 0) == 0 || c.rfind("pattern ", 0) == 0;
    }
    EXPECT_EQ(fills, 3);
    EXPECT_NE(all.find("Level 5, 11.25 degrees"), std::string::npos) << all;
    const int chart516 = atlas_chart_516(18.615649, 38.78369);
    const int chart220 = atlas_chart_220(18.615649, 38.78369);
    EXPECT_NE(all.find("MSA " + std::to_string(chart516)), std::string::npos) << all;
    EXPECT_NE(all.find("U2 " + std::to_string(chart220)), std::string::npos) << all;
    // With a position only its items are kept.
    dc.calls.clear();
    chart->legend_bits |= kLegendDateTime;
    draw_legend(chart.get(), vega, -1.0);
    all.clear();
    for (const auto& c : dc.calls)
        all += c + "\n";
    EXPECT_EQ(all.find("Mar 2001"), std::string::npos);
    EXPECT_NE(all.find("MSA"), std::string::npos);
}

// Zoomed in beyond the faintest stars of the catalogues, the magnitude key stops at them;
// the chart keeps its own limit, so that zooming out again brings the key back.
TEST_F(LegendTest, MagnitudeKeyStopsAtTheFaintestStarsTheCataloguesHold) {
    chart->legend_bits &= ~kLegendNoMagnitudeKey; // the magnitude key shown
    chart->faint_limit_x10 = 60;
    struct Case {
        double level;
        std::vector<std::string> labels; // the key's numbers, faintest first
    } cases[] = {
        {20, {"17", "21", "16", "20", "15", "19", "14", "18"}}, // the chart's own: 25.5
        {5, {" 2", " 6", " 1", " 5", " 0", " 4", "-1", " 3"}},  // back to 6.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        set_zoom_level(chart.get(), c.level, 0);
        dc.calls.clear();
        draw_legend(chart.get(), nullptr, -1.0);
        std::vector<std::string> labels;
        for (const auto& call : dc.calls) {
            std::istringstream in(call);
            std::string word, text;
            int x = 0, y = 0;
            in >> word >> x >> y;
            std::getline(in, text);
            if (word == "text" && text.size() == 3) labels.push_back(text.substr(1));
        }
        EXPECT_EQ(labels, c.labels);
    }
    EXPECT_EQ(chart->faint_limit_x10, 60);
}

// The position block is two lines, right ascension over declination; the row under its
// first line is reserved for the second and must not be painted over by it.
TEST_F(LegendTest, PositionBlockShowsBothItsLines) {
    chart->legend_bits |= kLegendPositionBlock;
    chart->projection.centre_ra = -279.23473 * kDegToRad; // Vega
    chart->projection.centre_dec = 38.78369 * kDegToRad;
    LegendItem items[kLegendItemMax];
    const int n = layout(items);
    int block = -1;
    for (int i = 0; i < n; ++i)
        if (items[i].code == 274) block = i;
    ASSERT_GE(block, 0);
    ASSERT_LT(block + 1, n);
    ASSERT_EQ(items[block + 1].code, 62);
    const int second = items[block + 1].top; // the declination's row
    draw_legend(chart.get(), nullptr, -1.0);
    // What the row shows at the end: the last text written into it or the last fill over it.
    std::string last;
    for (const auto& c : dc.calls) {
        int l, t, r, b, x, y, w, h;
        if (std::sscanf(c.c_str(), "fill %d %d %d %d", &l, &t, &r, &b) == 4 && t <= second &&
            second < b)
            last = c;
        if (std::sscanf(c.c_str(), "pattern %d %d %d %d", &x, &y, &w, &h) == 4 && y <= second &&
            second < y + h)
            last = c;
        if (std::sscanf(c.c_str(), "text %d %d", &x, &y) == 2 && y >= second &&
            y < second + surface.char_height)
            last = c;
    }
    EXPECT_EQ(last.rfind("text ", 0), 0u) << last;
    EXPECT_NE(last.find("38"), std::string::npos) << last; // the declination, +38 degrees
}

// The observer's place names the place where the site has a name (a chart printed shows no
// window caption): its own, or the stored place's (the city Place by name set) while the site
// stands there; and gives its longitude and latitude in every case.
TEST_F(LegendTest, ThePlaceItemNamesThePlace) {
    chart->legend_bits |= kLegendPlace;
    chart->observer_body = 3;
    chart->site_longitude = -18.95 * kDegToRad;
    chart->site_latitude = 69.65 * kDegToRad;
    const struct {
        const char* site_text;
        const char* stored_name;
        double stored_longitude;  // degrees, west positive
        const char* named;
    } cases[] = {
        {"fTromso, Norway", "", 0.0, "Tromso, Norway  E 18.9500 deg N69.6500 deg"},
        {"", "", 0.0, "E 18.9500 deg N69.6500 deg"},
        {"", "Tromso", -18.95, "Tromso  E 18.9500 deg N69.6500 deg"},
        {"", "Tromso", -18.0, "E 18.9500 deg N69.6500 deg"},  // the site moved off the stored place
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        std::snprintf(chart->site_text, sizeof chart->site_text, "%s", c.site_text);
        std::memset(chart->stored_position_name, 0, sizeof chart->stored_position_name);
        std::memcpy(chart->stored_position_name, c.stored_name, std::strlen(c.stored_name));
        chart->stored_position[0] = c.stored_longitude * kDegToRad;
        chart->stored_position[1] = chart->site_latitude;
        chart->stored_position_body = 3;
        dc.calls.clear();
        draw_legend(chart.get(), nullptr, -1.0);
        std::string all;
        for (const auto& call : dc.calls) all += call + "\n";
        EXPECT_NE(all.find(c.named), std::string::npos) << all;
        if (c.stored_longitude == -18.0) {
            EXPECT_EQ(all.find("Tromso"), std::string::npos) << all;
        }
    }
}

TEST_F(LegendTest, ZoomBoxLevel) {
    // The box is given by its centre and a corner. Half the chart's width across asks for one
    // level more (the field widths halve), and the view keeps the chart's shape around it.
    const int box[4] = {320, 240, 480, 300};
    int view[4];
    double level = zoom_box_level(chart.get(), box, view);
    EXPECT_NEAR(level, 6.0, 0.01);
    EXPECT_EQ(view[0], 320 + 160);
    EXPECT_EQ(view[1], 240 + 120);
    EXPECT_EQ(view[2], 320 - 160);
    EXPECT_EQ(view[3], 240 - 120);
    chart->whole_zoom_levels = 1;
    const int odd[4] = {0, 0, 250, 10};
    level = zoom_box_level(chart.get(), odd, view);
    EXPECT_EQ(level, std::floor(level));
    const int empty[4] = {5, 5, 5, 5};
    EXPECT_EQ(zoom_box_level(chart.get(), empty, view), chart->zoom_level);
}

TEST_F(LegendTest, ScaleTextAndTrailingZeros) {
    const struct {
        const char* in;
        const char* out;
    } zeros[] = {{"1.500", "1.5"}, {"2.000", "2"}, {"10", "1"}, {"0.250", "0.25"}, {"", ""}};
    for (const auto& z : zeros) {
        char t[16];
        std::strcpy(t, z.in);
        strip_trailing_zeros(t);
        EXPECT_STREQ(t, z.out) << z.in;
    }
    char out[96];
    chart->whole_zoom_levels = 1;
    chart->zoom_widths[7] = 3600000; // exactly one degree: singular unit
    scale_text(chart.get(), out, 7);
    EXPECT_STREQ(out, "Level 7, 1 degree");
    chart->zoom_widths[8] = 60000;
    scale_text(chart.get(), out, 8);
    EXPECT_STREQ(out, "Level 8, 1 arcminute");
    chart->zoom_widths[9] = 59000;
    scale_text(chart.get(), out, 9);
    EXPECT_STREQ(out, "Level 9, 59 arcseconds");
    chart->zoom_widths[10] = 90000;
    scale_text(chart.get(), out, 10);
    EXPECT_STREQ(out, "Level 10, 1.5 arcminutes");
    chart->whole_zoom_levels = 0;
    scale_text(chart.get(), out, 5.5);
    EXPECT_EQ(std::string(out).rfind("Level 5.50, ", 0), 0u) << out;
}

// The horizon line against ERFA's observed place (azimuth from north through east, zenith
// distance with refraction for the same air). Sirius low in the south-east and then low in
// the south-west of Greenwich, on the night of 2024-01-10: refraction lifts it by about 3.6'.
TEST_F(LegendTest, HorizonLineAgreesWithErfasObservedPlace) {
    chart->legend_bits |= kLegendHorizonPosition;
    chart->site_latitude = 51.477 * kDegToRad;
    chart->site_longitude = 0.0;
    chart->site_height = 0;
    chart->temperature = 10.0;  // degrees Celsius
    chart->humidity = 0.5;
    chart->pressure = 1.013;  // bars
    chart->refraction_on = 1;
    chart->azimuth_convention = 0;  // from the north through the east, as the pick box has it
    const double ra = 101.2872 * kDegToRad, dec = -16.7161 * kDegToRad;  // J2000, no motion here
    const double position[2] = {-ra, dec};
    for (double jd : {2460320.375, 2460320.5833}) {
        chart->chart_jd = jd;
        char lines[7][30] = {};
        position_text(chart.get(), position, lines, -1);
        double altitude = 0, azimuth = 0;
        ASSERT_EQ(std::sscanf(lines[3], "Alt %lf Az %lf", &altitude, &azimuth), 2) << lines[3];
        double aob, zob, hob, dob, rob, eo;
        ASSERT_EQ(eraAtco13(ra, dec, 0, 0, 0, 0, jd, 0, 0, 0, 51.477 * kDegToRad, 0, 0, 0, 1013.0, 10.0,
                            0.5, 0.574, &aob, &zob, &hob, &dob, &rob, &eo),
                  0);
        // The line shows hundredths of a degree.
        EXPECT_NEAR(altitude, 90.0 - zob / kDegToRad, 0.006) << lines[3];
        EXPECT_NEAR(azimuth, aob / kDegToRad, 0.006) << lines[3];
        EXPECT_GT(altitude, 5.0) << "a low star, where refraction is large";
        EXPECT_LT(altitude, 20.0);
        // Convention bit 0 counts from the south, as the pick box and the ephemeris do.
        chart->azimuth_convention = kAzimuthTurned;
        position_text(chart.get(), position, lines, -1);
        ASSERT_EQ(std::sscanf(lines[3], "Alt %lf Az %lf", &altitude, &azimuth), 2) << lines[3];
        EXPECT_NEAR(azimuth, std::fmod(aob / kDegToRad + 180.0, 360.0), 0.006) << lines[3];
        chart->azimuth_convention = 0;
    }
}

// The hour-angle item against ERFA: local apparent sidereal time minus the apparent right
// ascension, for a site west and a site east of Greenwich, signed as a time (the engine
// brings the position to the mean equator of date, which is within a second of it).
TEST_F(LegendTest, HourAngleAgreesWithErfa) {
    chart->legend_bits |= kLegendHourAngle;
    chart->azimuth_convention = 0;
    const double ra = 101.2872 * kDegToRad, dec = -16.7161 * kDegToRad; // Sirius, J2000
    const double position[2] = {-ra, dec};
    for (double west : {0.3, -1.2}) {  // site longitude, radians west
        chart->site_longitude = west;
        dc.calls.clear();
        draw_legend(chart.get(), position, -1.0);
        std::string text;
        for (const auto& c : dc.calls)
            if (c.find("HA ") != std::string::npos) text = c.substr(c.find("HA ") + 3);
        ASSERT_FALSE(text.empty());
        char sign = 0;
        int h = 0, m = 0, sec = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%c%d:%d:%d", &sign, &h, &m, &sec), 4) << text;
        double shown = (h * 3600 + m * 60 + sec) * (sign == '-' ? -1 : 1);
        double ri, di, eo;
        const double tt = chart->chart_jd + 64.0 / 86400.0;
        eraAtci13(ra, dec, 0, 0, 0, 0, tt, 0, &ri, &di, &eo);
        const double last = eraGst06a(chart->chart_jd, 0, tt, 0) - west;
        const double ha = std::remainder(last - eraAnp(ri - eo), 2 * kPi) * 43200.0 / kPi;
        EXPECT_NEAR(shown, ha, 3.0) << text;
    }
}

TEST(AtlasCharts, SixteenHundredChartNumbersStayInTheirAtlases) {
    EXPECT_EQ(atlas_chart_516(10, 87), 1);
    EXPECT_EQ(atlas_chart_516(2, 87.5), 2);
    EXPECT_EQ(atlas_chart_516(2, -87), 516);
    EXPECT_EQ(atlas_chart_516(10, -89), 515);
    // The band at dec 85 (four charts, after the two of the cap): east edge first.
    EXPECT_EQ(atlas_chart_516(7.99, 85), 3);
    EXPECT_EQ(atlas_chart_516(0.01, 85), 6);
    EXPECT_EQ(atlas_chart_516(0.0, 85), 6) << "RA 0h is the west edge of the first volume";
    // The second and third volumes (8h to 16h, 16h to 24h) number on from 517 and 1033.
    EXPECT_EQ(atlas_chart_516(8.0, 85), 516 + 6);
    EXPECT_EQ(atlas_chart_516(15.99, 85), 516 + 3);
    EXPECT_EQ(atlas_chart_516(16.0, 85), 1032 + 6);
    EXPECT_EQ(atlas_chart_516(23.99, -85), 1032 + 511);
    EXPECT_EQ(atlas_chart_516(24.0, 85), atlas_chart_516(0.0, 85));
    std::set<int> n516, n220, n473, sections;
    for (double dec = -90; dec <= 90; dec += 0.25)
        for (double ra = -1; ra <= 25; ra += 0.05) {
            n516.insert(atlas_chart_516(ra, dec));
            n220.insert(atlas_chart_220(ra, dec));
            int section, number;
            atlas_chart_473(ra, dec, &section, &number);
            n473.insert(number);
            sections.insert(section);
        }
    // Three volumes of 516 charts; the polar caps are charts 1, 2, 515 and 516 at any hour.
    EXPECT_EQ(n516.size(), 3 * 516u - 8);
    EXPECT_EQ(*n516.begin(), 1);
    EXPECT_EQ(*n516.rbegin(), 1548 - 2);
    EXPECT_EQ(n220.size(), 220u);
    EXPECT_EQ(*n220.begin(), 1);
    EXPECT_EQ(*n220.rbegin(), 220);
    EXPECT_EQ(n473.size(), 473u);
    EXPECT_EQ(*n473.begin(), 1);
    EXPECT_EQ(*n473.rbegin(), 473);
    EXPECT_EQ(sections.size(), 26u);
    EXPECT_EQ(*sections.begin(), 1);
    EXPECT_EQ(*sections.rbegin(), 26);
    // Known charts: the north pole is chart 1 of both atlases with a single polar chart.
    EXPECT_EQ(atlas_chart_220(5, 89.9), 1);
    EXPECT_EQ(atlas_chart_220(5, -89.9), 220);
    int section, number;
    atlas_chart_473(0, 89, &section, &number);
    EXPECT_EQ(section, 1);
    EXPECT_LE(number, 2);
    atlas_chart_473(0, -89, &section, &number);
    EXPECT_EQ(section, 24);
    EXPECT_GE(number, 472);
    EXPECT_DOUBLE_EQ(positive_fmod(-1, 24), 23);
    EXPECT_DOUBLE_EQ(positive_fmod(49, 24), 1);
}

TEST(LunarAtlas, ChartsAndLimbZones) {
    char out[24];
    // The centre of the disc.
    EXPECT_EQ(lunar_atlas_chart(0, 0, out), 44);
    EXPECT_STREQ(out, "Rukl 44   ");
    // Far side outside the limb zone: nothing.
    EXPECT_EQ(lunar_atlas_chart(150 * kDegToRad, 10 * kDegToRad, out), -1);
    EXPECT_STREQ(out, "");
    // Within 8 degrees of the limb on the near side: a chart and the zone numeral.
    const int r = lunar_atlas_chart(85 * kDegToRad, 0, out);
    EXPECT_EQ(r, 256 + 4);
    EXPECT_STREQ(out, "Rukl 49/III   ");
    // Just beyond the limb: the zone only.
    EXPECT_EQ(lunar_atlas_chart(95 * kDegToRad, 0, out), 256 + 4);
    EXPECT_STREQ(out, "Rukl III   ");
    // Near the north pole: the top row of charts.
    EXPECT_EQ(lunar_atlas_chart(0, 80 * kDegToRad, out), 4);
    EXPECT_STREQ(out, "Rukl 4   ");
}

} // namespace
