// The chart-settings reader. A first pass takes what the palette depends on (display mode,
// tint) and the file's version, and makes sure the file holds settings at all; the palette
// is built; a second pass acts on every line by its number, converting the values of older
// versions as it goes. Values are read field by field in the writer's order: the first
// value that does not parse, or lies outside what its field can hold, ends the line, and the
// fields after it keep what they had. Lines that begin with 'a' carry link commands;
// those that would run a program, delete a file, open a document or start a download are
// not run from a file, since a settings file may come from anywhere.
//
// Conventions: angles in the file are degrees and become radians (site longitude stays
// negated, west positive); colour words are hex with red in the low byte, or, in the
// oldest forms, palette indexes.
#include "engine/drive/chart_settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "engine/commands/actions.h"
#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/draw/draw_surface.h"
#include "engine/drive/engine_startup.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"

// The link interpreter (help links) acts on the chart at once.
int run_help_link(ChartState* chart, const char* commands);

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int kValueColumn = 12;
constexpr int kBodyCountInFile = 173;

// The next file read after engine start-up takes the engine-wide values of line 59.
bool first_read_since_startup = true;

// ---- lines ----------------------------------------------------------------------------------

// Reads one line, trailing blanks and line ends cut, at most kSettingsLineMax characters
// kept (the rest of a longer line is skipped). False at the end of the file. Bytes after a
// NUL in the line are dropped with it.
bool read_settings_line(FILE* f, char* buffer) {
    if (!std::fgets(buffer, kSettingsLineMax + 2, f)) return false;
    size_t n = std::strlen(buffer);
    bool whole = n > 0 && buffer[n - 1] == '\n';
    if (!whole && n >= size_t(kSettingsLineMax + 1)) {
        int ch;
        while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
        }
    }
    if (n > size_t(kSettingsLineMax)) n = kSettingsLineMax;
    buffer[n] = 0;
    while (n > 0 && static_cast<unsigned char>(buffer[n - 1]) <= ' ')
        buffer[--n] = 0;
    return true;
}

// The leading line number, -1 for a line that does not begin with a digit.
int line_number(const char* line) {
    if (!std::isdigit(static_cast<unsigned char>(line[0]))) return -1;
    errno = 0;
    long n = std::strtol(line, nullptr, 10);
    if (errno || n > INT_MAX) return -1;
    return int(n);
}

const char* column(const char* line, size_t length, int col) {
    return length > size_t(col) ? line + col : "";
}

// Copies text into a fixed field, cut to fit and always terminated.
void copy_bounded(char* field, size_t size, const char* text, size_t length) {
    if (length > size - 1) length = size - 1;
    std::memcpy(field, text, length);
    field[length] = 0;
}

// ---- values -----------------------------------------------------------------------------------

enum FieldKind { F_INT, F_UNSIGNED, F_HEX, F_HEX_INT, F_DOUBLE, F_DEGREES, F_INT16 };

// One value of a line and where it goes. Integers must lie in [lo, hi].
struct Field {
    FieldKind kind;
    void* target;
    long long lo = INT_MIN;
    long long hi = INT_MAX;
    double dlo = -1e300, dhi = 1e300; // the range of a double field
};

Field I(int& v, long long lo = INT_MIN, long long hi = INT_MAX) {
    return {F_INT, &v, lo, hi};
}
// A decimal value into a bit word or count ("%u", "%lu"): negative values wrap as they
// always have.
Field U(unsigned& v) {
    return {F_UNSIGNED, &v, INT_MIN, UINT_MAX};
}
Field UI(int& v) {
    return {F_UNSIGNED, &v, INT_MIN, UINT_MAX};
}
Field X(unsigned& v) {
    return {F_HEX, &v};
}
Field XI(int& v) {
    return {F_HEX_INT, &v};
}
Field D(double& v) {
    return {F_DOUBLE, &v};
}
// A double that must lie in lo..hi.
Field D(double& v, double lo, double hi) {
    return {F_DOUBLE, &v, INT_MIN, INT_MAX, lo, hi};
}
// Degrees in the file, radians in the chart.
Field R(double& v) {
    return {F_DEGREES, &v};
}
Field S(int16_t& v) {
    return {F_INT16, &v, INT16_MIN, INT16_MAX};
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Parses one value at p into the field; the end of the value, or null when it does not
// parse or does not fit.
const char* parse_field(const char* p, const Field& f) {
    p = skip_blanks(p);
    if (!*p) return nullptr;
    char* end = nullptr;
    errno = 0;
    switch (f.kind) {
    case F_DOUBLE:
    case F_DEGREES: {
        double v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v) || std::fabs(v) > 1e300 || v < f.dlo || v > f.dhi)
            return nullptr;
        *static_cast<double*>(f.target) = f.kind == F_DEGREES ? v * kRadiansPerDegree : v;
        return end;
    }
    case F_HEX:
    case F_HEX_INT: {
        if (*p == '-' || *p == '+') return nullptr;
        unsigned long long v = std::strtoull(p, &end, 16);
        if (end == p || errno || v > 0xFFFFFFFFull) return nullptr;
        *static_cast<uint32_t*>(f.target) = uint32_t(v);
        return end;
    }
    default: {
        long long v = std::strtoll(p, &end, 10);
        if (end == p || errno || v < f.lo || v > f.hi) return nullptr;
        if (f.kind == F_INT16)
            *static_cast<int16_t*>(f.target) = int16_t(v);
        else if (f.kind == F_UNSIGNED)
            *static_cast<uint32_t*>(f.target) = uint32_t(v);
        else
            *static_cast<int*>(f.target) = int(v);
        return end;
    }
    }
}

