// Windows-style path mapping onto the working folder, with case-insensitive look-up.
#include "platform/paths.h"

#include "platform/drives.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

#ifndef PORLA_DEFAULT_DATA_DIR
#define PORLA_DEFAULT_DATA_DIR "/usr/share/porla8"
#endif

namespace {

std::mutex& refused_file_mutex() {
    static std::mutex m;
    return m;
}

RefusedFileHandler& refused_file_storage() {
    static RefusedFileHandler handler;
    return handler;
}

void report_refused_file(const std::string& path) {
    RefusedFileHandler handler;
    {
        std::lock_guard lock(refused_file_mutex());
        handler = refused_file_storage();
    }
    if (handler)
        handler(path);
    else
        std::fprintf(stderr, "porla8: %s is not a regular file; it is not read\n", path.c_str());
}

fs::path& working_folder_storage() {
    static fs::path folder;
    return folder;
}

fs::path default_working_folder() {
    if (const char* home = std::getenv("PORLA8_HOME"); home && *home) return home;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "porla8";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local/share/porla8";
    return fs::current_path() / "porla8-home";
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Names a folder scan found in no spelling, per folder, while the folder stays as it was
// scanned: redraws ask for the same missing optional files again and again, and a scan of a
// large folder costs far more than one stat. Creating, removing or renaming an entry changes
// the folder's modification time, which empties its list. A folder changed within the last
// two seconds keeps no list: its time stamp may not yet tell a later change from this one.
struct FolderMisses {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec changed {};
    std::set<std::string, std::less<>> names; // lower case
};

std::mutex misses_lock;
std::unordered_map<std::string, FolderMisses> folder_misses;

bool same_state(const FolderMisses& m, const struct stat& info) {
    return m.device == info.st_dev && m.inode == info.st_ino &&
           m.changed.tv_sec == info.st_mtim.tv_sec && m.changed.tv_nsec == info.st_mtim.tv_nsec;
}

// True when `name` (lower case) was missing from `folder` when it was last scanned and the
// folder has not changed since.
bool known_missing(const fs::path& folder, const struct stat& info, const std::string& name) {
    std::lock_guard<std::mutex> hold(misses_lock);
    auto it = folder_misses.find(folder.native());
    return it != folder_misses.end() && same_state(it->second, info) &&
           it->second.names.count(name) != 0;
}

void remember_missing(const fs::path& folder, const struct stat& info, const std::string& name) {
    if (info.st_mtim.tv_sec + 2 > std::time(nullptr)) return;
    std::lock_guard<std::mutex> hold(misses_lock);
    FolderMisses& m = folder_misses[folder.native()];
    if (!same_state(m, info)) {
        m.names.clear();
        m.device = info.st_dev;
        m.inode = info.st_ino;
        m.changed = info.st_mtim;
    }
    m.names.insert(name);
}

// Walks the components of a relative path under `base`, replacing each component that does
// not exist with an entry of its folder that matches it case-insensitively.
fs::path find_nocase(const fs::path& base, const fs::path& relative) {
    fs::path current = base;
    bool exact = true;
    std::error_code ec;
    for (const auto& part : relative) {
        if (part.empty() || part == ".") continue;
        fs::path candidate = current / part;
        if (exact && fs::exists(candidate, ec)) {
            current = candidate;
            continue;
        }
        exact = false;
        fs::path match;
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            const std::string name = lower(part.native());
            if (!known_missing(current, info, name)) {
                for (const auto& entry : fs::directory_iterator(current, ec)) {
                    if (equal_nocase(entry.path().filename().string(), part.string())) {
                        match = entry.path();
                        break;
                    }
                }
                if (match.empty() && !ec) remember_missing(current, info, name);
            }
        }
        if (match.empty()) {
            current = candidate;  // keeps the caller's spelling for what does not exist yet
        } else {
            current = match;
            exact = true;
        }
    }
    return current;
}

}  // namespace

