// Notes files and the date macro (see notes_files.h).
#include "engine/core/notes_files.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "engine/core/remarks_output.h"
#include "engine/core/text_lines.h"
#include "engine/core/kept_state.h"

namespace {

constexpr int kNotesLineSize = 90; // notes lines: at most 89 characters
double reference_jd = 0.0;
const KeptState kept_state("notes date", KeptState::Memory, [] { reference_jd = 0.0; });

// The file name of extension number i (0 ".not", then ".no1", ".no2", ...) of a notes name,
// with the language letter before the base name when `letter` is not 0.
std::string notes_file_name(const char* name, int i, char letter) {
    std::string text(name);
    std::string folder = "text\\";
    const size_t slash = text.rfind('\\');
    if (slash != std::string::npos) {
        folder = text.substr(0, slash + 1);
        text = text.substr(slash + 1);
    }
    const size_t dot = text.find('.');
    if (dot != std::string::npos) text.resize(dot);
    if (letter) {
        // The name keeps its eight characters: a full base gives up its last one.
        if (text.size() >= 8) text.resize(7);
        text.insert(text.begin(), letter);
    }
    char extension[16];
    if (i == 0)
        std::snprintf(extension, sizeof extension, ".not");
    else
        std::snprintf(extension, sizeof extension, ".no%d", i);
    return folder + text + extension;
}

bool key_matches(const char* line, const char* key) {
    // line is "~..." already cut of trailing blanks.
    return compare_texts_nocase(line + 1, key) == 0;
}

} // namespace

void set_notes_reference_jd(double jd) {
    reference_jd = jd;
}

void expand_jd_macros(char* line, size_t size) {
    if (!line || size == 0) return;
    size_t from = 0;
    while (true) {
        char* at = std::strstr(line + from, "$JD");
        if (!at) return;
        double epoch = 0, period = 0, offset = 0;
        int used = 0;
        const bool read = std::sscanf(at + 3, "%lf,%lf,%lf%n", &epoch, &period, &offset, &used) == 3;
        char* close = read ? at + 3 + used : nullptr;
        if (!read || *close != '$' || !(period > 0) || !std::isfinite(epoch) || !std::isfinite(offset)) {
            from = static_cast<size_t>(at - line) + 1;
            continue;
        }
        // The first event not before the reference date.
        const double n = std::ceil((reference_jd - epoch) / period);
        char date[64];
        format_jd(date, epoch + period * (n + offset), 0);
        const size_t head = static_cast<size_t>(at - line);
        const std::string tail(close + 1);
        if (head + std::strlen(date) + tail.size() + 1 > size) {
            from = head + 1;
            continue;
        }
        std::snprintf(line + head, size - head, "%s%s", date, tail.c_str());
        from = head + std::strlen(date);
    }
}

int print_notes_section(const char* name, const char* key) {
    if (!name || !*name || !key) return 0;
    const char letter = language_letter();
    int printed = 0;
    for (int i = 0;; ++i) {
        FILE* f = nullptr;
        if (letter != 'e') f = open_data_file(notes_file_name(name, i, letter).c_str(), "r");
        if (!f) f = open_data_file(notes_file_name(name, i, 0).c_str(), "r");
        if (!f) break;
        char line[kNotesLineSize + 160]; // room for the date text of a macro
        bool inside = false;
        int section_lines = 0;
        while (read_cut_line(line, kNotesLineSize, f)) {
            if (line[0] == '~') {
                if (key_matches(line, key)) {
                    inside = true;
                } else if (inside && section_lines > 0) {
                    inside = false;
                    section_lines = 0;
                }
                continue;
            }
            if (!inside) continue;
            expand_jd_macros(line, sizeof line);
            remarks_printf("%s\n", line);
            ++section_lines;
            ++printed;
        }
        std::fclose(f);
    }
    return printed;
}

int print_notes_by_number(const char* name, long n) {
    char key[24];
    std::snprintf(key, sizeof key, "%ld", n);
    return print_notes_section(name, key);
}
