// The legend strip: its layout (shared by drawing, the label-queue reservation and the hit
// test of mouse clicks), its drawing, and the texts of its items.
#include "layers/legend.h"
#include "layers/site_texts.h"

#include "catalogs/deep_sky_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/constellations.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_tables.h"
#include "engine/core/format.h"
#include "engine/chart/frames.h"
#include "layers/grids.h"
#include "layers/horizon.h"
#include "catalogs/constellation_lookup.h"
#include "engine/chart/projection.h"
#include "engine/core/texts.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "engine/chart/zoom.h"
#include "ephemkit/ephemkit.h"
#include "solar/body_table.h"
#include "solar/eclipses.h"
#include "solar/planet_discs.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/core/kept_state.h"

namespace {

// The measured date-time parts of the last layout.
LegendTimePart g_parts[kLegendTimePartMax];
int g_part_count = 0;
// The date-time item as last measured on a device, for hit tests made without one.
struct MeasuredTime {
    char text[kFormatJdSize];
    int format, width, part_count;
    LegendTimePart parts[kLegendTimePartMax];
};
MeasuredTime g_measured{};
// Set while the legend is drawn: its layout reserves nothing in the label queue.
bool g_drawing_legend = false;

const char* text_or(int n, const char* fallback) {
    const char* t = get_text_string(n);
    return t ? t : fallback;
}

// Appends to a bounded buffer.
void append(char* out, size_t size, const char* text) {
    const size_t n = std::strlen(out);
    if (n + 1 >= size) return;
    std::snprintf(out + n, size - n, "%s", text);
}

// Copies text into dst of `size` bytes, cut where it does not fit.
void copy_cut(char* dst, size_t size, const char* text) {
    if (!size) return;
    size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(dst, text, n);
    dst[n] = 0;
}

// Pads a line with blanks to `width` characters (the line holds width + 1 bytes).
void pad_line(char* line, int width) {
    int n = static_cast<int>(std::strlen(line));
    while (n < width)
        line[n++] = ' ';
    line[width] = 0;
}

// Copies text into a line from column `column` on, keeping the line within 29 characters.
void put_at(char* line, int column, const char* text) {
    pad_line(line, column);
    copy_cut(line + column, kPositionLineSize - column, text);
}

// A format text that uses exactly one conversion of `kind` ('d' for an int, 'f' for a
// double, 's' for a text) and nothing else, so that language texts cannot make the printf
// calls below misbehave. The fallback is used otherwise.
const char* safe_format(const char* text, char kind, const char* fallback) {
    if (!text) return fallback;
    int conversions = 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0123456789.", *p))
            ++p;
        if (*p == 'l') ++p;
        const char c = *p;
        const bool ok = (kind == 'd' && c == 'd') ||
                        (kind == 'f' && (c == 'f' || c == 'g' || c == 'e')) ||
                        (kind == 's' && c == 's');
        if (!ok || ++conversions > 1) return fallback;
        if (!*p) break;
    }
    return conversions == 1 ? text : fallback;
}

// The Moon's elongation from the Sun (degrees, -180..180, positive while waxing) at the chart
// time: the Moon's geocentric ecliptic longitude of date plus pi minus the Earth's heliocentric
// one, from the body table.
double moon_elongation_degrees(ChartState* chart) {
    double place[2];
    apparent_body_position(chart, kMoonBody, chart->chart_jd, place);
    const BodyState* moon = body_state(kMoonBody);
    const BodyState* earth = body_state(3);
    if (!moon || !earth) return 0.0;
    return wrap_angle(moon->longitude + kPi - earth->longitude) / kDegToRad;
}

// The format word of the chart's own zone: sidereal-time scales show the time of day only.
int zone_format(int format, double zone_code) {
    return (zone_code > 0.0999 && zone_code < 0.1011) ? format | 0x4000 : format;
}

bool is_postscript(const DrawSurface* s) {
    return s->ps_file != nullptr;
}

// Width of a text as drawn; characters of the surface's width where nothing measures.
int text_width(DrawSurface* s, const char* text) {
    int w = 0, h = 0;
    if (s->dc && !s->ps_file) {
        measure_text(s, text, &w, &h);
        if (w > 0) return w;
    }
    return static_cast<int>(std::strlen(text)) * (s->char_width + 1);
}

// The date and time of the item 276, without the zone name.
void date_time_text(ChartState* chart, char* out) {
    format_jd(out, time_to_zone(chart, chart->chart_jd),
              zone_format(chart->time_format, chart->zone_code));
}

// Which characters of the date-time text are clickable, from the format word: the two day
// digits, the month field, the year digits (thousands to units; the first two only with
// four-digit years) and, after the first ':', the hour, minute and second digits.
void measure_time_parts(DrawSurface* s, const char* text, int format) {
    g_part_count = 0;
    const int n = static_cast<int>(std::strlen(text));
    auto column_x = [&](int i) {
        char prefix[kFormatJdSize];
        std::snprintf(prefix, sizeof prefix, "%.*s", i, text);
        return text_width(s, prefix);
    };
    auto add = [&](int start, int end, int code) {
        if (g_part_count >= kLegendTimePartMax || start < 0 || end > n || start >= end) return;
        const int x0 = column_x(start), x1 = column_x(end);
        g_parts[g_part_count++] = {static_cast<short>(x0), static_cast<short>(x1 - x0),
                                   static_cast<short>(code)};
    };
    const char* colon = std::strchr(text, ':');
    int date_end = n;
    if (colon) {
        const int c = static_cast<int>(colon - text);
        date_end = std::max(0, c - 2);
        add(c - 2, c - 1, 2566);
        add(c - 1, c, 2568);
        add(c + 1, c + 2, 2570);
        add(c + 2, c + 3, 2572);
        if (c + 3 < n && text[c + 3] == ':') {
            add(c + 4, c + 5, 2574);
            add(c + 5, c + 6, 2576);
        }
    }
    if (format & 0x4000) return; // time of day only
    // The date's fields, separated by blanks, or by '-' in the ISO form.
    int starts[3], ends[3], count = 0;
    const bool iso = (format & 0x8000) != 0;
    for (int i = 0; i < date_end && count < 3;) {
        while (i < date_end && (text[i] == ' ' || (iso && text[i] == '-' && i > 0)))
            ++i;
        if (i >= date_end) break;
        const int start = i;
        ++i; // a leading '-' belongs to the year
        while (i < date_end && text[i] != ' ' && !(iso && text[i] == '-'))
            ++i;
        starts[count] = start;
        ends[count++] = i;
    }
    if (count < 3) return;
    static constexpr int kOrders[4][3] = {{0, 1, 2}, {1, 2, 0}, {1, 0, 2}, {2, 1, 0}};
    // kOrders[o] = the field index of day, month and year for order o (D M Y, Y D M, M D Y, Y M D).
    const int order = iso ? 3 : (format >> 11) & 3;
    const int day = kOrders[order][0], month = kOrders[order][1], year = kOrders[order][2];
    add(starts[day], starts[day] + 1, 2562);
    add(starts[day] + 1, starts[day] + 2, 2564);
    add(starts[month], ends[month], 2560);
    static constexpr int kYearCodes[4] = {2552, 2554, 2556, 2558};
    const int digits = (format & 0x10000) ? 2 : 4;
    for (int k = 0; k < digits; ++k) {
        const int at = ends[year] - digits + k;
        if (at >= starts[year] && text[at] >= '0' && text[at] <= '9')
            add(at, at + 1, kYearCodes[4 - digits + k]);
    }
}

