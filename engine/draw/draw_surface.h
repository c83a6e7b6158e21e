// The drawing surface of a chart and everything that draws on it: the DrawSurface record (one
// per chart), the 32-bit colour word, pens, lines, rectangles and fills (draw_surface.cpp),
// shapes, polygons and raster rows (shapes.cpp), text and bitmap glyphs (text_output.cpp), the
// label queue and the pick tests (labels.cpp), symbol strings and star dots (symbols.cpp), and
// the PostScript helpers they share (postscript.cpp).
//
// Every primitive takes the surface first and picks its form itself: with a PostScript stream
// open it writes PostScript, else it draws on the device context, and with neither it does
// nothing.
//
// Coordinates: integer pixels, column to the right and row downwards from the top-left corner
// (as sky_to_pixel gives them). PostScript output turns the pixel (x, y) into the point
// (x, height - y), y counted upwards.
//
// Colour word: bits 0-23 the colour with red in bits 0-7, green 8-15, blue 16-23; bits 24-27
// the pen style; bits 28-30 the pen width minus one. -1 puts back the pen that was selected
// before drawing began, -2 selects the default pen (solid, width 1, black).
#pragma once

#include <cstdint>
#include <cstdio>

class DeviceContext; // platform/gdi.h
struct ChartState;   // engine/chart/chart_state.h

// ---------------------------------------------------------------------------------------------
// Colour words

enum PenStyle : int {
    PEN_SOLID = 0,
    PEN_DASH = 1,
    PEN_DOT = 2,
    PEN_DASH_DOT = 3,
    PEN_DASH_DOT_DOT = 4,
    PEN_INVISIBLE = 5,
    PEN_INSIDE_FRAME = 6,
    PEN_ALTERNATE = 8,
    PEN_USER = 15,
};

constexpr int COLOUR_RESTORE_PEN = -1; // put back the pen selected before drawing began
constexpr int COLOUR_DEFAULT_PEN = -2; // select the default pen, saving the device's own

// Red, green and blue (0..255 each) into a colour word with style 0 and width 1.
constexpr int rgb_word(int red, int green, int blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}
constexpr int colour_red(int word) {
    return word & 0xFF;
}
constexpr int colour_green(int word) {
    return (word >> 8) & 0xFF;
}
constexpr int colour_blue(int word) {
    return (word >> 16) & 0xFF;
}
constexpr int colour_rgb(int word) {
    return word & 0xFFFFFF;
}
constexpr int colour_style(int word) {
    return (word >> 24) & 15;
}
constexpr int colour_width(int word) {
    return ((word >> 28) & 7) + 1;
}
// rgb (colour word order) with a pen style (0..15) and width (1..8).
constexpr int make_colour_word(int rgb, int style, int width) {
    return static_cast<int>((static_cast<unsigned>(rgb) & 0xFFFFFFu) |
                            (static_cast<unsigned>(style & 15) << 24) |
                            (static_cast<unsigned>((width - 1) & 7) << 28));
}

// ---------------------------------------------------------------------------------------------
// The surface record (one per chart; chart creation allocates it zero-filled and then calls
// set_draw_surface_defaults).

struct DrawSurface {
    int star_size_count; // entries of the star-size table in use (param 62)
    int* star_sizes;     // the star-size table, star_size_count + 1 entries
    int star_size_a;     // star-size settings (params 26, 27)
    int star_size_b;
    int pass_bits;    // 3 while the moving objects are drawn to the screen, else 0
    int star_colour;  // non-zero while a star layer draws stars in their colours
    int star_outline; // param 17: star dots get a ring in a contrasting colour
    int glyph_width;  // bitmap-font cell: 8 x 16, 16 x 32 big, 32 x 64 doubled
    int glyph_height;
    int font_class;     // 0 small bitmap font, 1 PostScript page, 2 big font, 3 doubled
    int colour;         // current colour word
    int tint;           // night-vision tint colour (param 160)
    int text_mode;      // param 85
    int text_flags;     // bit 0 exclusive-or text and one-bit rows; bit 1 transparent text
    int colour_count;   // param 1: 2 black and white, 16 palette, 256 full colour
    int stored_setting; // param 112, only kept and saved
    int output_kind;    // param 72: 0 screen, 1 printer, 2 device without fonts
    int left;           // output rectangle in pixels
    int width;
    int top;
    int height;
    int align;                // text alignment bits: 0-1 horizontal, 4-5 vertical
    int preferred_label_slot; // alignment code the next queued label tries first; -1 none
    int rgb_direct;           // param 76: full-colour rows go to the device directly
    int drawing;              // star dots and filled discs are drawn only while non-zero
    int xor_on;               // exclusive-or drawing is on
    int measuring;            // text is measured, not drawn
    int display_mode;         // param 63: bit 0 light background, bit 1 night tint, bit 2 daylight
    int text_transparent;     // text background always transparent
    int faint_star_colour;    // palette index of the faintest star dots
    int background;           // background colour word, set before each redraw
    int contrast;             // colour word contrasting with the background
    int star_rings;           // param 172
    int16_t text_box[4];      // last measured text: left, top, width, bottom (labels: l, t, r, b)
    uint8_t* bitmap_font;     // loaded bitmap font (load_bitmap_font), owned by the surface
    FILE* ps_file;            // PostScript output stream; null on screen
    DeviceContext* dc;        // screen, bitmap or printer device context (not owned)
    int char_width;           // average character width of the current outline font
    int char_height;          // character height of the current outline font
    int antialias;            // smooth lines and text (never with exclusive-or drawing)
};

