// The overlay and marks lists: editing an entry in place, appending entries through a scratch
// file renamed over the list, and the pick list of the list dialog. Relies on the data-path
// rules, the text sort, the language texts and the unique short names of the engine's core.
#include "catalogs/overlay_lists.h"

#include "engine/core/data_files.h"
#include "engine/core/format.h"
#include "engine/core/language_files.h"
#include "engine/core/text_sort.h"
#include "engine/core/texts.h"
#include "platform/ascii_case.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The list's lines, each without its line end; false when it is not a list of this form.
bool read_list(const char* list_file, std::vector<std::string>* lines) {
    FILE* f = open_data_file(list_file, "rb");
    if (!f) return false;
    // The list is written back with the new entry: one past the cap is left whole.
    if (file_over_limit(f, list_file, kListFileLimit)) {
        std::fclose(f);
        return false;
    }
    // A line longer than 511 bytes comes back in pieces, and each piece then counts as a line of
    // its own.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, f)) {
        buffer[std::strcspn(buffer, "\r\n")] = 0;
        lines->push_back(buffer);
    }
    std::fclose(f);
    // An empty file counts as no list, so the caller may use the first line without a check.
    return !lines->empty();
}

// Cuts as well as pads: a string longer than the width loses its tail, which keeps list lines at
// one fixed length.
std::string padded(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// Three characters of a field width in degrees (from arc seconds): " 30", "7.5", ".75".
void format_width(char out[4], double arc_seconds) {
    // 36 arc seconds are 0.01 degree and the 0.5 rounds: 27000 gives 750, printed "7.5"; 108000
    // gives 3000, printed " 30"; 2700 gives 75, printed ".75".
    long b = static_cast<long>(0.5 + arc_seconds / 36.0); // 0.01 degree
    // 99900 stands for 999 degrees, the most that three characters hold; a negative arc ends as
    // ".00".
    b = std::clamp(b, 0L, 99900L);
    char text[48]; // room for any long: the bounds hold without the clamp above
    if (b >= 1000)
        std::snprintf(text, sizeof text, "%3ld", b / 100);
    else if (b < 100)
        std::snprintf(text, sizeof text, ".%02ld", b);
    else
        std::snprintf(text, sizeof text, "%ld.%ld", b / 100, (b / 10) % 10);
    std::memcpy(out, text, 3);
    out[3] = 0;
}

} // namespace

// Finds the entry by its byte offset and overwrites one mark or one three-character field, so the
// file keeps its length and the other entries stay untouched.
int edit_overlay_list(char* text, int entry, int mode) {
    if (mode != 0 && mode != 13 && mode != '-' && mode != '1') return -1;
    FILE* f = open_data_file("overlays.nam", "r+b");
    if (!f) return -2;
    char first[512];
    if (!std::fgets(first, sizeof first, f)) {
        std::fclose(f);
        return -2;
    }
    // The length includes the line end and serves as the record size; below 53 bytes the width
    // columns up to 51 would not all be there.
    const long length = static_cast<long>(std::strlen(first));
    const int count = std::atoi(first);
    if (entry < 0 || entry >= count || length < kOverlayListLine) {
        std::fclose(f);
        return -3;
    }
    // The count line comes first, hence the + 1: with 53-byte lines entry 4 starts at byte 265.
    const long at = length * (entry + 1);
    std::string line(static_cast<size_t>(length), ' ');
    // A full read proves that the entry exists before anything is written; a last line without its
    // line end reads short and gives -3.
    if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(&line[0], 1, line.size(), f) != line.size()) {
        std::fclose(f);
        return -3;
    }
    int result = 0;
    if (mode == 0) {
        const size_t end = line.find_first_of("\r\n");
        std::snprintf(text, kOverlayListLine, "%s", line.substr(0, end).c_str());
    } else if (mode == 13) {
        // '*' is 42 and a blank 32, so subtracting from 74 turns each into the other.
        const char mark = static_cast<char>(74 - line[13]);
        // The seek is needed even apart from the column: stdio demands one between reading and
        // writing on the same stream.
        if (std::fseek(f, at + 13, SEEK_SET) != 0 || std::fputc(mark, f) == EOF) result = -2;
    } else {
        char width[4];
        format_width(width, parse_arc(text));
        if (std::fseek(f, at + (mode == '-' ? 45 : 49), SEEK_SET) != 0 || std::fwrite(width, 1, 3, f) != 3)
            result = -2;
    }
    // Buffered bytes may reach the file only here, so a failing close counts as a failed edit.
    if (std::fclose(f) != 0) result = -2;
    return result;
}

