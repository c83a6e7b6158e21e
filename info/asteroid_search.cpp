// Asteroids by number, name or provisional designation, for the object search.
#include "info/asteroid_search.h"

#include "info/asteroid_name_index.h"

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_state.h"
#include "engine/core/name_lists.h"
#include "platform/ascii_case.h"
#include "solar/asteroid_files.h"
#include "solar/asteroid_numbers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

std::string trimmed(const char* text, size_t length) {
    std::string s(text, strnlen(text, length));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// The line number (from 1) of the provisional list line equal to text (case ignored), 0 when
// none, -1 when the list cannot be opened.
long find_provisional(const std::string& text) {
    FILE* f = open_data_file("asteroid\\provisio.txt", "rb");
    if (!f) return -1;
    char line[64];
    long number = 0, found = 0;
    while (!found && std::fgets(line, sizeof line, f)) {
        ++number;
        const size_t n = std::strlen(line);
        if (n == sizeof line - 1 && line[n - 1] != '\n')  // a longer line matches nothing
            for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) {
            }
        if (ascii_strcasecmp(trimmed(line, sizeof line).c_str(), text.c_str()) == 0) found = number;
    }
    std::fclose(f);
    return found;
}

}  // namespace

int split_asteroid_designation(const char* text, long* number, std::string* name) {
    *number = 0;
    name->clear();
    if (!text) return 1;
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '(') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        *name = trimmed(text, std::strlen(text));
        return 1;
    }
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    const std::string number_text(digits, p);
    *number = std::strtol(number_text.c_str(), nullptr, 10);
    const char* after = p;
    while (*after == ' ') ++after;
    if (*after == '\0' || *after == ')') return 2;
    *name = number_text + " " + trimmed(after, std::strlen(after));
    return 3;
}

long find_asteroid(ChartState* chart, const char* text) {
    long number = 0;
    std::string name;
    const int type = split_asteroid_designation(text, &number, &name);
    const bool own_set = chart && chart->mpcorb_epoch != 0;
    // The shipped set's leading block holds asteroid n at index n - 1; a numbered asteroid
    // past it, or a designation the provisional list lacks, is looked for in its name lines.
    if (type == 2 && !own_set && number >= 1 && number <= engine_state.asteroid_numbered) return number;
    std::string folded = name;
    if (!folded.empty()) {
        std::vector<char> buffer(folded.begin(), folded.end());
        buffer.push_back('\0');
        fold_accents(buffer.data());
        folded = buffer.data();
    }
    const long provisional = type == 3 && !own_set ? find_provisional(folded) : 0;
    if (provisional > 0) return provisional;
    if (own_set) {
        // The set's own name index answers at once (a name it does not hold too); without
        // one the lines are walked.
        const long line = find_in_asteroid_name_index(folded.c_str(), type == 2 ? number : 0);
        if (line >= 0) return line + 1;
        if (line == -1) return 0;
    }
    for (long index = 0;; ++index) {
        // A whole MPCORB's names take seconds to read through: the abort key ends the search.
        if (index % 4096 == 4095 && chart && chart->abort_callback && chart->abort_callback(chart)) return -2;
        const char* entry = asteroid_name_list_entry(chart, index);
        if (!entry) break;
        if (type == 2 && set_record_number(chart, index, entry) == number) return index + 1;
        if (!folded.empty() && ascii_strcasecmp(trimmed(entry + 12, 17).c_str(), folded.c_str()) == 0) return index + 1;
    }
    return provisional;
}
