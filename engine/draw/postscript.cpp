// PostScript helpers shared by the drawing primitives: safe string bodies for texts that come
// from catalogues, downloads and user input.
#include <cstdio>
#include <cstring>

#include "engine/draw/draw_surface.h"

void ps_write_string_body(FILE* out, const char* text, int len) {
    if (!out || !text) return;
    if (len < 0) len = static_cast<int>(std::strlen(text));
    for (int i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '(' || c == ')' || c == '\\') {
            std::fputc('\\', out);
            std::fputc(c, out);
        } else if (c < 32 || c >= 127) {
            std::fprintf(out, "\\%03o", c);
        } else {
            std::fputc(c, out);
        }
    }
}
