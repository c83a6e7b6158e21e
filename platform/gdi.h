// The device context the engine draws on, as a plain C++ interface: pens, brushes, raster
// operations (copy and exclusive-or), clipping, lines, rectangles, polygons, pixels and pixel
// rows, one-bit bitmaps and outline fonts. The Qt implementation (platform/qt/gdi_qt.h) draws
// with QPainter on a QImage or a QPrinter; the engine never sees Qt.
//
// Conventions: integer pixel coordinates, x to the right, y downwards from the top-left
// corner. Colours are colour words with red in the low byte (0x00BBGGRR); only the Qt
// implementation swaps them. Lines follow the old device rules: a line-to draws from the
// current point up to, but not including, its end point; rectangles and fills exclude their
// right and bottom edges. Pens, brushes and font descriptions are plain records created and
// deleted by the caller; selecting one returns the one it replaces.
#pragma once

#include <cstdint>

// Pen styles of the device (the low values match the colour word's style field).
enum GdiPenStyleCode : int {
    GDI_PEN_SOLID = 0,
    GDI_PEN_DASH = 1,
    GDI_PEN_DOT = 2,
    GDI_PEN_DASH_DOT = 3,
    GDI_PEN_DASH_DOT_DOT = 4,
    GDI_PEN_NULL = 5,
    GDI_PEN_INSIDE_FRAME = 6,
    GDI_PEN_ALTERNATE = 8,
    GDI_PEN_USER = 15,
};

struct GdiPen {
    int style;      // GdiPenStyleCode; other values draw solid
    int width;      // pixels, at least 1
    int rgb;        // 0x00BBGGRR
    int dash_count; // user style: dash and gap lengths
    int dashes[8];
};

enum GdiBrushKind : int { GDI_BRUSH_SOLID = 0, GDI_BRUSH_HOLLOW = 1, GDI_BRUSH_PATTERN = 2 };

struct GdiBrush {
    int kind;
    int rgb;            // ink of solid and pattern brushes
    uint8_t pattern[8]; // pattern brush: 8 rows, most significant bit left, set bit = ink
};

// The logical-font record: height in pixels (negative: character height; positive: cell
// height), average width (0 = natural), escapement and orientation in tenths of a degree
// counter-clockwise, weight 0..1000 (400 normal, 700 bold), character set (2 = symbol: the
// Latin letters draw the Greek letters of the symbol-font layout), face name (empty: the
// device's current face).
struct GdiFontDesc {
    int height;
    int width;
    int escapement;
    int orientation;
    int weight;
    uint8_t italic;
    uint8_t underline;
    uint8_t strike_out;
    uint8_t char_set;
    uint8_t out_precision;
    uint8_t clip_precision;
    uint8_t quality;
    uint8_t pitch_and_family;
    char face_name[32];
};

constexpr int GDI_SYMBOL_CHARSET = 2;

enum GdiRop : int { GDI_ROP_COPY = 0, GDI_ROP_XOR = 1 };
enum GdiPatternOp : int { GDI_WHITENESS = 0, GDI_BLACKNESS = 1, GDI_PATCOPY = 2 };

GdiPen* gdi_create_pen(int style, int width, int rgb);
GdiPen* gdi_create_user_pen(int width, int rgb, const int* dashes, int count);
void gdi_delete_pen(GdiPen* pen);
GdiBrush* gdi_create_solid_brush(int rgb);
GdiBrush* gdi_create_pattern_brush(int rgb, const uint8_t pattern[8]);
GdiBrush* gdi_hollow_brush(); // stock object: never deleted
GdiPen* gdi_null_pen();       // stock object: never deleted
GdiPen* gdi_default_pen();    // stock black solid pen of width 1
void gdi_delete_brush(GdiBrush* brush);

