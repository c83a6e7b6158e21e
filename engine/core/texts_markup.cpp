// Editing of language texts: replace-all, removal of link and accelerator marks, and the
// choice between the two alternatives a text may carry.
#include "engine/core/texts_markup.h"

#include <cstring>

namespace {

void erase(char* text, size_t at, size_t count) {
    size_t len = strlen(text);
    if (at >= len) return;
    if (at + count > len) count = len - at;
    memmove(text + at, text + at + count, len - at - count + 1);
}

// Removes every marker of the chosen alternative; returns whether there was one.
bool drop_markers(char* text, const char* marker) {
    bool found = false;
    size_t mlen = strlen(marker);
    while (char* at = strstr(text, marker)) {
        erase(text, size_t(at - text), mlen);
        found = true;
    }
    return found;
}

// Removes the other alternative: from each marker to the next one (or to the end when the
// closing marker is missing), markers included.
bool drop_alternative(char* text, const char* marker) {
    bool found = false;
    size_t mlen = strlen(marker);
    while (char* at = strstr(text, marker)) {
        char* close = strstr(at + mlen, marker);
        size_t count = close ? size_t(close - at) + mlen : strlen(at);
        erase(text, size_t(at - text), count);
        found = true;
    }
    return found;
}

} // namespace

bool replace_all(char* text, size_t size, const char* old_text, const char* new_text) {
    if (!text || !old_text || !*old_text || !new_text) return false;
    size_t len = strlen(text);
    size_t olen = strlen(old_text), nlen = strlen(new_text);
    bool replaced = false;
    size_t pos = 0;
    while (char* at = strstr(text + pos, old_text)) {
        if (len - olen + nlen + 1 > size) break;
        size_t index = size_t(at - text);
        memmove(at + nlen, at + olen, len - index - olen + 1);
        memcpy(at, new_text, nlen);
        len = len - olen + nlen;
        pos = index + nlen;
        replaced = true;
    }
    return replaced;
}

void strip_markup(char* out, const char* text) {
    char* w = out;
    for (const char* r = text; *r; ++r)
        if (*r != '^' && *r != '&') *w++ = *r;
    *w = 0;
}

bool pick_text_alternative(char* text, int choice) {
    if (!text) return false;
    choice = choice ? 1 : 0;
    // Marked-out alternatives first, so that each alternative may carry its own accelerator.
    bool had = drop_markers(text, choice ? "<2>" : "<1>");
    had = drop_alternative(text, choice ? "<1>" : "<2>") || had;

    char* first = strchr(text, '&');
    char* second = first ? strchr(first + 1, '&') : nullptr;
    if (second && !strchr(second + 1, '&')) {
        had = true;
        char* mark = choice ? second : first;
        size_t at = size_t(mark - text);
        if (choice == 1 && mark[1] == 0 && at > 0 && text[at - 1] == ' ') {
            erase(text, at - 1, 2);
        } else {
            erase(text, at, 1);
        }
    }
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == ' ')
        text[--len] = 0;
    return had;
}
