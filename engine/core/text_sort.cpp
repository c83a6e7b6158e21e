// Shell sort of text lines and the in-place sort of a block of lines of a text file.
#include "engine/core/text_sort.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/name_lists.h"
#include "engine/core/text_lines.h"
#include "engine/core/kept_state.h"

int sort_flags = 0;
const KeptState kept_state("sort flags", KeptState::Memory, [] { sort_flags = 0; });

namespace {

int lower_ascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

int compare_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = lower_ascii(static_cast<unsigned char>(*a));
        int y = lower_ascii(static_cast<unsigned char>(*b));
        if (x != y || !x) return x - y;
    }
}

int compare_column(const char* a, const char* b, int k) {
    size_t la = strlen(a), lb = strlen(b);
    bool short_a = la < size_t(k), short_b = lb < size_t(k);
    if (short_a || short_b) return short_a == short_b ? 0 : (short_a ? -1 : 1);
    if (sort_flags & kSortNumeric) {
        double x = atof(a + k), y = atof(b + k);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return compare_nocase(a + k, b + k);
}

int compare_by_key(const char* a, const char* b, int key) {
    if (key == -1) return compare_names(a, b);
    if (key == -2) return compare_designations(a, b);
    return compare_column(a, b, key < 0 ? 0 : key);
}

size_t text_length(const std::string& line) {
    size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        --n;
    return n;
}

} // namespace

void shell_sort_lines(int n, char** lines, int key) {
    if (n <= 1) return;
    bool reverse = sort_flags & kSortReverse;
    int h = 1;
    while (h < n)
        h = 3 * h + 1;
    for (h /= 3; h > 0; h /= 3) {
        for (int start = 0; start < h; ++start) {
            for (int j = start + h; j < n; j += h) {
                for (int k = j; k - h >= start; k -= h) {
                    int c = compare_by_key(lines[k - h], lines[k], key);
                    if (!(reverse ? c < 0 : c > 0)) break;
                    char* t = lines[k - h];
                    lines[k - h] = lines[k];
                    lines[k] = t;
                }
            }
        }
    }
}

int sort_text_file(FILE* stream, int count, int header_lines, int key) {
    if (!stream) return -1;
    std::string line;
    for (int i = 0; i < header_lines; ++i)
        if (!read_line_with_end(line, stream)) return 0;
    long start = ftell(stream);
    if (start < 0) return -1;

    // First pass: measure the lines to sort.
    std::vector<size_t> text_lengths;
    std::vector<std::string> ends;
    size_t total = 0;
    while (count < 0 || int(text_lengths.size()) < count) {
        if (!read_line_with_end(line, stream)) break;
        if (count < 0 && static_cast<unsigned char>(line[0]) <= 13) break;
        size_t t = text_length(line);
        text_lengths.push_back(t);
        ends.push_back(line.substr(t));
        total += t + 1;
    }
    int n = int(text_lengths.size());
    if (n <= 1) return 0;

    // Second pass: the texts into one block with the pointer array in front.
    size_t bytes = sizeof(char*) * size_t(n) + total;
    auto** block = static_cast<char**>(TRACKED_ALLOC(bytes));
    if (!block) return -1;
    char* text = reinterpret_cast<char*>(block + n);
    if (fseek(stream, start, SEEK_SET) != 0) {
        TRACKED_FREE(block);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        if (!read_line_with_end(line, stream)) {
            TRACKED_FREE(block);
            return -1;
        }
        memcpy(text, line.data(), text_lengths[size_t(i)]);
        text[text_lengths[size_t(i)]] = 0;
        block[i] = text;
        text += text_lengths[size_t(i)] + 1;
    }
    shell_sort_lines(n, block, key);

    // Each position keeps its own line end, so the block keeps its length exactly.
    fseek(stream, start, SEEK_SET);
    for (int i = 0; i < n; ++i) {
        fputs(block[i], stream);
        fwrite(ends[size_t(i)].data(), 1, ends[size_t(i)].size(), stream);
    }
    fflush(stream);
    TRACKED_FREE(block);
    return 0;
}
