// Folder listings kept in memory while the kernel reports no change in them (inotify), so that
// a case-insensitive look-up, or a file asked for again and again that is not there, costs no
// system call. Every folder kept is watched together with each folder above it; a change to
// an entry drops what was kept under that entry, and a lost event drops everything. Look-ups
// read the pending reports first, so a change made before a look-up is always seen by it.
// Folders that cannot be watched (no inotify, the watch limit reached, a network or FUSE file
// system whose changes made elsewhere would not be reported) are answered as "unknown", and
// the caller looks at the disc itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace folder_cache {

// What the cache knows of one entry of a folder.
enum class Entry {
    UNKNOWN,  // the folder is not kept: look at the disc
    MISSING,  // no entry of that name (exact spelling)
    PRESENT,  // an entry that is not a symbolic link
    LINK,     // a symbolic link: whether its target exists is not kept
};

// Reads the change reports queued since the last call and applies them. Each look-up
// below relies on the reports having been read since the change it must see.
void catch_up();

// The entry `name` of `folder` (a real, absolute folder path without a final '/'). A folder
// reached through a symbolic link (`folder_via_link`) is never taken as missing: the link's
// target may appear where no watch reports it.
Entry find_entry(const std::string& folder, const std::string& name, bool folder_via_link = false);

// The first entry of `folder`, in the order its listing gave, whose name equals `name`
// case-insensitively: true with the name in `found`, false when there is none. Only for a
// folder whose find_entry answers other than UNKNOWN.
bool find_entry_nocase(const std::string& folder, const std::string& name, std::string& found);

// A number that changes whenever the entry `name` of `folder` may have changed: created,
// removed, renamed, written or given new attributes, or any folder above it changed. 0 when
// the folder is not kept or has no such entry, and then nothing read from it may be kept.
std::uint64_t entry_version(const std::string& folder, const std::string& name);

// Answers of whole walks (a relative path followed folder by folder from a base), kept so
// that a path asked for again and again costs one look-up. A walk is kept with the steps it
// took, each a folder and the name looked for in it; the answer is dropped as soon as a
// change is reported to an entry of one of those folders whose name equals the step's in any
// case, or a folder is dropped. Only walks that the listings answered by themselves, with no
// symbolic link on the way, may be kept.
struct WalkStep {
    std::string folder;
    std::string name;
};
struct WalkAnswer {
    std::string path;
    unsigned flags = 0; // the caller's
};
// A number that moves with every change applied and every folder listed: a walk is kept only
// when it did not move while the walk was made.
std::uint64_t changes_so_far();
void keep_walk(const std::string& key, const std::vector<WalkStep>& steps, const WalkAnswer& answer,
               std::uint64_t changes_at_start);
// The answer kept under `key`, when there is one.
bool kept_walk(const std::string& key, WalkAnswer& answer);

// How many listings of kept walks under their steps are held (for the tests: they stay
// bounded however many walks are kept and dropped).
std::size_t listed_walk_count();

// How many entries' change numbers are kept, over all folders (for the tests: names that are
// gone are not kept, however many files come and go).
std::size_t kept_change_count();

// Forgets every folder and stops every watch (the working folder or the data roots changed).
void clear();

}  // namespace folder_cache
