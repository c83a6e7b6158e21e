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
    double line_var_a;                 // (127)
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
    int legend_value_4;        // settings line 35's fourth value; bit 0 flipped by 2786, unused
    char stored_position_name[52];
    double pan_fraction;
    double clock_tolerance; // seconds (116)
    double view_acc_4;      // set by the view-motion text 'p'; no motion uses it (119)
    double motion_jd;
    double site_height;        // metres (33)
    double circle_tool_radius; // arc minutes, 0: the circle tool takes the drag (44)
    double planet_value_a;     // (122)
    double planet_value_b;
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
    int ccd_value_1;              // pixel columns of the camera (128)
    int ccd_value_2;              // pixel rows of the camera (129)
    int ccd_value_3;              // number of the chosen camera in "ccds.nam" (130)
    int field_circle_count;       // 0..10 (146)
    int ccd_value_5;              // pixel-grid spacing, columns (153)
    int ccd_value_6;              // pixel-grid spacing, rows (154)
    int star_colour_saturation;   // percent (158)
    int temp_hum_value_6;         // non-zero: altitudes seen from the Earth get refraction (170)
    double temperature;           // (103)
    double humidity;              // (104)
    double pressure;              // (105)
    unsigned asteroid_limit_a;    // (28)
    unsigned asteroid_limit_b;    // (29)
    int ephemeris_bits;           // (93)
    int mpcorb_epoch;             // JD of the converted MPCORB set, 0 = shipped sets (111)
    BesselianElements* besselian; // eclipse elements, owned by the chart (97)
    double anim_value_3;          // minutes between the time marks of an eclipse map
    double planet_contrast;       // (137)
    int anim_value_8;             // time marks per labelled mark of an eclipse map (173)
    double line_var_b;            // (152)
    int zoom_widths[kZoomLevelCount]; // milliarcseconds (60)
    int grid_label_spacing;
    int encoder_resolution_1; // encoder steps per turn of the first axis, default 2000 (91)
    int encoder_resolution_2; // encoder steps per turn of the second axis, default 2000 (92)
    int quickinfo[6];
    int anim_value_4;     // settings line 47's fourth value, read by no routine
    int map_stretch_low;  // (123)
    int map_stretch_high; // (124)
    int map_detail;
    int cache_value_1;             // entries of the image cache
    int cache_value_2;             // non-zero: images are shown as negatives (149)
    int image_index_low;           // (147)
    int image_index_high;          // (148)
    char current_overlay_file[13]; // (164)
    void* satellite_magnitudes;    // owned by the satellite code, freed with the chart
    void* drawn_comets;            // owned by the comet layer: lines drawn by the last full draw
    void* drawn_asteroids;         // owned by the asteroid layer: asteroids of the last full draw
    int asteroid_label_1;          // asteroid label kind (30)
    int colour_mode_2;             // bit 0 ground fill, bit 1 horizon outline file (96)
    int legend_value_3; // bits 0..3 the sides of edge labels, bit 4 labels beside the chart (120)
    int planet_contrast_4; // percent of a planet colour kept in its night form (150)
    int panning_3;         // photometric band of the user catalogues (157)
    int asteroid_label_2;  // settings line 56's second value, read by no routine
    int whole_zoom_levels; // (12)
    int list_counter;
    int planets_1;          // planet option bits; bit 0 high precision (84)
    int ephemeris_2;        // Sun altitude limit of ephemeris rows, 0.01 degree (94)
    int mag0_2;             // non-zero: zooming keeps the magnitude limits
    int asteroid_label_4;   // 0 name, 1 catalogue number, 2 designator (171)
    int outline_shade_high; // (115)
    int outline_shade_low;  // (114)
    int planets_2;          // eclipse-map cell size as a divisor of the chart size
    int anim_value_7;       // non-zero: ephemerides start on a whole step (166)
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
    int legend_value_2;        // bit 0 key column at the bottom left, bits 1..3 alignment (83)
    int strfmt_2;              // angle format of places; 0x10 imperial units (106)
    int anim_value_5;          // rows of an ephemeris list, default 10 (141)
    int anim_value_6;          // points of a track, default 10 (142)
    int startup_flags;         // (144)
    int gal_size_4;            // settings line 59's fourth value, read by no routine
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
    unsigned feature_bits_2; // the automark word: markings that follow the zoom (23)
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
    int class_bits_2[kClassCount];    // faint limit x 10 per class (52)
    int class_colours_1[kClassCount]; // colour word per class (74)
    int class_colours_2[kClassCount]; // the other colour set, swapped in by an action (75)
    int16_t class_low[kClassCount];   // (139)
    int16_t class_high[kClassCount];  // (138)
    int dpi_4;                        // settings line 45's fourth value, read by no routine
    int dpi_1;                        // printer dots per inch across the page (77)
    int dpi_2;                        // printer dots per inch down the page (78)
    int dpi_3;                        // settings line 45's third value, read by no routine
    int printer_1;                    // settings line 22's first value, read by no routine (175)
    int printer_2;                    // settings line 22's second value, read by no routine
    int track_1;                      // rows between the ticks of a track (50)
    int track_2;                      // rows between the labels of a track (145)
    int com_port;                     // (48)
    int scope_type;                   // (34)
    int spare_after_scope;
    int ccd_frame_flags;  // (45)
    int current_overlay;  // (43)
    int drawing_tool;     // 7 line, 8 text, 9 circle (41)
    int cursor_readout;   // (7)
    int command_delay_ms; // (86)
    int p42_value;        // style byte of drawn texts (42)
    unsigned remarks_done;
    int azimuth_convention; // (108)
    int reply_wait_s;       // (37)
    int list_kind;          // (20)
    int colour_scheme;      // (16)
    unsigned legend_bits;   // (39)
    int overlay_colour;     // (40)
    int followed_object;    // -3 = none (89)
    unsigned deep_sky_bits; // (151)
    int printer_5;          // settings line 22's fifth value, read by no routine
    int printer_6;          // Ghostscript device: entry of "gsdevice.nam", -1 none
    unsigned misc_bits;     // (24)
    unsigned key_bits;
    unsigned catalogue_bits; // (38)
    AbortCallback abort_callback;
    int margins[4];                         // (73)
    int colours_1[10];                      // colour words 0..9 (140)
    int colours_2[10];                      // colour words 10..19
    int epoch_letter;                       // (10)
    char* caption_lines[kCaptionLineCount]; // owned by the chart (174)
    char* tle_file_name;                    // owned by the chart (110)
    FILE* list_file;
    char printer_name[20];
    char printer_port[30];
    int16_t axes_fixed[9];
    unsigned symbol_size;
    unsigned gal_size_2; // minor axis against symbol_size of galaxy symbols
    int symbol_size_px;
    int outlined_5; // years of the proper-motion vectors of user catalogues (121)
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