// What one line did, for the report.
struct LineResult {
    bool partial = false;
};

// Reads the fields in order from text; stops at the first value that does not parse. The
// number of fields filled; *rest is where reading stopped.
int read_fields(const char* text, std::initializer_list<Field> fields, LineResult& result,
                const char** rest = nullptr) {
    int filled = 0;
    const char* p = text;
    for (const Field& f : fields) {
        const char* next = parse_field(p, f);
        if (!next) break;
        p = next;
        ++filled;
    }
    if (filled < int(fields.size())) result.partial = true;
    if (rest) *rest = p;
    return filled;
}

// Same, for a field whose count is not fixed: at most `count` values of one kind; *rest is
// where reading stopped.
template <typename T>
int read_array(const char* text, T* out, int count, Field (*make)(T&), LineResult& result,
               bool all_needed = true, const char** rest = nullptr) {
    const char* p = text;
    int filled = 0;
    for (; filled < count; ++filled) {
        T value = out[filled];
        const char* next = parse_field(p, make(value));
        if (!next) break;
        out[filled] = value;
        p = next;
    }
    if (all_needed && filled < count) result.partial = true;
    if (rest) *rest = p;
    return filled;
}

Field make_int(int& v) {
    return I(v);
}
Field make_hex(int& v) {
    return XI(v);
}
Field make_double(double& v) {
    return D(v);
}
Field make_int16(int16_t& v) {
    return S(v);
}

// Colour words one after the other. The writer puts them at fixed columns (7 or 8 apart),
// but a word with pen style or width bits is wider than its column, so they are read as
// blank-separated values; for words that fit, that is the same thing.
bool read_words(const char* text, int* words, int count, bool mask_rgb, LineResult& res) {
    int filled = read_array(text, words, count, make_hex, res);
    if (mask_rgb)
        for (int i = 0; i < filled; ++i)
            words[i] &= 0xFFFFFF;
    return filled == count;
}

// Colour word of palette entry index, or false for an index outside the palette.
bool palette_word(const char* text, int* out, const char** rest) {
    int index = 0;
    const char* next = parse_field(text, I(index, 0, kPaletteSize - 1));
    if (!next) return false;
    *out = palette_entries()[index];
    *rest = next;
    return true;
}

// The epoch letter at p, when it is a letter, then the epoch: "J2000.0"; without a letter
// (written as a blank) the letter is 0.
const char* read_epoch(const char* p, int* letter, double* epoch) {
    p = skip_blanks(p);
    int l = 0;
    if (std::isalpha(static_cast<unsigned char>(*p))) l = *p++;
    double e = *epoch;
    const char* next = parse_field(p, D(e));
    if (!next) return nullptr;
    *letter = l;
    *epoch = e;
    return next;
}

// The next blank-separated word of p into out (bounded); the end of the word, null when none.
const char* read_word(const char* p, char* out, size_t size) {
    p = skip_blanks(p);
    if (!*p) return nullptr;
    const char* end = p;
    while (*end && *end != ' ' && *end != '\t')
        ++end;
    copy_bounded(out, size, p, size_t(end - p));
    return end;
}

bool is_whole_integer(const char* word) {
    if (*word == '-' || *word == '+') ++word;
    if (!*word) return false;
    for (; *word; ++word)
        if (!std::isdigit(static_cast<unsigned char>(*word))) return false;
    return true;
}

// ---- link commands ----------------------------------------------------------------------------

