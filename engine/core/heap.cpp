// Tracked heap: headers, guards, the live list and its counters, block checks and reports,
// the must-succeed allocators and heap compaction.
//
// Besides the intrusive live list, the heap keeps an open-addressing set of the live data
// addresses with their sizes. A block is only ever read through its header once the set says
// it is live, so a second release (or a stray pointer) is reported without touching memory
// that was already given back.
#include "engine/core/heap.h"

#include <malloc.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/block_cache.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"

static void write_heap_dump(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace {

constexpr size_t kHeaderBytes = sizeof(HeapBlockHeader);
constexpr size_t kGuardBytes = sizeof(HEAP_GUARD);
constexpr int kMustCallocRounds = 8;

// ---- set of live blocks (data address -> requested size) ----
// Open addressing with linear probing; a released block leaves a tombstone, and the table is
// rebuilt when live slots and tombstones together fill half of it.
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kTombstone = 1; // never a data address: those are 16-byte aligned

struct LiveSlot {
    uintptr_t key; // data address, kEmpty or kTombstone
    uint64_t size;
};

struct LiveSet {
    LiveSlot* slots = nullptr;
    size_t mask = 0;  // capacity - 1 (capacity a power of two)
    size_t count = 0; // live slots
    size_t used = 0;  // live slots and tombstones
};

LiveSet live_set;

inline size_t slot_of(uintptr_t key, size_t mask) {
    // Data addresses are 16-byte aligned and at least 64 bytes apart: the bits above the
    // low four spread them well enough, and this sits on every allocation's path.
    return static_cast<size_t>((key >> 4) ^ (key >> 20)) & mask;
}

// Rebuilds the table without tombstones, doubling it when the live slots need the room.
void live_set_rebuild() {
    size_t capacity = live_set.slots ? live_set.mask + 1 : 1024;
    while ((live_set.count + 1) * 4 > capacity)
        capacity *= 2;
    auto* slots = static_cast<LiveSlot*>(std::calloc(capacity, sizeof(LiveSlot)));
    if (!slots) return;
    size_t mask = capacity - 1;
    if (live_set.slots) {
        for (size_t i = 0; i <= live_set.mask; ++i) {
            LiveSlot s = live_set.slots[i];
            if (s.key <= kTombstone) continue;
            size_t j = slot_of(s.key, mask);
            while (slots[j].key != kEmpty)
                j = (j + 1) & mask;
            slots[j] = s;
        }
        std::free(live_set.slots);
    }
    live_set.slots = slots;
    live_set.mask = mask;
    live_set.used = live_set.count;
}

// Inserts a fresh data address (never already present: the platform just handed it out).
// False when the set could not grow (the block is then not tracked).
inline bool live_set_insert(uintptr_t key, uint64_t size) {
    if (__builtin_expect(!live_set.slots || (live_set.used + 1) * 2 > live_set.mask + 1, 0)) {
        live_set_rebuild();
        if (!live_set.slots || (live_set.used + 1) > live_set.mask) return false;
    }
    size_t j = slot_of(key, live_set.mask);
    while (live_set.slots[j].key > kTombstone)
        j = (j + 1) & live_set.mask;
    if (live_set.slots[j].key == kEmpty) ++live_set.used;
    ++live_set.count;
    live_set.slots[j] = {key, size};
    return true;
}

inline const LiveSlot* live_set_find(uintptr_t key) {
    if (!live_set.slots) return nullptr;
    size_t j = slot_of(key, live_set.mask);
    while (live_set.slots[j].key != kEmpty) {
        if (live_set.slots[j].key == key) return &live_set.slots[j];
        j = (j + 1) & live_set.mask;
    }
    return nullptr;
}

// Erases the slot found by live_set_find.
inline void live_set_erase(const LiveSlot* slot) {
    live_set.slots[slot - live_set.slots] = {kTombstone, 0};
    --live_set.count;
}

// ---- heap state ----
HeapBlockHeader sentinel = {0, 0, 0, nullptr, &sentinel, &sentinel, 0};
long live_blocks = 0;
long long live_bytes = 0;
std::uint64_t freed_bytes = 0; // every tracked block's size at its release, for compact_memory
HeapReportFn report_fn = nullptr;
std::FILE* report_stream = nullptr;
int failing_allocations = 0;
bool (*fail_hook)(size_t) = nullptr;
void (*must_calloc_stop)(size_t) = nullptr;
std::vector<int (*)()>* releasers = nullptr;

inline __attribute__((always_inline)) void* platform_alloc(size_t bytes) {
    if (__builtin_expect(failing_allocations > 0, 0)) {
        --failing_allocations;
        return nullptr;
    }
    if (__builtin_expect(fail_hook != nullptr, 0) && fail_hook(bytes)) return nullptr;
    return std::malloc(bytes);
}

inline HeapBlockHeader* header_of(const void* block) {
    return reinterpret_cast<HeapBlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                              kHeaderBytes);
}
inline char* data_of(HeapBlockHeader* h) {
    return reinterpret_cast<char*>(h) + kHeaderBytes;
}

uint16_t read_guard(const char* data, size_t size) {
    uint16_t g;
    std::memcpy(&g, data + size, sizeof g);
    return g;
}

void report(int alloc_line, int caller_line, int status, size_t size, const char* alloc_file,
            const char* caller_file) {
    if (!report_fn) return;
    HeapReport r{alloc_line,
                 caller_line,
                 status,
                 nullptr,
                 size,
                 alloc_file ? alloc_file : "",
                 caller_file ? caller_file : ""};
    report_fn(&r);
}

// The status of a live, listed block: the header must agree with the live set.
int check_live(HeapBlockHeader* h, uint64_t size) {
    if (h->magic == HEAP_MAGIC_FREED) return HEAP_REFREED;
    if (h->magic != HEAP_MAGIC_LIVE || h->tail_magic != HEAP_MAGIC_LIVE || h->size != size)
        return HEAP_HEADER_OVERWRITTEN;
    if (read_guard(data_of(h), size) != HEAP_GUARD) return HEAP_END_OVERWRITTEN;
    return HEAP_OK;
}

// A link is sound when it names the sentinel or another live block.
bool link_sound(const HeapBlockHeader* link) {
    return link == &sentinel ||
           (link && live_set_find(reinterpret_cast<uintptr_t>(link) + kHeaderBytes));
}

void report_block(HeapBlockHeader* h, int status, int caller_line, const char* caller_file) {
    report(h->line, caller_line, status, h->size, h->file, caller_file);
}

void* zeroed(void* block, size_t size) {
    if (block) std::memset(block, 0, size);
    return block;
}

} // namespace

