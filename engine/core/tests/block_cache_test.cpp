// Block cache: most-recently-used order, eviction of the least recently used entry, the
// protection count and the release of every block an entry holds.
#include "engine/core/block_cache.h"

#include <gtest/gtest.h>

#include "engine/core/heap.h"

namespace {

int overlay_calls = 0;
int overlay_frees_left = 0;
int overlay_release_one() {
    ++overlay_calls;
    if (overlay_frees_left > 0) {
        --overlay_frees_left;
        return 1;
    }
    return 0;
}

class BlockCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_heap_report(heap_report_line);
        set_cache_protection(0);
        register_overlay_cache_releaser(nullptr);
        while (free_cache_memory() == 0) {
        }
        blocks_before = heap_live_blocks();
    }
    void TearDown() override {
        set_cache_protection(0);
        register_overlay_cache_releaser(nullptr);
        while (free_cache_memory() == 0) {
        }
        EXPECT_EQ(heap_live_blocks(), blocks_before); // every cached block was released
    }
    // Fills a new entry for the key as a catalogue layer does after a miss.
    static void add(int key, int parts = 0) {
        ASSERT_EQ(cache_lookup(key), -1);
        BlockCacheEntry* e = cache_entry(0);
        e->key = key;
        e->state = 7;
        e->data = TRACKED_ALLOC(16);
        if (parts) {
            e->count = parts;
            e->parts = static_cast<void**>(TRACKED_CALLOC(sizeof(void*) * parts));
            for (int k = 0; k < parts; ++k)
                e->parts[k] = TRACKED_ALLOC(8);
        }
    }
    static std::vector<int> keys() {
        std::vector<int> out;
        for (int i = 0; i < BLOCK_CACHE_ENTRIES; ++i)
            out.push_back(cache_entry_in_use(cache_entry(i)) ? cache_entry(i)->key : -1);
        return out;
    }
    long blocks_before = 0;
};

TEST_F(BlockCacheTest, HitMovesTheEntryToTheFront) {
    for (int k = 0; k < 10; ++k)
        add(100 + k); // entry i holds key 109 - i
    EXPECT_EQ(cache_entry(7)->key, 102);
    EXPECT_EQ(cache_lookup(102), 0);
    std::vector<int> k = keys();
    EXPECT_EQ(std::vector<int>(k.begin(), k.begin() + 11),
              (std::vector<int>{102, 109, 108, 107, 106, 105, 104, 103, 101, 100, -1}));
    EXPECT_EQ(cache_entry(0)->state, 7);
}

TEST_F(BlockCacheTest, MissOnAFullCacheEvictsTheLeastRecentlyUsed) {
    for (int k = 0; k < BLOCK_CACHE_ENTRIES; ++k)
        add(k, k == 0 ? 3 : 0); // key 0, in entry 49, holds three further parts
    long blocks = heap_live_blocks();
    EXPECT_EQ(cache_entry(49)->key, 0);
    add(500);
    EXPECT_EQ(heap_live_blocks(), blocks - 5 + 1); // data, parts array, 3 parts out; 1 in
    std::vector<int> k = keys();
    EXPECT_EQ(k[0], 500);
    EXPECT_EQ(k[49], 1);
    EXPECT_EQ(cache_lookup(0), -1); // gone (and this miss evicted key 1 in turn)
}

TEST_F(BlockCacheTest, EvictionSparesProtectedEntriesAndAsksTheOverlayCache) {
    add(1);
    add(2); // entry 0: key 2, entry 1: key 1
    set_cache_protection(1);
    overlay_calls = 0;
    overlay_frees_left = 1;
    register_overlay_cache_releaser(overlay_release_one);
    EXPECT_EQ(free_cache_memory(), 0); // evicts key 1
    EXPECT_FALSE(cache_entry_in_use(cache_entry(1)));
    EXPECT_EQ(overlay_calls, 0);
    EXPECT_EQ(free_cache_memory(), 0); // the overlay cache freed a file
    EXPECT_EQ(overlay_calls, 1);
    EXPECT_EQ(free_cache_memory(), 1); // only the protected entry is left
    EXPECT_TRUE(cache_entry_in_use(cache_entry(0)));
    EXPECT_EQ(cache_entry(0)->key, 2);
    set_cache_protection(0);
    EXPECT_EQ(free_cache_memory(), 0); // entry 0
    EXPECT_EQ(free_cache_memory(), 0); // the table itself
    EXPECT_EQ(free_cache_memory(), 1);
}

TEST_F(BlockCacheTest, EvictClearsPointersAndState) {
    add(9, 2);
    evict_cache_entry(0);
    BlockCacheEntry* e = cache_entry(0);
    EXPECT_EQ(e->data, nullptr);
    EXPECT_EQ(e->parts, nullptr);
    EXPECT_EQ(e->count, 0);
    EXPECT_EQ(e->state, 0);
    EXPECT_FALSE(cache_entry_in_use(e));
}

} // namespace
