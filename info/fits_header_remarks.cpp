// The header of a picked image in its information text. Header cards are data: every card
// goes through the mark-up filter.
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "info/kind_remarks.h"
#include "engine/core/remarks_output.h"
#include "engine/core/text_lines.h"
#include "platform/paths.h"

namespace {

void trim_blanks(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = 0;
}

} // namespace

void print_fits_header(ChartState* chart) {
    char path[sizeof chart->found.text + 1];
    std::memcpy(path, chart->found.text, sizeof chart->found.text);
    path[sizeof chart->found.text] = 0;
    FILE* f = open_path(path, "rb");
    if (!f) return;
    char card[81] = {};
    const size_t first = std::fread(card, 1, 80, f);
    std::rewind(f);
    if (first >= 9 && std::memcmp(card, "SIMPLE  =", 9) == 0) {
        // 80-byte cards up to and including END.
        while (std::fread(card, 1, 80, f) == 80) {
            card[79] = 0;
            trim_blanks(card);
            remarks_data_line(card);
            if (std::strncmp(card, "END", 3) == 0) break;
        }
    } else if (first >= 3 && std::memcmp(card, "ST-", 3) == 0) {
        char line[80];
        while (read_cut_line(line, sizeof line, f)) {
            const char* text = static_cast<unsigned char>(line[0]) < 32 && line[0] ? line + 1 : line;
            remarks_data_line(text);
            if (std::strncmp(text, "End", 3) == 0) break;
        }
    }
    std::fclose(f);
}
