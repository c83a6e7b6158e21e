// The chart-settings writer: every line of the table of lines in its order and layout (the
// key words pad the values to column 12). The text is built in memory and goes to the file
// through a scratch file that is flushed, checked and renamed over the old one, so that an
// interrupted or failed write never leaves a half-written chart behind.
//
// Conventions: angles in the chart are radians and are written in degrees (site longitude
// stays negated, west positive); colour words go out as their 32-bit value in hex.
#include "drive/chart_settings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/draw/draw_surface.h"
#include "drive/chart_settings_lines.h"
#include "drive/data_roots_line.h"
#include "drive/engine_startup.h"
#include "engine/core/texts.h"
#include "engine/core/time_zone.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"

namespace {

constexpr size_t kValueColumn = 12;
// The build stamp of line 998: the one readers of these files know the format by.
constexpr const char* kBuildDate = "Aug 29 2012";

struct Text {
    std::string s;
    void put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        put_list(format, args);
        va_end(args);
    }
    // A value in the form a table field gives.
    template <typename T>
    void put_value(const char* format, T value) {
        char buffer[1024];
        int n = std::snprintf(buffer, sizeof buffer, format, value);
        if (n > 0) s.append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
    }
    // The long runs of plain numbers ("%d " and "%x "), without a format to parse each time.
    void number(long long v, int base, const char* before, const char* after) {
        char buffer[24];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, v, base);
        s += before;
        s.append(buffer, size_t(r.ptr - buffer));
        s += after;
    }

  private:
    void put_list(const char* format, va_list args) {
        char buffer[1024];
        int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        if (n > 0) s.append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
    }
};

unsigned hex(int v) {
    return static_cast<unsigned>(v);
}

// A text field as one bounded C string (fields are fixed arrays that may lack a terminator).
std::string field_text(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// The epoch letter is one character of the line; a letter never set is written as a blank
// (the reader takes a blank back as "none") so that no NUL byte reaches the file.
char epoch_char(int letter) {
    return letter > ' ' && letter < 127 ? char(letter) : ' ';
}

} // namespace

struct SettingsWriter {
    Text t;
    SettingsTarget at;
    const char* chart_name;
    int circles; // field circles written (lines 26 and 88)
};

namespace {

// The line number, then the key from column 3 (4 for three-digit numbers), padded to the
// value column.
void put_key(Text& t, int number, const char* key) {
    t.put("%-2d %s", number, key);
    while (t.s.size() - (t.s.rfind('\n') + 1) < kValueColumn)
        t.s += ' ';
}

// Value `i` of a field; integers by their 32-bit word, masked (colour words written
// without their pen bits), signed for "%d" and unsigned for the hex and "%u" forms.
void put_value(SettingsWriter& w, const SettingsField& f, int i, uint32_t mask) {
    void* at = f.at(w.at);
    switch (f.kind) {
    case F_DOUBLE:
        w.t.put_value(f.format, static_cast<double*>(at)[i]);
        break;
    case F_DEGREES:
        w.t.put_value(f.format, static_cast<double*>(at)[i] * kRadToDeg);
        break;
    case F_INT16:
        w.t.put_value(f.format, int(static_cast<int16_t*>(at)[i]));
        break;
    case F_TEXT:
        w.t.put_value(f.format, field_text(static_cast<char*>(at), size_t(f.hi)).c_str());
        break;
    default: {
        const uint32_t bits = static_cast<uint32_t*>(at)[i] & mask;
        const char conversion = f.format[std::strlen(f.format) - 1];
        if (conversion == 'd')
            w.t.put_value(f.format, static_cast<int32_t>(bits));
        else
            w.t.put_value(f.format, bits);
    }
    }
}

// The values of the line's fields in its layout (at most `most` of them).
void put_values(SettingsWriter& w, const SettingsLine& line, uint32_t mask = 0xFFFFFFFFu,
                int most = INT_MAX) {
    int written = 0;
    for (const SettingsField& f : line.fields) {
        if (f.kind == F_NONE) break;
        const int values = f.kind == F_TEXT ? 1 : f.count;
        for (int i = 0; i < values && written < most; ++i, ++written) {
            if (line.layout == kBlankBefore || (line.layout == kBlankBetween && written > 0))
                w.t.s += ' ';
            put_value(w, f, i, mask);
            if (line.layout == kBlankAfter) w.t.s += ' ';
        }
    }
}

void put_line(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    put_values(w, line);
    w.t.s += '\n';
}

// The bytes a field's values take in the chart (the writer reads no others for it).
size_t field_bytes(const SettingsField& f) {
    switch (f.kind) {
    case F_DOUBLE:
    case F_DEGREES: return sizeof(double) * static_cast<size_t>(f.count);
    case F_INT16: return sizeof(int16_t) * static_cast<size_t>(f.count);
    case F_TEXT: return static_cast<size_t>(f.hi);
    default: return sizeof(uint32_t) * static_cast<size_t>(f.count);
    }
}

// A table line written last from the values in `key`: a line whose fields hold the same
// bytes again is the same text (every redraw's back-history file repeats most of them).
struct KeptLine {
    std::string key;
    std::string text;
};
thread_local std::vector<KeptLine> kept_lines;
bool g_line_reuse = true;

// The line as put_line writes it, from the kept text when its fields are as they were.
void put_kept_line(SettingsWriter& w, const SettingsLine& line, KeptLine& kept) {
    std::string key;
    for (const SettingsField& f : line.fields) {
        if (f.kind == F_NONE) break;
        key.append(static_cast<const char*>(f.at(w.at)), field_bytes(f));
    }
    if (g_line_reuse && !kept.text.empty() && key == kept.key) {
        w.t.s += kept.text;
        return;
    }
    const size_t start = w.t.s.size();
    put_line(w, line);
    kept.key = std::move(key);
    kept.text.assign(w.t.s, start, std::string::npos);
}

} // namespace