int caption_count(const ChartState* chart) {
    int n = 0;
    while (n < kCaptionLineCount && chart->caption_lines[n])
        ++n;
    return n;
}

} // namespace

double positive_fmod(double a, double b) {
    double r = std::fmod(a, b);
    if (r < 0) r += b;
    if (r >= b) r -= b;
    return r;
}

namespace {

// Object-key kinds shown: the number in the configuration key OBJECT_KEY, or the kinds the
// layers drew.
unsigned object_key_bits(const ChartState* chart) {
    const char* key = get_config("OBJECT_KEY");
    return key[0] ? static_cast<unsigned>(std::atol(key)) : chart->key_bits;
}

// Height in pixels of the object key's line of kind i: the kind's symbol (one and a half
// times the symbol size for the planetary nebula) and a quarter character height, or one
// character height where that is more.
int object_key_line_height(const ChartState* chart, int i) {
    const DrawSurface* s = chart->surface;
    const int line =
        (i == 3 ? chart->symbol_size_px * 3 / 2 : chart->symbol_size_px) + s->char_height / 4;
    return std::max(line, s->char_height);
}

int object_key_text(int i) {
    return i == 6 ? 1097 : i == 7 ? 1165 : i == 8 ? 1521 : i == 9 ? 1522 : 871 + i;
}

// The key column's width as last measured on the screen, for hit tests made without the
// device: kept with the font's sizes and a digest of the texts it was measured for.
struct MeasuredKeys {
    int char_width, char_height;
    unsigned long digest;
    int width;
};
MeasuredKeys g_measured_keys{};
// What was measured of the legend, with the fonts and texts of the run before.
const KeptState kept_state("legend measures", KeptState::Memory, [] {
    g_part_count = 0;
    g_measured = MeasuredTime{};
    g_measured_keys = MeasuredKeys{};
});

// The key texts the column can hold at the chart's settings: those of the kinds fixed by
// OBJECT_KEY, or of every object kind, and the three overlay keys. The column takes its width
// from all of them, never from the kinds the layers drew: those are known only after the
// redraw has reserved the legend's rectangles, so a width that followed them would move the
// labels that the rectangles push aside from one redraw to the next. Returns the count.
int possible_key_texts(const char* texts[13]) {
    int n = 0;
    const char* key = get_config("OBJECT_KEY");
    const unsigned kinds = key[0] ? static_cast<unsigned>(std::atol(key)) : 0x3FFu;
    for (int i = 0; i < 10; ++i)
        if ((kinds >> i) & 1)
            if (const char* label = get_text_string(object_key_text(i))) texts[n++] = label;
    for (int code : {-4, -5, -6})
        if (const char* label = get_text_string(874 - code)) texts[n++] = label;
    return n;
}

// Width in pixels that the key column's texts need: the widest text the column can hold,
// three character widths in (where draw_object_key starts it) and one spare character after.
// 0 when the column holds no text. On the screen the texts are measured on the device (and
// the measure kept for hit tests without it); on paper they are counted in characters, as
// the strip's other sizes are, with one more spare for letters wider than the average.
int key_text_extent(ChartState* chart, unsigned legend_bits) {
    DrawSurface* s = chart->surface;
    if (legend_bits & kLegendNoObjectKey) return 0;
    const char* texts[13];
    const int n = possible_key_texts(texts);
    if (!n) return 0;
    const int cw1 = s->char_width + 1;
    if (s->output_kind != 0 || s->ps_file) {
        size_t longest = 0;
        for (int i = 0; i < n; ++i)
            longest = std::max(longest, std::strlen(texts[i]));
        return static_cast<int>(longest + 4) * cw1;
    }
    unsigned long digest = 5381;
    for (int i = 0; i < n; ++i)
        for (const char* p = texts[i]; *p; ++p)
            digest = digest * 33 + static_cast<unsigned char>(*p);
    const MeasuredKeys& m = g_measured_keys;
    if (!s->dc && m.width > 0 && m.char_width == s->char_width &&
        m.char_height == s->char_height && m.digest == digest)
        return m.width;
    int widest = 0;
    for (int i = 0; i < n; ++i)
        widest = std::max(widest, text_width(s, texts[i]));
    const int width = 3 * s->char_width + widest + cw1;
    if (s->dc) g_measured_keys = {s->char_width, s->char_height, digest, width};
    return width;
}

} // namespace

