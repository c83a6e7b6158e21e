// The text side of an ephemeris table: date trimming, column filtering, the digits of a
// distance, and the blank-column compaction of the scratch table into the remarks page.
#include "solar/ephemeris_table.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/data_files.h"
#include "platform/paths.h"

const int kEphemerisColumnWidths[kEphemerisColumnCount] = {23, 31, 7, 8, 5, 6, 6, 6,
                                                           14, 2, 14, 7, 6, 6, 4, 6};

void trim_date_seconds(char* text) {
    const size_t n = std::strlen(text);
    if (n < 20) return;
    text[20] = 0;
    if (text[18] != '0' || text[19] != '0') return;
    text[17] = 0;
    // A whole hour keeps its minutes ("18:00", never a bare "18"); only midnight goes,
    // leaving the date.
    if (text[15] == '0' && text[16] == '0' && (text[12] == '0' || text[12] == ' ') && text[13] == '0') text[11] = 0;
}

void filter_columns(std::string& row, unsigned mask) {
    std::string kept;
    kept.reserve(row.size());
    size_t at = 0;
    for (int k = 0; k < kEphemerisColumnCount && at < row.size(); ++k) {
        const size_t width = k == kEphemerisColumnCount - 1 ? row.size() - at
                                                            : static_cast<size_t>(kEphemerisColumnWidths[k]);
        if (mask & (1u << k)) kept.append(row, at, width);
        at += width;
    }
    row.swap(kept);
}

char number_decimals(double value) {
    if (value > 99999) return '0';
    if (value > 999) return '1';
    if (value > 99) return '2';
    if (value > 9) return '3';
    return '4';
}

namespace {

// The lines of a text (LF or CRLF ends; a last line without its end counts).
std::vector<std::string_view> split_lines(const std::string& text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t n = end - at;
        if (n > 0 && text[at + n - 1] == '\r') --n;
        lines.emplace_back(text.data() + at, n);
        at = end + 1;
    }
    return lines;
}

} // namespace

int compact_table_file(const char* result, const char* scratch) {
    std::string text;
    {
        FILE* in = open_path(scratch, "rb");
        if (!in) return -1;
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (failed) return -1;
    }
    const std::vector<std::string_view> lines = split_lines(text);
    // Which columns hold something in any line after the first; the line end counts, so a
    // column just past the end of a line is kept before what follows it.
    std::vector<char> used;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (used.size() < line.size() + 3) used.resize(line.size() + 3, 0);
        for (size_t j = 0; j < line.size(); ++j)
            if (line[j] != ' ') used[j] = 1;
        used[line.size()] = 1;
    }
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, result);
    if (!out) return -1;
    std::string page = "!\n";
    page.reserve(text.size() + 16);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (i == 0) {
            page.append(line);
        } else {
            if (line.find('^') != std::string_view::npos) page += '^';
            for (size_t j = 0; j < line.size(); ++j)
                if (used[j] || used[j + 1] || used[j + 2]) page += line[j];
        }
        page += '\n';
    }
    std::fwrite(page.data(), 1, page.size(), out);
    if (finish_rewrite(rewrite) != 0) return -1;
    std::remove(resolve_path(scratch).c_str());
    return 0;
}
