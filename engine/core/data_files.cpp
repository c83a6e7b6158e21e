// Data roots, the open rules and the file helpers built on them.
//
// Every rule that puts a data root (or the working folder) in front of a path first makes sure
// the path stays under it: a relative path whose ".." parts climb out is refused, and an
// absolute path or drive text is only ever opened as it was given.
#include "engine/core/data_files.h"
#include "platform/ascii_case.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "engine/core/debug_log.h"
#include "engine/core/heap.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/scratch_file.h"
#include "platform/ui.h"
#include "engine/core/kept_state.h"

namespace {

std::string root_list;

// Paths of the program are Windows texts; a forward slash counts as a separator as well.
bool has_separator(const char* path) {
    return std::strpbrk(path, "\\/") != nullptr;
}

enum class PathKind { ROOTED, ABSOLUTE, CLIMBING };

// ROOTED: relative and never above the folder it is taken under, so it may be joined to a
// root. ABSOLUTE: a Linux path or a drive text, a root of its own. CLIMBING: relative with
// ".." parts that leave the folder: refused wherever a root would be put in front.
PathKind path_kind(const char* path) {
    if (path[0] == '/' || path[0] == '!' ||
        (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'))
        return PathKind::ABSOLUTE;
    return path_leaves_root(path) ? PathKind::CLIMBING : PathKind::ROOTED;
}

bool stays_under_root(const char* path) {
    return path && *path && path_kind(path) == PathKind::ROOTED;
}

FILE* open_existing(const std::string& path, const char* mode) {
    if (path.empty()) return nullptr;
    return open_path(path, mode);
}

// Splits "!" off the mode; true when the caller wants a missing file reported.
const char* strip_report(const char* mode, bool& report) {
    report = mode && mode[0] == '!';
    return report ? mode + 1 : (mode ? mode : "rb");
}

FILE* try_roots(const char* path, const char* mode, std::string* found = nullptr) {
    if (!stays_under_root(path)) {
        debug_log("Refused '%s' on the data roots\n", path);
        return nullptr;
    }
    std::string root;
    for (int i = 0; data_root(root, i) == 0; ++i) {
        std::string full = root + path;
        if (FILE* f = open_existing(full, mode)) {
            if (found) *found = full;
            return f;
        }
    }
    return nullptr;
}

// The path as given: a relative one only when it stays inside the working folder.
FILE* try_as_given(const char* path, const char* mode) {
    if (!path || !*path || path_kind(path) == PathKind::CLIMBING) return nullptr;
    return open_existing(path, mode);
}

void copy_out(FindEntry* out, const PathEntry& e) {
    if (!out) return;
    out->attributes = e.is_folder ? FILE_ATTRIBUTE_DIRECTORY_BIT : FILE_ATTRIBUTE_NORMAL_BIT;
    out->creation_time = e.write_time;
    out->access_time = e.write_time;
    out->write_time = e.write_time;
    out->size = e.size;
    std::snprintf(out->name, sizeof out->name, "%s", e.name.c_str());
}

} // namespace

struct FindHandle {
    std::vector<PathEntry> entries;
    size_t next;
};

// ---- data roots ----

void set_data_roots(const char* roots) {
    root_list = roots ? roots : "";
    forget_missing_names(); // new roots: every folder is looked at afresh
}
const char* data_roots() {
    return root_list.c_str();
}

int data_root(std::string& out, int i) {
    out.clear();
    if (i < 0) return 1;
    size_t start = 0;
    for (int k = 0; k < i; ++k) {
        size_t semi = root_list.find(';', start);
        if (semi == std::string::npos) return 1;
        start = semi + 1;
    }
    size_t end = root_list.find(';', start);
    std::string item =
        root_list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (item.empty()) return 1;
    if (item == "@") return 0;
    out = item;
    if (out.back() != '\\') out += '\\';
    return 0;
}

int scan_cdrom_drives(std::string& out) {
    out.clear();
    std::vector<std::string> drives = disc_drive_roots();
    // Drive letters follow the platform's drive list: a is its first entry.
    for (size_t k = 0; k < drives.size() && k < 32; ++k) {
        std::string root = "!:\\";
        root[0] = static_cast<char>('a' + k);
        if (!out.empty()) out += ';';
        out += root;
    }
    return 0;
}

// ---- open rules ----

std::string bare_name(const char* path) {
    if (!path) return {};
    if (!has_separator(path)) return path;
    if (path[0] == '!') return std::strlen(path) > 3 ? std::string(path + 3) : std::string();
    const char* slash = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') slash = p + 1;
    return slash;
}

FILE* open_user_file(const char* name) {
    const PathLookupBatch batch; // one look at the change reports for every place tried
    if (!name || !*name) return nullptr;
    if (stays_under_root(name))
        if (FILE* f = open_existing(std::string("user\\") + name, "rb")) return f;
    return try_as_given(name, "rb");
}

namespace {

int copy_to(const char* destination, const char* source, bool quiet);

// fetch_to_local; the program path the copy was made from, or was to be made from when the
// working folder took no copy (a full disc, a read-only folder); empty when the file is on
// no place or a local file is there.
std::string fetch_copy(const char* path) {
    if (!path || !*path) return {};
    std::string bare = bare_name(path);
    if (!stays_under_root(bare.c_str())) return {};
    if (FILE* f = open_existing(bare, "rb")) {
        std::fclose(f);
        return {};
    }
    // A local name that is there but no regular file (refused as data) is not copied over.
    if (std::error_code ec; std::filesystem::exists(resolve_path(bare), ec) &&
                            !std::filesystem::is_regular_file(resolve_path(bare), ec))
        return {};
    PathKind kind = path_kind(path);
    if (kind == PathKind::CLIMBING) {
        debug_log("Refused '%s' on the data roots\n", path);
        return {};
    }
    std::string source;
    if (path_exists(path) && !path_is_folder(path)) {
        source = path;
        if (copy_to(bare.c_str(), path, true) == 0) return source;
    }
    if (kind == PathKind::ABSOLUTE) return source;
    std::string root;
    for (int i = 0; data_root(root, i) == 0; ++i) {
        std::string full = root + path;
        if (!path_exists(full) || path_is_folder(full)) continue;
        if (source.empty()) source = full;
        if (copy_to(bare.c_str(), full.c_str(), true) == 0) return full;
    }
    return source;
}

bool reads_only(const char* mode) {
    return mode[0] == 'r' && !std::strchr(mode, '+');
}

} // namespace

FILE* open_local_copy(const char* path, const char* mode) {
    const PathLookupBatch batch; // one look at the change reports for every place tried
    bool report = false;
    mode = strip_report(mode, report);
    if (!path || !*path) return nullptr;
    if (!has_separator(path)) {
        FILE* f = try_as_given(path, mode);
        if (!f && report) report_missing_file(path);
        return f;
    }
    std::string bare = bare_name(path);
    FILE* f = nullptr;
    if (stays_under_root(bare.c_str())) {
        f = open_existing(bare, mode);
        if (!f) {
            const std::string source = fetch_copy(path);
            f = open_existing(bare, mode);
            // The working folder took no copy: a file that is only read is read where it is.
            if (!f && !source.empty() && reads_only(mode)) {
                debug_log("No local copy of %s; read from %s\n", path, source.c_str());
                f = open_existing(source, mode);
            }
        }
    }
    if (!f && report) report_missing_file(path);
    return f;
}

void fetch_to_local(const char* path) {
    fetch_copy(path);
}

FILE* open_data_file(const char* path, const char* mode) {
    const PathLookupBatch batch; // one look at the change reports for every place tried
    bool report = false;
    mode = strip_report(mode, report);
    if (!path || !*path) return nullptr;
    long variant = 1;
    if (mode[0] == 'c') {
        variant = std::strtol(mode + 1, nullptr, 10);
        mode = "rb";
    }
    FILE* f = nullptr;
    for (const std::string& place : data_file_places(path, variant))
        if ((f = open_existing(place, mode))) break;
    if (!f && !stays_under_root(path)) debug_log("Refused '%s' on the data roots\n", path);
    if (!f && report) report_missing_file(path);
    return f;
}

std::vector<std::string> data_file_places(const char* path, long variant) {
    std::vector<std::string> places;
    if (!path || !*path) return places;
    if (variant == 1) {
        std::string bare = bare_name(path);
        if (stays_under_root(bare.c_str())) {
            places.push_back("user\\" + bare);
            places.push_back(bare);
        }
    }
    if (variant != 0 && path_kind(path) != PathKind::CLIMBING) places.push_back(path);
    if (stays_under_root(path)) {
        std::string root;
        for (int i = 0; data_root(root, i) == 0; ++i) places.push_back(root + path);
    }
    return places;
}

FILE* open_cached(const char* path, const char* mode) {
    const PathLookupBatch batch; // one look at the change reports for every place tried
    bool report = false;
    mode = strip_report(mode, report);
    if (!path || !*path) return nullptr;
    std::string cached = "cache\\" + bare_name(path);
    bool cacheable = stays_under_root(bare_name(path).c_str());
    FILE* f = cacheable ? open_existing(cached, mode) : nullptr;
    if (!f) f = try_as_given(path, mode);
    if (!f) {
        std::string found;
        f = try_roots(path, mode, &found);
        // Small files from a (perhaps slow, removable) root are read from a copy in the cache.
        if (f && cacheable && path_file_size(found) <= 2999999) {
            make_folder("cache");
            if (copy_file(cached.c_str(), found.c_str()) == 0) {
                if (FILE* copy = open_existing(cached, mode)) {
                    std::fclose(f);
                    f = copy;
                }
            }
        }
    }
    if (!f && report) report_missing_file(path);
    return f;
}

FILE* open_for_write(const char* path) {
    FILE* f = path && *path ? open_path(path, "wb") : nullptr;
    if (f) return f;
    report_unwritable_file(path);
    return nullptr;
}

namespace {
std::mutex unwritable_lock;
std::set<std::string> unwritable_reported; // program paths shown in a box this run
std::mutex once_lock;
std::set<std::string> once_reported; // texts and names of report_file_once shown this run
} // namespace

void report_unwritable_file(const char* path) {
    const std::string name = path ? path : "";
    debug_log("Didn't open %s", name.c_str());
    {
        // A read-only working folder fails every redraw's cache write: one box per name, the
        // rest in the debug log.
        std::lock_guard hold(unwritable_lock);
        if (!unwritable_reported.insert(name).second) return;
    }
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Porla couldn't open the file '%s'\n"
                  "for writing.  You may have to set permissions\n"
                  "such that Porla can write files in its own folder.\n",
                  name.c_str());
    debug_log("%s", text);
    show_message_box(text, "Porla", MB_OK_ONLY);
}

void forget_file_reports() {
    {
        std::lock_guard hold(unwritable_lock);
        unwritable_reported.clear();
    }
    std::lock_guard hold(once_lock);
    once_reported.clear();
}

void report_missing_file(const char* path) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s not found\n", path ? path : "");
    debug_log("%s", text);
    {
        // Once per name in a run: a redraw asks for its files again and again, and a box at
        // every redraw would leave the program unusable. The debug log has every miss.
        std::lock_guard hold(once_lock);
        if (!once_reported.insert(std::string("not found\n") + (path ? path : "")).second) return;
    }
    show_message_box(text, "Porla", MB_OK_ONLY);
}

