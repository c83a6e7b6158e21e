// The rules behind the window's input, on small fixtures: key codes, the menu file reader,
// the toolbar list and its bitmap libraries, hover texts, the pick dialog's buttons, the
// dialog toolkit's texts and placement.
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <Qt>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>

#include "app/choice_dialog.h"
#include "app/command_tables.h"
#include "app/dialog_toolkit.h"
#include "app/hover_help.h"
#include "app/key_codes.h"
#include "app/menu_bar.h"
#include "app/tests/shell_fixture.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "drive/engine_startup.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/texts.h"
#include "engine/chart/param_numbers.h"

namespace {

TEST(KeyCodes, KeyEventsFormTheirCodes) {
    struct Case {
        int qt_key;
        bool keypad, shift, ctrl;
        int code;
    } cases[] = {
        {Qt::Key_F5, false, true, true, 768 + 116}, // Shift wins over Ctrl
        {Qt::Key_F5, false, false, true, 1024 + 116},
        {Qt::Key_PageUp, false, false, false, 512 + 33},
        {Qt::Key_Left, false, false, false, 512 + 37},
        {Qt::Key_A, false, true, false, 768 + 65},
        {Qt::Key_5, true, false, false, 512 + 0x65}, // keypad digits have their own codes
        {Qt::Key_5, false, false, false, 512 + '5'},
        {Qt::Key_Plus, true, false, false, 512 + 0x6B},
        {Qt::Key_Plus, false, false, false, 512 + 0xBB}, // the '=' key that carries '+'
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_down_code(virtual_key_of(c.qt_key, c.keypad), c.shift, c.ctrl), c.code)
            << std::hex << c.qt_key;
    EXPECT_EQ(virtual_key_of(Qt::Key_unknown, false), 0);
}

TEST(KeyCodes, KeyDownTakesEveryEntryCharacterTheFirst) {
    const int16_t table[] = {628, 10, 65, 20, 628, 30, 0};
    EXPECT_EQ(hotkey_commands(table, 628, false), (std::vector<int>{10, 30}));
    EXPECT_EQ(hotkey_commands(table, 628, true), (std::vector<int>{10}));
    EXPECT_TRUE(hotkey_commands(table, 97, true).empty());
    EXPECT_TRUE(hotkey_commands(nullptr, 65, true).empty());
}

TEST(KeyCodes, WheelUnitOfItsSetting) {
    EXPECT_EQ(wheel_unit_of(""), 120);
    EXPECT_EQ(wheel_unit_of("0"), 120);
    EXPECT_EQ(wheel_unit_of("-240"), 120);
    EXPECT_EQ(wheel_unit_of("240"), 240);
}

// A chart in slot 0 and a working folder with the files a test writes.
class ShellRulesTest : public ShellFolderTest {
  protected:
    void SetUp() override {
        ShellFolderTest::SetUp();
        window_state = WindowState{};
        ASSERT_EQ(api_create_chart(), 0);
        ASSERT_EQ(api_load_settings(0, "startup"), 0);
    }
    void TearDown() override {
        toolbar_bitmap(nullptr);
        api_free_chart(0);
        api_shutdown();
        ShellFolderTest::TearDown();
    }
    QStringList titles(QMenuBar& bar) {
        QStringList out;
        for (QAction* a : bar.actions()) out << (a->menu() ? "{" + a->text() : a->text());
        return out;
    }
};

TEST_F(ShellRulesTest, MenuFileLinesAndTheirEdgeCases) {
    // Text 3000 is "&File", 3003 "&View", 3004 "Zoom &in".
    write_bytes(folder / "win_menu.dat",
                "# a comment\r\n"
                "}        3003\r\n"         // a '}' with no popup open: no depth below the bar
                "{\r\n"
                "2276     3004\r\n"
                "-2031    3004\r\n"         // a new column
                "57608    3004\r\n"         // the print preview command of the old frame
                "2000     $3004\r\n"        // '$' in column 9: left out
                "12\r\n"                    // shorter than ten characters: no label, no crash
                "0        3004\r\n"         // id 0: left out
                "/\r\n"
                "}        3000\r\n"
                "{\r\n"
                "9999     3004\r\n"
                "}        3003\r\n"
                "*        3003\r\n");       // renames the first popup
    QMenuBar bar;
    ASSERT_EQ(build_menu(&bar), 0);
    ASSERT_EQ(bar.actions().size(), 2);
    EXPECT_EQ(bar.actions()[0]->text(), "&View");
    QMenu* first = bar.actions()[0]->menu();
    ASSERT_NE(first, nullptr);
    std::vector<int> ids;
    for (QAction* a : first->actions())
        if (!a->isSeparator()) ids.push_back(a->data().toInt());
    EXPECT_EQ(ids, (std::vector<int>{2276, 2031, 57609, 12}));
    EXPECT_FALSE(menu_letters['F' - 'A']); // titles are not cut: no letters taken
}

// Both installed menu bars reach the chart's time and its site (the place dialog), the events
// and the option dialogs.
TEST_F(ShellRulesTest, TheInstalledMenusOpenTheTimeAndThePlace) {
    for (const char* name : {"win_menu.dat", "win_men2.dat"}) {
        std::snprintf(window_state.menu_file_name, sizeof window_state.menu_file_name, "%s", name);
        QMenuBar bar;
        ASSERT_EQ(build_menu(&bar), 0) << name;
        std::vector<int> ids;
        for (QAction* title : bar.actions())
            if (title->menu())
                for (QAction* a : title->menu()->actions()) ids.push_back(a->data().toInt());
        for (int command : {105, 2412, 2156, 2423, 2003, 190, 2135, 2139, 144, 2022, 2318, 2509})
            EXPECT_NE(std::find(ids.begin(), ids.end(), command), ids.end()) << name << " " << command;
        // Every item's label is a text of its own, with nothing left to fill in.
        for (QAction* title : bar.actions())
            if (title->menu()) {
                for (QAction* a : title->menu()->actions())
                    EXPECT_FALSE(a->text().contains('%')) << name << " " << a->text().toStdString();
            }
    }
}

// The catalogue downloads for the chart's field sit in a submenu of the File menu of every
// installed bar, each item with a label of its own.
TEST_F(ShellRulesTest, TheInstalledMenusReachTheDownloads) {
    for (const char* name : {"win_menu.dat", "win_men2.dat", "win_meng.dat"}) {
        std::snprintf(window_state.menu_file_name, sizeof window_state.menu_file_name, "%s", name);
        QMenuBar bar;
        ASSERT_EQ(build_menu(&bar), 0) << name;
        std::vector<std::pair<int, QString>> items;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                if (a->menu()) walk(a->menu());
                else if (!a->isSeparator()) items.emplace_back(a->data().toInt(), a->text());
            }
        };
        for (QAction* title : bar.actions())
            if (title->menu()) walk(title->menu());
        for (int command : {2378, 2457, 2550, 2458, 2791, 2411}) {
            const auto at = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == command; });
            ASSERT_NE(at, items.end()) << name << " " << command;
            EXPECT_FALSE(at->second.isEmpty()) << name << " " << command;
            // An item whose label the window writes anew when its menu opens has that text.
            const int k = menu_text_number(command);
            if (k != -1) { EXPECT_NE(get_text_string(k), nullptr) << name << " " << command << " text " << k; }
        }
    }
}

