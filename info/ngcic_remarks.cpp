// The NGC/IC information text (see ngcic_remarks.h).
#include "info/ngcic_remarks.h"
#include "platform/ascii_case.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

#include "catalogs/constellation_lookup.h"
#include "catalogs/record_lookups.h"
#include "engine/chart/chart_state.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/texts.h"
#include "engine/core/canned_templates.h"
#include "info/galaxy_remarks.h"
#include "info/dso_catalogue_remarks.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "engine/core/text_lines.h"
#include "platform/paths.h"

namespace {

// Builds the information text of one NGC or IC object from a series of separate sources, passing
// over a source that the code here cannot open or read. One key covers both catalogues and is
// turned back into the number, designation or file name that a source needs. The two note readers
// scan text files line by line, begin at the object's own header and stop at that of another
// object. The cross index comes last and hands control to the galaxy or deep-sky catalogue
// printer.
constexpr long kIcBase = 10000;
constexpr long kLastNgc = 7840;
constexpr long kLastIc = 5386;
constexpr long kLastCrossKey = 17839;

// The gap from 7841 to 10000 belongs to neither catalogue and is refused. IC numbers take the keys
// 10001 to 15386.
bool is_ngcic_key(long key) {
    return (key >= 1 && key <= kLastNgc) || (key > kIcBase && key <= kIcBase + kLastIc);
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The end is cut back to the text's length, so callers may pass a buffer size or a column past the
// end; a start beyond the text gives an empty string. The unsigned comparison keeps bytes above
// 127 from being trimmed as control characters.
std::string trimmed(const char* text, size_t from, size_t to) {
    const size_t n = std::strlen(text);
    if (to > n) to = n;
    while (from < to && static_cast<unsigned char>(text[from]) <= ' ') ++from;
    while (to > from && static_cast<unsigned char>(text[to - 1]) <= ' ') --to;
    return from < to ? std::string(text + from, to - from) : std::string();
}

// The NGC 2000.0 position and description of the object.
void print_ngc2000_data(long key) {
    char record[200];
    if (read_ngc2000_record(key, record, sizeof record) != 0) return;
    // 29 characters are the least that hold the declination field, columns 22 to 28.
    if (std::strlen(record) < 29) return;
    if (const char* t = get_text_string(564)) remarks_printf("%s\n", t);
    char ra[16] = {}, dec[16] = {};
    std::memcpy(ra, record + 13, 8);
    // The unit marks overwrite fixed columns of the copied fields: "00 42.7 " becomes "00h42.7m"
    // and "+41 16 " becomes "+41 16'".
    ra[2] = 'h';
    ra[7] = 'm';
    std::memcpy(dec, record + 22, 7);
    dec[6] = '\'';
    remarks_text_value(428, ra);
    remarks_text_value(429, dec);
    const std::string description = trimmed(record, 49, 99);
    if (!description.empty()) remarks_data_line(description.c_str());
    remarks_printf("\n");
}

// A notes file name from "dvk.dat": a bare name in the notes folder, never a path.
bool is_bare_file_name(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

// The header of the second observer's comments that a line is, as a key; 0 for none.
long comment_header_key(const char* line) {
    // A header has its number in four columns and then ends or goes on with " =". "NGC 0224" gives
    // 224 and "IC 0434 = ..." gives 10434, while a sentence such as "NGC 0224 is large" gives 0.
    const size_t n = std::strlen(line);
    if (starts_with(line, "NGC ") && (n == 8 || (n > 9 && line[8] == ' ' && line[9] == '=')))
        return std::atol(line + 3);
    if (starts_with(line, "IC ") && (n == 7 || (n > 8 && line[7] == ' ' && line[8] == '=')))
        return kIcBase + std::atol(line + 2);
    return 0;
}

} // namespace

// Record of the cross index "ngc2000\ngc2cats.idx" for a key: the catalogue in the top 8 bits
// (1 PGC, 2 bright nebulae, 3 open clusters, 4 globular clusters), the number in the low 24.
// 0 when the key is outside 1..17839 or the file is missing or short.
static unsigned long ngcic_cross_index(long key) {
    if (key < 1 || key > kLastCrossKey) return 0;
    FILE* f = open_data_file("ngc2000\\ngc2cats.idx", "rb");
    if (!f) return 0;
    unsigned char word[4] = {};
    // The key is used directly as the record number, four bytes each, so the record at offset 0 is
    // not read.
    const bool read = std::fseek(f, key * 4, SEEK_SET) == 0 && std::fread(word, 1, 4, f) == 4;
    std::fclose(f);
    if (!read) return 0;
    // The lowest byte comes first: 41 0A 00 01 (hex) gives 0x01000A41, catalogue 1 and number
    // 2625. The top byte is widened before its shift because a value of 128 or more would not fit
    // a signed int.
    return word[0] | (word[1] << 8) | (word[2] << 16) | (static_cast<unsigned long>(word[3]) << 24);
}

void print_wrapped_text(const char* text, int limit) {
    // A limit of zero would remove nothing in the hard cut below and the loop would not end.
    if (!text || limit < 1) return;
    std::string rest(text);
    while (static_cast<int>(rest.size()) > limit) {
        // The search includes the position at the limit itself, so a full line still fits: with
        // limit 11, "hello world again" breaks after "hello world".
        size_t cut = rest.rfind(' ', static_cast<size_t>(limit));
        // A break at position 0 would print an empty line, so a leading blank with no later one in
        // reach also takes the hard cut.
        if (cut == std::string::npos || cut == 0) {
            // No blank to break at: the run is cut at the limit.
            remarks_data_line(rest.substr(0, static_cast<size_t>(limit)).c_str());
            rest.erase(0, static_cast<size_t>(limit));
            continue;
        }
        remarks_data_line(rest.substr(0, cut).c_str());
        rest.erase(0, cut + 1);
    }
    remarks_data_line(rest.c_str());
}

void print_wrapped_text(const char* text) {
    print_wrapped_text(text, 75);
}

// Whether a line of the first observer's notes opens the entry of another object.
static bool is_double_star_catalogue(const char* line) {
    // The prefixes are compared with their case and only at the start of a line, so a line of
    // running text that happens to begin with one also closes the entry.
    static const char* const prefixes[] = {"NGC ", "IC ", "B ", "PK", "ABELL ", "PAL ", "UGC ", "van den ",
                                           "Sharpless ", "Ru ", "MGC ", "DoDz ", "Collinder ", "Basel ", "BD "};
    for (const char* p : prefixes)
        if (starts_with(line, p)) return true;
    return std::strstr(line, "Double Stars") != nullptr;
}

void print_observer_ngcic_notes(const double position[2], const char* designation) {
    char abbrev[4] = {};
    // The constellation chooses the notes file, so the position must be that of the object named
    // by the designation.
    if (constellation_abbrev_at(position, abbrev) < 0) return;
    FILE* list = open_local_copy("ngcic\\dalvirek\\dvk.dat", "rb");
    if (!list) return;
    std::string file;
    char line[3000];
    while (read_cut_line(line, 90, list)) {
        // The list may spell the abbreviations in capitals.
        if (ascii_strncasecmp(line, abbrev, 3) == 0 && line[3] == ' ') {
            // The abbreviation fills columns 0 to 2 and a blank column 3, so the file name starts
            // at column 4.
            file = trimmed(line, 4, sizeof line);
            break;
        }
    }
    std::fclose(list);
    // This also ends the search when the list has no line for the constellation and the name is
    // still empty.
    if (!is_bare_file_name(file)) return;
    FILE* notes = open_local_copy(("ngcic\\dalvirek\\" + file).c_str(), "rb");
    if (!notes) return;
    // The blank keeps "NGC 22" from matching the entry of "NGC 224".
    const std::string start = std::string(designation) + " ";
    bool inside = false;
    while (read_cut_line(line, sizeof line, notes)) {
        // The opening line must not reach the test for another object: it starts with "NGC " or
        // "IC " itself and would close its own entry.
        if (!inside) {
            if (!starts_with(line, start.c_str())) continue;
            inside = true;
            if (const char* t = get_text_string(1452)) remarks_printf("%s\n", t);
        } else if (is_double_star_catalogue(line)) {
            break;
        }
        print_wrapped_text(line);
    }
    std::fclose(notes);
}

void print_ngcic_comments(long key) {
    if (!is_ngcic_key(key)) return;
    const char* folder = get_config("NGCIC_PATH");
    if (!folder || !folder[0]) return;
    char name[64];
    if (key > kIcBase) {
        std::snprintf(name, sizeof name, "ics-allc.txt");
    } else {
        // NGC files cover 500 numbers each, except the last. Key 224 gives n0001-n0500c.txt, key
        // 7600 gives n7501-n7840c.txt.
        const long first = (key - 1) / 500 * 500 + 1;
        const long last = first == 7501 ? kLastNgc : first + 499;
        std::snprintf(name, sizeof name, "n%04ld-n%04ldc.txt", first, last);
    }
    std::string path(folder);
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    FILE* f = open_path(path + name, "rb");
    if (!f) return;
    char line[90];
    bool inside = false;
    while (read_cut_line(line, sizeof line, f)) {
        const long header = comment_header_key(line);
        // Only the header of a different object ends the comments. A repeated header of the same
        // object is printed as an ordinary line, without a second heading.
        if (header && header != key && inside) break;
        if (header == key && !inside) {
            inside = true;
            remarks_printf("\nComments from ^Veltrast^'s notes:\n\n");
        }
        if (inside) remarks_data_line(line);
    }
    std::fclose(f);
}

void print_ngcic_remarks(ChartState* chart, long key) {
    if (!is_ngcic_key(key)) return;
    const bool ic = key > kIcBase;
    const long number = ic ? key - kIcBase : key;
    print_ngc2000_data(key);

    char note[201];
    // The note is wrapped at 60 characters, narrower than the 75 used for the observer's notes.
    if (read_sac_note(key, note, sizeof note) == 0) {
        const std::string text = trimmed(note, 0, sizeof note);
        if (!text.empty()) print_wrapped_text(text.c_str(), 60);
    }
    // The notes files are chosen by catalogue and searched by the plain number, not by the shifted
    // key.
    print_notes_by_number(ic ? "ic" : "ngc", number);

    char designation[16];
    std::snprintf(designation, sizeof designation, ic ? "IC %ld" : "NGC %ld", number);
    const double position[2] = {chart->found.ra, chart->found.dec};
    print_observer_ngcic_notes(position, designation);
    print_ngcic_comments(key);

    char sac[400];
    // The template gets the record only when it is longer than 250 characters; a shorter one is
    // passed over.
    if (find_sac_record(ic ? 1 : 0, static_cast<int>(number), 0, sac, sizeof sac) == 0 && std::strlen(sac) > 250)
        print_canned_text("sac_72", sac);

    const unsigned long word = ngcic_cross_index(key);
    // Zero stands both for an object without a cross reference and for an index that could not be
    // read.
    if (!word) return;
    const unsigned long xcat = word >> 24;
    const long data = static_cast<long>(word & 0xFFFFFF);
    debug_log("xcat %lx  xindex_data %ld\n", xcat, data);
    // The index has its own catalogue codes, so each is mapped to the type number that the
    // deep-sky printer takes. A code outside 1 to 4 prints nothing more.
    switch (xcat) {
    case 1: print_galaxy_remarks(chart, data); break;
    case 2: print_dso_catalogue_remarks(chart, 3, data); break;
    case 3: print_dso_catalogue_remarks(chart, 183, data); break;
    case 4: print_dso_catalogue_remarks(chart, 30, data); break;
    default: break;
    }
}
