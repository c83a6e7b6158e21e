// Engine start-up, chart defaults, chart freeing and engine shutdown, in their fixed orders.
// Start-up reads the engine-wide lines of "startup.mar" (data paths, language, time format,
// video mode, comet checksum), finds "asteroid\cometg.dat" on the data roots and builds the
// engine tables; chart creation fills the defaults of a ChartState and its DrawSurface.
#include "drive/engine_startup.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/drive_routines.h"
#include "engine/core/block_cache.h"
#include "drive/back_history.h"
#include "drive/chart_settings.h"
#include "drive/data_roots_line.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/core/time_zone.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_tables.h"
#include "engine/core/heap.h"
#include "engine/core/kept_state.h"
#include "engine/core/hotkeys.h"
#include "engine/core/list_files.h"
#include "drive/redraw.h"
#include "catalogs/variable_layer.h"
#include "solar/eclipses.h"
#include "solar/great_red_spot.h"
#include "solar/asteroid_layer.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_places.h"
#include "solar/comet_layer.h"
#include "catalogs/binary_orbits.h"
#include "catalogs/block_files.h"
#include "catalogs/constellation_overlays.h"
#include "catalogs/image_lists.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "engine/core/text_lines.h"
#include "engine/chart/tile_projection.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"
#include "ephemkit/ephemkit.h"
#include "solar/almanac.h"
#include "solar/body_table.h"
#include "solar/planet_surface.h"
#include "engine/chart/param_numbers.h"


namespace {

constexpr int kLineMax = 600;
constexpr int kValueColumn = 12; // values of a chart-settings line start here

// The leading line number of a chart-settings line, -1 when it has none.
int line_number(const char* line) {
    if (!isdigit(static_cast<unsigned char>(line[0]))) return -1;
    return atoi(line);
}

// Hands the commands what they call of the drive (they stand below it and cannot include
// it). Done on every start-up and chart creation, so a chart made after the data roots were
// set by hand reaches them as well.
void register_with_commands() {
    register_drive_routines({history_back, history_reload, read_chart_settings,
                             write_chart_settings, list_objects_run, write_postscript,
                             count_asteroids, set_tle_file});
}

// The value part of a line (column 12), empty when the line is shorter.
const char* line_value(const char* line) {
    size_t n = strlen(line);
    return n > size_t(kValueColumn) ? line + kValueColumn : "";
}

// A fresh install has no "startup.mar" in the working folder: the installed one is copied
// there, written to a scratch file first and renamed into place.
FILE* open_startup_file() {
    FILE* f = open_user_file("startup.mar");
    if (f) return f;
    std::filesystem::path shipped = installed_data_folder() / "startup.mar";
    FILE* in = open_regular_file(shipped, "rb");
    if (!in) return nullptr;
    std::string text;
    char line[kLineMax];
    // Line 18 keeps the installed tree as "*": it is found again at each start.
    while (read_cut_line(line, kLineMax, in, LineTail::Returns))
        text += std::string(line) + "\n";
    fclose(in);
    // There is one that could not be read (a device or FIFO, refused with a box), or the
    // working folder takes no new file: this run starts from the installed settings and
    // leaves the user's name alone.
    auto installed_settings = [&text]() -> FILE* {
        FILE* installed = std::tmpfile();
        if (!installed) return nullptr;
        if (fwrite(text.data(), 1, text.size(), installed) != text.size() || fflush(installed) != 0) {
            fclose(installed);
            return nullptr;
        }
        rewind(installed);
        return installed;
    };
    if (path_exists("startup.mar")) return installed_settings();
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "startup.mar", true);
    if (!out) return installed_settings();
    if (fwrite(text.data(), 1, text.size(), out) != text.size()) {
        abandon_rewrite(rewrite);
        return installed_settings();
    }
    if (finish_rewrite(rewrite) != 0) return installed_settings();
    // The second fixed entry of the marks list: the defaults to return to.
    std::filesystem::path defaults = installed_data_folder() / "default.mar";
    if (!path_exists("default.mar") && std::filesystem::exists(defaults))
        copy_file("default.mar", defaults.c_str());
    return open_user_file("startup.mar");
}

void set_high_char_flag(char letter) {
    engine_state.map_high_chars = strchr("acjklmuq", letter) == nullptr;
    set_text_language(letter);
}

} // namespace

// ---- start-up ---------------------------------------------------------------------------

namespace {

StartupMiss last_miss;

// The real folder of each program path a file was looked for at.
std::vector<std::string> folders_of(const std::vector<std::string>& places) {
    std::vector<std::string> folders;
    for (const std::string& place : places) {
        const std::string folder = resolve_path(place).parent_path().string();
        bool listed = false;
        for (const std::string& f : folders) listed = listed || f == folder;
        if (!listed) folders.push_back(folder);
    }
    return folders;
}

} // namespace

