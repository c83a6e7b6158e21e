// Text output on the drawing surface: one routine draws or measures a text at a pixel, with
// printable characters in the user's outline font, Greek letters (Bayer letters) in the
// symbol font, and the program's own signs (planets, degree and time marks, DOS accented
// letters) as bitmap-font glyphs, or as words of the PostScript page prologue. Also the bitmap
// font files, alignment, rotated text, palette text colours and the DOS-to-ISO character map.
// Pixel coordinates: x right, y downwards; a text's anchor is its top-left unless aligned.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/heap.h"
#include "platform/gdi.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"
#include "platform/ascii_case.h"

namespace {

// The outline-font descriptions of the screen [0] and printers [1], set by the shell.
GdiFontDesc g_font_desc[2] = {};
// Fonts made from them for the device in use; the rotated one only while a rotation runs.
GdiFontDesc g_real_font = {};
GdiFontDesc g_symbol_font = {};
GdiFontDesc g_rotated_font = {};
bool g_fonts_ready = false;
int g_last_text_colour = -1;
bool g_rotation_active = false;
int g_rotation_tenths = 0;

char g_language = 'e';
bool g_language_maps = false; // the high characters of texts need mapping

// Latin letters that stand for the Greek letters 224..247 (alpha .. omega) in the symbol font.
const char kGreekLatin[] = "abgdezhqiklmnxoprstufcyw";

// The degree sign as the texts write it, and the bitmap fonts' degree mark.
constexpr int kLatinDegree = 0xB0;
constexpr int kDegreeGlyph = 248;
// The program's plus-minus sign (its DOS code) and the sign's Latin-1 code in a real font.
constexpr int kProgramPlusMinus = 0xF1;
constexpr int kLatinPlusMinus = 0xB1;

// A Latin-1 character of a text, 166..255, that the real font draws as it is: not one of the
// program's own glyphs (superscript digits 214..223, the plus-minus sign, the degree and time
// marks 248..253, the dot 255) nor a DOS letter the character map turns into its Latin-1 code.
bool real_font_character(int code) {
    return code >= 166 && code != 168 && code != 173 && code != 225 && code != kProgramPlusMinus &&
           !(code >= 214 && code <= 223) && code < 248;
}

bool in_printer_mode(const DrawSurface* s) {
    return s->output_kind == 1;
}

// A configuration value into out; false when the key is unset or empty.
bool config_text(const char* key, char* out, int size) {
    const char* v = get_config(key);
    if (!v || !*v) return false;
    std::snprintf(out, static_cast<size_t>(size), "%s", v);
    return true;
}

void make_fonts(DrawSurface* s) {
    if (g_fonts_ready || !s->dc) return;
    const GdiFontDesc& base = g_font_desc[in_printer_mode(s) ? 1 : 0];
    g_real_font = base;
    if (in_printer_mode(s)) {
        // Printer heights are points. Until a printer font is chosen the screen font's height
        // stands for it (screen pixels at 96 per inch), or 10 points: a printer's own default
        // font is far too small in device pixels of several hundred per inch.
        const int screen = std::abs(g_font_desc[0].height);
        const double points =
            base.height != 0 ? base.height : (screen != 0 ? screen * 72.0 / 96.0 : 10.0);
        const int ppi = s->dc->pixels_per_inch_y();
        g_real_font.height = static_cast<int>(std::lround(points * ppi / 72.0));
    }
    g_symbol_font = g_real_font;
    g_symbol_font.char_set = GDI_SYMBOL_CHARSET;
    char face[32] = "Symbol";
    config_text("SYMBOL_FONT", face, sizeof face);
    std::snprintf(g_symbol_font.face_name, sizeof g_symbol_font.face_name, "%s", face);
    g_fonts_ready = true;
    // Drawing goes on with the device's font; the user learns why the text looks wrong.
    if (!s->dc->can_make_font(&g_real_font))
        show_message_box("Didn't create real font", "Porla", MB_ICON_ERROR);
    if (!s->dc->can_make_font(&g_symbol_font))
        show_message_box("Didn't create symbol font", "Porla", MB_ICON_ERROR);
    if (s->char_height == 0) {
        const GdiFontDesc* old = s->dc->select_font(&g_real_font);
        s->dc->text_metrics(&s->char_width, &s->char_height);
        s->dc->select_font(old);
    }
}

const GdiFontDesc* current_real_font() {
    return g_rotation_active ? &g_rotated_font : &g_real_font;
}

int show_number(int align) {
    switch (align) {
    case 16:
        return 1;
    case 0:
        return 2;
    case 33:
        return 3;
    case 1:
        return 4;
    case 34:
        return 5;
    case 18:
        return 6;
    case 2:
        return 7;
    default:
        return 0;
    }
}

// Glyph index offsets of the language letters, for texts in the small bitmap font.
int glyph_offset(int code) {
    switch (g_language) {
    case 'c':
        if (code == 184) return 161;
        if (code == 168) return 176;
        return code < 192 ? 0 : 88;
    case 'j':
    case 'u': {
        switch (code) {
        case 138:
            return 208;
        case 140:
        case 141:
        case 142:
            return 207;
        case 154:
            return 197;
        case 156:
        case 157:
        case 158:
        case 159:
            return 196;
        case 163:
            return 193;
        case 170:
            return 187;
        case 171:
            return 83;
        case 175:
            return 183;
        case 186:
            return 173;
        case 188:
            return 172;
        default:
            break;
        }
        if (g_language == 'j' && code == 241) return 13;
        if (code >= 190 && code <= 253) return 171;
        if (g_language == 'u' && code == 179) return 247;
        return 0;
    }
    default:
        return code >= 129 && code <= 150 ? 128 : 0;
    }
}

bool is_special(unsigned char c) {
    return c < 32 || c >= 127;
}

// Text extent with the font selected now; measures without drawing.
int run_width(DrawSurface* s, const char* text, int len) {
    int w = 0, h = 0;
    s->dc->text_extent(text, len, &w, &h);
    return w;
}

void estimate_metrics(DrawSurface* s) {
    // Without a device (a PostScript page), the prologue's 12-point font.
    if (s->char_width <= 0) s->char_width = 7;
    if (s->char_height <= 0) s->char_height = 12;
}

} // namespace

