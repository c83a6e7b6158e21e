// Tracked heap: block checks, damaged and doubly released blocks, counters, reports, the
// must-succeed allocators, the arena and the list sort.
#include "engine/core/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

#include "engine/core/arena.h"
#include "engine/core/block_cache.h"
#include "engine/core/list_sort.h"
#include "engine/testing/work_folder_fixture.h"

namespace {

std::vector<HeapReport> reports;
void record_report(const HeapReport* r) {
    reports.push_back(*r);
}

class HeapTest : public WorkFolderTest {
  protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        reports.clear();
        set_heap_report(record_report);
        while (free_cache_memory() == 0) {
        }
    }
    void TearDown() override {
        set_allocation_fail_hook(nullptr);
        fail_next_allocations(0);
        set_must_calloc_stop(nullptr);
        set_heap_report(heap_report_line);
        WorkFolderTest::TearDown();
    }
};

TEST_F(HeapTest, SoundBlockIsAlignedCountedAndReleased) {
    long blocks = heap_live_blocks();
    long long bytes = heap_live_bytes();
    for (size_t size : {size_t{1}, size_t{13}, size_t{16}, size_t{1000}}) {
        auto* p = static_cast<char*>(TRACKED_CALLOC(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        EXPECT_EQ(p[size - 1], 0);
        EXPECT_EQ(heap_live_blocks(), blocks + 1);
        EXPECT_EQ(heap_live_bytes(), bytes + static_cast<long long>(size));
        EXPECT_EQ(check_block(p), HEAP_OK);
        EXPECT_EQ(check_heap_counts(), 0);
        EXPECT_EQ(TRACKED_FREE(p), HEAP_OK);
        EXPECT_EQ(heap_live_blocks(), blocks);
        EXPECT_EQ(heap_live_bytes(), bytes);
    }
    EXPECT_EQ(check_block(nullptr), HEAP_NULL_POINTER);
    EXPECT_EQ(TRACKED_FREE(nullptr), HEAP_OK);
    EXPECT_TRUE(reports.empty());
}

// The second release must not read the header of memory already given back (the sanitizer
// build would stop on such a read); it is reported as "Re-freed" and changes nothing.
TEST_F(HeapTest, SecondReleaseIsReportedWithoutTouchingFreedMemory) {
    void* p = TRACKED_ALLOC(64);
    ASSERT_EQ(TRACKED_FREE(p), HEAP_OK);
    long blocks = heap_live_blocks();
    int line = __LINE__ + 1;
    EXPECT_EQ(TRACKED_FREE(p), HEAP_REFREED);
    EXPECT_EQ(check_block(p), HEAP_REFREED);
    EXPECT_EQ(heap_live_blocks(), blocks);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, HEAP_REFREED);
    EXPECT_EQ(reports[0].caller_line, line);
    EXPECT_STREQ(reports[0].caller_file, __FILE__);
    EXPECT_EQ(check_heap_counts(), 0);
}

// Many blocks live at once, released in a scrambled order with repeated releases among them:
// the set of live blocks must keep telling live from released through its rebuilds.
TEST_F(HeapTest, ManyBlocksReleasedInScrambledOrder) {
    long blocks = heap_live_blocks();
    long long bytes = heap_live_bytes();
    std::vector<void*> live;
    for (int i = 0; i < 5000; ++i)
        live.push_back(TRACKED_ALLOC(static_cast<size_t>(1 + i % 97)));
    EXPECT_EQ(heap_live_blocks(), blocks + 5000);
    uint32_t seed = 12345;
    std::vector<void*> released;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < live.size();) {
            seed = seed * 1664525u + 1013904223u;
            if (seed >> 31) {
                ASSERT_EQ(TRACKED_FREE(live[i]), HEAP_OK);
                released.push_back(live[i]);
                live[i] = live.back();
                live.pop_back();
            } else {
                ++i;
            }
        }
        for (int k = 0; k < 500; ++k)
            live.push_back(TRACKED_ALLOC(24));
        EXPECT_EQ(check_heap_counts(), 0);
    }
    reports.clear();
    // Addresses handed out again are live once more; the others must read as released.
    std::sort(live.begin(), live.end());
    int refreed = 0;
    for (void* p : released)
        if (!std::binary_search(live.begin(), live.end(), p)) {
            EXPECT_EQ(TRACKED_FREE(p), HEAP_REFREED);
            ++refreed;
        }
    EXPECT_EQ(static_cast<int>(reports.size()), refreed);
    for (void* p : live)
        ASSERT_EQ(TRACKED_FREE(p), HEAP_OK);
    EXPECT_EQ(heap_live_blocks(), blocks);
    EXPECT_EQ(heap_live_bytes(), bytes);
    EXPECT_EQ(check_heap_counts(), 0);
}

