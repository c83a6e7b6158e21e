// Sky images under the chart: the plain-text image lists ("realsky.dat", "images.dat",
// "ccdimage.dat" and the tile lists "imgda%03d.idx"), each line placing one image file on the
// sky by its four corners, the strip renderer that maps the stretched pixels onto the chart's
// projection, the cache of expanded tiles and the restacking of overlapping images.
//
// Sky positions in list lines are true right ascension and declination in degrees (J2000);
// pixel positions are chart pixels, x to the right and y as a screen row (downwards).
#pragma once

#include <cstdint>
#include <cstdio>

struct ChartState;

constexpr int kImageLineMax = 300;       // longest list line read
constexpr int kImageStripPixels = 120000; // converted pixels held for one strip
constexpr int kImageMinSizeDefault = 40;  // MIN_IMG_SIZE when unset or 0

// One parsed list line.
struct ImageLine {
    double corners[4][2]; // pixel (x, screen row) of corners 0..3
    double sky[4][2];     // engine (minus RA, dec) radians of the corners
    double low, high;     // display levels as written
    int width, height;    // pixels, both at least 1
    long data_offset;     // byte offset of the first pixel row in the file (type 8: the unit)
    int pixel_type;       // 0-3, 5-8 are drawn; other codes draw the outline only
    int name_at;          // column of the file name in the line
};

// Pixel types of the list lines.
enum ImagePixelType : int {
    IMAGE_U16_LE = 0,
    IMAGE_U16_BE = 1,
    IMAGE_U8 = 2,
    IMAGE_U16_DELTA = 3,
    IMAGE_BGR24 = 5,
    IMAGE_F32_BE = 6,
    IMAGE_I32_BE = 7,
    // Read through the FITS library (compressed files, tile-compressed images, 64-bit values):
    // the offset field holds the header-data unit (1 the primary); physical values are
    // stretched as type 6 stretches its floats.
    IMAGE_FITS_LIBRARY = 8,
};

// 0, or -1 when the corner columns fail their checks, the numbers after them do not read,
// the size is not positive or a corner cannot be projected.
int parse_image_line(ChartState* chart, ImageLine* out, const char* line);

// The point at fraction a / b of the way from `from` to `to` (pixels, linear).
void interpolate_corner(double out[2], const double from[2], const double to[2], long a, long b);

// The 16-bit stretch between the truncated levels lo = max(low, 0) and hi = min(high, 65535):
// 0 up to lo, 255 from hi on, (value - lo) x 256 / (hi - lo) between (never above 255).
unsigned char stretch_16(unsigned value, int lo, int hi);
// 32-bit float and signed integer stretches of types 6 and 7; NaN gives 0.
unsigned char stretch_float(float value, double low, double high);
unsigned char stretch_double(double value, double low, double high);
unsigned char stretch_int32(int32_t value, double low, double high);

// One delta-coded row into `values` (width entries); `work` holds at least
// delta_row_work_size(width) bytes. 0, or -1 on a short file or a byte count that does not fit.
size_t delta_row_work_size(int width);
int read_delta_row(uint16_t* values, unsigned char* work, int width, FILE* file);

// Draws one strip of converted pixels (`rows` rows of `width` pixels: one byte a pixel, three
// (red, green, blue) for channel 1) between the strip corners (0-1 its first row, 2-3 its
// last). Channels 2, 4 and 6 merge a blue, green or red plate with the pixels on the screen.
// `row` holds at least chart width x 4 + 16 bytes.
void draw_image_rows(ChartState* chart, const double corners[4][2], const unsigned char* pixels,
                     int width, int rows, unsigned char* row, int channel);

// 0, or -2 when the image file cannot be opened (its outline is drawn instead).
int draw_image(ChartState* chart, const char* line, int index, const char* list_name);
// -1 when the list cannot be opened in the working folder, else 0.
int draw_image_list(ChartState* chart, const char* list_name, int tile_flag);
// The tile lists of the field between two sky corners (1e-5 degree, RA as true RA).
void draw_image_tiles(ChartState* chart, const int box_lo[2], const int box_hi[2]);

// Marks a tile (its 8-character name) most recently used, deleting the oldest tile's file when
// the cache of `capacity` names is full; a null name saves the cache and frees it.
void update_image_cache(int capacity, const char* name);

// Moves the first visible image of the list to its end, so that the next redraw draws another
// on top. The number of visible images, or -1 when the list cannot be opened.
int cycle_stacked_images(ChartState* chart, const char* list_name);