// A menu item that asks for a catalogue number asks for the catalogue its label names: the
// first word of its prompt stands in the label ("&HD star..." asks "HD number:").
TEST_F(ShellRulesTest, TheInstalledFindItemsPromptForTheCatalogueTheyName) {
    for (const char* name : {"win_menu.dat", "win_men2.dat"}) {
        std::snprintf(window_state.menu_file_name, sizeof window_state.menu_file_name, "%s", name);
        QMenuBar bar;
        ASSERT_EQ(build_menu(&bar), 0) << name;
        int checked = 0;
        std::vector<QMenu*> menus;
        for (QAction* title : bar.actions())
            if (title->menu()) menus.push_back(title->menu());
        while (!menus.empty()) {
            QMenu* menu = menus.back();
            menus.pop_back();
            for (QAction* a : menu->actions()) {
                if (a->menu()) menus.push_back(a->menu());
                const int command = a->data().toInt();
                for (const PromptFindRow& row : kPromptFindTable) {
                    if (uint16_t(row.command) != command) continue;
                    const char* prompt = get_text_string(row.prompt);
                    ASSERT_NE(prompt, nullptr) << row.prompt;
                    const QString word = QString::fromLatin1(prompt).section(' ', 0, 0);
                    const QString label = a->text().remove('&');
                    EXPECT_TRUE(label.contains(word, Qt::CaseInsensitive))
                        << name << ": " << label.toStdString() << " asks " << prompt;
                    ++checked;
                }
            }
        }
        EXPECT_GE(checked, 7) << name;
    }
}