void set_heap_report(HeapReportFn callback) {
    report_fn = callback;
}
void set_heap_report_stream(std::FILE* stream) {
    report_stream = stream;
}
void fail_next_allocations(int count) {
    failing_allocations = count > 0 ? count : 0;
}
void set_allocation_fail_hook(bool (*fail)(size_t)) {
    fail_hook = fail;
}
void set_must_calloc_stop(void (*stop)(size_t)) {
    must_calloc_stop = stop;
}
long heap_live_blocks() {
    return live_blocks;
}
long long heap_live_bytes() {
    return live_bytes;
}

void* tracked_alloc(size_t size, int line, const char* file) {
    if (!report_fn) return platform_alloc(size ? size : 1);
    if (size > SIZE_MAX - kHeaderBytes - kGuardBytes) {
        report(0, line, HEAP_NOT_ALLOCATED, size, "", file);
        return nullptr;
    }
    size_t bytes = size + kHeaderBytes + kGuardBytes;
    auto* h = static_cast<HeapBlockHeader*>(platform_alloc(bytes));
    if (!h) {
        malloc_trim(0);
        h = static_cast<HeapBlockHeader*>(platform_alloc(bytes));
    }
    if (!h) {
        report(0, line, HEAP_NOT_ALLOCATED, size, "", file);
        return nullptr;
    }
    char* data = data_of(h);
    if (!live_set_insert(reinterpret_cast<uintptr_t>(data), size)) {
        std::free(h);
        report(0, line, HEAP_NOT_ALLOCATED, size, "", file);
        return nullptr;
    }
    h->magic = HEAP_MAGIC_LIVE;
    h->line = line;
    h->size = size;
    h->file = file;
    h->tail_magic = HEAP_MAGIC_LIVE;
    std::memcpy(data + size, &HEAP_GUARD, kGuardBytes);
    h->prev = &sentinel;
    h->next = sentinel.next;
    sentinel.next->prev = h;
    sentinel.next = h;
    ++live_blocks;
    live_bytes += static_cast<long long>(size);
    return data;
}