int layout_legend_strip(ChartState* chart, LegendItem items[]) {
    DrawSurface* s = chart->surface;
    g_part_count = 0;
    if (!(chart->feature_bits & kFeatureLegend) || !s) return 0;
    const int ch = s->char_height > 0 ? s->char_height : 12;
    const int cw1 = s->char_width + 1;
    const int standard = 21 * cw1 + 1;
    unsigned bits = chart->legend_bits;
    if (chart->earth_map) bits = (bits & kLegendEarthMapKept) | kLegendEarthMapAdded | (bits & kLegendEarthMapKeptHigh);

    // The strip, top to bottom: (code, width, height).
    struct Entry {
        int code, width, height;
    };
    Entry strip[kLegendItemMax];
    int n = 0;
    auto push = [&](int code, int width, int height) {
        if (n < kLegendItemMax - 8) strip[n++] = {code, width, height};
    };
    if (const int lines = caption_count(chart)) push(-3, standard, lines * ch);
    static constexpr struct {
        unsigned bit;
        int code;
    } kTable[] = {{0x20000, -9}, {0x1, 276},    {0x100000, -11}, {0x4000, -7}, {0x10, 41},
                  {0x100, -1},   {0x200, -2},   {0x40000, -10},  {0x8000, -8}, {0x800, 38},
                  {0x1000, 307}, {0x2000, 308}, {0x80000, 287}};
    for (const auto& t : kTable) {
        if (!(bits & t.bit)) continue;
        if (t.code == 276) {
            char text[kFormatJdSize];
            date_time_text(chart, text);
            const int format = zone_format(chart->time_format, chart->zone_code);
            int width;
            if (!s->dc && !s->ps_file && g_measured.width > 0 && g_measured.format == format &&
                std::strcmp(g_measured.text, text) == 0) {
                // A hit test without the device: the parts as the device measured them.
                width = g_measured.width;
                g_part_count = g_measured.part_count;
                std::memcpy(g_parts, g_measured.parts, sizeof g_parts);
            } else {
                measure_time_parts(s, text, format);
                width = is_postscript(s) ? 15 * cw1 : text_width(s, text) + cw1;
                if (s->dc && !s->ps_file) {
                    copy_cut(g_measured.text, sizeof g_measured.text, text);
                    g_measured.format = format;
                    g_measured.width = width;
                    g_measured.part_count = g_part_count;
                    std::memcpy(g_measured.parts, g_parts, sizeof g_parts);
                }
            }
            push(276, width, ch);
            if (bits & kLegendZoneName) push(277, text_width(s, chart->zone_name) + cw1, ch);
        } else if (t.code == 38) {
            push(chart->geocentric ? 8 : 38, standard, ch);
        } else {
            push(t.code, standard, ch);
        }
    }
    if (bits & kLegendPositionBlock) {
        push(274, standard, ch);
        push(62, standard, ch);
    }
    if (bits & kLegendPlace) {
        push(24, standard, ch);
        push(25, standard, ch);
    }

    int count = 0;
    const int bottom_row = chart->height_px - 2;
    int strip_height = 0;
    for (int i = 0; i < n; ++i)
        strip_height += strip[i].height;

    // The key column: magnitude key, object key, overlay keys, framed by the group item. It
    // is 13 characters wide, or as wide as the longest key text it can hold needs ("Planetary
    // nebula" ran out of the frame on the screen, and a printer's proportional font cut
    // "Boundaries" at 13).
    const int key_width = std::max(13 * cw1, key_text_extent(chart, bits));
    Entry keys[8];
    int key_count = 0;
    if (!(bits & kLegendNoMagnitudeKey)) keys[key_count++] = {35, key_width, 5 * ch + 2};
    if (!(bits & kLegendNoObjectKey)) {
        if (chart->key_bits & kKeyObjectKinds) {
            // As tall as its lines are drawn: a line is one text line high, or its symbol's
            // height where that is more (the planetary nebula's ticks), so that no line runs
            // into the overlay keys below or past the frame.
            const unsigned kinds = object_key_bits(chart);
            int height = 0;
            for (int i = 0; i < 10; ++i)
                if ((kinds >> i) & 1) height += object_key_line_height(chart, i);
            keys[key_count++] = {4, key_width, height};
        }
        static constexpr struct {
            unsigned bit;
            int code;
        } kOverlay[] = {{kKeyOverlayKind2, -4}, {kKeyOverlayKind1, -5}, {kKeyUserOverlay, -6}};
        for (const auto& o : kOverlay)
            if (chart->key_bits & o.bit) keys[key_count++] = {o.code, key_width, ch};
    }
    int key_height = 0;
    for (int i = 0; i < key_count; ++i)
        key_height += keys[i].height;
    const int side_height = 3 * ch + 3, side_width = 6 * cw1;
    const bool compass = !(bits & kLegendNoCompass), phase = (bits & kLegendMoonPhase) != 0;
    const bool keys_at_bottom = (chart->legend_layout & 1) != 0;

    // Strip items stacked upward so that the last one ends two pixels above the bottom.
    int strip_shift = 0;
    if (keys_at_bottom)
        strip_shift =
            (key_count ? key_width : 0) + (compass ? side_width : 0) + (phase ? side_width : 0);
    int y = bottom_row - strip_height;
    for (int i = 0; i < n; ++i) {
        items[count++] = {1 + strip_shift, y, 1 + strip_shift + strip[i].width, y + strip[i].height,
                          strip[i].code};
        y += strip[i].height;
    }
    // The key column above the strip (or at the bottom left), the compass and phase to its right.
    const int column_bottom = keys_at_bottom ? bottom_row : bottom_row - strip_height - 1;
    int x = 1;
    if (key_count) {
        int top = column_bottom - key_height;
        items[count++] = {x, top - 1, x + key_width, column_bottom + 1, 64};
        for (int i = 0; i < key_count; ++i) {
            items[count++] = {x, top, x + key_width, top + keys[i].height, keys[i].code};
            top += keys[i].height;
        }
        x += key_width;
    }
    if (compass) {
        items[count++] = {x, column_bottom - side_height, x + side_width, column_bottom, 279};
        x += side_width;
    }
    if (phase) items[count++] = {x, column_bottom - side_height, x + side_width, column_bottom, 31};

    // Alignment of the whole strip.
    if (count) {
        int left = items[0].left, right = items[0].right, top = items[0].top;
        for (int i = 1; i < count; ++i) {
            left = std::min(left, items[i].left);
            right = std::max(right, items[i].right);
            top = std::min(top, items[i].top);
        }
        int dx = 0, dy = 0;
        const int a = chart->legend_layout;
        if (a & 2) dx = chart->width_px / 2 - (right - left) / 2 - left;
        if (a & 4) dx = chart->width_px - 1 - right;
        if (a & 8) dy = 1 - top;
        for (int i = 0; i < count; ++i) {
            items[i].left += dx;
            items[i].right += dx;
            items[i].top += dy;
            items[i].bottom += dy;
        }
    }
    if (s->dc && !g_drawing_legend)
        for (int i = 0; i < count; ++i)
            place_label(s, nullptr, items[i].left, items[i].top, 1, items[i].right,
                        items[i].bottom);
    return count;
}

