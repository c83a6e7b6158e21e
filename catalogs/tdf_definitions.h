// User-catalogue definitions: the ".tdf" text format and its parser, the opening of a
// catalogue's data file (plain or crunched), the catalogue list "tdf_list.dat", and the
// settings that the catalogue dialog edits with their rewrite into the definition file.
//
// Right ascensions in a definition are kept as the chart engine keeps them: 2 pi minus the
// true value, radians. Declinations radians. Field widths in thousandths of a degree.
#pragma once

#include <cstdio>

struct CrunchedFile;

constexpr int kTdfFieldCount = 17;
constexpr int kTdfStringArea = 252;

// Field indexes of the column table.
enum TdfField : int {
    TDF_RA_H = 0, TDF_RA_M, TDF_RA_S, TDF_DE_D, TDF_DE_M, TDF_DE_S,
    TDF_SIZE, TDF_SIZM, TDF_SIZS, TDF_MAG, TDF_TEXT, TDF_SIZ2, TDF_PA,
    TDF_DE_SIGN, TDF_RA_SIGN, TDF_PM_RA, TDF_PM_DE,
};

// Results of parse_tdf_definition.
constexpr int kTdfParsed = 0;
constexpr int kTdfEndOfFile = -1;
constexpr int kTdfRefused = -2; // read to its "end" but unusable (its strings do not fit)

struct TdfDefinition {
    int col_start[kTdfFieldCount]; // 0-based
    int col_width[kTdfFieldCount]; // 0 = field absent
    int units[7];
    int shutoff_char, turnon_char;
    int shutoff_column, turnon_column; // 1-based; 0 = no filter
    int is_geo;
    char strings[kTdfStringArea];
    // Offsets into `strings`; -1 when absent. strings_end is the first free byte.
    int data_file, second_file;
    int strings_end;
    int title, symbol, prefix, photometry;
    double last_ra, last_dec;
    double ra_min, dec_min, ra_max, dec_max;
    double epoch;
    double resize;
    double tolerance; // radians
    double pm_ra_unit, pm_de_unit;
    double pm_epoch;
    long data_offset;
    long def_offset;
    long record_count;
    int pm_mode;
    int second_loc;
    int is_volatile;
    int line_size;
    int type;
    int shown_mode;
    int sort_key;
    int align;
    int colour, label_colour;
    int goto_start, goto_width;
    int name_flags;
    int mag_limit;
    int max_field, min_field;
    int labels_on;
    int flags;
    CrunchedFile* crunched;
};

struct TdfSettings {
    int shown_mode;
    int labels_on;
    int mag_limit;
    int min_field, max_field;
    int has_names;
    int has_magnitudes;
    int colour;
};

// One of the definition's strings, or null when absent.
const char* tdf_text(const TdfDefinition& def, int offset);
inline const char* tdf_data_file(const TdfDefinition& def) { return tdf_text(def, def.data_file); }
inline const char* tdf_title(const TdfDefinition& def) { return tdf_text(def, def.title); }

// Reads the next definition from the stream's position. kTdfParsed, kTdfEndOfFile when the
// file ended before "end", kTdfRefused when it was read through its "end" but cannot be used.
int parse_tdf_definition(FILE* stream, TdfDefinition* out);
// The definition's data file ("rb"), trying the second location when the first fails (the
// two names are then exchanged in the definition); null when neither opens.
FILE* open_tdf_data(TdfDefinition* def);
// Takes the stream as a crunched record file when it is one: `crunched`, `record_count` and
// `line_size` then come from its header.
void open_tdf_compressed(FILE* stream, TdfDefinition* def);
// Closes what open_tdf_data and open_tdf_compressed opened.
void close_tdf_data(FILE* stream, TdfDefinition* def);

// Writes the catalogue list of the ".tdf" files matching the pattern (the working folder,
// then data root 0 for names not found there). 0, or -1 when the list cannot be written.
int build_tdf_list(const char* list_file, const char* pattern, int list_all, int geo_only);
// One list line: the ".tdf" name (column 56) and the definition offset (column 80).
int load_tdf_definition(const char* list_line, TdfDefinition* out);
int get_tdf_settings(char* list_line, TdfSettings* out);
void set_tdf_settings(const char* list_line, const TdfSettings* in);
// Copies a text without leading blanks and with each run of blanks made one (in place allowed).
void squeeze_spaces(char* out, const char* in);

// Set at start; makes the next drawing of the user catalogues rebuild their list first.
extern int tdf_list_stale;