namespace {

// The text with the name where it has "%s" and the number where it has "%d", never through a
// printf format; shown once per name in a run (until forget_file_reports). Like "%s not
// found" the text is not taken from the text table: the table itself may be the file
// refused, or not reachable yet.
void report_file_once(const char* format, const std::string& path, long long number) {
    {
        std::lock_guard hold(once_lock);
        if (!once_reported.insert(std::string(format) + path).second) return;
    }
    std::string text = format;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(number));
    debug_log("%s\n", text.c_str());
    show_message_box(text, "Porla", MB_OK_ONLY | MB_ICON_WARNING);
}

} // namespace

void report_foreign_link(const std::string& path) {
    report_file_once("%s is a link that belongs to another user, or leads to another user's file; "
                     "porla8 does not write through it.",
                     path, 0);
}

void report_refused_file(const std::string& path) {
    report_file_once("%s is not a regular file (a device, a FIFO or a socket); porla8 reads data only "
                     "from regular files and leaves this one alone.",
                     path, 0);
}

bool read_bounded(FILE* stream, std::string& out, size_t limit) {
    char chunk[8192];
    size_t budget = limit;
    for (;;) {
        const size_t n = std::fread(chunk, 1, std::min(sizeof chunk, budget + 1), stream);
        if (n == 0) return std::ferror(stream) == 0;
        if (n > budget) {
            out.append(chunk, budget);
            return false;
        }
        out.append(chunk, n);
        budget -= n;
    }
}