void reserve_legend_rectangles(ChartState* chart) {
    DrawSurface* s = chart->surface;
    if (!s) return;
    place_label(s, nullptr, 0, 0, 0, 0, 0); // a new, empty queue
    if (!(chart->feature_bits & kFeatureLegend)) return;
    LegendItem items[kLegendItemMax];
    layout_legend_strip(chart, items);
}

int legend_item_at(ChartState* chart, int x, int y, int rect[4]) {
    int dummy[4];
    if (!rect) rect = dummy;
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (!(chart->feature_bits & kFeatureLegend) || !chart->surface) return -1;
    LegendItem items[kLegendItemMax];
    const int n = layout_legend_strip(chart, items);
    for (int i = 0; i < n; ++i) {
        const LegendItem& it = items[i];
        if (x < it.left || x > it.right || y < it.top || y > it.bottom) continue;
        int code = it.code, left = it.left, right = it.right;
        if (code == 276) {
            for (int k = 0; k < g_part_count; ++k) {
                const int start = it.left + g_parts[k].x, end = start + g_parts[k].width;
                if (start < x && end > x) {
                    code = g_parts[k].code;
                    left = start;
                    right = end;
                    break;
                }
            }
        }
        rect[0] = left + 1;
        rect[1] = it.top + 1;
        rect[2] = right - 1;
        rect[3] = it.bottom - 1;
        return code;
    }
    return 0;
}

double zoom_box_level(ChartState* chart, const int box[4], int view[4]) {
    const int x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    const double w = chart->width_px, h = chart->height_px;
    const double f =
        std::max(w > 0 ? std::abs(x1 - x0) / w : 0.0, h > 0 ? std::abs(y1 - y0) / h : 0.0);
    if (!(f > 0)) {
        // An empty box keeps the level and the view.
        if (view) view[0] = x0, view[1] = y0, view[2] = x1, view[3] = y1;
        return chart->zoom_level;
    }
    const double scale = chart->projection.scale;
    double level = level_of_scale(chart, scale / (2 * f));
    double e = 2 * f;
    if (chart->whole_zoom_levels) {
        level = std::floor(level + 0.5);
        const double s = std::abs(scale_of_level(chart, level));
        if (s > 0) e = scale / s;
    }
    if (view) {
        const int g = static_cast<int>(w * e / 2), k = static_cast<int>(h * e / 2);
        view[0] = x0 + g;
        view[1] = y0 + k;
        view[2] = x0 - g;
        view[3] = y0 - k;
    }
    return level;
}

void strip_trailing_zeros(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '0')
        text[--n] = 0;
    if (n > 0 && text[n - 1] == '.') text[--n] = 0;
}

int scale_text(ChartState* chart, char* out, double level) {
    constexpr size_t kSize = 96;
    if (level < -0.9) level = chart->zoom_level;
    const char* pattern = safe_format(get_text_string(803), 'd', "Level %d, ");
    long w;
    if (chart->whole_zoom_levels) {
        const int n = std::clamp(static_cast<int>(level + 0.5), 0, kZoomLevelCount - 1);
        w = chart->zoom_widths[n];
        std::snprintf(out, kSize, pattern, n);
    } else {
        // Every "%d" of the pattern becomes "%.2lf" for the fractional level.
        char fractional[128] = "";
        for (const char* p = pattern; *p;) {
            if (p[0] == '%' && p[1] == 'd') {
                append(fractional, sizeof fractional, "%.2lf");
                p += 2;
            } else {
                const char one[2] = {*p++, 0};
                append(fractional, sizeof fractional, one);
            }
        }
        std::snprintf(out, kSize, fractional, level);
        w = static_cast<long>(field_width_of_level(chart, level) * 3600000);
    }
    double value;
    int unit;
    if (w <= 59999) {
        value = w * 0.001;
        unit = 804;
    } else if (w > 3599999) {
        value = w * 2.7777777777777776e-7;
        unit = 806;
    } else {
        value = w * 0.000016666666666666667;
        unit = 805;
    }
    char number[48];
    std::snprintf(number, sizeof number, "%.3lf", value + 0.0004);
    strip_trailing_zeros(number);
    // The language file cuts trailing blanks, so the blank before the width comes from here.
    if (const size_t n = std::strlen(out); n && out[n - 1] != ' ') append(out, kSize, " ");
    append(out, kSize, number);
    append(out, kSize, " ");
    append(out, kSize,
           text_or(unit, unit == 804   ? "arcseconds"
                         : unit == 805 ? "arcminutes"
                                       : "degrees"));
    if (w == 1000 || w == 60000 || w == 3600000) {
        const size_t n = std::strlen(out);
        if (n) out[n - 1] = 0;
    }
    return 0;
}

// The chart time in the second zone with its own format word. out holds 64 bytes.
static void legend_time_text(ChartState* chart, char* out) {
    std::swap(chart->zone_code, chart->second_zone_code);
    const int format = zone_format(chart->second_time_format, chart->zone_code);
    const bool other_calendar = (format & 15) != (chart->time_format & 15);
    if (other_calendar) load_month_names(format & 15);
    format_jd(out, time_to_zone(chart, chart->chart_jd), format);
    if (other_calendar) load_month_names(chart->time_format & 15);
    std::swap(chart->zone_code, chart->second_zone_code);
}

