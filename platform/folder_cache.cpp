// Folder listings kept while inotify reports no change (see folder_cache.h).
#include "platform/ascii_case.h"
#include "platform/folder_cache.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace folder_cache {
namespace {

// A kept folder reports every change of an entry; a folder above one reports what can put
// another folder in its place.
constexpr uint32_t kListedMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                 IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kGuardMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

struct Item {
    std::uint64_t order = 0; // place in the listing: the first match of a spelling wins
    char kind = '?';         // 'p' not a link, 'l' a symbolic link, '?' not known yet
};

struct Folder {
    enum State { GUARD, LISTED, NOT_FOLDER, UNWATCHABLE } state = GUARD;
    int watch = -1;
    std::uint64_t since = 0; // the generation in which it was listed
    std::uint64_t next_order = 0;
    std::unordered_map<std::string, Item> items;
    std::unordered_map<std::string, std::vector<std::string>> by_lower;
    std::unordered_map<std::string, std::uint64_t> changed; // entry -> generation of its last report
};

std::mutex lock;
int notify_fd = -2; // -2 not opened yet, -1 not available
std::uint64_t generation = 1;
std::unordered_map<std::string, Folder> folders;
std::unordered_map<int, std::vector<std::string>> watch_keys;

// Kept walks, and for each step (folder, '\0', the name in lower case) the walks that took it.
// A kept walk is listed once under each of its steps; the lists keep the keys of walks dropped
// through another step, which are passed over. Those stay until everything is dropped: a
// folder where a new name is made at every redraw (the back-history's) would otherwise list
// one more under the folder's own step each time, for as long as the program runs, so the
// listings too have a limit.
constexpr size_t kKeptWalksLimit = 4096;
constexpr size_t kListedWalksLimit = 4 * kKeptWalksLimit;
std::unordered_map<std::string, WalkAnswer> walks;
std::unordered_map<std::string, std::unordered_set<std::string>> walks_by_step;
size_t listed_walks = 0; // entries of walks_by_step, stale ones included

std::string lower(const std::string& s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(ascii_tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string step_key(const std::string& folder, const std::string& name) {
    std::string key = folder;
    key += '\0';
    key += lower(name);
    return key;
}

std::string parent_of(const std::string& key) {
    const size_t slash = key.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : key.substr(0, slash);
}

bool inotify_ready() {
    if (notify_fd == -2) notify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return notify_fd >= 0;
}

void release_watch(const std::string& key, int watch) {
    if (watch < 0) return;
    auto it = watch_keys.find(watch);
    if (it == watch_keys.end()) return;
    auto& keys = it->second;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty()) {
        ::inotify_rm_watch(notify_fd, watch);
        watch_keys.erase(it);
    }
}

void drop_walks() {
    walks.clear();
    walks_by_step.clear();
    listed_walks = 0;
}

// Drops the walks that looked for `name` (in any case) in `folder`.
void drop_walks_through(const std::string& folder, const std::string& name) {
    if (walks.empty()) return;
    auto it = walks_by_step.find(step_key(folder, name));
    if (it == walks_by_step.end()) return;
    for (const std::string& key : it->second) walks.erase(key);
    listed_walks -= it->second.size();
    walks_by_step.erase(it);
}

// Drops `key` and everything kept below it. The folders kept are few (the data roots' and
// the working folder's, and those above them): a scan of all of them costs less than the
// ordered look-ups every walk would pay for.
void drop_subtree(const std::string& key) {
    const std::string below = key == "/" ? "/" : key + "/";
    for (auto it = folders.begin(); it != folders.end();) {
        if (it->first == key || it->first.compare(0, below.size(), below) == 0) {
            release_watch(it->first, it->second.watch);
            it = folders.erase(it);
        } else {
            ++it;
        }
    }
}

void drop_all() {
    if (notify_fd >= 0) ::close(notify_fd);
    notify_fd = -2;
    folders.clear();
    watch_keys.clear();
    drop_walks();
    ++generation;
}

void add_item(Folder& f, const std::string& name, char kind) {
    auto [it, added] = f.items.try_emplace(name);
    if (!added) return;
    it->second.order = f.next_order++;
    it->second.kind = kind;
    f.by_lower[lower(name)].push_back(name);
}

void remove_item(Folder& f, const std::string& name) {
    if (f.items.erase(name) == 0) return;
    auto it = f.by_lower.find(lower(name));
    if (it == f.by_lower.end()) return;
    auto& names = it->second;
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    if (names.empty()) f.by_lower.erase(it);
}

void apply(const struct inotify_event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
        drop_all();
        return;
    }
    auto found = watch_keys.find(e.wd);
    if (found == watch_keys.end()) return;
    const std::vector<std::string> keys = found->second; // dropping below edits the list
    const std::string name = e.len ? std::string(e.name) : std::string();
    for (const std::string& key : keys) {
        if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
            drop_subtree(key);
            drop_walks();
            ++generation;
            continue;
        }
        if (name.empty()) continue;
        drop_walks_through(key, name);
        drop_subtree(join(key, name));
        auto it = folders.find(key);
        if (it == folders.end()) continue;
        Folder& f = it->second;
        if (f.state == Folder::LISTED) {
            if (e.mask & (IN_CREATE | IN_MOVED_TO)) add_item(f, name, (e.mask & IN_ISDIR) ? 'p' : '?');
            if (e.mask & (IN_DELETE | IN_MOVED_FROM)) remove_item(f, name);
        }
        ++generation;
        // A name that is gone has no version to keep (entry_version answers 0 for it): every
        // scratch file's new name would otherwise stay in the map for the session.
        if (e.mask & (IN_DELETE | IN_MOVED_FROM))
            f.changed.erase(name);
        else
            f.changed[name] = generation;
    }
}