void set_outline_font(int printer, const GdiFontDesc* desc) {
    g_font_desc[printer ? 1 : 0] = desc ? *desc : GdiFontDesc{};
    g_fonts_ready = false;
}

void set_text_language(char letter) {
    g_language = static_cast<char>(ascii_tolower(static_cast<unsigned char>(letter)));
    g_language_maps = std::strchr("acjklmuq", g_language) == nullptr;
}

int map_special_char(int code) {
    static const short pairs[][2] = {
        {128, 199}, {129, 252}, {130, 233}, {131, 226}, {132, 228}, {133, 224}, {134, 229},
        {135, 231}, {136, 234}, {137, 235}, {138, 232}, {139, 239}, {140, 238}, {141, 236},
        {142, 196}, {143, 197}, {144, 201}, {147, 244}, {148, 246}, {149, 242}, {150, 251},
        {151, 249}, {152, 255}, {153, 214}, {154, 220}, {160, 225}, {161, 237}, {162, 243},
        {163, 250}, {164, 241}, {165, 209}, {168, 191}, {173, 161}, {225, 223}};
    for (const auto& p : pairs)
        if (p[0] == code) return p[1];
    return code;
}

void map_language_chars(char* text) {
    if (!g_language_maps || !text) return;
    for (; *text; ++text) {
        int c = static_cast<unsigned char>(*text);
        if ((c >= 128 && c < 166) || c == 225) *text = static_cast<char>(map_special_char(c));
    }
}

