// "maximum.dat": the field layout at its fixed offsets, a round trip, the reading rules, and
// every truncation of a written file (never a crash; the unread fields keep their defaults).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testing/closed_folder.h"
#include "app/tests/shell_fixture.h"
#include "app/window_state.h"

namespace {

WindowState sample_state() {
    WindowState s;
    s.draw_to_screen = 0;
    s.menu_file_name[7] = 'g';
    s.chart_font.height = -13;
    s.chart_font.weight = 700;
    s.chart_font.char_set = 2;
    std::strcpy(s.chart_font.face_name, "DejaVu Sans");
    s.printer_font.height = 70000; // only the low 16 bits are kept
    std::strcpy(s.printer_font.face_name, "Serif");
    s.help_rect = {10, 20, 300, 400};
    for (int i = 0; i < 10; ++i) {
        s.dialog_x[i] = int16_t(i * 10 - 5);
        s.dialog_y[i] = int16_t(i * 7);
    }
    s.toolbar_mode = 2;
    s.menu_title_length = 6;
    s.text_alternative = 1;
    s.hover_text_mode = 1;
    return s;
}

TEST(WindowStateFile, FieldsStandAtTheirOffsets) {
    uint8_t b[kWindowStateFileSize];
    write_window_state(sample_state(), true, ScreenRect{1, 2, 3, 4}, b);
    const std::string f(reinterpret_cast<char*>(b), sizeof b);
    EXPECT_EQ(f[0], '1');
    EXPECT_EQ(f[1], '0');
    EXPECT_EQ(f[2], 'g');
    EXPECT_EQ(int16_t(le16_at(f, 3)), -13);
    EXPECT_EQ(le16_at(f, 3 + 8), 700);
    EXPECT_EQ(uint8_t(f[3 + 10 + 3]), 2);               // character set
    EXPECT_EQ(f.substr(3 + 10 + 8, 11), "DejaVu Sans"); // face name after 8 bytes
    EXPECT_EQ(le16_at(f, 53), uint16_t(70000 & 0xFFFF));
    EXPECT_EQ(le32_at(f, 103), 10u); // help rectangle: left, right, bottom, top
    EXPECT_EQ(le32_at(f, 107), 300u);
    EXPECT_EQ(le32_at(f, 111), 400u);
    EXPECT_EQ(le32_at(f, 115), 20u);
    EXPECT_EQ(int16_t(le16_at(f, 119)), -5);
    EXPECT_EQ(le16_at(f, 139 + 18), 63);
    EXPECT_EQ(uint8_t(f[159]), 2);
    EXPECT_EQ(uint8_t(f[160]), 6);
    EXPECT_EQ(uint8_t(f[161]), 1);
    EXPECT_EQ(le32_at(f, 162), 1u); // main window: left, top, right, bottom
    EXPECT_EQ(le32_at(f, 174), 4u);
    EXPECT_EQ(uint8_t(f[178]), 1);
}

TEST(WindowStateFile, RoundTripAndReadingRules) {
    uint8_t b[kWindowStateFileSize];
    const WindowState in = sample_state();
    write_window_state(in, false, ScreenRect{40, 30, 840, 630}, b);
    WindowState out;
    MainWindowPlacement p = read_window_state(b, sizeof b, &out);
    EXPECT_FALSE(p.maximised);
    EXPECT_TRUE(p.rect_present);
    EXPECT_EQ(p.rect.right, 840);
    EXPECT_EQ(out.draw_to_screen, 0);
    EXPECT_STREQ(out.menu_file_name, "win_meng.dat");
    EXPECT_EQ(out.chart_font.height, -13); // sign-extended back
    EXPECT_EQ(out.printer_font.height, int16_t(70000 & 0xFFFF));
    EXPECT_STREQ(out.chart_font.face_name, "DejaVu Sans");
    EXPECT_EQ(out.help_rect.top, 20);
    EXPECT_EQ(out.help_rect.bottom, 400);
    EXPECT_EQ(out.dialog_x[0], -5);
    EXPECT_EQ(out.dialog_y[9], 63);
    EXPECT_EQ(out.toolbar_mode, 2);
    EXPECT_EQ(out.menu_title_length, 6);
    EXPECT_EQ(out.text_alternative, 1);
    EXPECT_EQ(out.hover_text_mode, 1);

    // A minimised window leaves an all-zero rectangle: no kept place.
    write_window_state(in, true, ScreenRect{}, b);
    p = read_window_state(b, sizeof b, &out);
    EXPECT_TRUE(p.maximised);
    EXPECT_FALSE(p.rect_present);

    // Only '2' and 'g' are taken as menu variants; the selector is a signed byte.
    b[2] = 'x';
    b[161] = 0xFF;
    WindowState fresh;
    read_window_state(b, sizeof b, &fresh);
    EXPECT_STREQ(fresh.menu_file_name, "win_menu.dat");
    EXPECT_EQ(fresh.text_alternative, -1);

    // A face name without its terminator never runs past the record.
    std::memset(b + 3 + 10 + 8, 'A', 32);
    read_window_state(b, sizeof b, &fresh);
    EXPECT_EQ(std::strlen(fresh.chart_font.face_name), 31u);
}

TEST(WindowStateFile, EveryTruncationKeepsTheDefaultsOfUnreadFields) {
    uint8_t b[kWindowStateFileSize];
    write_window_state(sample_state(), false, ScreenRect{40, 30, 840, 630}, b);
    const WindowState defaults;
    for (size_t n = 0; n <= kWindowStateFileSize; ++n) {
        WindowState s;
        MainWindowPlacement p = read_window_state(b, n, &s);
        SCOPED_TRACE(n);
        EXPECT_EQ(s.draw_to_screen, n >= 2 ? 0 : defaults.draw_to_screen);
        EXPECT_EQ(s.toolbar_mode, n >= 160 ? 2 : defaults.toolbar_mode);
        EXPECT_EQ(s.help_rect.right, n >= 119 ? 300 : 0);
        EXPECT_EQ(p.rect_present, n >= 178);
        EXPECT_EQ(s.hover_text_mode, n >= 179 ? 1 : 0);
        EXPECT_EQ(s.chart_font.height, n >= 13 ? -13 : 0);
        EXPECT_LT(std::strlen(s.printer_font.face_name), 32u);
    }
}

using WindowStateFiles = ShellFolderTest;

TEST_F(WindowStateFiles, SavedThroughAScratchFileAndLoadedBack) {
    WindowState s = sample_state();
    ASSERT_TRUE(save_window_state_file(s, false, ScreenRect{1, 2, 3, 4}));
    EXPECT_EQ(read_bytes(folder / "maximum.dat").size(), kWindowStateFileSize);
    EXPECT_FALSE(std::filesystem::exists(folder / "maximum.tmp"));
    WindowState back;
    MainWindowPlacement p = load_window_state_file(&back);
    EXPECT_TRUE(p.file_read);
    EXPECT_EQ(back.toolbar_mode, 2);

    // A short file on disc: read as far as it goes.
    write_bytes(folder / "maximum.dat", "10g");
    WindowState short_state;
    p = load_window_state_file(&short_state);
    EXPECT_TRUE(p.maximised);
    EXPECT_EQ(short_state.draw_to_screen, 0);
    EXPECT_EQ(short_state.menu_file_name[7], 'g');
    EXPECT_EQ(short_state.toolbar_mode, 1);

    // The scratch file cannot be made (the folder takes no new file): false, and the old
    // file stays as it was.
    write_bytes(folder / "maximum.dat", "old");
    {
        const ClosedFolder closed(folder);
        if (!closed.usable()) GTEST_SKIP() << "no folder can be closed here";
        EXPECT_FALSE(save_window_state_file(s, false, ScreenRect{}));
    }
    EXPECT_EQ(read_bytes(folder / "maximum.dat"), "old");
}

} // namespace