TEST_F(ShellRulesTest, TitleLengthCutsTitlesAndTakesTheirLetters) {
    write_bytes(folder / "win_menu.dat", "{\r\n2276     3004\r\n}        3025\r\n");
    window_state.menu_title_length = 3; // "&Options" -> "&Opt"
    QMenuBar bar;
    ASSERT_EQ(build_menu(&bar), 0);
    EXPECT_EQ(bar.actions()[0]->text(), "&Opt");
    EXPECT_TRUE(menu_letters['O' - 'A']);
    EXPECT_FALSE(menu_letters['P' - 'A']);
    std::filesystem::remove(folder / "win_menu.dat");
    std::filesystem::remove(folder / "win_menu.dat");
    // No menu file: -3 and an empty bar.
    QMenuBar empty;
    window_state.menu_file_name[7] = 'x';
    EXPECT_EQ(build_menu(&empty), -3);
    EXPECT_TRUE(empty.actions().isEmpty());
}

// A 24-bit BMP of w x h pixels of one colour (blue, green, red bytes).
std::string bmp24(int w, int h, unsigned char b, unsigned char g, unsigned char r, int header = 40) {
    const int row = (w * 3 + 3) & ~3;
    const int size = 14 + header + row * h;
    std::string s(size_t(size), '\0');
    auto put32 = [&s](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
    };
    s[0] = 'B';
    s[1] = 'M';
    put32(2, uint32_t(size));
    put32(10, uint32_t(14 + header));
    put32(14, uint32_t(header));
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    s[26] = 1;
    s[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(14 + header + y * row + x * 3);
            s[at] = char(b), s[at + 1] = char(g), s[at + 2] = char(r);
        }
    return s;
}

// A library of (name, file) entries.
std::string library(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string s(2 + 22 * files.size(), '\0');
    s[0] = char(files.size());
    uint32_t offset = uint32_t(s.size());
    std::string blobs;
    for (size_t i = 0; i < files.size(); ++i) {
        std::memcpy(&s[2 + 22 * i], files[i].first.c_str(), files[i].first.size());
        const uint32_t length = uint32_t(files[i].second.size());
        for (int k = 0; k < 4; ++k) {
            s[2 + 22 * i + 14 + size_t(k)] = char(offset >> (8 * k));
            s[2 + 22 * i + 18 + size_t(k)] = char(length >> (8 * k));
        }
        offset += length;
        blobs += files[i].second;
    }
    return s + blobs;
}