uint8_t* load_bitmap_font(const char* name) {
    if (!name || !*name) return nullptr;
    bool big = std::strlen(name) >= 3 && (name[2] == 'g' || name[2] == 'G');
    size_t size = big ? BIGFONT_BYTES : BITFONT_BYTES;
    // The local copy first; a data tree that the data roots do not name yet (tests, a first
    // start) is looked at last.
    std::string rel = std::string("text\\") + name;
    FILE* f = open_local_copy(rel.c_str(), "rb");
    if (!f) {
        std::filesystem::path p = installed_data_folder() / "text" / name;
        f = open_regular_file(p, "rb");
    }
    if (!f) {
        report_missing_file(rel.c_str());
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(TRACKED_CALLOC(size));
    size_t got = data ? std::fread(data, 1, size, f) : 0;
    std::fclose(f);
    if (!data) return nullptr;
    if (got != size) {
        show_message_box("Can't read " + rel, "Porla", MB_ICON_ERROR);
        TRACKED_FREE(data);
        return nullptr;
    }
    if (!big) std::memset(data + 3233, 255, 14); // glyph 202 becomes a solid bar
    return data;
}

void free_bitmap_font(uint8_t* font) {
    if (font) TRACKED_FREE(font);
}

void set_text_background(DrawSurface* s, int flags) {
    s->text_flags = flags;
    if (s->dc && !s->ps_file) s->dc->set_background_transparent((flags & 2) || s->text_transparent);
}

void blit_glyph(DrawSurface* s, int code, int x, int y) {
    if (!s->dc || !s->bitmap_font) return;
    int index = code & 0xFF;
    // The texts write the degree sign as in Latin-1 (and code pages 1250 and 1251); the font
    // keeps it among its own marks, in no language's letters.
    if (index == kLatinDegree) index = kDegreeGlyph;
    else if (s->text_mode && s->font_class == 0) index += glyph_offset(index);
    if (x < 0 || x + s->glyph_width > s->width || y < 0 || y > s->height) return;
    int rop = (s->text_flags & 1) ? GDI_ROP_XOR : GDI_ROP_COPY;
    if (index == 255) {
        s->dc->set_pixel(x, y, g_last_text_colour < 0 ? 0 : g_last_text_colour);
        return;
    }
    bool small = s->glyph_width <= 8;
    uint8_t cell[64 * 4]; // up to 32 x 64 pixels, 4 bytes a row
    int w, h, stride;
    if (small) {
        if (index >= BITFONT_GLYPHS) return;
        const uint8_t* g = s->bitmap_font + index * 16;
        w = 8, h = 16, stride = 1;
        for (int r = 0; r < 16; ++r)
            cell[r] = static_cast<uint8_t>(~g[r]);
    } else {
        if (index >= 256) return;
        const uint8_t* g = s->bitmap_font + index * 64;
        bool doubled = s->font_class == 3;
        w = doubled ? 32 : 16, h = doubled ? 64 : 32, stride = doubled ? 4 : 2;
        for (int r = 0; r < 32; ++r) {
            // Stored right half first.
            unsigned bits = (static_cast<unsigned>(g[2 * r + 1]) << 8) | g[2 * r];
            if (!doubled) {
                cell[2 * r] = static_cast<uint8_t>(~(bits >> 8));
                cell[2 * r + 1] = static_cast<uint8_t>(~bits);
                continue;
            }
            unsigned wide = 0;
            for (int b = 0; b < 16; ++b)
                if (bits & (1u << b)) wide |= 3u << (2 * b);
            for (int rr = 0; rr < 2; ++rr) {
                uint8_t* row = cell + (2 * r + rr) * 4;
                row[0] = static_cast<uint8_t>(~(wide >> 24));
                row[1] = static_cast<uint8_t>(~(wide >> 16));
                row[2] = static_cast<uint8_t>(~(wide >> 8));
                row[3] = static_cast<uint8_t>(~wide);
            }
        }
    }
    s->dc->blit_mono(x, y, w, h, cell, stride, rop);
}

void draw_text(DrawSurface* s, const char* text, int x, int y, int colour) {
    if (colour == -1) {
        g_fonts_ready = false;
        g_last_text_colour = -1;
        return;
    }
    if (colour == -2) {
        if (s->dc) {
            g_fonts_ready = false;
            s->char_height = 0;
            make_fonts(s);
            const GdiFontDesc* old = s->dc->select_font(&g_real_font);
            s->dc->text_metrics(&s->char_width, &s->char_height);
            s->dc->select_font(old);
        } else {
            estimate_metrics(s);
        }
        return;
    }
    if (!text) return;
    if (s->ps_file && !s->measuring) {
        ps_text(s, text, x, y, colour);
        return;
    }
    int len = static_cast<int>(std::strlen(text));
    if (!s->dc) {
        if (!s->measuring) return;
        estimate_metrics(s);
        int w = len * s->char_width;
        int sx = x - (w * (s->align & 3)) / 2, sy = y - s->char_height * ((s->align >> 4) & 3) / 2;
        s->text_box[0] = static_cast<int16_t>(sx);
        s->text_box[1] = static_cast<int16_t>(sy);
        s->text_box[2] = static_cast<int16_t>(w);
        s->text_box[3] = static_cast<int16_t>(sy + s->char_height);
        return;
    }
    DeviceContext* dc = s->dc;
    make_fonts(s);
    if (s->char_height == 0) {
        // Metrics not measured yet for this surface: the real font's, as colour -2 gives them.
        const GdiFontDesc* old = dc->select_font(&g_real_font);
        dc->text_metrics(&s->char_width, &s->char_height);
        dc->select_font(old);
        if (s->char_height == 0) estimate_metrics(s);
    }
    if (!s->measuring) {
        int c = colour;
        c = shown_colour(s, c);
        if (s->colour_count == 2 && c < 0) c = 0; // the pen commands write black text there too
        c &= 0xFFFFFF;
        if (c != g_last_text_colour) {
            dc->set_text_colour(c);
            g_last_text_colour = c;
            if (s->text_transparent) dc->set_background_transparent(true);
        }
    }
    // Alignment: the start moves left and up by the aligned share of the text's size.
    int hcode = s->align & 3, vcode = (s->align >> 4) & 3;
    double ox = -(static_cast<double>(len) * s->char_width * hcode) / 2;
    double oy = -(static_cast<double>(s->char_height) * vcode) / 2;
    if (g_rotation_active && (hcode || vcode)) {
        // Escapement counts counter-clockwise on a screen whose rows grow downwards.
        double a = g_rotation_tenths * kPi / 1800;
        double rx = ox * std::cos(a) + oy * std::sin(a);
        double ry = -ox * std::sin(a) + oy * std::cos(a);
        ox = rx;
        oy = ry;
    }
    x += static_cast<int>(ox);
    y += static_cast<int>(oy);
    if (s->measuring) {
        s->text_box[0] = static_cast<int16_t>(x);
        s->text_box[1] = static_cast<int16_t>(y);
    }
    bool moving_pass = (s->pass_bits & 1) != 0;
    bool xor_text = (s->text_flags & 1) != 0;
    bool has_fonts = s->output_kind != 2;
    const GdiFontDesc* old_font = nullptr;
    bool font_swapped = false;
    auto select = [&](const GdiFontDesc* f) {
        const GdiFontDesc* prev = dc->select_font(f);
        if (!font_swapped) {
            old_font = prev;
            font_swapped = true;
        }
    };
    int start_x = x;
    bool mixed = s->text_mode == 0 || moving_pass || g_language_maps || xor_text;
    if (!mixed) {
        if (has_fonts && !g_rotation_active) select(&g_real_font);
        if (!s->measuring) dc->text_out(x, y, text, len);
        x += run_width(s, text, len);
    } else {
        int i = 0;
        while (i < len) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (is_special(c) || moving_pass || xor_text) {
                // Special characters one by one (the whole rest of the text in the
                // moving-object pass or with exclusive-or text).
                bool rest = moving_pass || xor_text;
                int end = i;
                while (end < len && (rest || is_special(static_cast<unsigned char>(text[end]))))
                    ++end;
                for (; i < end; ++i) {
                    unsigned char ch = static_cast<unsigned char>(text[i]);
                    if (ch >= 224 && ch <= 247 && s->text_mode == 0) {
                        char latin = kGreekLatin[ch - 224];
                        if (has_fonts) select(&g_symbol_font);
                        if (!s->measuring) dc->text_out(x, y, &latin, 1);
                        x += run_width(s, &latin, 1);
                        continue;
                    }
                    int mapped = ch;
                    // Texts in a Latin-1 language: the letters and signs are drawn in the real
                    // font with the text around them, the DOS letters through the character
                    // map, and the program's plus-minus sign as the font's own.
                    const bool latin_text = s->text_mode && !moving_pass && g_language_maps && !xor_text;
                    if (latin_text) mapped = ch == kProgramPlusMinus ? kLatinPlusMinus : map_special_char(ch);
                    // Every real font has the degree sign of the texts' code pages.
                    const bool real_degree = ch == kLatinDegree && s->text_mode && !moving_pass && !xor_text;
                    if (mapped != ch || real_degree || (latin_text && real_font_character(ch))) {
                        char m = static_cast<char>(mapped);
                        if (has_fonts && !g_rotation_active) select(&g_real_font);
                        if (!s->measuring) dc->text_out(x, y, &m, 1);
                        x += run_width(s, &m, 1);
                        continue;
                    }
                    if (!s->measuring) blit_glyph(s, ch, x, y);
                    x += s->glyph_width;
                }
            } else {
                int end = i;
                while (end < len && !is_special(static_cast<unsigned char>(text[end])))
                    ++end;
                if (has_fonts && (!g_rotation_active || font_swapped)) select(current_real_font());
                if (!s->measuring) {
                    int old_rop = xor_text ? dc->set_rop(GDI_ROP_XOR) : -1;
                    dc->text_out(x, y, text + i, end - i);
                    if (old_rop >= 0) dc->set_rop(old_rop);
                }
                x += run_width(s, text + i, end - i);
                i = end;
            }
        }
    }
    if (font_swapped) dc->select_font(old_font);
    if (s->measuring) {
        s->text_box[2] = static_cast<int16_t>(x - start_x);
        s->text_box[3] = static_cast<int16_t>(s->text_box[1] + s->char_height);
    }
}

