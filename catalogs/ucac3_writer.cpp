// Writer of the compressed UCAC3 zone files.
#include "catalogs/ucac3_writer.h"

#include <algorithm>
#include <cstring>

namespace {

// Packs star records into the zone layout that read_uc3_zone and read_uc3_block decode.
// build_uc3_zone_file reserves the block index, then builds eight integer columns for a block,
// sends the filled ones through pack_bit_column and appends their lengths and bytes. Index entries
// are patched in with set32 as a block's offset becomes known, so blocks must be appended in
// order. pack_bit_column takes its ranges from choose_ranges unless it is given some, and falls
// back on plain_column.
void put32(std::vector<uint8_t>& out, int32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
}
void set32(std::vector<uint8_t>& out, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

int bit_length(uint64_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

std::vector<uint8_t> plain_column(const std::vector<int32_t>& values) {
    std::vector<uint8_t> out{0};
    put32(out, static_cast<int32_t>(values.size()));
    for (int32_t v : values) put32(out, v);
    return out;
}

// Up to eight ranges of about equal counts over the sorted values.
std::vector<Uc3Range> choose_ranges(const std::vector<int32_t>& values) {
    std::vector<int32_t> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    // One group per 16 values, within 1 to 8: 40 values make 2 groups of 20, 200 make 8.
    const size_t groups = std::min<size_t>(8, std::max<size_t>(1, sorted.size() / 16));
    std::vector<Uc3Range> ranges;
    for (size_t g = 0; g < groups; ++g) {
        const size_t a = g * sorted.size() / groups, b = (g + 1) * sorted.size() / groups;
        if (a >= b) continue;
        const int32_t low = sorted[a], high = sorted[b - 1];
        // Equal values can straddle a group edge. If one group ends in 7 its range ends at 8, and
        // a next group starting with 7 widens that range, so the ranges stay disjoint.
        if (!ranges.empty() && low < ranges.back().high) {
            ranges.back().high = std::max<int32_t>(ranges.back().high, high + 1);
            continue;
        }
        ranges.push_back({low, high + 1});
    }
    return ranges;
}

}  // namespace

std::vector<uint8_t> pack_bit_column(const std::vector<int32_t>& values, const std::vector<Uc3Range>& given) {
    if (values.empty()) return plain_column(values);
    const std::vector<Uc3Range> ranges = given.empty() ? choose_ranges(values) : given;
    // A selector has 4 bits, which can name 16 ranges at most.
    if (ranges.empty() || ranges.size() > 16) return plain_column(values);
    std::vector<int> bits;
    for (const Uc3Range& r : ranges)
        bits.push_back(bit_length(static_cast<uint64_t>(static_cast<int64_t>(r.high) - r.low - 1)));
    std::vector<uint8_t> out{static_cast<uint8_t>(ranges.size())};
    put32(out, static_cast<int32_t>(values.size()));
    for (const Uc3Range& r : ranges) {
        put32(out, r.low);
        put32(out, r.high);
    }
    const size_t selectors = out.size();
    out.resize(selectors + (values.size() + 1) / 2, 0);
    std::vector<uint8_t> stream;
    uint64_t position = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        size_t s = 0;
        while (s < ranges.size() && !(values[i] >= ranges[s].low && values[i] < ranges[s].high)) ++s;
        if (s == ranges.size()) return plain_column(values);  // a value no range holds
        out[selectors + i / 2] |= static_cast<uint8_t>(s << ((i & 1) ? 4 : 0));
        const uint64_t offset = static_cast<uint64_t>(static_cast<int64_t>(values[i]) - ranges[s].low);
        // Lowest bit first, as extract_bits reads: offset 5 in 3 bits at position 6 sets bit 6 of
        // one byte and bit 0 of the next.
        for (int b = 0; b < bits[s]; ++b, ++position) {
            if (position / 8 >= stream.size()) stream.push_back(0);
            if ((offset >> b) & 1) stream[position / 8] |= static_cast<uint8_t>(1u << (position % 8));
        }
    }
    while (stream.size() % 4) stream.push_back(0);  // whole 32-bit words
    out.insert(out.end(), stream.begin(), stream.end());
    // Ranges chosen here must pay for themselves, while given ranges keep the packed form even
    // when it is longer. Three 7s take 13 header and 2 selector bytes, 15 against 17 plain, and
    // stay packed.
    if (given.empty() && out.size() > 5 + 4 * values.size()) return plain_column(values);
    return out;
}

std::vector<uint8_t> build_uc3_zone_file(const std::vector<Uc3Star>& stars, int n, int level) {
    const int32_t total = static_cast<int32_t>(stars.size());
    const int32_t blocks = total / n + 1;
    std::vector<uint8_t> file;
    put32(file, total);
    put32(file, n);
    const size_t index_at = file.size();
    file.resize(index_at + 8 * static_cast<size_t>(blocks + 1), 0);
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t first = b * n, end = std::min(total, first + n);
        set32(file, index_at + 8 * b, first < total ? stars[first].ra : 129600000);
        set32(file, index_at + 8 * b + 4, static_cast<int32_t>(file.size()));
        if (first >= end) continue;  // the empty block after a full last one
        std::vector<int32_t> columns[8];
        std::vector<int32_t> set_lists[2];
        int32_t previous_number = 0;
        for (int32_t i = first; i < end; ++i) {
            const Uc3Star& s = stars[i];
            if (i > first) columns[0].push_back(s.ra - stars[i - 1].ra);
            columns[1].push_back(s.spd);
            columns[2].push_back(s.magnitude);
            columns[3].push_back(s.colour);
            columns[4].push_back(s.pm_ra);
            columns[5].push_back(s.pm_dec);
            for (int set = 0; set < 2; ++set)
                if (s.sets & (1 << set)) set_lists[set].push_back(i - first);
            if (level != 0) {
                // previous_number starts at 0 with the block, so the first step is the whole
                // number and the block can be decoded by itself.
                columns[7].push_back(s.level0_number - previous_number);
                previous_number = s.level0_number;
            }
        }
        for (int set = 0; set < 2; ++set) {
            int32_t previous = -1;
            for (int32_t index : set_lists[set]) {
                // Steps count from -1, so record 0 is written as 1 and 0 can end the list: indices
                // 0 and 3 become 1, 3, 0.
                columns[6].push_back(index - previous);
                previous = index;
            }
            columns[6].push_back(0);
        }
        std::vector<uint8_t> packed[8];
        // Column 6 holds two end marks even without members, so the lists are tested instead. A
        // skipped column has length 0 and decodes as zeros.
        for (int c = 0; c < 8; ++c)
            if (!columns[c].empty() && !(c == 6 && set_lists[0].empty() && set_lists[1].empty()))
                packed[c] = pack_bit_column(columns[c]);
        for (int c = 0; c < 8; ++c) put32(file, static_cast<int32_t>(packed[c].size()));
        for (int c = 0; c < 8; ++c) file.insert(file.end(), packed[c].begin(), packed[c].end());
    }
    // The closing entry's RA, a full circle, bounds the last block in the reader's overlap test,
    // and its offset gives that block's length.
    set32(file, index_at + 8 * blocks, 129600000);
    set32(file, index_at + 8 * blocks + 4, static_cast<int32_t>(file.size()));
    return file;
}