// Hands the link commands of an 'a' line to the link interpreter, without those that run a
// program ('r'), delete a file ('u'), open a document ('x') or start a download ('d'), and
// without actions that do any of that: a settings file may come from anywhere and must not
// reach outside the chart.
int run_file_link_commands(ChartState* chart, const char* commands, const char* file_name) {
    std::string allowed;
    int refused = 0;
    const char* p = commands;
    while (*p) {
        const char* end = std::strchr(p, ';');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n > 0) {
            // An action command ("a" and its number) that starts a program, writes or deletes
            // a file is refused as well.
            const bool outside_action = p[0] == 'a' && action_leaves_chart(std::atoi(p + 1));
            if (std::strchr("ruxd", p[0]) || outside_action) {
                ++refused;
                debug_log("Refused link command '%.*s' from %s", int(n), p, file_name);
            } else {
                if (!allowed.empty()) allowed += ';';
                allowed.append(p, n);
            }
        }
        if (!end) break;
        p = end + 1;
    }
    if (!allowed.empty()) run_help_link(chart, allowed.c_str());
    return refused;
}

// ---- the reader --------------------------------------------------------------------------------

struct Reader {
    ChartState* c;
    DrawSurface* s;
    int version;
    bool engine_values; // line 59 takes its engine-wide values
    const char* file_name;
    ChartSettingsReport* report;
};

double* eclipse_elements(ChartState* c) {
    return reinterpret_cast<double*>(c->besselian);
}

void read_grid_line(Reader& r, const char* line, size_t length, const char* v, LineResult& res) {
    ChartState* c = r.c;
    int index = -1;
    const char* p = parse_field(v, I(index));
    if (!p || index < 0 || index >= kGridCount) {
        if (!p) res.partial = true;
        return; // grids past the eighth are ignored
    }
    GridSpec g = c->grids[index];
    const char* rest = nullptr;
    if (read_fields(p, {I(g.auto_step), I(g.kind, 0, 5), I(g.system, 0, 4)}, res, &rest) == 3) {
        p = read_epoch(rest, &g.epoch_code, &g.epoch);
        if (!p) res.partial = true;
        // Steps in 1e-5 degree, at most five turns (the widest automatic step).
        if (p && read_fields(p, {D(g.ra_step, 0.0, kMostGridStep), D(g.dec_step, 0.0, kMostGridStep)},
                             res, &rest) == 2) {
            // The older key "marking" gives the colour as a palette index.
            bool palette_form = length > 3 && line[3] == 'm';
            p = nullptr;
            if (palette_form) {
                if (!palette_word(rest, &g.colour, &p)) p = nullptr;
            } else {
                p = parse_field(rest, XI(g.colour));
            }
            if (!p || !parse_field(p, D(g.pixel_spacing))) res.partial = true;
        }
    }
    c->grids[index] = g;
}

void read_colour_words(Reader& r, const char* line, size_t length, const char* v, LineResult& res) {
    ChartState* c = r.c;
    char which = length > 9 ? line[9] : ' ';
    if (which == '1' || which == '2') {
        int* words = which == '1' ? c->colours_1 : c->colours_2;
        read_array(v, words, 10, make_hex, res);
    } else if (which == ' ') {
        // The older form: 20 palette indexes filling both arrays.
        const char* p = v;
        for (int i = 0; i < 20; ++i) {
            int* word = i < 10 ? &c->colours_1[i] : &c->colours_2[i - 10];
            if (!palette_word(p, word, &p)) {
                res.partial = true;
                break;
            }
        }
    } else {
        res.partial = true;
    }
    for (int i = 0; i < c->field_circle_count && i < kFieldCircleCount; ++i)
        c->field_circle_colours[i] = c->colours_2[2];
}

void read_class_colours(Reader& r, const char* line, size_t length, LineResult& res) {
    ChartState* c = r.c;
    char which = length > 10 ? line[10] : ' ';
    if (which == '1' || which == '2') {
        int* words = which == '1' ? c->class_colours_1 : c->class_colours_2;
        read_words(column(line, length, kValueColumn), words, kClassCount, true, res);
    } else if (which == 's') {
        // The older form: 15 pairs of palette indexes.
        const char* p = column(line, length, kValueColumn);
        for (int i = 0; i < kClassCount; ++i) {
            if (!palette_word(p, &c->class_colours_1[i], &p) ||
                !palette_word(p, &c->class_colours_2[i], &p)) {
                res.partial = true;
                break;
            }
            c->class_colours_1[i] &= 0xFFFFFF;
            c->class_colours_2[i] &= 0xFFFFFF;
        }
    } else {
        res.partial = true;
    }
}

