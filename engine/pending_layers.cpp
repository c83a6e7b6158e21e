// Empty stand-ins for layers not written yet (see pending_layers.h). Each answers as its
// layer does when it has nothing to do: no drawing, nothing found, nothing written.
#include "engine/pending_layers.h"

#include <cstring>

#include "engine/chart_state.h"
#include "engine/heap.h"

unsigned long body_record_size() {
    return 16 * sizeof(double) + 5 * sizeof(int) + 4;
}

int read_chart_settings(ChartState*, const char*) {
    return -1;
}
int write_chart_settings(ChartState*, const char*, const char*) {
    return 1;
}

int animate_step(ChartState*) {
    return 0;
}
void draw_ccd_frames(ChartState*) {}
int chart_caption(ChartState*, char* out) {
    if (out) out[0] = 0;
    return 0;
}
int draw_legend(ChartState*, const double*, double) {
    return 0;
}
int legend_item_at(ChartState*, int, int, int rect[4]) {
    if (rect) rect[0] = rect[1] = rect[2] = rect[3] = 0;
    return 0;
}
double zoom_box_level(ChartState* chart, const int*, int view[4]) {
    if (view) view[0] = view[1] = view[2] = view[3] = 0;
    return chart->zoom_level;
}

void time_step_value(GridSpec*, int, int, int) {}
void nearest_grid_step(const double*, int, int* ra_number, int* dec_number) {
    if (ra_number) *ra_number = 0;
    if (dec_number) *dec_number = 0;
}
int prepare_grid_spacing(ChartState*, int, int* ra_number, int* dec_number) {
    if (ra_number) *ra_number = 0;
    if (dec_number) *dec_number = 0;
    return 0;
}
double grid_spacing_px(ChartState*, int) {
    return 0.0;
}
int marks_feature_enabled(ChartState*, int feature) {
    return feature > 11 ? -1 : 0;
}

int do_action(ChartState*, int, char*) {
    return 0;
}
int menu_item_text(ChartState*, char* out, int) {
    if (out) out[0] = 0;
    return 0;
}
int run_help_link(ChartState*, const char*) {
    return 0;
}
int api_build_help(const char*) {
    return 0;
}

int tdf_list_stale = 1;
void update_image_cache(int, const char*) {}
void* load_variable_types(int) {
    return nullptr;
}
int add_user_drawing(ChartState*, const int*, const char*) {
    return 0;
}
int edit_uov_item(ChartState*, int) {
    return 0;
}

int draw_asteroids(ChartState*, double, int) {
    return 0;
}
int draw_comets(ChartState*, double, int) {
    return 0;
}
int observer_on_orbit(ChartState*, double, double*) {
    return 0;
}
void release_planet_shape_cache() {}
int compute_all_bodies(ChartState*, double) {
    return 0;
}
void apparent_body_position(ChartState*, int, double, double out[2]) {
    out[0] = out[1] = 0.0;
}
int body_in_view(ChartState*) {
    return -1;
}
int satellite_sky_position(ChartState*, double, double*) {
    return -1;
}
int current_small_body_position(ChartState*, double, double*) {
    return -1;
}
int set_observer_body(ChartState* chart, int body) {
    chart->observer_body = body;
    return 0;
}
int list_comets_to_file(ChartState*, int, int) {
    return 0;
}
int generate_ephemeris(ChartState*, int, int) {
    return 0;
}
int write_pass_list(ChartState*, const char*, double, double, double, double, int) {
    return 1;
}
double pair_separation(ChartState*, double, double (*)[2], double*, double* value, int) {
    if (value) *value = 0.0;
    return 0.0;
}
int convert_mpcorb(const char*, long* count, long* numbered, long) {
    if (count) *count = 0;
    if (numbered) *numbered = 0;
    return -1;
}
void scan_asteroid_element_sets() {}
long asteroid_number_limit() {
    return 1000000000L;
}
void free_eclipse_elements(ChartState* chart) {
    TRACKED_FREE(chart->besselian);
    chart->besselian = nullptr;
}

int describe_picked_object(ChartState* chart, char* out) {
    if (out) {
        strncpy(out, chart->found.text, 399);
        out[399] = 0;
    }
    return 0;
}
int write_object_remarks(ChartState*) {
    return 1;
}
int find_object_by_name(ChartState*, const char*, double*) {
    return 1;
}
int find_object_by_code(ChartState*, int, const char*, double*) {
    return 1;
}
int format_distance_text(ChartState*, const double*, const double*, char* out) {
    if (out) out[0] = 0;
    return -1;
}

int run_scope_program(ChartState*, const double*, int, double*) {
    return -1;
}
int write_telescope_position_file(ChartState*, const double*) {
    return -1;
}
int add_alignment_star(ChartState*, int, int) {
    return 0;
}
int encoders_to_sky(ChartState*, int, int, double*) {
    return -1;
}
int format_lx200_time(ChartState*, char* out) {
    if (out) out[0] = 0;
    return 0;
}
int draw_scope_marker(ChartState*, int) {
    return 0;
}

// ---- layers of the redraw ----
int draw_horizon(ChartState*, int) { return 0; }
int draw_nebula_outlines(ChartState*, int) { return 0; }
void draw_image_tiles(ChartState*, const int[2], const int[2]) {}
int draw_image_list(ChartState*, const char*, int) { return -1; }
void draw_eclipse_path(ChartState*) {}
int draw_grids(ChartState*, const int[2], const int[2]) { return 0; }
int draw_user_catalogues(ChartState*, const char*) { return 0; }
int extract_star_count() { return 0; }
int draw_geography(ChartState*, const int[2], const int[2], int) { return -1; }
int draw_overlay_list(ChartState*, const char*) { return 0; }
void draw_shadow_cone(ChartState*) {}
int draw_ucac3_stars(ChartState*, int) { return 0; }
int draw_gsc_stars(ChartState*, SkyCorner, SkyCorner, int) { return -1; }
int draw_usno_a_stars(ChartState*) { return 0; }
int draw_variable_and_deep_sky(ChartState*, SkyCorner, SkyCorner, bool) { return 0; }
int draw_planets(ChartState*, double, int) { return 0; }
int draw_satellites(ChartState*, const char*, double, double) { return 0; }
int draw_decorations(ChartState*) { return 0; }
double sun_altitude_sine(ChartState*, double) { return -1.0; }
void reserve_legend_rectangles(ChartState*) {}
