// Configuration store: the main and supplementary KEY=value files, loaded whole on the first
// lookup, and the rewrite of the main file by set_config.
//
// Each loaded file is one buffer whose line ends are zeros; an index from the text before
// the first '=' of each line to the value after it answers lookups without a scan. Buffers
// are never freed while the engine runs (a reload retires them), so every text handed out
// stays valid until release_config_store.
#include "engine/core/config.h"
#include "platform/ascii_case.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/data_files.h"
#include "ephemkit/ephemkit.h"
#include "platform/paths.h"
#include "engine/core/kept_state.h"

namespace {

constexpr const char* kMainFile = "text\\porla.dat";
constexpr const char* kSupplementFile = "text\\porla2.dat";
constexpr const char* kScratchFile = "z.nam";
constexpr const char* kMainLocal = "porla.dat";
constexpr size_t kConfigLimit = size_t(16) << 20;

struct ConfigBuffer {
    std::unique_ptr<char[]> text;
    size_t length = 0;
};

struct ConfigStore {
    bool main_loaded = false;
    bool supplement_loaded = false;
    bool load_tried = false; // a load ran since the store was last dropped
    ConfigBuffer main, supplement;
    bool handed_out = false; // a text inside the buffers went to a caller since the load
    // First matching line wins: main-file lines are indexed before supplementary ones.
    std::unordered_map<std::string_view, const char*> index;
};

ConfigStore store;
std::vector<std::unique_ptr<char[]>> retired; // buffers of earlier loads, kept for callers
const char empty_text[] = "";

// Reads a whole file by the local-copy rule; false when it is missing. A configuration is a
// few kilobytes: past kConfigLimit the rest is left unread and the user told.
bool read_config_file(const char* path, ConfigBuffer& out) {
    FILE* f = open_local_copy(path, "rb");
    if (!f) return false;
    std::string data;
    if (!read_bounded(f, data, kConfigLimit)) report_oversized_file(path, kConfigLimit);
    std::fclose(f);
    out.text = std::make_unique<char[]>(data.size() + 1);
    std::memcpy(out.text.get(), data.data(), data.size());
    out.text[data.size()] = 0;
    out.length = data.size();
    return true;
}

// The text after "DELTA_T=" anywhere in the raw buffer, or null.
const char* find_delta_t(const ConfigBuffer& b) {
    static const char marker[] = "DELTA_T=";
    if (!b.text) return nullptr;
    void* at = memmem(b.text.get(), b.length, marker, sizeof marker - 1);
    return at ? static_cast<const char*>(at) + (sizeof marker - 1) : nullptr;
}

// Turns line ends into zeros and indexes each line by the text before its first '='.
void index_lines(ConfigBuffer& b) {
    char* text = b.text.get();
    for (size_t i = 0; i < b.length; ++i)
        if (text[i] == '\r' || text[i] == '\n') text[i] = 0;
    size_t i = 0;
    while (i < b.length) {
        size_t end = i;
        while (end < b.length && text[end])
            ++end;
        if (const void* eq = std::memchr(text + i, '=', end - i)) {
            const char* e = static_cast<const char*>(eq);
            store.index.emplace(std::string_view(text + i, static_cast<size_t>(e - (text + i))),
                                e + 1);
        }
        i = end + 1;
    }
}

// The lookup rule itself, for keys the index cannot answer (keys holding '=').
const char* scan_lines(const ConfigBuffer& b, const char* key, size_t key_length) {
    const char* text = b.text.get();
    for (size_t i = 0; text && i < b.length;) {
        size_t line_length = std::strlen(text + i);
        if (line_length > key_length && std::memcmp(text + i, key, key_length) == 0 &&
            text[i + key_length] == '=')
            return text + i + key_length + 1;
        i += line_length + 1;
    }
    return nullptr;
}

// Buffers whose texts went to callers are kept; the others can go at once.
void retire(ConfigBuffer& b, bool keep) {
    if (b.text && keep) retired.push_back(std::move(b.text));
    b = ConfigBuffer{};
}

void drop_store() {
    retire(store.main, store.handed_out);
    retire(store.supplement, store.handed_out);
    store.handed_out = false;
    store.index.clear();
    store.main_loaded = store.supplement_loaded = store.load_tried = false;
}

// Gives the astronomy library the DELTA_T text (null when neither file has one). The text
// lies in a store buffer, which outlives every later reload.
void hand_over_delta_t(const char* text) {
    set_delta_t_text(text);
}

// Every place the local-copy rule tries for `path`: the bare name in the working folder,
// the path under it, then the path under each data root.
std::vector<std::string> local_copy_places(const char* path) {
    std::vector<std::string> places{bare_name(path), path};
    std::string root;
    for (int i = 0; data_root(root, i) == 0; ++i)
        places.push_back(root + path);
    return places;
}

// True when the kept folder listings tell, without the disc, that a load would find no file
// it has not found before: while the main file stays missing each lookup would otherwise
// walk every place again.
// The batch of look-ups (path_lookup_serial) in which every place was last found without the
// files: within it the answer stands, so the look-ups made for every object a layer draws
// are answered from memory.
std::uint64_t nothing_new_serial = 0;

bool load_would_find_nothing_new() {
    if (!store.load_tried) return false;
    const std::uint64_t serial = path_lookup_serial();
    if (serial != 0 && serial == nothing_new_serial) return true;
    nothing_new_serial = 0;
    const PathLookupBatch batch;
    std::vector<std::string> places = local_copy_places(kMainFile);
    if (!store.supplement_loaded) {
        std::vector<std::string> more = local_copy_places(kSupplementFile);
        places.insert(places.end(), more.begin(), more.end());
    }
    for (const std::string& place : places)
        if (path_known_state(place) != 0) return false;
    nothing_new_serial = serial;
    return true;
}

void load_store() {
    // Loading may fetch the file from a data root; a failure there writes to the debug log,
    // which looks up its own key: that lookup must not start a second load.
    static bool loading = false;
    if (loading) return;
    if (load_would_find_nothing_new()) return;
    loading = true;
    store.load_tried = true;
    if (!store.main_loaded) store.main_loaded = read_config_file(kMainFile, store.main);
    if (!store.supplement_loaded)
        store.supplement_loaded = read_config_file(kSupplementFile, store.supplement);
    const char* delta_t = find_delta_t(store.main);
    if (!delta_t) delta_t = find_delta_t(store.supplement);
    // The main file's lines come first in the index, also when the supplement was in before.
    store.index.clear();
    if (store.main_loaded) index_lines(store.main);
    if (store.supplement_loaded) index_lines(store.supplement);
    if (delta_t) store.handed_out = true;
    hand_over_delta_t(delta_t);
    loading = false;
}

bool key_matches_nocase(std::string_view line, std::string_view key) {
    if (line.size() <= key.size() || line[key.size()] != '=') return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (ascii_tolower(static_cast<unsigned char>(line[i])) !=
            ascii_tolower(static_cast<unsigned char>(key[i])))
            return false;
    return true;
}

// Writes the new text to the scratch file and renames it over the main file; the old file
// stays as it was on any failure.
int replace_main_file(const std::string& text) {
    FILE* f = open_for_write(kScratchFile);
    if (!f) return -1;
    bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok && !std::ferror(f);
    ok = ok && ::fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && path_file_size(kScratchFile) == static_cast<long long>(text.size());
    if (!ok || rename_path(kScratchFile, kMainLocal) != 0) {
        remove_path(kScratchFile);
        return -1;
    }
    return 0;
}

} // namespace

