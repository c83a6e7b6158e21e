// libFuzzer harness for the language-text checks: the input is split at its first zero byte
// into a language line and its English reference. Cleaning, the format check, the choice of
// alternatives and the mark-up edits must stay inside their buffers, and a text that passes
// the check against a reference without directives must print as a plain format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/texts.h"
#include "engine/core/texts_markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string line = input.substr(0, split);
    std::string reference = split == std::string::npos ? "" : input.substr(split + 1);

    std::vector<char> a(line.begin(), line.end()), b(reference.begin(), reference.end());
    a.push_back(0);
    b.push_back(0);
    clean_text_line(a.data());
    clean_text_line(b.data());
    if (text_format_matches(a.data(), "") && text_format_matches(b.data(), "")) {
        char out[256];
        // Consumes no arguments: safe to use as a format.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(out, sizeof out, a.data());
#pragma GCC diagnostic pop
    }
    text_format_matches(a.data(), b.data());

    std::vector<char> edit(a.size() + 64, 0);
    memcpy(edit.data(), a.data(), a.size());
    pick_text_alternative(edit.data(), int(size & 1));
    strip_markup(edit.data(), edit.data());
    replace_all(edit.data(), edit.size(), "%ld:", "%c%ld:");
    if (strlen(edit.data()) >= edit.size()) abort();
    return 0;
}
