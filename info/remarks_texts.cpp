// Checked numbered texts (see remarks_texts.h).
#include "info/remarks_texts.h"

#include "engine/core/texts.h"

const char* format_text(int n, const char* directives) {
    const char* text = get_text_string(n);
    if (text && text_format_matches(text, directives)) return text;
    return directives;
}

const char* plain_text(int n) {
    const char* text = get_text_string(n);
    return text && text_format_matches(text, "") ? text : "";
}

std::string replace_all_of(std::string text, const std::string& from, const std::string& to) {
    // An empty string is found at every position, so the loop below would never end.
    if (from.empty()) return text;
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again: "a" to "aa" ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