// The defaults of a new surface on a zero-filled record: tint red, 16 colours, glyph cell
// 8 x 16, text mode 1, transparent text, drawing on, no preferred label slot. The bitmap font
// is not loaded here (chart creation loads "bitfont" with load_bitmap_font).
void set_draw_surface_defaults(DrawSurface* surface);

// Releases what the surface owns (bitmap font, star-size table); the record itself stays.
void free_draw_surface_parts(DrawSurface* surface);

// ---------------------------------------------------------------------------------------------
// Palette (the 93 colour words of the engine tables). Drawing code names colours by index.
// The engine tables hand their palette over with set_drawing_palette; until then a built-in
// 16-colour table with greys is used.

constexpr int PALETTE_SIZE = 93;
void set_drawing_palette(const int* colours, int count);
int palette_colour(int index); // colour word of entry index; 0 outside the table

// ---------------------------------------------------------------------------------------------
// Surface, colour words and lines

void set_pen_colour(DrawSurface* surface, int colour_word);
void set_palette_pen(DrawSurface* surface, int n);
// Pen cache entry (opaque to callers); style -1 empties the cache and deletes its pens.
struct GdiPen;
GdiPen* get_cached_pen(int style, int width, int rgb);
int tint_colour(int tint, int colour_word);
// Black on white (display-mode bit 0 without the night tint): a colour word whose colour
// would not show on the white ground is darkened, keeping its hue and its bits 24-31, so that
// its luminance is at most 100 of 255. Other colours and negative words come back unchanged.
int dark_on_light_colour(int colour_word);
// The colour word as a pen or text of this surface draws it: black on a two-colour surface,
// tinted in night mode, darkened on the black-on-white display (on the screen and its pages)
// and on the PostScript page of the daylight display, whose paper is white too, and in
// exclusive-or mode taken with the background's colour so that it shows as itself on that
// background (black shows as black on white).
int shown_colour(const DrawSurface* surface, int colour_word);
void tint_system_colours(int tint, int on);
// Dialog colours of a display mode: modes 2 and 3 (night vision) a black background with
// text in the tint colour word, any other mode light grey with black text.
void set_dialog_colours_for_mode(int display_mode, int tint);
void set_xor_mode(DrawSurface* surface, int on);
void surface_moveto(DrawSurface* surface, int x, int y);
void surface_lineto(DrawSurface* surface, int x, int y);
void draw_clipped_line(DrawSurface* surface, const double seg[4]);
int clip_segment(double seg[4], double w, double h);
int clip_segment_int(int seg[4], int w, int h);
void draw_dashed_line(DrawSurface* surface, const int seg[4], int style);
void draw_rect(DrawSurface* surface, int x0, int y0, int x1, int y1);
void draw_line_palette(DrawSurface* surface, int n, int x0, int y0, int x1, int y1);
void draw_rect_palette(DrawSurface* surface, int n, int x0, int y0, int x1, int y1);
void fill_rect(DrawSurface* surface, int x0, int y0, int x1, int y1, int rgb);
void ps_set_colour(DrawSurface* surface, int colour_word);
void ps_fill_rect(DrawSurface* surface, int x0, int y0, int x1, int y1, int rgb);
int screen_outcode_xy(const ChartState* chart, int x, int y);
int thin_polyline(const ChartState* chart, int count, int points[]);
int outcode_points(const ChartState* chart, const double points[], int count);
int blend_colour(int a, int b, int f);

// Background and contrast before a redraw. inverse_background and background_colour are the
// chart's two background colour words; daylight_sky is non-zero when the observer is on the
// Earth with the horizon frame, and then sun_sine is the sine of the Sun's altitude.
void set_background_colours(DrawSurface* surface, int inverse_background, int background_colour,
                            int daylight_sky, double sun_sine);

