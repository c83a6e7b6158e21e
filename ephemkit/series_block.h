// Internal to ephemkit: finding a section of the series block "vsop\vsop.bin" by its kind.
// The block is the engine's copy of a file and is read through memcpy only; a section is
// returned only when it lies inside the data part of the block.
#pragma once

#include <cstdint>
#include <cstring>

namespace ephemkit_block {

constexpr uint32_t kDataEnd = 60416; // bytes from here on never hold series data

template <typename T> inline T get(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Offset and size of the first directory entry of `kind`, or false for a foreign block or
// a section that would run past the data part.
inline bool find_section(const void* block, uint32_t kind, uint32_t* offset, uint32_t* size) {
    if (!block) return false;
    const auto* b = static_cast<const unsigned char*>(block);
    if (std::memcmp(b, "VSB1", 4) != 0 || get<uint16_t>(b + 4) != 1) return false;
    int entries = get<uint16_t>(b + 6);
    if (entries > 8) entries = 8;
    for (int i = 0; i < entries; ++i) {
        const unsigned char* e = b + 8 + 16 * i;
        if (get<uint32_t>(e) != kind) continue;
        uint32_t off = get<uint32_t>(e + 4), sz = get<uint32_t>(e + 8);
        if (off > kDataEnd || sz > kDataEnd - off) return false;
        *offset = off;
        *size = sz;
        return true;
    }
    return false;
}

} // namespace ephemkit_block
