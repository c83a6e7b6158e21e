// Filtering of data text for the help and remarks mark-up (see markup_data.h).
#include "engine/core/markup_data.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_control(unsigned char c) {
    return c < 32 || c == 127;
}

// Appends the filtered form of text[0..length) (stopping at a zero byte) through put, which
// answers false when the character does not fit.
template <typename Put>
void filter_into(const char* text, size_t length, Put put) {
    bool at_start = true; // no character but blanks written yet
    for (size_t i = 0; i < length && text[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (is_control(c)) continue;
        if (at_start && (c == '!' || c == '@')) {
            if (!put(kMarkupShield, static_cast<char>(c))) return;
            at_start = false;
            continue;
        }
        if (c != ' ') at_start = false;
        if (!put(c == '^' ? kMarkupLiteralCaret : static_cast<char>(c), 0)) return;
    }
}

} // namespace

size_t filter_markup_data(char* out, size_t size, const char* text) {
    if (!out || size == 0) return 0;
    size_t n = 0;
    if (text) {
        filter_into(text, std::strlen(text), [&](char a, char b) {
            const size_t need = b ? 2 : 1;
            if (n + need > size - 1) return false;
            out[n++] = a;
            if (b) out[n++] = b;
            return true;
        });
    }
    out[n] = 0;
    return n;
}

std::string markup_data(const char* text, size_t length) {
    std::string out;
    if (!text) return out;
    filter_into(text, length, [&](char a, char b) {
        out += a;
        if (b) out += b;
        return true;
    });
    return out;
}

std::string markup_data(const char* text) {
    return text ? markup_data(text, std::strlen(text)) : std::string();
}

std::string markup_target_data(const char* text) {
    std::string out = markup_data(text);
    out.erase(std::remove(out.begin(), out.end(), ';'), out.end());
    return out;
}

char* show_markup_literals(char* text) {
    if (!text) return text;
    char* w = text;
    for (const char* r = text; *r; ++r) {
        if (*r == kMarkupShield) continue;
        *w++ = *r == kMarkupLiteralCaret ? '^' : *r;
    }
    *w = 0;
    return text;
}