// File systems whose changes made by another machine or process are not reported.
bool reports_every_change(const std::string& key) {
    struct statfs info {};
    if (::statfs(key.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
    case 0x73757245UL: // Coda
    case 0x7461636FUL: // OCFS2
    case 0x01161970UL: // GFS2
        return false;
    default:
        return true;
    }
}

int add_watch(const std::string& key, uint32_t mask) {
    const int watch = ::inotify_add_watch(notify_fd, key.c_str(), mask | IN_ONLYDIR | IN_MASK_ADD);
    if (watch >= 0) {
        auto& keys = watch_keys[watch];
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    return watch;
}

// Makes sure that a change of `key` itself (removed, renamed, replaced) is reported.
bool guard(const std::string& key) {
    auto it = folders.find(key);
    if (it != folders.end()) return it->second.state == Folder::GUARD || it->second.state == Folder::LISTED;
    if (key != "/" && !guard(parent_of(key))) return false;
    const int watch = add_watch(key, kGuardMask);
    if (watch < 0) return false;
    Folder& f = folders[key];
    f.state = Folder::GUARD;
    f.watch = watch;
    return true;
}

// The kept folder `key`, listed and watched; null when it cannot be kept. A folder reached
// through a symbolic link is not remembered as missing: a link's target may appear elsewhere,
// where no watch would report it.
Folder* listed(const std::string& key, bool through_link) {
    auto it = folders.find(key);
    if (it != folders.end() && it->second.state != Folder::GUARD)
        return it->second.state == Folder::UNWATCHABLE ? nullptr : &it->second;
    if (!inotify_ready()) return nullptr;
    if (key != "/" && !guard(parent_of(key))) return nullptr;
    const int watch = add_watch(key, kListedMask);
    if (watch < 0) {
        const bool not_folder = errno == ENOENT || errno == ENOTDIR;
        if (not_folder && through_link) return nullptr;
        Folder& f = folders[key];
        f.state = not_folder ? Folder::NOT_FOLDER : Folder::UNWATCHABLE;
        return not_folder ? &f : nullptr;
    }
    Folder& f = folders[key];
    f.watch = watch;
    f.state = Folder::UNWATCHABLE;
    if (!reports_every_change(key)) return nullptr;
    DIR* dir = ::opendir(key.c_str());
    if (!dir) return nullptr;
    f.items.clear();
    f.by_lower.clear();
    f.changed.clear();
    f.next_order = 0;
    errno = 0;
    while (const struct dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        add_item(f, name, d->d_type == DT_LNK ? 'l' : d->d_type == DT_UNKNOWN ? '?' : 'p');
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete) return nullptr;
    f.state = Folder::LISTED;
    f.since = ++generation;
    return &f;
}

void read_reports() {
    if (notify_fd < 0) return;
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(notify_fd, buffer, sizeof buffer);
        if (n <= 0) return;
        // A read hands over every queued report that fits: room left for the largest one
        // means the queue was empty.
        const bool drained = sizeof buffer - static_cast<size_t>(n) >= sizeof(struct inotify_event) + NAME_MAX + 1;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
            apply(*e);
            if (notify_fd < 0) return; // everything dropped: the rest of the reports is moot
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        }
        if (drained) return;
    }
}

}  // namespace