void draw_text_palette(DrawSurface* s, const char* text, int x, int y, int n) {
    n = std::min({n, 15, s->colour_count - 1});
    draw_text(s, text, x, y, n >= 0 ? palette_colour(n) : n);
}

void draw_text_rotated(DrawSurface* s, const char* text, int x, int y, int colour, int tenths) {
    if (tenths == 0) {
        draw_text(s, text, x, y, colour);
        return;
    }
    if (s->ps_file && !s->measuring) {
        ps_text_rotated(s, text, x, y, colour, tenths);
        return;
    }
    if (!s->dc) {
        draw_text(s, text, x, y, colour);
        return;
    }
    make_fonts(s);
    int angle = ((tenths % 3600) + 3600) % 3600;
    g_rotated_font = g_real_font;
    if (!g_rotated_font.face_name[0]) s->dc->current_face(g_rotated_font.face_name);
    g_rotated_font.out_precision = 7;
    g_rotated_font.clip_precision = 0x20;
    g_rotated_font.escapement = angle;
    g_rotated_font.orientation = angle;
    if (!s->dc->can_make_font(&g_rotated_font))
        show_message_box("Didn't create rotated font", "Porla", MB_ICON_ERROR);
    const GdiFontDesc* old = s->dc->select_font(&g_rotated_font);
    g_rotation_active = true;
    g_rotation_tenths = angle;
    draw_text(s, text, x, y, colour);
    g_rotation_active = false;
    g_rotation_tenths = 0;
    s->dc->select_font(old);
}