const StartupMiss& startup_miss() {
    return last_miss;
}

int engine_startup() {
    register_with_commands();
    last_miss = StartupMiss{};
    FILE* f = open_startup_file();
    if (!f) {
        last_miss.file = "startup.mar";
        last_miss.folders = folders_of({"user\\startup.mar", "startup.mar"});
        last_miss.folders.push_back(installed_data_folder().string());
        return -1;
    }
    note_engine_started_for_settings();

    set_heap_report(heap_report_line);
    make_folder("cache");
    if (!engine_state.body_table)
        engine_state.body_table = MUST_CALLOC(kBodyCount * body_record_size());

    char line[kLineMax];
    if (!language_letter_set()) {
        char letter = 'e';
        while (read_cut_line(line, kLineMax, f, LineTail::Returns)) {
            if (line_number(line) == 51) {
                if (strlen(line) > size_t(kValueColumn) && line[kValueColumn] > ' ')
                    letter = line[kValueColumn];
                break;
            }
        }
        set_language_letter(letter);
    }
    set_high_char_flag(language_letter());

    rewind(f);
    std::string paths;
    engine_state.video_mode = -1;
    while (read_cut_line(line, kLineMax, f, LineTail::Returns)) {
        const char* value = line_value(line);
        switch (line_number(line)) {
        case 18:
            paths = engine_data_roots(value);
            break;
        case 19:
            engine_state.time_format = atoi(value);
            break;
        case 51:
            if (*value) engine_state.language_number = atoi(value + 1);
            break;
        case 57:
            if (engine_state.video_mode == -1) engine_state.video_mode = atoi(value);
            break;
        case 65:
            engine_state.comet_checksum = uint32_t(strtoul(value, nullptr, 16));
            break;
        default:
            break;
        }
    }
    fclose(f);
    set_data_roots(paths.c_str());

    int result = 0;
    FILE* comets = open_data_file("asteroid\\cometg.dat", "rb");
    bool found = comets != nullptr;
    if (comets) fclose(comets);
    std::vector<std::string> comet_places;
    if (!found) comet_places = data_file_places("asteroid\\cometg.dat", 1);
    if (paths.empty() || !found) {
        std::string drives;
        scan_cdrom_drives(drives);
        set_data_roots(drives.c_str());
        if (!found) {
            comets = open_data_file("asteroid\\cometg.dat", "rb");
            if (comets) {
                fclose(comets);
            } else {
                result = -2;
                for (const std::string& place : data_file_places("asteroid\\cometg.dat", 1))
                    comet_places.push_back(place);
                last_miss.file = "asteroid\\cometg.dat";
                last_miss.folders = folders_of(comet_places);
            }
        }
    }

    refresh_compass_letters();
    load_month_names(engine_state.time_format & 15);
    // The equation of time and the short lunar series read the truncated series block; a
    // start-up that failed ends the program with its own message instead.
    if (result == 0) load_vsop_table(1);
    // The Persian calendar's years begin after the equinox of the engine's own series.
    set_march_equinox_source(march_equinox_tt);
    scan_asteroid_element_sets();
    return result;
}

// ---- chart defaults ---------------------------------------------------------------------

// The surface defaults that chart creation fills.
static void fill_surface_defaults(DrawSurface* surface) {
    set_draw_surface_defaults(surface);
    surface->bitmap_font = load_bitmap_font("bitfont");
}

