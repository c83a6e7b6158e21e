// The ".tdf" parser and the opening of a catalogue's data file. Values stand at fixed columns
// of the line as read; a column beyond the line's end reads as an empty value.
#include "catalogs/tdf_definitions.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/crunch.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/texts.h"
#include "engine/draw/draw_surface.h"
#include "platform/paths.h"
#include "ephemkit/constants.h"
#include "engine/core/kept_state.h"

// Parses one catalogue definition at a time from an open text stream and then opens the data it
// names. Every text goes into one string area inside the definition and is referred to by offset,
// so tdf_text turns offsets back into pointers. The parser starts from defaults, applies each
// recognised line, and judges overflow and bad numbers only once the "end" line is reached. The
// stream is then left just behind that line, so the next call reads the next definition. Opening
// runs in order: open_tdf_data, then open_tdf_compressed on its stream, and close_tdf_data at the
// end.
int tdf_list_stale = 1;
const KeptState kept_state("user-catalogue list", KeptState::Memory, [] { tdf_list_stale = 1; });

namespace {

// At most 199 characters fit beside the terminator. The rest of a longer line comes back from the
// next fgets and is parsed as a line of its own.
constexpr int kLineBuffer = 200;

// The text of a line from a column on; "" past its end.
const char* at(const char* line, int length, int column) {
    return column <= length ? line + column : line + length;
}

long read_long(const char* line, int length, int column) {
    // Text without a number gives 0, so a keyword standing without its value replaces the default
    // with 0.
    return std::strtol(at(line, length, column), nullptr, 10);
}

double read_double(const char* line, int length, int column) {
    return std::strtod(at(line, length, column), nullptr);
}

bool starts(const char* key, const char* word) {
    return std::strncmp(key, word, std::strlen(word)) == 0;
}

struct ColumnKey {
    const char* key;
    int field;
};

// Four-character column keys; "mag " is tested apart because "mag lim " shares its start.
constexpr ColumnKey kColumnKeys[] = {
    {"ra h", TDF_RA_H}, {"ra m", TDF_RA_M}, {"ra s", TDF_RA_S}, {"de d", TDF_DE_D},
    {"de m", TDF_DE_M}, {"de s", TDF_DE_S}, {"size", TDF_SIZE}, {"sizm", TDF_SIZM},
    {"sizs", TDF_SIZS}, {"text", TDF_TEXT}, {"siz2", TDF_SIZ2}, {"pa  ", TDF_PA},
    {"de c", TDF_DE_SIGN}, {"ra c", TDF_RA_SIGN}, {"ra p", TDF_PM_RA}, {"pm  ", TDF_PM_RA},
    {"de p", TDF_PM_DE}, {"pmpa", TDF_PM_DE},
};

int column_field(const char* key) {
    // "mag lim" has to give -1 here, or the column branch would take the line before the keyword
    // chain sees it.
    if (starts(key, "mag ") && !starts(key, "mag lim")) return TDF_MAG;
    for (const ColumnKey& k : kColumnKeys)
        if (std::strncmp(key, k.key, 4) == 0) return k.field;
    return -1;
}

// Appends a string to the definition's text area: its offset, or -1 when it does not fit.
int add_string(TdfDefinition* def, const char* text, int length, bool* overflow) {
    // One byte stays free behind the strings for the name of the definition file.
    if (def->strings_end + length + 1 > kTdfStringArea - 1) {
        *overflow = true;
        // strings_end stays where it was, so a shorter text may still fit later, but the overflow
        // flag is never cleared and the parser refuses the definition at its end.
        return -1;
    }
    int offset = def->strings_end;
    std::memcpy(def->strings + offset, text, static_cast<size_t>(length));
    def->strings[offset + length] = 0;
    def->strings_end += length + 1;
    return offset;
}

int add_string(TdfDefinition* def, const char* text, bool* overflow) {
    return add_string(def, text, static_cast<int>(std::strlen(text)), overflow);
}

// A colour at the text: "c" and a palette index, or "C" and a hexadecimal colour word. The
// characters read are passed over; -1 when neither stands there.
int read_colour(const char*& p) {
    // The digit is required so that words merely starting with "c", and signs or blanks that
    // strtol would accept, are not read as a palette index.
    if (*p == 'c' && std::isdigit(static_cast<unsigned char>(p[1]))) {
        char* end = nullptr;
        long index = std::strtol(p + 1, &end, 10);
        p = end;
        return palette_colour(static_cast<int>(index));
    }
    if (*p == 'C' && std::isxdigit(static_cast<unsigned char>(p[1]))) {
        char* end = nullptr;
        unsigned long word = std::strtoul(p + 1, &end, 16);
        p = end;
        return static_cast<int>(word);
    }
    return -1;
}

void read_symbol(TdfDefinition* def, const char* text, bool* overflow) {
    // The whole text is stored, colour prefix and label part included; the colours are read from
    // the caller's line and do not shorten it.
    def->symbol = add_string(def, text, overflow);
    const char* p = text;
    def->colour = read_colour(p);
    // The label takes the symbol's colour unless a part after ';' gives its own: "c3" uses palette
    // entry 3 for both, "c3;c5" uses 5 for the label.
    def->label_colour = def->colour;
    if (const char* semi = std::strchr(text, ';')) {
        const char* q = semi + 1;
        int label = read_colour(q);
        // A hexadecimal word can itself come out as -1, so a moved pointer also counts as a colour
        // having been read.
        if (label != -1 || q != semi + 1) def->label_colour = label;
    }
}

void read_file_line(TdfDefinition* def, const char* line, int length, bool* overflow) {
    const char* name = at(line, length, 5);
    // A single character followed by a space is a language mark: the line counts only when it
    // matches the program's language letter, whatever its case, and the name then starts at column
    // 7 instead of 5.
    if (length > 6 && line[6] == ' ') {
        if (ascii_tolower(static_cast<unsigned char>(line[5])) !=
            ascii_tolower(static_cast<unsigned char>(language_letter())))
            return;
        name = at(line, length, 7);
    }
    // Each accepted line pushes the previous name into second_file, so the last one is tried first
    // and the one before it is the fallback. Names older than these two are no longer reachable.
    def->second_file = def->data_file;
    def->data_file = add_string(def, name, overflow);
}

void clear_definition(TdfDefinition* def) {
    std::memset(def, 0, sizeof *def);
    // These must follow the memset: offset 0 is a valid place in the string area, so only -1 can
    // mean "no text".
    def->data_file = def->second_file = def->title = def->symbol = def->prefix = def->photometry = -1;
    def->epoch = def->pm_epoch = 2000.0;
    def->colour = def->label_colour = -1;
    def->max_field = 180000;
    def->labels_on = 1;
}

} // namespace