void catch_up() {
    std::lock_guard hold(lock);
    read_reports();
}

Entry find_entry(const std::string& folder, const std::string& name, bool folder_via_link) {
    std::lock_guard hold(lock);
    Folder* f = listed(folder, folder_via_link);
    if (!f) return Entry::UNKNOWN;
    if (f->state == Folder::NOT_FOLDER) return Entry::MISSING;
    auto it = f->items.find(name);
    if (it == f->items.end()) return Entry::MISSING;
    if (it->second.kind == '?') {
        struct stat info {};
        if (::lstat(join(folder, name).c_str(), &info) != 0) return Entry::UNKNOWN;
        it->second.kind = S_ISLNK(info.st_mode) ? 'l' : 'p';
    }
    return it->second.kind == 'l' ? Entry::LINK : Entry::PRESENT;
}

bool find_entry_nocase(const std::string& folder, const std::string& name, std::string& found) {
    std::lock_guard hold(lock);
    auto it = folders.find(folder);
    if (it == folders.end() || it->second.state != Folder::LISTED) return false;
    const Folder& f = it->second;
    auto names = f.by_lower.find(lower(name));
    if (names == f.by_lower.end() || names->second.empty()) return false;
    const std::string* first = nullptr;
    std::uint64_t order = 0;
    for (const std::string& n : names->second) {
        const std::uint64_t o = f.items.at(n).order;
        if (!first || o < order) {
            first = &n;
            order = o;
        }
    }
    found = *first;
    return true;
}

std::uint64_t entry_version(const std::string& folder, const std::string& name) {
    std::lock_guard hold(lock);
    Folder* f = listed(folder, false);
    if (!f || f->state != Folder::LISTED) return 0;
    if (f->items.count(name) == 0) return 0;
    auto it = f->changed.find(name);
    return it == f->changed.end() ? f->since : std::max(f->since, it->second);
}

std::size_t kept_change_count() {
    std::lock_guard hold(lock);
    std::size_t n = 0;
    for (const auto& [key, f] : folders) n += f.changed.size();
    return n;
}

std::uint64_t changes_so_far() {
    std::lock_guard hold(lock);
    return generation;
}

void keep_walk(const std::string& key, const std::vector<WalkStep>& steps, const WalkAnswer& answer,
               std::uint64_t changes_at_start) {
    std::lock_guard hold(lock);
    if (generation != changes_at_start || notify_fd < 0) return;
    if (walks.size() >= kKeptWalksLimit || listed_walks >= kListedWalksLimit) drop_walks();
    walks[key] = answer;
    for (const WalkStep& step : steps)
        if (walks_by_step[step_key(step.folder, step.name)].insert(key).second) ++listed_walks;
}

bool kept_walk(const std::string& key, WalkAnswer& answer) {
    std::lock_guard hold(lock);
    auto it = walks.find(key);
    if (it == walks.end()) return false;
    answer = it->second;
    return true;
}

std::size_t listed_walk_count() {
    std::lock_guard hold(lock);
    return listed_walks;
}

void clear() {
    std::lock_guard hold(lock);
    drop_all();
}

}  // namespace folder_cache
