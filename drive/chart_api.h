// The chart API: the shell's door into the engine. Every entry point takes the chart slot
// first and gives its failure value (-1, -1.0, 0.0 or 0 as listed) for a slot outside 0..19
// or not in use, before it touches anything. Around the engine operation an entry point may
// hold the engine's allocation policy, bind the caller's device context to the chart's
// surface, reset the redraw-abort latch, select the default pen and release the text fonts.
// The lifecycle entry points are in chart_slots.h, the parameter accessors in params.h.
#pragma once

#include <cstdio>

class DeviceContext;
struct ChartState;
struct GridSpec;

// Grid record as the API reads and writes it.
struct ApiGridRecord {
    int number;      // record 0..7 (api_get_grid reports the record used)
    int settings[5]; // epoch_code, system, kind, auto_step, colour
    int steps[2];    // step-table numbers of the RA and dec steps
};

// Chart lifecycle.
int api_load_settings(int slot, const char* file_name);
int api_save_settings(int slot, const char* file_name, const char* chart_name);

// Drawing.
int api_redraw(int slot, DeviceContext* dc);
int api_set_font_size(int slot, int size);
// The legend strip; with a position (RA, dec in radians, the chart's input frame) it is the
// cursor read-out: only the position, time and scale items, for that position at `level`
// (below 0: the chart's zoom level). Null draws the whole strip for the chart centre.
int api_draw_legend(int slot, DeviceContext* dc, const double position[2], double level);
int api_draw_text(int slot, DeviceContext* dc, const char* text, int x, int y, int colour,
                  int background_mode);
int api_draw_text_palette(int slot, DeviceContext* dc, const char* text, int x, int y,
                          int palette_index, int background_mode);
int api_animate_step(int slot, DeviceContext* dc);
int api_draw_ccd_frames(int slot, DeviceContext* dc);
int api_toggle_crosshair(int slot, DeviceContext* dc, int draw_only);
int api_draw_scope_marker(int slot, DeviceContext* dc, int mode);
int api_add_drawing(int slot, const short points[4], const char* text, DeviceContext* dc);
int api_write_postscript(int slot, const char* file_name);
int api_reload_palette(int slot);

// Coordinates, view and time. Pixels have y counted from the top.
int api_sky_to_screen(int slot, double out_pixel[2], const double position[2]);
int api_screen_to_sky(int slot, double out_position[2], const double pixel[2]);
int api_set_centre(int slot, const double position[2], int frame);
int api_get_centre(int slot, double out_position[2], int mode);
double api_zoom_box(int slot, const int box[4], int out_box[4]);
int api_set_zoom_level(int slot, double level, int mode);
int api_legend_item_at(int slot, int x, int y, int out_rect[4]);
int api_time_step(int slot);
double api_clock_jd(int slot);
double api_time_to_scale(int slot, double jd, double zone_code);
double api_time_from_scale(int slot, double jd, double zone_code);
double api_get_epoch_year(int slot);
int api_mean_from_apparent(int slot, double out[2], const double position[2], double jd);
int api_apparent_place(int slot, double out[2], const double position[2], double jd);
// The distance in AU between the two last selected objects at jd (UT); 0 when either has no
// distance (or is farther than 9000 AU), -1 for a bad slot.
double api_separation(int slot, double jd);
int api_distance_text(int slot, const double a[2], const double b[2], char* out);
int api_body_at_cursor(int slot);
int api_chart_caption(int slot, char* out);

// Grids.
double api_get_grid(int slot, int number, ApiGridRecord* out);
int api_set_grid(int slot, const ApiGridRecord* record, double epoch);
int api_set_grid_step(int slot, int number, const int steps[2]);
int api_grid_spacing(int slot, int number, int out_steps[2]);
double api_grid_spacing_px(int slot, int number);
int api_feature_enabled(int slot, int feature);

// Objects, information and lists.
int api_identify_object(int slot, const double point[2], int point_is_sky, char* out_text,
                        int next_object);
// The found object's information text into "remarks.txt" (for the help page "!OBJ1"): 1, or
// -1 when the file could not be written (reported; the old file stays).
int api_write_object_info(int slot);
int api_find_object(int slot, int catalogue_class, const char* name, double out_position[2]);
int api_list_comets(int slot);
int api_make_ephemeris(int slot, int mode, int count);
int api_satellite_pass_list(int slot, const char* pattern, double days, double least_altitude,
                            double sun_altitude, double magnitude_limit, int visible_only);
int api_rebuild_asteroids(int slot);
int api_set_home_body(int slot, int body);
int api_edit_overlay_item(int slot, int mode);
char** api_load_name_list(const char* file_name, int column, int width, int* out_count);

// Actions, texts and help.
int api_do_action(int slot, int action, const char* text);
int api_menu_item_text(int slot, char* out, int item);
int api_run_link(int slot, const char* link);
// As api_run_link for a link of a page whose text comes from data: the commands that start
// programs, download, delete files or open documents are refused (help_links.h).
int api_run_data_link(int slot, const char* link);
const char* api_text(int number);
int api_add_caption(int slot, const char* text);

// Telescope.
int api_scope_program_read(int slot, int keep_going, double out_position[2]);
int api_scope_program_slew(int slot, const double target[2], int keep_going);
int api_write_scope_position(int slot, const double position[2]);
int api_add_alignment_star(int slot, int first_encoder, int second_encoder);
int api_encoder_to_sky(int slot, int first_encoder, int second_encoder, double out[2]);
int api_lx200_time_commands(int slot, char* out);

// The redraw guard (set while api_redraw runs).
bool redraw_in_progress();