TEST_F(ShellRulesTest, ToolbarBitmapsFromFilesAndLibraries) {
    write_bytes(folder / "bitmaps.lmp",
                library({{"Open.BMP", bmp24(4, 4, 0, 0, 255)}, {"v5.bmp", bmp24(3, 3, 0, 255, 0, 124)}}));
    write_bytes(folder / "bitmap2.lmp", library({{"ope2.bmp", bmp24(8, 8, 255, 0, 0)}}));
    write_bytes(folder / "single.bmp", bmp24(5, 2, 255, 255, 255));
    // Library names match without regard to case; a V5 header reads too.
    QImage open = toolbar_bitmap("bopen.bmp");
    ASSERT_FALSE(open.isNull());
    EXPECT_EQ(open.size(), QSize(4, 4));
    EXPECT_EQ(QColor(open.pixel(1, 1)), QColor(255, 0, 0));
    EXPECT_EQ(toolbar_bitmap("bv5.bmp").size(), QSize(3, 3));
    EXPECT_EQ(toolbar_bitmap("bsingle.bmp").size(), QSize(5, 2));
    // Cache keys match with regard to case; a miss is remembered.
    EXPECT_TRUE(toolbar_bitmap("bnone.bmp").isNull());
    // Large buttons: ope2.bmp of the large library.
    toolbar_bitmap(nullptr);
    window_state.toolbar_mode = 2;
    EXPECT_EQ(toolbar_bitmap("bopen.bmp").size(), QSize(8, 8));
    window_state.toolbar_mode = 1;
}

TEST_F(ShellRulesTest, MalformedBitmapsAndLibrariesGiveNoPicture) {
    std::string good = bmp24(4, 4, 0, 0, 255);
    std::string short_file = good.substr(0, 40);
    std::string bad_offset = good;
    bad_offset[10] = char(0xF0); // pixels past the end
    bad_offset[11] = char(0x7F);
    std::string bad_header = good;
    bad_header[14] = char(0xFF); // info header longer than the file
    bad_header[15] = char(0xFF);
    std::string no_bm = good;
    no_bm[0] = 'X';
    std::string lib = library({{"short.bmp", short_file}, {"offset.bmp", bad_offset},
                               {"header.bmp", bad_header}, {"nobm.bmp", no_bm}, {"far.bmp", good}});
    // far.bmp claims more bytes than the library holds.
    const size_t entry = 2 + 22 * 4;
    lib[entry + 18] = char(0xFF);
    lib[entry + 19] = char(0xFF);
    lib[entry + 20] = char(0xFF);
    write_bytes(folder / "bitmaps.lmp", lib);
    for (const char* key : {"bshort.bmp", "boffset.bmp", "bheader.bmp", "bnobm.bmp", "bfar.bmp"})
        EXPECT_TRUE(toolbar_bitmap(key).isNull()) << key;
    // A library whose count runs past its end finds nothing.
    write_bytes(folder / "bitmaps.lmp", std::string("\x7f\x00", 2));
    toolbar_bitmap(nullptr);
    EXPECT_TRUE(toolbar_bitmap("bshort.bmp").isNull());
}

TEST_F(ShellRulesTest, NightModeTintsEveryPixelOfATrueColourBitmap) {
    write_bytes(folder / "day.bmp", bmp24(2, 2, 200, 200, 200));
    api_set_param_int(0, kParamDisplayMode, api_get_param_int(0, kParamDisplayMode) | 2);
    const QImage night = toolbar_bitmap("bday.bmp");
    ASSERT_FALSE(night.isNull());
    unsigned char p[3] = {200, 200, 200};
    night_pixel(p, api_get_param_int(0, kParamNightTint));
    EXPECT_EQ(QColor(night.pixel(0, 0)), QColor(p[2], p[1], p[0]));
    EXPECT_EQ(night.pixel(0, 0), night.pixel(1, 1));
    EXPECT_NE(QColor(night.pixel(0, 0)), QColor(200, 200, 200));
}