// ---------------------------------------------------------------------------------------------
// Shapes, polygons and raster output

void draw_circle(DrawSurface* surface, int x, int y, int r);
void draw_half_ellipse(DrawSurface* surface, int cx, int cy, int ax, int ay, int e);
int fill_disc(DrawSurface* surface, int cx, int cy, int s);
void draw_polygon(DrawSurface* surface, int colour_word, int count, const int points[][2],
                  int outline);
int polygon_bounds(const DrawSurface* surface, int count, const int points[][2], int* min_x,
                   int* min_y, int* max_x, int* max_y);
void draw_shaded_triangle(DrawSurface* surface, const int colours[3], const int points[3][2]);
void shaded_span(DrawSurface* surface, int y, int xa, int xb, int colour_a, int colour_b);
int side_of_line(const double p[2], const double a[2], const double b[2]);
void plot_pixel(DrawSurface* surface, int x, int y, int colour);
void draw_pixel_row(DrawSurface* surface, int x, int y, int count, unsigned char indices[]);
void tint_pixel_row(unsigned char rgb[], int count, int tint);
void ps_image_header(DrawSurface* surface, int x, int y, int count, int bits);
void ps_colour_image(DrawSurface* surface, int x, int y, int count, const unsigned char rgb[]);
// One row of count pixels at (x, y), rows down: 24-bit RGB (red, green, blue bytes). Sets
// the surface's rgb_direct flag; PostScript gets a colour image row; colour surfaces in the
// night tint get the row tinted; a two-colour surface gets a one-bit row, ordered (the
// configuration key MATRIX_DITHER set) or error-diffused, inverted in exclusive-or mode.
// rgb is not changed.
void draw_rgb_row(DrawSurface* surface, int x, int y, int count, const unsigned char rgb[]);
// The same for grey bytes (0 black .. 255 white); PostScript gets a grey image row.
void draw_grey_row(DrawSurface* surface, int x, int y, int count, const unsigned char grey[]);

// ---------------------------------------------------------------------------------------------
// Text output

enum TextAlign : int {
    ALIGN_LEFT = 0,
    ALIGN_HCENTRE = 1,
    ALIGN_RIGHT = 2,
    ALIGN_TOP = 0,
    ALIGN_VCENTRE = 16,
    ALIGN_BOTTOM = 32,
};

constexpr int BITFONT_GLYPHS = 431;
constexpr int BITFONT_BYTES = 6896;
constexpr int BIGFONT_BYTES = 16384;

void draw_text(DrawSurface* surface, const char* text, int x, int y, int colour);
void draw_text_palette(DrawSurface* surface, const char* text, int x, int y, int n);
void draw_text_rotated(DrawSurface* surface, const char* text, int x, int y, int colour,
                       int tenths);
void measure_text(DrawSurface* surface, const char* text, int* w, int* h);
void set_text_background(DrawSurface* surface, int flags);
void blit_glyph(DrawSurface* surface, int code, int x, int y);
int map_special_char(int code);
void map_language_chars(char* text);
uint8_t* load_bitmap_font(const char* name); // "bitfont" or "bigfont"; null when missing
void free_bitmap_font(uint8_t* font);
void ps_text(DrawSurface* surface, const char* text, int x, int y, int colour);
void ps_text_rotated(DrawSurface* surface, const char* text, int x, int y, int colour, int tenths);
void bump_file_number(char* name);

// The outline-font descriptions (screen and printer) chosen by the shell; see platform/gdi.h.
struct GdiFontDesc;
void set_outline_font(int printer, const GdiFontDesc* desc);
// Language letter and the "high characters need mapping" flag of engine start-up.
void set_text_language(char letter);

// ---------------------------------------------------------------------------------------------
// Deferred labels and cursor picking

constexpr int LABEL_TEXT_MAX = 80; // longest label text kept; longer texts are cut

int place_label(DrawSurface* surface, const char* text, int x, int y, int colour, int gap_x,
                int gap_y);
int place_label_palette(DrawSurface* surface, const char* text, int x, int y, int n, int gap_x,
                        int gap_y);
// The gaps, horizontal and vertical, of a label from its point for each of the eight label
// slots (the slot table of place_label).
struct LabelGaps {
    int gap[8][2];
    // The ellipse the gaps keep clear of (ellipse_label_gaps), so that the side slots can be
    // fitted to the label's own size; shaped false for plain gaps.
    bool shaped = false;
    int ax = 0, ay = 0, e = 0, at_least = 0;
};
// Queues a label like place_label, with a gap of its own for each slot.
int place_label_around(DrawSurface* surface, const char* text, int x, int y, int colour,
                       const LabelGaps& gaps);
