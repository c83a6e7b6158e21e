// Text output: the PostScript text forms (with escaping), measuring, mixed runs on a device,
// the character map and file-number bumping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/draw/draw_surface.h"
#include "engine/testing/draw_test_util.h"
#include "platform/ui.h"

namespace {

TEST(PsText, MarksGreekAndRuns) {
    DrawSurface s;
    init_surface(s, 200, 100);
    PsCapture ps;
    s.ps_file = ps.f;
    s.colour = 0;
    s.align = 17;
    const char text[] = {'1', '2', static_cast<char>(248), '5', 0};
    ps_text(&s, text, 10, 20, 0);
    EXPECT_EQ(ps.text(), "10 80 moveto\n(12) show0\n(o) supershow\n(5) show0\n");
    PsCapture ps2;
    s.ps_file = ps2.f;
    s.align = 0;
    const char star[] = {static_cast<char>(225), ' ', 'C', 'y', 'g', static_cast<char>(218), 0};
    ps_text(&s, star, 0, 0, 0);
    EXPECT_EQ(ps2.text(), "0 100 moveto\n(b) grshow\n( Cyg) show2\n(4) supershow\n");
}

// A text's Latin-1 letters, a DOS letter and the program's plus-minus sign are printed in the
// page font (ISO Latin-1 encoded), as the screen draws them; they were printed as Greek letters
// or left out. A chart's Bayer letters (text mode 0) stay Greek.
TEST(PsText, LettersAndThePlusMinusSignOfATextInThePageFont) {
    DrawSurface s;
    init_surface(s, 200, 100);
    s.colour = 0;
    s.align = 0;
    struct Case {
        int text_mode;
        std::string text, printed;
    } cases[] = {
        {1, "B\xE9", "(B) show2\n(\\351) show\n"},
        {1, "\xC0\xF1\x81", "(\\300) show\n(\\261) show\n(\\374) show\n"},
        {0, "\xE9", "(k) grshow\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PsCapture ps;
        s.ps_file = ps.f;
        s.text_mode = c.text_mode;
        ps_text(&s, c.text.c_str(), 0, 0, 0);
        EXPECT_EQ(ps.text(), "0 100 moveto\n" + c.printed);
    }
}

TEST(PsText, ParenthesesAndBackslashesAreEscaped) {
    DrawSurface s;
    init_surface(s, 300, 100);
    PsCapture ps;
    s.ps_file = ps.f;
    s.colour = 0;
    ps_text(&s, "NGC 1(2) \\) showpage (", 10, 20, 0);
    EXPECT_EQ(ps.text(), "10 80 moveto\n(NGC 1\\(2\\) \\\\\\) showpage \\() show2\n");
    // A long text is written in runs of at most 99 characters.
    PsCapture ps2;
    s.ps_file = ps2.f;
    std::string long_text(150, 'x');
    long_text[120] = ')';
    ps_text(&s, long_text.c_str(), 0, 0, 0);
    std::string out = ps2.text();
    EXPECT_NE(out.find(std::string(99, 'x') + ") show2\n"), std::string::npos);
    // Planet signs: prologue procedures (text mode 0) or the mapped Latin-1 character.
    PsCapture ps3;
    s.ps_file = ps3.f;
    s.text_mode = 0;
    const char planet[] = {static_cast<char>(133), 0};
    ps_text(&s, planet, 10, 20, 0);
    EXPECT_NE(ps3.text().find("10 80 translate planet5 -10 -80 translate\n"), std::string::npos);
    s.text_mode = 1;
    const char accented[] = {static_cast<char>(130), 0};
    ps_text(&s, accented, 10, 20, 0);
    EXPECT_NE(ps3.text().find("(\\351) show\n"), std::string::npos);
    std::string body = ps.text() + ps2.text() + ps3.text();
    EXPECT_EQ(render_with_ghostscript(body, "text_escapes"), "");
}

// Every byte that is not printable ASCII goes into a string as an octal escape, so that no
// control byte (DEL among them) reaches the page raw; the three string delimiters are escaped
// with a backslash.
TEST(PsText, ControlBytesOfAStringBodyAreWrittenAsOctalEscapes) {
    struct Row {
        const char* name;
        std::string text, written;
    } rows[] = {
        {"tab and line end", "a\tb\n", "a\\011b\\012"},
        {"first and last controls", std::string("\x01\x1F", 2), "\\001\\037"},
        {"delete", "x\x7Fy", "x\\177y"},
        {"high bytes", "\x80\xFF", "\\200\\377"},
        {"delimiters", "(\\)", "\\(\\\\\\)"},
        {"printable edges", " ~", " ~"},
    };
    for (const Row& row : rows) {
        PsCapture ps;
        ps_write_string_body(ps.f, row.text.data(), static_cast<int>(row.text.size()));
        EXPECT_EQ(ps.text(), row.written) << row.name;
    }
}

TEST(PsText, RotatedTextAndColourAfterwards) {
    DrawSurface s;
    init_surface(s, 200, 100);
    PsCapture ps;
    s.ps_file = ps.f;
    s.colour = 0;
    ps_text_rotated(&s, "Tick", 50, 40, 0x0000FF, -10);
    std::string t = ps.text();
    EXPECT_EQ(t.rfind("gsave 50 60 translate 359.0 rotate\n", 0), 0u);
    EXPECT_NE(t.find("0 0 moveto\n(Tick) show2\ngrestore\n"), std::string::npos);
    // grestore brought black back; the surface knows it and writes red again when asked.
    EXPECT_EQ(s.colour, 0);
    set_pen_colour(&s, 0x0000FF);
    EXPECT_NE(ps.text().find("grestore\nstroke 1 0 0 setrgbcolor\n"), std::string::npos);
    EXPECT_EQ(render_with_ghostscript(ps.text(), "text_rotated"), "");
}

TEST(DeviceText, MeasuringAndMixedRuns) {
    DrawSurface s;
    init_surface(s, 200, 100);
    RecordingDc dc;
    s.dc = &dc;
    s.measuring = 1;
    draw_text(&s, "Vega", 30, 40, 0xFFFFFF);
    EXPECT_TRUE(dc.calls.empty());
    EXPECT_EQ(s.text_box[0], 30);
    EXPECT_EQ(s.text_box[1], 40);
    int w = 0, h = 0;
    measure_text(&s, "Vega", &w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 12);
    s.colour = -2; // between the pen brackets: still a measurement, not a font command
    measure_text(&s, "Vega", &w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(s.text_box[1], 0);
    s.measuring = 0;
    // Greek letters in text mode 0 go to the symbol font as Latin letters.
    s.text_mode = 0;
    const char beta[] = {static_cast<char>(225), 'C', 'y', 'g', 0};
    draw_text(&s, beta, 10, 10, 0xFFFFFF);
    ASSERT_EQ(dc.calls.size(), 2u);
    EXPECT_EQ(dc.calls[0], "text 10 10 b symbol");
    EXPECT_EQ(dc.calls[1], "text 16 10 Cyg");
    // Centred and bottom-aligned: moved left by half the width and up by the height.
    dc.calls.clear();
    s.align = ALIGN_HCENTRE | ALIGN_BOTTOM;
    draw_text(&s, "ab", 100, 50, 0xFFFFFF);
    ASSERT_EQ(dc.calls.size(), 1u);
    EXPECT_EQ(dc.calls[0], "text 94 38 ab");
}

TEST(DeviceText, FontsThatCannotBeMadeAreReportedAndTextIsStillDrawn) {
    std::vector<std::string> boxes;
    MessageBoxHandler old = set_message_box_handler(
        [&](const std::string& text, const std::string& caption, int) {
            boxes.push_back(caption + ": " + text);
            return ANSWER_OK;
        });
    DrawSurface s;
    init_surface(s, 200, 100);
    RecordingDc dc;
    dc.fonts_fail = true;
    s.dc = &dc;
    draw_text(&s, "", 0, 0, -1); // fonts are made again on the next text
    draw_text(&s, "Vega", 30, 40, 0xFFFFFF);
    draw_text_rotated(&s, "Deneb", 30, 40, 0xFFFFFF, 450);
    set_message_box_handler(old);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Porla: Didn't create real font",
                                               "Porla: Didn't create symbol font",
                                               "Porla: Didn't create rotated font"}));
    // Both texts were drawn all the same.
    int texts = 0;
    for (const std::string& c : dc.calls) texts += c.rfind("text ", 0) == 0;
    EXPECT_EQ(texts, 2);
    draw_text(&s, "", 0, 0, -1);
}