TEST_F(ShellRulesTest, ToolbarVariantsAndHoverTexts) {
    write_bytes(folder / "toolbar.dat",
                "5 items\r\n"
                "  2276  gbzoom.bmp         Zoom in\r\n"
                "  2140   bzoom.bmp         Earth map\r\n"
                "  2141  Gbzoom.bmp         Sky chart\r\n"
                "# 2000  gbzoom.bmp         Help\r\n"
                "  2274  gbzoom.bmp\r\n");        // too short for a description
    write_bytes(folder / "zoom.bmp", bmp24(2, 2, 1, 2, 3));
    auto commands = [](QMenuBar& bar) {
        std::vector<int> out;
        for (QAction* a : bar.actions()) out.push_back(a->data().toInt());
        return out;
    };
    QMenuBar sky;
    add_toolbar_items(&sky);
    EXPECT_EQ(commands(sky), (std::vector<int>{2276, 2140, 2274}));
    api_set_param_int(0, kParamEarthMap, 1);
    QMenuBar earth;
    add_toolbar_items(&earth);
    EXPECT_EQ(commands(earth), (std::vector<int>{2276, 2141, 2274}));
    api_set_param_int(0, kParamEarthMap, 0);

    EXPECT_EQ(hover_text(2276, 2276, 2276), "Zoom in");
    EXPECT_EQ(hover_text(2274, 2274, 2274), "");
    EXPECT_EQ(hover_text(0, 2276, 2276), "");
    EXPECT_EQ(hover_text(2276, 2140, 2141), "Left=Zoom in; Right=Earth map; Middle=Sky chart");
    // Descriptions joined past the tip's size are cut, not overrun.
    std::string many = "1\r\n";
    std::string long_text(90, 'x');
    many += "  11    gb.bmp             " + long_text + "\r\n";
    write_bytes(folder / "toolbar.dat", many);
    EXPECT_LE(hover_text(11, 11, 11).size(), 399u);
}

using ToolkitTest = ShellFolderTest;

