// Threads kept for the file work that need not hold up the thread that asks for it: starting
// the disk's writing of a scratch file's pages, and letting go of what a conversion is done
// with (a replaced extract's last descriptor, whose close frees its blocks; the answer's
// mapping). Each queue runs its jobs in the order they were asked for, one at a time.
#pragma once

#include <cstdint>

struct BackgroundJob {
    void (*run)(std::uintptr_t a, std::uint64_t b, std::uint64_t c);
    std::uintptr_t a;
    std::uint64_t b, c;
};

class BackgroundQueue;

// The queue for the disk's writing and the queue for letting go: null when a thread cannot be
// had (the callers then do the work themselves).
BackgroundQueue* writeback_queue();
BackgroundQueue* release_queue();

// Hands `job` to `queue`; false (nothing handed, the caller does it) without the queue or the
// memory. `number`, when given, receives the job's number for wait_for_background.
bool run_in_background(BackgroundQueue* queue, const BackgroundJob& job, std::uint64_t* number = nullptr);
// Returns when job `number` of `queue` and every one before it have run (at once for 0).
void wait_for_background(BackgroundQueue* queue, std::uint64_t number);
