// The per-chart engine record and the two records it embeds besides the projection: the
// pick block (FoundObject) and the coordinate-grid record (GridSpec). Every drawing,
// catalogue and information routine takes a ChartState first. Fields stand in the order the
// engine has always kept them; chart creation (engine_startup.cpp) gives them their defaults
// and the numbered engine parameters (params.cpp) reach them by offset, type and count.
//
// Conventions: angles are radians unless a field says otherwise; "RA" is minus the right
// ascension as everywhere in the engine; site longitudes are stored negated (west positive);
// colour words have red in the low byte (see engine/draw_surface.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/chart/projection.h"

struct DrawSurface;       // engine/draw_surface.h
struct BesselianElements; // eclipse elements of the solar-system code
struct ChartState;

// What a redraw pass does. A list pass is a pick pass with list_file open: it writes the
// chart's objects to the list instead of finding the one at the cursor.
enum class Pass : int {
    kDraw = 0, // draws the chart
    kPick = 1, // finds the object at the cursor into `found`, or lists the objects
};

// Polled between layers and inside long loops; non-zero aborts the redraw.
using AbortCallback = int (*)(ChartState* chart);

// The pick block: reset by each pick, filled by the layers during a pick pass.
struct FoundObject {
    double ra; // position of the found object (engine RA, radians)
    double dec;
    int ids[4];       // catalogue-specific identifiers (parameters 169, 125, 167, 168)
    int16_t cursor_x; // cursor column
    int16_t cursor_y; // chart height minus cursor row (counted upwards)
    int16_t found_x;  // pixel of the best candidate, found_y counted upwards
    int16_t found_y;
    int number;    // object number within its catalogue (parameter 90)
    int kind;      // ObjectKind code (parameter 64)
    int magnitude; // magnitude x 10 where the layer knows one
    int sub_kind;  // catalogue-specific kind detail (parameter 68)
    int detail;    // -1 after every accepted pick test, then the layer's code (parameter 126)
    int extra[4];  // catalogue-specific values (parameter 80 is the first)
    uint8_t tag_bytes[28];
    char text[96]; // name or record text (parameter 67)
};

// One coordinate grid; eight per chart. Steps are in sky units of 1e-5 degree.
// The widest grid step, 1e-5 degree (five turns): settings files hold nothing wider, and
// automatic steps stop there.
constexpr double kMostGridStep = 180000000.0;

struct GridSpec {
    double ra_step;       // spacing of the meridians, units
    double dec_step;      // spacing of the parallels, units
    double epoch;         // epoch year of the grid's frame
    double pixel_spacing; // wanted pixel distance for the automatic step (130.0 at creation)
    int epoch_code;       // 'J', 'B', 'D'; anything else: epoch is a Julian year
    int system;           // 0 equatorial, 1 ecliptic, 2 horizon, 3 and 4 fixed frames
    int kind;             // 0 off, 1 crosses, 2 lines, 3 ticks + labels, 4 ticks, 5 zero circle
    int auto_step;        // non-zero: steps follow pixel_spacing before each redraw
    int colour;           // colour word of pen and labels
};

constexpr int kCaptionLineCount = 10;
constexpr int kZoomLevelCount = 21; // zoom widths of levels 0..20
constexpr int kClassCount = 15;     // object classes of the display words
constexpr int kGridCount = 8;
constexpr int kFieldCircleCount = 10;

