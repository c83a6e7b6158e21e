// VizieR's tab-separated answer (asu-tsv) turned into the fixed rows of our extract files.
//
// The request asks for the computed J2000 position columns (_RAJ2000, _DEJ2000) beside the
// source's own columns, so every answer carries the position under the same names whatever
// the catalogue. An answer holds one block per table: '#' comment lines, then a line of
// column names, a line of units, a line of dashes and the data lines, up to a blank or '#'
// line. Fields are separated by tabs; a missing value is blank.
#include "fetchsky/converters.h"
#include "fetchsky/debug_txt.h"
#include "fetchsky/safe_output.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t from = 0;
    for (;;) {
        size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    return fields;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

bool is_dash_line(std::string_view line) {
    bool dash = false;
    for (char c : line) {
        if (c == '-')
            dash = true;
        else if (c != '\t' && c != ' ')
            return false;
    }
    return dash;
}

// A position field in decimal degrees, or sexagesimal ("hh mm ss.s" for the right ascension,
// "+dd mm ss" for the declination, also with ':' between the parts) when the server gave that
// form. False when the field holds no number.
bool read_angle(std::string_view field, bool hours, double& degrees) {
    std::string text(trimmed(field));
    if (text.empty()) return false;
    for (char& c : text)
        if (c == ':') c = ' ';
    const bool negative = text[0] == '-';
    double parts[3] = {0, 0, 0};
    int n = 0;
    const char* p = text.c_str();
    while (n < 3) {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) break;
        parts[n++] = std::fabs(v);
        p = end;
    }
    while (*p == ' ')
        ++p;
    if (n == 0 || *p != 0 || !std::isfinite(parts[0])) return false;
    double value = n == 1 ? parts[0] : parts[0] + parts[1] / 60 + parts[2] / 3600;
    if (n > 1 && hours) value *= 15;
    degrees = negative ? -value : value;
    return true;
}

struct Columns {
    int ra = -1, dec = -1, mag = -1, name = -1;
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
        if (name == "_RAJ2000")
            c.ra = k;
        else if (name == "_DEJ2000")
            c.dec = k;
        else if (c.mag < 0 && unit == "mag")
            c.mag = k;
        else if (c.name < 0 && unit.empty() && !name.empty() && name[0] != '_')
            c.name = k;
    }
    return c;
}

// One extract row: the layout the installed catalogue definitions describe.
void put_row(std::string& out, double ra, double dec, std::string_view mag, std::string_view name) {
    char head[64];
    ra = std::fmod(ra, 360.0);
    if (ra < 0) ra += 360;
    std::snprintf(head, sizeof head, "%10.6f %+10.6f ", ra, dec);
    out += head;
    char* end = nullptr;
    std::string mag_text(trimmed(mag));
    double m = std::strtod(mag_text.c_str(), &end);
    if (!mag_text.empty() && end && *end == 0 && std::isfinite(m) && m > -30 && m < 100) {
        std::snprintf(head, sizeof head, "%6.2f ", m);
        out += head;
    } else {
        out += "       ";
    }
    std::string n(trimmed(name));
    for (char& ch : n)
        if (static_cast<unsigned char>(ch) < ' ') ch = ' ';
    if (n.size() > kTsvNameWidth) n.resize(kTsvNameWidth);
    out += n;
    out += "\r\n";
}

} // namespace

int convert_vizier_tsv_text(std::string_view text, std::string& rows) {
    int count = 0;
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
            in_data = columns.ra >= 0 && columns.dec >= 0;
            ++tables;
            tables_with_position += in_data;
            if (!in_data) debug_txt("vizier tsv: a table without _RAJ2000 and _DEJ2000 is left out\n");
            continue;
        }
        const std::vector<std::string_view> fields = split_tabs(line);
        auto field = [&fields](int i) {
            return i >= 0 && i < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(i)] : std::string_view();
        };
        double ra = 0, dec = 0;
        if (!read_angle(field(columns.ra), true, ra) || !read_angle(field(columns.dec), false, dec) || dec < -90 ||
            dec > 90)
            continue;
        put_row(rows, ra, dec, field(columns.mag), field(columns.name));
        ++count;
    }
    // Tables that all lack the position would lose every row without a word.
    return tsv && (tables == 0 || tables_with_position > 0) ? count : -1;
}

int convert_vizier_tsv(const std::string& output_file, const std::string& input_file, const char* mode) {
    FILE* in = std::fopen(input_file.c_str(), "rb");
    if (!in) return kConvertNoInput;
    std::string text;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        text.append(block, n);
    std::fclose(in);
    std::string rows;
    const int count = convert_vizier_tsv_text(text, rows);
    if (count < 0) {
        debug_txt("vizier tsv: the answer is not a tab-separated table\n");
        return kConvertBadAnswer;
    }
    debug_txt("vizier tsv: %d rows\n", count);
    ScratchFile out;
    if (!open_scratch(out, output_file, mode && std::strchr(mode, 'a'))) return kConvertNoOutput;
    if (!write_scratch(out, rows.data(), rows.size()) || !commit_scratch(out)) {
        discard_scratch(out);
        return kConvertNoOutput;
    }
    return kConvertOk;
}
