// The comet layer on a whole chart drawn headless with the installed data kit: C/2020 F3
// (NEOWISE) on 2020 July 15 drawn where PyEphem puts it, with its tail on the side away from
// the Sun, picked by name; the list file and the filter; the search by name; the magnitude
// classes and the current list's year window. The chart is saved as a PNG under the build's
// test-output folder.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/engine_startup.h"
#include "engine/chart/projection.h"
#include "drive/redraw.h"
#include "engine/chart/zoom.h"
#include "engine/core/config.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "engine/testing/drawn_chart_fixture.h"
#include "ephemkit/ephemkit.h"
#include "info/object_search.h"
#include "engine/chart/object_kind.h"
#include "platform/qt/gdi_qt.h"
#include "platform/testing/settled_file.h"
#include "solar/body_table.h"
#include "solar/comet_layer.h"
#include "solar/orbit_elements.h"
#include "ephemkit/constants.h"

namespace {

constexpr int W = 1280, H = 800;
constexpr int kCometColour = 0x00FF00; // green
constexpr double kJuly15 = 2459046.375; // 2020 July 15, 21:00 UT
// PyEphem's astrometric place of the kit's elements of NEOWISE on July 15 (geocentric).
constexpr double kNeowisePlace[2] = {-119.361427 * kDegToRad, 47.338038 * kDegToRad};

class CometChart : public DrawnChartTest {
  protected:
    CometChart() : DrawnChartTest("asteroid/cometg.dat", W, H) {}