void* tracked_calloc(size_t size, int line, const char* file) {
    return zeroed(tracked_alloc(size, line, file), size);
}

int check_block(const void* block) {
    if (!block) return HEAP_NULL_POINTER;
    if (!report_fn) return HEAP_OK;
    const LiveSlot* slot = live_set_find(reinterpret_cast<uintptr_t>(block));
    if (!slot) return HEAP_REFREED;
    return check_live(header_of(block), slot->size);
}

int tracked_free(void* block, int line, const char* file) {
    if (!block) return HEAP_OK;
    const LiveSlot* slot = live_set_find(reinterpret_cast<uintptr_t>(block));
    if (!slot) {
        // Not a live tracked block: a plain block from before tracking started, or (with
        // tracking on) a block released before. Its memory is never read.
        if (!report_fn) {
            std::free(block);
            return HEAP_OK;
        }
        report(0, line, HEAP_REFREED, 0, "", file);
        return HEAP_REFREED;
    }
    uint64_t size = slot->size;
    HeapBlockHeader* h = header_of(block);
    int status = check_live(h, size);
    if (status != HEAP_OK) {
        if (status == HEAP_HEADER_OVERWRITTEN)
            report(0, line, status, size, "", file);
        else
            report_block(h, status, line, file);
        return status;
    }
    h->next->prev = h->prev;
    h->prev->next = h->next;
    h->magic = HEAP_MAGIC_FREED;
    live_set_erase(slot);
    --live_blocks;
    live_bytes -= static_cast<long long>(size);
    freed_bytes += size;
    std::free(h);
    return HEAP_OK;
}

static const char* heap_status_text(int status) {
    static const char* const texts[] = {
        "OK", "Re-freed", "Header overwritten", "End overwritten", "Null pointer", "Not allocated"};
    return status >= 0 && status <= 5 ? texts[status] : "Unknown";
}

int report_blocks() {
    for (HeapBlockHeader* h = sentinel.next; h != &sentinel;) {
        const LiveSlot* slot = live_set_find(reinterpret_cast<uintptr_t>(data_of(h)));
        int status = slot ? check_live(h, slot->size) : HEAP_HEADER_OVERWRITTEN;
        if (status == HEAP_HEADER_OVERWRITTEN) {
            // The header cannot be trusted: report what the live set knows.
            report(0, __LINE__, status, slot ? slot->size : 0, "", __FILE__);
            return status;
        }
        report_block(h, status, __LINE__, __FILE__);
        if (status != HEAP_OK) return status;
        if (!link_sound(h->next)) {
            report(0, __LINE__, HEAP_HEADER_OVERWRITTEN, 0, "", __FILE__);
            return HEAP_HEADER_OVERWRITTEN;
        }
        h = h->next;
    }
    return 0;
}

