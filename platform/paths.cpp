// Windows-style path mapping onto the working folder, with case-insensitive look-up.
#include "platform/paths.h"

#include "platform/ascii_case.h"
#include "platform/drives.h"
#include "platform/folder_cache.h"

#include <algorithm>
#include <atomic>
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

static std::string to_forward_slashes(std::string_view win_path);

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
        if (ascii_tolower(static_cast<unsigned char>(a[i])) !=
            ascii_tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(ascii_tolower(static_cast<unsigned char>(c)));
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

// The change reports are read before each look-up, once in a batch while this thread has
// changed nothing through this layer.
thread_local int batch_depth = 0;
thread_local bool batch_caught_up = false;
// Names the stretch of this thread's batch in which the reports read stand: a new number at
// the batch's start and after every change made through this layer (unique across threads).
std::atomic<std::uint64_t> last_batch_serial{0};
thread_local std::uint64_t batch_serial = 0;

void start_batch_stretch() {
    batch_serial = ++last_batch_serial;
}

void catch_up_for_lookup() {
    if (batch_depth > 0 && batch_caught_up) return;
    folder_cache::catch_up();
    batch_caught_up = batch_depth > 0;
}

void note_local_change() {
    batch_caught_up = false;
    start_batch_stretch();
}

// Marks a change made through this layer once it is done (its own look-ups come first).
struct LocalChange {
    ~LocalChange() { note_local_change(); }
};

// One component of the walk on the disc itself: `part` under `current`, replaced by an entry
// of the folder that matches it case-insensitively when it does not exist as spelled.
void step_on_disc(fs::path& current, bool& exact, const fs::path& part) {
    std::error_code ec;
    fs::path candidate = current / part;
    if (exact && fs::exists(candidate, ec)) {
        current = candidate;
        return;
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

// A base whose text can stand for the folder in the kept listings: absolute, with no "." or
// ".." parts and no doubled separators. Its final separators are left out of the key.
bool keyable(std::string_view text) {
    if (text.empty() || text[0] != '/') return false;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '/') continue;
        const size_t end = std::min(text.find('/', at + 1), text.size());
        const std::string_view part = text.substr(at + 1, end - at - 1);
        if ((part.empty() && end < text.size()) || part == "." || part == "..") return false;
    }
    return true;
}

std::string folder_key(const std::string& text) {
    std::string key = text;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

void join_key(std::string& folder, std::string_view name) {
    if (folder != "/") folder += '/';
    folder += name;
}

// `path / name` for a bare name, as std::filesystem joins them.
void append_part(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
}

// The non-empty parts of a relative path text; "." parts are left out, as the walk skips them.
std::vector<std::string_view> split_parts(std::string_view relative) {
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at <= relative.size()) {
        const size_t end = std::min(relative.find('/', at), relative.size());
        const std::string_view part = relative.substr(at, end - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = end + 1;
    }
    return parts;
}

// What a walk found: the path, and what the kept listings told of it without the disc.
struct Walk {
    std::string path;
    bool missing = false;  // some component is known not to exist in any spelling
    bool present = false;  // every component is known to exist as spelled, none a link
    bool found = false;    // every component is known to exist in some case, none a link
};

// A walk's result as the folder cache keeps it, and back.
folder_cache::WalkAnswer answer_of(const Walk& walk) {
    return {walk.path, (walk.missing ? 1u : 0u) | (walk.present ? 2u : 0u) | (walk.found ? 4u : 0u)};
}
Walk walk_of(folder_cache::WalkAnswer&& kept) {
    return Walk{std::move(kept.path), (kept.flags & 1) != 0, (kept.flags & 2) != 0, (kept.flags & 4) != 0};
}

// What a walk that was kept took, for a caller that keeps a result made from it as well.
struct WalkRecord {
    bool kept = false;
    std::vector<folder_cache::WalkStep> steps;
    std::uint64_t changes = 0; // folder_cache::changes_so_far() when the walk began
};

// Walks the components of a relative path under `base`, replacing each component that does
// not exist with an entry of its folder that matches it case-insensitively. The kept folder
// listings answer while they can; from the first folder they cannot keep on, the disc does.
Walk walk_nocase(const std::string& base, std::string_view relative, WalkRecord* record = nullptr) {
    Walk walk;
    // A walk the listings answered alone, with no link on the way, is kept until a change to
    // one of its folders could alter it (only walks from a base that keyable() accepts are).
    std::string walk_key;
    if (!base.empty() && base[0] == '/') {
        catch_up_for_lookup();
        walk_key.reserve(base.size() + 1 + relative.size());
        walk_key = base;
        walk_key += '\0';
        walk_key.append(relative);
        folder_cache::WalkAnswer kept;
        if (folder_cache::kept_walk(walk_key, kept)) return walk_of(std::move(kept));
    }
    const std::vector<std::string_view> parts = split_parts(relative);
    size_t i = 0;
    std::string current = base;
    if (keyable(base)) {
        const std::uint64_t changes = folder_cache::changes_so_far();
        std::vector<folder_cache::WalkStep> steps;
        const auto keep = [&] {
            folder_cache::keep_walk(walk_key, steps, answer_of(walk), changes);
            if (record) *record = WalkRecord{true, std::move(steps), changes};
        };
        std::string key = folder_key(base);
        bool via_link = false, all_plain = true, all_found = true;
        using folder_cache::Entry;
        for (; i < parts.size(); ++i) {
            const std::string_view part = parts[i];
            if (part == "..") break;
            const std::string name(part);
            const Entry entry = folder_cache::find_entry(key, name, via_link);
            if (entry == Entry::UNKNOWN) break;
            steps.push_back({key, name});
            std::error_code ec;
            std::string candidate = current;
            append_part(candidate, part);
            if (entry == Entry::PRESENT || (entry == Entry::LINK && fs::exists(candidate, ec))) {
                current = std::move(candidate);
                join_key(key, part);
                via_link = entry == Entry::LINK;
                all_plain = all_plain && !via_link;
                all_found = all_found && !via_link;
                continue;
            }
            all_plain = false;
            std::string found;
            if (folder_cache::find_entry_nocase(key, name, found)) {
                via_link = folder_cache::find_entry(key, found) != Entry::PRESENT;
                all_found = all_found && !via_link;
                append_part(current, found);
                join_key(key, found);
                continue;
            }
            // Nothing of that name: the rest keeps the caller's spelling.
            for (; i < parts.size(); ++i) append_part(current, parts[i]);
            walk.path = std::move(current);
            walk.missing = true;
            // A missing name under a link: the link's target may change unseen.
            if (all_found) keep();
            return walk;
        }
        if (i == parts.size()) {
            walk.path = std::move(current);
            walk.present = all_plain;
            walk.found = all_found;
            if (all_found) keep();
            return walk;
        }
    }
    fs::path on_disc = current;
    bool exact = true;
    for (; i < parts.size(); ++i) step_on_disc(on_disc, exact, fs::path(parts[i]));
    walk.path = std::move(on_disc).native();
    return walk;
}

std::string find_nocase(const std::string& base, std::string_view relative) {
    return walk_nocase(base, relative).path;
}

// The mapping of resolve_path with what the kept listings told of the result.
Walk resolve_walk(std::string_view win_path) {
    const PathLookupBatch batch; // one look at the change reports for the whole mapping
    // The mapping of a program path that the listings made alone is kept with the walk it
    // took (a disc drive's path is not: its drive list may change unseen). The key cannot be
    // taken for a walk's own, which begins with its base.
    const bool on_drive = win_path.size() >= 2 && win_path[1] == ':' && win_path[0] != '!';
    std::string mapping_key;
    if (!on_drive) {
        catch_up_for_lookup();
        mapping_key.reserve(win_path.size() + 1);
        mapping_key = '\1';
        mapping_key.append(win_path);
        folder_cache::WalkAnswer kept;
        if (folder_cache::kept_walk(mapping_key, kept)) return walk_of(std::move(kept));
    }
    WalkRecord record;
    const auto keep = [&](const Walk& walk) {
        if (record.kept && !on_drive) folder_cache::keep_walk(mapping_key, record.steps, answer_of(walk), record.changes);
    };
    std::string path = to_forward_slashes(win_path);
    if (!path.empty() && path[0] == '/') {
        const std::string_view relative = std::string_view(path).substr(path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
        // A path named as it is on the disc is taken as given; a final separator or a ".."
        // part is left to the disc, whose reading of it the listings do not copy.
        if (path.back() != '/' && keyable(path)) {
            Walk walk = walk_nocase("/", relative, &record);
            if (walk.present) walk.path = path;
            if (walk.present || walk.missing) {
                keep(walk);
                return walk;
            }
        }
        std::error_code ec;
        if (fs::exists(path, ec)) return Walk{path, false, false};
        return Walk{find_nocase("/", relative), false, false};
    }
    const fs::path* base = &working_folder();
    fs::path drive;
    std::string_view rest = path;
    if (path.size() >= 2 && path[1] == ':' &&
        (path[0] == '!' || std::isalpha(static_cast<unsigned char>(path[0])))) {
        rest.remove_prefix(2);
        while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
        if (path[0] != '!') {
            std::vector<std::string> drives = disc_drive_roots();
            size_t index = static_cast<size_t>(ascii_tolower(path[0]) - 'a');
            if (index < drives.size()) {
                drive = drives[index];
                base = &drive;
            }
        }
    }
    Walk walk = walk_nocase(base->native(), rest, &record);
    keep(walk);
    return walk;
}

// open_regular_file on a path text.
FILE* open_regular_text(const char* path, const char* mode);

}  // namespace

// Creates the folder and every missing one above it, each 0700: the working folder holds the
// observing site and the settings, and the XDG base directory rules ask the same of the
// folders above it that a program creates. Folders already there keep their modes.
static void make_private_folders(const fs::path& folder) {
    fs::path at;
    for (const fs::path& part : folder) {
        at /= part;
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) continue;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

const fs::path& working_folder() {
    fs::path& folder = working_folder_storage();
    if (folder.empty()) {
        folder = default_working_folder();
        make_private_folders(folder);
    }
    return folder;
}

void forget_missing_names() {
    start_batch_stretch();
    {
        std::lock_guard<std::mutex> hold(misses_lock);
        folder_misses.clear();
    }
    folder_cache::clear();
}

void set_working_folder(const fs::path& folder) {
    forget_missing_names();
    make_private_folders(folder);
    working_folder_storage() = folder;
}

std::vector<fs::path> installed_data_folders() {
    if (const char* data = std::getenv("PORLA8_DATA"); data && *data) return {data};
    std::vector<fs::path> folders;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path())
        folders.push_back(program.parent_path().parent_path() / "share" / "porla8");
    const fs::path built = PORLA_DEFAULT_DATA_DIR;
    if (folders.empty() || fs::weakly_canonical(folders.front(), ec) != fs::weakly_canonical(built, ec))
        folders.push_back(built);
    return folders;
}

fs::path installed_data_folder() {
    const std::vector<fs::path> folders = installed_data_folders();
    std::error_code ec;
    for (const fs::path& folder : folders)
        if (fs::is_directory(folder / "text", ec)) return folder;
    return folders.back();
}

// "a\b\c" -> "a/b/c". Drive texts are kept as they are: see resolve_path.
static std::string to_forward_slashes(std::string_view win_path) {
    std::string out(win_path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

fs::path resolve_path(std::string_view win_path) {
    return fs::path(resolve_walk(win_path).path);
}

PathLookupBatch::PathLookupBatch() {
    if (batch_depth++ == 0) {
        batch_caught_up = false;
        start_batch_stretch();
    }
}

PathLookupBatch::~PathLookupBatch() {
    --batch_depth;
}

PathLookupPause::PathLookupPause() : depth_(batch_depth) {
    batch_depth = 0;
}

PathLookupPause::~PathLookupPause() {
    batch_depth = depth_;
    batch_caught_up = false;
    start_batch_stretch();
}

std::uint64_t path_lookup_serial() {
    return batch_depth > 0 ? batch_serial : 0;
}

int path_known_state(std::string_view win_path) {
    if (win_path.empty()) return 0;
    const Walk walk = resolve_walk(win_path);
    return walk.missing ? 0 : walk.found ? 1 : -1;
}

std::uint64_t path_version(const fs::path& path) {
    const std::string& text = path.native();
    if (!keyable(text) || text.back() == '/') return 0;
    catch_up_for_lookup();
    const size_t slash = text.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : text.substr(0, slash);
    return folder_cache::entry_version(folder, text.substr(slash + 1));
}

bool path_leaves_root(std::string_view relative_win_path) {
    // The parts as split_parts gives them, with either slash as the separator, read in place:
    // the data-file search asks this of every name it is given.
    const std::string_view path = relative_win_path;
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (!path.empty() && separator(path[0])) return true;
    int depth = 0;
    for (size_t at = 0; at <= path.size();) {
        size_t end = at;
        while (end < path.size() && !separator(path[end])) ++end;
        const std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        at = end + 1;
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
    return open_regular_text(path.c_str(), mode);
}

namespace {
FILE* open_regular_text(const char* path, const char* mode) {
    if (!mode || !std::strchr("rwa", mode[0])) return nullptr;
    struct Writes {
        bool writes;
        ~Writes() { if (writes) note_local_change(); }
    } const writes{mode[0] != 'r' || std::strchr(mode, '+') != nullptr};
    // Opened without waiting: a FIFO blocks in open itself, for reading until a writer
    // comes and for writing until a reader does (without one, a write open fails at once).
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = O_NONBLOCK | O_CLOEXEC | (update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    if (mode[0] != 'r' && std::strchr(mode, 'x')) flags |= O_EXCL;
    // A write follows no symbolic link of another user and none to another user's file: in a
    // folder others may write (shared and sticky) it would write wherever they chose.
    if (writes.writes) {
        struct stat link {}, target {};
        if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode) &&
            (link.st_uid != ::geteuid() || (::stat(path, &target) == 0 && target.st_uid != ::geteuid()))) {
            errno = EACCES;
            return nullptr;
        }
    }
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    // Data is read from regular files only, checked on the descriptor so that the name
    // cannot change between check and read. Output may go to a device (/dev/null).
    struct stat st {};
    if (mode[0] == 'r' && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        report_refused_file(path);
        errno = EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}
}  // namespace

FILE* open_path(std::string_view win_path, const char* mode) {
    if (win_path.empty()) return nullptr;
    const Walk walk = resolve_walk(win_path);
    // A file the listings know is not there is not asked for again (a read never creates it).
    if (walk.missing && mode && mode[0] == 'r') {
        errno = ENOENT;
        return nullptr;
    }
    return open_regular_text(walk.path.c_str(), mode);
}

bool path_exists(std::string_view win_path) {
    if (win_path.empty()) return false;
    const Walk walk = resolve_walk(win_path);
    if (walk.missing || walk.present) return walk.present;
    std::error_code ec;
    return fs::exists(walk.path, ec);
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
    const LocalChange change;
    return std::remove(resolve_path(win_path).c_str()) == 0 ? 0 : -1;
}

int rename_path(std::string_view from, std::string_view to) {
    const LocalChange change;
    return std::rename(resolve_path(from).c_str(), resolve_path(to).c_str()) == 0 ? 0 : -1;
}

int make_folder(std::string_view win_path) {
    const LocalChange change;
    std::error_code ec;
    fs::path p = resolve_path(win_path);
    if (fs::is_directory(p, ec)) return 0;
    return fs::create_directory(p, ec) ? 0 : -1;
}

int make_folders(std::string_view win_path) {
    const LocalChange change;
    std::error_code ec;
    fs::path p = resolve_path(win_path);
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec) ? 0 : -1;
}

int remove_folder(std::string_view win_path) {
    const LocalChange change;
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
        return ascii_tolower(static_cast<unsigned char>(a)) ==
               ascii_tolower(static_cast<unsigned char>(b));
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
