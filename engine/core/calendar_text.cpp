// The calendar text reader (see calendar_text.h).
#include "engine/core/calendar_text.h"

#include <cstdio>
#include <cstring>

int calendar_text(const char* text, long length, char letter, int group, int entry,
                  std::string& out) {
    out.clear();
    if (!text || length <= 0) return -1;
    const char* p = text;
    const char* end = text + length;
    // One line up to CR, LF or the end of the text; the line end (LF, CR or CRLF) is passed.
    auto next_line = [&](std::string* line) {
        if (p >= end) return false;
        const char* e = p;
        while (e < end && *e != '\n' && *e != '\r' && *e != '\0')
            ++e;
        if (line) line->assign(p, size_t(e - p));
        if (e < end && *e == '\r') ++e;
        if (e < end && *e == '\n') ++e;
        if (e < end && *e == '\0') e = end;
        p = e;
        return true;
    };
    std::string line;
    while (next_line(&line)) {
        int number = 0, count = 0;
        char letters[64] = {0};
        if (std::sscanf(line.c_str(), "%d %d %63s", &number, &count, letters) != 3 || count < 0)
            continue;
        const size_t languages = std::strlen(letters);
        if (number != group) {
            for (size_t i = 0; i < languages * size_t(count + 1); ++i)
                if (!next_line(nullptr)) return -1;
            continue;
        }
        if (entry < 0 || entry >= count) return -1;
        const char* at = letter ? std::strchr(letters, letter) : nullptr;
        const size_t section = at ? size_t(at - letters) : 0;
        const size_t skip = section * size_t(count + 1) + 1 + size_t(entry);
        for (size_t i = 0; i < skip; ++i)
            if (!next_line(nullptr)) return -1;
        if (!next_line(&line)) return -1;
        out = line;
        return 0;
    }
    return -1;
}
