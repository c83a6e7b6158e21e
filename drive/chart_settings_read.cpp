// The chart-settings reader. A first pass takes what the palette depends on (display mode,
// tint) and the file's version, and makes sure the file holds settings at all; the palette
// is built; a second pass acts on every line by its entry in the table of lines
// (chart_settings_lines.cpp), converting the values of older versions as it goes. Values are
// read field by field in the order the table gives them, the writer's: the first
// value that does not parse, or lies outside what its field can hold, ends the line, and the
// fields after it keep what they had. Lines that begin with 'a' carry link commands;
// those that would run a program, delete a file, open a document or start a download are
// not run from a file, since a settings file may come from anywhere.
//
// Conventions: angles in the file are degrees and become radians (site longitude stays
// negated, west positive); colour words are hex with red in the low byte, or, in the
// oldest forms, palette indexes.
#include "drive/chart_settings.h"
#include "platform/ascii_case.h"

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

#include "commands/actions.h"
#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/draw/draw_surface.h"
#include "drive/chart_settings_lines.h"
#include "drive/engine_startup.h"
#include "engine/core/engine_tables.h"
#include "engine/draw/palette.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "engine/chart/zoom.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"

// The link interpreter (help links) acts on the chart at once.
int run_help_link(ChartState* chart, const char* commands);

namespace {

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
        *static_cast<double*>(f.target) = f.kind == F_DEGREES ? v * kDegToRad : v;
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

double* eclipse_elements(ChartState* c) {
    return reinterpret_cast<double*>(c->besselian);
}

} // namespace

// A read in progress and the line it is on.
struct SettingsReader {
    ChartState* c;
    DrawSurface* s;
    int version;
    bool engine_values; // line 59 takes its engine-wide values
    const char* file_name;
    ChartSettingsReport* report;
    // The line: its text, length, values (from the value column) and what reading it did.
    const char* line = "";
    size_t length = 0;
    const char* v = "";
    LineResult res;

    SettingsTarget target() const { return {c, s, &settings_engine_values()}; }
};

namespace {

size_t value_size(FieldKind kind) {
    switch (kind) {
    case F_DOUBLE:
    case F_DEGREES:
        return sizeof(double);
    case F_INT16:
        return sizeof(int16_t);
    default:
        return sizeof(uint32_t);
    }
}

// Reads the table's values of the line from text in their order (at most `most` of them);
// the first that does not parse ends the line. The number read; *rest is where reading
// stopped.
int read_table_fields(SettingsReader& r, const SettingsLine& line, const char* text,
                      LineResult& res, int most = INT_MAX, const char** rest = nullptr) {
    const SettingsTarget target = r.target();
    const int wanted = std::min(settings_field_count(line), most);
    const char* p = text;
    int filled = 0;
    for (const SettingsField& f : line.fields) {
        if (f.kind == F_NONE) break;
        char* first = static_cast<char*>(f.at(target));
        for (int i = 0; i < f.count && filled < wanted; ++i) {
            const Field bound{f.kind, first + size_t(i) * value_size(f.kind), f.lo, f.hi, f.dlo,
                              f.dhi};
            const char* next = parse_field(p, bound);
            if (!next) {
                res.partial = true;
                if (rest) *rest = p;
                return filled;
            }
            p = next;
            ++filled;
        }
    }
    if (rest) *rest = p;
    return filled;
}

int read_table_fields(SettingsReader& r, const SettingsLine& line, int most = INT_MAX,
                      const char** rest = nullptr) {
    return read_table_fields(r, line, r.v, r.res, most, rest);
}

} // namespace

// ---- lines with their own reader ---------------------------------------------------------------

void read_nothing(SettingsReader&, const SettingsLine&) {
}

// The level sets the scale as well; levels outside the zoom table are refused.
void read_zoom_level(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    double level = c->zoom_level;
    if (parse_field(r.v, D(level)) && level >= 0.0 && level <= kZoomLevelCount - 1) {
        c->zoom_level = level;
        c->projection.scale = scale_of_level(c, level);
    } else {
        r.res.partial = true;
    }
}

// Files without a version held bits that no longer mean what they did: they are cleared.
void read_marking_word(SettingsReader& r, const SettingsLine& line) {
    if (read_table_fields(r, line) == 1 && r.version == 0)
        *static_cast<unsigned*>(line.fields[0].at(r.target())) &= ~0x21C0u;
}

