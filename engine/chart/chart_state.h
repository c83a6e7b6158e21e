// The per-chart engine record and the two records it embeds besides the projection: the
// pick block (FoundObject) and the coordinate-grid record (GridSpec). Every drawing,
// catalogue and information routine takes a ChartState first. Fields stand in the order the
// engine has always kept them; chart creation (engine_startup.cpp) gives them their defaults
// and the numbered engine parameters (params.cpp) reach them by offset, type and count.
//
// Conventions: angles are radians unless a field says otherwise; "RA" is minus the right
// ascension as everywhere in the engine; site longitudes are stored negated (west positive);
// colour words have red in the low byte (see engine/draw/draw_surface.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/chart/projection.h"

struct DrawSurface;       // engine/draw/draw_surface.h
struct BesselianElements; // eclipse elements of the solar-system code
struct ChartState;

// What a redraw pass does. A list pass is a pick pass with list_file open: it writes the
// chart's objects to the list instead of finding the one at the cursor. pass_mode holds
// kDraw or kPick; running_pass() tells the three passes apart.
enum class Pass : int {
    kDraw = 0, // draws the chart
    kPick = 1, // finds the object at the cursor into `found`, or lists the objects
    kList = 2, // the list pass: never stored in pass_mode, only told by running_pass()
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
    double site_longitude; // observer longitude, radians, west positive
    double site_latitude;  // observer latitude, radians, north positive
    // engine RA and dec of a held CCD frame, radians (ccd_frame_flags bit 0)
    double ccd_frame_position[2];
    double ccd_field_size[2]; // width and height of the CCD frame on the sky, degrees
    // engine RA and dec of the current selection before the latest pick, radians
    double last_selection_position[2];
    double drawn_centre[2]; // engine RA and dec of the centre at the last drawing pass, radians
    // engine RA and dec of the previous [0] and current [1] selection, radians
    double selection_position[2][2];
    double chart_jd;       // chart time, JD (UT)
    double animation_step; // time step of the animation and of ephemeris rows, days
    double zoom_level; // zoom level 0..20, fractional allowed; zoom_widths gives its field width
    // time zone, hours east of UT, or a time-scale code 0.100 .. 0.107 (TimeScaleCode in
    // engine/core/time_zone.h; 0.108 and up read as universal time)
    double zone_code;
    double field_width;      // field width of the running redraw, degrees, from zoom_level
    double second_zone_code; // the second time zone of the legend, as zone_code
    // days before and after the chart time of the small bodies' motion lines; 0 none
    double motion_line_days;
    // pick distance of the best candidate so far in a pick pass, pixels (10000 none)
    double pick_best;
    // pick distances up to this are skipped: the next object steps past the last one
    double pick_floor;
    // four (least, most) field widths, degrees, that switch layers on
    double layer_width_windows[8];
    void* tycho_cache; // common star names of the Tycho layer, owned by it, freed with the chart
    // proper-motion factor of the Tycho stars at the chart time; 0 with proper motions off
    double proper_motion_factor;
    // JD (UT) of the last closest approach found for the selected pair, 0 none
    double pair_event_jd;
    int inverse_background; // colour word of the background of inverse (print) charts
    int background_colour;  // colour word of the screen background
    int horizon_colour;     // colour word of the ground and the horizon line
    int extra_rgbs[3]; // colour words of the planet-map symbols [0], their labels [1] and grids [2]
    // colour words of the help texts; [3..5] the ephemeris rows below the horizon, below 10
    // degrees, above
    int help_colours[6];
    // longitude (west positive) and latitude of the last place found, radians
    double stored_position[2];
    int stored_position_body; // body of that place (body_table numbers, 3 the Earth)
    // kept and saved with the legend switches; bit 0 flipped by action 2786, read by no routine
    int legend_unread_bits;
    char stored_position_name[52]; // name of that place
    double pan_fraction;    // fraction of the chart size that one pan step moves, 0.5 at creation
    double clock_tolerance; // a clock step nearer than this to the chart time is skipped, seconds
    // fourth view-acceleration value, set by the view-motion text 'p'; no motion uses it
    double view_acceleration_extra;
    double motion_jd;          // JD (UT) at which view_offset and view_velocity hold
    double site_height;        // observer height above sea level, metres
    double circle_tool_radius; // radius of the circle tool, arc minutes; 0: the drag gives it
    // degrees between the meridians of planet-map grids (30 at creation)
    double planet_meridian_spacing;
    // degrees between the parallels of planet-map grids (30 at creation)
    double planet_parallel_spacing;
    double print_scale;          // scale of printed planet discs against the screen, 1 at creation
    double epoch;                // epoch of the chart frame, years, in the calendar of epoch_letter
    double view_offset[3];       // the observer's offset from the observing body's centre, AU
    double view_velocity[3];     // rate of view_offset, AU per day
    double view_acceleration[3]; // rate of view_velocity, AU per day squared
    // unit vectors of the chart centre, its east and its north, rotated by north_angle
    double frame_axes[3][3];
    double field_circle_diameters[kFieldCircleCount]; // diameters of the field circles, degrees
    int field_circle_colours[kFieldCircleCount];      // colour words of the field circles
    double ccd_rotation; // rotation of the CCD frame against north, radians
    // rotation of the chart that the user asked for, radians, added to north_angle
    double user_rotation;
    // position angle of the frame pole at the centre plus user_rotation, radians; set by each
    // redraw
    double north_angle;
    double bodies_jd;    // JD (UT) at which the running redraw places the solar-system bodies
    double rise_set_jd;  // set to chart_jd by each redraw, read by no routine
    double focal_length; // focal length of the telescope that carries the camera, inches
    // below this field width, degrees, the large variable-star and deep-sky file is read
    double small_var_width;
    int ccd_columns;            // pixel columns of the camera
    int ccd_rows;               // pixel rows of the camera
    int ccd_camera;             // number of the chosen camera in "ccds.nam"
    int field_circle_count;     // field circles shown, 0..10
    int ccd_grid_columns;       // camera pixels between the lines of the pixel grid, across
    int ccd_grid_rows;          // camera pixels between the lines of the pixel grid, down
    int star_colour_saturation; // saturation of the star colours, percent (100 at creation)
    int refraction_on;          // non-zero: altitudes seen from the Earth get refraction
    double temperature;         // air temperature at the site, degrees Celsius
    double humidity;            // relative humidity at the site, percent
    double pressure;            // air pressure at the site, bar
    // asteroids with a smaller aphelion distance are not drawn, 1e-8 AU; 0 none
    unsigned asteroid_least_aphelion;
    // asteroids with a larger perihelion distance are not drawn, 1e-8 AU; 2^31-1 none
    unsigned asteroid_most_perihelion;
    int ephemeris_bits;           // columns and row filters of the ephemeris lists, one bit each
    int mpcorb_epoch;             // JD of the converted MPCORB set, 0 the shipped sets
    BesselianElements* besselian; // elements of the chosen eclipse, owned by the chart; null none
    double eclipse_mark_minutes;  // minutes between the time marks of an eclipse map
    // features a planet map marks on a disc as large as the chart, fewer by its share of the area
    double planet_contrast;
    int eclipse_marks_per_label; // time marks per labelled mark of an eclipse map
    double track_days;           // days before the chart time of the small bodies' tracks; 0 none
    int zoom_widths[kZoomLevelCount]; // field width of each zoom level, milliarcseconds
    // arm of the grid ticks in the running redraw, 1e-5 degree (1.5 character heights)
    int grid_label_spacing;
    int encoder_steps_axis1; // encoder steps per turn of the first axis, 2000 at creation
    int encoder_steps_axis2; // encoder steps per turn of the second axis, 2000 at creation
    // what the sky summary lists: [0] bits, [1] and [2] object tables, [3] moon phases, [4]
    // Galilean events
    int quickinfo[6];
    int animation_unread; // kept and saved with the animation settings, read by no routine
    // palette level 0..255 stretched to black on planet maps; 0 with map_stretch_high 0: no stretch
    int map_stretch_low;
    int map_stretch_high;    // palette level 0..255 stretched to white on planet maps
    int map_detail;          // detail level 0..9 of the places drawn on Earth maps (7 at creation)
    int image_cache_entries; // entries of the image cache
    int image_negative;      // non-zero: images are shown as negatives
    int image_index_low;     // lowest brightness level of the image stretch
    int image_index_high;    // highest brightness level of the image stretch
    char current_overlay_file[13]; // file name of the current overlay, from "overlays.nam"
    // satellite magnitudes, owned by the satellite code, freed with the chart
    void* satellite_magnitudes;
    void* drawn_comets;      // owned by the comet layer: the lines drawn by the last full draw
    void* drawn_asteroids;   // owned by the asteroid layer: the asteroids of the last full draw
    int asteroid_label_mode; // kind of the asteroid labels drawn when their class asks for labels
    int horizon_bits; // bit 0 the ground filled, bit 1 the horizon outline read from its file
    // bits 0..3 the sides that carry edge labels, bit 4 labels beside the chart
    int edge_label_bits;
    int night_planet_percent;  // percent of a planet colour kept in its night form
    int user_catalogue_band;   // photometric band of the user catalogues' magnitudes
    int asteroid_label_unread; // kept and saved with the asteroid labels, read by no routine
    int whole_zoom_levels;     // non-zero: zooming keeps to whole levels
    int list_counter;          // objects written to the list file by the running list pass
    int planet_bits;           // planet option bits; bit 0 high precision
    int ephemeris_sun_limit; // ephemeris rows need the Sun this far below the horizon, 0.01 degree
    int zoom_keeps_limits;   // non-zero: zooming keeps the magnitude limits
    // asteroid names as 0 the name, 1 the catalogue number, 2 the designator
    int asteroid_label_form;
    int outline_shade_high; // blend 0..255 of the densest nebula shade, as outline_shade_low
    // blend 0..255 from the background to the contrast colour of the faintest nebula shade
    int outline_shade_low;
    int eclipse_cell_divisor; // eclipse-map cell size as a divisor of the chart size
    int ephemeris_whole_step; // non-zero: ephemerides start on a whole step
    int geocentric; // non-zero: positions seen from the Earth's centre instead of the site
    int baud_rate;  // serial speed of the telescope port, bits per second
    // bit 0 only eclipses seen at the chart centre, bit 1 the umbral cone; bits 2..3 the map marks
    int eclipse_options;
    int eclipse_path_active; // non-zero while the eclipse path layer draws
    int earth_map;           // non-zero: the chart is a map of the Earth, not of the sky
    int selection_kind[2];   // ObjectKind of the previous [0] and current [1] selection
    // number within its catalogue of the previous [0] and current [1] selection
    int selection_number[2];
    int zoom_layer_flags; // the feature_bits markings shown at this zoom, set before each redraw
    int mag_text;         // stars brighter than this get magnitude labels, magnitude x 10; 0 none
    // largest GSC-to-PPM cross distance the remarks follow, the cross index's units (150 when
    // unset)
    int gsc_ppm;
    int legend_layout;         // bit 0 the key column at the bottom left, bits 1..3 the alignment
    int place_format;          // angle format of places; 0x10 imperial units
    int ephemeris_rows;        // rows of an ephemeris list, 10 at creation
    int track_points;          // points of a track, 10 at creation
    int startup_flags;         // kept and saved with the symbol sizes, read by no routine
    int galaxy_size_unread;    // kept and saved with the galaxy symbol sizes, read by no routine
    DrawSurface* surface;      // the device the chart draws on, owned by the chart
    char zone_name[10];        // name of the time zone
    char second_zone_name[10]; // name of the second time zone
    char site_text[52];        // type letter, then the place name
    int second_time_format;    // time format of the second time zone, as time_format
    int bright_limit;          // stars brighter than this are not drawn, magnitude x 10
    int faint_limit_x10;       // stars fainter than this are not drawn, magnitude x 10
    int width_px;              // chart width, pixels
    int height_px;             // chart height, pixels
    unsigned feature_bits;     // the markings shown, one bit each (chart_bits.h)
    unsigned automark_bits;    // the markings of feature_bits that follow the zoom (chart_bits.h)
    Pass pass_mode;            // what the running pass does
    int wrap_pass;             // non-zero during the second pass of a chart that wraps across RA 0
    int frame;           // frame of the chart: 0 equatorial, 1 horizon, 2 ecliptic, 3 and 4 fixed
    int time_format;     // time format; bits 0..3 the calendar
    int position_format; // angle format of RA and dec
    int observer_body;   // body the observer stands on (body_table numbers, 3 the Earth)
    int integer_zoom;    // zoom_level rounded, fixed while zoom_freeze is set
    int zoom_freeze;     // non-zero: integer_zoom and the automatic grid steps stay as they are
    unsigned flip_bits;  // mirroring and turning of the chart (chart_bits.h)
    unsigned clock_bits; // the animation clock (chart_bits.h)
    // per object class: bits 0..1 shown (0 no, 1 always, 2 to the faint limit), bit 2 labels
    int class_bits[kClassCount];
    int class_faint_limits[kClassCount]; // faint limit per object class, magnitude x 10
    int class_colours[kClassCount];      // colour word per object class
    // the other colour word per class, swapped in by an action
    int class_colours_alternate[kClassCount];
    // kept and saved per object class ("data low"), read by no routine
    int16_t class_low[kClassCount];
    // kept and saved per object class ("data hi"), read by no routine
    int16_t class_high[kClassCount];
    int dpi_unread_next;  // kept and saved after dpi_unread, read by no routine
    int dpi_across;       // printer dots per inch across the page
    int dpi_down;         // printer dots per inch down the page
    int dpi_unread;       // kept and saved with the printer resolution, read by no routine
    int printer_setting;  // kept and saved with the printer settings, read by no routine
    int printer_unread;   // kept and saved after printer_setting, read by no routine
    int track_tick_rows;  // ephemeris rows between the ticks of a track
    int track_label_rows; // ephemeris rows between the labels of a track
    int com_port;         // serial port of the telescope, 0 none
    int scope_type;       // kind of telescope control (telescope/)
    int ccd_frame_flags; // bit 0: the CCD frame is held at ccd_frame_position instead of the centre
    int current_overlay; // entry of "overlays.nam" that the drawing tools draw into
    int drawing_tool;    // the tool of the overlay drawing: 7 line, 8 text, 9 circle
    int cursor_readout;  // non-zero: the cursor position is read out
    int command_delay_ms;   // pause between telescope commands, milliseconds
    int drawn_text_style;   // style byte of the texts the drawing tool draws
    unsigned remarks_done;  // the remark sources already written for the picked object (info/)
    int azimuth_convention; // where azimuth 0 lies and whether it is signed (chart_bits.h)
    int reply_wait_s;       // longest wait for a telescope reply, seconds (15 when unset)
    // positive: faint limit of the object list, magnitude x 10; 0 places written as links;
    // -1 and -2 the planet-feature lists (negative: no places)
    int list_kind;
    int colour_scheme;      // non-zero: stars in their colours
    unsigned legend_bits;   // the items of the legend strip (chart_bits.h)
    int overlay_colour;     // colour word of the overlay drawing tools
    // what the centre follows as time steps: body number + 1, -1 the current asteroid or comet,
    // 999 the satellite, -2 the held centre; 0 and -3 nothing (follow_code_of)
    int followed_object;
    unsigned deep_sky_bits;  // deep-sky drawing switches (chart_bits.h)
    int printer_unread_next; // kept and saved after printer_unread, read by no routine
    int ghostscript_device;  // entry of "gsdevice.nam" that PostScript printing uses, -1 none
    unsigned misc_bits;      // further switches (chart_bits.h)
    // what the layers drew, for the legend's keys, cleared by each redraw (chart_bits.h)
    unsigned key_bits;
    unsigned catalogue_bits;      // catalogue switches (chart_bits.h)
    AbortCallback abort_callback; // polled between layers; null: the redraw runs to its end
    int margins[4];               // page margins left, top, right, bottom, 1/100 inch
    int colour_words[10];         // colour words 0..9
    int colour_words_more[10];    // colour words 10..19
    // how epoch reads: 'J' a Julian year, 'B' a Besselian year, 'A' or 'D' the chart date
    int epoch_letter;
    // caption lines of the legend, owned by the chart; null ends them
    char* caption_lines[kCaptionLineCount];
    char* tle_file_name;        // file of the satellite elements, owned by the chart
    FILE* list_file;            // open during a list pass: the list the layers write to
    char printer_name[20];      // name of the printer, empty none
    char printer_port[30];      // output port of the printer
    int16_t axes_fixed[9];      // frame_axes in fixed point, 32767 for 1
    unsigned symbol_size;       // size of the deep-sky symbols, screen pixels
    unsigned galaxy_minor_axis; // minor axis of galaxy symbols, in the units of symbol_size
    int symbol_size_px;         // symbol_size in pixels of the running device
    int proper_motion_years;    // years of the proper-motion vectors of user catalogues
    FoundObject found;          // the object found by the last pick
    Projection projection;      // the projection of the chart
    GridSpec grids[kGridCount]; // the coordinate grids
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
inline Pass running_pass(const ChartState* chart) {
    if (drawing_pass(chart)) return Pass::kDraw;
    return chart->list_file ? Pass::kList : Pass::kPick;
}
