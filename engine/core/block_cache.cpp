// The 50-entry most-recently-used block cache of decoded catalogue blocks.
#include "engine/core/block_cache.h"

#include <cstring>

#include "engine/core/heap.h"
#include "engine/core/kept_state.h"

namespace {

BlockCacheEntry* table = nullptr;
int protection = 0;
int (*overlay_release)() = nullptr;
// Stores of blocks kept beside the cache by the layers that read them at every redraw.
constexpr int kMostStoreReleasers = 4;
int (*store_release[kMostStoreReleasers])() = {};

void free_block(void*& block) {
    if (block) TRACKED_FREE(block);
    block = nullptr;
}

} // namespace

BlockCacheEntry* block_cache_table() {
    if (!table)
        table = static_cast<BlockCacheEntry*>(
            MUST_FMALLOC(sizeof(BlockCacheEntry) * BLOCK_CACHE_ENTRIES));
    return table;
}

BlockCacheEntry* cache_entry(int i) {
    if (i < 0 || i >= BLOCK_CACHE_ENTRIES) return nullptr;
    BlockCacheEntry* t = block_cache_table();
    return t ? &t[i] : nullptr;
}

bool cache_entry_in_use(const BlockCacheEntry* e) {
    return e && (e->data || e->extra || e->parts);
}

int cache_lookup(int32_t key) {
    BlockCacheEntry* t = block_cache_table();
    if (!t) return -1;
    for (int i = 0; i < BLOCK_CACHE_ENTRIES; ++i) {
        if (cache_entry_in_use(&t[i]) && t[i].key == key) {
            BlockCacheEntry found = t[i];
            std::memmove(&t[1], &t[0], sizeof(BlockCacheEntry) * i);
            t[0] = found;
            return 0;
        }
    }
    if (cache_entry_in_use(&t[BLOCK_CACHE_ENTRIES - 1])) {
        free_cache_memory();
        // Eviction may have freed the table itself when nothing else was left.
        t = block_cache_table();
        if (!t) return -1;
    }
    // The last entry is free by now (or was evicted): shift everything down one place.
    std::memmove(&t[1], &t[0], sizeof(BlockCacheEntry) * (BLOCK_CACHE_ENTRIES - 1));
    std::memset(&t[0], 0, sizeof(BlockCacheEntry));
    return -1;
}

void evict_cache_entry(int i) {
    if (!table || i < 0 || i >= BLOCK_CACHE_ENTRIES) return;
    free_entry_blocks(&table[i]);
}

void free_entry_blocks(BlockCacheEntry* entry) {
    BlockCacheEntry& e = *entry;
    free_block(e.data);
    free_block(e.extra);
    free_block(e.index);
    if (e.parts) {
        for (int k = 0; k < e.count; ++k)
            free_block(e.parts[k]);
        TRACKED_FREE(e.parts);
        e.parts = nullptr;
    }
    e.count = 0;
    e.state = 0;
}

int free_cache_memory() {
    if (table) {
        for (int i = BLOCK_CACHE_ENTRIES - 1; i >= protection; --i) {
            if (cache_entry_in_use(&table[i])) {
                evict_cache_entry(i);
                return 0;
            }
        }
    }
    if (overlay_release && overlay_release() != 0) return 0;
    for (auto release : store_release)
        if (release && release() != 0) return 0;
    if (table) {
        // Protected entries may still hold blocks; the table goes only when they are empty.
        for (int i = 0; i < protection && i < BLOCK_CACHE_ENTRIES; ++i)
            if (cache_entry_in_use(&table[i])) return 1;
        TRACKED_FREE(table);
        table = nullptr;
        return 0;
    }
    return 1;
}

int cache_protection_count() {
    return protection;
}
void set_cache_protection(int count) {
    protection = count < 0 ? 0 : (count > 1 ? 1 : count);
}
void register_overlay_cache_releaser(int (*release_one_file)()) {
    overlay_release = release_one_file;
}
void register_block_store_releaser(int (*release)()) {
    for (auto& slot : store_release)
        if (slot == release) return;
    for (auto& slot : store_release) {
        if (!slot) {
            slot = release;
            return;
        }
    }
}

namespace {
const KeptState kept_state("block cache", KeptState::Caches, [] {
    while (free_cache_memory() == 0) {
    }
});
} // namespace