    void SetUp() override {
        DrawnChartTest::SetUp();
        if (!chart) return;
        chart->chart_jd = chart->bodies_jd = kJuly15;
        for (int c = 0; c < kClassCount; ++c)
            if (c != 10) chart->class_bits[c] = 0;
        chart->class_bits[10] = 1 | 4; // always shown, labelled
        chart->class_colours[10] = kCometColour;
    }
    // A chart of 7 degrees with NEOWISE of the chart time in view.
    void centre_near_neowise() {
        chart->projection.centre_ra = kNeowisePlace[0] - 2 * kDegToRad;
        chart->projection.centre_dec = kNeowisePlace[1] - 1 * kDegToRad;
        set_zoom_level(chart, 7, 0);
    }
    // The comet a pick pass finds at the pixel of a place, "" for none.
    std::string comet_picked_at(const double place[2]) {
        int x = 0, y = 0;
        EXPECT_EQ(sky_to_pixel(chart, place, &x, &y), 0);
        chart->found = FoundObject{};
        chart->found.cursor_x = static_cast<int16_t>(x + 1);
        chart->found.cursor_y = static_cast<int16_t>(H - y);
        chart->pick_floor = 0.0;
        chart->pass_mode = Pass::kPick;
        EXPECT_EQ(redraw_chart(chart), 0);
        chart->pass_mode = Pass::kDraw;
        return chart->found.kind == kKindComet ? std::string(chart->found.text) : std::string();
    }
    // The comet's pixels of a redraw (row by row), passing over the comets that cannot show
    // when `culling`, else placing every one afresh.
    std::vector<int> comet_pixels(bool culling) {
        set_comet_sky_culling(culling);
        EXPECT_EQ(redraw_chart(chart), 0);
        set_comet_sky_culling(true);
        dc->flush();
        std::vector<int> pixels;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((dc->get_pixel(x, y) & 0xFFFFFF) == kCometColour) pixels.push_back(y * W + x);
        return pixels;
    }
    // The current list with the line of the comet named `name` replaced by `line`.
    void replace_list_line(const std::string& name, const std::string& line) {
        std::ifstream in(folder / "now_comt.dat");
        std::string text, l;
        bool replaced = false;
        while (std::getline(in, l)) {
            if (l.rfind(name, 0) == 0) {
                l = line;
                replaced = true;
            }
            text += l + "\n";
        }
        in.close();
        ASSERT_TRUE(replaced) << name;
        write_file("now_comt.dat", text);
    }
    std::string catalogue_line(const std::string& name) {
        std::ifstream catalogue(std::string(PORLA_DATA_DIR) + "/asteroid/cometg.dat");
        for (std::string l; std::getline(catalogue, l);)
            if (l.rfind(name, 0) == 0) return l;
        return "";
    }
    std::string list_text() {
        std::ifstream f(folder / "z.nam");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(CometChart, NeowiseIsDrawnWithItsTailAndPickedByName) {
    centre_near_neowise();
    ASSERT_EQ(redraw_chart(chart), 0);
    dc->flush();
    ASSERT_TRUE(dc->image().save(QString::fromStdString((out_dir / "comet_neowise.png").string()), "PNG"));

    int rx = 0, ry = 0;
    ASSERT_EQ(sky_to_pixel(chart, kNeowisePlace, &rx, &ry), 0);
    ASSERT_GT(rx, 50);
    ASSERT_LT(rx, W - 50);
    // The coma around the reference pixel and a long tail in the comet colour.
    int near = 0, total = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((dc->get_pixel(x, y) & 0xFFFFFF) == kCometColour) {
                ++total;
                if (std::abs(x - rx) <= 6 && std::abs(y - ry) <= 6) ++near;
            }
    EXPECT_GT(near, 4);
    EXPECT_GT(total, 150) << "no tail";

    chart->found = FoundObject{};
    chart->found.cursor_x = static_cast<int16_t>(rx + 1);
    chart->found.cursor_y = static_cast<int16_t>(H - ry);
    chart->pick_floor = 0.0;
    chart->pass_mode = Pass::kPick;
    ASSERT_EQ(redraw_chart(chart), 0);
    chart->pass_mode = Pass::kDraw;
    EXPECT_EQ(chart->found.kind, kKindComet);
    EXPECT_STREQ(chart->found.text, "C/2020 F3 (NEOWISE)");
    EXPECT_STREQ(current_orbit_name(), "C/2020 F3 (NEOWISE)");
    EXPECT_LT(chart->found.magnitude, 40);
}

// A body's disc nearer than the comet hides it where the disc stands on the chart, not at
// the point mirrored about the chart's middle row.
TEST_F(CometChart, ABodyDiscHidesTheCometBehindIt) {
    centre_near_neowise();
    ASSERT_EQ(redraw_chart(chart), 0);
    int rx = 0, ry = 0;
    ASSERT_EQ(sky_to_pixel(chart, kNeowisePlace, &rx, &ry), 0);
    ASSERT_GT(std::abs(H - 2 * ry), 40); // the comet stands well off the middle row
    BodyState* moon = body_state(kMoonBody);
    const BodyState saved = *moon;
    // The Moon's sphere 0.05 AU away (about 48" across) on the line of sight through a
    // chart-plane point (y counted upwards), then the comets drawn again.
    auto coma_pixels_with_moon_through = [&](double plane_y) {
        const double plane[2] = {static_cast<double>(rx), plane_y};
        double sky[2];
        EXPECT_EQ(unproject_point(&chart->projection, sky, plane), 0);
        double d[3];
        unit_vector_from_angles(-sky[0], sky[1], d);
        moon->drawn = 1;
        moon->disc_radius = 3.0;
        moon->distance = 0.05;
        for (int k = 0; k < 3; ++k) moon->observer_vector[k] = 0.05 * d[k];
        dc->image().fill(0);
        EXPECT_EQ(draw_comets(chart, kJuly15, 0), 0);
        dc->flush();
        int near = 0;
        for (int y = ry - 6; y <= ry + 6; ++y)
            for (int x = rx - 6; x <= rx + 6; ++x) near += (dc->get_pixel(x, y) & 0xFFFFFF) == kCometColour;
        return near;
    };
    EXPECT_EQ(coma_pixels_with_moon_through(H - ry), 0) << "in front";
    EXPECT_GT(coma_pixels_with_moon_through(ry), 4) << "at the mirrored point";
    *moon = saved;
}

TEST_F(CometChart, AChangedLineOfTheCurrentListIsReadAgainAtTheNextRedraw) {
    // NEOWISE drawn and picked; then its line of the current list gives way to Hale-Bopp's
    // (far away and faint in 2020): nothing is found at NEOWISE's place any more.
    centre_near_neowise();
    ASSERT_EQ(redraw_chart(chart), 0);
    auto pick = [&] { return comet_picked_at(kNeowisePlace); };
    ASSERT_EQ(pick(), "C/2020 F3 (NEOWISE)");
    // Picked once more from the list as kept, once the list file has settled.
    wait_until_settled(folder / "now_comt.dat");
    ASSERT_EQ(pick(), "C/2020 F3 (NEOWISE)");

    const std::string hale_bopp = catalogue_line("C/1995 O1 (Hale-Bopp)");
    ASSERT_FALSE(hale_bopp.empty());
    replace_list_line("C/2020 F3 (NEOWISE)", hale_bopp);
    EXPECT_EQ(pick(), "");
}

// A line of the current list that carries a validity window past its elements (from column
// 150) is drawn only at times inside it, also as the list is kept from one redraw to the next;
// and the periodic comet whose elements end in 1994 ("(1993e)" after the name's first 19
// characters) is not drawn after that year.
TEST_F(CometChart, ACometIsDrawnOnlyInsideItsLinesValidityWindow) {
    centre_near_neowise();
    ASSERT_EQ(redraw_chart(chart), 0);
    auto pick = [&] { return comet_picked_at(kNeowisePlace); };
    std::ifstream in(folder / "now_comt.dat");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    in.close();
    struct Window {
        const char* range; // empty: the line keeps its length
        const char* after_name;
        const char* found;
    };
    const Window windows[] = {
        {"Range: 2020  1  1.0 2020  6  1.0", "", ""},
        {"Range: 2020  7  1.0 2020  8  1.0", "", "C/2020 F3 (NEOWISE)"},
        {"Range: 2020  7 16.0 2020  8  1.0", "", ""},
        {"Range: 2020  1  1.0* 2020  8  1.0", "", "C/2020 F3 (NEOWISE)"},
        {"", "(1993e)", ""},
        {"", "(1993f)", "C/2020 F3 (NEOWISE)(1993f)"},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << w.range << w.after_name);
        std::string text;
        bool replaced = false;
        for (std::string l : lines) {
            if (l.rfind("C/2020 F3 (NEOWISE)", 0) == 0) {
                // The case's window in place of the kit's own (NEOWISE has a set of each
                // source, each line valid nearer its epoch).
                if (l.size() > kValidityColumn) l.resize(kValidityColumn);
                ASSERT_EQ(l.substr(19, 7), "       ");
                l.replace(19, std::strlen(w.after_name), w.after_name);
                if (*w.range) {
                    l.resize(kValidityColumn + 1, ' ');
                    l += w.range;
                }
                replaced = true;
            }
            text += l + "\n";
        }
        ASSERT_TRUE(replaced);
        write_file("now_comt.dat", text);
        EXPECT_EQ(pick(), w.found);
        wait_until_settled(folder / "now_comt.dat");
        EXPECT_EQ(pick(), w.found) << "from the list as kept";
    }
}

// The places of the list's comets are kept for the chart time they were computed at: on a
// narrow chart centred where NEOWISE is a day later, the redraw of that day finds it there.
TEST_F(CometChart, ARedrawAtAnotherTimeDrawsTheCometsWhereTheyAreThen) {
    const double next_day = kJuly15 + 1.0;
    double later[2] = {0, 0};
    ASSERT_EQ(find_comet_by_name(chart, "C/2020 F3", next_day, later), 0);
    ASSERT_GT(angular_separation(later, kNeowisePlace, nullptr), 1.0 * kDegToRad);
    chart->projection.centre_ra = later[0];
    chart->projection.centre_dec = later[1];
    set_zoom_level(chart, 9, 0); // about 1.4 degrees wide
    ASSERT_EQ(redraw_chart(chart), 0);
    wait_until_settled(folder / "now_comt.dat"); // the list is kept from now on
    ASSERT_EQ(redraw_chart(chart), 0);
    EXPECT_EQ(comet_picked_at(later), "") << "not there yet";
    chart->chart_jd = chart->bodies_jd = next_day;
    EXPECT_EQ(comet_picked_at(later), "C/2020 F3 (NEOWISE)");
}

// A narrow chart passes over the comets that cannot have reached its field since it last
// placed them: stepped an hour at a time while NEOWISE moves into the field, each redraw
// puts on the chart what placing every comet afresh puts there.
TEST_F(CometChart, ATimeSteppedChartDrawsWhatPlacingEveryCometAfreshDraws) {
    const double next_day = kJuly15 + 1.0;
    double later[2] = {0, 0};
    ASSERT_EQ(find_comet_by_name(chart, "C/2020 F3", next_day, later), 0);
    chart->projection.centre_ra = later[0];
    chart->projection.centre_dec = later[1];
    set_zoom_level(chart, 9, 0); // about 1.4 degrees wide
    ASSERT_EQ(redraw_chart(chart), 0);
    wait_until_settled(folder / "now_comt.dat"); // the list is kept from now on
    // The chart stepped through the day passing over comets, then again placing every one.
    std::vector<std::vector<int>> drawn[2];
    for (const bool culling : {true, false}) {
        for (int step = 0; step <= 24; ++step) {
            chart->chart_jd = chart->bodies_jd = kJuly15 + step / 24.0;
            drawn[culling].push_back(comet_pixels(culling));
        }
    }
    int shown = 0;
    for (size_t step = 0; step < drawn[0].size(); ++step) {
        EXPECT_EQ(drawn[1][step], drawn[0][step]) << "step " << step;
        shown += !drawn[0][step].empty();
    }
    EXPECT_GT(shown, 0); // the comet came into the field
    EXPECT_LT(shown, 25);
}

// A narrow chart panned at one chart time tests only the places its walk of that time and
// observer kept against each new field: panned across NEOWISE, then with the time moved on to
// when the comet stands in the field, then with the comet's line of the current list given
// to another comet and back, each redraw puts on the chart what placing every comet afresh
// puts there.
TEST_F(CometChart, APannedChartDrawsWhatPlacingEveryCometAfreshDraws) {
    const double next_day = kJuly15 + 1.0;
    double later[2] = {0, 0};
    ASSERT_EQ(find_comet_by_name(chart, "C/2020 F3", next_day, later), 0);
    const std::string neowise = catalogue_line("C/2020 F3 (NEOWISE)");
    const std::string hale_bopp = catalogue_line("C/1995 O1 (Hale-Bopp)");
    ASSERT_FALSE(neowise.empty());
    ASSERT_FALSE(hale_bopp.empty());
    set_zoom_level(chart, 9, 0); // about 1.4 degrees wide
    const double* at = kNeowisePlace;
    double offset = 0.0; // degrees of RA from `at`
    auto look_at = [&](const double place[2], double ra_offset_deg) {
        at = place;
        offset = ra_offset_deg;
        chart->projection.centre_ra = place[0] + ra_offset_deg * kDegToRad;
        chart->projection.centre_dec = place[1];
    };
    look_at(kNeowisePlace, -2.0);
    ASSERT_EQ(redraw_chart(chart), 0);
    wait_until_settled(folder / "now_comt.dat"); // the list is kept from now on
    struct Step {
        std::string what;
        std::function<void()> change;
    };
    std::vector<Step> steps;
    for (int i = 0; i <= 16; ++i)
        steps.push_back({"panned to " + std::to_string(-2.0 + 0.25 * i),
                         [&, i] { look_at(kNeowisePlace, -2.0 + 0.25 * i); }});
    steps.push_back({"centred where the comet is a day later", [&] { look_at(later, 0.0); }});
    steps.push_back({"panned there", [&] { look_at(later, 0.1); }});
    steps.push_back({"a day later", [&] { chart->chart_jd = chart->bodies_jd = next_day; }});
    steps.push_back({"back at the first day", [&] { chart->chart_jd = chart->bodies_jd = kJuly15; }});
    steps.push_back({"centred on the comet", [&] { look_at(kNeowisePlace, 0.0); }});
    steps.push_back({"its line given to Hale-Bopp", [&] {
                         replace_list_line("C/2020 F3 (NEOWISE)", hale_bopp);
                         wait_until_settled(folder / "now_comt.dat");
                     }});
    steps.push_back({"panned", [&] { look_at(kNeowisePlace, 0.1); }});
    steps.push_back({"its line back", [&] {
                         replace_list_line("C/1995 O1 (Hale-Bopp)", neowise);
                         wait_until_settled(folder / "now_comt.dat");
                     }});
    steps.push_back({"panned back", [&] { look_at(kNeowisePlace, 0.0); }});
    int shown = 0;
    for (const Step& step : steps) {
        step.change();
        // Three redraws at the same stamp: the walk after the first makes the kept list of
        // places, the one after that draws from it.
        std::vector<int> kept;
        for (int k = 0; k < 3; ++k) kept = comet_pixels(true);
        EXPECT_EQ(kept, comet_pixels(false)) << step.what;
        shown += !kept.empty();
        // A pan straight after a change of what the places depend on is drawn from them too.
        const double unpanned = offset;
        look_at(at, unpanned + 0.05);
        EXPECT_EQ(comet_pixels(true), comet_pixels(false)) << step.what << ", then panned";
        look_at(at, unpanned);
    }
    EXPECT_GT(shown, 4);
    EXPECT_LT(shown, static_cast<int>(steps.size()));
}

TEST_F(CometChart, FilterChangesTheListAndNamesAreFound) {
    chart->projection.centre_ra = -121 * kDegToRad;
    chart->projection.centre_dec = 30 * kDegToRad;
    set_zoom_level(chart, 1, 0);
    const int all = list_comets_to_file(chart, 999, 3 | 16);
    const std::string all_text = list_text();
    EXPECT_GT(all, 20);
    EXPECT_NE(all_text.find("C/2020 F3 (NEOWISE)"), std::string::npos);
    EXPECT_EQ(all_text.substr(0, 4), std::to_string(all).insert(0, 4 - std::to_string(all).size(), '0'));
    set_config("ASTFILTER", "q<1");
    const int close = list_comets_to_file(chart, 999, 3 | 16);
    EXPECT_GT(close, 0);
    EXPECT_LT(close, all);
    EXPECT_NE(list_text().find("C/2020 F3 (NEOWISE)"), std::string::npos);
    set_config("ASTFILTER", "q>1");
    list_comets_to_file(chart, 999, 3 | 16);
    EXPECT_EQ(list_text().find("C/2020 F3 (NEOWISE)"), std::string::npos);
    set_config("ASTFILTER", "");

    double out[2];
    struct Case {
        const char* wanted;
        const char* found; // null: not found
    } cases[] = {
        {"1P", "1P/Halley"},
        {"1p/halley", "1P/Halley"},
        {"2020 F3", "C/2020 F3 (NEOWISE)"},
        {"C/2020F3", "C/2020 F3 (NEOWISE)"},
        {"Halley", "1P/Halley"}, // the name after a periodic comet's number
        {"tempel 1", "9P/Tempel 1"},
        {"Swift-Tuttle", "109P/Swift-Tuttle"},
        {"Tempel-Swift", nullptr}, // the start of a name is not the name
        {"alley", nullptr},        // nor its end
        {"Hale-Bopp", "C/1995 O1 (Hale-Bopp)"},
        {"11P", "11P/Tempel-Swift-LINEAR"}, // not 1P's line
    };
    for (const Case& c : cases) {
        const int r = find_comet_by_name(chart, c.wanted, kJuly15, out);
        EXPECT_EQ(r, c.found ? 0 : 1) << c.wanted;
        if (c.found && r == 0) {
            EXPECT_STREQ(current_orbit_name(), c.found) << c.wanted;
        }
    }
}

TEST_F(CometChart, APickFromTheCometListCentresWhereTheSearchByNameDoes) {
    // The list line carries the place the Find list centres on; it must be the search's
    // place (PyEphem's astrometric place of the kit's elements), not its mirror image.
    const double reference[2] = {-119.361427 * kDegToRad, 47.338038 * kDegToRad};
    ASSERT_GT(list_comets_to_file(chart, 999, 19), 0);
    std::string line;
    std::istringstream list(list_text());
    for (std::string l; std::getline(list, l);)
        if (l.find("C/2020 F3 (NEOWISE)") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty());
    double listed[2] = {0, 0}, named[2] = {0, 0};
    ASSERT_EQ(find_object_by_code(chart, kSearchDegrees, line.c_str(), listed), 0);
    ASSERT_EQ(find_object_by_name(chart, "C/2020 F3", named), 0);
    constexpr double kArcminute = kDegToRad / 60;
    EXPECT_LT(angular_separation(listed, named, nullptr), kArcminute) << line;
    EXPECT_LT(angular_separation(listed, reference, nullptr), kArcminute) << line;
}

TEST_F(CometChart, TheKitCarriesEachCometsNewestElements) {
    // On 2024 April 8, 18 h UT, 12P is found where PyEphem puts the MPC's orbit of its 2024
    // perihelion (JPL's set in kstars-data is of 1954 and puts it 36 degrees away), and
    // C/2021 S3 where the MPC's later orbit puts it.
    const double jd = 2460409.25;
    chart->chart_jd = chart->bodies_jd = jd;
    struct Case {
        const char* wanted;
        const char* mpc_name;
    } cases[] = {{"12P", "12P/Pons-Brooks"}, {"C/2021 S3", "C/2021 S3 (PANSTARRS)"}};
    for (const Case& c : cases) {
        const std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/mpc_comet_reference.py' '" +
                                c.mpc_name + "' " + std::to_string(jd) + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        double ra = 0, dec = 0;
        const bool have = p && std::fscanf(p, "%lf %lf", &ra, &dec) == 2;
        if (p) pclose(p);
        if (!have) {
            if (std::getenv("PORLA8_REQUIRE_ORACLES")) FAIL() << "python3-ephem or kstars-data is missing";
            ORACLE_MISSING() << "python3-ephem or kstars-data is missing";
        }
        double found[2] = {0, 0};
        ASSERT_EQ(find_comet_by_name(chart, c.wanted, jd, found), 0) << c.wanted;
        const double reference[2] = {-ra * kDegToRad, dec * kDegToRad};
        EXPECT_LT(angular_separation(found, reference, nullptr) / kDegToRad * 60.0, 1.0)
            << c.wanted << " found at RA " << -found[0] / kDegToRad << ", dec " << found[1] / kDegToRad;
    }
}

// The kit keeps both sources' sets of a comet, each valid nearest its epoch: on the day of its
// close approach, 2018 December 16, 46P is found where PyEphem puts JPL's set of that month
// (the MPC's of 2022 puts it 15 degrees away), and on 2024 May 19 where the MPC's puts it (1.7
// years from its epoch, so approximate). Hale-Bopp at its brightest, 1997 April 1, takes JPL's set osculating in 2008 (the MPC's is of
// 2022), and the chart knows that epoch, not the perihelion its near-parabolic line gives as
// its date: the place is 11.5 years from its elements and approximate.
TEST_F(CometChart, TheChartTakesTheElementSetNearestItsDate) {
    struct Case {
        double jd;
        const char* script;
        const char* reference_name;
        const char* wanted;
        double epoch; // of the set taken: JPL's osculation of 2018 December 13 ...
        bool approximate;
    } cases[] = {{2458468.5, "jpl_comet_reference.py", "46P/Wirtanen", "46P", 2458465.5, false},
                 {2458468.5 + 0.6, "jpl_comet_reference.py", "46P/Wirtanen", "46P", 2458465.5, false},
                 {2460449.5, "mpc_comet_reference.py", "46P/Wirtanen", "46P", 2459815.5, true},
                 {2450539.5, "jpl_comet_reference.py", "C/1995 O1 (Hale-Bopp)", "Hale-Bopp", 2454724.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wanted << " " << c.jd);
        const std::string cmd = "/usr/bin/python3 '" + std::string(PORLA_FIXTURES) + "/" + c.script + "' '" +
                                c.reference_name + "' " + std::to_string(c.jd) + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        double ra = 0, dec = 0;
        const bool have = p && std::fscanf(p, "%lf %lf", &ra, &dec) == 2;
        if (p) pclose(p);
        if (!have) {
            if (std::getenv("PORLA8_REQUIRE_ORACLES")) FAIL() << "python3-ephem or kstars-data is missing";
            ORACLE_MISSING() << "python3-ephem or kstars-data is missing";
        }
        chart->chart_jd = chart->bodies_jd = c.jd;
        double found[2] = {0, 0};
        ASSERT_EQ(find_comet_by_name(chart, c.wanted, c.jd, found), 0);
        const double reference[2] = {-ra * kDegToRad, dec * kDegToRad};
        EXPECT_LT(angular_separation(found, reference, nullptr) / kDegToRad * 60.0, 1.0)
            << "found at RA " << -found[0] / kDegToRad << ", dec " << found[1] / kDegToRad;
        EXPECT_NEAR(current_orbit_elements().epoch, c.epoch, 0.01);
        EXPECT_EQ(elements_age_years(current_orbit_elements(), c.jd) != 0.0, c.approximate);
    }
}

TEST(CometList, MagnitudeClasses) {
    for (auto [limit, cls] : {std::pair{14.0, 14.9}, {14.9, 19.9}, {24.8, 24.9}, {39.9, 42.0}, {99.9, 42.0}})
        EXPECT_EQ(comet_magnitude_class(limit), cls) << limit;
}

// The abort key held: its test answers 1 from the first poll on.
long abort_polls = 0;
int abort_key_held(ChartState* c) {
    if (c) ++abort_polls;
    return c ? 1 : 0;
}

// A redraw reads the whole of a changed "comets.dat" to see whether its text changed: the
// abort key ends that reading of a large file and leaves the current list as it was; without
// the key the change is seen and the list made anew.
TEST_F(CometChart, TheAbortKeyEndsTheReadingOfALargeCometFile) {
    std::string comets = "0000 Comet\n";
    comets.append(size_t(4) << 20, 'x');
    write_file("comets.dat", comets);
    const std::string stale = "2020.5 2021.0 14.9\n";
    write_file("now_comt.dat", stale);
    chart->abort_callback = abort_key_held;
    abort_polls = 0;
    EXPECT_EQ(draw_comets(chart, kJuly15, 0), 0);
    EXPECT_GE(abort_polls, 1);
    EXPECT_EQ(read_file("now_comt.dat"), stale);
    chart->abort_callback = nullptr;
    EXPECT_EQ(draw_comets(chart, kJuly15, 0), 0);
    EXPECT_NE(read_file("now_comt.dat"), stale);
}

// The comet file is read whole only when it is another file or has changed: one rewritten in
// place with the same size still makes the current list anew.
TEST_F(CometChart, ACometFileRewrittenWithTheSameSizeMakesTheListAnew) {
    const std::string head = "0001 Comet\n";
    write_file("comets.dat", head + std::string(4000, 'a') + "1\n");
    wait_until_settled(folder / "comets.dat");
    ASSERT_TRUE(check_comets_changed());
    const std::string marker = "2020.5 2021.0 14.9\n";
    write_file("now_comt.dat", marker);
    ASSERT_TRUE(check_comets_changed());
    EXPECT_EQ(read_file("now_comt.dat"), marker) << "nothing changed";
    write_file("comets.dat", head + std::string(4000, 'a') + "2\n");
    ASSERT_TRUE(check_comets_changed());
    EXPECT_FALSE(std::filesystem::exists(folder / "now_comt.dat"));
}

TEST_F(CometChart, CurrentListIsRebuiltOutsideItsYearsAndClass) {
    write_file("now_comt.dat", "2000.0 2001.0 19.9\n");
    auto first_line = [&] {
        std::ifstream f(folder / "now_comt.dat");
        std::string l;
        std::getline(f, l);
        return l;
    };
    const double jd_2000_5 = 2451545.0 + 0.5 * 365.25, jd_2001_5 = 2451545.0 + 1.5 * 365.25;
    FILE* f = update_current_comet_list(jd_2000_5, 14.9);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(first_line(), "2000.0 2001.0 19.9"); // kept
    f = update_current_comet_list(jd_2001_5, 14.9);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_NE(first_line(), "2000.0 2001.0 19.9"); // rebuilt for 2001.5
    f = update_current_comet_list(jd_2001_5, 30.0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_NE(first_line().find("39.9"), std::string::npos); // rebuilt for another class
}

class AddCometHelp : public WorkFolderTest {};

TEST_F(AddCometHelp, TheHelpAndItsLanguageFormComeIntoTheWorkingFolder) {
    const std::filesystem::path root = folder.parent_path() / (folder.filename().string() + "_root");
    std::filesystem::create_directories(root / "asteroid");
    std::ofstream(root / "asteroid/addcomet.dat") << "english\n";
    std::ofstream(root / "asteroid/dddcomet.dat") << "deutsch\n";
    set_data_roots((root.string() + "/").c_str());
    const char letter = language_letter();
    set_language_letter('d');
    EXPECT_EQ(install_addcomet_help(), 0);
    set_language_letter(letter);
    set_data_roots("@");
    std::filesystem::remove_all(root);
    EXPECT_EQ(read_file("addcomet.dat"), "english\n");
    EXPECT_EQ(read_file("dddcomet.dat"), "deutsch\n");
}

} // namespace