struct ChartState {
    double site_longitude;             // observer longitude, radians, west positive (param 32)
    double site_latitude;              // param 31
    double ccd_frame_position[2];      // RA, dec of a held CCD frame (70)
    double ccd_field_size[2];          // degrees (69)
    double last_selection_position[2]; // (88)
    double drawn_centre[2];            // centre at the last drawing pass (49)
    double selection_position[2][2];   // previous [0] and current [1] selection
    double chart_jd;                   // chart time, JD (UT) (2)
    double animation_step;             // days (19)
    double zoom_level;                 // 1..20, fractional allowed (5)
    double zone_code;                  // hours east of UT or a time-scale code (58)
    double field_width;                // degrees, derived from the zoom
    double second_zone_code;           // (161)
    // days before and after the chart time of the small bodies' motion lines, 0 none
    double motion_line_days;
    double pick_best;
    double pick_floor;
    double layer_width_windows[8]; // four (min, max) field-width windows, degrees (132)
    void* tycho_cache;             // owned by the Tycho layer, freed with the chart
    double proper_motion_factor;
    double pair_event_jd;
    int inverse_background;    // (99)
    int background_colour;     // (100)
    int horizon_colour;        // (107)
    int extra_rgbs[3];         // (66)
    int help_colours[6];       // (155)
    double stored_position[2]; // negated longitude and latitude of the last place found
    int stored_position_body;  // 3 = the Earth
    // kept and saved with the legend switches; bit 0 flipped by action 2786, read by no routine
    int legend_unread_bits;
    char stored_position_name[52];
    double pan_fraction;
    double clock_tolerance; // seconds (116)
    // fourth view-acceleration value, set by the view-motion text 'p'; no motion uses it
    double view_acceleration_extra;
    double motion_jd;
    double site_height;        // metres (33)
    double circle_tool_radius; // arc minutes, 0: the circle tool takes the drag (44)
    // degrees between the meridians of planet-map grids (30 at creation)
    double planet_meridian_spacing;
    // degrees between the parallels of planet-map grids (30 at creation)
    double planet_parallel_spacing;
    double print_scale;          // (165)
    double epoch;                // years, with epoch_letter (11)
    double view_offset[3];       // (47)
    double view_velocity[3];     // (117)
    double view_acceleration[3]; // (118)
    double frame_axes[3][3];
    double field_circle_diameters[kFieldCircleCount]; // (36)
    int field_circle_colours[kFieldCircleCount];      // (159)
    double ccd_rotation;                              // (46)
    double user_rotation;                             // (35)
    double north_angle;
    double bodies_jd;
    double rise_set_jd;
    double focal_length;          // (131)
    double small_var_width;       // degrees (156)
    int ccd_columns; // pixel columns of the camera
    int ccd_rows; // pixel rows of the camera
    int ccd_camera; // number of the chosen camera in "ccds.nam"
    int field_circle_count;       // 0..10 (146)
    int ccd_grid_columns; // camera pixels between the lines of the pixel grid, across
    int ccd_grid_rows; // camera pixels between the lines of the pixel grid, down
    int star_colour_saturation;   // percent (158)
    int refraction_on; // non-zero: altitudes seen from the Earth get refraction
    double temperature;           // (103)
    double humidity;              // (104)
    double pressure;              // (105)
    // asteroids with a smaller aphelion distance are not drawn, 1e-8 AU; 0 none
    unsigned asteroid_least_aphelion;
    // asteroids with a larger perihelion distance are not drawn, 1e-8 AU; 2^31-1 none
    unsigned asteroid_most_perihelion;
    int ephemeris_bits;           // (93)
    int mpcorb_epoch;             // JD of the converted MPCORB set, 0 = shipped sets (111)
    BesselianElements* besselian; // eclipse elements, owned by the chart (97)
    double eclipse_mark_minutes; // minutes between the time marks of an eclipse map
    double planet_contrast;       // (137)
    int eclipse_marks_per_label; // time marks per labelled mark of an eclipse map
    double track_days; // days before the chart time of the small bodies' tracks, 0 none
    int zoom_widths[kZoomLevelCount]; // milliarcseconds (60)
    int grid_label_spacing;
    int encoder_steps_axis1; // encoder steps per turn of the first axis, 2000 at creation
    int encoder_steps_axis2; // encoder steps per turn of the second axis, 2000 at creation
    int quickinfo[6];
    int animation_unread; // kept and saved with the animation settings, read by no routine
    int map_stretch_low;  // (123)
    int map_stretch_high; // (124)
    int map_detail;
    int image_cache_entries; // entries of the image cache
    int image_negative; // non-zero: images are shown as negatives
    int image_index_low;           // (147)
    int image_index_high;          // (148)
    char current_overlay_file[13]; // (164)
    void* satellite_magnitudes;    // owned by the satellite code, freed with the chart
    void* drawn_comets;            // owned by the comet layer: lines drawn by the last full draw
    void* drawn_asteroids;         // owned by the asteroid layer: asteroids of the last full draw
    int asteroid_label_mode; // kind of the asteroid labels drawn when their class asks for labels
    int horizon_bits; // bit 0 the ground filled, bit 1 the horizon outline read from its file
    // bits 0..3 the sides that carry edge labels, bit 4 labels beside the chart
    int edge_label_bits;
    int night_planet_percent; // percent of a planet colour kept in its night form
    int user_catalogue_band; // photometric band of the user catalogues' magnitudes
    int asteroid_label_unread; // kept and saved with the asteroid labels, read by no routine
    int whole_zoom_levels; // (12)
    int list_counter;
    int planet_bits; // planet option bits; bit 0 high precision
    int ephemeris_sun_limit; // Sun altitude limit of the ephemeris rows, 0.01 degree
    int zoom_keeps_limits; // non-zero: zooming keeps the magnitude limits
    // asteroid names as 0 the name, 1 the catalogue number, 2 the designator
    int asteroid_label_form;
    int outline_shade_high; // (115)
    int outline_shade_low;  // (114)
    int eclipse_cell_divisor; // eclipse-map cell size as a divisor of the chart size
    int ephemeris_whole_step; // non-zero: ephemerides start on a whole step
    int geocentric;         // (102)
    int baud_rate;          // (101)
    int eclipse_value;
    int eclipse_path_active;
    int earth_map; // (98)
    int selection_kind[2];
    int selection_number[2];
    int zoom_layer_flags;
    int mag_text; // (25)
    int gsc_ppm;
    int legend_layout; // bit 0 the key column at the bottom left, bits 1..3 the alignment
    int place_format; // angle format of places; 0x10 imperial units
    int ephemeris_rows; // rows of an ephemeris list, 10 at creation
    int track_points; // points of a track, 10 at creation
    int startup_flags;         // (144)
    int galaxy_size_unread; // kept and saved with the galaxy symbol sizes, read by no routine
    DrawSurface* surface;      // owned by the chart
    char zone_name[10];        // (133)
    char second_zone_name[10]; // (162)
    char site_text[52];        // type letter, then the place name (136)
    int second_time_format;    // (163)
    int bright_limit;
    int faint_limit_x10; // (6)
    int width_px;        // (3)
    int spare_after_width;
    int height_px; // (4)
    int spare_after_height;
    unsigned feature_bits;   // (22)
    unsigned automark_bits; // the markings of feature_bits that follow the zoom (chart_bits.h)
    Pass pass_mode;          // what the running pass does
    int wrap_pass;
    int frame;           // 0 equatorial, 1 horizon, 2 ecliptic, 3, 4 fixed (59)
    int time_format;     // (57)
    int position_format; // (8)
    int observer_body;   // (56)
    int integer_zoom;
    int zoom_freeze;                  // (55)
    unsigned flip_bits;               // (54)
    unsigned clock_bits;              // (53)
    int class_bits[kClassCount];      // (51)
    int class_faint_limits[kClassCount]; // faint limit x 10 per object class
    int class_colours[kClassCount]; // colour word per object class
    // the other colour word per class, swapped in by an action
    int class_colours_alternate[kClassCount];
    int16_t class_low[kClassCount];   // (139)
    int16_t class_high[kClassCount];  // (138)
    int dpi_unread_next; // kept and saved after dpi_unread, read by no routine
    int dpi_across; // printer dots per inch across the page
    int dpi_down; // printer dots per inch down the page
    int dpi_unread; // kept and saved with the printer resolution, read by no routine
    int printer_setting; // kept and saved with the printer settings, read by no routine
    int printer_unread; // kept and saved after printer_setting, read by no routine
    int track_tick_rows; // rows between the ticks of a track
    int track_label_rows; // rows between the labels of a track
    int com_port;                     // (48)
    int scope_type;                   // (34)
    int spare_after_scope;
    int ccd_frame_flags;  // (45)
    int current_overlay;  // (43)
    int drawing_tool;     // 7 line, 8 text, 9 circle (41)
    int cursor_readout;   // (7)
    int command_delay_ms; // (86)
    int drawn_text_style; // style byte of the texts the drawing tool draws
    unsigned remarks_done;
    int azimuth_convention; // (108)
    int reply_wait_s;       // (37)
    int list_kind;          // (20)
    int colour_scheme;      // (16)
    unsigned legend_bits;   // (39)
    int overlay_colour;     // (40)
    int followed_object;    // -3 = none (89)
    unsigned deep_sky_bits; // (151)
    int printer_unread_next; // kept and saved after printer_unread, read by no routine
    int ghostscript_device; // entry of "gsdevice.nam" that PostScript printing uses, -1 none
    unsigned misc_bits;     // (24)
    unsigned key_bits;
    unsigned catalogue_bits; // (38)
    AbortCallback abort_callback;
    int margins[4];                         // (73)
    int colour_words[10]; // colour words 0..9
    int colour_words_more[10]; // colour words 10..19
    int epoch_letter;                       // (10)
    char* caption_lines[kCaptionLineCount]; // owned by the chart (174)
    char* tle_file_name;                    // owned by the chart (110)
    FILE* list_file;
    char printer_name[20];
    char printer_port[30];
    int16_t axes_fixed[9];
    unsigned symbol_size;
    unsigned galaxy_minor_axis; // minor axis of galaxy symbols against symbol_size
    int symbol_size_px;
    int proper_motion_years; // years of the proper-motion vectors of user catalogues
    FoundObject found;
    Projection projection;
    GridSpec grids[kGridCount];
};

// The three passes, as every layer tells them apart.
inline bool drawing_pass(const ChartState* chart) {
    return chart->pass_mode == Pass::kDraw;
}
inline bool pick_pass(const ChartState* chart) {
    return chart->pass_mode == Pass::kPick && !chart->list_file;
}
inline bool list_pass(const ChartState* chart) {
    return chart->pass_mode == Pass::kPick && chart->list_file;
}