TEST_F(HeapTest, DamagedBlocksAreReportedAndKept) {
    struct Case {
        const char* name;
        int damage_offset; // relative to the data; negative reaches into the header
        int status;
    };
    const Case cases[] = {
        {"one byte past the end", 40, HEAP_END_OVERWRITTEN},
        {"magic word", -static_cast<int>(sizeof(HeapBlockHeader)), HEAP_HEADER_OVERWRITTEN},
        {"one byte before the data", -1, HEAP_HEADER_OVERWRITTEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        int alloc_line = __LINE__ + 1;
        auto* p = static_cast<unsigned char*>(TRACKED_ALLOC(40));
        long blocks = heap_live_blocks();
        unsigned char saved = p[c.damage_offset];
        p[c.damage_offset] ^= 0x5A;
        EXPECT_EQ(check_block(p), c.status);
        EXPECT_EQ(check_heap_counts(), c.status);
        EXPECT_EQ(TRACKED_FREE(p), c.status);
        EXPECT_EQ(heap_live_blocks(), blocks); // kept
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].status, c.status);
        if (c.status == HEAP_END_OVERWRITTEN) {
            EXPECT_EQ(reports[0].alloc_line, alloc_line);
            EXPECT_EQ(reports[0].size, 40u);
        }
        reports.clear();
        EXPECT_EQ(report_blocks(), c.status);
        p[c.damage_offset] = saved;
        EXPECT_EQ(TRACKED_FREE(p), HEAP_OK);
    }
    EXPECT_EQ(check_heap_counts(), 0);
}

TEST_F(HeapTest, LeakReportListsLiveBlocksNewestFirst) {
    void* a = TRACKED_ALLOC(10);
    void* b = TRACKED_ALLOC(20);
    reports.clear();
    EXPECT_EQ(report_blocks(), 0);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].size, 20u);
    EXPECT_EQ(reports[1].size, 10u);
    EXPECT_EQ(reports[0].status, HEAP_OK);
    TRACKED_FREE(a);
    TRACKED_FREE(b);
}

TEST_F(HeapTest, FailedAllocationIsReportedAsNotAllocated) {
    fail_next_allocations(2); // the first try and the try after the heap was trimmed
    int line = __LINE__ + 1;
    EXPECT_EQ(TRACKED_ALLOC(100), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].status, HEAP_NOT_ALLOCATED);
    EXPECT_EQ(reports[0].caller_line, line);
    EXPECT_EQ(reports[0].size, 100u);
    // One failure only: the retry after trimming succeeds.
    fail_next_allocations(1);
    void* p = TRACKED_ALLOC(100);
    EXPECT_NE(p, nullptr);
    TRACKED_FREE(p);
}

TEST_F(HeapTest, ReportLineFormat) {
    FILE* out = std::tmpfile();
    set_heap_report_stream(out);
    HeapReport sound{12, 99, HEAP_OK, nullptr, 34, "a.cpp", "b.cpp"};
    HeapReport refreed{12, 5, HEAP_REFREED, nullptr, 34, "a.cpp", "b.cpp"};
    HeapReport failed{1, 2, HEAP_NOT_ALLOCATED, nullptr, 3, "x", "y"};
    heap_report_line(&sound);
    heap_report_line(&refreed);
    heap_report_line(&failed);
    set_heap_report_stream(nullptr);
    std::rewind(out);
    char text[400] = {};
    size_t n = std::fread(text, 1, sizeof text - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, n), "\na.cpp: Line 12: 34 bytes OK"
                                    "\na.cpp: Line 12: 34 bytes Re-freed"
                                    "\nFound at b.cpp: Line 5");
}

