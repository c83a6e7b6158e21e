// The ESO archive's USNO-A2.0 answer turned into the fixed rows of our extract files.
//
// The archive's catalogue server answers in the tab-separated table form of the skycat
// servers: a title line, then optional "name: value" parameter lines, '#' comments and free
// text, then the column names between single tabs, a line of dashes, and one line per star
// with its fields between tabs, up to the end (or an "[EOD]" line). The columns are found by
// name, in any case: the identifier ("Id"; the archive's "zone-number" text), "ra" and "dec"
// (decimal degrees, or sexagesimal hours and degrees with ':' between the parts), and the
// red magnitude "r_mag" or else the first column whose name holds "mag". Where a name is
// missing, the table's id_col, ra_col and dec_col parameters place the column (-1: none), and
// without them the form's defaults do: the identifier, right ascension and declination are
// the first three columns.
#include "fetchsky/converters.h"
#include "fetchsky/debug_txt.h"
#include "fetchsky/extract_rows.h"
#include "platform/ascii_case.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool holds_mag(std::string_view name) {
    for (size_t i = 0; i + 3 <= name.size(); ++i)
        if (ascii_strncasecmp(name.data() + i, "mag", 3) == 0) return true;
    return false;
}

struct Columns {
    int id = -1, ra = -1, dec = -1, mag = -1;
    bool position_twice = false; // "ra" or "dec" names two columns
};

// The column number a "name: value" parameter line of the head gives, or `fallback`.
int column_parameter(const std::vector<std::string_view>& head, std::string_view key, int fallback) {
    for (std::string_view line : head) {
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || !same_name(trimmed(line.substr(0, colon)), key)) continue;
        std::string value(trimmed(line.substr(colon + 1)));
        char* end = nullptr;
        long n = std::strtol(value.c_str(), &end, 10);
        if (!value.empty() && *end == 0 && n >= -1 && n < 10000) return static_cast<int>(n);
    }
    return fallback;
}

Columns find_columns(const std::vector<std::string_view>& names, const std::vector<std::string_view>& head) {
    Columns c;
    int first_mag = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string_view name = trimmed(names[i]);
        const int k = static_cast<int>(i);
        if ((c.ra >= 0 && same_name(name, "ra")) || (c.dec >= 0 && same_name(name, "dec")))
            c.position_twice = true;
        if (c.id < 0 && same_name(name, "id"))
            c.id = k;
        else if (c.ra < 0 && same_name(name, "ra"))
            c.ra = k;
        else if (c.dec < 0 && same_name(name, "dec"))
            c.dec = k;
        else if (c.mag < 0 && same_name(name, "r_mag"))
            c.mag = k;
        else if (first_mag < 0 && holds_mag(name))
            first_mag = k;
    }
    if (c.mag < 0) c.mag = first_mag;
    if (c.id < 0) c.id = column_parameter(head, "id_col", 0);
    if (c.ra < 0) c.ra = column_parameter(head, "ra_col", 1);
    if (c.dec < 0) c.dec = column_parameter(head, "dec_col", 2);
    if (c.id == c.ra || c.id == c.dec) c.id = -1;
    return c;
}

} // namespace

int convert_eso_table_text(std::string_view text, std::string& rows) {
    size_t from = text.find_first_not_of(" \t\r\n");
    if (from != std::string_view::npos && text[from] == '<') {
        debug_txt("eso table: the answer is a web page, not a table\n");
        return -1;
    }
    std::vector<std::string_view> head; // the lines before the dashes, comments left out
    Columns columns;
    int width = 0; // the number of column names
    bool in_data = false;
    int count = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#' || trimmed(line).empty()) continue;
        if (!in_data) {
            // The names line stands right before the dashes and names at least the two
            // position columns; a dash line in the free text above it is text.
            if (is_dash_line(line) && !head.empty()) {
                const std::vector<std::string_view> names = split_tabs(head.back());
                if (names.size() >= 2) {
                    columns = find_columns(names, head);
                    if (columns.position_twice) {
                        debug_txt("eso table: two columns are named ra or dec\n");
                        return kTsvColumnTwice;
                    }
                    width = static_cast<int>(names.size());
                    in_data = true;
                    continue;
                }
            }
            head.push_back(line);
            continue;
        }
        if (line.compare(0, 5, "[EOD]") == 0) break;
        if (put_table_row(rows, line, {columns.ra, columns.dec, columns.mag, columns.id})) ++count;
    }
    if (!in_data) {
        debug_txt("eso table: no column names and line of dashes\n");
        return -1;
    }
    if (columns.ra < 0 || columns.dec < 0 || columns.ra >= width || columns.dec >= width) {
        debug_txt("eso table: no right ascension or declination column\n");
        return -1;
    }
    return count;
}

int convert_eso_table(const std::string& output_file, const std::string& input_file, const char* mode) {
    std::string text;
    if (!read_answer_file(input_file, text)) return kConvertNoInput;
    std::string rows;
    const int count = convert_eso_table_text(text, rows);
    if (count == kTsvColumnTwice) return kConvertColumnTwice;
    if (count <= 0) {
        // A table without stars is refused too: the archive lists stars down to the plates'
        // limit in any field, so an empty answer means the query went wrong.
        debug_txt(count < 0 ? "eso table: the answer is not a tab-separated table\n"
                            : "eso table: the table lists no stars\n");
        return kConvertBadAnswer;
    }
    debug_txt("eso table: %d rows\n", count);
    return write_extract_rows(output_file, rows, mode);
}
