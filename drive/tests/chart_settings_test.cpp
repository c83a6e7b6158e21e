// Chart-settings files: the writer against a golden file, write-read round trips, the
// version conversions and fix-ups of older files, damaged files, a write that cannot
// happen, the back-history names and the installed start-up charts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/closed_folder.h"
#include "platform/testing/file_size_limit.h"
#include "drive/chart_api.h"
#include "drive/chart_settings.h"
#include "drive/chart_settings_lines.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/draw/draw_surface.h"
#include "drive/engine_startup.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"
#include "engine/core/heap.h"
#include "engine/testing/work_folder_fixture.h"
#include "engine/core/texts.h"
#include "engine/core/time_zone.h"
#include "engine/chart/zoom.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"

namespace {

// A started engine with one chart, a working folder with "startup.mar" and a data root
// holding the comet file, and a small text table whose texts 156.. name time zones.
class ChartSettingsTest : public WorkFolderTest {
  protected:
    std::string root;
    int slot = -1;

    // Lays out the files, the environment variable and the text table first and creates the chart
    // after them, so that what api_create_chart needs is already in place. The ASSERT on the slot
    // matters because the lines after it use the number as it is.
    void SetUp() override {
        WorkFolderTest::SetUp();
        set_data_roots("");
        root = (folder / "root").string();
        write_file("root/asteroid/cometg.dat", "0000 Comet\n");
        write_file("installed/readme", "");
        // The installed-data folder holds nothing but a "readme", so a chart file found during a
        // test comes from the test's own files. The last tests of the file point this variable or
        // their copies at the real data.
        setenv("PORLA8_DATA", (folder / "installed").c_str(), 1);
        // The text number is the line's position in the file, counted from 1. The 157th line is
        // "UT  UT" and the 158th "UT+1CET"; the other lines are filler that keeps these two in
        // their places, so adding or dropping a line before them would move the zone names.
        std::string texts;
        for (int n = 1; n <= 170; ++n)
            texts += n == 158 ? "UT+1CET\n" : n == 157 ? "UT  UT\n" : "text\n";
        write_file("text/strings.dat", texts);
        set_language_letter('e');
        get_text_string(-1);
        write_file("startup.mar", "998 created 2461000.5 702 [test]\n18 drive    " + root + "\n");
        // These values belong to the engine and not to a chart, so a new chart does not reset
        // them. Without this line a value set by one test would still be there in the next.
        settings_engine_values() = SettingsEngineValues{};
        slot = api_create_chart();
        ASSERT_GE(slot, 0);
        api_set_chart_size(slot, 800, 600);
        boxes.clear(); // chart creation reports the bitmap font this folder lacks
    }
    // Frees by slot number over the whole range and not only the slot of SetUp, because tests make
    // more charts through new_chart and keep no list of them. The charts go before the shutdown,
    // and the engine-wide values and the environment variable are put back for the next test.
    void TearDown() override {
        for (int s = 0; s < kChartSlotCount; ++s)
            api_free_chart(s);
        api_shutdown();
        set_drawing_palette(nullptr, 0);
        settings_engine_values() = SettingsEngineValues{};
        unsetenv("PORLA8_DATA");
        WorkFolderTest::TearDown();
    }
    ChartState* chart() { return chart_at(slot); }
    // Makes a further chart of the same size as the first, which a test can read a file into
    // without the first chart's values showing through. The check is an EXPECT because gtest's
    // ASSERT macros return without a value and so do not compile in a function that returns one.
    // Clearing the boxes means a later check for an empty list sees only what the test itself
    // caused.
    ChartState* new_chart() {
        int s = api_create_chart();
        EXPECT_GE(s, 0);
        api_set_chart_size(s, 800, 600);
        boxes.clear();
        return chart_at(s);
    }
};

// The writer's text without its creation line (clock time and build date).
std::string without_creation_line(const std::string& text) {
    // getline takes the line end away and the loop puts one back after each line, the last
    // included. A text whose last line has no line end therefore compares equal to one that has
    // it, which is why the golden test looks at the last byte separately.
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("998 ", 0) != 0) out += line + "\n";
    return out;
}

// The lines of one number in a settings text, each with its line end.
std::string lines_numbered(const std::string& text, int number) {
    std::istringstream in(text);
    const std::string prefix = std::to_string(number) + " ";
    std::string line, found;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) found += line + "\n";
    return found;
}