// Builds the complete new list in memory and swaps it in by a rename. `name` is overwritten before
// the list is written, so it may be changed even when -1 comes back.
int add_overlay_entry(char* name, const char* list_file, const char* description) {
    if (!name || !list_file || !description) return -1;
    const bool overlays = ascii_strcasecmp(list_file, "overlays.nam") == 0;
    const size_t fixed = overlays ? 4 : 2;
    std::vector<std::string> lines;
    if (!read_list(list_file, &lines)) return -1;
    const size_t length = std::max<size_t>(lines[0].size(), kOverlayListLine - 1);
    const int count = std::atoi(lines[0].c_str());
    // The description as the entry holds it: cut to the columns it has.
    const size_t room = overlays ? 30 : 36;
    // The description starts at column 15, so 30 characters end just before the width at 45 and 36
    // just before the '!' at 51.
    std::string wanted(description, strnlen(description, room));
    // A line end inside the description would split the entry and shift the lines after it.
    for (char& c : wanted)
        if (c == '\n' || c == '\r') c = ' ';
    if (!overlays) {
        for (int i = 1; i <= count && i < static_cast<int>(lines.size()); ++i) {
            const std::string& l = lines[i];
            // substr throws when it starts beyond the end of the string.
            if (l.size() < 15) continue;
            std::string held = l.substr(15, std::min<size_t>(36, l.size() - 15));
            while (!held.empty() && (held.back() == ' ' || held.back() == '!')) held.pop_back();
            std::string given = wanted;
            while (!given.empty() && given.back() == ' ') given.pop_back();
            if (held == given) {
                std::string file = l.substr(0, 12);
                while (!file.empty() && file.back() == ' ') file.pop_back();
                // Twelve characters and the terminator fill the 13 bytes the caller provides; the
                // list itself stays as it was.
                std::snprintf(name, 13, "%s", file.c_str());
                return 0;
            }
        }
    }
    // The proposed name's extension is kept; its base is made unique.
    char unique[64];
    const char* dot = std::strchr(name, '.');
    // The buffer goes in holding the extension and is read back after the call as the finished
    // name.
    std::snprintf(unique, sizeof unique, "%s", dot ? dot : "");
    const std::string base = dot ? std::string(name, static_cast<size_t>(dot - name)) : std::string(name);
    unique_short_name(base.c_str(), unique, sizeof unique);
    unique[12] = 0;
    std::memcpy(name, unique, std::strlen(unique) + 1);

    // Twelve name columns and " * " put the mark at column 13, switched on, and the description at
    // 15.
    std::string entry = padded(unique, 12) + " * " + wanted;
    entry = padded(entry, 51);
    // The seven characters put "180" at 45-47 and "0.0" at 49-51; either branch leaves the entry
    // 52 columns long.
    if (overlays)
        entry.replace(45, 7, "180 0.0");
    else
        entry += '!';
    entry = padded(entry, length);

    char head[16];
    std::snprintf(head, sizeof head, "%04d", count + 1);
    std::string header = lines[0];
    header.replace(0, 4, head);
    std::vector<std::string> out;
    out.push_back(header);
    // Lines beyond the count are dropped, and the others are brought to one length, since entries
    // are found by multiplying it.
    for (int i = 1; i <= count && i < static_cast<int>(lines.size()); ++i) out.push_back(padded(lines[i], length));
    out.push_back(entry);

    // Through a scratch file: the old list stays whole until the new one is complete.
    const char* scratch = "zlist.tmp";
    FILE* f = open_for_write(scratch);
    if (!f) return -1;
    bool ok = true;
    for (const std::string& l : out) ok = ok && std::fwrite(l.data(), 1, l.size(), f) == l.size() && std::fputc('\n', f) != EOF;
    ok = std::fflush(f) == 0 && ok;
    if (std::fclose(f) != 0) ok = false;
    if (ok && out.size() - 1 > fixed) {
        if (FILE* s = open_path(scratch, "r+b")) {
            // sort_flags is shared with other users of the text sort, so its value is put back
            // after the call.
            const int saved = sort_flags;
            sort_flags = 0;
            const int sorted = static_cast<int>(std::min<size_t>(out.size() - 1 - fixed, 999));
            if (sort_text_file(s, sorted, static_cast<int>(1 + fixed), 15) != 0) ok = false;
            sort_flags = saved;
            if (std::fclose(s) != 0) ok = false;
        }
    }
    if (!ok || rename_path(scratch, list_file) != 0) {
        remove_path(scratch);
        return -1;
    }
    return 0;
}

int make_overlay_pick_list(int which) {
    const bool overlays = which == 1;
    FILE* in = open_language_text(overlays ? "overlays.nam" : "marks.nam");
    if (!in) return -1;
    std::vector<std::string> lines;
    char buffer[512];
    const bool capped = file_over_limit(in, overlays ? "overlays.nam" : "marks.nam", kListFileLimit);
    // A list over the limit is still shown, but no new line is started once the limit is passed.
    while ((!capped || std::ftell(in) < static_cast<long>(kListFileLimit)) && std::fgets(buffer, sizeof buffer, in)) {
        buffer[std::strcspn(buffer, "\r\n")] = 0;
        lines.push_back(buffer);
    }
    std::fclose(in);
    if (lines.empty()) return -1;
    const int count = std::atoi(lines[0].c_str());
    const size_t fixed = overlays ? 4 : 2;
    FILE* out = open_for_write("z.nam");
    if (!out) return -1;
    // The heading counts as a line, so overlays subtract 3 and not 4: a count of 10 gives 7, the
    // heading and six entries.
    std::fprintf(out, "%04d \n", std::max(0, count - (overlays ? 3 : 2)));
    if (overlays) {
        const char* heading = get_text_string(816);
        std::fprintf(out, "%s\n", padded(std::string(15, ' ') + (heading ? heading : ""), 51).c_str());
    }
    // Index 0 is the count line, so the first entry that is not fixed stands at fixed + 1.
    for (size_t i = fixed + 1; i < lines.size() && i <= static_cast<size_t>(count); ++i)
        std::fprintf(out, "%s\n", lines[i].c_str());
    const bool ok = std::fflush(out) == 0 && !std::ferror(out);
    // The close stands first in the condition so that it runs even after a failed write.
    return std::fclose(out) == 0 && ok ? 0 : -1;
}
