// The engine's block cache: 50 entries of decoded catalogue blocks, most recently used first.
// A layer looks its block up by key; on a miss entry 0 is cleared for it to fill. When the
// cache is full the least recently used entry is evicted. The must-succeed allocators evict
// entries from the back when memory runs out.
#pragma once

#include <cstdint>

constexpr int BLOCK_CACHE_ENTRIES = 50;

// One cached block. All data blocks are tracked-heap blocks owned by the cache once stored.
struct BlockCacheEntry {
    int32_t identity[5]; // words the owning layer uses to describe the block
    int32_t key;         // the key the entry is looked up by
    int32_t state;       // owner's state word, cleared when the entry is freed
    int32_t count;       // number of pointers in parts
    void* data;          // first data block
    void* extra;         // second data block
    void** parts;        // count further blocks (the array is a tracked block too)
    void* index;         // third data block
};

// The table, made on first use (a must-succeed block); entry 0 is the most recently used.
BlockCacheEntry* block_cache_table();
// Entry i (0..49) of the table, made on first use.
BlockCacheEntry* cache_entry(int i);
bool cache_entry_in_use(const BlockCacheEntry* entry);

// 0 found (the entry is now entry 0), -1 not found (entry 0 cleared for the caller to fill).
int cache_lookup(int32_t key);
// Frees the blocks of entry i and clears its pointers and state.
void evict_cache_entry(int i);
// The same for an entry of a layer's own table laid out as the cache's entries.
void free_entry_blocks(BlockCacheEntry* entry);
// Frees the least recently used entry not protected; else asks the overlay-file cache to free
// one file; else asks the block stores; else frees the table itself. 0 something was freed,
// 1 nothing left.
int free_cache_memory();

// Protection count (0 or 1): entries below it are not evicted while a layer works on them.
int cache_protection_count();
void set_cache_protection(int count);

// The overlay-file cache registers its "free one file" operation here (non-zero: freed one).
void register_overlay_cache_releaser(int (*release_one_file)());
// A store of blocks kept beside the cache registers its release here: free_cache_memory
// calls it after the overlay files, before the table itself (non-zero: it freed something).
// Up to four stores; registering one twice keeps one registration.
void register_block_store_releaser(int (*release)());
