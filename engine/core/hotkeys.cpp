// The hotkey table from "text\hotkey.dat": key lines have a non-blank column 0 and 34 and at
// least 35 characters with the line end; column 25 an optional modifier letter, the key
// number from column 26 and the command from column 30.
#include "engine/core/hotkeys.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "platform/paths.h"
#include "engine/core/text_lines.h"
#include "engine/core/kept_state.h"

static int add_letter_hotkeys();

namespace {

int16_t* hotkey_table = nullptr;

bool is_key_line(const std::string& line) {
    return line.size() >= 35 && line[0] > ' ' && line[34] > ' ';
}

// Key code of a key line, 0 when the line holds no usable key (junk, out of range).
int key_code(const std::string& line) {
    const char* p = line.c_str();
    char* end = nullptr;
    long key = strtol(p + 26, &end, 10);
    if (end == p + 26 || key <= 0) return 0;
    unsigned char modifier = static_cast<unsigned char>(line[25]);
    if (modifier >= 'A') key += long(modifier - 64) * 256;
    return key > 0 && key <= 32767 ? int(key) : 0;
}

} // namespace

const int16_t* loaded_hotkeys() {
    return hotkey_table;
}

void free_hotkeys() {
    TRACKED_FREE(hotkey_table);
    hotkey_table = nullptr;
}

const int16_t* load_hotkeys() {
    FILE* f = open_local_copy("text\\hotkey.dat", "!rb");
    if (!f) return nullptr;
    std::vector<std::pair<int, int>> keys;
    bool has_letters = false;
    std::string line;
    while (read_line_with_end(line, f)) {
        if (line.size() >= 2 && line[0] == 'a' && line[1] == ' ') has_letters = true;
        if (!is_key_line(line)) continue;
        int code = key_code(line);
        if (!code) continue;
        long command = strtol(line.c_str() + 30, nullptr, 10);
        if (command < -32768 || command > 32767) continue;
        keys.emplace_back(code, int(command));
    }
    fclose(f);
    free_hotkeys();
    hotkey_table = static_cast<int16_t*>(MUST_CALLOC(sizeof(int16_t) * (2 * keys.size() + 1)));
    for (size_t i = 0; i < keys.size(); ++i) {
        hotkey_table[2 * i] = int16_t(keys[i].first);
        hotkey_table[2 * i + 1] = int16_t(keys[i].second);
    }
    if (!has_letters) add_letter_hotkeys();
    return hotkey_table;
}

// Copies "hotkey.dat" to "z.nam" with 26 letter lines after the line beginning with 'Z',
// then puts "z.nam" in its place. 0, or -1 when it could not be written (the file stays).
static int add_letter_hotkeys() {
    FILE* in = open_path("hotkey.dat", "rb");
    if (!in) return -1;
    FILE* out = open_for_write("z.nam");
    if (!out) {
        fclose(in);
        return -1;
    }
    std::string line;
    bool placed = false;
    while (read_line_with_end(line, in)) {
        fwrite(line.data(), 1, line.size(), out);
        if (!placed && line[0] == 'Z') {
            if (line.back() != '\n') fputc('\n', out);
            for (int c = 'a'; c <= 'z'; ++c)
                fprintf(out, "%c               %3d       %3d\n", c, c, c);
            placed = true;
        }
    }
    fclose(in);
    bool ok = fflush(out) == 0 && !ferror(out);
    if (fclose(out) != 0) ok = false;
    // Without a 'Z' line nothing would change: leave the file as it is.
    if (!ok || !placed) {
        remove_path("z.nam");
        return -1;
    }
    return rename_path("z.nam", "hotkey.dat") == 0 ? 0 : -1;
}

// The hotkey table is read again at the next start.
namespace {
const KeptState kept_state("hotkeys", KeptState::Memory, free_hotkeys);
} // namespace