void position_text(ChartState* chart, const double position[2], char lines[7][kPositionLineSize],
                   double level) {
    for (int i = 0; i < 7; ++i)
        lines[i][0] = 0;
    char buf[160];
    // The position at the chart's epoch (or apparent, for the Earth with epoch letter 'A').
    double pos[2];
    if (chart->observer_body == 3 && chart->epoch_letter == 'A') {
        double mean[2];
        apparent_place(chart, pos, mean, position, chart->chart_jd);
    } else {
        precess_position(pos, position, 2000.0, chart_epoch_year(chart));
    }
    if (chart->earth_map) {
        format_coord_pair(buf, position, chart->place_format, 5.817764173314432e-05);
        copy_cut(lines[0], kPositionLineSize, buf);
        std::snprintf(lines[1], kPositionLineSize, "      ");
        if (chart->besselian) {
            // How long the eclipse lasts at the place under the cursor: its central phase,
            // or without one the whole partial phase (the second slot then holds the last
            // contact). The map's longitudes count the other way round from the sites'.
            EclipseCircumstances c{};
            c.longitude = -position[0];
            c.latitude = position[1];
            const int contacts = eclipse_local_circumstances(*chart->besselian, &c);
            const double seconds = (contacts == 4 ? c.contacts[2] - c.contacts[1] : c.contacts[1] - c.contacts[0]) * 86400.0;
            std::snprintf(lines[1], kPositionLineSize, "%5.0lfs", seconds);
        }
    } else {
        format_ra(buf, pos[0] / kDegToRad, chart->position_format, kArcsecToRad);
        copy_cut(lines[0], kPositionLineSize, buf);
        pad_line(lines[0], 13);
        if (chart->epoch_letter == 'D') {
            put_at(lines[0], 12, "(Mean)");
        } else if (chart->epoch_letter == 'A') {
            put_at(lines[0], 12, "(App)");
        } else {
            std::snprintf(buf, sizeof buf, " %c%6.1lf", static_cast<char>(chart->epoch_letter),
                          chart_epoch_year(chart));
            put_at(lines[0], 12, buf);
        }
        // On a planet's disc of more than 10 pixels: the planetographic place instead, and
        // for the Moon its chart of the lunar atlas.
        double plane[2], lonlat[2];
        if (project_point(&chart->projection, plane, position) == 0) {
            const int body = planet_point_at_pixel(chart, clamp_coord(plane[0]), clamp_coord(plane[1]), lonlat, nullptr);
            const BodyState* b = body >= 0 ? body_state(body) : nullptr;
            if (b && b->disc_radius > 10.0) {
                std::snprintf(buf, sizeof buf, "%5.1f\xB0 %+5.1f\xB0 ", positive_fmod(lonlat[0], kTwoPi) / kDegToRad,
                              lonlat[1] / kDegToRad);
                if (body == kMoonBody) {
                    char lunar[32];
                    lunar_atlas_chart(lonlat[0], lonlat[1], lunar);
                    std::strncat(buf, lunar, sizeof buf - std::strlen(buf) - 1);
                }
                copy_cut(lines[0], kPositionLineSize, buf);
            }
        }
        format_angle(buf, pos[1] / kDegToRad, chart->position_format, kArcsecToRad);
        copy_cut(lines[1], kPositionLineSize, buf);
        pad_line(lines[1], 17);
        const char* abbreviation = constellation_abbreviation(constellation_at(position));
        std::snprintf(buf, sizeof buf, "%-3.3s ", abbreviation ? abbreviation : "");
        put_at(lines[1], 17, buf);
        if (!(chart->catalogue_bits & kCatalogueNoHorizonMark)) {
            double horizon[2];
            if (convert_frame(chart, horizon, position, 2) == 0 &&
                horizon_hit_test(chart, horizon) == 1)
                lines[1][17] = '*';
        }
    }
    // Line 2: the scale.
    if (chart->whole_zoom_levels || get_config("LEGEND_LEVELS")[0]) {
        scale_text(chart, buf, level);
    } else {
        format_arc(buf, field_width_of_level(chart, level < -0.9 ? chart->zoom_level : level));
    }
    copy_cut(lines[2], kPositionLineSize, buf);
    pad_line(lines[2], 29);
    // Line 3: the horizon position.
    if (chart->legend_bits & kLegendHorizonPosition) {
        if (chart->geocentric || (chart->site_text[0] && chart->site_text[0] != 'f')) {
            char label[256] = "";
            finish_menu_label(label, sizeof label, site_place_label(chart));
            char* w = label;
            for (const char* r = label; *r; ++r)
                if (*r != '&') *w++ = *r;
            *w = 0;
            copy_cut(lines[3], kPositionLineSize, label);
        } else {
            double h[2];
            convert_frame(chart, h, position, 2);
            // The horizon frame's longitude is minus the azimuth counted from the north
            // through the east. Shown as every azimuth on screen shows it: from the north
            // through the east, or with convention bit 0 from the south (turned by pi).
            double azimuth = -h[0], altitude = h[1];
            if (chart->azimuth_convention & kAzimuthTurned) azimuth += kPi;
            if (chart->azimuth_convention & kAzimuthSigned)
                azimuth = wrap_angle(azimuth);
            else
                azimuth = positive_fmod(azimuth, kTwoPi);
            if (chart->refraction_on && chart->observer_body == 3 &&
                altitude > horizon_altitude(chart) && chart->site_height < 10999)
                altitude +=
                    refraction_correction(chart->site_longitude, chart->site_latitude, altitude,
                                          0.574, chart->site_height, chart->humidity,
                                          chart->temperature + 273.15,
                                          chart->pressure * 1000.0);  // bars to hPa
            // Text 90 takes the altitude and the azimuth, in degrees.
            const char* f = get_text_string(90);
            if (!f || !text_format_matches(f, "%lf %lf")) f = "Alt %.2lf  Az %.2lf";
            std::snprintf(lines[3], kPositionLineSize, f, altitude / kDegToRad, azimuth / kDegToRad);
        }
    }
    // Lines 4 to 6: the frames of conversion types 3, 4 and 5.
    static constexpr struct {
        unsigned bit;
        int type, text;
        const char* fallback;
    } kFrames[] = {{0x1000, 3, 1008, "Ecl %.3lf %+.3lf"},
                   {0x2000, 4, 1009, "Gal %.3lf %+.3lf"},
                   {0x80000, 5, 0, "SGal %.3lf %+.3lf"}};
    for (int k = 0; k < 3; ++k) {
        if (!(chart->legend_bits & kFrames[k].bit)) continue;
        double f[2];
        if (convert_frame(chart, f, position, kFrames[k].type) != 0) continue;
        const char* pattern = kFrames[k].text ? get_text_string(kFrames[k].text) : nullptr;
        if (!pattern || !text_format_matches(pattern, "%lf %lf")) pattern = kFrames[k].fallback;
        std::snprintf(lines[4 + k], kPositionLineSize, pattern, f[0] / kDegToRad, f[1] / kDegToRad);
    }
}