// Gives the first line that starts with the prefix, without its line end. An empty result means
// there is no such line, and the tests use it to check that a line is absent.
std::string line_of(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

// Copies the text into a zeroed block from the engine's heap, with one byte more than its length
// for the end mark. The caption pointers then hold heap blocks, as the eclipse elements do, and
// not the address of a string literal.
char* owned_text(const char* text) {
    char* p = static_cast<char*>(MUST_CALLOC(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

// Every field the file carries, set away from its default (values that the file's
// decimals hold exactly, and that no fix-up changes).
void fill_every_field(ChartState* c) {
    Projection& p = c->projection;
    p.centre_ra = -83.822083 * kDegToRad;
    p.centre_dec = -5.391111 * kDegToRad;
    c->zoom_level = 7;
    c->faint_limit_x10 = 85;
    c->zoom_keeps_limits = 1;
    c->feature_bits = 0x4015;
    c->automark_bits = 0x2010;
    c->site_longitude = -11.5825 * kDegToRad;
    c->site_latitude = 48.1375 * kDegToRad;
    c->geocentric = 1;
    c->frame = 1;
    c->position_format = 3;
    c->place_format = kStrfmtImperial;
    c->epoch_letter = 'B';
    c->epoch = 1950.0;
    c->zone_code = 1.0;
    c->besselian =
        reinterpret_cast<BesselianElements*>(MUST_CALLOC(kEclipseElementDoubles * sizeof(double)));
    // The elements are filled as a plain run of doubles. Index 32 is the first value of row 8,
    // counting rows from 0 with four values each, and it is the one the chart time comes from.
    double* e = reinterpret_cast<double*>(c->besselian);
    // The values run from -1.97530848 at index 0 through zero at index 16 to 1.8518517 at index
    // 31, so both signs and the zero are written, with at most eight decimals.
    for (int i = 0; i < 32; ++i)
        e[i] = (i - 16) * 0.12345678;
    e[32] = 2460600.256944; // row 8 keeps six decimals
    c->chart_jd = e[32];    // and sets the chart time
    std::strcpy(c->zone_name, "CET");
    c->time_format = 2;
    c->second_time_format = 5;
    c->observer_body = 3;
    std::strcpy(c->site_text, "fMunich, Bavaria");
    c->flip_bits = (kFlipTurned | kFlipMirrored);
    c->user_rotation = 12.5 * kDegToRad;
    c->printer_setting = 1;
    c->printer_unread = 2;
    std::strcpy(c->printer_name, "laser");
    std::strcpy(c->printer_port, "lpt2");
    c->printer_unread_next = 5;
    c->ghostscript_device = 6;
    c->catalogue_bits = (kCatalogueImageTiles | kCatalogueGsc | kCatalogueLayersAfterShading | kCatalogueUcac3);
    // Neighbouring grids differ in each value, so a grid written or read into the wrong place
    // changes the text. The steps stay under the 180000000 that the reader takes as its upper end.
    // Grid 2 gets epoch letter B and grid 3 the colour 0x20404083, which the round-trip test looks
    // up by hand.
    for (int i = 0; i < kGridCount; ++i) {
        GridSpec& g = c->grids[i];
        g.auto_step = i & 1;
        g.kind = 1 + i % 5;
        g.system = i % 5;
        g.epoch_code = i % 2 ? 'J' : 'B';
        g.epoch = 1950.0 + i;
        g.ra_step = 1500000.0 + i;
        g.dec_step = 1000000.0 + i;
        g.colour = 0x20404080 + i;
        g.pixel_spacing = 120.25 + i;
    }
    c->field_circle_count = 3;
    for (int i = 0; i < 3; ++i) {
        c->field_circle_diameters[i] = 0.5 * (i + 1);
        c->field_circle_colours[i] = 0x1000000 + i;
    }
    c->misc_bits = (kMiscCcdFrames | kMiscCentreMark | kMiscShadowCone);
    c->site_height = 519.25;
    c->surface->star_size_count = 75;
    c->azimuth_convention = kAzimuthTurned;
    for (int i = 0; i < 4; ++i)
        c->margins[i] = 10 + i;
    // Each width is half the one before: 1200000000 at index 0, which still fits a 32-bit int, and
    // 1144 at index 20. No two levels share a width, so a shifted index would show.
    for (int i = 0; i < kZoomLevelCount; ++i)
        c->zoom_widths[i] = 1200000000 >> i;
    // The second run grows past 24 bits: its tenth word is 0x302010 * 10 = 0x1E140A0. The file
    // must therefore carry whole words and not just three colour bytes. Its third word, 0x906030,
    // is the one the field circles get below.
    for (int i = 0; i < 10; ++i) {
        c->colour_words[i] = 0x010203 * (i + 1);
        c->colour_words_more[i] = 0x302010 * (i + 1);
    }
    // Line 34 gives every field circle the third "colors2" word.
    for (int i = 0; i < 3; ++i)
        c->field_circle_colours[i] = c->colour_words_more[2];
    c->legend_bits = 0x3f;
    c->legend_layout = 2;
    c->edge_label_bits = 30;
    c->legend_unread_bits = 4;
    c->caption_lines[0] = owned_text("Orion and the Hyades");
    c->caption_lines[1] = owned_text("second caption");
    c->ccd_frame_position[0] = 1.25;
    c->ccd_frame_position[1] = -0.5;
    c->ccd_field_size[0] = 0.75;
    c->ccd_field_size[1] = 0.5;
    c->ccd_rotation = 0.125;
    c->ccd_frame_flags = 1;
    c->view_offset[0] = 0.25;
    c->view_offset[1] = 0.5;
    c->view_offset[2] = 0.75;
    c->asteroid_least_aphelion = 120;
    c->asteroid_most_perihelion = 150;
    c->com_port = 2;
    c->track_tick_rows = 3;
    c->track_label_rows = 4;
    c->colour_scheme = 1;
    c->dpi_across = 300;
    c->dpi_down = 600;
    c->dpi_unread = 1;
    c->dpi_unread_next = 2;
    // The bits cycle through 1, 2 and 3 while the limits climb from 60, so the pairs of
    // neighbouring classes differ.
    for (int i = 0; i < kClassCount; ++i) {
        c->class_bits[i] = 1 + (i % 3);
        c->class_faint_limits[i] = 60 + i;
    }
    c->animation_step = 0.0416666666667;
    c->clock_tolerance = 2.5;
    c->eclipse_mark_minutes = 3.5;
    c->animation_unread = 4;
    c->ephemeris_rows = 5;
    c->track_points = 6;
    c->ephemeris_whole_step = 7;
    c->eclipse_marks_per_label = 8;
    c->surface->star_outline = 1;
    c->deep_sky_bits = 5;
    c->outline_shade_low = 40;
    c->outline_shade_high = 200;
    c->proper_motion_years = 5;
    c->star_colour_saturation = 80;
    c->surface->star_rings = 1;
    c->reply_wait_s = 4;
    c->command_delay_ms = 50;
    c->baud_rate = 19200;
    // These three go to the engine-wide block and not to the chart. A test that wants to see them
    // come back from a file has to reset the block before it reads.
    settings_engine_values().lx200_precision = 1;
    settings_engine_values().skycomm_baud_rate = 4800;
    settings_engine_values().asteroid_number_limit = 500000;
    c->scope_type = 2;
    c->cursor_readout = 1;
    c->surface->star_size_a = 40;
    c->surface->star_size_b = 650;
    c->mag_text = 55;
    c->asteroid_label_mode = 1;
    c->asteroid_label_unread = 2;
    c->earth_map = 1;
    c->asteroid_label_form = 4;
    c->map_detail = 5;
    c->gsc_ppm = 120;
    c->symbol_size = 12;
    c->galaxy_minor_axis = 3;
    c->startup_flags = 1;
    c->galaxy_size_unread = 9;
    for (int i = 0; i < 6; ++i)
        c->quickinfo[i] = i + 1;
    for (int i = 0; i < kClassCount; ++i) {
        c->class_colours[i] = 0x102030 + i;
        c->class_colours_alternate[i] = 0x405060 + i;
    }
    c->motion_line_days = 1.5;
    c->track_days = 2.25;
    c->surface->display_mode = 1;
    c->horizon_bits = 2;
    c->inverse_background = 0xEEEEEE;
    c->background_colour = 0x101010;
    c->horizon_colour = 0x004000;
    c->projection.type = 2;
    c->planet_bits = 4;
    c->eclipse_cell_divisor = 40;
    c->planet_meridian_spacing = 25.5;
    c->planet_parallel_spacing = 26.5;
    set_tle_file(c, "visual.tle");
    c->encoder_steps_axis1 = 4096;
    c->encoder_steps_axis2 = 8192;
    c->ephemeris_bits = 0x1f3;
    c->ephemeris_sun_limit = 2;
    c->whole_zoom_levels = 1;
    c->surface->stored_setting = 2;
    c->eclipse_options = 3;
    c->temperature = 12.5;
    c->humidity = 40.5;
    c->pressure = 0.98;
    c->image_index_low = 1000;
    c->image_index_high = 20000;
    c->refraction_on = 6;
    c->pan_fraction = 0.25;
    c->small_var_width = 5.5;
    c->user_catalogue_band = 3;
    c->view_velocity[0] = 1.5;
    c->view_velocity[1] = 2.5;
    c->view_velocity[2] = 3.5;
    c->view_acceleration[0] = 0.125;
    c->view_acceleration[1] = 0.25;
    c->view_acceleration[2] = 0.375;
    c->view_acceleration_extra = 4.5;
    c->map_stretch_low = 10;
    c->map_stretch_high = 240;
    c->planet_contrast = 12.5;
    c->night_planet_percent = 25;
    c->ccd_columns = 1;
    c->ccd_rows = 2;
    c->ccd_camera = 3;
    c->focal_length = 1200.5;
    c->ccd_grid_columns = 5;
    c->ccd_grid_rows = 6;
    for (int i = 0; i < 8; ++i)
        c->layer_width_windows[i] = 1.25 * (i + 1);
    for (int i = 0; i < 2; ++i) {
        c->selection_kind[i] = 10012 + i;
        c->selection_number[i] = 42 + i;
        c->selection_position[i][0] = 0.125 * (i + 1);
        c->selection_position[i][1] = -0.25 * (i + 1);
    }
    // The low limits start below zero and the high ones near 15000, so signed 16-bit values with
    // up to five digits pass through the file. Class 0 has -100 as its low limit and class 14 has
    // 15014 as its high one.
    for (int i = 0; i < kClassCount; ++i) {
        c->class_low[i] = int16_t(-100 + i);
        c->class_high[i] = int16_t(15000 + i);
    }
    for (int i = 0; i < 3; ++i)
        c->extra_rgbs[i] = 0x203040 + i;
    c->image_cache_entries = 20;
    c->image_negative = 7;
    c->surface->tint = 0x0000C0;
    for (int i = 0; i < 6; ++i)
        c->help_colours[i] = 0x505050 + i;
    c->second_zone_code = -5.0;
    std::strcpy(c->second_zone_name, "EST");
    c->stored_position_body = 4;
    c->stored_position[0] = -11.5825 * kDegToRad;
    c->stored_position[1] = 48.1375 * kDegToRad;
    std::strcpy(c->stored_position_name, "Munich");
}

// ---- the writer --------------------------------------------------------------------------

TEST_F(ChartSettingsTest, WriterMatchesTheGoldenFileByteForByte) {
    ChartState* c = chart();
    fill_every_field(c);
    // The video mode, the comet checksum and the data root are not part of the chart, yet they
    // reach the text. They are pinned here because the golden file was made with these very
    // values.
    engine_state.video_mode = 2;
    engine_state.comet_checksum = 0x1234abcd;
    set_data_roots("/data/porla\\");
    std::string text = format_chart_settings(c, "Golden chart");
    // Binary mode keeps the bytes of the golden file as they are, line ends included.
    std::ifstream in(std::string(PORLA_FIXTURES) + "/chart_settings/golden.mar", std::ios::binary);
    EXPECT_TRUE(in) << "golden file missing";
    std::stringstream golden;
    golden << in.rdbuf();
    // Line 998 carries the clock time, the version and the format's build stamp.
    const std::string stamp = line_of(text, "998 created ");
    // Only the tail from the version number on is fixed. The clock time in front of it differs
    // from run to run, so the whole line is left out of the comparison that follows.
    EXPECT_EQ(stamp.substr(stamp.find(" 702 [")), " 702 [Aug 29 2012]") << stamp;
    EXPECT_EQ(without_creation_line(text), without_creation_line(golden.str()));
    if (without_creation_line(text) != without_creation_line(golden.str()))
        std::ofstream(std::string(PORLA_BINARY_DIR) + "/chart_settings_golden.actual",
                      std::ios::binary)
            << text; // for review when the layout changes on purpose
    // The number and the key fill the first 12 characters and the value begins at the 13th: 12 + 9
    // characters of the title make 21.
    EXPECT_EQ(text.substr(0, 21), "999 name    Golden ch");
    EXPECT_EQ(text.back(), 'h'); // line 90 has no line end
}

TEST_F(ChartSettingsTest, WriterChoosesItsOptionalLines) {
    ChartState* c = chart();
    std::string text = format_chart_settings(c, nullptr);
    EXPECT_EQ(text.rfind("998 created ", 0), 0u); // no name line
    for (const char* absent : {"26 ", "72 ", "82 ", "88 ", "90 ", "36 "})
        EXPECT_EQ(line_of(text, absent), "") << absent;
    // No orbit file name was set on this chart, so the line goes out with the default name.
    EXPECT_NE(line_of(text, "69 TLE name bright.tle"), "");
    // An empty printer name (or one starting with a blank, a control or a high byte) is "!".
    for (const char* name : {"", " x", "\x01y", "\xe9t"}) {
        std::strcpy(c->printer_name, name);
        EXPECT_EQ(line_of(format_chart_settings(c, nullptr), "22 "), "22 printer  0 0 !  0 0");
    }
    // A chart epoch letter that was never set goes out as a blank, never as a NUL byte.
    EXPECT_EQ(line_of(text, "14 "), "14 defepoch  0.000000");
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

// Each table line keeps the text it was last written as: a value changed after that must show
// in the next text, whichever value of the line it is (the last of a run of values, a text).
TEST_F(ChartSettingsTest, KeptLineTextsFollowEveryValue) {
    // Goes through each field of the table, changes one value in memory, writes the text once with
    // kept lines and once without, compares the two and puts the value back. New table entries are
    // covered without a change here as long as their kind has a matching case in both switches.
    ChartState* c = chart();
    fill_every_field(c);
    // Stands in when the chart has no surface, so that the target handed to the fields has a valid
    // reference or pointer in each place.
    DrawSurface empty{};
    const SettingsTarget at{c, c->surface ? c->surface : &empty, &settings_engine_values()};
    int changed = 0;
    for (const SettingsLine* line = settings_lines_begin(); line != settings_lines_end(); ++line) {
        // A line with its own write function does not go through the field list, so changing its
        // fields one by one would prove nothing about it.
        if (line->write) continue;
        for (const SettingsField& f : line->fields) {
            // The field array has a fixed size, and F_NONE marks the first unused entry.
            if (f.kind == F_NONE) break;
            // This call is more than the text to compare with: it makes the writer store the line
            // texts for the present values. The change made after it is then one that the stored
            // text does not yet know.
            const std::string before = format_chart_settings(c, "Kept");
            char* value = static_cast<char*>(f.at(at));
            // For a run of values the last one is changed, index 9 in a run of ten, because a
            // comparison that covers too few bytes would miss the end first. For a text the count
            // is not a number of elements, so the work is done at its start.
            const int last = f.kind == F_TEXT ? 0 : f.count - 1;
            // Holds the bytes that are changed and no more: eight for a double, four or two for
            // the integers, and the first two of a text.
            char saved[16];
            switch (f.kind) {
            case F_DOUBLE:
            // The step has to be large enough to show in the decimals the line is written with.
            // For a degree field the value in memory is in radians, so 1.5 becomes a change of
            // about 86 degrees.
            case F_DEGREES: {
                auto* d = reinterpret_cast<double*>(value) + last;
                std::memcpy(saved, d, sizeof *d);
                *d += 1.5;
                break;
            }
            case F_INT16: {
                auto* v = reinterpret_cast<int16_t*>(value) + last;
                std::memcpy(saved, v, sizeof *v);
                *v = static_cast<int16_t>(*v + 1);
                break;
            }
            // The first letter becomes Q, or R where it was Q already, so it differs in any case.
            // A field with room for more than one character is ended right after it, which also
            // makes the text shorter.
            case F_TEXT:
                std::memcpy(saved, value, 2);
                value[0] = value[0] == 'Q' ? 'R' : 'Q';
                if (f.hi > 1) value[1] = 0;
                break;
            // The remaining kinds are handled as 32-bit words. Flipping one bit changes the value
            // whatever it was and cannot overflow, as adding to a signed value might.
            default: {
                auto* v = reinterpret_cast<uint32_t*>(value) + last;
                std::memcpy(saved, v, sizeof *v);
                *v ^= 0x10;
                break;
            }
            }
            // The text with kept lines has to be made first, straight after the change, while the
            // stored lines still date from the old value. The second text is built with reuse
            // switched off and is the reference. Reuse goes back on at once, since the next field
            // needs it.
            const std::string kept = format_chart_settings(c, "Kept");
            set_settings_line_reuse(false);
            const std::string fresh = format_chart_settings(c, "Kept");
            set_settings_line_reuse(true);
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%-2d %s", line->number, line->key);
            // Shows that the change reaches the file at all. Without this check the two
            // comparisons below would also pass for a change too small to be written.
            EXPECT_NE(line_of(fresh, prefix), line_of(before, prefix)) << prefix;
            EXPECT_EQ(line_of(kept, prefix), line_of(fresh, prefix));
            EXPECT_TRUE(without_creation_line(kept) == without_creation_line(fresh)) << prefix;
            ++changed;
            // Puts the bytes back with the same width and index they were taken with, so each
            // field is tried on the same filled chart and a failure points to one field only.
            switch (f.kind) {
            case F_DOUBLE:
            case F_DEGREES: std::memcpy(reinterpret_cast<double*>(value) + last, saved, sizeof(double)); break;
            case F_INT16: std::memcpy(reinterpret_cast<int16_t*>(value) + last, saved, sizeof(int16_t)); break;
            case F_TEXT: std::memcpy(value, saved, 2); break;
            default: std::memcpy(reinterpret_cast<uint32_t*>(value) + last, saved, sizeof(uint32_t)); break;
            }
        }
    }
    // Guards against a loop that passes because it tried nothing, for example if the table were
    // empty or most lines had a write function.
    EXPECT_GT(changed, 100); // the table's values were all tried
}

// ---- round trips -------------------------------------------------------------------------

TEST_F(ChartSettingsTest, WriteThenReadRestoresEveryLine) {
    ChartState* a = chart();
    fill_every_field(a);
    ASSERT_EQ(write_chart_settings(a, "round", "Round trip"), 0);
    ASSERT_TRUE(exists("round.mar"));
    // The writer first makes a scratch file with ".new" added to the name, and after a successful
    // write it must be gone.
    EXPECT_FALSE(exists("round.mar.new"));
    const std::string written = format_chart_settings(a, "Round trip");

    // The engine-wide values are still those of the filled chart. They are set back to defaults so
    // that what is found after the read can only have come from the file.
    settings_engine_values() = SettingsEngineValues{};
    ChartState* b = new_chart();
    ChartSettingsReport report;
    ASSERT_EQ(read_chart_settings_report(b, "round", &report), 0);
    EXPECT_EQ(report.version, 702);
    // The text after << is evaluated only if the check fails, and then the list has at least one
    // entry, so taking element 0 is in order.
    EXPECT_TRUE(report.partial_lines.empty()) << report.partial_lines[0];
    EXPECT_TRUE(report.unknown_lines.empty());
    EXPECT_EQ(report.junk_lines, 0);
    // Everything the writer puts out comes back: the second chart writes the same text.
    EXPECT_EQ(without_creation_line(format_chart_settings(b, "Round trip")),
              without_creation_line(written));

    // Spot checks of the conversions on the way.
    EXPECT_NEAR(b->projection.centre_ra, -83.822083 * kDegToRad, 1e-12);
    EXPECT_NEAR(b->site_latitude, 48.1375 * kDegToRad, 1e-12);
    EXPECT_NEAR(b->user_rotation, 12.5 * kDegToRad, 1e-12);
    // An exact comparison holds here because the time has six decimals and the line is written
    // with six, so reading the digits gives the same double. The angles above are turned into
    // degrees and back, and so are given a tolerance.
    EXPECT_EQ(b->chart_jd, 2460600.256944);
    EXPECT_EQ(b->class_low[0], -100);
    EXPECT_EQ(b->class_high[14], 15014);
    EXPECT_EQ(b->grids[3].colour, 0x20404083);
    EXPECT_EQ(b->grids[2].epoch_code, 'B');
    EXPECT_EQ(b->field_circle_count, 3);
    EXPECT_STREQ(b->caption_lines[1], "second caption");
    EXPECT_EQ(b->caption_lines[2], nullptr);
    EXPECT_STREQ(b->site_text, "fMunich, Bavaria");
    EXPECT_STREQ(b->printer_port, "lpt2");
    EXPECT_EQ(b->surface->stored_setting & 2, 2);
    EXPECT_EQ(b->surface->tint, 0x0000C0);
    EXPECT_EQ(settings_engine_values().asteroid_number_limit, 500000);
    EXPECT_EQ(b->startup_flags, 1);
    EXPECT_EQ(b->galaxy_size_unread, 9);
    // The scale is not set by fill_every_field. After the read it must agree with the zoom level 7
    // of the file for this chart.
    EXPECT_DOUBLE_EQ(b->projection.scale, scale_of_level(b, 7.0));
}

// Line by line through the table of lines: every line the reader takes from the chart's
// file comes back from the writer with the same bytes. The golden file stands apart from the
// writer, so a line whose entry names the wrong value, range or form shows here by number.
TEST_F(ChartSettingsTest, EveryLineOfTheTableReadsBackToItsOwnBytes) {
    const std::string source = std::string(PORLA_FIXTURES) + "/chart_settings/golden.mar";
    // The copy goes into the working folder so that the reader finds it by its plain name.
    std::filesystem::copy_file(source, folder / "golden.mar");
    std::ifstream in(source, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    settings_engine_values() = SettingsEngineValues{};
    ChartState* c = new_chart();
    note_engine_started_for_settings(); // line 59 whole
    ChartSettingsReport report;
    ASSERT_EQ(read_chart_settings_report(c, "golden.mar", &report), 0);
    const std::string written = format_chart_settings(c, "Golden chart");
    for (const SettingsLine* line = settings_lines_begin(); line != settings_lines_end(); ++line) {
        if (line->read == read_nothing) continue; // written from the engine, not the chart
        SCOPED_TRACE(line->number);
        const std::string expected = lines_numbered(golden.str(), line->number);
        // A number that the golden file lacks would give two empty strings, which compare equal.
        // This makes a new table line fail until the golden file has it too.
        EXPECT_NE(expected, "");
        EXPECT_EQ(lines_numbered(written, line->number), expected);
    }
}

TEST_F(ChartSettingsTest, EmptyTextFieldsSurviveTheRoundTrip) {
    ChartState* a = chart();
    a->reply_wait_s = 5;
    a->gsc_ppm = 100;
    a->stored_position_body = 3;
    std::strcpy(a->printer_name, "pdf");
    ASSERT_EQ(write_chart_settings(a, "empty.mar", nullptr), 0);
    ChartState* b = new_chart();
    // The target starts with old texts and another body number, so an empty field in the file has
    // to overwrite them. A reader that skipped empty fields, or took the next number for the text,
    // would be caught by the checks on the values around them.
    std::strcpy(b->printer_port, "old");
    std::strcpy(b->second_zone_name, "OLD");
    b->stored_position_body = 9;
    ChartSettingsReport report;
    ASSERT_EQ(read_chart_settings_report(b, "empty.mar", &report), 0);
    EXPECT_TRUE(report.partial_lines.empty());
    EXPECT_STREQ(b->printer_name, "pdf");
    EXPECT_STREQ(b->printer_port, "");
    EXPECT_EQ(b->printer_unread_next, 0);
    EXPECT_STREQ(b->second_zone_name, "");
    EXPECT_EQ(b->stored_position_body, 3);
    EXPECT_STREQ(b->zone_name, "");
}

TEST_F(ChartSettingsTest, EngineWideValuesOfLine59OnlyOnTheFirstReadAfterStartUp) {
    ChartState* c = chart();
    write_file("a.mar", "998 created 2461000.5 702 [t]\n59 gal size 11 12 1 7\n");
    write_file("b.mar", "998 created 2461000.5 702 [t]\n59 gal size 21 22 0 8\n");
    ASSERT_EQ(read_chart_settings(c, "a"), 0);
    EXPECT_EQ(c->startup_flags, 1);
    EXPECT_EQ(c->galaxy_size_unread, 7);
    ASSERT_EQ(read_chart_settings(c, "b"), 0);
    EXPECT_EQ(c->symbol_size, 21u);
    EXPECT_EQ(c->galaxy_minor_axis, 22u);
    EXPECT_EQ(c->startup_flags, 1);
    EXPECT_EQ(c->galaxy_size_unread, 7);
    note_engine_started_for_settings();
    ASSERT_EQ(read_chart_settings(c, "b"), 0);
    EXPECT_EQ(c->startup_flags, 0);
    EXPECT_EQ(c->galaxy_size_unread, 8);
}

// ---- older versions ---------------------------------------------------------------------

struct VersionCase {
    const char* file;
    int version;
    int zoom_width_factor; // widths of the file are multiplied by this
    // The files hold star sizes 5 and 60; with a factor of 10 they come out as 50 and 600.
    int star_size_factor;
    // True where the temperature, humidity and pressure in the file are replaced by 20, 20 and 1
    // after the read.
    bool weather_reset;
    bool classes_relative;
    const char* zone_name;
};

TEST_F(ChartSettingsTest, OlderVersionsAreConverted) {
    const VersionCase cases[] = {
        {"v0.mar", 0, 1000, 10, true, true, "CET"},
        {"v600.mar", 600, 1000, 10, true, true, "CET"},
        {"v701.mar", 701, 1, 1, false, false, "CET"},
        {"v702.mar", 702, 1, 1, false, false, "1"},
    };
    for (const VersionCase& k : cases) {
        SCOPED_TRACE(k.file);
        ChartState* c = new_chart();
        // A value that neither outcome has: the checks expect 20 or 10, so a temperature left as
        // it was fails both.
        c->temperature = 5.0;
        std::filesystem::copy_file(std::string(PORLA_FIXTURES) + "/chart_settings/" + k.file,
                                   folder / k.file,
                                   std::filesystem::copy_options::overwrite_existing);
        ChartSettingsReport report;
        ASSERT_EQ(read_chart_settings_report(c, k.file, &report), 0);
        EXPECT_EQ(report.version, k.version);
        EXPECT_TRUE(report.partial_lines.empty());
        // With the factor of 1000 the widest level becomes 1296000000, still inside the range of a
        // 32-bit int.
        EXPECT_EQ(c->zoom_widths[0], 1296000 * k.zoom_width_factor);
        EXPECT_EQ(c->zoom_widths[20], 1 * k.zoom_width_factor);
        EXPECT_EQ(c->surface->star_size_a, 5 * k.star_size_factor);
        EXPECT_EQ(c->surface->star_size_b, 60 * k.star_size_factor);
        if (k.weather_reset) {
            EXPECT_EQ(c->temperature, 20.0);
            EXPECT_EQ(c->humidity, 20.0);
            EXPECT_EQ(c->pressure, 1.0);
        } else {
            EXPECT_EQ(c->temperature, 10.0);
            EXPECT_EQ(c->humidity, 50.0);
            EXPECT_EQ(c->pressure, 1.01);
        }
        // Line 46 "1 5 2 -3": relative limits gain the faint limit (60), mode 2 becomes 0.
        EXPECT_EQ(c->class_bits[0], 1);
        // Traced with a faint limit of 60: 5 becomes 65 for the first class and -3 becomes 57 for
        // the second. Version 701 and later take 5 and -3 as they stand.
        EXPECT_EQ(c->class_faint_limits[0], k.classes_relative ? 65 : 5);
        EXPECT_EQ(c->class_bits[1], k.classes_relative ? 0 : 2);
        EXPECT_EQ(c->class_faint_limits[1], k.classes_relative ? 57 : -3);
        EXPECT_STREQ(c->zone_name, k.zone_name);
        // Version 0 drops four feature bits of lines 5 and 6.
        EXPECT_EQ(c->feature_bits, k.version == 0 ? 0x1e3fu : 0x3fffu);
        // The four bits together are 0x21c0. Taking them out of 0x3fff leaves 0x1e3f, and the
        // second word consists of these four alone, so nothing of it remains.
        EXPECT_EQ(c->automark_bits, k.version == 0 ? 0x0u : 0x21c0u);
        // Fix-ups of every version.
        EXPECT_EQ(c->reply_wait_s, 15);
        EXPECT_EQ(c->gsc_ppm, 150);
        EXPECT_EQ(c->planet_contrast, 10.0);
    }
}

TEST_F(ChartSettingsTest, OlderPaletteFormsOfTheColourLines) {
    ChartState* c = chart();
    c->field_circle_count = 2;
    write_file("old.mar", "25 marking  1  1 2 0 J2000.0 1000 2000 5 130.00\n"
                          "34 colors   1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n"
                          "62 datacols 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 "
                          "23 24 25 26 27 28 29 30\n");
    ASSERT_EQ(read_chart_settings(c, "old.mar"), 0);
    const int* palette = palette_entries();
    EXPECT_EQ(c->grids[1].colour, palette[5]);
    EXPECT_EQ(c->grids[1].epoch_code, 'J');
    EXPECT_EQ(c->grids[1].epoch, 2000.0);
    EXPECT_EQ(c->colour_words[0], palette[1]);
    EXPECT_EQ(c->colour_words_more[9], palette[20]);
    EXPECT_EQ(c->field_circle_colours[0], palette[13]);
    EXPECT_EQ(c->field_circle_colours[1], palette[13]);
    EXPECT_EQ(c->class_colours[0], palette[1] & 0xFFFFFF);
    EXPECT_EQ(c->class_colours_alternate[14], palette[30] & 0xFFFFFF);
}

// ---- line rules ----------------------------------------------------------------------------

TEST_F(ChartSettingsTest, LineRulesAndFixUps) {
    ChartState* c = chart();
    c->earth_map = 0;
    c->view_acceleration_extra = 1.0;
    write_file("rules.mar", "998 created 2461000.5 702 [t]\n"
                            "19 julian   4\n"
                            "20 home       5\n"
                            "40 view off 1 2 3 9.5\n"
                            "72 ecl elem 8  2451545.500000   1\n"
                            "71 ephemer  1f 0 1 0\n"
                            "81 disp lim 1.00 2.00 x 9.00\n"
                            "26 ap dia    1 2 3 4 5 6 7 8 9 10 11 12\n"
                            "36 caption  first\x01\x02\n");
    // This value and the two below are set just before the read, to show which of them the file
    // replaces and which it leaves alone.
    std::strcpy(c->site_text, "keep");
    c->surface->stored_setting = 3;
    c->layer_width_windows[2] = 77.0;
    ChartSettingsReport report;
    ASSERT_EQ(read_chart_settings_report(c, "rules.mar", &report), 0);
    EXPECT_EQ(c->time_format, 4);
    EXPECT_EQ(c->second_time_format, 4); // one value: the second format follows the first
    EXPECT_EQ(c->observer_body, 5);
    EXPECT_STREQ(c->site_text, "keep"); // value text under five characters
    EXPECT_EQ(c->view_acceleration_extra, 9.5);
    EXPECT_EQ(c->besselian, nullptr); // line 72 only for Earth maps
    // The 3 set above loses its bit of value 2 and keeps the bit of value 1, so the read changes
    // one bit and not the whole word.
    EXPECT_EQ(c->surface->stored_setting, 1);
    EXPECT_EQ(c->layer_width_windows[0], 1.0);
    EXPECT_EQ(c->layer_width_windows[1], 2.0);
    EXPECT_EQ(c->layer_width_windows[2], 77.0); // reading stopped at "x"
    // The line has 12 diameters and the chart has room for ten. The first ten are taken, and the
    // count stops at ten too.
    EXPECT_EQ(c->field_circle_count, 10);
    EXPECT_EQ(c->field_circle_diameters[9], 10.0);
    // The control bytes at the end of the caption are cut off.
    EXPECT_STREQ(c->caption_lines[0], "first");
    EXPECT_EQ(report.partial_lines, std::vector<int>{26}); // circles past the tenth

    // With an Earth map, line 72 builds the elements and its row 8 sets the chart time.
    c->earth_map = 1;
    ASSERT_EQ(read_chart_settings(c, "rules.mar"), 0);
    ASSERT_NE(c->besselian, nullptr);
    EXPECT_EQ(reinterpret_cast<double*>(c->besselian)[32], 2451545.5);
    EXPECT_EQ(c->chart_jd, 2451545.5);
    EXPECT_EQ(c->eclipse_options, 1);
}

// Values the drawing code cannot take are refused when read: the line counts as partial
// and the chart keeps what it had.
TEST_F(ChartSettingsTest, OutOfRangeSaturationAndGridStepsAreRefused) {
    ChartState* c = chart();
    c->star_colour_saturation = 100;
    c->faint_limit_x10 = 60;
    // The values are given by position, so their order has to follow the members of GridSpec: the
    // two steps first, then the epoch, the spacing and the epoch letter.
    c->grids[2] = GridSpec{100000, 100000, 2000.0, 130.0, 'J', 0, 2, 0, 0xFF};
    struct Case {
        const char* line;
        int number;
    } cases[] = {
        {"48 outlined 0 0 0 0 0 2000000000 0\n", 48},
        {"48 outlined 0 0 0 0 0 -5 0\n", 48},
        {"25 Marking  2  0 2 0 J2000.000000 1e300 100000 804000 130.00\n", 25},
        {"25 Marking  2  0 2 0 J2000.000000 100000 -3 804000 130.00\n", 25},
        {"25 Marking  2  0 2 0 J2000.000000 100000 4e9 804000 130.00\n", 25},
        // A faint limit no sky has (the star layer multiplied it past the int range).
        {"4  mag0     162000000 0\n", 4},
        {"4  mag0     -162000000 0\n", 4},
    };
    for (const Case& k : cases) {
        write_file("range.mar", std::string("998 created 2461000.5 702 [t]\n") + k.line);
        ChartSettingsReport report;
        // A refused value does not fail the read: the result is 0 and the refusal shows only in
        // the report. All the kept values are checked each round, so a case that spoilt another
        // field would show as well.
        ASSERT_EQ(read_chart_settings_report(c, "range.mar", &report), 0) << k.line;
        EXPECT_EQ(report.partial_lines, std::vector<int>{k.number}) << k.line;
        EXPECT_EQ(c->star_colour_saturation, 100) << k.line;
        EXPECT_EQ(c->grids[2].ra_step, 100000) << k.line;
        EXPECT_EQ(c->grids[2].dec_step, 100000) << k.line;
        EXPECT_EQ(c->faint_limit_x10, 60) << k.line;
    }
    // The ends of the ranges are taken.
    write_file("range.mar", "998 created 2461000.5 702 [t]\n48 outlined 0 0 0 0 0 200 0\n"
                            "25 Marking  2  0 2 0 J2000.000000 180000000 0 804000 130.00\n");
    ASSERT_EQ(read_chart_settings(c, "range.mar"), 0);
    // The upper end of the saturation is 200, and a grid step may be 180000000 as well as 0.
    EXPECT_EQ(c->star_colour_saturation, 200);
    EXPECT_EQ(c->grids[2].ra_step, 180000000);
    EXPECT_EQ(c->grids[2].dec_step, 0);
}

TEST_F(ChartSettingsTest, AFileWithOnlyTheViewLinesLeavesTheRestAsItWas) {
    ChartState* c = chart();
    fill_every_field(c);
    c->temperature = 20.0; // a file without line 998 is version 0: weather fix-up
    c->humidity = 20.0;
    c->pressure = 1.0;
    c->earth_map = 0; // (the file holds no eclipse lines either way)
    // Taken after the weather values are set to what the fix-up gives, so that the fix-up itself
    // makes no difference between the two texts.
    const std::string before = format_chart_settings(c, nullptr);
    write_file("view.mar", "1  ra       10.000000\n2  dec      -20.000000\n3  level    4.000000\n");
    ASSERT_EQ(read_chart_settings(c, "view"), 0);
    EXPECT_NEAR(c->projection.centre_ra, 10 * kDegToRad, 1e-12);
    EXPECT_NEAR(c->projection.centre_dec, -20 * kDegToRad, 1e-12);
    EXPECT_EQ(c->zoom_level, 4.0);
    std::string after = format_chart_settings(c, nullptr);
    // These three lines must have changed and must still be there, since an empty result would
    // also count as different.
    for (const char* moved : {"1  ", "2  ", "3  "}) {
        EXPECT_NE(line_of(before, moved), line_of(after, moved));
        EXPECT_NE(line_of(after, moved), "");
    }
    // Keeps the lines that start with none of the listed numbers. rfind with position 0 gives 0
    // only for a line that begins with the prefix, and anything else, npos included, counts as
    // true. The test is thus the opposite of the "== 0" used in the helpers at the top.
    auto rest = [](const std::string& text) {
        std::string out;
        std::istringstream in(without_creation_line(text));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("1  ", 0) && line.rfind("2  ", 0) && line.rfind("3  ", 0) &&
                line.rfind("72 ", 0) && line.rfind("82 ", 0) && line.rfind("36 ", 0))
                out += line + "\n";
        return out;
    };
    EXPECT_EQ(rest(after), rest(before));
}

TEST_F(ChartSettingsTest, FileNamesAndBackHistoryNames) {
    EXPECT_EQ(chart_settings_file_name("orion"), "orion.mar");
    EXPECT_EQ(chart_settings_file_name("orion.txt"), "orion.txt");
    // The dot in the folder part does not count as an extension; only the name after the last
    // backslash is looked at.
    EXPECT_EQ(chart_settings_file_name("my.charts\\orion"), "my.charts\\orion.mar");
    EXPECT_EQ(back_history_file_name(0), "cache\\prev0.mar");
    EXPECT_EQ(back_history_file_name(39), "cache\\prev39.mar");

    ChartState* c = chart();
    c->faint_limit_x10 = 77;
    ASSERT_EQ(write_chart_settings(c, "cache\\prev7", "prev7"), 0);
    // The backslash in the name becomes a folder on disk, and the missing extension is added.
    EXPECT_TRUE(exists("cache/prev7.mar"));
    EXPECT_EQ(read_file("cache/prev7.mar").rfind("999 name    prev7\n", 0), 0u);
    // Moves the value away from 77 so that the check after the read cannot pass on the old one.
    c->faint_limit_x10 = 10;
    // The history name already has its extension and leads to the file that was written above
    // without one.
    ASSERT_EQ(read_chart_settings(c, back_history_file_name(7).c_str()), 0);
    EXPECT_EQ(c->faint_limit_x10, 77);
    EXPECT_EQ(read_chart_settings(c, "cache\\prev8"), -1);
    // The user folder comes first.
    write_file("user/mine.mar", "4  mag0     33 0\n");
    // The same name in both places with different limits, 33 and 44, so the value tells which of
    // the two files was opened.
    write_file("mine.mar", "4  mag0     44 0\n");
    ASSERT_EQ(read_chart_settings(c, "mine"), 0);
    EXPECT_EQ(c->faint_limit_x10, 33);
}

// ---- damaged files and failed writes ----------------------------------------------------

TEST_F(ChartSettingsTest, TruncatedFileKeepsWhatItHolds) {
    ChartState* a = chart();
    fill_every_field(a);
    std::string text = format_chart_settings(a, "cut");
    // 30 characters from the start of the line are 12 for the number and key and 18 for values.
    // That covers the first classes but ends well before class 10.
    size_t cut = text.find("46 data     ") + 30; // inside the class words
    write_file("cut.mar", text.substr(0, cut));
    ChartState* b = new_chart();
    // Remembers the new chart's own limit, since a class beyond the cut must keep that and not
    // become zero.
    const int class_10 = b->class_faint_limits[10];
    ChartSettingsReport report;
    ASSERT_EQ(read_chart_settings_report(b, "cut", &report), 0);
    EXPECT_EQ(b->faint_limit_x10, 85); // before the cut
    EXPECT_EQ(b->class_bits[0], 1);    // the cut line as far as it goes
    EXPECT_EQ(b->class_faint_limits[10], class_10);
    // The creation line stands near the top and survives the cut, so the version is still known as
    // 702 and the weather fix-up of older files does not set 20 here.
    EXPECT_EQ(b->temperature, 0.0); // after the cut: unchanged
    EXPECT_EQ(report.partial_lines, std::vector<int>{46});
}

TEST_F(ChartSettingsTest, JunkIsSkippedAndNeverCrashes) {
    ChartState* c = chart();
    // Known good values for the fields that the bad lines aim at; the checks after the read expect
    // these same numbers.
    c->frame = 1;
    c->projection.type = 4;
    c->chart_jd = 2451545.0;
    c->observer_body = 3;
    c->faint_limit_x10 = 60;
    c->zoom_level = 5;
    // The value stands at the start, followed by 2000 blanks and a last letter, to run past any
    // line length the reader may hold while the useful part is still in front. One of the lines
    // below is built with an explicit length of 16, which is 12 for the key, one zero byte and
    // three more, because a plain literal would end at the zero byte.
    std::string long_line = "28 altitude 99.5" + std::string(2000, ' ') + "x";
    std::string junk = "garbage at the top\n"
                       "\x01\x02\xff\xfe binary\n" +
                       std::string("4  mag0     \0 12", 16) + "\n" +
                       "4  mag0     abc\n"
                       "12 zenith   99\n"
                       "67 projecti 42\n"
                       "16 currtime nan\n"
                       "3  level    1e308\n"
                       "20 home     999 fNowhere\n"
                       "33 sizes    -5\n"
                       "29 mag rang 99999999\n"
                       "25 Marking  9  1 2 0 J2000 1 1 ffffff 130\n"
                       "25 Marking  -1\n"
                       "72 ecl elem 99\n"
                       "123456789012345678901234567890 overflow\n"
                       "555 unknown line\n" +
                       long_line + "\n" +
                       "24 testflag 1ffffffff\n"
                       "17 zonename ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
                       "998 created 2461000.5 702 [at the end]\n";
    write_file("junk.mar", junk);
    ChartSettingsReport report;
    ASSERT_EQ(read_chart_settings_report(c, "junk", &report), 0);
    EXPECT_EQ(c->faint_limit_x10, 60);
    EXPECT_EQ(c->frame, 1);
    EXPECT_EQ(c->projection.type, 4);
    EXPECT_EQ(c->chart_jd, 2451545.0);
    EXPECT_EQ(c->zoom_level, 5.0);
    EXPECT_EQ(c->observer_body, 3);
    EXPECT_EQ(c->site_height, 99.5); // the long line keeps its start
    // 1ffffffff needs 33 bits. Had it been cut to 32 the field would have all its bits set, so the
    // zero shows that this does not happen.
    EXPECT_EQ(c->catalogue_bits, 0u);
    // Nine letters are kept of the 26, and the text still ends properly.
    EXPECT_STREQ(c->zone_name, "ABCDEFGHI"); // cut to its field
    EXPECT_EQ(report.junk_lines, 3);
    // A number that can be read but has no entry among the known lines is listed here, apart from
    // the count of junk lines.
    EXPECT_EQ(report.unknown_lines, std::vector<int>{555});
    EXPECT_GE(report.partial_lines.size(), 9u);
    EXPECT_TRUE(boxes.empty());

    // Files with nothing of a settings file give the failure result and change nothing.
    for (std::string bad : {std::string(), std::string("\x89PNG\r\n\x1a\n\0\0", 10),
                            std::string("just some words\nmore words\n")}) {
        // The second text was built with its length of 10, so the two zero bytes at its end reach
        // the file too.
        write_file("bad.mar", bad);
        // Set again in each round, so that every bad file is tested against a fresh value.
        c->faint_limit_x10 = 61;
        c->surface->display_mode = 0;
        EXPECT_EQ(read_chart_settings(c, "bad"), -1);
        EXPECT_EQ(c->faint_limit_x10, 61);
    }
    EXPECT_EQ(read_chart_settings(c, "missing"), -1);
    // An empty name is a failure like a missing file and also brings up no message box.
    EXPECT_EQ(read_chart_settings(c, ""), -1);
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
}

TEST_F(ChartSettingsTest, LinkCommandsFromAFileCannotReachOutside) {
    ChartState* c = chart();
    write_file("links.mar", "4  mag0     70 0\n"
                            "ar1calc.exe;;u startup.mar;x http://example.org;d -gsc 1;j2451545\n"
                            "aa2006\n"
                            "aa2355\n");  // the companion program: an action that leaves the chart
    ChartSettingsReport report;
    ASSERT_EQ(read_chart_settings_report(c, "links", &report), 0);
    // Refused commands are counted and do not fail the read. The numbered line in the same file is
    // still taken, as the faint limit of 70 shows.
    EXPECT_EQ(report.refused_link_commands, 5);
    EXPECT_TRUE(exists("links.mar"));
    EXPECT_EQ(c->faint_limit_x10, 70);
}

TEST_F(ChartSettingsTest, AFailedWriteLeavesTheOldFile) {
    ChartState* c = chart();
    c->faint_limit_x10 = 50;
    ASSERT_EQ(write_chart_settings(c, "keep", "Keep"), 0);
    // The bytes of the good file. Each failed write below has a changed limit to write, so a file
    // that was touched would no longer match.
    const std::string old = read_file("keep.mar");

    // The scratch file cannot be made (works as root too), or the disc is full.
    c->faint_limit_x10 = 90;
    {
        // The folder stays closed until the end of the block, so the file is read back only after
        // it. Where closing it has no effect on this system, the check is left out.
        const ClosedFolder closed(folder);
        if (closed.usable()) {
            EXPECT_EQ(write_chart_settings(c, "keep", "Keep"), 1);
        }
    }
    EXPECT_EQ(read_file("keep.mar"), old);
    {
        // Limits the size of files for the length of the block, which makes the write fail partway
        // as on a full disc. The check after the block shows that the old file was not cut short.
        const FileSizeLimit full_disc;
        EXPECT_EQ(write_chart_settings(c, "keep", "Keep"), 1);
    }
    EXPECT_EQ(read_file("keep.mar"), old);

    // A folder that does not take new files (for a user without root rights).
    std::filesystem::create_directory(folder / "locked");
    // The first write has to succeed while the folder is still open, so that there is an old file
    // to protect.
    ASSERT_EQ(write_chart_settings(c, "locked\\chart", nullptr), 0);
    const std::string locked_old = read_file("locked/chart.mar");
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
    c->faint_limit_x10 = 95;
    int result = write_chart_settings(c, "locked\\chart", nullptr);
    // Root is not held back by folder permissions, so a failure is only demanded from other users.
    // If the write did fail, whoever ran it, the old bytes must be there.
    if (::geteuid() != 0) {
        EXPECT_EQ(result, 1);
    }
    if (result == 1) {
        EXPECT_EQ(read_file("locked/chart.mar"), locked_old);
    }
    // Gives the owner the write right back, since files cannot be removed from a folder without
    // it.
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_all);
    // A folder that is not there at all.
    EXPECT_EQ(write_chart_settings(c, "nowhere\\chart", nullptr), 1);
    // A failed write is told to the caller by its result alone and brings up no message box.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
}

// A rewrite keeps the file's permissions, and a file reached through a symbolic link is
// rewritten where the link points (the link stays a link).
TEST_F(ChartSettingsTest, RewritesKeepTheModeAndFollowLinks) {
    namespace fs = std::filesystem;
    ChartState* c = chart();
    ASSERT_EQ(write_chart_settings(c, "own", nullptr), 0);
    // Read and write for the owner and read for the group is not what a new file usually gets, so
    // a scratch file moved into place without copying the mode would be noticed.
    fs::permissions(folder / "own.mar", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    c->faint_limit_x10 = 77;
    ASSERT_EQ(write_chart_settings(c, "own", nullptr), 0);
    EXPECT_EQ(fs::status(folder / "own.mar").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The line end in front ties the match to the start of a line. It also proves that the file
    // was really rewritten; an untouched file would have kept its mode as well.
    EXPECT_NE(read_file("own.mar").find("\n4  mag0     77"), std::string::npos) << read_file("own.mar");

    fs::create_directories(folder / "charts");
    ASSERT_EQ(write_chart_settings(c, "charts\\real", nullptr), 0);
    // The link and its target are in different folders, so a writer that puts its scratch file
    // beside the link or beside the target can be told apart by the last two checks.
    fs::create_symlink(folder / "charts" / "real.mar", folder / "link.mar");
    c->faint_limit_x10 = 66;
    ASSERT_EQ(write_chart_settings(c, "link", nullptr), 0);
    // symlink_status looks at the link itself where status would follow it. Replacing the link
    // with a plain file would fail here, and the next check shows that the new text arrived in the
    // target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.mar")));
    EXPECT_NE(read_file("charts/real.mar").find("\n4  mag0     66"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "link.mar.new"));
    EXPECT_FALSE(fs::exists(folder / "charts" / "real.mar.new"));
}

TEST_F(ChartSettingsTest, DamagedCopiesOfAFullFileNeverCrash) {
    ChartState* a = chart();
    fill_every_field(a);
    const std::string text = format_chart_settings(a, "full");
    ChartState* b = new_chart();
    // A fixed start value makes each run damage the files in the same way, so a failure can be
    // repeated.
    unsigned seed = 12345;
    // A simple congruential generator on unsigned arithmetic, which wraps without being undefined.
    // The lowest eight bits are dropped because they repeat after a short period, and 24 bits are
    // returned. The comma steps the seed first and then yields the number.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int round = 0; round < 150; ++round) {
        // The + 1 allows any length from zero to the whole text, so an empty file and an uncut one
        // can both come up.
        std::string damaged = text.substr(0, next() % (text.size() + 1));
        // Overwrites up to 39 bytes. The test for an empty text avoids a remainder by zero in the
        // index.
        for (int k = next() % 40; k > 0 && !damaged.empty(); --k)
            damaged[next() % damaged.size()] = char(next() & 0xFF);
        write_file("damaged.mar", damaged);
        // The same chart takes all 150 files, so damage from one round is still there in the next
        // and the limits below must hold for the sum of them.
        int result = read_chart_settings(b, "damaged");
        EXPECT_TRUE(result == 0 || result == -1);
        EXPECT_GE(b->zoom_level, 1.0);
        EXPECT_LE(b->zoom_level, 20.0);
        EXPECT_LE(b->field_circle_count, kFieldCircleCount);
        EXPECT_TRUE(std::isfinite(b->chart_jd));
        // A length below the size of the field means the end mark lies inside it. The two texts
        // below are held to the same rule.
        EXPECT_LT(std::strlen(b->zone_name), sizeof b->zone_name);
        EXPECT_LT(std::strlen(b->site_text), sizeof b->site_text);
        EXPECT_LT(std::strlen(b->printer_name), sizeof b->printer_name);
    }
    EXPECT_TRUE(boxes.empty());
}

// ---- the installed charts ---------------------------------------------------------------

TEST_F(ChartSettingsTest, AFreshInstallLoadsItsStartUpChart) {
    // SetUp has already started the engine on the nearly empty installed folder. The chart is
    // freed and the engine shut down so that the next api_create_chart starts it again with the
    // real data folder. The "startup.mar" of the working folder goes too, or it would be there to
    // be found instead of the installed one.
    api_free_chart(slot);
    api_shutdown();
    std::filesystem::remove(folder / "startup.mar");
    setenv("PORLA8_DATA", PORLA_DATA_DIR, 1);
    slot = api_create_chart();
    ASSERT_GE(slot, 0) << "is the data tree staged?";
    boxes.clear();
    EXPECT_EQ(api_load_settings(slot, "startup"), 0);
    EXPECT_EQ(api_load_settings(slot, "default.mar"), 0);
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    ChartState* c = chart();
    EXPECT_EQ(c->surface->star_size_count, 80);
    EXPECT_EQ(c->faint_limit_x10, 60);
    EXPECT_EQ(c->zoom_level, 3.0);
}

TEST_F(ChartSettingsTest, InstalledChartsReadCleanlyWithSensibleSettings) {
    for (const char* name : {"startup.mar", "default.mar"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(std::string(PORLA_SOURCE_DIR) + "/data/" + name,
                                   folder / "installed.mar",
                                   std::filesystem::copy_options::overwrite_existing);
        // A new chart for each file, so that nothing read from the first can make the second look
        // complete.
        ChartState* c = new_chart();
        ChartSettingsReport report;
        ASSERT_EQ(read_chart_settings_report(c, "installed.mar", &report), 0);
        EXPECT_EQ(report.version, kChartSettingsVersion);
        EXPECT_TRUE(report.partial_lines.empty()) << report.partial_lines[0];
        EXPECT_TRUE(report.unknown_lines.empty());
        EXPECT_EQ(report.junk_lines, 0);
        EXPECT_TRUE(boxes.empty());
        DrawSurface* s = c->surface;
        EXPECT_GT(s->star_size_count, 0);
        EXPECT_GT(s->star_size_a, 0);
        // The second star size has to be the larger one, and both must be above zero for stars to
        // be drawn with a size.
        EXPECT_GT(s->star_size_b, s->star_size_a);
        EXPECT_GE(c->faint_limit_x10, 50);
        EXPECT_TRUE(c->catalogue_bits & kCatalogueLayersAfterShading); // grids, catalogues and overlays drawn
        EXPECT_GE(c->zoom_level, 1.0);
        // The first and the twenty-first width in the file must equal the built-in ones, which
        // ties the installed files to default_zoom_width: a change to those defaults needs these
        // files changed too.
        EXPECT_EQ(c->zoom_widths[0], default_zoom_width(0));
        EXPECT_EQ(c->zoom_widths[20], default_zoom_width(20));
        EXPECT_EQ(c->observer_body, 3);
        EXPECT_EQ(c->temperature, 10.0);
        EXPECT_GT(c->pressure, 0.9);
        EXPECT_EQ(c->reply_wait_s, 15);
        EXPECT_GT(c->planet_contrast, 0.0);
        EXPECT_EQ(c->projection.type, kProjStereographic);
        for (int i = 0; i < kClassCount; ++i)
            EXPECT_NE(c->class_colours[i], 0) << i;
        // A word equal to the background colour would draw something that cannot be seen.
        for (int i = 0; i < 10; ++i)
            EXPECT_NE(c->colour_words[i], c->background_colour) << i;
        EXPECT_NE(c->grids[0].kind, 0); // an equatorial grid
        EXPECT_STREQ(c->zone_name, "UT");
        // The tolerance of 0.01 day is a little over 14 minutes, far more than the test takes, and
        // small enough to notice a time stored in the file.
        EXPECT_NEAR(c->chart_jd, clock_jd(), 0.01); // no chart time: the clock's stays
        // Clears the copy away so that the next round starts without it.
        std::filesystem::remove(folder / "installed.mar");
    }
}

} // namespace
