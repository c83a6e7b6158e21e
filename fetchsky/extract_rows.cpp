// The shared pieces of the converters of tab-separated answers (see extract_rows.h).
#include "fetchsky/extract_rows.h"

#include "fetchsky/converters.h"
#include "fetchsky/safe_output.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    if (n == 0 || *p != 0) return false;
    double value = n == 1 ? parts[0] : parts[0] + parts[1] / 60 + parts[2] / 3600;
    if (n > 1 && hours) value *= 15;
    // strtod takes "inf" and "nan" in any part; such a row has no place on the sky.
    if (!std::isfinite(value)) return false;
    degrees = negative ? -value : value;
    return true;
}

void put_extract_row(std::string& out, double ra, double dec, std::string_view mag, std::string_view name) {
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

bool magnitude_field_ok(std::string_view field) {
    const std::string text(trimmed(field));
    if (text.empty()) return true;
    char* end = nullptr;
    const double m = std::strtod(text.c_str(), &end);
    // Text that is no number ("null", "---") is a missing value; a number that is not finite
    // ("nan", "inf", 1e999) is a broken row.
    return end == text.c_str() || *end != 0 || std::isfinite(m);
}

bool put_table_row(std::string& out, std::string_view line, const RowColumns& columns) {
    const std::vector<std::string_view> fields = split_tabs(line);
    auto field = [&fields](int i) {
        return i >= 0 && i < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(i)] : std::string_view();
    };
    double ra = 0, dec = 0;
    if (!read_angle(field(columns.ra), true, ra) || !read_angle(field(columns.dec), false, dec) || ra < 0 ||
        ra > 360 || dec < -90 || dec > 90 || !magnitude_field_ok(field(columns.mag)))
        return false;
    put_extract_row(out, ra, dec, field(columns.mag), field(columns.name));
    return true;
}

bool read_answer_file(const std::string& path, std::string& text) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    text.clear();
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        text.append(block, n);
    std::fclose(in);
    return true;
}

int write_extract_rows(const std::string& output_file, const std::string& rows, const char* mode) {
    ScratchFile out;
    if (!open_scratch(out, output_file, mode && std::strchr(mode, 'a'))) return kConvertNoOutput;
    if (!write_scratch(out, rows.data(), rows.size()) || !commit_scratch(out)) {
        discard_scratch(out);
        return kConvertNoOutput;
    }
    return kConvertOk;
}