void report_oversized_file(const char* path, size_t limit) {
    report_file_once("%s holds more than %d MB, far more than any file of its kind; the rest of it is "
                     "not read and the file is not rewritten.",
                     path ? path : "", static_cast<long long>(limit >> 20));
}

bool file_over_limit(FILE* stream, const char* name, size_t limit) {
    struct stat st {};
    if (!stream || ::fstat(::fileno(stream), &st) != 0 || st.st_size < 0) return false;
    if (static_cast<unsigned long long>(st.st_size) <= limit) return false;
    report_oversized_file(name, limit);
    return true;
}

// ---- file helpers ----

namespace {

// copy_file; `quiet` leaves a destination that cannot be opened to the debug log.
int copy_to(const char* destination, const char* source, bool quiet) {
    FILE* in = source && *source ? open_path(source, "rb") : nullptr;
    if (!in) return -1;
    FILE* out = quiet ? (destination && *destination ? open_path(destination, "wb") : nullptr)
                      : open_for_write(destination);
    if (!out) {
        if (quiet) debug_log("Didn't open %s", destination ? destination : "");
        std::fclose(in);
        return -2;
    }
    size_t size = 8192;
    void* buffer = nullptr;
    while (size >= 2 && !(buffer = TRACKED_ALLOC(size)))
        size /= 2;
    int result = 0;
    if (!buffer) {
        result = -2;
    } else {
        size_t chunk = size & ~static_cast<size_t>(1);
        size_t n;
        while ((n = std::fread(buffer, 1, chunk, in)) > 0)
            if (std::fwrite(buffer, 1, n, out) != n) {
                result = -2;
                break;
            }
        if (std::ferror(in)) result = -2;
        TRACKED_FREE(buffer);
    }
    std::fclose(in);
    if (std::fclose(out) != 0) result = -2;
    if (result != 0) remove_path(destination); // a partial copy must not pass for the file
    return result;
}

} // namespace