int atlas_chart_516(double ra_hours, double dec_degrees) {
    const double b = positive_fmod(ra_hours, 24);
    if (dec_degrees >= 87) return (b >= 4 && b <= 16) ? 1 : 2;
    if (dec_degrees <= -87) return (b >= 4 && b <= 16) ? 515 : 516;
    static constexpr int kBands[31] = {2,  4,  8,  10, 12, 14, 16, 20, 20, 22, 22,
                                       24, 24, 24, 24, 24, 24, 24, 24, 24, 22, 22,
                                       20, 20, 16, 14, 12, 10, 8,  4,  2};
    const int k = std::clamp(static_cast<int>((93 - dec_degrees) / 6), 0, 30);
    int before = 0;
    for (int i = 0; i < k; ++i)
        before += kBands[i];
    // Three volumes of 516 charts, eight hours of RA each; the charts of a band run from the
    // east edge of the volume to its west edge. An RA on a volume's edge belongs to the
    // volume that starts there, at its west edge.
    const int volume = std::min(2, static_cast<int>(b / 8));
    const double r = b - 8 * volume;
    const int n = kBands[k];
    const int index = std::min(n - 1, static_cast<int>(n * (8 - r) / 8));
    return 516 * volume + index + 1 + before;
}

void atlas_chart_473(double ra_hours, double dec_degrees, int* section, int* chart) {
    const double b = positive_fmod(ra_hours, 24);
    const double d = dec_degrees;
    int s;
    if (std::abs(d) < 18.5) {
        s = 9 - static_cast<int>(-0.8333333333333334 - b / 3);
        if (s == 9) s = 17;
    } else if (std::abs(d) < 52) {
        s = 4 - static_cast<int>(-b / 4);
        if (d < 0) s += 14;
    } else {
        s = 1 - static_cast<int>(-b / 8);
        if (d < 0) s += 23;
    }
    static constexpr int kLimits[17] = {-845, -725, -610, -500, -390, -280, -170, -55, 55,
                                        170,  280,  390,  500,  610,  725,  845,  900};
    static constexpr int kCounts[17] = {2,  12, 20, 24, 30, 36, 45, 45, 45,
                                        45, 45, 36, 30, 24, 20, 12, 2};
    int i = 0;
    while (i < 16 && kLimits[i] < d * 10)
        ++i;
    int base = 472;
    for (int j = 1; j <= i; ++j)
        base -= kCounts[j];
    const int n = kCounts[i];
    double g = b * n / 24;
    if (n >= 20) g += 0.5;
    if (n == 12) g += 0.4166666666666667;
    int c = base + static_cast<int>(g) % n;
    if (c >= 472) c = 945 - c;
    if (section) *section = s;
    if (chart) *chart = c;
}

int atlas_chart_220(double ra_hours, double dec_degrees) {
    const double b = positive_fmod(ra_hours, 24);
    static constexpr int kCounts[17] = {1,  6,  10, 12, 15, 18, 18, 20, 20,
                                        20, 18, 18, 15, 12, 10, 6,  1};
    const int c =
        std::clamp(static_cast<int>(0.5 + (90 - dec_degrees) * 0.08888888888888889), 0, 16);
    int before = 0;
    for (int i = 0; i < c; ++i)
        before += kCounts[i];
    const int n = kCounts[c];
    return static_cast<int>(0.5 + (24 - b) * n / 24) % n + before + 1;
}

int lunar_atlas_chart(double longitude, double latitude, char* out) {
    const double x = std::cos(latitude) * std::cos(longitude);
    const double y = std::cos(latitude) * std::sin(longitude);
    const double z = std::sin(latitude);
    int column = std::clamp(static_cast<int>((y + 1) * 5.5), 0, 10);
    const int row = std::clamp(static_cast<int>(4 - 4 * z), 0, 7);
    std::snprintf(out, 24, "Rukl ");
    int result = -1;
    if (x > 0) {
        if (row == 0 || row == 1 || row == 6 || row == 7) {
            if (column == 0) column = 1;
            if (column == 10) column = 9;
        }
        if (row == 0 || row == 7) {
            if (column == 1) column = 2;
            if (column == 9) column = 8;
        }
        static constexpr int kRowStarts[8] = {-1, 7, 17, 28, 39, 50, 60, 68};
        result = kRowStarts[row] + column;
        std::snprintf(out + 5, 19, "%d", result);
    }
    if (std::abs(x) < 0.13962634011510192) {
        int k = static_cast<int>(4 + std::atan2(z, y) * 1.2732395451404475) % 8;
        if (k < 0) k += 8;
        static const char* const kZones[8] = {"VII", "VI", "V", "IV", "III", "II", "I", "VIII"};
        if (result != -1) append(out, 24, "/");
        append(out, 24, kZones[k]);
        result = 256 + k;
    }
    append(out, 24, "   ");
    if (result == -1) out[0] = 0;
    return result;
}

