// Stand-ins for the operations of engine layers that are not written yet: chart-settings
// files, the redraw driver, decorations, grids, markings, legend, action dispatcher, help
// links, catalogues, solar system, information texts and telescope. Each keeps the name and
// arguments its layer will have and does nothing (or answers "nothing found"); the layer's
// own file replaces it by deleting the stand-in here. The body-record size is ours until the
// body table lands.
#pragma once

#include <cstdio>

#include "catalogs/sky_tiling.h"

struct ChartState;
struct Projection;

// ---- body table (until the solar-system body table lands) ----
// Bytes of one body record: 16 doubles and 5 32-bit integers.
unsigned long body_record_size();

// ---- chart-settings files ----
int read_chart_settings(ChartState* chart, const char* file_name);
int write_chart_settings(ChartState* chart, const char* file_name, const char* chart_name);

// ---- redraw driver, decorations, legend ----
int animate_step(ChartState* chart);
void draw_ccd_frames(ChartState* chart);
int chart_caption(ChartState* chart, char* out);
int draw_legend(ChartState* chart, const double position[2], double level);
int legend_item_at(ChartState* chart, int x, int y, int rect[4]);
double zoom_box_level(ChartState* chart, const int box[4], int view[4]);

// ---- grids and markings ----
void time_step_value(struct GridSpec* spec, int system, int ra_number, int dec_number);
void nearest_grid_step(const double steps[2], int system, int* ra_number, int* dec_number);
int prepare_grid_spacing(ChartState* chart, int index, int* ra_number, int* dec_number);
double grid_spacing_px(ChartState* chart, int index);
int marks_feature_enabled(ChartState* chart, int feature);

// ---- actions and help links ----
int do_action(ChartState* chart, int action, char* text);
int menu_item_text(ChartState* chart, char* out, int item);
int run_help_link(ChartState* chart, const char* commands);
int api_build_help(const char* topic);

// ---- catalogues ----
// Set at start; makes the next drawing of the user catalogues rebuild their list first.
extern int tdf_list_stale;
void update_image_cache(int capacity, const char* name);
void* load_variable_types(int free_flag);
int add_user_drawing(ChartState* chart, const int points[4], const char* text);
int edit_uov_item(ChartState* chart, int colour);

// ---- solar system ----
int draw_asteroids(ChartState* chart, double jd, int mode);
int draw_comets(ChartState* chart, double jd, int mode);
int observer_on_orbit(ChartState* chart, double jd, double out[3]);
void release_planet_shape_cache();
int compute_all_bodies(ChartState* chart, double jd);
void apparent_body_position(ChartState* chart, int body, double jd, double out[2]);
int body_in_view(ChartState* chart);
int satellite_sky_position(ChartState* chart, double jd, double out[2]);
// Position of the current comet or asteroid at jd into out; 0, or -1 without one.
int current_small_body_position(ChartState* chart, double jd, double out[2]);
int set_observer_body(ChartState* chart, int body);
int list_comets_to_file(ChartState* chart, int magnitude_limit, int mode);
int generate_ephemeris(ChartState* chart, int mode, int count);
int write_pass_list(ChartState* chart, const char* pattern, double days, double least_altitude,
                    double sun_altitude, double magnitude_limit, int visible_only);
double pair_separation(ChartState* chart, double jd, double positions[2][2], double distances[2],
                       double* value, int mode);
int convert_mpcorb(const char* path, long* count, long* numbered, long limit);
void scan_asteroid_element_sets();
long asteroid_number_limit();
void free_eclipse_elements(ChartState* chart);

// ---- information texts ----
int describe_picked_object(ChartState* chart, char* out);
int write_object_remarks(ChartState* chart);
int find_object_by_name(ChartState* chart, const char* text, double out[2]);
int find_object_by_code(ChartState* chart, int code, const char* text, double out[2]);
int format_distance_text(ChartState* chart, const double a[2], const double b[2], char* out);

// ---- telescope ----
int run_scope_program(ChartState* chart, const double target[2], int keep_going, double out[2]);
int write_telescope_position_file(ChartState* chart, const double position[2]);
int add_alignment_star(ChartState* chart, int first_encoder, int second_encoder);
int encoders_to_sky(ChartState* chart, int first_encoder, int second_encoder, double out[2]);
int format_lx200_time(ChartState* chart, char* out);
int draw_scope_marker(ChartState* chart, int flag);

// ---- layers of the redraw that are not part of this build yet ----
int draw_horizon(ChartState* chart, int pass);
int draw_nebula_outlines(ChartState* chart, int pass);
void draw_image_tiles(ChartState* chart, const int box_lo[2], const int box_hi[2]);
int draw_image_list(ChartState* chart, const char* list_name, int tile_flag);
void draw_eclipse_path(ChartState* chart);
int draw_grids(ChartState* chart, const int box_lo[2], const int box_hi[2]);
int draw_user_catalogues(ChartState* chart, const char* pattern);
// Stars the UCAC3 and UCAC4 extracts wrote in the user-catalogue layer of this redraw.
int extract_star_count();
int draw_geography(ChartState* chart, const int box_lo[2], const int box_hi[2], int detail);
int draw_overlay_list(ChartState* chart, const char* list_file);
void draw_shadow_cone(ChartState* chart);
// 1 when the compressed UCAC3 stars were drawn.
int draw_ucac3_stars(ChartState* chart, int level);
// 0 when the faint stars are done.
int draw_gsc_stars(ChartState* chart, SkyCorner min_corner, SkyCorner max_corner, int labels_only);
int draw_usno_a_stars(ChartState* chart);
// -3 when the small variable-star file is missing.
int draw_variable_and_deep_sky(ChartState* chart, SkyCorner min_corner, SkyCorner max_corner, bool small_file);
int draw_planets(ChartState* chart, double jd, int xor_mode);
int draw_satellites(ChartState* chart, const char* tle_file, double jd, double previous_jd);
int draw_decorations(ChartState* chart);
// Sine of the Sun's altitude for the chart's observer.
double sun_altitude_sine(ChartState* chart, double jd);
// Reserves the legend strip's rectangles in the label queue.
void reserve_legend_rectangles(ChartState* chart);
