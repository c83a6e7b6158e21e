// Whole-line reading with a length cut (see text_lines.h).
#include "engine/core/text_lines.h"

bool read_cut_line(char* buffer, int size, FILE* stream) {
    if (!buffer || size <= 0) return false;
    buffer[0] = 0;
    if (!stream) return false;
    int n = 0, c = 0;
    bool any = false;
    // One lock of the stream for the whole line, not one for each character.
    ::flockfile(stream);
    while ((c = ::getc_unlocked(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < size - 1) buffer[n++] = static_cast<char>(c);
    }
    ::funlockfile(stream);
    while (n > 0 && static_cast<unsigned char>(buffer[n - 1]) <= 32)
        --n;
    buffer[n] = 0;
    return any;
}