// A heap of up to this many live blocks has the headers, guards and live-set entries that the
// count check reads fit in a core's second-level cache (three lines a block). The live set
// never shrinks: one that once held far more blocks than now is not read through for them.
constexpr size_t kPrefetchedWalkBlocks = 4096;
constexpr size_t kPrefetchedWalkSlots = 16 * kPrefetchedWalkBlocks;

int check_heap_counts() {
    if (!report_fn) return 0;
    // The walk goes block to block along the list, each step waiting on the memory of the
    // last: a header, a guard and a live-set entry that the caches seldom hold after a
    // redraw's layers. The live set names every block with its size, in an array read in
    // order: fetching them all first turns those waits into one stream. A prefetch reads
    // nothing that the walk then trusts.
    if (live_set.slots && live_set.count <= kPrefetchedWalkBlocks && live_set.mask < kPrefetchedWalkSlots) {
        for (size_t i = 0; i <= live_set.mask; ++i) {
            const LiveSlot& s = live_set.slots[i];
            if (s.key <= kTombstone) continue;
            __builtin_prefetch(reinterpret_cast<const char*>(s.key) - kHeaderBytes);
            __builtin_prefetch(reinterpret_cast<const char*>(s.key) + s.size);
        }
    }
    long blocks = 0;
    long long bytes = 0;
    // The link to the next block is looked up once: the test that it is sound gives the
    // entry that the block's own check uses.
    HeapBlockHeader* h = sentinel.next;
    const LiveSlot* slot = h == &sentinel ? nullptr : live_set_find(reinterpret_cast<uintptr_t>(data_of(h)));
    while (h != &sentinel) {
        int status = slot ? check_live(h, slot->size) : HEAP_HEADER_OVERWRITTEN;
        if (status != HEAP_OK) return status;
        ++blocks;
        bytes += static_cast<long long>(slot->size);
        if (blocks > live_blocks || bytes > live_bytes) return -1;
        HeapBlockHeader* next = h->next;
        if (next == &sentinel) break;
        if (!next) return HEAP_HEADER_OVERWRITTEN;
        slot = live_set_find(reinterpret_cast<uintptr_t>(next) + kHeaderBytes);
        if (!slot) return HEAP_HEADER_OVERWRITTEN;
        h = next;
    }
    if (blocks < live_blocks || bytes < live_bytes) return -2;
    return 0;
}

// Each text of a report starts a line of its own: the block line, then, for a damaged or
// re-freed block, where the damage was found.
void heap_report_line(const HeapReport* r) {
    if (!r || r->status == HEAP_NOT_ALLOCATED) return;
    std::FILE* out = report_stream ? report_stream : stderr;
    char line[600];
    std::snprintf(line, sizeof line, "%s: Line %u: %u bytes %s", r->alloc_file,
                  static_cast<unsigned>(r->alloc_line), static_cast<unsigned>(r->size),
                  heap_status_text(r->status));
    std::fprintf(out, "\n%s", line);
    if (r->status != HEAP_OK)
        std::fprintf(out, "\nFound at %s: Line %u", r->caller_file,
                     static_cast<unsigned>(r->caller_line));
    std::fflush(out);
}

void* alloc_largest_block(size_t* out_size, int line, const char* file) {
    for (size_t size = 16383; size >= 1; size /= 2) {
        if (void* block = tracked_calloc(size, line, file)) {
            if (out_size) *out_size = size;
            return block;
        }
    }
    if (out_size) *out_size = 0;
    return nullptr;
}

void register_memory_releaser(int (*releaser)()) {
    if (!releaser) return;
    if (!releasers) releasers = new std::vector<int (*)()>();
    for (auto r : *releasers)
        if (r == releaser) return;
    releasers->push_back(releaser);
}

void unregister_memory_releaser(int (*releaser)()) {
    if (!releasers) return;
    std::erase(*releasers, releaser);
}

// Calls every registered releaser; returns the number that freed something.
static int release_reloadable_memory() {
    int freed = 0;
    if (releasers)
        for (auto r : *releasers)
            if (r() != 0) ++freed;
    return freed;
}

