// Tracked allocation with its release against a plain malloc and free of the same size,
// one block at a time and in batches that keep many blocks live at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/heap.h"

namespace {

void BM_TrackedAllocFree(benchmark::State& state) {
    set_heap_report(heap_report_line);
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = TRACKED_ALLOC(size);
        benchmark::DoNotOptimize(p);
        TRACKED_FREE(p);
    }
}

void BM_PlainMallocFree(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

constexpr int kBatch = 1000;

void BM_TrackedBatch(benchmark::State& state) {
    set_heap_report(heap_report_line);
    size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (auto& p : blocks)
            p = TRACKED_ALLOC(size);
        for (auto p : blocks)
            TRACKED_FREE(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_PlainBatch(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (auto& p : blocks)
            p = std::malloc(size);
        for (auto p : blocks)
            std::free(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The count check that ends every redraw, over live blocks of mixed sizes made in a shuffled
// order and scattered over the heap, with the caches emptied by other work before each check
// (as the layers of a redraw leave them).
void BM_CountCheckCold(benchmark::State& state) {
    set_heap_report(heap_report_line);
    const int count = static_cast<int>(state.range(0));
    std::mt19937 random(5);
    std::vector<void*> blocks(static_cast<size_t>(count) * 2);
    for (auto& p : blocks) p = TRACKED_ALLOC(16 + random() % 2000);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (size_t i = 0; i < blocks.size(); i += 2) TRACKED_FREE(blocks[i]);
    std::vector<char> other(size_t{64} << 20);
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(other.data(), static_cast<int>(state.iterations() & 0x7F), other.size());
        benchmark::ClobberMemory();
        state.ResumeTiming();
        benchmark::DoNotOptimize(check_heap_counts());
    }
    for (size_t i = 1; i < blocks.size(); i += 2) TRACKED_FREE(blocks[i]);
}

} // namespace

BENCHMARK(BM_CountCheckCold)->Arg(2200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackedAllocFree)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_PlainMallocFree)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_TrackedBatch)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_PlainBatch)->Arg(16)->Arg(256)->Arg(4096);