void read_eclipse_line(Reader& r, const char* line, size_t length, const char* v, LineResult& res) {
    ChartState* c = r.c;
    if (!c->earth_map) return; // the elements belong to Earth maps only
    int row = -1;
    if (!parse_field(v, I(row, 0, 8))) {
        res.partial = true;
        return;
    }
    if (!c->besselian)
        c->besselian =
            static_cast<BesselianElements*>(MUST_CALLOC(kEclipseElementDoubles * sizeof(double)));
    double* e = eclipse_elements(c);
    if (row == 8) {
        // The reference time is read whole: a 13-character column would cut its last digit.
        double t0 = e[32];
        if (!parse_field(column(line, length, 15), D(t0))) {
            res.partial = true;
            return;
        }
        e[32] = t0;
        c->chart_jd = t0;
        if (length > 31) parse_field(line + 31, I(c->eclipse_value));
        return;
    }
    for (int j = 0; j < 4; ++j) {
        size_t col = 15 + 13 * size_t(j);
        if (col >= length) {
            res.partial = true;
            break;
        }
        char cell[14];
        copy_bounded(cell, sizeof cell, line + col, std::min<size_t>(13, length - col));
        if (!parse_field(cell, D(e[row * 4 + j]))) {
            res.partial = true;
            break;
        }
    }
}

void read_printer_line(Reader& r, const char* v, LineResult& res) {
    ChartState* c = r.c;
    const char* rest = nullptr;
    if (read_fields(v, {I(c->printer_1), I(c->printer_2)}, res, &rest) < 2) return;
    // Name, port, then two numbers. An empty port leaves only the name before the numbers.
    char words[4][32] = {};
    int count = 0;
    const char* p = rest;
    while (count < 4 && (p = read_word(p, words[count], sizeof words[count])))
        ++count;
    if (count == 0) {
        res.partial = true;
        return;
    }
    bool port_given = count == 4 || (count >= 2 && !is_whole_integer(words[1]));
    copy_bounded(c->printer_name, sizeof c->printer_name, words[0], std::strlen(words[0]));
    if (std::strcmp(c->printer_name, "!") == 0) c->printer_name[0] = 0;
    int next = 1;
    if (port_given) {
        copy_bounded(c->printer_port, sizeof c->printer_port, words[1], std::strlen(words[1]));
        next = 2;
    } else {
        c->printer_port[0] = 0;
    }
    int* tail[2] = {&c->printer_5, &c->printer_6};
    for (int i = 0; i < 2; ++i, ++next) {
        if (next >= count || !parse_field(words[next], I(*tail[i]))) {
            res.partial = true;
            break;
        }
    }
}

void read_second_zone(Reader& r, const char* v, LineResult& res) {
    ChartState* c = r.c;
    const char* p = parse_field(v, D(c->second_zone_code));
    if (!p) {
        res.partial = true;
        return;
    }
    char name[32] = {};
    const char* after = read_word(p, name, sizeof name);
    if (!after) {
        res.partial = true;
        return;
    }
    char body[32] = {};
    if (!read_word(after, body, sizeof body) && is_whole_integer(name)) {
        // Written with an empty zone name: the only word is the body number.
        c->second_zone_name[0] = 0;
        parse_field(name, I(c->stored_position_body, 0, kBodyCountInFile - 1));
        return;
    }
    copy_bounded(c->second_zone_name, sizeof c->second_zone_name, name, std::strlen(name));
    if (!parse_field(after, I(c->stored_position_body, 0, kBodyCountInFile - 1)))
        res.partial = true;
}

void read_zone_name(Reader& r, const char* line, size_t length, LineResult& res) {
    ChartState* c = r.c;
    if (r.version > 701) {
        const char* text = length > 11 ? column(line, length, kValueColumn) : "";
        copy_bounded(c->zone_name, sizeof c->zone_name, text, std::strlen(text));
        return;
    }
    // Older files name the zone by its entry in the text table.
    int n = 0;
    if (!parse_field(column(line, length, kValueColumn), I(n, -1000000, 1000000))) {
        res.partial = true;
        return;
    }
    const char* text = n < 0 ? nullptr : get_text_string(n + 156);
    if (!text || std::strlen(text) < 4) {
        c->zone_name[0] = 0;
        return;
    }
    copy_bounded(c->zone_name, sizeof c->zone_name, text + 4, std::strlen(text + 4));
}

void store_caption(Reader& r, const char* text, LineResult& res) {
    ChartState* c = r.c;
    size_t n = std::strlen(text);
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) < ' ')
        --n;
    for (char*& slot : c->caption_lines) {
        if (slot) continue;
        slot = static_cast<char*>(MUST_CALLOC(n + 1));
        std::memcpy(slot, text, n);
        return;
    }
    res.partial = true; // more caption lines than the chart holds
}