// A latitude past a pole is refused and the one before kept.
void read_site(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    double lon = c->site_longitude, lat = c->site_latitude;
    int n = read_fields(r.v, {R(lon), R(lat), I(c->geocentric)}, r.res);
    if (n >= 1) c->site_longitude = lon;
    if (n >= 2) {
        if (std::fabs(lat) <= kHalfPi + 1e-9)
            c->site_latitude = lat;
        else
            r.res.partial = true;
    }
}

void read_chart_epoch(SettingsReader& r, const SettingsLine&) {
    if (!read_epoch(r.v, &r.c->epoch_letter, &r.c->epoch)) r.res.partial = true;
}

// One format alone stands for both.
void read_time_formats(SettingsReader& r, const SettingsLine& line) {
    LineResult ignored;
    int n = read_table_fields(r, line, r.v, ignored);
    if (n == 0) r.res.partial = true;
    if (n == 1) r.c->second_time_format = r.c->time_format;
}

// The body, then the site text from column 16.
void read_home(SettingsReader& r, const SettingsLine& line) {
    if (read_table_fields(r, line, 1) == 1 && std::strlen(r.v) >= 5) {
        const char* text = column(r.line, r.length, 16);
        copy_bounded(r.c->site_text, sizeof r.c->site_text, text, std::strlen(text));
    }
}

void read_grid_line(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    LineResult& res = r.res;
    int index = -1;
    const char* p = parse_field(r.v, I(index));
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
            bool palette_form = r.length > 3 && r.line[3] == 'm';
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

// Up to ten diameters; the count of field circles follows the line.
void read_field_circles(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    double diameters[kFieldCircleCount];
    std::memcpy(diameters, c->field_circle_diameters, sizeof diameters);
    const char* rest = nullptr;
    int n = read_array(r.v, diameters, kFieldCircleCount, make_double, r.res, false, &rest);
    std::memcpy(c->field_circle_diameters, diameters, sizeof diameters);
    c->field_circle_count = n;
    double extra = 0;
    // More circles than the chart holds: the first ten are kept.
    if (n == kFieldCircleCount && parse_field(rest, D(extra))) r.res.partial = true;
}

// A new count drops the star-size table, which is rebuilt for it.
void read_star_size_count(SettingsReader& r, const SettingsLine&) {
    DrawSurface* s = r.s;
    int count = s->star_size_count;
    if (read_fields(r.v, {I(count, 0, 1000)}, r.res) == 1 && count != s->star_size_count) {
        free_star_sizes(s);
        s->star_size_count = count;
    }
}

void read_zoom_widths(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    int widths[kZoomLevelCount];
    std::memcpy(widths, c->zoom_widths, sizeof widths);
    int n = read_array(r.v, widths, kZoomLevelCount, make_int, r.res);
    for (int i = 0; i < n; ++i) {
        long long w = widths[i];
        if (r.version < 603) w *= 1000; // older files held arc seconds
        if (w <= 0 || w > INT_MAX) {
            r.res.partial = true;
            break;
        }
        c->zoom_widths[i] = int(w);
    }
}

void read_colour_words(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    LineResult& res = r.res;
    char which = r.length > 9 ? r.line[9] : ' ';
    if (which == '1' || which == '2') {
        int* words = which == '1' ? c->colour_words : c->colour_words_more;
        read_array(r.v, words, 10, make_hex, res);
    } else if (which == ' ') {
        // The older form: 20 palette indexes filling both arrays.
        const char* p = r.v;
        for (int i = 0; i < 20; ++i) {
            int* word = i < 10 ? &c->colour_words[i] : &c->colour_words_more[i - 10];
            if (!palette_word(p, word, &p)) {
                res.partial = true;
                break;
            }
        }
    } else {
        res.partial = true;
    }
    for (int i = 0; i < c->field_circle_count && i < kFieldCircleCount; ++i)
        c->field_circle_colours[i] = c->colour_words_more[2];
}

void read_caption(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    const char* text = r.v;
    size_t n = std::strlen(text);
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) < ' ')
        --n;
    for (char*& slot : c->caption_lines) {
        if (slot) continue;
        slot = static_cast<char*>(MUST_CALLOC(n + 1));
        std::memcpy(slot, text, n);
        return;
    }
    r.res.partial = true; // more caption lines than the chart holds
}

// Three values; a fourth, where there is one, is the acceleration line's fourth.
void read_view_vector(SettingsReader& r, const SettingsLine& line) {
    const char* rest = nullptr;
    if (read_table_fields(r, line, INT_MAX, &rest) == 3) {
        LineResult optional;
        read_fields(rest, {D(r.c->view_acceleration_extra)}, optional);
    }
}

