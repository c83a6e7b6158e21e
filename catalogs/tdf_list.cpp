// The catalogue list "tdf_list.dat" and the settings of one listed definition, with their
// rewrite into the ".tdf" file. A list line is "%-55s %-23s %9ld %c %s": the data file, the
// ".tdf" name (column 56), the definition's byte offset (column 80), "*" when shown (column
// 90) and the title (column 92). Names that do not fit their columns are left out of the
// list, because a longer name would shift the columns read back.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogs/tdf_definitions.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/text_lines.h"
#include "engine/core/text_sort.h"
#include "engine/core/texts.h"
#include "platform/ascii_case.h"
#include "platform/paths.h"

// Declared ahead because set_tdf_settings calls it before its definition at the end of the file.
static int rewrite_tdf_settings(const char* list_line, const TdfDefinition* def);

namespace {

// Column numbers count from 0 and follow the widths of the list format: 55 characters and a blank
// put the ".tdf" name at 56, 23 more and a blank put the offset at 80, and nine digits, a blank,
// the mark and a blank put the title at 92. A change here needs the same change in the format
// string of build_tdf_list.
constexpr int kDataColumns = 55;
constexpr int kTdfColumns = 23;
constexpr int kTdfNameColumn = 56;
constexpr int kOffsetColumn = 80;
constexpr int kTitleColumn = 92;

bool starts_nocase(const std::string& line, const char* word) {
    size_t n = std::strlen(word);
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (ascii_tolower(static_cast<unsigned char>(line[i])) != ascii_tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// The name with the character after the extension's dot replaced; the name itself when it
// has no extension.
std::string with_extension_letter(const std::string& name, char letter) {
    size_t slash = name.find_last_of("\\/");
    size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder name, and a final dot has no letter after it
    // to replace. Otherwise "stars.tdf" with 'e' becomes "stars.edf".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= name.size())
        return name;
    std::string out = name;
    out[dot + 1] = letter;
    return out;
}

// Opens the language variant of a ".tdf" name when there is one, else the name; `opened`
// receives the name that opened.
FILE* open_tdf_variant(const std::string& name, std::string& opened, char exception_from, char exception_to) {
    char letter = language_letter();
    if (letter == exception_from) letter = exception_to;
    // Letter 'e' or 0 goes straight to the plain name. For other letters a variant that does not
    // open falls back to it as well.
    if (letter != 'e' && letter != 0) {
        std::string variant = with_extension_letter(name, letter);
        if (variant != name) {
            if (FILE* f = open_data_file(variant.c_str(), "rb")) {
                opened = variant;
                return f;
            }
        }
    }
    opened = name;
    return open_data_file(name.c_str(), "rb");
}

// Takes the matches of the pattern as given first, then those under the data root. A root file
// whose name is already held, in whatever letter case, is dropped, so its definitions are not
// listed twice.
std::vector<std::string> matching_names(const char* pattern) {
    std::vector<std::string> names;
    for (const PathEntry& e : list_matching(pattern))
        if (!e.is_folder) names.push_back(e.name);
    std::string root;
    if (data_root(root, 0) == 0 && !root.empty()) {
        for (const PathEntry& e : list_matching(root + pattern)) {
            if (e.is_folder) continue;
            bool known = false;
            for (const std::string& n : names)
                known = known || compare_texts_nocase(n.c_str(), e.name.c_str()) == 0;
            if (!known) names.push_back(e.name);
        }
    }
    return names;
}

// The ".tdf" name of a list line: from column 56 up to the first blank.
std::string tdf_name_of(const char* list_line) {
    // The length is tested before the pointer is moved, so a short line gives an empty name, which
    // the callers treat as failure.
    if (!list_line || std::strlen(list_line) <= static_cast<size_t>(kTdfNameColumn)) return {};
    const char* p = list_line + kTdfNameColumn;
    size_t n = 0;
    while (p[n] && p[n] != ' ' && n < static_cast<size_t>(kTdfColumns))
        ++n;
    return std::string(p, n);
}

void trim(std::string& line) {
    // Strips blanks, tabs and the carriage return alike. The cast keeps bytes above 127 from
    // counting as negative and being cut off as blanks.
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
        line.pop_back();
}

// The rest of a "file " line names the definition's data file (also in its language form).
bool names_data_file(const std::string& line, const char* data_file) {
    if (!data_file || line.size() < 5) return false;
    if (line.compare(5, std::string::npos, data_file) == 0) return true;
    // The language form has one letter and a blank before the name: in "file f stars.dat" the
    // letter is at 5, the blank at 6 and the name starts at 7.
    return line.size() > 7 && line[6] == ' ' && line.compare(7, std::string::npos, data_file) == 0;
}

// Copies one variant with the settings put in; 0 when the new text replaced it.
int rewrite_variant(FILE* in, const std::string& name, const TdfDefinition* def) {
    // A copy under "user\" is the one replaced when it exists, whichever file the input stream was
    // opened from.
    std::string target = path_exists("user\\" + name) ? "user\\" + name : name;
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, target.c_str());
    if (!out) return -1;
    const char* data_file = tdf_data_file(*def);
    bool inside = false;
    std::string line;
    while (read_cut_line(line, std::string::npos, in, LineTail::None)) {
        trim(line);
        // Settings lines are changed only while `inside` is set; lines outside such a block are
        // copied with just their trailing blanks removed.
        if ((starts_nocase(line, "file ") && names_data_file(line, data_file)) || starts_nocase(line, "go_to_top") ||
            starts_nocase(line, "multi-file"))
            inside = true;
        else if (line.compare(0, 3, "end") == 0)
            inside = false;
        if (inside) {
            // The old lines are dropped because current values are written just before the "shown"
            // line; keeping them would leave two settings in one block.
            if (starts_nocase(line, "field ") || starts_nocase(line, "mag lim ")) continue;
            if (starts_nocase(line, "shown ")) {
                // Limits are held in hundredths, so 1250 is written as 12.50 and 5 as 0.05. The
                // full range 0 to 180000 gets no line, nor does a magnitude limit of 0.
                if (def->min_field != 0 || def->max_field != 180000)
                    std::fprintf(out, "field %d.%02d %d.%02d\r\n", def->min_field / 100, def->min_field % 100,
                                 def->max_field / 100, def->max_field % 100);
                if (def->mag_limit != 0) std::fprintf(out, "mag lim %d\r\n", def->mag_limit);
                // Labels switched off are stored as 4 added to the mode: mode 2 without labels
                // becomes "shown 6".
                line = "shown " + std::to_string(def->labels_on ? def->shown_mode : def->shown_mode + 4);
            } else if (starts_nocase(line, "type s") && line.size() > 6 && (line[6] == 'c' || line[6] == 'C') &&
                       def->colour >= 0) {
                char head[32];
                std::snprintf(head, sizeof head, "type sC%06x", static_cast<unsigned>(def->colour));
                // Only the colour digits change; the text from the semicolon on is kept. Colour
                // 255 gives "type sC0000ff", and a negative colour leaves the line as it was.
                size_t semi = line.find(';');
                line = head + (semi == std::string::npos ? std::string() : line.substr(semi));
            }
        }
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputs("\r\n", out);
    }
    return finish_rewrite(rewrite);
}

} // namespace

// With list_all, hidden definitions are listed too and the order goes by title; otherwise only
// shown ones are kept, ordered from the ".tdf" name. Files that cannot be opened are passed over,
// and -1 means the list could not be begun.
int build_tdf_list(const char* list_file, const char* pattern, int list_all, int geo_only) {
    std::vector<std::string> lines;
    TdfDefinition def;
    for (const std::string& found : matching_names(pattern)) {
        std::string opened;
        FILE* f = open_tdf_variant(found, opened, 0, 0);
        if (!f) continue;
        std::string previous_title;
        bool have_previous = false;
        int r;
        while ((r = parse_tdf_definition(f, &def)) != kTdfEndOfFile) {
            if (r != kTdfParsed) continue;
            const char* title = tdf_title(def) ? tdf_title(def) : "";
            // Only neighbours in one file are compared: titles A, A, B, A are listed as A, B, A
            // under list_all. The title is remembered before the filters, so a definition they
            // drop still counts as the previous one.
            bool repeat = have_previous && previous_title == title;
            previous_title = title;
            have_previous = true;
            if (list_all && repeat) continue;
            if (!(list_all || def.shown_mode != 0) || (geo_only && !def.is_geo)) continue;
            const char* data_file = tdf_data_file(def) ? tdf_data_file(def) : "";
            bool gsc22 = opened.size() >= 6 && compare_texts_nocase(opened.substr(0, 6).c_str(), "gsc22.") == 0;
            // Other definitions are listed only if their data file opens. The name is fetched
            // again afterwards, since the open receives the definition to write to.
            if (!gsc22 && !def.is_volatile) {
                FILE* data = open_tdf_data(&def);
                if (!data) continue;
                std::fclose(data);
                data_file = tdf_data_file(def);
            }
            if (std::strlen(data_file) > kDataColumns || opened.size() > kTdfColumns) {
                debug_log("catalogue list: %s (%s) left out, its names are too long for the list\n", opened.c_str(),
                          data_file);
                continue;
            }
            char entry[200];
            // The columns before the title take 92 of the 199 usable characters, so a title is cut
            // after 107.
            std::snprintf(entry, sizeof entry, "%-55s %-23s %9ld %c %s", data_file, opened.c_str(), def.def_offset,
                          def.shown_mode ? '*' : ' ', title);
            lines.push_back(entry);
        }
        std::fclose(f);
    }
    std::vector<char*> keys;
    // Pointers are taken only once `lines` is complete, because a later push_back could move the
    // strings and leave them dangling. The sort then reorders pointers, not text.
    for (std::string& l : lines)
        keys.push_back(l.data());
    shell_sort_lines(static_cast<int>(keys.size()), keys.data(), list_all ? kTitleColumn : kTdfNameColumn);
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, list_file, true);
    if (!out) return -1;
    // The first line holds the number of entries in four digits, 12 as "0012", and is not an entry
    // itself.
    std::fprintf(out, "%04d\r\n", static_cast<int>(keys.size()));
    for (char* l : keys)
        std::fprintf(out, "%s\r\n", l);
    return finish_rewrite(rewrite);
}