// Acts on one numbered line. False for a number the reader does not know.
bool read_line(Reader& r, int number, const char* line) {
    ChartState* c = r.c;
    DrawSurface* s = r.s;
    const size_t length = std::strlen(line);
    const char* v = column(line, length, kValueColumn);
    LineResult res;
    switch (number) {
    case 1:
        read_fields(v, {R(c->projection.centre_ra)}, res);
        break;
    case 2:
        read_fields(v, {R(c->projection.centre_dec)}, res);
        break;
    case 3: {
        double level = c->zoom_level;
        if (parse_field(v, D(level)) && level >= 0.0 && level <= kZoomLevelCount - 1) {
            c->zoom_level = level;
            c->projection.scale = scale_of_level(c, level);
        } else {
            res.partial = true;
        }
        break;
    }
    case 4:
        // Limits in tenths of a magnitude: no sky holds anything past +-100 magnitudes, and
        // the layers compare them in thousandths.
        read_fields(v, {I(c->faint_limit_x10, -1000, 1000), I(c->mag0_2)}, res);
        break;
    case 5:
    case 6: {
        unsigned& bits = number == 5 ? c->feature_bits : c->feature_bits_2;
        if (read_fields(v, {X(bits)}, res) == 1 && r.version == 0) bits &= ~0x21C0u;
        break;
    }
    case 11: {
        double lon = c->site_longitude, lat = c->site_latitude;
        int n = read_fields(v, {R(lon), R(lat), I(c->geocentric)}, res);
        if (n >= 1) c->site_longitude = lon;
        if (n >= 2) {
            if (std::fabs(lat) <= 1.5707963267948966 + 1e-9)
                c->site_latitude = lat;
            else
                res.partial = true;
        }
        break;
    }
    case 12:
        read_fields(v, {I(c->frame, 0, 4)}, res);
        break;
    case 13:
        read_fields(v, {I(c->position_format), I(c->strfmt_2)}, res);
        break;
    case 14:
        if (!read_epoch(v, &c->epoch_letter, &c->epoch)) res.partial = true;
        break;
    case 15:
        read_fields(v, {D(c->zone_code)}, res);
        break;
    case 16:
        read_fields(v, {D(c->chart_jd)}, res);
        break;
    case 17:
        read_zone_name(r, line, length, res);
        break;
    case 19: {
        LineResult ignored;
        int n = read_fields(v, {I(c->time_format), I(c->second_time_format)}, ignored);
        if (n == 0) res.partial = true;
        if (n == 1) c->second_time_format = c->time_format;
        break;
    }
    case 20:
        if (read_fields(v, {I(c->observer_body, 0, kBodyCountInFile - 1)}, res) == 1 &&
            std::strlen(v) >= 5) {
            const char* text = column(line, length, 16);
            copy_bounded(c->site_text, sizeof c->site_text, text, std::strlen(text));
        }
        break;
    case 21:
        read_fields(v, {U(c->flip_bits), R(c->user_rotation)}, res);
        break;
    case 22:
        read_printer_line(r, v, res);
        break;
    case 24:
        read_fields(v, {X(c->catalogue_bits)}, res);
        break;
    case 25:
        read_grid_line(r, line, length, v, res);
        break;
    case 26: {
        double diameters[kFieldCircleCount];
        std::memcpy(diameters, c->field_circle_diameters, sizeof diameters);
        const char* rest = nullptr;
        int n = read_array(v, diameters, kFieldCircleCount, make_double, res, false, &rest);
        std::memcpy(c->field_circle_diameters, diameters, sizeof diameters);
        c->field_circle_count = n;
        double extra = 0;
        // More circles than the chart holds: the first ten are kept.
        if (n == kFieldCircleCount && parse_field(rest, D(extra))) res.partial = true;
        break;
    }
    case 27:
        read_fields(v, {X(c->misc_bits)}, res);
        break;
    case 28:
        read_fields(v, {D(c->site_height)}, res);
        break;
    case 29: {
        int count = s->star_size_count;
        if (read_fields(v, {I(count, 0, 1000)}, res) == 1 && count != s->star_size_count) {
            free_star_sizes(s); // the table is rebuilt for the new count
            s->star_size_count = count;
        }
        break;
    }
    case 30:
        read_fields(v, {I(c->azimuth_convention)}, res);
        break;
    case 31:
        read_array(v, c->margins, 4, make_int, res);
        break;
    case 33: {
        int widths[kZoomLevelCount];
        std::memcpy(widths, c->zoom_widths, sizeof widths);
        int n = read_array(v, widths, kZoomLevelCount, make_int, res);
        for (int i = 0; i < n; ++i) {
            long long w = widths[i];
            if (r.version < 603) w *= 1000; // older files held arc seconds
            if (w <= 0 || w > INT_MAX) {
                res.partial = true;
                break;
            }
            c->zoom_widths[i] = int(w);
        }
        break;
    }
    case 34:
        read_colour_words(r, line, length, v, res);
        break;
    case 35:
        read_fields(
            v,
            {U(c->legend_bits), I(c->legend_value_2), I(c->legend_value_3), I(c->legend_value_4)},
            res);
        break;
    case 36:
        store_caption(r, v, res);
        break;
    case 37:
        read_fields(v,
                    {D(c->ccd_frame_position[0]), D(c->ccd_frame_position[1]),
                     D(c->ccd_field_size[0]), D(c->ccd_field_size[1]), D(c->ccd_rotation),
                     I(c->ccd_frame_flags)},
                    res);
        break;
    case 40:
    case 77: {
        double* vec = number == 40 ? c->view_offset : c->view_velocity;
        const char* rest = nullptr;
        if (read_fields(v, {D(vec[0]), D(vec[1]), D(vec[2])}, res, &rest) == 3) {
            LineResult optional;
            read_fields(rest, {D(c->view_acc_4)}, optional);
        }
        break;
    }
    case 41: {
        SettingsEngineValues& e = settings_engine_values();
        int limit = int(std::min<long>(e.asteroid_number_limit, INT_MAX));
        if (read_fields(v,
                        {U(c->asteroid_limit_a), U(c->asteroid_limit_b), I(c->mpcorb_epoch),
                         I(limit, 0, INT_MAX)},
                        res) == 4)
            e.asteroid_number_limit = limit;
        count_asteroids(c);
        break;
    }
    case 42:
        read_fields(v, {I(c->com_port)}, res);
        break;
    case 43:
        read_fields(v, {I(c->track_1), I(c->track_2)}, res);
        break;
    case 44:
        read_fields(v, {I(c->colour_scheme)}, res);
        break;
    case 45:
        read_fields(v, {I(c->dpi_1), I(c->dpi_2), I(c->dpi_3), I(c->dpi_4)}, res);
        break;
    case 46: {
        const char* p = v;
        for (int i = 0; i < kClassCount; ++i) {
            int bits = c->class_bits[i], limit = c->class_bits_2[i];
            const char* a = parse_field(p, I(bits));
            const char* b = a ? parse_field(a, I(limit)) : nullptr;
            if (!b) {
                res.partial = true;
                break;
            }
            if (r.version < 701) {
                // Older files held the class limits relative to the faint limit.
                limit += c->faint_limit_x10;
                if ((bits & 3) == 2) bits &= ~2;
            }
            c->class_bits[i] = bits;
            c->class_bits_2[i] = limit;
            p = b;
        }
        break;
    }
    case 47:
        read_fields(v,
                    {D(c->animation_step), D(c->clock_tolerance), D(c->anim_value_3),
                     I(c->anim_value_4), I(c->anim_value_5), I(c->anim_value_6), I(c->anim_value_7),
                     I(c->anim_value_8)},
                    res);
        break;
    case 48:
        read_fields(v,
                    {I(s->star_outline), U(c->deep_sky_bits), I(c->outline_shade_low),
                     I(c->outline_shade_high), I(c->outlined_5), I(c->star_colour_saturation, 0, kMostStarColourSaturation),
                     I(s->star_rings)},
                    res);
        break;
    case 49: {
        SettingsEngineValues& e = settings_engine_values();
        read_fields(v,
                    {I(c->reply_wait_s), I(c->command_delay_ms), I(c->baud_rate),
                     I(e.lx200_precision), I(e.skycomm_baud_rate)},
                    res);
        break;
    }
    case 50:
        read_fields(v, {I(c->scope_type)}, res);
        break;
    case 53:
        read_fields(v, {I(c->cursor_readout)}, res);
        break;
    case 54: {
        int a = s->star_size_a, b = s->star_size_b;
        int n = read_fields(v, {I(a, 0, INT_MAX / 10), I(b, 0, INT_MAX / 10)}, res);
        if (r.version <= 604) {
            a *= n >= 1 ? 10 : 1;
            b *= n >= 2 ? 10 : 1;
        }
        s->star_size_a = a;
        s->star_size_b = b;
        break;
    }
    case 55:
        read_fields(v, {I(c->mag_text)}, res);
        break;
    case 56:
        read_fields(v,
                    {I(c->asteroid_label_1), I(c->asteroid_label_2), I(c->earth_map),
                     I(c->asteroid_label_4), I(c->map_detail)},
                    res);
        break;
    case 58:
        read_fields(v, {I(c->gsc_ppm)}, res);
        break;
    case 59:
        if (r.engine_values)
            read_fields(
                v, {U(c->symbol_size), U(c->gal_size_2), UI(c->startup_flags), UI(c->gal_size_4)},
                res);
        else
            read_fields(v, {U(c->symbol_size), U(c->gal_size_2)}, res);
        break;
    case 61:
        read_array(v, c->quickinfo, 6, make_int, res);
        break;
    case 62:
        read_class_colours(r, line, length, res);
        break;
    case 64:
        read_fields(v, {D(c->line_var_a), D(c->line_var_b)}, res);
        break;
    case 66:
        read_fields(v,
                    {I(s->display_mode), I(c->colour_mode_2), XI(c->inverse_background),
                     XI(c->background_colour), XI(c->horizon_colour)},
                    res);
        break;
    case 67:
        read_fields(v, {I(c->projection.type, 1, 17)}, res);
        break;
    case 68:
        read_fields(
            v, {I(c->planets_1), I(c->planets_2), D(c->planet_value_a), D(c->planet_value_b)}, res);
        break;
    case 69:
        if (!*v) {
            res.partial = true;
        } else if (!c->tle_file_name || std::strcmp(c->tle_file_name, v) != 0) {
            set_tle_file(c, v); // a new TLE file drops the cached element set
        }
        break;
    case 70:
        read_fields(v, {UI(c->encoder_resolution_1), UI(c->encoder_resolution_2)}, res);
        break;
    case 71: {
        int stored = 0;
        if (read_fields(
                v, {XI(c->ephemeris_bits), I(c->ephemeris_2), I(c->whole_zoom_levels), I(stored)},
                res) == 4) {
            if (stored)
                s->stored_setting |= 2;
            else
                s->stored_setting &= ~2;
        }
        break;
    }
    case 72:
        read_eclipse_line(r, line, length, v, res);
        break;
    case 73:
        read_fields(v,
                    {D(c->temperature), D(c->humidity), D(c->pressure), I(c->image_index_low),
                     I(c->image_index_high), I(c->temp_hum_value_6)},
                    res);
        break;
    case 75:
        read_fields(v, {D(c->pan_fraction), D(c->small_var_width), I(c->panning_3)}, res);
        break;
    case 78:
        read_fields(v,
                    {D(c->view_acceleration[0]), D(c->view_acceleration[1]),
                     D(c->view_acceleration[2]), D(c->view_acc_4)},
                    res);
        break;
    case 79:
        if (read_fields(v,
                        {I(c->map_stretch_low), I(c->map_stretch_high), D(c->planet_contrast),
                         I(c->planet_contrast_4)},
                        res) >= 3 &&
            c->planet_contrast == 0.0)
            c->planet_contrast = 10.0;
        break;
    case 80:
        read_fields(v,
                    {I(c->ccd_value_1), I(c->ccd_value_2), I(c->ccd_value_3), D(c->focal_length),
                     I(c->ccd_value_5), I(c->ccd_value_6)},
                    res);
        break;
    case 81: {
        // Left to right; a value that does not begin with a digit ends the line.
        const char* p = v;
        for (double& w : c->layer_width_windows) {
            p = skip_blanks(p);
            if (!std::isdigit(static_cast<unsigned char>(*p))) break;
            const char* next = parse_field(p, D(w));
            if (!next) break;
            p = next;
        }
        break;
    }
    case 82: {
        if (!c->besselian) break;
        int i = -1;
        const char* p = parse_field(v, I(i, 0, 1));
        if (!p) {
            res.partial = true;
            break;
        }
        read_fields(p,
                    {I(c->selection_kind[i]), I(c->selection_number[i]),
                     D(c->selection_position[i][0]), D(c->selection_position[i][1])},
                    res);
        break;
    }
    case 83:
    case 84: {
        int16_t* limits = number == 83 ? c->class_low : c->class_high;
        read_array(column(line, length, 11), limits, kClassCount, make_int16, res);
        break;
    }
    case 85:
    case 87: {
        int* words = number == 85 ? c->extra_rgbs : c->help_colours;
        int count = number == 85 ? 3 : 6;
        read_words(v, words, count, false, res);
        break;
    }
    case 86: {
        int tint = s->tint;
        read_fields(v, {I(c->cache_value_1), I(c->cache_value_2), XI(tint)}, res);
        s->tint = tint;
        break;
    }
    case 88: {
        int count = std::min(std::max(c->field_circle_count, 0), kFieldCircleCount);
        read_words(v, c->field_circle_colours, count, false, res);
        break;
    }
    case 89:
        read_second_zone(r, v, res);
        break;
    case 90: {
        double lon = c->stored_position[0], lat = c->stored_position[1];
        const char* rest = nullptr;
        if (read_fields(v, {R(lon), R(lat)}, res, &rest) == 2) {
            c->stored_position[0] = lon;
            c->stored_position[1] = lat;
            rest = skip_blanks(rest);
            copy_bounded(c->stored_position_name, sizeof c->stored_position_name, rest,
                         std::strlen(rest));
        }
        break;
    }
    case 18: // engine-wide lines, taken by engine start-up
    case 51:
    case 57:
    case 65:
    case 76: // written only
    case 998:
    case 999:
        break;
    default:
        return false;
    }
    if (res.partial) {
        r.report->partial_lines.push_back(number);
        debug_log("%s: line %d read in part: '%.60s'", r.file_name, number, line);
    }
    return true;
}

} // namespace