// The fourth value is the engine-wide asteroid number limit; the counts are read again.
void read_asteroid_limits(SettingsReader& r, const SettingsLine& line) {
    SettingsEngineValues& e = settings_engine_values();
    int limit = int(std::min<long>(e.asteroid_number_limit, INT_MAX));
    const char* rest = nullptr;
    if (read_table_fields(r, line, INT_MAX, &rest) == 3) {
        if (parse_field(rest, I(limit, 0, INT_MAX)))
            e.asteroid_number_limit = limit;
        else
            r.res.partial = true;
    }
    count_asteroids(r.c);
}

void read_class_bits(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    const char* p = r.v;
    for (int i = 0; i < kClassCount; ++i) {
        int bits = c->class_bits[i], limit = c->class_faint_limits[i];
        const char* a = parse_field(p, I(bits));
        const char* b = a ? parse_field(a, I(limit)) : nullptr;
        if (!b) {
            r.res.partial = true;
            break;
        }
        if (r.version < 701) {
            // Older files held the class limits relative to the faint limit.
            limit += c->faint_limit_x10;
            if ((bits & 3) == 2) bits &= ~2;
        }
        c->class_bits[i] = bits;
        c->class_faint_limits[i] = limit;
        p = b;
    }
}

// Files up to version 604 held the star sizes in tenths of what they are now.
void read_star_sizes(SettingsReader& r, const SettingsLine& line) {
    int n = read_table_fields(r, line);
    if (r.version <= 604) {
        if (n >= 1) r.s->star_size_a *= 10;
        if (n >= 2) r.s->star_size_b *= 10;
    }
}

// The start-up flags and the fourth value are engine-wide: only the first read after
// start-up takes them.
void read_symbol_sizes(SettingsReader& r, const SettingsLine& line) {
    read_table_fields(r, line, r.engine_values ? INT_MAX : 2);
}

void read_class_colours(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    const char* line = r.line;
    const size_t length = r.length;
    char which = length > 10 ? line[10] : ' ';
    if (which == '1' || which == '2') {
        int* words = which == '1' ? c->class_colours : c->class_colours_alternate;
        read_words(column(line, length, kValueColumn), words, kClassCount, true, r.res);
    } else if (which == 's') {
        // The older form: 15 pairs of palette indexes.
        const char* p = column(line, length, kValueColumn);
        for (int i = 0; i < kClassCount; ++i) {
            if (!palette_word(p, &c->class_colours[i], &p) ||
                !palette_word(p, &c->class_colours_alternate[i], &p)) {
                r.res.partial = true;
                break;
            }
            c->class_colours[i] &= 0xFFFFFF;
            c->class_colours_alternate[i] &= 0xFFFFFF;
        }
    } else {
        r.res.partial = true;
    }
}

void read_tle_name(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    if (!*r.v) {
        r.res.partial = true;
    } else if (!c->tle_file_name || std::strcmp(c->tle_file_name, r.v) != 0) {
        set_tle_file(c, r.v); // a new TLE file drops the cached element set
    }
}

// The fourth value sets or clears the stored setting's bit 1.
void read_ephemeris_line(SettingsReader& r, const SettingsLine& line) {
    const char* rest = nullptr;
    if (read_table_fields(r, line, INT_MAX, &rest) < 3) return;
    int stored = 0;
    if (!parse_field(rest, I(stored))) {
        r.res.partial = true;
        return;
    }
    if (stored)
        r.s->stored_setting |= 2;
    else
        r.s->stored_setting &= ~2;
}

