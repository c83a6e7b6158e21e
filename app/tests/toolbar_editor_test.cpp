// The toolbar and hotkey editor over a small toolbar list and hotkey file: the key list, the
// marks written by OK, the key choice rewriting one line, and the settings of command 2308.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "app/tests/dialog_driver.h"
#include "app/toolbar_dialog.h"
#include "engine/core/hotkey_list.h"
#include "engine/core/hotkeys.h"

namespace {

// Writes a three-item toolbar list and a four-key hotkey file into the test folder, drives the
// editor dialog over them and compares the resulting files byte by byte. The fixture keeps the
// original text of both files, so each test derives its expected result by patching that text or
// rebuilding single lines. Dialogs are answered by callbacks that have to be queued before the
// call that opens the dialog. The last test goes through the chart view's command dispatcher
// instead and checks the window state fields after OK and Cancel.
std::string toolbar_line(char mark, int command, const char* bitmap, const char* text) {
    char b[160];
    std::snprintf(b, sizeof b, "%c %-5d %c%-18s%s\r\n", mark, command, ' ', bitmap, text);
    return b;
}

// Each line is 37 bytes: 25 for the name, 1 for the modifier, 3 for the key number, 6 for the
// command and 2 for the line end. An unbound key has six blanks as its command, so binding or
// clearing a key leaves the offsets of the other lines as they were.
std::string key_line(const char* name, char modifier, int key, const char* command) {
    char b[80];
    std::snprintf(b, sizeof b, "%-25s%c%3d%6s\r\n", name, modifier, key, command);
    return b;
}

const std::string kHeading = "Keys: name, modifier (column 25), key number, command (29-34)\r\n";

class ToolbarEditorTest : public ShellFolderTest {
  protected:
    std::string toolbar, keys;
    // The four keys cover different cases: PageUp and F5 are bound to listed commands, F9 is free,
    // and X has command 9999, which is not in the toolbar list.
    void SetUp() override {
        ShellFolderTest::SetUp();
        toolbar = "3 toolbar items\r\n" + toolbar_line(' ', 2276, "gbzoomin.bmp", "Zoom in") +
                  toolbar_line('#', 143, "gbborder.bmp", "Border on or off") +
                  toolbar_line(' ', 2019, "gbfind.bmp", "Find an object");
        keys = kHeading + key_line("PageUp", 'B', 33, "2276") + key_line("F5", 'B', 116, "143") +
               key_line("F9", 'B', 120, "") + key_line("X", 'A', 88, "9999");
        write_bytes(folder / "toolbar.dat", toolbar);
        write_bytes(folder / "hotkey.dat", keys);
    }
    std::string line_of(const std::string& file, int n) {
        size_t at = 0;
        for (int i = 0; i < n; ++i) at = file.find('\n', at) + 1;
        return file.substr(at, file.find('\n', at) + 1 - at);
    }
    // Replaces the selection. The list must already be filled by init_once, since item(r) is null
    // for a row that does not exist.
    void select(CToolbarDlg& d, std::initializer_list<int> rows) {
        d.list()->clearSelection();
        for (int r : rows) d.list()->item(r)->setSelected(true);
    }
};

TEST_F(ToolbarEditorTest, KeyListNamesEachBoundKeyWithItsCommand) {
    // Mode 0 leaves out the free F9, while X stays with "(?)" because no toolbar item has its
    // command.
    ASSERT_EQ(write_hotkey_list("hotkeys.txt", 0, 'e'), 0);
    EXPECT_EQ(read_bytes(folder / "hotkeys.txt"),
              "PageUp         Zoom in\n"
              "F5             Border on or off\n"
              "X              (?)\n");
    // The choice list has every key, free ones too, each led by its line's offset.
    ASSERT_EQ(write_hotkey_list("z.nam", 1, 'e'), 0);
    const long page_up = long(kHeading.size());
    const long f5 = page_up + long(key_line("PageUp", 'B', 33, "2276").size());
    const long f9 = f5 + long(key_line("F5", 'B', 116, "143").size());
    const long x = f9 + long(key_line("F9", 'B', 120, "").size());
    char expected[400];
    std::snprintf(expected, sizeof expected,
                  "0004\n%8ldPageUp         Zoom in\n%8ldF5             Border on or off\n"
                  "%8ldF9             (?)\n%8ldX              (?)\n",
                  page_up, f5, f9, x);
    EXPECT_EQ(read_bytes(folder / "z.nam"), expected);
    // Without the hotkey file nothing is listed.
    std::filesystem::remove(folder / "hotkey.dat");
    // The list from the call above has to go first, or the check that the failed call creates no
    // file would find the old one.
    std::filesystem::remove(folder / "z.nam");
    EXPECT_EQ(write_hotkey_list("z.nam", 1, 'e'), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "z.nam"));
}

TEST_F(ToolbarEditorTest, OkWritesTheMarksIntoColumnZeroAndCancelWritesNothing) {
    {
        CToolbarDlg d;
        d.init_once();
        ASSERT_EQ(d.list()->count(), 3);
        // A blank in column 0 of the file shows as "*", and '#' shows as a blank.
        EXPECT_EQ(d.list()->item(0)->text(), "* Zoom in");
        EXPECT_EQ(d.list()->item(1)->text(), "  Border on or off");
        select(d, {0, 2});
        d.OnHide();
        d.reject();
    }
    EXPECT_EQ(read_bytes(folder / "toolbar.dat"), toolbar);
    CToolbarDlg d;
    d.init_once();
    select(d, {0, 2});
    d.OnHide();
    d.OnDblclkList(1);
    // Two double clicks on the same row cancel out, so row 2 keeps the '#' that OnHide gave it.
    d.OnDblclkList(2);
    d.OnDblclkList(2);
    EXPECT_FALSE(d.list()->item(0)->isSelected());
    d.accept();
    std::string expected = toolbar;
    // The marks stand at the start of each item's line: offset 17 after the heading, then 53 and
    // 98.
    expected[line_of(toolbar, 0).size()] = '#';
    const size_t second = line_of(toolbar, 0).size() + line_of(toolbar, 1).size();
    expected[second] = ' ';
    expected[second + line_of(toolbar, 2).size()] = '#';
    EXPECT_EQ(read_bytes(folder / "toolbar.dat"), expected);
}