namespace {

// The hour angle of an engine pair (J2000) at the chart's site as a signed time text.
void hour_angle_text(ChartState* chart, const double position[2], char* out, size_t size) {
    double of_date[2];
    precess_position(of_date, position, 2000.0, 2000.0 + (chart->chart_jd - kJ2000) / 365.25);
    // Local sidereal angle minus the true right ascension (the engine RA is its negative).
    double turns = (sidereal_angle(chart->chart_jd) - chart->site_longitude + of_date[0]) / kTwoPi;
    if (chart->azimuth_convention & kHourAngleNegated) turns = -turns;
    turns -= std::floor(turns + 0.5); // -0.5 .. 0.5 of a turn
    char sign = turns < 0 ? '-' : '+';
    long seconds = std::lround(std::abs(turns) * 86400.0);
    char time[32];
    if (chart->azimuth_convention & kHourAngleAsTime)
        std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(time, sizeof time, "%c%02ld:%02ld:%02ld", sign, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    std::snprintf(out, size, safe_format(get_text_string(1243), 's', "HA %s"), time);
}

// One caption line, with its keywords replaced by their values.
void caption_text(ChartState* chart, const char* line, const double position[2], char* out,
                  size_t size) {
    if (std::strcmp(line, "Delta-T") == 0) {
        std::snprintf(out, size, "Delta-T = %.2lf", delta_t(chart->chart_jd));
    } else if (std::strcmp(line, "MoonE") == 0) {
        std::snprintf(out, size, "%s = %.2lf", text_or(1549, "Moon elongation"),
                      moon_elongation_degrees(chart));
    } else if (std::strcmp(line, "MoonA") == 0) {
        const double e = moon_elongation_degrees(chart);
        std::snprintf(out, size, "%s = %.2lf", text_or(1548, "Lunar day"),
                      std::fmod(e + 360, 360) / 12);
    } else if (std::strcmp(line, "sec(z)") == 0 && !chart->site_text[0] && !chart->geocentric) {
        double h[2];
        out[0] = 0;
        if (convert_frame(chart, h, position, 2) == 0 && h[1] > 0)
            std::snprintf(out, size, "%s=%.4lf", "sec(z)", 1 / std::sin(h[1]));
    } else {
        std::snprintf(out, size, "%s", line);
    }
}

void draw_compass(ChartState* chart, const LegendItem& it) {
    DrawSurface* s = chart->surface;
    const int cx = (it.left + it.right) / 2, cy = (it.top + it.bottom) / 2;
    const int r =
        std::max(2, std::min(it.right - it.left, it.bottom - it.top) / 2 - s->char_height / 2 - 1);
    // North along the chart's north angle (rows count downwards), east 90 degrees to its
    // left as on the sky seen from inside; an inverted chart turns both, a mirrored one east.
    const double a = chart->north_angle;
    double nx = std::sin(a), ny = -std::cos(a);
    double ex = -std::cos(a), ey = -std::sin(a);
    if (chart->flip_bits & kFlipTurned) {
        nx = -nx, ny = -ny, ex = -ex, ey = -ey;
    }
    if (chart->flip_bits & kFlipMirrored) ex = -ex, ey = -ey;
    const int colour = s->contrast;
    set_pen_colour(s, colour);
    const char north[2] = {compass_letter(kCompassNorth), 0},
               east[2] = {compass_letter(kCompassEast), 0};
    const int align = s->align;
    s->align = ALIGN_HCENTRE | ALIGN_VCENTRE;
    const struct {
        double x, y;
        const char* letter;
    } arms[2] = {{nx, ny, north}, {ex, ey, east}};
    for (const auto& arm : arms) {
        surface_moveto(s, cx, cy);
        surface_lineto(s, cx + static_cast<int>(arm.x * r), cy + static_cast<int>(arm.y * r));
        draw_text(s, arm.letter, cx + static_cast<int>(arm.x * (r + s->char_height / 2 + 1)),
                  cy + static_cast<int>(arm.y * (r + s->char_height / 2 + 1)), colour);
    }
    s->align = align;
}

void draw_moon_phase(ChartState* chart, const LegendItem& it) {
    DrawSurface* s = chart->surface;
    double f = lunation_number(chart->chart_jd);
    f -= std::floor(f);
    const double angle = kTwoPi * f;
    const int cx = (it.left + it.right) / 2, cy = (it.top + it.bottom) / 2;
    const int r = std::max(2, std::min(it.right - it.left, it.bottom - it.top) / 2 - 2);
    const int side = angle < kPi ? 1 : -1;
    set_pen_colour(s, s->contrast);
    draw_half_ellipse(s, cx, cy, 0, r, 256 * side);
    draw_half_ellipse(s, cx, cy, 0, r, static_cast<int>(255 * std::cos(angle)) * side);
}

void draw_magnitude_key(ChartState* chart, const LegendItem& it) {
    DrawSurface* s = chart->surface;
    const int ch = s->char_height, cw = s->char_width;
    const int limit = drawn_faint_limit_x10(chart);
    int t = limit - (limit % 10) - 40;
    int y = it.top + 1;
    for (int row = 0; row < 4; ++row, t -= 10) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d", t / 10);
        draw_text(s, label, it.left + 1, y, s->contrast);
        std::snprintf(label, sizeof label, "%2d", t / 10 + 4);
        draw_text(s, label, it.left + 7 * cw, y, s->contrast);
        draw_star_dot(s, it.left + 4 * cw, y + ch / 2, limit - t, 15);
        draw_star_dot(s, it.left + 10 * cw, y + ch / 2, limit - t - 40, 15);
        y += ch + (row == 2 ? ch / 2 : 0);
    }
}

void draw_object_key(ChartState* chart, const LegendItem& it) {
    DrawSurface* s = chart->surface;
    const unsigned bits = object_key_bits(chart);
    int y = it.top;
    for (int i = 0; i < 10; ++i) {
        if (!((bits >> i) & 1)) continue;
        const int line = object_key_line_height(chart, i);
        const int text = object_key_text(i);
        // Keys 0..7 are the deep-sky symbols; the asteroid and satellite marks belong to
        // their own layers.
        if (i < 8) {
            const int symbol = i == 6 ? DSO_GALAXY_CLUSTER : i == 7 ? DSO_DARK_NEBULA : 2 * i - 76;
            draw_deep_sky_symbol(chart, symbol, it.left + 3 * s->char_width / 2,
                                 y + line / 2, chart->symbol_size_px / 2);
        }
        if (const char* label = get_text_string(text))
            draw_text(s, label, it.left + 3 * s->char_width, y, s->contrast);
        y += line;
        if (y > it.bottom) break;
    }
}

} // namespace

namespace {

// What the items of a legend strip draw from: the chart, its surface and the place the strip
// describes (the chart's centre, or the place of the position legend).
struct LegendPlace {
    ChartState* chart;
    DrawSurface* s;
    const double* pos;                     // engine pair (minus RA, dec; radians)
    const char (*lines)[kPositionLineSize]; // the position block's seven lines
    double ra_hours, dec;                  // true RA in hours, dec in degrees
    int ch, cw;                            // character height and width, pixels
    int contrast;
};

// The position legend keeps the items that describe a place (and the sec(z) caption).
int keep_position_items(const ChartState* chart, LegendItem items[], int n) {
    static constexpr int kPositionCodes[] = {38, 8, 62, 274, 308, 287, 307, 41, -1, -2, -7, -8, -10};
    const bool secz = chart->caption_lines[0] && std::strcmp(chart->caption_lines[0], "sec(z)") == 0;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const int c = items[i].code;
        if (std::find(std::begin(kPositionCodes), std::end(kPositionCodes), c) != std::end(kPositionCodes) ||
            (c == -3 && secz))
            items[kept++] = items[i];
    }
    return kept;
}

// The items that show one line of the position block, and the line.
struct PositionLineItem {
    int code;
    int line;
};
constexpr PositionLineItem kPositionLineItems[] = {{41, 2}, {38, 3}, {8, 3}, {307, 4}, {308, 5}, {287, 6}};