int copy_file(const char* destination, const char* source) {
    return copy_to(destination, source, false);
}

int probe_data_sets() {
    static const char* const probes[] = {"asteroid\\cometg.dat", "jpl_eph\\sub_de.406",
                                         "ucac3\\z001.uc3"};
    int mask = 0;
    for (int bit = 0; bit < 3; ++bit) {
        if (FILE* f = open_data_file(probes[bit], "c0")) {
            std::fclose(f);
            mask |= 1 << bit;
        }
    }
    return mask;
}

void purge_cache() {
    for (const PathEntry& e : list_matching("cache\\*.*")) {
        if (e.is_folder) continue;
        remove_path("cache\\" + e.name);
    }
}

// ---- lines ----

int trim_right(char* text) {
    if (!text) return 0;
    int n = static_cast<int>(std::strlen(text));
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 32)
        --n;
    text[n] = 0;
    return n;
}

char* read_trimmed_line(char* buffer, int size, FILE* stream) {
    if (!buffer || size <= 0) return nullptr;
    if (!stream || !std::fgets(buffer, size, stream)) {
        buffer[0] = 0;
        return nullptr;
    }
    trim_right(buffer);
    return buffer;
}

int copy_text_line(char* destination, int size, const char* source) {
    if (!destination || size <= 0 || !source) {
        if (destination && size > 0) destination[0] = 0;
        return 0;
    }
    int n = 0;
    while (n < size - 1 && static_cast<unsigned char>(source[n]) >= 32) {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = 0;
    int consumed = n;
    while (source[consumed] == '\r' || source[consumed] == '\n')
        ++consumed;
    return consumed;
}

// ---- whole files ----

char* load_whole_file(const char* path, long* out_length) {
    if (out_length) *out_length = 0;
    FILE* f = open_local_copy(path, "rb");
    if (!f) return nullptr;
    return load_whole_stream(f, path, out_length);
}

char* load_whole_stream(FILE* f, const char* name, long* out_length) {
    if (out_length) *out_length = 0;
    std::fseek(f, 0, SEEK_END);
    long length = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (length < 0) {
        std::fclose(f);
        return nullptr;
    }
    if (file_over_limit(f, name, kWholeFileLimit)) length = static_cast<long>(kWholeFileLimit);
    auto* block = static_cast<char*>(MUST_FMALLOC(static_cast<size_t>(length) + 1));
    if (!block) {
        std::fclose(f);
        return nullptr;
    }
    size_t got = std::fread(block, 1, static_cast<size_t>(length), f);
    std::fclose(f);
    block[got] = 0;
    if (out_length) *out_length = static_cast<long>(got);
    return block;
}

int save_whole_file(const char* path, const void* buffer, size_t size) {
    if (!path || !*path) return -1;
    FileRewrite rewrite;
    FILE* f = begin_rewrite(rewrite, path);
    if (!f) return -1;
    if (size != 0 && std::fwrite(buffer, 1, size, f) != size) {
        abandon_rewrite(rewrite);
        return -1;
    }
    return finish_rewrite(rewrite);
}

size_t write_in_chunks(const void* buffer, size_t item_size, size_t count, FILE* stream) {
    if (item_size == 0 || count == 0 || !buffer || !stream) return 0;
    size_t chunk = 0;
    void* block = ALLOC_LARGEST_BLOCK(&chunk);
    size_t total = item_size * count, written = 0;
    const char* src = static_cast<const char*>(buffer);
    if (!block) {
        written = std::fwrite(src, 1, total, stream);
    } else {
        while (written < total) {
            size_t n = total - written < chunk ? total - written : chunk;
            std::memcpy(block, src + written, n);
            size_t put = std::fwrite(block, 1, n, stream);
            written += put;
            if (put != n) break;
        }
        TRACKED_FREE(block);
    }
    return written / item_size;
}

// ---- files rewritten whole ----

namespace {

// The file a rewrite replaces: the path itself, or the end of the chain of symbolic links
// it starts (a link whose target is missing names the file to be made there). False when the
// chain has a link of another user or ends at another user's file: in a folder that others
// may write (a shared, sticky one) such a link would make us write wherever its owner chose,
// and the kernel's guard for such folders does not see links that we follow ourselves.
bool rewrite_target(const std::filesystem::path& path, std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const uid_t self = ::geteuid();
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) break;
        if (!S_ISLNK(st.st_mode)) {
            if (st.st_uid != self && p != path) return false;
            break;
        }
        if (st.st_uid != self) return false;
        std::error_code ec;
        fs::path next = fs::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    target = p;
    return true;
}

} // namespace