TEST_F(HeapTest, LargestBlockHalvesUntilOneIsObtained) {
    fail_next_allocations(4); // 16383 and 8191 fail (each tried twice)
    size_t size = 0;
    void* p = ALLOC_LARGEST_BLOCK(&size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 4095u);
    TRACKED_FREE(p);
}

// ---- must-succeed allocators ----

constexpr size_t kBig = 1 << 20;
BlockCacheEntry* test_table = nullptr;
int releaser_calls = 0;
int count_releaser() {
    ++releaser_calls;
    return 0;
}
int entries_in_use() {
    int n = 0;
    for (int i = 0; i < BLOCK_CACHE_ENTRIES; ++i)
        n += cache_entry_in_use(&test_table[i]) ? 1 : 0;
    return n;
}
// Big blocks fail while more than one cache entry holds data.
bool fail_while_cache_full(size_t bytes) {
    return bytes >= kBig && test_table && entries_in_use() > 1;
}
bool fail_big(size_t bytes) {
    return bytes >= kBig;
}
size_t stopped_size = 0;
void record_stop(size_t size) {
    stopped_size = size;
}

void fill_cache(int n) {
    for (int k = 0; k < n; ++k) {
        ASSERT_EQ(cache_lookup(1000 + k), -1);
        cache_entry(0)->key = 1000 + k;
        cache_entry(0)->data = TRACKED_ALLOC(32);
    }
}

TEST_F(HeapTest, MustFmallocEvictsLeastRecentlyUsedFirst) {
    test_table = block_cache_table();
    fill_cache(3); // entries 0..2 hold keys 1002, 1001, 1000
    set_allocation_fail_hook(fail_while_cache_full);
    void* p = MUST_FMALLOC(kBig);
    set_allocation_fail_hook(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(entries_in_use(), 1);
    EXPECT_EQ(cache_entry(0)->key, 1002); // the most recently used entry survives
    EXPECT_TRUE(cache_entry_in_use(cache_entry(0)));
    EXPECT_FALSE(exists("heapdump.txt"));
    TRACKED_FREE(p);
    test_table = nullptr;
}

TEST_F(HeapTest, MustFmallocLogsAndGivesNullInTheLastResort) {
    register_memory_releaser(count_releaser);
    releaser_calls = 0;
    set_allocation_fail_hook(fail_big);
    EXPECT_EQ(MUST_FMALLOC(kBig), nullptr);
    set_allocation_fail_hook(nullptr);
    unregister_memory_releaser(count_releaser);
    EXPECT_EQ(releaser_calls, 1);
    EXPECT_EQ(read_file("heapdump.txt"), "MUST_FMALLOC failure on 1048576 bytes\n");
}

TEST_F(HeapTest, MustCallocStopsInOrderAfterItsBound) {
    register_memory_releaser(count_releaser);
    releaser_calls = 0;
    stopped_size = 0;
    set_must_calloc_stop(record_stop);
    set_allocation_fail_hook(fail_big);
    EXPECT_EQ(MUST_CALLOC(kBig), nullptr);
    set_allocation_fail_hook(nullptr);
    unregister_memory_releaser(count_releaser);
    EXPECT_EQ(stopped_size, kBig);
    EXPECT_GT(releaser_calls, 0);
    EXPECT_EQ(read_file("heapdump.txt"), "MUST_CALLOC failure on 1048576 bytes\n");
}

TEST_F(HeapTest, MustCallocSucceedsOnceMemoryReturns) {
    fail_next_allocations(3);
    auto* p = static_cast<char*>(MUST_CALLOC(50));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[49], 0);
    TRACKED_FREE(p);
}

// ---- arena ----

