// Chained arena for short-lived blocks (the label queue, city-name lists): allocations are
// carved from the last block of a chain and the whole chain is released at once.
#pragma once

#include <cstddef>

// One block of the chain; its data follows the header.
struct StackallArena {
    StackallArena* next; // next block of the chain
    size_t capacity;     // data bytes of this block
    size_t used;         // data bytes handed out
    size_t pad;          // keeps the data 16-byte aligned
};

// A chain of one block with room for `capacity` bytes; null when the allocation failed.
StackallArena* stackall_create(size_t capacity);
// The next n bytes of the chain (16-byte aligned); a new block of max(first capacity, n) is
// chained when the last one has too little room left. Null when that allocation failed.
void* stackall_alloc(StackallArena* arena, size_t n);
// Releases the whole chain.
void stackall_free(StackallArena* arena);