// The one-line text of an item that shows a text: the time, the zone, the site, the second
// zone's time, a line of the position block, the atlas charts and the hour angle. False for
// the items that draw something else.
bool legend_item_text(const LegendPlace& p, const LegendItem& it, char* text, size_t size) {
    ChartState* chart = p.chart;
    DrawSurface* s = p.s;
    for (const PositionLineItem& l : kPositionLineItems) {
        if (l.code != it.code) continue;
        std::snprintf(text, size, "%s", p.lines[l.line]);
        return true;
    }
    switch (it.code) {
    case 276: {
        char t[kFormatJdSize];
        date_time_text(chart, t);
        std::snprintf(text, size, "%s", t);
        if ((chart->legend_bits & kLegendZoneName) && (!get_config("TZ_COMBO")[0] || s->output_kind == 1 || s->ps_file)) {
            append(text, size, " ");
            append(text, size, chart->zone_name);
        }
        return true;
    }
    case 277:
        if (s->output_kind == 0 && !s->ps_file && get_config("TZ_COMBO")[0])
            std::snprintf(text, size, "%.9s", chart->zone_name);
        return true;
    case 24:
        if (chart->geocentric || chart->site_latitude >= 1.5739379194484864) {
            std::snprintf(text, size, "%s", text_or(1124, "Geocentric"));
        } else {
            // The place's name where the site has one (as the caption gives it), then where
            // it is: a printed page carries no caption.
            const double site[2] = {-chart->site_longitude, chart->site_latitude};
            char pair[160];
            format_coord_pair(pair, site, chart->place_format, 5.817764173314432e-05);
            const std::string name = site_place_name(chart);
            if (!name.empty())
                std::snprintf(text, size, "%s  %s", name.c_str(), pair);
            else
                std::snprintf(text, size, "%s", pair);
        }
        return true;
    case -9: {
        char t[kFormatJdSize];
        legend_time_text(chart, t);
        std::snprintf(text, size, "%s %.9s", t, chart->second_zone_name);
        return true;
    }
    case -8:
        std::snprintf(text, size, "%s %d ", text_or(1446, "MSA"), atlas_chart_516(p.ra_hours, p.dec));
        return true;
    case -10:
        std::snprintf(text, size, "%s %d ", text_or(1541, "U2"), atlas_chart_220(p.ra_hours, p.dec));
        return true;
    case -1:
    case -2: {
        int section = 0, number = 0;
        atlas_chart_473(p.ra_hours, p.dec, &section, &number);
        const int tn = it.code == -1 ? 868 : 869;
        std::snprintf(text, size, safe_format(get_text_string(tn), 'd', tn == 868 ? "SA2000 %d" : "U2000 %d"),
                      it.code == -1 ? section : number);
        return true;
    }
    case -7:
        hour_angle_text(chart, p.pos, text, size);
        return true;
    default:
        return false;
    }
}

// The items that draw: the position block's first two lines, the captions, the line keys,
// the magnitude and object keys, the compass, the Moon's phase, the scale bar and the frame.
void draw_legend_figure(const LegendPlace& p, const LegendItem& it) {
    ChartState* chart = p.chart;
    DrawSurface* s = p.s;
    const int contrast = p.contrast;
    char text[256];
    switch (it.code) {
    case 274:
        draw_text(s, p.lines[0], it.left + 1, it.top, contrast);
        std::snprintf(text, sizeof text, "%s", p.lines[1]);
        draw_text(s, text, it.left + 1, it.top + p.ch, contrast);
        break;
    case -3: {
        int y = it.top;
        for (int k = 0; k < kCaptionLineCount && chart->caption_lines[k]; ++k, y += p.ch) {
            caption_text(chart, chart->caption_lines[k], p.pos, text, sizeof text);
            draw_text(s, text, it.left + 1, y, contrast);
        }
        break;
    }
    case -4:
    case -5:
    case -6: {
        const int index = it.code == -4 ? 5 : it.code == -5 ? 4 : 13;
        const int colour = index < 10 ? chart->colour_words[index] : chart->colour_words_more[index - 10];
        set_pen_colour(s, colour);
        const int row = (it.top + it.bottom) / 2;
        surface_moveto(s, it.left + 2, row);
        surface_lineto(s, it.left + 5 * p.cw / 2, row);
        set_pen_colour(s, contrast);
        if (const char* label = get_text_string(874 - it.code)) draw_text(s, label, it.left + 3 * p.cw, it.top, contrast);
        break;
    }
    case 35:
        draw_magnitude_key(chart, it);
        break;
    case 4:
        draw_object_key(chart, it);
        break;
    case 279:
        draw_compass(chart, it);
        break;
    case 31:
        draw_moon_phase(chart, it);
        break;
    case -11: {
        const int w = 2 * (it.bottom - it.top) / 5;
        for (int j = 0; j < 24 && w > 0; ++j)
            fill_rect(s, it.left + j * w, it.top, it.left + j * w + 3 * w / 4, it.bottom, contrast);
        break;
    }
    case 64:
        set_pen_colour(s, contrast);
        draw_rect_palette(s, -1, it.left, it.top, it.right, it.bottom);
        break;
    default:
        break;
    }
}

} // namespace

int draw_legend(ChartState* chart, const double position[2], double level) {
    DrawSurface* s = chart->surface;
    if (!s) return 0;
    if (level < 0) level = chart->zoom_level;
    LegendItem items[kLegendItemMax];
    g_drawing_legend = true; // laid out without reserving anything
    int n = layout_legend_strip(chart, items);
    g_drawing_legend = false;
    if (position) n = keep_position_items(chart, items, n);
    const double centre[2] = {chart->projection.centre_ra, chart->projection.centre_dec};
    const double* pos = position ? position : centre;
    char lines[7][kPositionLineSize];
    position_text(chart, pos, lines, level);

    const int align = s->align;
    s->align = ALIGN_LEFT | ALIGN_TOP;
    const LegendPlace place{chart, s, pos, lines, 24 - pos[0] * kRadToHour, pos[1] / kDegToRad,
                            s->char_height, s->char_width, s->contrast};
    for (int i = 0; i < n; ++i) {
        const LegendItem& it = items[i];
        // The position block's second line lies in the row of the item after it (code 62,
        // which holds no text): the block clears both rows, and that item leaves them alone.
        if (it.code == 274)
            fill_rect(s, it.left, it.top, it.right, it.bottom + (it.bottom - it.top), s->background);
        else if (it.code != 64 && it.code != 62)
            fill_rect(s, it.left, it.top, it.right, it.bottom, s->background);
        char text[256] = "";
        if (legend_item_text(place, it, text, sizeof text)) {
            if (text[0]) draw_text(s, text, it.left + 1, it.top, place.contrast);
        } else {
            draw_legend_figure(place, it);
        }
    }
    s->align = align;
    return 0;
}
