// "maximum.dat": the shell's window state between runs (see window_state.h for the layout).
#include "app/window_state.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/data_files.h"
#include "platform/paths.h"

WindowState window_state;

namespace {

constexpr size_t kFontRawBytes = 40; // italic .. face name of the logical-font record
static_assert(sizeof(GdiFontDesc) == 20 + kFontRawBytes && offsetof(GdiFontDesc, italic) == 20,
              "font record layout");

// A cursor over the file image; every take answers how many bytes it could give.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    size_t take(void* out, size_t n) {
        size_t have = pos < size ? size - pos : 0;
        size_t got = n < have ? n : have;
        if (got) std::memcpy(out, data + pos, got);
        pos += n; // a short field ends the file: later fields read nothing
        return got;
    }
};

int32_t le32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}
int16_t le16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
void put32(uint8_t*& p, int32_t v) {
    for (int i = 0; i < 4; ++i)
        *p++ = uint8_t(uint32_t(v) >> (8 * i));
}
void put16(uint8_t*& p, int32_t v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(uint32_t(v) >> 8);
}

// A font: five int16 holding the low 16 bits of height, width, escapement, orientation and
// weight (sign-extended back on reading), then the 40 bytes after them as they lie in memory.
void read_font(Reader& r, GdiFontDesc* font) {
    uint8_t head[10];
    if (r.take(head, sizeof head) == sizeof head) {
        font->height = le16(head);
        font->width = le16(head + 2);
        font->escapement = le16(head + 4);
        font->orientation = le16(head + 6);
        font->weight = le16(head + 8);
    }
    r.take(reinterpret_cast<uint8_t*>(font) + 20, kFontRawBytes);
    font->face_name[sizeof font->face_name - 1] = 0; // a face name from the file always ends
}
void write_font(uint8_t*& p, const GdiFontDesc& font) {
    put16(p, font.height);
    put16(p, font.width);
    put16(p, font.escapement);
    put16(p, font.orientation);
    put16(p, font.weight);
    std::memcpy(p, reinterpret_cast<const uint8_t*>(&font) + 20, kFontRawBytes);
    p += kFontRawBytes;
}

} // namespace

MainWindowPlacement read_window_state(const uint8_t* data, size_t size, WindowState* s) {
    MainWindowPlacement placement;
    placement.file_read = true;
    Reader r{data, size};
    uint8_t b = 0;
    if (r.take(&b, 1)) placement.maximised = b == '1';
    if (r.take(&b, 1)) s->draw_to_screen = b == '1';
    if (r.take(&b, 1) && (b == '2' || b == 'g')) s->menu_file_name[7] = char(b);
    read_font(r, &s->chart_font);
    read_font(r, &s->printer_font);
    uint8_t rect[16];
    if (r.take(rect, 16) == 16) { // stored left, right, bottom, top
        s->help_rect.left = le32(rect);
        s->help_rect.right = le32(rect + 4);
        s->help_rect.bottom = le32(rect + 8);
        s->help_rect.top = le32(rect + 12);
    }
    uint8_t positions[40];
    size_t got = r.take(positions, 40);
    for (size_t i = 0; i < 20 && 2 * i + 2 <= got; ++i) {
        int16_t v = le16(positions + 2 * i);
        if (i < 10)
            s->dialog_x[i] = v;
        else
            s->dialog_y[i - 10] = v;
    }
    if (r.take(&b, 1)) s->toolbar_mode = b;
    if (r.take(&b, 1)) s->menu_title_length = b;
    if (r.take(&b, 1)) s->text_alternative = int8_t(b);
    if (r.take(rect, 16) == 16) { // left, top, right, bottom
        placement.rect = {le32(rect), le32(rect + 4), le32(rect + 8), le32(rect + 12)};
        placement.rect_present = placement.rect.left || placement.rect.top ||
                                 placement.rect.right || placement.rect.bottom;
    }
    if (r.take(&b, 1)) s->hover_text_mode = b;
    return placement;
}

void write_window_state(const WindowState& s, bool maximised, const ScreenRect& rect,
                        uint8_t out[kWindowStateFileSize]) {
    uint8_t* p = out;
    *p++ = maximised ? '1' : '0';
    *p++ = s.draw_to_screen ? '1' : '0';
    *p++ = uint8_t(s.menu_file_name[7]);
    write_font(p, s.chart_font);
    write_font(p, s.printer_font);
    put32(p, s.help_rect.left);
    put32(p, s.help_rect.right);
    put32(p, s.help_rect.bottom);
    put32(p, s.help_rect.top);
    for (int16_t x : s.dialog_x)
        put16(p, x);
    for (int16_t y : s.dialog_y)
        put16(p, y);
    *p++ = s.toolbar_mode;
    *p++ = s.menu_title_length;
    *p++ = uint8_t(s.text_alternative);
    put32(p, rect.left);
    put32(p, rect.top);
    put32(p, rect.right);
    put32(p, rect.bottom);
    *p++ = s.hover_text_mode;
}

MainWindowPlacement load_window_state_file(WindowState* state) {
    FILE* f = open_path("maximum.dat", "rb");
    if (!f) return {};
    uint8_t data[kWindowStateFileSize];
    size_t n = std::fread(data, 1, sizeof data, f);
    std::fclose(f);
    return read_window_state(data, n, state);
}

bool save_window_state_file(const WindowState& state, bool maximised, const ScreenRect& rect) {
    uint8_t data[kWindowStateFileSize];
    write_window_state(state, maximised, rect, data);
    FileRewrite rewrite;
    FILE* f = begin_rewrite(rewrite, "maximum.dat", true);
    if (!f) return false;
    if (std::fwrite(data, 1, sizeof data, f) != sizeof data) {
        abandon_rewrite(rewrite);
        return false;
    }
    return finish_rewrite(rewrite) == 0;
}
