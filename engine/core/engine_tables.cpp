// Engine-wide tables: truncated series block, body names, legend command table,
// month names, and the language switch with its list-name swap.
#include "engine/core/engine_tables.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/calendar_text.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/engine_state.h"
#include "engine/core/heap.h"
#include "engine/core/texts.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "engine/core/kept_state.h"

namespace {

uint8_t* vsop_block = nullptr;

struct LegendEntry {
    int key, left, right, middle;
};
LegendEntry* legend_entries = nullptr;
int legend_count = 0;
bool legend_loaded = false;

// Month names 1..13, zero-terminated, in one 300-byte block.
char* month_block = nullptr;
constexpr int kMonthSlot = 300 / 14; // 21 bytes a name
char* calendar_file = nullptr;
long calendar_length = 0;

// What the language switch tells (register_language_listener).
void (*language_listeners[4])() = {};

int releasing_vsop() {
    if (!vsop_block) return 0;
    TRACKED_FREE(vsop_block);
    vsop_block = nullptr;
    forget_series_block_values();
    return 1;
}


// Entry `entry` of calendar-file group `group` for `letter` from the loaded calendar file.
bool calendar_entry(int group, int entry, char letter, std::string& out) {
    return calendar_text(calendar_file, calendar_length, letter, group, entry, out) == 0;
}

void hand_month_to_library(int i, const char* name) {
    month_name(i, name);
}

} // namespace

// ---- truncated series block ------------------------------------------------------------

int load_vsop_table(int load) {
    if (!load) {
        releasing_vsop();
        unregister_memory_releaser(releasing_vsop);
        return 0;
    }
    if (vsop_block) return 0;
    FILE* f = open_local_copy("vsop\\vsop.bin", "!rb");
    if (!f) return -1;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    rewind(f);
    if (size != kVsopTableBytes) {
        fclose(f);
        return -1; // a damaged or foreign file: the series stay unloaded
    }
    auto* block = static_cast<uint8_t*>(MUST_FMALLOC(kVsopTableBytes));
    if (!block) {
        fclose(f);
        return -1;
    }
    size_t got = fread(block, 1, kVsopTableBytes, f);
    fclose(f);
    if (got != size_t(kVsopTableBytes)) {
        TRACKED_FREE(block);
        return -1;
    }
    block[kVsopMarkOffset] = 255;
    vsop_block = block;
    register_memory_releaser(releasing_vsop);
    return 0;
}

const uint8_t* vsop_table() {
    return vsop_block;
}

// ---- body names -------------------------------------------------------------------------

const char* body_name(int n) {
    if (n < 0 || n > 172) return nullptr;
    int id;
    if (n <= 14)
        id = n + 659;
    else if (n <= 22)
        id = n + 877;
    else if (n <= 30)
        id = n + 1022;
    else if (n == 31)
        id = 1054;
    else if (n <= 43)
        id = n + 1338;
    else if (n <= 46)
        id = n + 1398;
    else if (n <= 71)
        id = n + 1369;
    else if (n == 72)
        id = 1507;
    else if (n <= 84)
        id = n + 1572;
    else if (n <= 95)
        id = n + 1423;
    else
        id = n + 1472;
    const char* t = get_text_string(id);
    if (t && *t) return t;
    return nullptr; // until the body table lands: no satellite designation to fall back on
}

// ---- legend command table ---------------------------------------------------------------

int legend_table_lookup(int key, int* left, int* right, int* middle) {
    if (key == -9999) {
        TRACKED_FREE(legend_entries);
        legend_entries = nullptr;
        legend_count = 0;
        legend_loaded = false;
        return 0;
    }
    if (!legend_loaded) {
        legend_loaded = true;
        FILE* f = open_local_copy("text\\legend.dat", "!rb");
        if (f) {
            int capacity = 0;
            char line[256];
            while (fgets(line, sizeof line, f)) {
                size_t n = strlen(line);
                bool whole = n == 0 || line[n - 1] == '\n' || feof(f);
                if (!whole) { // an overlong line: skip its rest
                    int c;
                    while ((c = fgetc(f)) != EOF && c != '\n') {
                    }
                }
                if (line[0] == '#') continue;
                LegendEntry e;
                if (sscanf(line, "%d %d %d %d", &e.key, &e.left, &e.right, &e.middle) != 4)
                    continue;
                if (legend_count == capacity) {
                    int grown = capacity ? capacity * 2 : 64;
                    auto* bigger =
                        static_cast<LegendEntry*>(TRACKED_CALLOC(sizeof(LegendEntry) * grown));
                    if (!bigger) break;
                    if (legend_entries) {
                        memcpy(bigger, legend_entries, sizeof(LegendEntry) * legend_count);
                        TRACKED_FREE(legend_entries);
                    }
                    legend_entries = bigger;
                    capacity = grown;
                }
                legend_entries[legend_count++] = e;
            }
            fclose(f);
        }
    }
    for (int i = 0; i < legend_count; ++i) {
        if (legend_entries[i].key == key) {
            if (left) *left = legend_entries[i].left;
            if (right) *right = legend_entries[i].right;
            if (middle) *middle = legend_entries[i].middle;
            return 0;
        }
    }
    return -1;
}

