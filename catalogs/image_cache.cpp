// The most-recently-used list of expanded image tiles ("imgcache.dat" in the working folder:
// 8-byte names without separators, newest first). A tile that falls out of the list has its
// expanded file deleted, so that the working folder holds at most the list's capacity of them.
#include "catalogs/image_lists.h"

#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "engine/core/kept_state.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kNameLength = 8;

std::vector<std::string>* g_cache = nullptr;

// Only names the tile lists produce (eight hexadecimal digits) are ever deleted, so that a
// damaged cache file cannot name anything else in the working folder.
bool tile_stem(const std::string& name) {
    if (name.size() != kNameLength) return false;
    for (char c : name)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void load_cache(int capacity) {
    g_cache = new std::vector<std::string>;
    FILE* f = open_path("imgcache.dat", "rb");
    if (!f) return;
    char name[kNameLength];
    while (static_cast<int>(g_cache->size()) < capacity && std::fread(name, 1, kNameLength, f) == kNameLength) {
        std::string s(name, kNameLength);
        if (tile_stem(s)) g_cache->push_back(s);
    }
    std::fclose(f);
}

} // namespace

void update_image_cache(int capacity, const char* name) {
    if (!name) {
        if (!g_cache) return;
        std::string bytes;
        for (const std::string& s : *g_cache) bytes += s;
        save_whole_file("imgcache.dat", bytes.data(), bytes.size());
        delete g_cache;
        g_cache = nullptr;
        return;
    }
    if (capacity < 1) capacity = 1;
    if (!g_cache) load_cache(capacity);
    const std::string stem(name, strnlen(name, kNameLength));
    if (!tile_stem(stem)) return;
    std::vector<std::string>& list = *g_cache;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == stem) {
            list.erase(list.begin() + static_cast<long>(i));
            list.insert(list.begin(), stem);
            return;
        }
    while (static_cast<int>(list.size()) >= capacity) {
        std::error_code ec;
        std::filesystem::remove(resolve_path(list.back() + ".fit"), ec);
        list.pop_back();
    }
    list.insert(list.begin(), stem);
}

// The list of cached image tiles is saved for the next run.
namespace {
const KeptState kept_state("image-tile cache list", KeptState::Files, [] { update_image_cache(0, nullptr); });
} // namespace