// Defaults on a zero-filled chart (runs start-up while the data-path list is empty); -1
// when start-up failed and nothing was allocated, else 0.
static int init_chart_state(ChartState* c) {
    register_with_commands();
    if (data_roots()[0] == 0 && engine_startup() != 0) return -1;

    c->surface = static_cast<DrawSurface*>(MUST_CALLOC(sizeof(DrawSurface)));
    fill_surface_defaults(c->surface);

    static const double windows[8] = {19, 181, 0, 20, 0, 20, 0, 19};
    memcpy(c->layer_width_windows, windows, sizeof windows);
    c->inverse_background = 0xFFFFFF;
    c->background_colour = 0;
    c->horizon_colour = 0x000080;
    for (int& w : c->extra_rgbs)
        w = 0x00FFFF;
    static const int help[6] = {0, 0xFFFFFF, 0xFF8000, 0x0000FF, 0x00FFFF, 0x00FF00};
    memcpy(c->help_colours, help, sizeof help);
    c->stored_position_body = 3;
    c->pan_fraction = 0.5;
    c->planet_meridian_spacing = 30.0;
    c->planet_parallel_spacing = 30.0;
    c->planet_contrast = 10.0;
    c->print_scale = 1.0;
    c->small_var_width = 7.0;
    c->ccd_grid_columns = 1;
    c->ccd_grid_rows = 1;
    c->star_colour_saturation = 100;
    c->ephemeris_bits = 31;
    for (int level = 0; level < kZoomLevelCount; ++level)
        c->zoom_widths[level] = default_zoom_width(level);
    c->encoder_steps_axis1 = 2000;
    c->encoder_steps_axis2 = 2000;
    c->map_detail = 7;
    c->image_cache_entries = 10;
    c->image_index_low = 1500;
    c->image_index_high = 10000;
    c->edge_label_bits = 31;
    c->night_planet_percent = 30;
    c->whole_zoom_levels = 1;
    c->outline_shade_high = 247;
    c->outline_shade_low = 31;
    c->eclipse_cell_divisor = 50;
    c->baud_rate = 9600;
    c->ephemeris_rows = 10;
    c->track_points = 10;
    for (int16_t& h : c->class_high)
        h = 18000;
    c->overlay_colour = 0xFF00FF;
    c->followed_object = -3;
    c->abort_callback = abort_requested;
    c->projection.type = kProjStereographic;
    for (GridSpec& g : c->grids)
        g.pixel_spacing = 130.0;

    count_asteroids(c);
    set_tle_file(c, "bright.tle");
    rebuild_file_list(0);
    rebuild_file_list(1);
    return 0;
}

// ---- size, TLE file, asteroid counts ------------------------------------------------------

int set_chart_size(ChartState* c, int width, int height) {
    c->width_px = width;
    c->height_px = height;
    if (DrawSurface* s = c->surface) {
        s->left = 0;
        s->top = 0;
        s->width = width;
        s->height = height;
    }
    Projection& p = c->projection;
    p.view_x0 = 0;
    p.view_y0 = 0;
    p.view_x1 = width;
    p.view_y1 = height;
    p.centre_x = width / 2.0;
    p.centre_y = height / 2.0;
    set_zoom_level(c, 0.0, 1);
    return 0;
}

void set_tle_file(ChartState* c, const char* name) {
    TRACKED_FREE(c->tle_file_name);
    c->tle_file_name = nullptr;
    size_t n = name ? strlen(name) : 0;
    while (n > 0 && static_cast<unsigned char>(name[n - 1]) <= ' ')
        --n;
    // Engine parameter 110 reads the first words of the text: keep at least 16 bytes.
    size_t bytes = n + 1 < 16 ? 16 : n + 1;
    c->tle_file_name = static_cast<char*>(MUST_CALLOC(bytes));
    if (n) memcpy(c->tle_file_name, name, n);
    remove_path("cache\\temp.3le");
}

// Numbered count of the shipped asteroid editions by total, 0 when the total is not listed.
static long numbered_asteroids_for_total(long total) {
    static const long table[][2] = {
        {31351, 7212}, {32561, 7367}, {34927, 7805}, {35679, 7974}, {37080, 8240}, {37617, 8319},
        {37979, 8443}, {39659, 8777}, {40824, 8980}, {41552, 9142}, {42239, 9259}, {42267, 9259},
    };
    for (const auto& row : table)
        if (row[0] == total) return row[1];
    return 0;
}

int edition_for_numbered(long numbered) {
    if (numbered >= 100000) return 9;
    if (numbered >= 12656) return 8;
    if (numbered >= 9142) return 7;
    return 6;
}

int count_asteroids(ChartState* c) {
    long total = 0, numbered = 0, third = 0, fourth = 0;
    int edition = 0;
    int fields = 0;
    FILE* f = open_data_file("asteroid\\astnum", "rb");
    if (f) {
        fields = fscanf(f, "%ld %ld %ld %ld %d", &total, &numbered, &third, &fourth, &edition);
        fclose(f);
        if (fields < 0) fields = 0;
    } else {
        FILE* astorb = open_data_file("asteroid\\astorb", "rb");
        if (!astorb) return -1;
        fseek(astorb, 0, SEEK_END);
        long size = ftell(astorb);
        fclose(astorb);
        total = size > 0 ? size / 265 : 0;
    }
    // The shipped editions are listed by their full totals, most of them above the cap.
    if (long listed = numbered_asteroids_for_total(total)) numbered = listed;
    if (total > 32760) total = 32760;
    if (total < 0) total = 0;
    // An edition of its own, or one the numbered count implies; an empty or damaged file
    // (no numbered count) implies none, and the star layers then go by their own files.
    bool known = fields >= 5 && edition >= 6 && edition <= 9;
    if (fields < 5) {
        edition = edition_for_numbered(numbered);
        known = numbered > 0;
    }
    engine_state.data_edition_known = known;
    engine_state.asteroid_total = total;
    engine_state.asteroid_numbered = numbered;
    engine_state.asteroid_count_3 = third;
    engine_state.asteroid_count_4 = fourth;
    engine_state.data_edition = edition;
    return rebuild_asteroid_files(c);
}