void note_engine_started_for_settings() {
    first_read_since_startup = true;
}

int read_chart_settings_report(ChartState* chart, const char* file_name,
                               ChartSettingsReport* report) {
    ChartSettingsReport local;
    if (!report) report = &local;
    *report = ChartSettingsReport{};
    if (!chart || !file_name || !*file_name) return -1;
    const std::string name = chart_settings_file_name(file_name);
    FILE* f = open_user_file(name.c_str());
    // A start-up file that is there but no regular file (refused with a box) leaves the
    // program its installed start-up settings rather than no chart at all.
    if (!f && strcasecmp(name.c_str(), "startup.mar") == 0 && path_exists(name))
        f = open_regular_file(installed_data_folder() / "startup.mar", "rb");
    if (!f) return -1;

    char line[kSettingsLineMax + 2];
    // First pass: the version, whether the file holds settings at all, and what the palette
    // depends on (kept aside until the file is known to be a settings file).
    int version = 0, settings_lines = 0, display_mode = -1;
    long long tint = -1;
    while (read_settings_line(f, line)) {
        int number = line_number(line);
        if (line[0] == 'a') ++settings_lines;
        if (number < 0) continue;
        ++settings_lines;
        const size_t length = std::strlen(line);
        const char* v = column(line, length, kValueColumn);
        if (number == 998) {
            double jd = 0;
            int n = 0;
            const char* p = parse_field(v, D(jd));
            if (p && parse_field(p, I(n, 0, INT_MAX))) version = n;
        } else if (number == 66) {
            int mode = 0;
            if (parse_field(v, I(mode))) display_mode = mode;
        } else if (number == 86) {
            int a = 0, b = 0, t = 0;
            const char* p = parse_field(v, I(a));
            p = p ? parse_field(p, I(b)) : nullptr;
            if (p && parse_field(p, XI(t))) tint = t;
        }
    }
    if (settings_lines == 0) {
        std::fclose(f);
        debug_log("%s holds no chart settings", name.c_str());
        return -1;
    }
    free_chart_lists(chart);
    DrawSurface spare{};
    DrawSurface* surface = chart->surface ? chart->surface : &spare;
    if (display_mode >= 0) surface->display_mode = display_mode;
    if (tint >= 0) surface->tint = int(tint);
    load_palette(chart);
    std::rewind(f);

    Reader r{chart, surface, version, first_read_since_startup, name.c_str(), report};
    first_read_since_startup = false;
    report->version = version;
    while (read_settings_line(f, line)) {
        if (line[0] == 'a') {
            report->refused_link_commands += run_file_link_commands(chart, line + 1, name.c_str());
            ++report->lines_read;
            continue;
        }
        int number = line_number(line);
        if (number < 0) {
            if (line[0]) {
                ++report->junk_lines;
                debug_log("%s: skipped '%.40s'", name.c_str(), line);
            }
            continue;
        }
        if (read_line(r, number, line)) {
            ++report->lines_read;
        } else {
            report->unknown_lines.push_back(number);
        }
    }
    std::fclose(f);

    if (chart->reply_wait_s == 0) chart->reply_wait_s = 15;
    if (chart->gsc_ppm == 0) chart->gsc_ppm = 150;
    if (version < 604) {
        chart->temperature = 20.0;
        chart->humidity = 20.0;
        chart->pressure = 1.0;
    }
    set_zoom_level(chart, 0.0, 1);
    return 0;
}

int read_chart_settings(ChartState* chart, const char* file_name) {
    return read_chart_settings_report(chart, file_name, nullptr);
}
