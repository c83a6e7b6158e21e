// Line 18 of "startup.mar" and the engine's data-root list: the installed tree kept as "*".
#include "drive/data_roots_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInstalledTree[] = "*";

std::vector<std::string> split_roots(const std::string& roots) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= roots.size()) {
        size_t end = roots.find(';', start);
        if (end == std::string::npos) end = roots.size();
        items.push_back(roots.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// A root item as a Linux folder path ("/a/b\" -> "/a/b"); empty when it is no absolute path
// (a drive, "@", a relative folder).
fs::path folder_of(std::string item) {
    for (char& c : item)
        if (c == '\\') c = '/';
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    if (item.empty() || item[0] != '/') return {};
    return fs::path(item);
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return a == b;
    const fs::path cb = fs::weakly_canonical(b, ec);
    if (ec) return a == b;
    return ca == cb;
}

// True when the folder holds a shipped "startup.mar", the one whose line 18 is "*".
bool holds_shipped_settings(const fs::path& folder) {
    FILE* f = open_regular_file(folder / "startup.mar", "rb");
    if (!f) return false;
    bool shipped = false;
    char line[600];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "18 ", 3) != 0) continue;
        const char* value = std::strlen(line) > 12 ? line + 12 : "";
        std::string v = value;
        while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ') v.pop_back();
        shipped = v == "*" || v == "*\\";
        break;
    }
    std::fclose(f);
    return shipped;
}

// A root that names an installed data tree: the one of this start, one laid out as an
// installation lays it (<prefix>/share/porla8, where the programs find it beside bin/), or a
// tree that ships the start-up settings. Older starts wrote such a tree's folder into line 18.
bool is_installed_tree(const std::string& item) {
    if (item == "*" || item == "*\\") return true;
    const fs::path folder = folder_of(item);
    if (folder.empty()) return false;
    if (same_folder(folder, installed_data_folder())) return true;
    if (folder.filename() == "porla8" && folder.parent_path().filename() == "share") return true;
    return holds_shipped_settings(folder);
}

} // namespace

std::string engine_data_roots(const char* line_value) {
    std::string paths = line_value ? line_value : "";
    while (!paths.empty() && static_cast<unsigned char>(paths.back()) <= ' ') paths.pop_back();
    if (paths.empty()) return paths;
    // "*" is the installed tree, not a drive letter.
    if (paths.size() == 1 && paths != kInstalledTree) paths += ":\\";
    if (paths.back() != '\\') paths += '\\';

    const std::string installed = installed_data_folder().string() + "\\";
    std::string out;
    bool has_installed = false;
    for (const std::string& item : split_roots(paths)) {
        std::string root = item;
        if (is_installed_tree(item)) {
            if (has_installed) continue; // the tree once, where it first stood
            has_installed = true;
            root = installed;
        }
        if (!out.empty()) out += ';';
        out += root;
    }
    // The tree that PORLA8_DATA names is used whatever the file lists.
    const char* given = std::getenv("PORLA8_DATA");
    std::error_code ec;
    if (!has_installed && given && *given && fs::is_directory(installed_data_folder() / "text", ec))
        out = installed + ";" + out;
    return out;
}

std::string stored_data_roots(const char* roots) {
    const std::string list = roots ? roots : "";
    if (list.empty()) return list;
    const fs::path installed = installed_data_folder();
    std::string out;
    bool first = true;
    for (const std::string& item : split_roots(list)) {
        const fs::path folder = folder_of(item);
        const bool is_tree = !folder.empty() && same_folder(folder, installed);
        if (!first) out += ';';
        out += is_tree ? std::string(kInstalledTree) : item;
        first = false;
    }
    return out;
}
