// A thread kept for the file work that need not hold up the thread that asks for it: letting
// go of what a conversion is done with (a replaced extract's last descriptor, whose close
// frees its blocks; the answer's mapping). It runs its jobs in the order they were asked for,
// one at a time.
#pragma once

#include <cstdint>

struct BackgroundJob {
    void (*run)(std::uintptr_t a, std::uint64_t b, std::uint64_t c);
    std::uintptr_t a;
    std::uint64_t b, c;
};

class BackgroundQueue;

// The queue for letting go: null when its thread cannot be had (the callers then do the work
// themselves).
BackgroundQueue* release_queue();

// Hands `job` to `queue`; false (nothing handed, the caller does it) without the queue or the
// memory.
bool run_in_background(BackgroundQueue* queue, const BackgroundJob& job);
