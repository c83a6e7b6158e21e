// Latin-1, UTF-8 and code-point texts of the bridge.
#include "scopebridge/bridge_text.h"

#include <new>

#include "scopebridge/bridge_errors.h"

// Converts texts between Latin-1, UTF-8 and wide code points, building each result in a new
// string. UTF-8 bound for the host goes through the wide form and is then narrowed, so both kinds
// of replacement can apply on the way. The catch blocks return nothing themselves and so depend on
// report_driver_error not returning.
std::wstring ansi_to_wide(std::string_view ansi) {
    try {
        std::wstring out;
        out.reserve(ansi.size());
        for (unsigned char c : ansi)
            out += static_cast<wchar_t>(c);
        return out;
    } catch (const std::bad_alloc&) {
        report_driver_error("Out of memory in unicode conversion.", nullptr, true);
    }
}

std::string wide_to_ansi(std::wstring_view wide) {
    try {
        std::string out;
        out.reserve(wide.size());
        // The lower bound matters where wchar_t is signed: a negative value becomes '?' instead of
        // being cut down to a byte.
        for (wchar_t c : wide)
            out += (c >= 0 && c <= 0xFF) ? static_cast<char>(static_cast<unsigned char>(c)) : '?';
        return out;
    } catch (const std::bad_alloc&) {
        report_driver_error("Out of memory.", nullptr, true);
    }
}

std::string ansi_to_bstr(std::string_view ansi) {
    try {
        std::string out;
        // Two bytes per letter is the most Latin-1 can need in UTF-8.
        out.reserve(ansi.size() * 2);
        for (unsigned char c : ansi) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                // 0xE9 becomes 0xC3 0xA9: the top two bits go into the lead byte, the low six into
                // the second.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        report_driver_error("Out of memory in BSTR conversion.", nullptr, true);
    }
}

std::wstring bstr_to_wide(std::string_view utf8) {
    try {
        std::wstring out;
        out.reserve(utf8.size());
        size_t i = 0;
        while (i < utf8.size()) {
            unsigned char c = static_cast<unsigned char>(utf8[i]);
            int extra = c < 0x80           ? 0
                        : (c >> 5) == 0x6  ? 1
                        : (c >> 4) == 0xE  ? 2
                        : (c >> 3) == 0x1E ? 3
                                           : -1;
            // A stray continuation byte, an invalid lead byte or a sequence cut off by the end
            // costs one byte and gives one U+FFFD.
            if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
                out += L'\xFFFD';
                ++i;
                continue;
            }
            // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
            // further bytes.
            char32_t code = extra == 0 ? c : (c & (0x3F >> extra));
            bool good = true;
            for (int k = 1; k <= extra; ++k) {
                unsigned char d = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
                if ((d & 0xC0) != 0x80) {
                    good = false;
                    break;
                }
                code = (code << 6) | (d & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are malformed too.
            static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
            if (!good || code < least[extra] || code > 0x10FFFF ||
                (code >= 0xD800 && code <= 0xDFFF)) {
                out += L'\xFFFD';
                // Only the lead byte is skipped, so readable text after it survives: E9 41 42
                // gives U+FFFD, then A and B.
                ++i;
                continue;
            }
            out += static_cast<wchar_t>(code);
            i += static_cast<size_t>(extra) + 1;
        }
        return out;
    } catch (const std::bad_alloc&) {
        report_driver_error("Out of memory in unicode conversion.", nullptr, true);
    }
}

std::string bstr_to_ansi(std::string_view utf8) {
    return wide_to_ansi(bstr_to_wide(utf8));
}