const char* tdf_text(const TdfDefinition& def, int offset) {
    return offset >= 0 && offset < kTdfStringArea ? def.strings + offset : nullptr;
}

int parse_tdf_definition(FILE* stream, TdfDefinition* def) {
    clear_definition(def);
    def->def_offset = std::ftell(stream);
    double ra_limit[2] = {0.0, 24.0}; // hours; the whole sky unless a "ralimit" line narrows it
    double dec_limit[2] = {-90.0, 90.0};
    bool overflow = false;
    bool ended = false;
    bool bad_number = false;
    char line[kLineBuffer];
    while (std::fgets(line, sizeof line, stream)) {
        int length = trim_right(line);
        // An empty line is caught here too, since its terminator compares below the space.
        if (static_cast<unsigned char>(line[0]) <= ' ' || line[0] == '#') continue;
        if (std::strncmp(line, "end", 3) == 0) {
            ended = true;
            break;
        }
        char key[20] = {};
        // Only the key is lowered, and only its first 19 characters; values are mostly taken from
        // the line itself so that file names and titles keep their case.
        for (int i = 0; i < 19 && i < length; ++i)
            key[i] = static_cast<char>(ascii_tolower(static_cast<unsigned char>(line[i])));

        // Column keys are tried first and match on four characters, so a new keyword beginning
        // with one of them would never reach the chain below.
        int field = column_field(key);
        if (field >= 0) {
            int start = 0, width = 0;
            if (std::sscanf(at(line, length, 4), "%d%d", &start, &width) != 2 || start <= 0 || width < 0) {
                debug_log("catalogue definition: column line refused: %s\n", line);
                continue;
            }
            // Columns count from 1 in the definition and from 0 in col_start, while goto_start
            // keeps the count from 1: "text 10 20" gives col_start 9, width 20 and goto_start 10.
            def->col_start[field] = start - 1;
            def->col_width[field] = width;
            // The text column serves as the "go to" column only while none is set; a "go to" line
            // overwrites it in either order.
            if (field == TDF_TEXT && def->goto_start == 0) {
                def->goto_start = start;
                def->goto_width = width;
            }
            // "pmpa" fills the same column field as "de p"; the mode tells them apart. A later
            // "pm_de_unit" line still replaces the unit set here.
            if (starts(key, "pmpa")) {
                def->pm_mode = 2;
                def->pm_de_unit = kDegToRad;
            }
            continue;
        }
        if (starts(key, "go to ")) {
            std::sscanf(at(line, length, 6), "%d %d", &def->goto_start, &def->goto_width);
        } else if (starts(key, "goto sp")) {
            def->name_flags |= 1;
        } else if (starts(key, "goto ca")) {
            def->name_flags |= 2;
        } else if (starts(key, "label s")) {
            def->name_flags |= 4;
        } else if (starts(key, "epoch ")) {
            def->epoch = read_double(line, length, 6);
        } else if (starts(key, "align ")) {
            def->align = static_cast<int>(read_long(line, length, 6));
        } else if (starts(key, "is geo")) {
            def->is_geo = 1;
        } else if (starts(key, "mag lim ")) {
            def->mag_limit = static_cast<int>(read_long(line, length, 8));
        } else if (starts(key, "shutoff ")) {
            // The character stands directly before its column number: "shutoff X12" gives 'X' and
            // 12.
            def->shutoff_char = static_cast<unsigned char>(*at(line, length, 8));
            def->shutoff_column = static_cast<int>(read_long(line, length, 9));
        } else if (starts(key, "turnon ")) {
            def->turnon_char = static_cast<unsigned char>(*at(line, length, 8));
            def->turnon_column = static_cast<int>(read_long(line, length, 9));
        } else if (starts(key, "resize ")) {
            def->resize = read_double(line, length, 7);
        } else if (starts(key, "volatile")) {
            def->is_volatile = 1;
        } else if (starts(key, "pm_ra_unit ")) {
            def->pm_ra_unit = read_double(line, length, 11);
        } else if (starts(key, "pm_de_unit ")) {
            def->pm_de_unit = read_double(line, length, 11);
        } else if (starts(key, "pm_ra_sec")) {
            def->pm_mode = 1;
        } else if (starts(key, "second_loc ")) {
            def->second_loc = static_cast<int>(read_long(line, length, 11));
            // With 0 replaced, a 0 in the field can only mean that there was no such line.
            if (def->second_loc == 0) def->second_loc = 9999;
        } else if (starts(key, "toler ")) {
            def->tolerance = read_double(line, length, 6) * kPi / 180.0;
        } else if (starts(key, "units")) {
            // The digit joined to the keyword picks the slot, 0 to 6: "units3 120" stores 120 in
            // units[3].
            int n = length > 5 ? line[5] - '0' : -1;
            if (n < 0 || n > 6) {
                debug_log("catalogue definition: units line refused: %s\n", line);
                continue;
            }
            def->units[n] = static_cast<int>(read_long(line, length, 6));
        } else if (starts(key, "file ")) {
            read_file_line(def, line, length, &overflow);
        } else if (starts(key, "pref ")) {
            def->prefix = add_string(def, at(line, length, 5), &overflow);
        } else if (starts(key, "photo ")) {
            def->photometry = add_string(def, at(line, length, 6), &overflow);
        } else if (starts(key, "type ")) {
            if (key[5] == 's')
                read_symbol(def, at(line, length, 6), &overflow);
            else
                def->type = static_cast<int>(read_long(line, length, 5));
        } else if (starts(key, "shown ")) {
            int v = static_cast<int>(read_long(line, length, 6));
            // The low two bits are the mode and bit 4 turns labels off: "shown 5" gives mode 1
            // without labels.
            def->shown_mode = v & 3;
            def->labels_on = (v & 4) ? 0 : 1;
        } else if (starts(key, "charset ")) {
            def->flags |= 1;
        } else if (starts(key, "flags ")) {
            // Or-ed in, so the bit set by a "charset" line survives whichever of the two comes
            // first.
            def->flags |= static_cast<int>(std::strtol(key + 6, nullptr, 10));
        } else if (starts(key, "sort ")) {
            def->sort_key = static_cast<int>(read_long(line, length, 5));
        } else if (starts(key, "nlines")) {
            def->record_count = read_long(line, length, 6);
        } else if (starts(key, "field ")) {
            double lo = 0.0, hi = 0.0;
            std::sscanf(at(line, length, 6), "%lf %lf", &lo, &hi);
            // Widths in degrees, kept in hundredths: a width past 2e7 degrees or no number
            // (-1e308, nan) is no width.
            if (std::isfinite(lo) && std::isfinite(hi) && std::fabs(lo) < 2e7 && std::fabs(hi) < 2e7) {
                // Adding 0.5 before truncation rounds positive widths: 1.25 degrees becomes 125.
                // The 2e7 bound keeps the product at about 2e9, within an int.
                def->min_field = static_cast<int>(std::trunc(0.5 + 100.0 * lo));
                def->max_field = static_cast<int>(std::trunc(0.5 + 100.0 * hi));
            } else {
                bad_number = true;
            }
        } else if (starts(key, "line size ")) {
            def->line_size = static_cast<int>(read_long(line, length, 10));
        } else if (starts(key, "declimit ")) {
            std::sscanf(at(line, length, 8), "%lf %lf", &dec_limit[0], &dec_limit[1]);
        } else if (starts(key, "ralimit ")) {
            std::sscanf(at(line, length, 8), "%lf %lf", &ra_limit[0], &ra_limit[1]);
        } else if (starts(key, "offset ")) {
            def->data_offset = read_long(line, length, 7);
        } else if (starts(key, "title ")) {
            // The title is cut at column 45, so at most 39 characters are kept.
            int end = length < 45 ? length : 45;
            int begin = length < 6 ? length : 6;
            def->title = add_string(def, line + begin, end - begin, &overflow);
        }
    }
    // Right ascension is mirrored as 24h minus the value, so the upper limit yields the minimum:
    // "ralimit 6 12" becomes 12h to 18h, that is pi to 1.5 pi.
    def->ra_min = (24.0 - ra_limit[1]) * kPi / 12.0;
    def->ra_max = (24.0 - ra_limit[0]) * kPi / 12.0;
    def->dec_min = dec_limit[0] * kPi / 180.0;
    def->dec_max = dec_limit[1] * kPi / 180.0;
    if (def->line_size < 0) def->line_size = 0;
    // Without an "end" line the result is end of file, even if some lines were applied; the checks
    // below are not reached.
    if (!ended) return kTdfEndOfFile;
    const double numbers[] = {def->epoch, def->resize, def->pm_ra_unit, def->pm_de_unit, def->tolerance,
                              ra_limit[0], ra_limit[1], dec_limit[0], dec_limit[1]};
    // strtod and sscanf accept "nan" and "inf" as numbers, so the values are tested after reading.
    for (double v : numbers) bad_number = bad_number || !std::isfinite(v);
    if (bad_number) {
        debug_log("catalogue definition at byte %ld: a number that is none (nan, inf, past range); not used\n",
                  def->def_offset);
        return kTdfRefused;
    }
    if (overflow) {
        debug_log("catalogue definition at byte %ld: its texts do not fit; not used\n", def->def_offset);
        return kTdfRefused;
    }
    return kTdfParsed;
}

