// The legend: a strip of small text items drawn over the chart (date and time, clickable digit
// by digit, zone, zoom level and field width, the centre or cursor position in several frames,
// printed-atlas chart numbers, caption lines with their keywords, magnitude, object and
// overlay keys, compass and Moon phase), its layout for hit tests of mouse clicks, the zoom
// box, and the texts behind the items: the position text, the scale text, the second-zone
// time and the chart numbers of three printed star atlases and of the lunar atlas.
//
// Conventions: pixel rectangles are (left, top, right, bottom) with rows counted downwards;
// sky positions are engine pairs (minus the right ascension, declination) in radians; the
// atlas routines take the true right ascension in hours and the declination in degrees.
#pragma once

struct ChartState;

// One strip item: its pixel rectangle and item code.
struct LegendItem {
    int left, top, right, bottom;
    int code;
};

// Most items a strip can hold (ten caption lines count as one item).
constexpr int kLegendItemMax = 48;
// One clickable part of the date-time item: start column, width (pixels) and action code.
struct LegendTimePart {
    short x, width, code;
};
constexpr int kLegendTimePartMax = 14;

// Lays the strip out into items (kLegendItemMax entries) and returns their number, 0 without
// the legend bit 0x4000 of feature_bits. With a device context on the surface every
// rectangle is also reserved in the label queue.
int layout_legend_strip(ChartState* chart, LegendItem items[]);

// The item code (or date-time part code) at pixel (x, y) and its rectangle shrunk by one
// pixel on every side; 0 and an empty rectangle when nothing is hit, -1 without the legend.
int legend_item_at(ChartState* chart, int x, int y, int rect[4]);

// The zoom level that shows the pixel box (x0, y0, x1, y1), and the view rectangle that
// level gives around the box's first corner.
double zoom_box_level(ChartState* chart, const int box[4], int view[4]);

// Empties the label queue and reserves the strip's rectangles in it (before the layers draw).
void reserve_legend_rectangles(ChartState* chart);

// Draws the strip. position null: the projection centre and every item; else only the
// position items for that engine pair. level < 0: the chart's zoom level. Returns 0.
int draw_legend(ChartState* chart, const double position[2], double level);

// Seven lines of at most 29 characters: RA, dec and constellation, scale, horizon position,
// and the positions in conversion types 3, 4 and 5 (the last three only when their legend
// bits are set). position: engine pair, J2000.
constexpr int kPositionLineSize = 30;
void position_text(ChartState* chart, const double position[2], char lines[7][kPositionLineSize],
                   double level);

// "Level n, width unit" (text 803 and a unit text 804..806). level below -0.9: the chart's.
// out holds at least 96 bytes. Returns 0.
int scale_text(ChartState* chart, char* out, double level);
// Trailing '0' characters cut, then a final '.'.
void strip_trailing_zeros(char* text);

// a mod b moved into 0..b.
double positive_fmod(double a, double b);

// Chart numbers of the printed atlases: the 516-chart atlas of three volumes (eight hours of
// right ascension each), the 473-chart atlas (its section and chart), the 220-chart atlas.
int atlas_chart_516(double ra_hours, double dec_degrees);
void atlas_chart_473(double ra_hours, double dec_degrees, int* section, int* chart);
int atlas_chart_220(double ra_hours, double dec_degrees);
// Chart of the lunar atlas for a selenographic longitude and latitude (radians, longitude
// east positive): "Rukl <chart>[/<limb zone>]   " into out (at least 24 bytes). Returns the
// chart, 256 + the libration zone 0..7 for a point within 8 degrees of the limb, or -1 (out
// empty) on the far side.
int lunar_atlas_chart(double longitude, double latitude, char* out);
