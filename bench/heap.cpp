// Tracked allocation with its release against a plain malloc and free of the same size,
// one block at a time and in batches that keep many blocks live at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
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

} // namespace

BENCHMARK(BM_TrackedAllocFree)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_PlainMallocFree)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_TrackedBatch)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_PlainBatch)->Arg(16)->Arg(256)->Arg(4096);
