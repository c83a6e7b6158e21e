// Tracked heap of the engine: every engine block is allocated and released here.
//
// Once a report callback is installed (engine start-up and chart creation install
// heap_report_line), each block carries a header before it (caller's file and line, size,
// a magic word) and a guard word after it, and sits in a live list with block and byte
// counters. Damaged, doubly released and leaked blocks are reported through the callback.
// Blocks allocated before the callback was installed carry no header and are released
// plainly. Data addresses stay 16-byte aligned.
//
// On top of the tracked heap: the two allocators that must succeed (they evict cached data
// and drop reloadable tables first), heap compaction between drawing layers, and the test
// hook that makes platform allocations fail.
//
// Callers use the macros (TRACKED_ALLOC, TRACKED_CALLOC, TRACKED_FREE, MUST_FMALLOC,
// MUST_CALLOC) so that the caller's source line and file are recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Status codes of a block check (texts "OK", "Re-freed", ... from heap_status_text).
enum HeapStatus : int {
    HEAP_OK = 0,
    HEAP_REFREED = 1,
    HEAP_HEADER_OVERWRITTEN = 2,
    HEAP_END_OVERWRITTEN = 3,
    HEAP_NULL_POINTER = 4,
    HEAP_NOT_ALLOCATED = 5,
};

// What the report callback receives about one block.
struct HeapReport {
    int alloc_line;          // source line of the allocation (0 when unknown)
    int caller_line;         // source line of the caller that found the problem
    int status;              // HeapStatus
    void* spare;             // always null
    size_t size;             // requested size of the block in bytes
    const char* alloc_file;  // source file of the allocation ("" when unknown)
    const char* caller_file; // source file of the caller
};

using HeapReportFn = void (*)(const HeapReport* report);

// Header laid out before every tracked block: 48 bytes on our 64-bit build so that the data
// after it keeps the platform's 16-byte alignment.
// The magic word comes first and again last, so that an overrun from the block below and an
// underrun of this block both hit a magic word before they reach the links.
struct HeapBlockHeader {
    uint32_t magic;        // HEAP_MAGIC_LIVE while live, HEAP_MAGIC_FREED once released
    int32_t line;          // source line of the allocation
    uint64_t size;         // requested size in bytes
    const char* file;      // source file of the allocation
    HeapBlockHeader* next; // next block in the live list (circular through a sentinel)
    HeapBlockHeader* prev; // previous block
    uint64_t tail_magic;   // HEAP_MAGIC_LIVE; also keeps the header a multiple of 16 bytes
};
static_assert(sizeof(HeapBlockHeader) % 16 == 0, "tracked blocks must stay 16-byte aligned");

constexpr uint32_t HEAP_MAGIC_LIVE = 0xB314;
constexpr uint32_t HEAP_MAGIC_FREED = 0x4CAD;
constexpr uint16_t HEAP_GUARD = 0xA718;

// Installs the report callback (null stops tracking of new blocks). Tracking starts with it.
void set_heap_report(HeapReportFn callback);

void* tracked_alloc(size_t size, int line, const char* file);
void* tracked_calloc(size_t size, int line, const char* file);
// 0 released (null is released as nothing); non-zero: the block is damaged or not live,
// it was reported and is kept.
int tracked_free(void* block, int line, const char* file);

int check_block(const void* block);       // HeapStatus 0..4
int report_blocks();                      // 0, or the status of the first damaged block
int check_heap_counts();                  // 0, -1 more listed than counted, -2 fewer, or a status
long heap_live_blocks();                  // counters of tracked live blocks
long long heap_live_bytes();

// The engine's report callback: writes one line per report to the heap report stream
// (set_heap_report_stream; none by default, then the line goes to stderr).
void heap_report_line(const HeapReport* report);
void set_heap_report_stream(std::FILE* stream);

// Tries zero-filled tracked blocks of 16383 bytes, halving until one is obtained.
void* alloc_largest_block(size_t* out_size, int line, const char* file);

// Must-succeed allocators (zero-filled). must_fmalloc evicts cached data first and may give
// null only in the last resort, after logging to "heapdump.txt". must_calloc compacts the heap
// first; after a bounded number of rounds it logs the failure and stops the program.
void* must_fmalloc(size_t size, int line, const char* file);
void* must_calloc(size_t size, int line, const char* file);

// Returns free heap memory to the system between layers (nothing when the configuration key
// WINE is set). compact_memory is the same service under the drawing code's name.
void compact_heap();
void compact_memory();

// Modules holding reloadable tables (the localized string table, the truncated series
// block, ...) register a releaser; the must-succeed allocators call every releaser when the
// cache has nothing left. A releaser returns non-zero when it freed something.
void register_memory_releaser(int (*releaser)());
void unregister_memory_releaser(int (*releaser)());

// Tests: make the next `count` platform allocations of the tracked heap fail (0 stops it).
void fail_next_allocations(int count);
// Tests: a hook asked before each platform allocation of the tracked heap (with the bytes the
// platform is asked for, header and guard included); true makes it fail. Null removes it.
void set_allocation_fail_hook(bool (*fail)(size_t bytes));
// Tests: the action taken when must_calloc gives up (default: log and std::abort()).
void set_must_calloc_stop(void (*stop)(size_t size));

#define TRACKED_ALLOC(n) tracked_alloc((n), __LINE__, __FILE__)
#define TRACKED_CALLOC(n) tracked_calloc((n), __LINE__, __FILE__)
#define TRACKED_FREE(p) tracked_free((p), __LINE__, __FILE__)
#define MUST_FMALLOC(n) must_fmalloc((n), __LINE__, __FILE__)
#define MUST_CALLOC(n) must_calloc((n), __LINE__, __FILE__)
#define ALLOC_LARGEST_BLOCK(out_size) alloc_largest_block((out_size), __LINE__, __FILE__)
