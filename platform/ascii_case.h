// Case folding of names in ASCII, for every comparison of names, keys and words in the
// program: 'A'..'Z' and 'a'..'z' only, whatever the locale. The C library's tolower, toupper,
// strcasecmp and strncasecmp follow LC_CTYPE, and under tr_TR.UTF-8 'I' and 'i' are no pair
// (SIRIUS would not find Sirius); bytes of 128 and above (Latin-1 letters, the program's
// glyph codes) are never changed here.
#pragma once

#include <cstddef>
#include <string_view>

// The letter in the other case; every other value (EOF too) comes back unchanged.
constexpr int ascii_tolower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
constexpr int ascii_toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
constexpr char ascii_tolower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_toupper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// strncasecmp in ASCII: at most n bytes, up to the first NUL; < 0, 0 or > 0 as the folded
// bytes (unsigned) compare.
constexpr int ascii_strncasecmp(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const int x = ascii_tolower(static_cast<int>(static_cast<unsigned char>(a[i])));
        const int y = ascii_tolower(static_cast<int>(static_cast<unsigned char>(b[i])));
        if (x != y) return x - y;
        if (x == 0) return 0;
    }
    return 0;
}
// strcasecmp in ASCII.
constexpr int ascii_strcasecmp(const char* a, const char* b) {
    return ascii_strncasecmp(a, b, static_cast<std::size_t>(-1));
}

// Equal texts, case folded in ASCII (NULs compared like any byte).
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_tolower(a[i]) != ascii_tolower(b[i])) return false;
    return true;
}
// `text` begins with `prefix`, case folded in ASCII.
constexpr bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}