namespace {
thread_local int last_rewrite_failure = 0;
} // namespace

int rewrite_error() {
    return last_rewrite_failure;
}

void report_write_failure(const char* path, int error) {
    const std::string name = path ? path : "";
    if (error == EACCES || error == EPERM || error == EROFS) {
        report_unwritable_file(name.c_str());
        return;
    }
    std::string text = "porla8 could not write %s: ";
    text += error ? std::strerror(error) : "the write failed";
    text += ".\nThe file keeps what it held before.";
    report_file_once(text.c_str(), name, 0);
}

FILE* begin_rewrite(FileRewrite& rewrite, const char* path, bool quiet) {
    rewrite = FileRewrite{};
    last_rewrite_failure = 0;
    if (!path || !*path) return nullptr;
    std::filesystem::path target;
    if (!rewrite_target(resolve_path(path), target)) {
        last_rewrite_failure = EACCES;
        report_foreign_link(resolve_path(path).string());
        return nullptr;
    }
    rewrite.target = target.string();
    // A name that leads to a device, FIFO or socket is left alone: renaming a file over it
    // would replace /dev/zero itself for a superuser.
    if (struct stat st {}; ::stat(rewrite.target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        report_refused_file(rewrite.target);
        return nullptr;
    }
    std::filesystem::path scratch;
    const int fd = create_scratch_file(target, kRewriteScratchTag, scratch);
    rewrite.stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!rewrite.stream) {
        last_rewrite_failure = errno;
        if (fd >= 0) {
            ::unlink(scratch.c_str());
            ::close(fd);
        }
        if (quiet)
            debug_log("Could not create a scratch file for %s", rewrite.target.c_str());
        else
            report_write_failure(path, last_rewrite_failure);
        return nullptr;
    }
    rewrite.scratch = scratch.string();
    return rewrite.stream;
}