// The gaps that put a label beside the ellipse of semi-axis (ax, ay) and ratio e / 256 (the
// two halves draw_half_ellipse draws with e and -e), pixels with rows down: in each slot the
// box is as close as it can be without crossing the outline, its near corner at the outline
// in the four corner slots (a circle of radius r gives r / sqrt(2) there, and r in the side
// slots), instead of at the corner of the square around the object. No gap is below
// `at_least`.
LabelGaps ellipse_label_gaps(int ax, int ay, int e, int at_least);
// Narrows the side slots' gaps of shaped gaps to a label box of w by h pixels: the box beside
// the point, centred on it, need only clear the part of the outline its rows (or columns)
// cross.
void fit_label_sides(LabelGaps& gaps, int w, int h);
int label_collides(DrawSurface* surface);
void drop_labels_near(int x, int y, int r);
int pick_point(ChartState* chart, int x, int y);
int pick_circle(ChartState* chart, int x, int y, int r);
int pick_rectangle(ChartState* chart, int x, int y, int half_w, int half_h);
// A line from (x0, y0) to (x1, y1), pixels with rows downwards; it ranks
// kLineBehindObjects pixels farther than its distance from the cursor, so that an object
// under the cursor comes before an overlay or grid line through it.
constexpr double kLineBehindObjects = 6.0;
int pick_segment(ChartState* chart, int x0, int y0, int x1, int y1);
// A candidate whose distance from the cursor the caller measured (pixels): the tie-break
// grows, and when the distance plus the tie-break lies between the floor and the best it
// becomes the best with the found pixel (x, row y). 1 when it did.
int pick_distance(ChartState* chart, double distance, int x, int y);
// An object that covers the pixels within r of (x, row y): a disc, or a deep-sky object's
// circle (rectangle: its square) of half size r, of the given magnitude (99 unknown). A cursor
// in the inner half (the distance from the centre, as a fraction f of r, below 1/2) holds
// the object: the objects that hold the cursor, with the stars on the cursor's own pixel
// (pick_star_point), come before everything else, the brighter first (M 42 before
// theta1 Ori C at its centre, Rigel before a faint nebula around it). Further out the object
// ranks at (f - 1/2) kInsideRank pixels: after those, but before any star a pixel or more
// from the cursor. The found pixel is the centre. A cursor outside (or r below 1) goes to the
// outline test (pick_circle, pick_rectangle). 1 when it became the best.
constexpr double kInsideRank = 1.0;
int pick_inside(ChartState* chart, int x, int y, int r, bool rectangle, double magnitude = 99.0);
// A star at (x, row y) of the given magnitude: on the cursor's pixel it holds the cursor (see
// pick_inside), elsewhere it is pick_point. 1 when it became the best.
int pick_star_point(ChartState* chart, int x, int y, double magnitude);
int pixel_distance(int dx, int dy);
int nearest_on_segment(int px, int py, int ax, int ay, int bx, int by, int* nx, int* ny);
int segment_distance_sq(int ax, int ay, int bx, int by);
void remember_selection(ChartState* chart, int kind, int number, const double position[2]);
// Pick pass steps of the label module: reset before a pick (new or next object) and at the
// start of the layers of a pick pass.
void begin_pick(ChartState* chart, int cursor_x, int cursor_row, int next_object);
void start_pick_pass(ChartState* chart);
// Grows the tie accumulator as one pick test would, for a layer that tested nothing this time
// but must keep the order of the tests after it.
void advance_pick_tie();

// ---------------------------------------------------------------------------------------------
// Symbol strings and star dots

constexpr int SYMBOL_MAX_POINTS = 50; // points of one polygon command; more are cut

int draw_symbol(ChartState* chart, const char* text, int x, int y, double size, double size2,
                double position_angle);
// offset_position (the sky position along a position angle) is the astronomy library's.
int draw_star_dot(DrawSurface* surface, int x, int y, int step, int code);
// A hint that a star dot centred on pixel (x, y) (rows downwards) is drawn soon: a device
// with its pixels in memory starts fetching them. Draws nothing.
void prefetch_star_dot(DrawSurface* surface, int x, int y);
void build_star_sizes(DrawSurface* surface);
void free_star_sizes(DrawSurface* surface);
void disc_radius_search(int* dx, int* dy);
void draw_crosshair(ChartState* chart, int x, int y);

// ---------------------------------------------------------------------------------------------
// PostScript helpers

// Writes text as the body of a PostScript string: "(", ")" and "\" are escaped, bytes below
// 32 or from 127 up are written as octal escapes. len < 0 takes the text to its end.
void ps_write_string_body(FILE* out, const char* text, int len);