void measure_text(DrawSurface* s, const char* text, int* w, int* h) {
    int was = s->measuring;
    s->measuring = 1;
    draw_text(s, text, 0, 0, 0); // any colour: -1 and -2 are commands, not colours
    s->measuring = was;
    if (w) *w = s->text_box[2] - s->text_box[0];
    if (h) *h = s->text_box[3] - s->text_box[1];
}

void ps_text(DrawSurface* s, const char* text, int x, int y, int colour) {
    FILE* out = s->ps_file;
    if (!out || !text || !*text) return;
    int show = show_number(s->align);
    colour = s->colour_count == 2 ? s->contrast : shown_colour(s, colour);
    ps_set_colour(s, colour);
    std::fprintf(out, "%d %d moveto\n", x, s->height - y);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned c = *p;
        if (c >= 128) {
            if (c == kLatinDegree) c = kDegreeGlyph;
            // A text's letters and signs in the page font, as on the screen; the program's
            // plus-minus sign as the font's own.
            const int mapped = c == static_cast<unsigned>(kProgramPlusMinus) ? kLatinPlusMinus
                                                                              : map_special_char(static_cast<int>(c));
            if (s->text_mode && (real_font_character(static_cast<int>(c)) || (c < 166 && mapped != static_cast<int>(c)) ||
                                 c == static_cast<unsigned>(kProgramPlusMinus))) {
                std::fprintf(out, "(\\%03o) show\n", static_cast<unsigned>(mapped));
            } else if (c >= 224 && c <= 247) {
                std::fprintf(out, "(%c) grshow\n", kGreekLatin[c - 224]);
            } else if (c >= 214 && c <= 223) {
                std::fprintf(out, "(%d) supershow\n", static_cast<int>(c - 214));
            } else if (c >= 248 && c <= 253) {
                std::fprintf(out, "(%c) supershow\n", "o  hms"[c - 248]);
            } else if (c <= 150) {
                if (s->text_mode)
                    std::fprintf(out, "(\\%03o) show\n",
                                 static_cast<unsigned>(map_special_char(static_cast<int>(c))));
                else
                    std::fprintf(out, "%d %d translate planet%d %d %d translate\n", x,
                                 s->height - y, static_cast<int>(c - 128), -x, y - s->height);
            }
            ++p;
            continue;
        }
        if (c < 32) {
            ++p;
            continue;
        }
        int n = 0;
        while (p[n] >= 32 && p[n] < 128 && n < 99)
            ++n;
        std::fputc('(', out);
        ps_write_string_body(out, reinterpret_cast<const char*>(p), n);
        std::fprintf(out, ") show%d\n", show);
        p += n;
    }
}