// Opens the name exactly as listed, without choosing a language variant again: the list stores the
// variant that was parsed, and the byte offset is valid only in that file. Returns the parser's
// result, or -1 when the line is too short or the file cannot be opened or positioned.
int load_tdf_definition(const char* list_line, TdfDefinition* out) {
    std::string name = tdf_name_of(list_line);
    if (name.empty() || std::strlen(list_line) <= static_cast<size_t>(kOffsetColumn)) return -1;
    FILE* f = open_data_file(name.c_str(), "rb");
    if (!f) return -1;
    long offset = std::strtol(list_line + kOffsetColumn, nullptr, 10);
    int r = std::fseek(f, offset, SEEK_SET) == 0 ? parse_tdf_definition(f, out) : -1;
    std::fclose(f);
    return r;
}

// On a result other than kTdfParsed, `out` and the line stay untouched. The caller's line must be
// writable, with room for 92 characters, the title and its terminator.
int get_tdf_settings(char* list_line, TdfSettings* out) {
    TdfDefinition def;
    int r = load_tdf_definition(list_line, &def);
    if (r != kTdfParsed) return r;
    out->shown_mode = def.shown_mode;
    out->labels_on = def.labels_on;
    out->mag_limit = def.mag_limit;
    out->min_field = def.min_field;
    out->max_field = def.max_field;
    out->has_names = def.col_width[TDF_TEXT] != 0;
    out->has_magnitudes = def.col_width[TDF_MAG] != 0;
    out->colour = def.colour;
    // A line of the shell's pick list may come without its title: the dialog shows it.
    size_t length = std::strlen(list_line);
    if (length <= static_cast<size_t>(kTitleColumn) && tdf_title(def)) {
        // Blanks fill the gap up to column 92, overwriting the old terminator: a line of 90
        // characters gets two. The copied title ends the line again.
        for (size_t i = length; i < static_cast<size_t>(kTitleColumn); ++i)
            list_line[i] = ' ';
        std::strcpy(list_line + kTitleColumn, tdf_title(def));
    }
    return r;
}

