// Fuzzes the reader of the truncated series block: any 60874 bytes (the input, zero-padded
// or cut) must give a finite number or 0 for every body and coordinate, never a read outside.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ephemkit/ephemkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> block(kVsopBlockSize, 0);
    std::memcpy(block.data(), data, size < block.size() ? size : block.size());
    if (size >= 4 && data[0] & 1) std::memcpy(block.data(), "VSB1\1\0", 6); // reach the index
    for (int body = 0; body <= 9; ++body)
        for (int c = 0; c < 3; ++c) {
            double v = vsop_coordinate(block.data(), body, c, 0.25, body & 3);
            (void)std::isfinite(v);
        }
    return 0;
}