void read_eclipse_line(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    LineResult& res = r.res;
    const char* line = r.line;
    const size_t length = r.length;
    if (!c->earth_map) return; // the elements belong to Earth maps only
    int row = -1;
    if (!parse_field(r.v, I(row, 0, 8))) {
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
        if (length > 31) parse_field(line + 31, I(c->eclipse_options));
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

// A contrast of 0 (older files) is the default 10.
void read_planet_contrast(SettingsReader& r, const SettingsLine& line) {
    if (read_table_fields(r, line) >= 3 && r.c->planet_contrast == 0.0)
        r.c->planet_contrast = 10.0;
}

// Left to right; a value that does not begin with a digit ends the line.
void read_layer_windows(SettingsReader& r, const SettingsLine&) {
    const char* p = r.v;
    for (double& w : r.c->layer_width_windows) {
        p = skip_blanks(p);
        if (!std::isdigit(static_cast<unsigned char>(*p))) break;
        const char* next = parse_field(p, D(w));
        if (!next) break;
        p = next;
    }
}

// Only on a chart that holds eclipse elements.
void read_eclipse_object(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    if (!c->besselian) return;
    int i = -1;
    const char* p = parse_field(r.v, I(i, 0, 1));
    if (!p) {
        r.res.partial = true;
        return;
    }
    read_fields(p,
                {I(c->selection_kind[i]), I(c->selection_number[i]),
                 D(c->selection_position[i][0]), D(c->selection_position[i][1])},
                r.res);
}

// The values start a column early (the key words of these lines are one character short).
void read_class_limits(SettingsReader& r, const SettingsLine& line) {
    read_table_fields(r, line, column(r.line, r.length, 11), r.res);
}

// One colour word per field circle the chart has.
void read_circle_colours(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    int count = std::min(std::max(c->field_circle_count, 0), kFieldCircleCount);
    read_words(r.v, c->field_circle_colours, count, false, r.res);
}

void read_second_zone(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    LineResult& res = r.res;
    const char* p = parse_field(r.v, D(c->second_zone_code));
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

void read_zone_name(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    const char* line = r.line;
    const size_t length = r.length;
    if (r.version > 701) {
        const char* text = length > 11 ? column(line, length, kValueColumn) : "";
        copy_bounded(c->zone_name, sizeof c->zone_name, text, std::strlen(text));
        return;
    }
    // Older files name the zone by its entry in the text table.
    int n = 0;
    if (!parse_field(column(line, length, kValueColumn), I(n, -1000000, 1000000))) {
        r.res.partial = true;
        return;
    }
    const char* text = n < 0 ? nullptr : get_text_string(n + 156);
    if (!text || std::strlen(text) < 4) {
        c->zone_name[0] = 0;
        return;
    }
    copy_bounded(c->zone_name, sizeof c->zone_name, text + 4, std::strlen(text + 4));
}

void read_printer_line(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    LineResult& res = r.res;
    const char* rest = nullptr;
    if (read_fields(r.v, {I(c->printer_setting), I(c->printer_unread)}, res, &rest) < 2) return;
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
    int* tail[2] = {&c->printer_unread_next, &c->ghostscript_device};
    for (int i = 0; i < 2; ++i, ++next) {
        if (next >= count || !parse_field(words[next], I(*tail[i]))) {
            res.partial = true;
            break;
        }
    }
}

// Two angles, then the place's name to the end of the line.
void read_stored_position(SettingsReader& r, const SettingsLine&) {
    ChartState* c = r.c;
    double lon = c->stored_position[0], lat = c->stored_position[1];
    const char* rest = nullptr;
    if (read_fields(r.v, {R(lon), R(lat)}, r.res, &rest) == 2) {
        c->stored_position[0] = lon;
        c->stored_position[1] = lat;
        rest = skip_blanks(rest);
        copy_bounded(c->stored_position_name, sizeof c->stored_position_name, rest,
                     std::strlen(rest));
    }
}

namespace {

// Acts on one numbered line by its entry in the table of lines. False for a number the
// table does not have.
bool read_line(SettingsReader& r, int number, const char* line) {
    const SettingsLine* entry = find_settings_line(number);
    if (!entry) return false;
    r.line = line;
    r.length = std::strlen(line);
    r.v = column(line, r.length, kValueColumn);
    r.res = LineResult{};
    if (entry->read)
        entry->read(r, *entry);
    else
        read_table_fields(r, *entry);
    if (r.res.partial) {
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
    // A start-up file that is there but no regular file (refused with a box), or one that a
    // working folder taking no file (read-only, full) could not be given, leaves the program
    // its installed start-up settings rather than no chart at all.
    if (!f && ascii_strcasecmp(name.c_str(), "startup.mar") == 0)
        f = open_regular_file(installed_data_folder() / "startup.mar", "rb");
    if (!f) return -1;
    return read_chart_settings_stream(chart, f, name.c_str(), report);
}

int read_chart_settings_stream(ChartState* chart, FILE* f, const char* file_name, ChartSettingsReport* report) {
    ChartSettingsReport local;
    if (!report) report = &local;
    *report = ChartSettingsReport{};
    const std::string name = file_name ? file_name : "";
    if (!chart || !f) {
        if (f) std::fclose(f);
        return -1;
    }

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

    SettingsReader r{chart, surface, version, first_read_since_startup, name.c_str(),
                     report,  "",      0,       "",
                     {}};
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
