// Chained arena on the tracked heap.
#include "engine/core/arena.h"

#include "engine/core/heap.h"

namespace {

// Every hand-out starts on a 16-byte boundary, so records of any type may live in the arena.
constexpr size_t kAlign = 16;

StackallArena* new_block(size_t capacity) {
    auto* a = static_cast<StackallArena*>(TRACKED_ALLOC(sizeof(StackallArena) + capacity));
    if (a) *a = {nullptr, capacity, 0, 0};
    return a;
}

} // namespace

StackallArena* stackall_create(size_t capacity) {
    return new_block(capacity);
}

void* stackall_alloc(StackallArena* arena, size_t n) {
    if (!arena) return nullptr;
    StackallArena* last = arena;
    while (last->next)
        last = last->next;
    size_t start = (last->used + kAlign - 1) & ~(kAlign - 1);
    if (start > last->capacity || last->capacity - start < n) {
        StackallArena* more = new_block(n > arena->capacity ? n : arena->capacity);
        if (!more) return nullptr;
        last->next = more;
        last = more;
        start = 0;
    }
    last->used = start + n;
    return reinterpret_cast<char*>(last + 1) + start;
}

void stackall_free(StackallArena* arena) {
    while (arena) {
        StackallArena* next = arena->next;
        TRACKED_FREE(arena);
        arena = next;
    }
}