const fs::path& working_folder() {
    fs::path& folder = working_folder_storage();
    if (folder.empty()) {
        folder = default_working_folder();
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    return folder;
}

void forget_missing_names() {
    std::lock_guard<std::mutex> hold(misses_lock);
    folder_misses.clear();
}

void set_working_folder(const fs::path& folder) {
    forget_missing_names();
    std::error_code ec;
    fs::create_directories(folder, ec);
    working_folder_storage() = folder;
}

fs::path installed_data_folder() {
    if (const char* data = std::getenv("PORLA8_DATA"); data && *data) return data;
    return PORLA_DEFAULT_DATA_DIR;
}

std::string to_forward_slashes(std::string_view win_path) {
    std::string out(win_path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

fs::path resolve_path(std::string_view win_path) {
    std::string path = to_forward_slashes(win_path);
    if (!path.empty() && path[0] == '/') {
        fs::path absolute(path);
        std::error_code ec;
        if (fs::exists(absolute, ec)) return absolute;
        return find_nocase("/", absolute.relative_path());
    }
    fs::path base = working_folder();
    if (path.size() >= 2 && path[1] == ':' &&
        (path[0] == '!' || std::isalpha(static_cast<unsigned char>(path[0])))) {
        std::string rest = path.substr(2);
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        if (path[0] != '!') {
            std::vector<std::string> drives = disc_drive_roots();
            size_t index = static_cast<size_t>(std::tolower(path[0]) - 'a');
            if (index < drives.size()) base = drives[index];
        }
        path = rest;
    }
    return find_nocase(base, fs::path(path));
}

bool path_leaves_root(std::string_view relative_win_path) {
    std::string path = to_forward_slashes(relative_win_path);
    if (!path.empty() && path[0] == '/') return true;
    int depth = 0;
    for (const auto& part : fs::path(path)) {
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

RefusedFileHandler set_refused_file_handler(RefusedFileHandler handler) {
    std::lock_guard lock(refused_file_mutex());
    RefusedFileHandler old = std::move(refused_file_storage());
    refused_file_storage() = std::move(handler);
    return old;
}

FILE* open_regular_file(const fs::path& path, const char* mode) {
    if (!mode || !std::strchr("rwa", mode[0])) return nullptr;
    // Opened without waiting: a FIFO blocks in open itself, for reading until a writer
    // comes and for writing until a reader does (without one, a write open fails at once).
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = O_NONBLOCK | O_CLOEXEC | (update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    if (mode[0] != 'r' && std::strchr(mode, 'x')) flags |= O_EXCL;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    // Data is read from regular files only, checked on the descriptor so that the name
    // cannot change between check and read. Output may go to a device (/dev/null).
    struct stat st {};
    if (mode[0] == 'r' && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        report_refused_file(path.string());
        errno = EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

FILE* open_path(std::string_view win_path, const char* mode) {
    if (win_path.empty()) return nullptr;
    return open_regular_file(resolve_path(win_path), mode);
}

bool path_exists(std::string_view win_path) {
    std::error_code ec;
    return !win_path.empty() && fs::exists(resolve_path(win_path), ec);
}

bool path_is_folder(std::string_view win_path) {
    std::error_code ec;
    return !win_path.empty() && fs::is_directory(resolve_path(win_path), ec);
}

long long path_file_size(std::string_view win_path) {
    std::error_code ec;
    auto size = fs::file_size(resolve_path(win_path), ec);
    return ec ? -1 : static_cast<long long>(size);
}

int remove_path(std::string_view win_path) {
    return std::remove(resolve_path(win_path).c_str()) == 0 ? 0 : -1;
}

int rename_path(std::string_view from, std::string_view to) {
    return std::rename(resolve_path(from).c_str(), resolve_path(to).c_str()) == 0 ? 0 : -1;
}

int make_folder(std::string_view win_path) {
    std::error_code ec;
    fs::path p = resolve_path(win_path);
    if (fs::is_directory(p, ec)) return 0;
    return fs::create_directory(p, ec) ? 0 : -1;
}

int make_folders(std::string_view win_path) {
    std::error_code ec;
    fs::path p = resolve_path(win_path);
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec) ? 0 : -1;
}

int remove_folder(std::string_view win_path) {
    std::error_code ec;
    fs::path p = resolve_path(win_path);
    if (!fs::is_directory(p, ec)) return -1;
    return fs::remove(p, ec) ? 0 : -1;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative '*' matching with one back-track point, case-insensitive.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '.')) ++p;
    return p == pattern.size();
}

std::vector<PathEntry> list_matching(std::string_view win_pattern) {
    std::string pattern = to_forward_slashes(win_pattern);
    std::string folder, mask = pattern;
    if (size_t slash = pattern.rfind('/'); slash != std::string::npos) {
        folder = slash == 0 ? std::string("/") : pattern.substr(0, slash);
        mask = pattern.substr(slash + 1);
    }
    fs::path dir = folder.empty() ? working_folder() : resolve_path(folder);
    std::vector<PathEntry> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (!wildcard_match(mask, name)) continue;
        PathEntry e;
        e.name = name;
        e.is_folder = entry.is_directory(ec);
        e.size = e.is_folder ? 0 : static_cast<long long>(entry.file_size(ec));
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0) e.write_time = info.st_mtime;
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(),
              [](const PathEntry& a, const PathEntry& b) { return a.name < b.name; });
    return out;
}
