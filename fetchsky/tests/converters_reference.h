// The converters as they were first written, line by line through getline and std::string:
// the plain form the block-reading converters must agree with byte for byte. Each takes the
// whole answer and gives the extract's text, or nothing where the converter refuses it.
#pragma once

#include "platform/fixed_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

inline bool is_blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

inline char* six_wide(char* p, double value) {
    char text[340];
    const char* end = fixed_format::put_fixed(text, value, 6, 2);
    if (end - text != 6) std::memset(text, '?', 6);
    std::memcpy(p, text, 6);
    return p + 6;
}

inline void gsc22_line(const std::string& line, std::string& out) {
    static constexpr int kWidths[22] = {14, 12, 12, 8, 8, 11, 13, 13, 10, 10, 5,
                                        5,  5,  5,  5, 5, 5,  5,  6,  6,  6,  1};
    char row[256];
    char* p = row;
    size_t pos = 0;
    double axis = 0;
    char tail[8];
    std::memset(tail, ' ', sizeof tail);
    bool magnitude_chosen = false;
    const std::string_view text(line);
    const size_t size = text.size();
    auto fill = [&p](size_t n) {
        for (size_t i = 0; i < n; ++i) *p++ = ' ';
    };
    auto copy = [&p](std::string_view f) {
        for (char ch : f) *p++ = ch;
    };
    for (int c = 0; c < 22; ++c) {
        size_t end = pos;
        while (end < size && text[end] != '\t') ++end;
        if (end == size) break;
        const size_t width = static_cast<size_t>(kWidths[c]);
        std::string_view field = text.substr(pos, end - pos);
        pos = end + 1;
        static constexpr char kUnknown[] = "??????????????";
        if (field.size() > width) field = std::string_view(kUnknown, width);
        if (c >= 6 && c <= 9 && field == "0.00000000") field = {};
        if (c >= 10 && c <= 19 && field.size() == 5 && starts_with(field, "99.")) field = {};
        if (c == 18 && !is_blank(field)) axis = std::atof(std::string(field).c_str());
        if (c == 19 || c == 20) {
            *p++ = ' ';
            if (c == 19 ? axis == 0 || is_blank(field) : is_blank(field)) {
                fill(6);
            } else if (c == 19) {
                p = six_wide(p, (1.0 - std::atof(std::string(field).c_str())) * axis);
            } else {
                double angle = std::atof(std::string(field).c_str()) + 90.0;
                if (angle >= 180.0) angle -= 180.0;
                p = six_wide(p, angle);
            }
            continue;
        }
        if ((c == 10 || c == 12 || c == 14 || c == 16) && field.size() == 5 && field[2] == '.' &&
            (c == 14 || !magnitude_chosen)) {
            static const char bands[] = {'F', 'J', 'V', 'N'};
            tail[0] = ' ';
            std::memcpy(tail + 1, field.data(), 5);
            tail[6] = bands[(c - 10) / 2];
            tail[7] = ' ';
            magnitude_chosen = true;
        }
        if (c == 0) {
            copy(field);
            fill(15 - field.size());
        } else {
            fill(width - field.size() + 1);
            copy(field);
        }
    }
    std::memcpy(p, tail, sizeof tail);
    p += sizeof tail;
    out.append(row, static_cast<size_t>(p - row));
    out.append(line, pos, std::string::npos);
}

inline std::optional<std::string> gsc22_table(const std::string& answer) {
    std::string out;
    int header = 0;
    for (const std::string& line : lines_of(answer)) {
        if (header < 2) {
            if (header == 0 && starts_with(line, "<")) break;
            ++header;
            continue;
        }
        if (starts_with(line, "[EOD]")) return out;
        gsc22_line(line, out);
    }
    return std::nullopt;
}

inline void strip_html_tags(std::string& text) {
    size_t out = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (text[i] == '<') {
            size_t j = text.find_first_of("<>", i + 1);
            if (j != std::string::npos && text[j] == '>') {
                i = j + 1;
                continue;
            }
        }
        text[out++] = text[i++];
    }
    text.resize(out);
}

// `name` is the extract's file name, which picks the marker and the USNO-B1.0 form.
inline std::optional<std::string> vizier_table(const std::string& answer, const std::string& name) {
    const std::string marker = name == "2mass.dat" ? "</EM>" : "</FONT>";
    const bool usno_b = name == "b10.dat";
    std::string out, row;
    bool in_table = false;
    for (std::string line : lines_of(answer)) {
        if (!in_table) {
            in_table = starts_with(line, "<HR>");
            continue;
        }
        if (starts_with(line, "<HR>")) return out;
        if (line.size() < 51) continue;
        if (usno_b) {
            if (line.size() > 127) out.append(line, 127, 7);
            out += ' ';
            if (line.size() > 134) line.resize(134);
        }
        size_t start;
        size_t found = line.find(marker);
        if (found != std::string::npos) {
            start = found + marker.size();
        } else {
            size_t gt = std::string_view(line).substr(0, 171).rfind('>');
            start = gt != std::string_view::npos ? gt + 1 : 1;
        }
        row.assign(line, std::min(start, line.size()), std::string::npos);
        strip_html_tags(row);
        if (row.empty() || row.back() != '\n') row += '\n';
        out += row;
    }
    return std::nullopt;
}

inline std::optional<std::string> fits_table(const std::string& answer) {
    constexpr int kCardLimit = 3000;
    constexpr long kRowLimit = 1L << 24;
    size_t at = 0;
    char card[80];
    int cards = 0;
    auto read_card = [&]() {
        if (answer.size() - at < sizeof card) return false;
        std::memcpy(card, answer.data() + at, sizeof card);
        at += sizeof card;
        ++cards;
        return true;
    };
    auto is_end = [&]() { return std::memcmp(card, "END ", 4) == 0; };
    bool primary_end = false;
    while (cards < kCardLimit && read_card()) {
        if (cards == 1 && std::memcmp(card, "SIMPLE  =", 9) != 0) break;
        if (is_end()) {
            primary_end = true;
            break;
        }
    }
    long width = -1, rows = -1;
    bool extension_end = false;
    while (primary_end && cards < kCardLimit && read_card()) {
        if (is_end()) {
            extension_end = true;
            break;
        }
        if (std::memcmp(card, "NAXIS", 5) == 0 && (card[5] == '1' || card[5] == '2') &&
            card[6] == ' ') {
            std::string value(card + 9, sizeof card - 9);
            char* end = nullptr;
            errno = 0;
            long v = std::strtol(value.c_str(), &end, 10);
            if (end != value.c_str() && errno == 0) (card[5] == '1' ? width : rows) = v;
        }
    }
    if (!primary_end || !extension_end || cards >= kCardLimit || width <= 0 || rows < 0 ||
        width > kRowLimit)
        return std::nullopt;
    const long long data_start = (cards + 35) / 36 * 2880LL;
    if (static_cast<long double>(answer.size()) <
        static_cast<long double>(data_start) + static_cast<long double>(width) * rows)
        return std::nullopt;
    std::string out;
    for (long r = 0; r < rows; ++r) {
        const std::string row = answer.substr(static_cast<size_t>(data_start + r * width),
                                              static_cast<size_t>(width));
        auto tab = std::find(row.begin(), row.end(), '\t');
        if (tab == row.end()) continue;
        for (auto it = tab + 1; it != row.end(); ++it)
            out += *it == '\t' ? ' ' : *it;
    }
    return out;
}

} // namespace reference