int finish_rewrite(FileRewrite& rewrite) {
    if (!rewrite.stream) return -1;
    errno = 0;
    bool ok = std::fflush(rewrite.stream) == 0 && !std::ferror(rewrite.stream);
    // Renamed while still open: the scratch file keeps its lock until it has its final name.
    ok = ok && replace_with_scratch(rewrite.scratch, rewrite.target);
    // A write that failed earlier left its cause in errno only if nothing has run since: a
    // stream in error without one is a full disc or a file grown past its limit.
    if (!ok) last_rewrite_failure = errno ? errno : ENOSPC;
    if (!ok) ::unlink(rewrite.scratch.c_str());
    ok = std::fclose(rewrite.stream) == 0 && ok;
    rewrite.stream = nullptr;
    if (!ok) {
        debug_log("Could not write %s", rewrite.target.c_str());
        return -1;
    }
    return 0;
}

void abandon_rewrite(FileRewrite& rewrite) {
    if (rewrite.stream && std::ferror(rewrite.stream)) last_rewrite_failure = errno ? errno : ENOSPC;
    if (!rewrite.scratch.empty() && rewrite.stream) ::unlink(rewrite.scratch.c_str());
    if (rewrite.stream) std::fclose(rewrite.stream);
    rewrite.stream = nullptr;
}

// ---- directory enumeration ----

FindHandle* find_first_file(const char* pattern, FindEntry* out) {
    if (!pattern || !*pattern) return nullptr;
    auto* h = new FindHandle{list_matching(pattern), 0};
    if (h->entries.empty()) {
        delete h;
        return nullptr;
    }
    copy_out(out, h->entries[h->next++]);
    return h;
}

int find_next_file(FindHandle* handle, FindEntry* out) {
    if (!handle || handle->next >= handle->entries.size()) return 1;
    copy_out(out, handle->entries[handle->next++]);
    return 0;
}

void find_close(FindHandle* handle) {
    delete handle;
}

// ---- names ----

int unique_short_name(const char* name, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    std::string extension;
    if (const char* dot = std::strchr(buffer, '.')) extension = dot;
    std::string base;
    for (const char* p = name ? name : ""; *p && *p != '.' && base.size() < 8; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) base += *p;
    base.resize(8, '_');
    int tries = 0;
    std::string candidate = base + extension;
    for (int counter = 0; counter <= 999; ++counter) {
        candidate = base + extension;
        if (counter > 0) {
            candidate[7] = static_cast<char>('0' + counter % 10);
            if (counter >= 10) candidate[6] = static_cast<char>('0' + counter / 10 % 10);
            if (counter >= 100) candidate[5] = static_cast<char>('0' + counter / 100 % 10);
        }
        ++tries;
        FILE* f = open_path(candidate, "rb");
        if (!f) break;
        std::fclose(f);
    }
    std::snprintf(buffer, size, "%s", candidate.c_str());
    return tries;
}

int compare_texts_nocase(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        int cx = ascii_tolower(*x), cy = ascii_tolower(*y);
        if (cx != cy || !cx) return cx - cy;
    }
}

// The files of "cache\\" go with the run that made them; the data roots, the once-a-run
// messages and the probes of the data sets go with the roots they were found on.
namespace {
const KeptState kept_cache_files("cache folder", KeptState::Files, purge_cache);
const KeptState kept_reports("file reports", KeptState::Memory, forget_file_reports);
const KeptState kept_roots("data roots", KeptState::Roots, [] { set_data_roots(""); });
} // namespace
