// The lines of a chart-settings file as one table that the reader and the writer both go
// by: each line's number, its key word and the values it carries, in the order the writer
// puts them out. Lines whose values are plain numbers are read and written from the table
// alone; lines with conversions, text, rows or conditions name their own reader or writer
// (chart_settings_read.cpp, chart_settings_write.cpp), which still take the values from
// the table where it lists them. Private to those files.
//
// Conventions: angles are degrees in the file and radians in the chart (site longitude
// stays negated, west positive); colour words are hex with red in the low byte.
#pragma once

#include <climits>
#include <cstddef>

struct ChartState;
struct DrawSurface;
struct SettingsEngineValues;

// Where the values of a line live: the chart, its drawing surface (a spare one when the
// chart has none) and the engine-wide values that settings lines carry.
struct SettingsTarget {
    ChartState* chart;
    DrawSurface* surface;
    SettingsEngineValues* engine;
};

// How a value is read (the writer's form is the field's format).
enum FieldKind {
    F_NONE,     // the end of a line's fields
    F_INT,      // decimal int within [lo, hi]
    F_UNSIGNED, // decimal into a 32-bit word; negative values wrap as they always have
    F_HEX,      // hex into a 32-bit word (unsigned)
    F_HEX_INT,  // hex into a 32-bit word (int)
    F_DOUBLE,   // double within [dlo, dhi]
    F_DEGREES,  // degrees in the file, radians in the chart
    F_INT16,    // decimal int16
    F_TEXT,     // a bounded text field of `hi` bytes (written only; its line reads it)
};

// One value of a line, or `count` values of one kind one after the other.
struct SettingsField {
    FieldKind kind = F_NONE;
    void* (*at)(const SettingsTarget&) = nullptr; // the first value
    const char* format = nullptr;                 // how the writer puts each value
    int count = 1;
    long long lo = INT_MIN, hi = INT_MAX;
    double dlo = -1e300, dhi = 1e300;
};

// How the values follow the key word, which pads to the value column (12).
enum ValueLayout {
    kBlankBetween, // "4  mag0     60 0"
    kBlankAfter,   // "33 sizes    1 2 3 "
    kBlankBefore,  // "87 help rgb  000000 ffffff"
};

struct SettingsReader;
struct SettingsWriter;
struct SettingsLine;
using LineReader = void (*)(SettingsReader&, const SettingsLine&);
using LineWriter = void (*)(SettingsWriter&, const SettingsLine&);

constexpr int kMostLineFields = 8;

struct SettingsLine {
    int number;
    const char* key;
    SettingsField fields[kMostLineFields];
    ValueLayout layout = kBlankBetween;
    LineReader read = nullptr;  // null: the fields read in order
    LineWriter write = nullptr; // null: the key, then the fields in their layout
};

// The table in the writer's order.
const SettingsLine* settings_lines_begin();
const SettingsLine* settings_lines_end();
// The entry of line `number`, null for a number no line has.
const SettingsLine* find_settings_line(int number);
// The number of values the fields of a line stand for.
int settings_field_count(const SettingsLine& line);

// ---- lines with their own reader ---------------------------------------------------------
void read_nothing(SettingsReader&, const SettingsLine&); // lines written only
void read_zoom_level(SettingsReader&, const SettingsLine&);
void read_marking_word(SettingsReader&, const SettingsLine&);
void read_site(SettingsReader&, const SettingsLine&);
void read_chart_epoch(SettingsReader&, const SettingsLine&);
void read_zone_name(SettingsReader&, const SettingsLine&);
void read_time_formats(SettingsReader&, const SettingsLine&);
void read_home(SettingsReader&, const SettingsLine&);
void read_printer_line(SettingsReader&, const SettingsLine&);
void read_grid_line(SettingsReader&, const SettingsLine&);
void read_field_circles(SettingsReader&, const SettingsLine&);
void read_star_size_count(SettingsReader&, const SettingsLine&);
void read_zoom_widths(SettingsReader&, const SettingsLine&);
void read_colour_words(SettingsReader&, const SettingsLine&);
void read_caption(SettingsReader&, const SettingsLine&);
void read_view_vector(SettingsReader&, const SettingsLine&);
void read_asteroid_limits(SettingsReader&, const SettingsLine&);
void read_class_bits(SettingsReader&, const SettingsLine&);
void read_star_sizes(SettingsReader&, const SettingsLine&);
void read_symbol_sizes(SettingsReader&, const SettingsLine&);
void read_class_colours(SettingsReader&, const SettingsLine&);
void read_tle_name(SettingsReader&, const SettingsLine&);
void read_ephemeris_line(SettingsReader&, const SettingsLine&);
void read_eclipse_line(SettingsReader&, const SettingsLine&);
void read_planet_contrast(SettingsReader&, const SettingsLine&);
void read_layer_windows(SettingsReader&, const SettingsLine&);
void read_eclipse_object(SettingsReader&, const SettingsLine&);
void read_class_limits(SettingsReader&, const SettingsLine&);
void read_circle_colours(SettingsReader&, const SettingsLine&);
void read_second_zone(SettingsReader&, const SettingsLine&);
void read_stored_position(SettingsReader&, const SettingsLine&);

// ---- lines with their own writer ---------------------------------------------------------
void write_name(SettingsWriter&, const SettingsLine&);
void write_created(SettingsWriter&, const SettingsLine&);
void write_chart_epoch(SettingsWriter&, const SettingsLine&);
void write_language(SettingsWriter&, const SettingsLine&);
void write_data_roots(SettingsWriter&, const SettingsLine&);
void write_printer(SettingsWriter&, const SettingsLine&);
void write_grids(SettingsWriter&, const SettingsLine&);
void write_field_circles(SettingsWriter&, const SettingsLine&);
void write_colour_words(SettingsWriter&, const SettingsLine&);
void write_captions(SettingsWriter&, const SettingsLine&);
void write_asteroid_limits(SettingsWriter&, const SettingsLine&);
void write_class_bits(SettingsWriter&, const SettingsLine&);
void write_class_colours(SettingsWriter&, const SettingsLine&);
void write_tle_name(SettingsWriter&, const SettingsLine&);
void write_ephemeris_line(SettingsWriter&, const SettingsLine&);
void write_eclipse_elements(SettingsWriter&, const SettingsLine&);
void write_body_styles(SettingsWriter&, const SettingsLine&);
void write_eclipse_objects(SettingsWriter&, const SettingsLine&);
void write_help_colours(SettingsWriter&, const SettingsLine&);
void write_circle_colours(SettingsWriter&, const SettingsLine&);
void write_stored_position(SettingsWriter&, const SettingsLine&);