namespace {

FILE* open_data_name(const char* name) {
    if (!name || !*name) return nullptr;
    // A leading '!' sends the name to open_data_file without its first three characters; other
    // names go to open_path as written.
    if (name[0] == '!') return std::strlen(name) > 3 ? open_data_file(name + 3, "rb") : nullptr;
    return open_path(name, "rb");
}

} // namespace

FILE* open_tdf_data(TdfDefinition* def) {
    FILE* f = open_data_name(tdf_data_file(*def));
    if (!f && def->second_file >= 0) {
        // After the swap data_file names the file actually tried last, so later users of the
        // definition see the one that opened. The swap stays even if this attempt fails as well.
        std::swap(def->data_file, def->second_file);
        f = open_data_name(tdf_data_file(*def));
    }
    return f;
}

void open_tdf_compressed(FILE* stream, TdfDefinition* def) {
    def->crunched = nullptr;
    if (!stream) return;
    long at_start = std::ftell(stream);
    int header[2] = {0, 0};
    if (CrunchedFile* c = open_crunched_file(stream, 1024, header)) {
        def->crunched = c;
        // The counts from the compressed file's header replace those of the "nlines" and "line
        // size" lines.
        def->record_count = header[0];
        def->line_size = header[1];
    } else {
        // The probe may have moved the stream, so a plain file is put back where it stood.
        std::fseek(stream, at_start, SEEK_SET);
    }
}

void close_tdf_data(FILE* stream, TdfDefinition* def) {
    // The compressed reader was opened on this stream, so it is closed first. Its pointer is then
    // cleared, but the caller's stream pointer is not and must not be used again.
    if (def->crunched) close_crunched_file(def->crunched);
    def->crunched = nullptr;
    if (stream) std::fclose(stream);
}

// Drops leading and trailing spaces and reduces inner runs to one: "  NGC   7 " becomes "NGC 7". A
// space is written only once another character follows it. The output never overtakes the input,
// so both may be the same buffer; otherwise out needs room for the input's length plus the
// terminator.
void squeeze_spaces(char* out, const char* in) {
    while (*in == ' ')
        ++in;
    char* o = out;
    bool blank = false;
    for (; *in; ++in) {
        if (*in == ' ') {
            blank = true;
            continue;
        }
        if (blank) *o++ = ' ';
        blank = false;
        *o++ = *in;
    }
    *o = 0;
}
