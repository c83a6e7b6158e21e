// The name index of a converted MPCORB set. See asteroid_name_index.h.
#include "info/asteroid_name_index.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "solar/asteroid_numbers.h"

namespace {

constexpr char kMagic[4] = {'P', 'N', 'X', '1'};
constexpr size_t kKeySize = 20;

struct NameEntry {
    char key[kKeySize];
    int32_t line;
};
struct NumberEntry {
    int32_t number;
    int32_t line;
};
static_assert(sizeof(NameEntry) == 24 && sizeof(NumberEntry) == 8, "index entries are 24 and 8 bytes in files");

struct Header {
    char magic[4];
    char trailer[16];
    int64_t names_size;
    int32_t names, numbers;
};
constexpr long kHeaderSize = 4 + 16 + 8 + 4 + 4;

// The key of a designation: its text up to 17 bytes (or a NUL) without trailing blanks and
// line ends, ASCII letters in lower case. Empty when it does not fit a key.
std::string key_of(const char* text, size_t length) {
    std::string s(text, strnlen(text, length));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s.size() < kKeySize ? s : std::string();
}

// The name file's trailer and size; false without the file.
bool names_identity(char trailer[16], int64_t* size) {
    FILE* f = open_path("astnames.dat", "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    *size = ok ? std::ftell(f) : 0;
    ok = ok && *size >= 16 && std::fseek(f, -16, SEEK_END) == 0 && std::fread(trailer, 1, 16, f) == 16;
    std::fclose(f);
    return ok;
}

bool read_header(FILE* f, Header* h) {
    return std::fread(h->magic, 1, 4, f) == 4 && std::fread(h->trailer, 1, 16, f) == 16 &&
           std::fread(&h->names_size, 8, 1, f) == 1 && std::fread(&h->names, 4, 1, f) == 1 &&
           std::fread(&h->numbers, 4, 1, f) == 1;
}

// Builds "astnames.idx" from the name file's lines, up to the first that does not read as
// one (as the walk through them ends there).
bool build_index(const char trailer[16], int64_t names_size) {
    FILE* in = open_path("astnames.dat", "rb");
    if (!in) return false;
    std::vector<NameEntry> names;
    std::vector<NumberEntry> numbers;
    char line[128];
    for (int32_t k = 0; std::fgets(line, sizeof line, in); ++k) {
        size_t len = std::strlen(line);
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
        if (len < 29) break; // the trailer
        char entry[50];
        std::snprintf(entry, sizeof entry, "%.34s", line);
        const std::string key = key_of(entry + 12, 17);
        if (!key.empty()) {
            NameEntry e{};
            std::memcpy(e.key, key.data(), key.size());
            e.line = k;
            names.push_back(e);
        }
        const long number = asteroid_line_number(k, entry);
        if (number > 0) numbers.push_back({static_cast<int32_t>(number), k});
    }
    std::fclose(in);
    std::sort(names.begin(), names.end(), [](const NameEntry& a, const NameEntry& b) {
        const int c = std::memcmp(a.key, b.key, kKeySize);
        return c != 0 ? c < 0 : a.line < b.line;
    });
    std::sort(numbers.begin(), numbers.end(), [](const NumberEntry& a, const NumberEntry& b) {
        return a.number != b.number ? a.number < b.number : a.line < b.line;
    });
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "astnames.idx", true);
    if (!out) return false;
    const int32_t counts[2] = {static_cast<int32_t>(names.size()), static_cast<int32_t>(numbers.size())};
    std::fwrite(kMagic, 1, 4, out);
    std::fwrite(trailer, 1, 16, out);
    std::fwrite(&names_size, 8, 1, out);
    std::fwrite(counts, 4, 2, out);
    std::fwrite(names.data(), sizeof(NameEntry), names.size(), out);
    std::fwrite(numbers.data(), sizeof(NumberEntry), numbers.size(), out);
    return finish_rewrite(rewrite) == 0;
}

// The index, open at its start, for the name file as it is now (built when missing or
// stale); null when there is none.
FILE* open_index(Header* h) {
    char trailer[16];
    int64_t size = 0;
    if (!names_identity(trailer, &size)) return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (FILE* f = open_path("astnames.idx", "rb")) {
            if (read_header(f, h) && std::memcmp(h->magic, kMagic, 4) == 0 && std::memcmp(h->trailer, trailer, 16) == 0 &&
                h->names_size == size && h->names >= 0 && h->numbers >= 0)
                return f;
            std::fclose(f);
        }
        if (attempt == 0 && !build_index(trailer, size)) return nullptr;
    }
    return nullptr;
}

// The first entry (of `count` at `offset`, `size` bytes each) not below the probe, by
// `less` (entry below probe); its position.
template <class Entry, class Less>
long lower_bound_in(FILE* f, long offset, long count, Less less, Entry* found) {
    long lo = 0, hi = count;
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        Entry e;
        if (std::fseek(f, offset + mid * static_cast<long>(sizeof e), SEEK_SET) != 0 || std::fread(&e, sizeof e, 1, f) != 1)
            return -1;
        if (less(e)) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= count) return -1;
    if (std::fseek(f, offset + lo * static_cast<long>(sizeof(Entry)), SEEK_SET) != 0 || std::fread(found, sizeof(Entry), 1, f) != 1)
        return -1;
    return lo;
}

} // namespace

long find_in_asteroid_name_index(const char* name, long number) {
    Header h{};
    FILE* f = open_index(&h);
    if (!f) return -2;
    long result = -1;
    if (number > 0) {
        NumberEntry e{};
        const long offset = kHeaderSize + static_cast<long>(h.names) * static_cast<long>(sizeof(NameEntry));
        if (lower_bound_in(f, offset, h.numbers, [&](const NumberEntry& x) { return x.number < number; }, &e) >= 0 &&
            e.number == number)
            result = e.line;
    } else {
        const std::string key = key_of(name, std::strlen(name));
        char probe[kKeySize] = {};
        std::memcpy(probe, key.data(), key.size());
        NameEntry e{};
        if (!key.empty() &&
            lower_bound_in(f, kHeaderSize, h.names, [&](const NameEntry& x) { return std::memcmp(x.key, probe, kKeySize) < 0; }, &e) >= 0 &&
            std::memcmp(e.key, probe, kKeySize) == 0)
            result = e.line;
    }
    std::fclose(f);
    return result;
}