TEST_F(HeapTest, ArenaChainsBlocksAndReleasesThemAll) {
    long blocks = heap_live_blocks();
    StackallArena* arena = stackall_create(100);
    ASSERT_NE(arena, nullptr);
    auto* a = static_cast<char*>(stackall_alloc(arena, 30));
    auto* b = static_cast<char*>(stackall_alloc(arena, 30));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(b - a, 32); // hand-outs start on 16-byte boundaries
    EXPECT_EQ(arena->next, nullptr);
    std::memset(a, 1, 30);
    std::memset(b, 2, 30);
    // More than the first capacity: a block of exactly the requested size is chained.
    auto* c = static_cast<char*>(stackall_alloc(arena, 250));
    ASSERT_NE(arena->next, nullptr);
    EXPECT_EQ(arena->next->capacity, 250u);
    std::memset(c, 3, 250);
    // The full last block makes room with a block of the first capacity.
    stackall_alloc(arena, 10);
    ASSERT_NE(arena->next->next, nullptr);
    EXPECT_EQ(arena->next->next->capacity, 100u);
    EXPECT_EQ(heap_live_blocks(), blocks + 3);
    EXPECT_EQ(check_heap_counts(), 0);
    stackall_free(arena);
    EXPECT_EQ(heap_live_blocks(), blocks);
}

// ---- list sort ----

struct Item {
    Item* next;
    int key;
    int order; // position in the input, to see stability
};

#if !defined(__SANITIZE_ADDRESS__)
long resident_pages() {
    long size = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident;
}

// Memory freed in bulk inside the heap, where the end of the heap cannot simply shrink, goes
// back to the system at the next compaction.
TEST_F(HeapTest, CompactionGivesBackMemoryFreedInBulk) {
    constexpr size_t kBlock = 32 << 10, kBlocks = 512; // 16 MiB in blocks the heap serves itself
    std::vector<char*> blocks;
    for (size_t i = 0; i <= kBlocks; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, kBlock);
    }
    // The block at the highest address holds the heap's end in place. The last one asked for
    // need not be it: earlier tests leave free memory that later blocks are taken from, and
    // what is freed below the end, when the end moves down with it, goes back at the free.
    std::sort(blocks.begin(), blocks.end(), std::less<char*>());
    char* above = blocks.back();
    blocks.pop_back();
    for (char* b : blocks)
        std::free(b);
    const long before = resident_pages();
    compact_heap();
    const long after = resident_pages();
    std::free(above);
    const long page = sysconf(_SC_PAGESIZE);
    EXPECT_GT((before - after) * page, static_cast<long>(kBlock * kBlocks / 4)) << before << " -> " << after;
}

// The drawing code's compaction between layers gives back what the layer before it freed of
// the program's blocks, at its next call.
TEST_F(HeapTest, CompactionBetweenLayersGivesBackTheBlocksALayerFreed) {
    constexpr size_t kBlock = 32 << 10, kBlocks = 512;
    compact_memory(); // whatever earlier calls left to look at
    std::vector<char*> blocks;
    for (size_t i = 0; i <= kBlocks; ++i) {
        blocks.push_back(static_cast<char*>(TRACKED_ALLOC(kBlock)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, kBlock);
    }
    std::sort(blocks.begin(), blocks.end(), std::less<char*>());
    char* above = blocks.back(); // holds the heap's end in place
    blocks.pop_back();
    for (char* b : blocks)
        TRACKED_FREE(b);
    const long before = resident_pages();
    compact_memory();
    const long after = resident_pages();
    TRACKED_FREE(above);
    const long page = sysconf(_SC_PAGESIZE);
    EXPECT_GT((before - after) * page, static_cast<long>(kBlock * kBlocks / 4)) << before << " -> " << after;
}
#endif

TEST(ListSort, SortsStablyAscendingAndEndsTheList) {
    const std::vector<std::vector<int>> cases = {
        {}, {5}, {2, 1}, {1, 2}, {3, 1, 2, 1, 3, 0}, {4, 4, 4, 4, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
    for (const auto& keys : cases) {
        std::vector<Item> items(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            items[i] = {i + 1 < keys.size() ? &items[i + 1] : nullptr, keys[i],
                        static_cast<int>(i)};
        Item* head = merge_sort_list(items.empty() ? nullptr : &items[0],
                                     [](const Item* a, const Item* b) { return a->key - b->key; });
        std::vector<const Item*> out;
        for (Item* p = head; p; p = p->next)
            out.push_back(p);
        ASSERT_EQ(out.size(), keys.size());
        for (size_t i = 1; i < out.size(); ++i) {
            EXPECT_LE(out[i - 1]->key, out[i]->key);
            if (out[i - 1]->key == out[i]->key) {
                EXPECT_LT(out[i - 1]->order, out[i]->order);
            }
        }
    }
}

} // namespace