// The 31 system colours of the user interface (night-vision tinting). The application
// installs the functions that read and set them; without them a kept table is used.
constexpr int GDI_SYSTEM_COLOUR_COUNT = 31;
using GdiSystemColoursGet = void (*)(int colours[GDI_SYSTEM_COLOUR_COUNT]);
using GdiSystemColoursSet = void (*)(const int colours[GDI_SYSTEM_COLOUR_COUNT]);
void gdi_set_system_colour_hooks(GdiSystemColoursGet get, GdiSystemColoursSet set);
void gdi_get_system_colours(int colours[GDI_SYSTEM_COLOUR_COUNT]);
void gdi_set_system_colours(const int colours[GDI_SYSTEM_COLOUR_COUNT]);

// The colours of the dialogs, background and text (colour words, red in the low byte). The
// application installs the function that applies them; without it they are only kept.
using GdiDialogColoursSet = void (*)(int background, int text);
void gdi_set_dialog_colour_hook(GdiDialogColoursSet set);
void gdi_set_dialog_colours(int background, int text);
// The colours last set.
void gdi_get_dialog_colours(int* background, int* text);

class DeviceContext {
  public:
    virtual ~DeviceContext() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int pixels_per_inch_y() const = 0;
    virtual bool is_printer() const = 0;

    virtual GdiPen* select_pen(GdiPen* pen) = 0; // null selects nothing and returns the current
    virtual GdiBrush* select_brush(GdiBrush* brush) = 0;
    virtual int set_rop(int rop) = 0;        // GdiRop; returns the previous
    virtual void set_antialias(bool on) = 0; // off wherever exclusive-or drawing is used
    virtual void set_clip_rect(int left, int top, int right, int bottom) = 0;
    virtual void clear_clip() = 0;

    virtual void move_to(int x, int y) = 0;
    virtual void line_to(int x, int y) = 0;
    virtual void polyline(const int (*points)[2], int count) = 0;
    virtual void polygon(const int (*points)[2], int count) = 0; // current pen and brush
    virtual void fill_rect(int left, int top, int right, int bottom, const GdiBrush* brush) = 0;
    virtual void pattern_fill(int x, int y, int w, int h, int op) = 0; // GdiPatternOp

    virtual void set_pixel(int x, int y, int rgb) = 0;
    // A hint that pixel (x, y) is about to be drawn: a device with pixels in memory may start
    // fetching it. Draws nothing; any coordinates are allowed.
    virtual void prefetch_pixel(int /*x*/, int /*y*/) const {}
    virtual int get_pixel(int x, int y) const = 0; // rgb, or -1 outside the device
    virtual void set_rgb_row(int x, int y, int count, const uint8_t* rgb) = 0; // r, g, b bytes
    // A one-bit bitmap, most significant bit left, rows of stride bytes: a set bit takes the
    // background colour, a clear bit the text colour (the old monochrome-blit rule). Copy
    // mode with a transparent background leaves the set bits' pixels untouched.
    virtual void blit_mono(int x, int y, int w, int h, const uint8_t* bits, int stride,
                           int rop) = 0;

    virtual int set_text_colour(int rgb) = 0; // returns the previous
    virtual int set_background_colour(int rgb) = 0;
    virtual int set_background_transparent(bool transparent) = 0; // returns the previous
    // Fonts: select_font takes a description (null: the device's default) and returns the
    // previous one; the device keeps a copy, the caller keeps ownership.
    virtual const GdiFontDesc* select_font(const GdiFontDesc* font) = 0;
    // False when the device has no font it could make from the description; selecting it
    // then draws with the device's own font.
    virtual bool can_make_font(const GdiFontDesc* font) const { return font != nullptr; }
    virtual void current_face(char face[32]) const = 0;
    virtual void text_out(int x, int y, const char* latin1, int len) = 0;
    virtual void text_extent(const char* latin1, int len, int* w, int* h) const = 0;
    virtual void text_metrics(int* average_width, int* height) const = 0;
    virtual void flush() = 0; // finish pending drawing (before the pixels are read)
};
