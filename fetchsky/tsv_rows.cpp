// VizieR's tab-separated answer (asu-tsv) turned into the fixed rows of our extract files.
//
// The request asks for the computed J2000 position columns (_RAJ2000, _DEJ2000) beside the
// source's own columns, so every answer carries the position under the same names whatever
// the catalogue. An answer holds one block per table: '#' comment lines, then a line of
// column names, a line of units, a line of dashes and the data lines, up to a blank or '#'
// line. Fields are separated by tabs; a missing value is blank.
#include "fetchsky/converters.h"
#include "fetchsky/debug_txt.h"
#include "fetchsky/extract_rows.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

struct Columns {
    int ra = -1, dec = -1, mag = -1, name = -1;
    bool position_twice = false; // _RAJ2000 or _DEJ2000 names two columns
};

// Which fields hold what: the computed positions by name, the magnitude as the first column
// in "mag", the name as the first of the source's own columns without a unit (identifiers
// carry none).
Columns find_columns(const std::vector<std::string_view>& names, const std::vector<std::string_view>& units) {
    Columns c;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string_view name = trimmed(names[i]);
        std::string_view unit = i < units.size() ? trimmed(units[i]) : std::string_view();
        const int k = static_cast<int>(i);
        if (name == "_RAJ2000" || name == "_DEJ2000") {
            int& column = name == "_RAJ2000" ? c.ra : c.dec;
            // Which of two is the position cannot be told: the table is refused.
            c.position_twice = c.position_twice || column >= 0;
            column = k;
        }
        else if (c.mag < 0 && unit == "mag")
            c.mag = k;
        else if (c.name < 0 && unit.empty() && !name.empty() && name[0] != '_')
            c.name = k;
    }
    return c;
}

} // namespace

int convert_vizier_tsv_text(std::string_view text, std::string& rows, int* sent) {
    int count = 0, lines = 0;
    bool tsv = false;                      // a comment line or a table head was seen
    int tables = 0, tables_with_position = 0; // table heads seen
    // The lines of the current block before its dash line: the names, then the units.
    std::vector<std::string_view> head;
    Columns columns;
    bool in_data = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#' || trimmed(line).empty()) {
            tsv = tsv || (!line.empty() && line[0] == '#');
            in_data = false;
            head.clear();
            continue;
        }
        if (!in_data) {
            if (!is_dash_line(line)) {
                head.push_back(line);
                continue;
            }
            if (head.empty()) continue;
            tsv = true;
            const bool with_units = head.size() >= 2;
            columns = find_columns(split_tabs(head[head.size() - (with_units ? 2 : 1)]),
                                   with_units ? split_tabs(head.back()) : std::vector<std::string_view>());
            head.clear();
            if (columns.position_twice) {
                debug_txt("vizier tsv: a table names _RAJ2000 or _DEJ2000 twice\n");
                return kTsvColumnTwice;
            }
            in_data = columns.ra >= 0 && columns.dec >= 0;
            ++tables;
            tables_with_position += in_data;
            if (!in_data) debug_txt("vizier tsv: a table without _RAJ2000 and _DEJ2000 is left out\n");
            continue;
        }
        ++lines;
        if (put_table_row(rows, line, {columns.ra, columns.dec, columns.mag, columns.name})) ++count;
    }
    if (sent) *sent = lines;
    if (lines > count) debug_txt("vizier tsv: %d of %d rows left out (off the sky or with a broken magnitude)\n", lines - count, lines);
    // Tables that all lack the position would lose every row without a word.
    return tsv && (tables == 0 || tables_with_position > 0) ? count : -1;
}

int convert_vizier_tsv(const std::string& output_file, const std::string& input_file, const char* mode) {
    std::string text;
    if (!read_answer_file(input_file, text)) return kConvertNoInput;
    std::string rows;
    int sent = 0;
    const int count = convert_vizier_tsv_text(text, rows, &sent);
    if (count == kTsvColumnTwice) return kConvertColumnTwice;
    if (count < 0) {
        debug_txt("vizier tsv: the answer is not a tab-separated table\n");
        return kConvertBadAnswer;
    }
    debug_txt("vizier tsv: %d rows\n", count);
    // No rows is an answer only when the server sent none (a region without objects); rows
    // that all failed to read are a fault of the answer, or of our reading of it.
    if (count == 0 && sent > 0) return kConvertNoRows;
    return write_extract_rows(output_file, rows, mode);
}
