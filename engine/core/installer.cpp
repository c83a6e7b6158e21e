// Component installer: "filelist.dat" names, per component code, the files that belong to
// it; chosen components are copied in from the installation source, the others removed.
// "install.nam" lists the components for the chooser dialog.
#include "engine/core/installer.h"
#include "platform/ascii_case.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/heap.h"
#include "platform/paths.h"

namespace {

// The chosen letters hold the code of a line ("x" or "l" plus a letter): a letter equals the
// line's first character and either it is 'l' and the next chosen letter is the line's
// second character, or it is not 'l' and is not itself preceded by 'l'.
bool component_chosen(const char* letters, const char* line) {
    for (size_t i = 0; letters[i]; ++i) {
        if (letters[i] != line[0]) continue;
        if (line[0] == 'l') {
            if (letters[i + 1] && letters[i + 1] == line[1]) return true;
        } else if (i == 0 || letters[i - 1] != 'l') {
            return true;
        }
    }
    return false;
}

// A path from the list names a file of the working folder; nothing may reach outside it.
bool path_allowed(const std::string& path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path[0] == '!' ||
        (path.size() > 1 && path[1] == ':'))
        return false;
    return !path_leaves_root(path);
}

int install_one(const std::string& source, const std::string& path) {
    if (FILE* f = open_path(path, "rb")) {
        std::fclose(f);
        return 0;
    }
    std::string from = source + path;
    FILE* in = open_path(from, "rb");
    if (!in) {
        debug_log("Couldn't open '%s'\n", from.c_str());
        return -1;
    }
    FILE* out = open_path(path, "wb");
    if (!out) {
        size_t cut = path.find_last_of("\\/");
        if (cut != std::string::npos) make_folders(path.substr(0, cut));
        out = open_path(path, "wb");
    }
    if (!out) {
        std::fclose(in);
        return -2;
    }
    size_t size = 16384;
    void* buffer = nullptr;
    while (size >= 1 && !(buffer = TRACKED_ALLOC(size)))
        size /= 2;
    int result = buffer ? 0 : -2;
    if (buffer) {
        size_t n;
        while ((n = std::fread(buffer, 1, size, in)) > 0)
            if (std::fwrite(buffer, 1, n, out) != n) {
                result = -2;
                break;
            }
        if (std::ferror(in)) result = -1;
        TRACKED_FREE(buffer);
    }
    std::fclose(in);
    if (std::fclose(out) != 0) result = -2;
    if (result != 0) remove_path(path); // no half-copied file may pass for an installed one
    return result;
}

int remove_one(const std::string& path) {
    if (remove_path(path) != 0) return 0; // nothing there to remove
    std::string folder = path;
    for (;;) {
        size_t cut = folder.find_last_of("\\/");
        if (cut == std::string::npos || cut == 0) break;
        folder.resize(cut);
        if (remove_folder(folder) != 0) break;
    }
    return 0;
}

// Opens the component list. Until the language-variant open of text data files lands,
// the list is looked up by the ordinary data-file rules under "text\".
FILE* open_component_list() {
    return open_data_file("text\\install.nam", "rb");
}

} // namespace

int install_files(const char* source, const char* letters) {
    std::string src = source ? source : "";
    if (!letters) letters = "";
    FILE* list = open_path("filelist.dat", "rb");
    if (!list) list = open_path(src + "install\\filelist.dat", "rb");
    if (!list) {
        debug_log("Couldn't get 'filelist.dat'\n");
        return -3;
    }
    char line[80];
    while (read_trimmed_line(line, sizeof line, list)) {
        if (line[0] == ';' || static_cast<unsigned char>(line[0]) < '!' || std::strlen(line) < 2)
            continue;
        std::string path = std::strlen(line) > 4 ? line + 4 : "";
        for (char& c : path)
            c = static_cast<char>(ascii_tolower(static_cast<unsigned char>(c)));
        int result;
        if (!path_allowed(path))
            result = -4;
        else if (component_chosen(letters, line))
            result = install_one(src, path);
        else
            result = remove_one(path);
        if (result != 0) debug_log("Install '%s': %d\n", path.c_str(), result);
    }
    std::fclose(list);
    return 0;
}

int list_install_components(unsigned selected, std::string& out_letters, unsigned shown) {
    FILE* in = open_component_list();
    if (!in) return -1;
    FILE* out = open_for_write("z.nam");
    if (!out) {
        std::fclose(in);
        return -1;
    }
    char line[256];
    read_trimmed_line(line, sizeof line, in); // the heading line gives way to the count
    std::fputs("00\n", out);
    int kept = 0;
    while (read_trimmed_line(line, sizeof line, in) && line[0] != '#') {
        std::string text = line;
        if (text.size() < 8) text.resize(8, ' ');
        int shown_bit = text[3] - '0';
        if (shown_bit < 0 || shown_bit > 31 || !(shown & (1u << shown_bit))) continue;
        int number = std::atoi(text.c_str());
        bool is_selected = number >= 0 && number < 32 && (selected & (1u << number));
        text[7] = is_selected ? '*' : ' ';
        if (is_selected) {
            out_letters += text[4];
            if (text[5] != ' ') out_letters += text[5];
        }
        std::fprintf(out, "%s\n", text.c_str());
        ++kept;
    }
    std::fclose(in);
    if (kept > 99) kept = 99;
    char count[3] = {static_cast<char>('0' + kept / 10), static_cast<char>('0' + kept % 10), 0};
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(count, 1, 2, out);
    return std::fclose(out) == 0 ? 0 : -1;
}