// ---- lines with their own writer -------------------------------------------------------------

void write_name(SettingsWriter& w, const SettingsLine& line) {
    if (!w.chart_name) return;
    put_key(w.t, line.number, line.key);
    w.t.put("%s\n", w.chart_name);
}

void write_created(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    w.t.put("%lf %d [%s]\n", clock_jd(), kChartSettingsVersion, kBuildDate);
}

void write_chart_epoch(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    w.t.put("%c%lf\n", epoch_char(w.at.chart->epoch_letter), w.at.chart->epoch);
}

void write_language(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    w.t.put("%c %d\n", language_letter(), engine_state.language_number);
}

// The installed tree goes out as "*", found again at the next start wherever it then is.
void write_data_roots(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    w.t.put("%s\n", stored_data_roots(data_roots()).c_str());
}

// An empty printer name (or one that starts with a blank, a control or a high byte) goes out
// as "!", so that the words after it keep their places.
void write_printer(SettingsWriter& w, const SettingsLine& line) {
    const ChartState* c = w.at.chart;
    std::string printer = field_text(c->printer_name, sizeof c->printer_name);
    if (printer.empty() || static_cast<signed char>(printer[0]) <= 32) printer = "!";
    put_key(w.t, line.number, line.key);
    w.t.put("%d %d %s %s %d %d\n", c->printer_setting, c->printer_unread, printer.c_str(),
            field_text(c->printer_port, sizeof c->printer_port).c_str(), c->printer_unread_next,
            c->ghostscript_device);
}

void write_grids(SettingsWriter& w, const SettingsLine& line) {
    for (int i = 0; i < kGridCount; ++i) {
        const GridSpec& g = w.at.chart->grids[i];
        put_key(w.t, line.number, line.key);
        w.t.put("%d  %d %d %d %c%lf %lf %lf %06x %.2lf\n", i, g.auto_step, g.kind, g.system,
                epoch_char(g.epoch_code), g.epoch, g.ra_step, g.dec_step, hex(g.colour),
                g.pixel_spacing);
    }
}

void write_field_circles(SettingsWriter& w, const SettingsLine& line) {
    if (w.circles <= 0) return;
    put_key(w.t, line.number, line.key);
    put_values(w, line, 0xFFFFFFFFu, w.circles);
    w.t.s += '\n';
}

void write_colour_words(SettingsWriter& w, const SettingsLine& line) {
    const ChartState* c = w.at.chart;
    for (int which = 1; which <= 2; ++which) {
        put_key(w.t, line.number, which == 1 ? "colors1" : "colors2");
        for (int word : which == 1 ? c->colour_words : c->colour_words_more)
            w.t.put("%06x ", hex(word));
        w.t.s += '\n';
    }
}

void write_captions(SettingsWriter& w, const SettingsLine& line) {
    for (const char* caption : w.at.chart->caption_lines) {
        if (!caption) continue;
        put_key(w.t, line.number, line.key);
        w.t.put("%s\n", caption);
    }
}

// The fourth value is the engine-wide asteroid number limit.
void write_asteroid_limits(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    put_values(w, line);
    w.t.put(" %ld\n", w.at.engine->asteroid_number_limit);
}

// Bits and faint limit of each class, pair after pair.
void write_class_bits(SettingsWriter& w, const SettingsLine& line) {
    const ChartState* c = w.at.chart;
    put_key(w.t, line.number, line.key);
    for (int i = 0; i < kClassCount; ++i) {
        w.t.number(c->class_bits[i], 10, "", " ");
        w.t.number(c->class_faint_limits[i], 10, "", " ");
    }
    w.t.s += '\n';
}

void write_class_colours(SettingsWriter& w, const SettingsLine& line) {
    const ChartState* c = w.at.chart;
    for (int which = 1; which <= 2; ++which) {
        put_key(w.t, line.number, which == 1 ? "datacol1" : "datacol2");
        for (int word : which == 1 ? c->class_colours : c->class_colours_alternate)
            w.t.put(" %06x", hex(word));
        w.t.s += '\n';
    }
}