TEST_F(ToolkitTest, PickButtonSetsByKind) {
    struct Case {
        PickFacts facts;
        std::vector<int> codes;
    } cases[] = {
        {{10006, -1, 1, 0, 2451545.0, false}, {0, 2, 5, 3, 7}},
        {{10006, 2, 0, 0, 0, false}, {0, 1, 3, 4}},
        {{10016, -2, 0, 11, 0, false}, {0, 1, 3, 4, 8}},
        {{10012, -1, 0, 0, 0, false}, {0, 1, 3, 4, 6}},
        {{10007, -1, 0, 0, 0, false}, {0, 1, 3, 6}},
        {{10009, -1, 0, 0, 0, false}, {0, 1, 3, 4, 9}},
        {{10009, -1, 0, 0, 0, true}, {0, 1, 3, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_buttons(c.facts).codes, c.codes) << c.facts.kind;
}

TEST(ChoiceLabels, CaretsOpenAndClose) {
    EXPECT_EQ(choice_labels("^Close ^^Next object ^"), (std::vector<std::string>{"Close", "Next object"}));
    EXPECT_TRUE(choice_labels("no carets here").empty());
    EXPECT_EQ(choice_labels("x^A.^y^B.^"), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ToolkitTest, ChoiceDialogLayoutOfThreeButtonsAndOfNone) {
    CChoiceDlg three(nullptr, "Vega\n\n\x01" "alp Lyr", {"Close", "Information", "Next"});
    EXPECT_EQ(three.lines(), (std::vector<std::string>{"Vega", "alp Lyr"}));
    auto* b0 = three.findChild<QWidget*>("100");
    auto* b1 = three.findChild<QWidget*>("101");
    auto* b2 = three.findChild<QWidget*>("102");
    ASSERT_TRUE(b0 && b1 && b2);
    EXPECT_EQ(b0->y(), b1->y());
    EXPECT_GT(b2->y(), b0->y());
    // The third button alone on its row stands in the middle.
    EXPECT_NEAR(b2->x() + b2->width() / 2.0, three.width() / 2.0 - three.fontMetrics().averageCharWidth(), 3);
    // A label text without carets gives a dialog with no buttons, not a division by zero.
    CChoiceDlg none(nullptr, "Nothing", {});
    EXPECT_EQ(none.findChild<QWidget*>("100"), nullptr);
    EXPECT_GT(none.width(), 0);
}

TEST_F(ToolkitTest, TipStaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    CTipDlg right(nullptr, screen.width() - 3, 200, "A tip at the right edge");
    EXPECT_EQ(right.geometry().left() + right.geometry().width(), screen.width());
    EXPECT_EQ(right.y(), 200 - 2 * right.fontMetrics().height());
    CTipDlg top(nullptr, 10, 5, "near the top");
    EXPECT_EQ(top.y(), 0);
    EXPECT_EQ(top.x(), 10);
}

TEST_F(ToolkitTest, ControlTextsAndMarkup) {
    // Text 800 "OK", 1544 "&Edit".
    EXPECT_EQ(dialog_text(1544), "Edit");
    EXPECT_EQ(dialog_text(1544 | 0x4000), "&Edit");
    char text[] = "^link^ and ^odd";
    strip_dialog_markup(text);
    EXPECT_STREQ(text, "^link^ and ^odd"); // an odd count: carets are characters
    char pairs[] = "&Go ^here^";
    strip_dialog_markup(pairs);
    EXPECT_STREQ(pairs, "Go here");
}

TEST_F(ToolkitTest, KeptPositionsCentreAndStayOnScreen) {
    QWidget parent;
    parent.setGeometry(100, 100, 600, 400);
    QDialog dialog(&parent);
    dialog.resize(200, 100);
    window_state.dialog_x[3] = window_state.dialog_y[3] = 0;
    keep_dialog_position(&dialog, 3, 1);
    EXPECT_NE(window_state.dialog_x[3], 0); // centred, then kept
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window_state.dialog_x[3] = int16_t(screen.right() + 500);
    window_state.dialog_y[3] = int16_t(screen.bottom() + 500);
    keep_dialog_position(&dialog, 3, 1);
    EXPECT_EQ(dialog.frameGeometry().right(), screen.right());
    EXPECT_EQ(dialog.frameGeometry().bottom(), screen.bottom());
}

TEST_F(ToolkitTest, ColourChooserKeepsThePenBitsAndRedInTheLowByte) {
    int colour = 0x2100FF00; // style 1, width 3, green
    QTimer::singleShot(50, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            d->setProperty("currentColor", QColor(255, 0, 0));
            d->accept();
        }
    });
    ASSERT_EQ(choose_color(nullptr, &colour), 1);
    EXPECT_EQ(colour, 0x210000FF);
    QTimer::singleShot(50, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    EXPECT_EQ(choose_color(nullptr, &colour), 0);
    EXPECT_EQ(colour, 0x210000FF);
}

TEST_F(ToolkitTest, ListPickKeepsItsPlaceAndCancelsCleanly) {
    write_bytes(folder / "list.nam", "0003 heading\nalpha\nbeta\ngamma\n");
    auto choose = [](int row) {
        QTimer::singleShot(30, [row] {
            QWidget* d = QApplication::activeModalWidget();
            if (!d) return;
            if (row < 0) {
                static_cast<QDialog*>(d)->reject();
                return;
            }
            auto* list = d->findChild<QListWidget*>("109");
            list->setCurrentRow(row);
            emit list->itemDoubleClicked(list->currentItem());
        });
    };
    char line[256] = "untouched";
    choose(2);
    EXPECT_EQ(pick_from_list(902, "list.nam", line, 0, 20), 2);
    EXPECT_STREQ(line, "gamma");
    EXPECT_EQ(chosen_by_click, 1);
    EXPECT_STREQ(get_config("LIS_902"), "2");
    // The next list with that title opens on entry 2.
    int proposed = -9;
    QTimer::singleShot(30, [&proposed] {
        QWidget* d = QApplication::activeModalWidget();
        proposed = d->findChild<QListWidget*>("109")->currentRow();
        static_cast<QDialog*>(d)->reject();
    });
    EXPECT_EQ(pick_from_list(902, "list.nam", line, 0, 20), -2);
    EXPECT_EQ(proposed, 2);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(pick_from_list(902, "missing.nam", line, 0, 20), -2);
}

} // namespace