void ps_text_rotated(DrawSurface* s, const char* text, int x, int y, int colour, int tenths) {
    FILE* out = s->ps_file;
    if (!out || !text || !*text) return;
    int angle = tenths % 3600;
    if (angle < 0) angle += 3600;
    std::fprintf(out, "gsave %d %d translate %d.%d rotate\n", x, s->height - y, angle / 10,
                 angle % 10);
    if (s->colour_count == 2) colour = s->contrast;
    int before = s->colour;
    ps_text(s, text, 0, s->height, colour);
    std::fputs("grestore\n", out);
    // grestore puts the colour of before the gsave back; keep the record in step with it.
    s->colour = before;
}

void bump_file_number(char* name) {
    if (!name) return;
    auto starts = [name](const char* p) {
        for (int i = 0; i < 3; ++i)
            if (ascii_tolower(static_cast<unsigned char>(name[i])) != p[i]) return false;
        return true;
    };
    if (std::strlen(name) >= 3 && (starts("lpt") || starts("prn") || starts("com"))) return;
    char* d = name;
    while (*d && !std::isdigit(static_cast<unsigned char>(*d)))
        ++d;
    if (!*d) return;
    char* e = d;
    while (std::isdigit(static_cast<unsigned char>(*e)))
        ++e;
    for (char* q = e - 1; q >= d; --q) {
        if (*q != '9') {
            ++*q;
            return;
        }
        *q = '0';
    }
}