// ---- month names ------------------------------------------------------------------------

void load_month_names(int calendar) {
    if (calendar == -1 || calendar == 7) {
        TRACKED_FREE(month_block);
        month_block = nullptr;
        TRACKED_FREE(calendar_file);
        calendar_file = nullptr;
        calendar_length = 0;
        return;
    }
    if (!month_block) month_block = static_cast<char*>(MUST_CALLOC(300));
    memset(month_block, 0, 300);
    hand_month_to_library(13, "");
    auto store = [&](int i, const char* text) {
        char* slot = month_block + (i - 1) * kMonthSlot;
        strncpy(slot, text ? text : "", kMonthSlot - 1);
        slot[kMonthSlot - 1] = 0;
        hand_month_to_library(i, slot);
    };
    if (calendar == 0 || calendar == 1 || calendar == 6) {
        for (int i = 1; i <= 12; ++i)
            store(i, get_text_string(143 + i));
        return;
    }
    if (!calendar_file) calendar_file = load_whole_file("text\\calendar.dat", &calendar_length);
    int names = (calendar == 2 || calendar == 4) ? 13 : 12;
    for (int i = 0; i < names; ++i) {
        std::string entry;
        if (!calendar_entry(calendar, i, language_letter(), entry)) entry.clear();
        size_t cut = entry.find(" (");
        if (cut != std::string::npos) entry.erase(cut);
        store(i + 1, entry.c_str());
    }
}

const char* loaded_month_name(int i) {
    if (!month_block || i < 1 || i > 13) return "";
    return month_block + (i - 1) * kMonthSlot;
}

// ---- language switch ----------------------------------------------------------------------

void switch_language() {
    char letter = language_letter();
    engine_state.map_high_chars = strchr("acjklmuq", letter) == nullptr;
    set_text_language(letter);
    get_text_string(-1);
    if (!get_text_string(1)) {
        set_language_letter('e');
        letter = 'e';
        get_text_string(-1);
        engine_state.map_high_chars = 1;
        set_text_language(letter);
    }
    refresh_compass_letters();
    if (letter != 'e') {
        char name[64];
        for (const char* suffix : {"", "2", "3", "4"}) {
            snprintf(name, sizeof name, "text\\cd_data%s.%cdf", suffix, letter);
            fetch_to_local(name);
        }
        snprintf(name, sizeof name, "text\\gsc22.%cdf", letter);
        fetch_to_local(name);
    }
    swap_list_names(letter);
    for (auto listener : language_listeners)
        if (listener) listener();
}

void register_language_listener(void (*listener)()) {
    for (auto& slot : language_listeners)
        if (slot == listener) return;
    for (auto& slot : language_listeners) {
        if (!slot) {
            slot = listener;
            return;
        }
    }
}

int swap_list_names(char letter) {
    FILE* f = open_local_copy("text\\swapname.dat", "!rb");
    if (!f) return -1;
    char first[128];
    if (!fgets(first, sizeof first, f)) {
        fclose(f);
        return -1;
    }
    size_t n = strcspn(first, "\r\n");
    first[n] = 0;
    if (n == 0) {
        fclose(f);
        return -1;
    }
    const char* at = strchr(first, letter);
    size_t p = at ? size_t(at - first) : 0;
    // The groups follow the first line: n names of 33 bytes each.
    std::string names;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        names.append(chunk, got);
    fclose(f);
    size_t group_size = 33 * n;
    size_t groups = names.size() / group_size;
    for (const char* list : {"marks.nam", "overlays.nam"}) {
        FILE* l = open_path(list, "r+b");
        if (!l) continue;
        char record[53];
        long pos = 53;
        while (fseek(l, pos, SEEK_SET) == 0 && fread(record, 1, 53, l) == 53) {
            for (size_t g = 0; g < groups; ++g) {
                const char* group = names.data() + g * group_size;
                const char* wanted = group + 33 * p;
                if (wanted[0] == ' ') continue;
                for (size_t j = 0; j < n; ++j) {
                    if (j == p) continue;
                    if (memcmp(record + 15, group + 33 * j, 30) == 0) {
                        memcpy(record + 15, wanted, 30);
                        fseek(l, pos, SEEK_SET);
                        fwrite(record, 1, 53, l);
                        fflush(l);
                        g = groups;
                        break;
                    }
                }
            }
            pos += 53;
        }
        fclose(l);
    }
    return 0;
}

// The series block, the month names and the legend table are built again at the next start.
namespace {
const KeptState kept_series("series block", KeptState::Memory, [] { load_vsop_table(0); });
const KeptState kept_months("month names", KeptState::Memory, [] { load_month_names(-1); });
const KeptState kept_legend("legend table", KeptState::Memory,
                            [] { legend_table_lookup(-9999, nullptr, nullptr, nullptr); });
} // namespace