void write_tle_name(SettingsWriter& w, const SettingsLine& line) {
    const char* name = w.at.chart->tle_file_name;
    if (!name || !name[0]) return;
    put_key(w.t, line.number, line.key);
    w.t.put("%s\n", name);
}

// The fourth value is the stored setting's bit 1 as it stands (0 or 2).
void write_ephemeris_line(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    put_values(w, line);
    w.t.put(" %d\n", w.at.surface->stored_setting & 2);
}

const double* eclipse_elements(const ChartState* c) {
    return reinterpret_cast<const double*>(c->besselian);
}

// Eight rows of four cubic coefficients in 13-character columns, then t0 and the eclipse
// value; only on a chart that holds elements.
void write_eclipse_elements(SettingsWriter& w, const SettingsLine& line) {
    const double* eclipse = eclipse_elements(w.at.chart);
    if (!eclipse) return;
    for (int row = 0; row < 8; ++row) {
        put_key(w.t, line.number, line.key);
        w.t.put("%d  ", row);
        for (int j = 0; j < 4; ++j)
            w.t.put("%13.8lf", eclipse[row * 4 + j]);
        w.t.s += '\n';
    }
    put_key(w.t, line.number, line.key);
    w.t.put("8  %lf   %d\n", eclipse[32], w.at.chart->eclipse_options);
}

void write_body_styles(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    for (uint8_t style : w.at.engine->body_styles)
        w.t.number(style, 16, "", " ");
    w.t.s += '\n';
}

void write_eclipse_objects(SettingsWriter& w, const SettingsLine& line) {
    const ChartState* c = w.at.chart;
    if (!eclipse_elements(c)) return;
    for (int i = 0; i < 2; ++i) {
        put_key(w.t, line.number, line.key);
        w.t.put("%d %d %d %lf %lf\n", i, c->selection_kind[i], c->selection_number[i],
                c->selection_position[i][0], c->selection_position[i][1]);
    }
}

void write_circle_colours(SettingsWriter& w, const SettingsLine& line) {
    if (w.circles <= 0) return;
    put_key(w.t, line.number, line.key);
    for (int i = 0; i < w.circles; ++i)
        w.t.put(" %07x", hex(w.at.chart->field_circle_colours[i]));
    w.t.s += '\n';
}

void write_help_colours(SettingsWriter& w, const SettingsLine& line) {
    put_key(w.t, line.number, line.key);
    put_values(w, line, 0xFFFFFFu);
    w.t.s += '\n';
}

// The last line, without a line end; only when the position has a name.
void write_stored_position(SettingsWriter& w, const SettingsLine& line) {
    const ChartState* c = w.at.chart;
    std::string place = field_text(c->stored_position_name, sizeof c->stored_position_name);
    if (place.empty()) return;
    put_key(w.t, line.number, line.key);
    w.t.put("%10.8lf %10.8lf %s", c->stored_position[0] * kRadToDeg,
            c->stored_position[1] * kRadToDeg, place.c_str());
}

// ---- the file -----------------------------------------------------------------------------------

std::string chart_settings_file_name(const char* file_name) {
    std::string name = file_name ? file_name : "";
    size_t part = name.find_last_of("\\/");
    size_t start = part == std::string::npos ? 0 : part + 1;
    if (name.find('.', start) == std::string::npos) name += ".mar";
    return name;
}

std::string back_history_file_name(int n) {
    return "cache\\prev" + std::to_string(n) + ".mar";
}

std::string format_chart_settings(ChartState* c, const char* chart_name) {
    DrawSurface empty{};
    SettingsWriter w{{}, {c, c->surface ? c->surface : &empty, &settings_engine_values()},
                     chart_name, std::min(c->field_circle_count, kFieldCircleCount)};
    kept_lines.resize(static_cast<size_t>(settings_lines_end() - settings_lines_begin()));
    w.t.s.reserve(4096);
    for (const SettingsLine* line = settings_lines_begin(); line != settings_lines_end(); ++line)
        if (line->write)
            line->write(w, *line);
        else
            put_kept_line(w, *line, kept_lines[static_cast<size_t>(line - settings_lines_begin())]);
    return w.t.s;
}

void set_settings_line_reuse(bool on) { g_line_reuse = on; }

int write_chart_settings(ChartState* chart, const char* file_name, const char* chart_name) {
    if (!chart || !file_name || !*file_name) return 1;
    const std::string name = chart_settings_file_name(file_name);
    const std::string text = format_chart_settings(chart, chart_name);
    // Through a scratch file beside the file (or beside the file a link names), with the
    // old file's permissions.
    FileRewrite rewrite;
    FILE* f = begin_rewrite(rewrite, name.c_str(), true);
    if (!f) return 1;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        abandon_rewrite(rewrite);
        debug_log("Could not write %s", name.c_str());
        return 1;
    }
    if (finish_rewrite(rewrite) != 0) return 1;
    return 0;
}
