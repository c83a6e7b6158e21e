// Minor-planet numbers past the name file's five hexadecimal digits. See asteroid_numbers.h.
#include "solar/asteroid_numbers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/chart/chart_state.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_state.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"

namespace {

// The checksum in the name file's trailer (its last 16 bytes), or none.
bool names_checksum(int32_t* checksum) {
    FILE* f = open_path("astnames.dat", "rb");
    if (!f) return false;
    int32_t trailer[4];
    // A name file shorter than 16 bytes makes the seek fail; the caller's checksum is then left
    // untouched and false comes back.
    const bool ok = std::fseek(f, -16, SEEK_END) == 0 && std::fread(trailer, 4, 4, f) == 4;
    std::fclose(f);
    if (ok) *checksum = trailer[0];
    return ok;
}

// The pairs last read, with the stamps of both files they were read under; looked and looked_at
// only limit how often those stamps are compared.
struct Kept {
    bool looked = false;
    std::chrono::steady_clock::time_point looked_at;
    FileStamp names, numbers;
    std::vector<LargeAsteroidNumber> pairs;
};
Kept kept;

} // namespace

void write_large_asteroid_numbers(const std::vector<LargeAsteroidNumber>& numbers) {
    int32_t checksum = 0;
    // Pairs that cannot be tied to a name file by its checksum are not kept, so an earlier
    // "astnums.dat" goes too.
    if (numbers.empty() || !names_checksum(&checksum)) {
        kept.looked = false;
        remove_path("astnums.dat");
        return;
    }
    kept.looked = false; // read it again at the next question
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "astnums.dat");
    if (!out) return;
    const int32_t head[2] = {checksum, static_cast<int32_t>(numbers.size())};
    std::fwrite(head, 4, 2, out);
    std::fwrite(numbers.data(), sizeof numbers[0], numbers.size(), out);
    finish_rewrite(rewrite);
}

const std::vector<LargeAsteroidNumber>& large_asteroid_numbers() {
    // A chart's labels ask for many lines at a time: the files are looked at again only
    // after a quarter of a second.
    const auto now = std::chrono::steady_clock::now();
    // The reference returned is to the kept list itself, which a later call may clear and refill.
    if (kept.looked && now - kept.looked_at < std::chrono::milliseconds(250)) return kept.pairs;
    kept.looked = true;
    kept.looked_at = now;
    const FileStamp names = file_stamp_of_path("astnames.dat"), numbers = file_stamp_of_path("astnums.dat");
    // The last test lets a numbers file that is absent both times count as unchanged.
    if (same_file_stamp(kept.names, names) && (same_file_stamp(kept.numbers, numbers) || (!kept.numbers.known && !numbers.known)))
        return kept.pairs;
    kept.pairs.clear();
    // The stamps are stored before the read, so a failed read or a foreign checksum leaves an
    // empty list that stands until either file's stamp changes.
    kept.names = names;
    kept.numbers = numbers;
    int32_t checksum = 0;
    FILE* f = numbers.known ? open_path("astnums.dat", "rb") : nullptr;
    if (f && names_checksum(&checksum)) {
        int32_t head[2];
        if (std::fread(head, 4, 2, f) == 2 && head[0] == checksum && head[1] > 0) {
            kept.pairs.resize(static_cast<size_t>(head[1]));
            // A file shorter than its count promises is dropped whole, since the unread pairs
            // would stay zero.
            if (std::fread(kept.pairs.data(), sizeof kept.pairs[0], kept.pairs.size(), f) != kept.pairs.size())
                kept.pairs.clear();
        }
    }
    if (f) std::fclose(f);
    return kept.pairs;
}

long name_line_number(const char* line) {
    // A blank field converts to 0, which callers take as unnumbered; "000FF" gives 255.
    return std::strlen(line) > 29 ? std::strtol(line + 29, nullptr, 16) : 0;
}

long asteroid_line_number(long index, const char* line) {
    if (const long own = name_line_number(line)) return own;
    const std::vector<LargeAsteroidNumber>& pairs = large_asteroid_numbers();
    // The binary search relies on the pairs being in ascending line order.
    auto it = std::lower_bound(pairs.begin(), pairs.end(), index,
                               [](const LargeAsteroidNumber& p, long i) { return p.line < i; });
    return it != pairs.end() && it->line == index ? it->number : 0;
}

long set_record_number(const ChartState* chart, long index, const char* line) {
    if (chart->mpcorb_epoch) return asteroid_line_number(index, line);
    // With a block of 500, index 499 gives 500 and index 500 falls through to the line's field.
    if (index >= 0 && index < engine_state.asteroid_numbered) return index + 1;
    return name_line_number(line);
}