void set_tdf_settings(const char* list_line, const TdfSettings* in) {
    TdfDefinition def;
    // The definition is read afresh so that the rewrite knows its data file; only the six settings
    // are replaced. A line that does not load changes nothing, and the caller is not told whether
    // the rewrite succeeded.
    if (load_tdf_definition(list_line, &def) != kTdfParsed) return;
    def.shown_mode = in->shown_mode;
    def.labels_on = in->labels_on;
    def.mag_limit = in->mag_limit;
    def.min_field = in->min_field;
    def.max_field = in->max_field;
    def.colour = in->colour;
    rewrite_tdf_settings(list_line, &def);
}

// Writes the definition's settings into its ".tdf" file and its language variants. 0 when a
// file was rewritten, else -1.
static int rewrite_tdf_settings(const char* list_line, const TdfDefinition* def) {
    std::string name = tdf_name_of(list_line);
    if (name.empty()) return -1;
    int result = -1;
    // Two letters are tried because an extension that already begins with 'x' comes back unchanged
    // for 'x', but not for 'y'.
    bool has_extension = with_extension_letter(name, 'x') != name || with_extension_letter(name, 'y') != name;
    for (const char* letter = "tabceisfdk"; *letter; ++letter) {
        std::string variant = with_extension_letter(name, *letter);
        // Without an extension each letter gives the same name, so stopping after 't' keeps the
        // one file from being rewritten ten times.
        if (!has_extension && *letter != 't') break; // no extension: the file alone
        FILE* in = open_data_file(variant.c_str(), "rb");
        if (!in) continue;
        int r = rewrite_variant(in, variant, def);
        std::fclose(in);
        if (r == 0) {
            result = 0;
            // Changed settings lines can shift the definitions after them, so the byte offsets in
            // the list may no longer fit. One rewritten variant is enough for this and for the
            // result 0, even if others fail.
            tdf_list_stale = 1;
        }
    }
    return result;
}