// The degree sign of the texts (0xB0, as Latin-1 and code pages 1250 and 1251 write it) is
// the font's degree mark in the bitmap font, the real font's own sign, and the superscript
// mark on a PostScript page; never the bitmap font's shade block that shares its code.
struct GlyphDc : RecordingDc {
    std::vector<int> glyphs; // first row of each glyph blitted, as the font stores it
    void blit_mono(int x, int y, int w, int h, const uint8_t* bits, int stride, int rop) override {
        glyphs.push_back(255 - bits[0]);
        RecordingDc::blit_mono(x, y, w, h, bits, stride, rop);
    }
};

TEST(DeviceText, TheTextsDegreeSignIsTheDegreeMark) {
    // Each glyph of the fixture font names itself in its first row.
    std::vector<uint8_t> font(BITFONT_GLYPHS * 16, 0);
    for (int i = 0; i < BITFONT_GLYPHS; ++i) font[i * 16] = static_cast<uint8_t>(i);
    const char text[] = {'4', '1', static_cast<char>(0xB0), 0};
    struct Case {
        int text_mode;
        char language;
        int pass_bits; // 1: the moving-object pass, every character from the bitmap font
        std::vector<int> glyphs;
        std::string real; // what went to the real font
    } cases[] = {
        {0, 'e', 0, {248}, "41"},
        {1, 'e', 0, {}, "41\xB0"},
        {1, 'c', 1, {'4', '1', 248}, ""},
    };
    for (const Case& c : cases) {
        set_text_language(c.language);
        DrawSurface s;
        init_surface(s, 200, 100);
        GlyphDc dc;
        s.dc = &dc;
        s.bitmap_font = font.data();
        s.text_mode = c.text_mode;
        s.pass_bits = c.pass_bits;
        s.align = 0;
        draw_text(&s, text, 10, 10, 0xFFFFFF);
        std::string real;
        for (const std::string& call : dc.calls)
            if (call.rfind("text ", 0) == 0) real += call.substr(call.rfind(' ') + 1);
        EXPECT_EQ(dc.glyphs, c.glyphs) << c.text_mode << c.language;
        EXPECT_EQ(real, c.real) << c.text_mode << c.language;
        draw_text(&s, "", 0, 0, -1);
        s.bitmap_font = nullptr;
    }
    set_text_language('e');
    DrawSurface s;
    init_surface(s, 200, 100);
    PsCapture ps;
    s.ps_file = ps.f;
    s.colour = 0;
    s.align = 17;
    ps_text(&s, text, 10, 20, 0);
    EXPECT_EQ(ps.text(), "10 80 moveto\n(41) show0\n(o) supershow\n");
}

