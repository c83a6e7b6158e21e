// Whole-line reading with a length cut (see text_lines.h).
#include "engine/core/text_lines.h"

namespace {

bool cut_by_tail(unsigned char c, LineTail tail) {
    switch (tail) {
    case LineTail::Blanks: return c <= 32;
    case LineTail::Returns: return c == '\r';
    case LineTail::Spaces: return c == '\r' || c == ' ';
    case LineTail::None: break;
    }
    return false;
}

// Reads one line, keeping at most limit characters through keep(c); true when the stream
// gave anything (a line feed counts).
template <typename Keep>
bool read_one_line(FILE* stream, size_t limit, Keep keep) {
    size_t n = 0;
    int c = 0;
    bool any = false;
    // One lock of the stream for the whole line, not one for each character.
    ::flockfile(stream);
    while ((c = ::getc_unlocked(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < limit) {
            keep(static_cast<char>(c));
            ++n;
        }
    }
    ::funlockfile(stream);
    return any;
}

} // namespace

bool read_cut_line(char* buffer, int size, FILE* stream, LineTail tail) {
    if (!buffer || size <= 0) return false;
    buffer[0] = 0;
    if (!stream) return false;
    int n = 0;
    const bool any = read_one_line(stream, static_cast<size_t>(size - 1), [&](char c) { buffer[n++] = c; });
    while (n > 0 && cut_by_tail(static_cast<unsigned char>(buffer[n - 1]), tail))
        --n;
    buffer[n] = 0;
    return any;
}

bool read_cut_line(std::string& line, size_t limit, FILE* stream, LineTail tail) {
    line.clear();
    if (!stream) return false;
    const bool any = read_one_line(stream, limit, [&](char c) { line.push_back(c); });
    while (!line.empty() && cut_by_tail(static_cast<unsigned char>(line.back()), tail))
        line.pop_back();
    return any;
}

bool read_line_with_end(std::string& line, FILE* stream) {
    line.clear();
    if (!stream) return false;
    ::flockfile(stream);
    int c = 0;
    while ((c = ::getc_unlocked(stream)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    ::funlockfile(stream);
    return !line.empty();
}
