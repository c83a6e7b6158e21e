// Information texts of chart markings and of planet surface features.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/chart/chart_state.h"
#include "engine/core/help_pages.h"
#include "engine/core/data_files.h"
#include "engine/core/language_files.h"
#include "engine/core/canned_templates.h"
#include "info/kind_remarks.h"
#include "engine/core/notes_files.h"
#include "engine/core/remarks_output.h"
#include "engine/core/text_lines.h"
#include "platform/paths.h"

namespace {

constexpr int kFeatureDescriptionColumn = 101;
constexpr int kWrapWidth = 60;

// Copies the help page the topic extractor wrote into the remarks; help pages keep their
// mark-up.
void copy_help_page() {
    FILE* f = open_path("temphelp.txt", "r");
    if (!f) return;
    char piece[400];
    while (std::fgets(piece, sizeof piece, f)) remarks_printf("%s", piece);
    std::fclose(f);
}

// The chosen camera's line of "ccds.nam": the number at column 72 is the camera's.
void print_camera_line(const ChartState* chart) {
    FILE* f = open_language_text("ccds.nam");
    if (!f) return;
    char line[131];
    read_cut_line(line, sizeof line, f); // heading
    while (read_cut_line(line, sizeof line, f)) {
        if (std::strlen(line) > 72 && std::atoi(line + 72) == chart->ccd_camera) {
            print_canned_text("ccds", line);
            break;
        }
    }
    std::fclose(f);
}

// Prints text in pieces of at most 60 characters, each ending after the last blank within
// its 60 characters (or after 60 when it holds none).
void print_wrapped_data(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        size_t take = n <= kWrapWidth ? n : 0;
        if (!take) {
            for (size_t i = kWrapWidth; i > 0; --i)
                if (text[i - 1] == ' ') { take = i; break; }
            if (!take) take = kWrapWidth;
        }
        remarks_data_line(std::string(text, take).c_str());
        text += take;
        n -= take;
    }
}

} // namespace

void print_marking_remarks(ChartState* chart) {
    const int k = chart->found.number;
    if (k < 0 || k >= 12) return;
    char topic[24];
    std::snprintf(topic, sizeof topic, "marking_%d", k);
    if (api_build_help(topic) > 0) copy_help_page();
    if (k == 11) print_camera_line(chart);
}

void print_planet_feature_remarks(const FoundObject& found) {
    char name[sizeof found.text + 1];
    std::memcpy(name, found.text, sizeof found.text);
    name[sizeof found.text] = 0;
    remarks_data_line(name);
    // The key is the name up to its first control character.
    std::string key;
    for (const char* p = name; static_cast<unsigned char>(*p) >= 32; ++p) key += *p;
    if (key.empty()) return;
    char path[32];
    std::snprintf(path, sizeof path, "vsop\\planet%02d.fea", found.number);
    if (FILE* f = open_data_file(path, "r")) {
        char line[251];
        while (read_cut_line(line, sizeof line, f)) {
            const size_t n = std::strlen(line);
            if (n > 6 + key.size() && std::strncmp(line + 6, key.c_str(), key.size()) == 0 &&
                line[6 + key.size()] == ' ') {
                if (n > kFeatureDescriptionColumn) print_wrapped_data(line + kFeatureDescriptionColumn);
                break;
            }
        }
        std::fclose(f);
    }
    char notes[16];
    std::snprintf(notes, sizeof notes, "plane%02d", found.number);
    if (print_notes_section(notes, key.c_str()) == 0) {
        std::snprintf(notes, sizeof notes, "planet%02d", found.number);
        print_notes_section(notes, key.c_str());
    }
}