TEST(CharacterMap, DosToIsoAndLanguageMapping) {
    EXPECT_EQ(map_special_char(130), 233);
    EXPECT_EQ(map_special_char(225), 223);
    EXPECT_EQ(map_special_char(65), 65);
    set_text_language('e');
    char text[] = {static_cast<char>(129), static_cast<char>(166), 'a', 0};
    map_language_chars(text);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 252);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 166);
    set_text_language('a');
    char kept[] = {static_cast<char>(129), 0};
    map_language_chars(kept);
    EXPECT_EQ(static_cast<unsigned char>(kept[0]), 129);
    set_text_language('e');
}

TEST(FileNumbers, BumpKeepsTheDigitCount) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"image09.bmp", "image10.bmp"}, {"image99.bmp", "image00.bmp"},
                          {"com1.txt", "com1.txt"},       {"LPT1", "LPT1"},
                          {"chart.ps", "chart.ps"},       {"a7b9.ps", "a8b9.ps"}};
    for (const Case& c : cases) {
        char name[32];
        std::strcpy(name, c.in);
        bump_file_number(name);
        EXPECT_STREQ(name, c.out);
    }
}

// Every prologue procedure that the writers use runs in Ghostscript.
TEST(PsText, EveryPrologueProcedureRuns) {
    DrawSurface s;
    init_surface(s, 600, 400);
    PsCapture ps;
    s.ps_file = ps.f;
    s.colour = 0;
    s.text_mode = 0;
    std::string planets;
    for (int c = 128; c <= 150; ++c)
        planets += static_cast<char>(c);
    ps_text(&s, planets.c_str(), 10, 50, 0);
    const int codes[] = {0, 1, 2, 16, 17, 18, 32, 33, 34};
    int y = 80;
    for (int code : codes) {
        s.align = code;
        ps_text(&s, "Sirius (a CMa)", 300, y, 0x0000FF);
        y += 20;
    }
    const char marks[] = {static_cast<char>(230),
                          '1',
                          '2',
                          static_cast<char>(248),
                          '3',
                          static_cast<char>(249),
                          static_cast<char>(250),
                          static_cast<char>(251),
                          static_cast<char>(252),
                          static_cast<char>(253),
                          static_cast<char>(219),
                          0};
    ps_text(&s, marks, 20, 300, 0);
    for (int style = 0; style < 16; ++style) {
        set_pen_colour(&s, make_colour_word(0x808080, style, style % 8 + 1));
        surface_moveto(&s, 20, 320 + style * 4);
        surface_lineto(&s, 200, 320 + style * 4);
        draw_circle(&s, 250, 350, 5 + style);
    }
    s.star_size_count = 2;
    s.star_size_a = 200;
    s.star_size_b = 300;
    build_star_sizes(&s);
    draw_star_dot(&s, 100, 200, 2, 12);
    draw_star_dot(&s, 140, 200, 2, 0xFF0C);
    free_star_sizes(&s);
    std::string t = ps.text();
    for (const char* word : {"planet22", "show1", "show7", "show0", "grshow", "supershow",
                             "style15", "7 width", "circle", "ostar", "vstar"})
        EXPECT_NE(t.find(word), std::string::npos) << word;
    EXPECT_EQ(render_with_ghostscript(t, "prologue"), "");
}

} // namespace