const char* get_config(const char* key) {
    if (!key) {
        drop_store();
        return nullptr;
    }
    // Once the main file is in, nothing is reloaded until the store is dropped.
    if (!store.main_loaded) load_store();
    if (!store.main_loaded) return empty_text;
    size_t key_length = std::strlen(key);
    if (!std::memchr(key, '=', key_length)) {
        auto it = store.index.find(std::string_view(key, key_length));
        if (it == store.index.end()) return empty_text;
        store.handed_out = true;
        return it->second;
    }
    const char* v = scan_lines(store.main, key, key_length);
    if (!v) v = scan_lines(store.supplement, key, key_length);
    if (!v) return empty_text;
    store.handed_out = true;
    return v;
}

int set_config(const char* key, const char* value) {
    if (!key || !*key || std::strpbrk(key, "=\r\n")) return -1;
    if (!value) value = "";
    // A line end inside the value would plant further lines in the file.
    if (std::strpbrk(value, "\r\n")) return -1;

    std::string old_text;
    if (FILE* f = open_local_copy(kMainFile, "!rb")) {
        // A file past the limit is kept as it is: its rewrite would drop the unread rest.
        const bool whole = read_bounded(f, old_text, kConfigLimit);
        std::fclose(f);
        if (!whole) {
            report_oversized_file(kMainFile, kConfigLimit);
            return -1;
        }
    }

    std::string_view key_view(key);
    std::string text;
    text.reserve(old_text.size() + key_view.size() + std::strlen(value) + 2);
    bool matched = false;
    size_t i = 0;
    while (i < old_text.size()) {
        size_t end = i;
        while (end < old_text.size() && old_text[end] != '\r' && old_text[end] != '\n')
            ++end;
        std::string_view line(old_text.data() + i, end - i);
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
            line.remove_suffix(1);
        // One line end: CR LF, LF or CR.
        if (end < old_text.size() && old_text[end] == '\r' && end + 1 < old_text.size() &&
            old_text[end + 1] == '\n')
            ++end;
        i = end + 1;
        if (key_matches_nocase(line, key_view)) {
            matched = true;
            if (*value) text.append(key).append("=").append(value).append("\n");
            continue;
        }
        text.append(line).append("\n");
    }
    if (!matched && *value) text.append(key).append("=").append(value).append("\n");

    int result = replace_main_file(text);
    drop_store();
    return result;
}

void release_config_store() {
    drop_store();
    retired.clear();
}

namespace {
const KeptState kept_state("configuration store", KeptState::Roots, release_config_store);
} // namespace