TEST_F(ToolbarEditorTest, ChoosingAKeyRewritesOnlyTheLinesOfTheOldAndTheNewKey) {
    CToolbarDlg d;
    d.init_once();
    // This button shows the key of the selected item; with two items selected it is disabled.
    auto* key = d.findChild<QPushButton*>("5");
    select(d, {0, 2});
    EXPECT_FALSE(key->isEnabled());
    EXPECT_EQ(key->text(), "(no key)");
    // 2019 has no key: F9 (the third entry of the choice list) takes it.
    select(d, {2});
    EXPECT_TRUE(key->isEnabled());
    EXPECT_EQ(key->text(), "(no key)");
    auto choose = [](int row) {
        answer_next_dialog([row](QWidget* w) {
            w->findChild<QListWidget*>("109")->setCurrentRow(row);
            press(w, 1);
        });
    };
    choose(2);
    d.OnHotkey();
    std::string after = read_bytes(folder / "hotkey.dat");
    EXPECT_EQ(line_of(after, 3), key_line("F9", 'B', 120, "2019"));
    // The command is overwritten within its six columns, so the file keeps its length.
    EXPECT_EQ(after.size(), keys.size());
    for (int n : {0, 1, 2, 4}) EXPECT_EQ(line_of(after, n), line_of(keys, n)) << n;
    EXPECT_EQ(key->text(), "F9");
    // 2276 had PageUp: choosing F5 clears PageUp and replaces F5's command.
    select(d, {0});
    EXPECT_EQ(key->text(), "PageUp");
    choose(1);
    d.OnHotkey();
    after = read_bytes(folder / "hotkey.dat");
    EXPECT_EQ(line_of(after, 1), key_line("PageUp", 'B', 33, ""));
    EXPECT_EQ(line_of(after, 2), key_line("F5", 'B', 116, "2276"));
    EXPECT_EQ(line_of(after, 3), key_line("F9", 'B', 120, "2019"));
    EXPECT_EQ(key->text(), "F5");
    // The key table follows the file at once.
    const int16_t* table = loaded_hotkeys();
    ASSERT_NE(table, nullptr);
    bool f5_zooms = false, page_up_bound = false;
    // The table is pairs of key code and command, ended by a zero key code. For these 'B' lines
    // the code is the key number plus 2 * 256: 628 for F5 and 545 for PageUp.
    for (const int16_t* p = table; *p; p += 2) {
        if (p[0] == 116 + 2 * 256 && p[1] == 2276) f5_zooms = true;
        if (p[0] == 33 + 2 * 256) page_up_bound = true;
    }
    EXPECT_TRUE(f5_zooms);
    EXPECT_FALSE(page_up_bound);
    // A cancelled choice writes nothing.
    answer_next_dialog([](QWidget* w) { press(w, 2); });
    d.OnHotkey();
    EXPECT_EQ(read_bytes(folder / "hotkey.dat"), after);
}

class ToolbarCommandTest : public ChartWindowTest {};

TEST_F(ToolbarCommandTest, SettingsComeBackUnchangedFromOkAndChangedFromTheControls) {
    const struct {
        uint8_t mode, title, hover;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 40, 0}, {1, 99, 2}};
    for (const auto& c : cases) {
        window_state.toolbar_mode = c.mode;
        window_state.menu_title_length = c.title;
        window_state.hover_text_mode = c.hover;
        // Read before the dialog opens, to show that OK without a change leaves the list file as
        // it was.
        const std::string list = read_bytes(folder / "toolbar.dat");
        answer_next_dialog([this](QWidget* w) {
            save_png(w, "toolbar_dialog.png");
            press(w, 1);
        });
        view->DispatchCommand(2308);
        EXPECT_EQ(window_state.toolbar_mode, c.mode);
        EXPECT_EQ(window_state.menu_title_length, c.title);
        EXPECT_EQ(window_state.hover_text_mode, c.hover);
        EXPECT_EQ(read_bytes(folder / "toolbar.dat"), list);
    }
    // The last case left mode 1 and length 99, so both values must change here.
    answer_next_dialog([](QWidget* w) {
        w->findChild<QCheckBox*>("317")->setChecked(true);
        w->findChild<QLineEdit*>("318")->setText("12");
        press(w, 1);
    });
    view->DispatchCommand(2308);
    EXPECT_EQ(window_state.toolbar_mode, 2);
    EXPECT_EQ(window_state.menu_title_length, 12);
    // Cancel keeps everything; an out-of-range length keeps the dialog open.
    answer_next_dialog([](QWidget* w) {
        w->findChild<QCheckBox*>("316")->setChecked(false);
        w->findChild<QLineEdit*>("318")->setText("300");
        press(w, 1);
        // OK is refused for 300, so the callback has to cancel the dialog itself. The unchecked
        // box 316 must then have no effect either.
        EXPECT_TRUE(w->isVisible());
        press(w, 2);
    });
    view->DispatchCommand(2308);
    EXPECT_EQ(window_state.toolbar_mode, 2);
    EXPECT_EQ(window_state.menu_title_length, 12);
    EXPECT_TRUE(boxes.size() >= 1);
}

} // namespace