void* must_fmalloc(size_t size, int line, const char* file) {
    // With memory to spare the block is had at once; setting the reserve aside (eight
    // zero-filled blocks of 16 KB) is for when it is short.
    if (void* block = tracked_calloc(size, line, file)) return block;
    // The reserve keeps some memory aside for the eviction code itself.
    void* reserve[8];
    for (auto& r : reserve)
        r = alloc_largest_block(nullptr, line, file);
    void* block = tracked_calloc(size, line, file);
    while (!block && free_cache_memory() == 0)
        block = tracked_calloc(size, line, file);
    if (!block) {
        release_reloadable_memory();
        block = tracked_calloc(size, line, file);
    }
    for (auto r : reserve)
        tracked_free(r, line, file);
    if (!block) {
        block = tracked_calloc(size, line, file);
        if (!block && cache_protection_count() == 0)
            write_heap_dump("MUST_FMALLOC failure on %u bytes\n", static_cast<unsigned>(size));
    }
    return block;
}

void* must_calloc(size_t size, int line, const char* file) {
    void* block = tracked_calloc(size, line, file);
    if (block) return block;
    malloc_trim(size);
    // A round that evicted a cache entry does not count against the bound: the cache runs
    // out after at most 50 entries and its table.
    for (int failed = 0; failed < kMustCallocRounds;) {
        if ((block = tracked_calloc(size, line, file))) return block;
        compact_heap();
        if (free_cache_memory() == 0) continue;
        if ((block = tracked_calloc(size, line, file))) return block;
        release_reloadable_memory();
        if ((block = tracked_calloc(size, line, file))) return block;
        write_heap_dump("MUST_CALLOC failure on %u bytes\n", static_cast<unsigned>(size));
        ++failed;
    }
    // Out of rounds: the failure is logged; stop in order rather than loop for ever.
    write_heap_dump("MUST_CALLOC failure on %u bytes\n", static_cast<unsigned>(size));
    std::fprintf(stderr, "MUST_CALLOC failure on %u bytes\n", static_cast<unsigned>(size));
    if (must_calloc_stop) {
        must_calloc_stop(size);
        return nullptr;
    }
    std::exit(EXIT_FAILURE);
}

// Rewrites "heapdump.txt" in the working folder with the formatted message.
static void write_heap_dump(const char* format, ...) {
    std::FILE* f = open_for_write("heapdump.txt");
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fclose(f);
}

void compact_heap() {
    static int wine = -1;
    if (wine < 0) wine = get_config("WINE")[0] != 0 ? 1 : 0;
    if (wine) return;
    // glibc's trim walks every free chunk of every arena and gives back each whole free page
    // inside them, a system call per run of pages and a page fault when the next layer takes
    // the memory again; between the layers of a redraw there is seldom more than a few pages
    // of that. The heap is trimmed when it holds at least a megabyte free.
    constexpr size_t kFreeWorthReturning = size_t{1} << 20;
    if (mallinfo2().fordblks < kFreeWorthReturning) return;
    malloc_trim(0);
}

void compact_memory() {
    // glibc counts its free memory by walking every free chunk of every arena (mallinfo2): at
    // each of a redraw's compactions that cost a narrow field more than its stars. Between
    // layers the heap is looked at when the program's own blocks freed since the last look
    // come to a quarter megabyte, and at every 32nd call for what else was freed.
    constexpr std::uint64_t kFreedWorthALook = std::uint64_t{1} << 18;
    constexpr unsigned kCallsBetweenLooks = 32;
    static std::uint64_t freed_at_last_look = 0;
    static unsigned calls = 0;
    if (freed_bytes - freed_at_last_look < kFreedWorthALook && ++calls < kCallsBetweenLooks) return;
    freed_at_last_look = freed_bytes;
    calls = 0;
    compact_heap();
}