int rebuild_asteroid_files(ChartState* c) {
    if (c->mpcorb_epoch == 0) return 0;
    long count = 0, numbered = 0;
    int epoch =
        convert_mpcorb(get_config("MPCORB_PATH"), &count, &numbered, asteroid_number_limit());
    c->mpcorb_epoch = epoch;
    engine_state.mpcorb_total = count;
    engine_state.mpcorb_numbered = numbered;
    if (epoch < 2000001) {
        c->mpcorb_epoch = 0;
        return -1;
    }
    return 0;
}

// ---- freeing and shutdown ---------------------------------------------------------------

void free_chart_lists(ChartState* c) {
    free_eclipse_elements(c);
    for (char*& line : c->caption_lines) {
        TRACKED_FREE(line);
        line = nullptr;
    }
}

// Frees what the chart owns (not the record); null is ignored.
static void free_chart_state(ChartState* c) {
    if (!c) return;
    build_tile_grid(nullptr, nullptr, &c->projection);
    draw_asteroids(c, 0.0, -1);
    draw_comets(c, 0.0, -1);
    TRACKED_FREE(c->satellite_magnitudes);
    c->satellite_magnitudes = nullptr;
    free_chart_lists(c);
    DrawSurface* s = c->surface;
    if (s) {
        free_bitmap_font(s->bitmap_font);
        s->bitmap_font = nullptr;
        draw_text(s, "", 0, 0, -1); // the text output's fonts and glyph bitmap
    }
    TRACKED_FREE(c->tycho_cache);
    c->tycho_cache = nullptr;
    if (s) {
        place_label(s, nullptr, 0, 0, 0, 0, 0); // the queue refers to the surface
        free_draw_surface_parts(s);
        TRACKED_FREE(s);
        c->surface = nullptr;
    }
    TRACKED_FREE(c->tle_file_name);
    c->tle_file_name = nullptr;
    if (c->list_file) {
        fclose(c->list_file);
        c->list_file = nullptr;
    }
}

// Tears the engine down; frees the chart's state when one is given. 0. Every module that
// keeps state across redraws registers its own reset (engine/core/kept_state.h), so the
// engine starts again at the next chart creation from nothing of this run.
static int engine_shutdown(ChartState* c) {
    reset_kept_state(KeptState::Files);
    reset_kept_state(KeptState::Caches);
    if (c) free_chart_state(c);
    reset_kept_state(KeptState::Memory);
    reset_kept_state(KeptState::Roots);
    return 0;
}

int api_set_chart_size(int slot, int width, int height) {
    ChartState* c = chart_at(slot);
    return c ? set_chart_size(c, width, height) : -1;
}

int api_create_chart() {
    EngineAllocationScope policy;
    int slot = 0;
    while (slot < kChartSlotCount && chart_slot_table[slot])
        ++slot;
    if (slot == kChartSlotCount) return -2;

    set_heap_report(heap_report_line);
    auto* chart = static_cast<ChartState*>(TRACKED_CALLOC(sizeof(ChartState)));
    if (!chart) return -1;
    // An allocation the engine cannot have during the set-up fails the creation like any
    // other set-up failure.
    int status = -1;
    try {
        status = init_chart_state(chart);
    } catch (const std::bad_alloc&) {
        free_chart_state(chart);
        status = -1;
    }
    if (status != 0) {
        TRACKED_FREE(chart);
        return -1;
    }
    set_param_int(chart, kParamColourCount, 16);
    if (chart->earth_map == 0) chart->chart_jd = clock_jd();
    chart->abort_callback = abort_requested;
    chart_slot_table[slot] = chart;
    return slot;
}

void api_free_chart(int slot) {
    ChartState* chart = chart_at(slot);
    if (!chart) return;
    if (check_heap_counts() != 0) report_blocks();
    free_chart_state(chart);
    if (check_heap_counts() != 0) report_blocks();
    TRACKED_FREE(chart);
    chart_slot_table[slot] = nullptr;
}

int api_shutdown() {
    return engine_shutdown(nullptr);
}
