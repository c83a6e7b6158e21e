// The key list of the hotkey file.
#include "engine/core/hotkey_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "platform/paths.h"

// Key lines of "hotkey.dat" (working folder): column 0 not blank, the key's name in columns
// 0-14, the key number in columns 26-28, the command "%6d" in columns 29-34. A key is
// bound when column 34 is not blank, the rule the key reader uses.
static bool hotkey_line_is_key(const char* line, int length) {
    if (length <= 28 || line[0] <= ' ' || line[28] <= ' ') return false;
    // The key number fills columns 26-28: the heading lines of the file have words there.
    char digits[4] = {line[26], line[27], line[28], 0};
    char* end = nullptr;
    const long key = std::strtol(digits, &end, 10);
    return end == digits + 3 && key > 0;
}

bool hotkey_line_is_bound(const char* line, int length) {
    return hotkey_line_is_key(line, length) && length > 34 && line[34] > ' ';
}

namespace {

// The description of `command` in the toolbar block (a row of null-ended lines): the text
// from column 27 of the last line whose number from its third character is the command.
const char* description_of(const char* block, long size, long command) {
    const char* found = nullptr;
    for (long i = 1; i < size; ++i) {
        if (block[i - 1] != 0 || block[i] == 0) continue;
        const char* line = block + i;
        const size_t n = std::strlen(line);
        if (n < 3) continue;
        if (std::strtol(line + 2, nullptr, 10) == command) found = n > 27 ? line + 27 : "";
    }
    return found;
}

} // namespace

int write_hotkey_list(const char* output, int offsets, char language) {
    FILE* keys = open_local_copy("text\\hotkey.dat", "rb");
    if (!keys) return -1;
    char list_name[32];
    if (language == 'e' || language == 0)
        std::snprintf(list_name, sizeof list_name, "toolbar.dat");
    else
        std::snprintf(list_name, sizeof list_name, "%ctoolbar.dat", language);
    FILE* list = open_path(list_name, "rb");
    if (!list) list = open_local_copy("text\\toolbar.dat", "rb");
    if (!list) {
        std::fclose(keys);
        return -1;
    }
    FILE* out = open_for_write(output);
    if (!out) {
        std::fclose(keys);
        std::fclose(list);
        return -1;
    }
    std::fseek(list, 0, SEEK_END);
    const long size = std::ftell(list);
    std::fseek(list, 0, SEEK_SET);
    char* block = size >= 0 ? static_cast<char*>(TRACKED_ALLOC(size_t(size) + 1)) : nullptr;
    if (!block) {
        std::fclose(keys);
        std::fclose(list);
        std::fclose(out);
        return -2;
    }
    const long got = long(std::fread(block, 1, size_t(size), list));
    block[got] = 0;
    for (long i = 0; i < got; ++i)
        if (block[i] == '\r' || block[i] == '\n') block[i] = 0;
    std::fclose(list);

    if (offsets) std::fputs("0000\n", out);
    int written = 0;
    char line[90];
    for (;;) {
        const long start = std::ftell(keys);
        std::memset(line, ' ', sizeof line);
        if (!std::fgets(line, 89, keys)) break;
        int length = int(std::strlen(line));
        // A line longer than the buffer: the rest is skipped, not taken as a line of its own.
        if (length > 0 && line[length - 1] != '\n') {
            int c;
            while ((c = std::fgetc(keys)) != EOF && c != '\n') {}
        }
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
        const bool bound = hotkey_line_is_bound(line, length);
        if (!hotkey_line_is_key(line, length) || (!offsets && !bound)) continue;
        const long command = std::strtol(line + 29, nullptr, 10);
        std::string shown(line, 15);
        const char* description = bound ? description_of(block, got, command) : nullptr;
        shown += description ? description : "(?)";
        if (offsets) std::fprintf(out, "%8ld", start);
        std::fprintf(out, "%s\n", shown.c_str());
        ++written;
    }
    TRACKED_FREE(block);
    if (offsets) {
        std::fseek(out, 0, SEEK_SET);
        std::fprintf(out, "%04d", written > 9999 ? 9999 : written);
    }
    std::fclose(keys);
    std::fclose(out);
    return 0;
}
