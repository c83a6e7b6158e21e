// The window a user drives: a fresh porla8's menu bar and toolbar, keys, wheel, clicks and
// drags on the chart, the dispatcher's tables reaching their prompts and parameters, prompt
// answers kept in porla.dat, and the clock in the caption.
#include <QAction>
#include <QCursor>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <QScreen>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/choice_dialog.h"
#include "app/command_tables.h"
#include "app/dialog_toolkit.h"
#include "app/hover_help.h"
#include "app/main_frame.h"
#include "app/menu_bar.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/position_dialog.h"
#include "app/tests/dialog_driver.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/hotkeys.h"
#include "app/tests/event_pump.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

// Answers the next modal dialog when it appears: `act` gets it and closes it.
void when_dialog(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

std::string dialog_prompt(QWidget* dialog) {
    auto* label = dialog->findChild<QLabel*>("351");
    return label ? label->text().toStdString() : std::string();
}

class WindowTest : public ChartWindowTest {
  protected:
    void SetUp() override {
        ChartWindowTest::SetUp();
        pump(50);
    }
    double zoom() const { return api_get_param_double(0, kParamZoomLevel); }
    void centre(double out[2]) const { api_get_centre(0, out, 0); }
    // Runs posted commands and the paint they asked for.
    void settle() {
        pump(30);
        wait_for([this] { return !view->rendering; });
        pump(30);
    }
};

TEST_F(WindowTest, FreshWindowShowsEveryMenuOfTheFileAndAToolbar) {
    QMenuBar* bar = frame->menuBar();
    QStringList titles, icons;
    for (QAction* a : bar->actions()) {
        if (a->menu()) titles << a->text();
        else if (!a->icon().isNull()) icons << a->data().toString();
    }
    EXPECT_EQ(titles, QStringList({"&File", "&View", "&Chart", "F&ind", "&Time", "&Events",
                                   "T&ables", "Tele&scope", "&Options", "&Help"}));
    // The toolbar buttons of a sky chart ('#' lines are left out).
    EXPECT_GE(icons.size(), 15);
    EXPECT_TRUE(icons.contains("2276"));
    EXPECT_TRUE(icons.contains("2134")); // sky charts only
    EXPECT_FALSE(icons.contains("2141"));
    EXPECT_FALSE(icons.contains("2000"));
    // A popup takes its labels and check marks from the engine as it opens.
    QMenu* chart_menu = bar->actions().at(2)->menu();
    frame->OnInitMenuPopup(chart_menu, 2, false);
    QAction* border = nullptr;
    for (QAction* a : chart_menu->actions())
        if (a->data().toInt() == 143) border = a;
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(border->text(), "&Border");
    EXPECT_EQ(border->isChecked(), (api_get_param_int(0, kParamFeatureBits) & 4) != 0);
    frame->grab().save(QString::fromStdString((folder / "window.png").string()));
    if (const char* keep = std::getenv("PORLA_KEEP_SCREENSHOT"))
        frame->grab().save(keep);
}

TEST_F(WindowTest, MenuAndToolbarItemsRunTheirCommands) {
    QMenuBar* bar = frame->menuBar();
    auto find = [bar](int command, bool in_menu) -> QAction* {
        for (QAction* top : bar->actions()) {
            if (!in_menu && !top->menu() && top->data().toInt() == command) return top;
            if (in_menu && top->menu())
                for (QAction* a : top->menu()->actions())
                    if (a->data().toInt() == command) return a;
        }
        return nullptr;
    };
    const double z0 = zoom();
    QAction* zoom_in = find(2276, true);
    ASSERT_NE(zoom_in, nullptr);
    zoom_in->trigger();
    settle();
    EXPECT_NEAR(zoom(), z0 + 1, 1e-9);
    QAction* button = find(2274, false);
    ASSERT_NE(button, nullptr);
    button->trigger();
    settle();
    EXPECT_NEAR(zoom(), z0, 1e-9);
    // The redraw item renders the chart again.
    QAction* redraw = find(2999, true);
    ASSERT_NE(redraw, nullptr);
    view->drawn_once = 0;
    redraw->trigger();
    EXPECT_TRUE(wait_for([this] { return view->drawn_once != 0; }));
}

TEST_F(WindowTest, KeysZoomPanAndSwitchAsTheHotkeyFileSays) {
    const double z0 = zoom();
    QTest::keyClick(view, Qt::Key_PageUp);
    settle();
    EXPECT_NEAR(zoom(), z0 + 1, 1e-9);
    QTest::keyClick(view, Qt::Key_PageDown);
    settle();
    EXPECT_NEAR(zoom(), z0, 1e-9);

    double before[2], after[2];
    centre(before);
    QTest::keyClick(view, Qt::Key_Right);
    settle();
    centre(after);
    EXPECT_GT(std::fabs(after[0] - before[0]), 1e-4) << "Right pans east or west";
    QTest::keyClick(view, Qt::Key_Up);
    settle();
    double up[2];
    centre(up);
    EXPECT_GT(up[1], after[1]) << "Up moves the centre north on a north-up chart";

    const int border = api_get_param_int(0, kParamFeatureBits) & 4;
    QTest::keyClick(view, Qt::Key_F5);
    settle();
    EXPECT_NE(api_get_param_int(0, kParamFeatureBits) & 4, border);
    // Shift+F5 is its own key code (768 + 116): the star outlines, not the border.
    const int outline = api_get_param_int(0, kParamStarOutline) & 1;
    QTest::keyClick(view, Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier);
    settle();
    EXPECT_NE(api_get_param_int(0, kParamStarOutline) & 1, outline);
    EXPECT_NE(api_get_param_int(0, kParamFeatureBits) & 4, border);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, CharactersFallBackToUpperCaseAndAltLettersBelongToTheMenus) {
    // 'A' (65) zooms in, 'b' (98) zooms out, Alt+F and Alt+Q zoom out.
    auto line = [](const char* name, char modifier, int key, int command) {
        char text[64];
        std::snprintf(text, sizeof text, "%-25s%c%3d%6d\r\n", name, modifier, key, command);
        return std::string(text);
    };
    write_bytes(folder / "hotkey.dat", line("A", ' ', 65, 2276) + line("b", ' ', 98, 2274) +
                                           line("Alt+F", 'A', 70, 2274) + line("Alt+Q", 'A', 81, 2274) +
                                           "Z\r\na\r\n");
    ASSERT_NE(load_hotkeys(), nullptr);
    const double z0 = zoom();
    view->OnChar('a'); // no entry for 97: the entry for 65
    settle();
    EXPECT_NEAR(zoom(), z0 + 1, 1e-9);
    view->OnChar('B'); // an upper-case letter is not tried in lower case
    settle();
    EXPECT_NEAR(zoom(), z0 + 1, 1e-9);
    window_state.menu_title_length = 99; // titles cut (not shortened): their letters are taken
    CPorla8View::busy = 0;
    view->RebuildMenu();
    EXPECT_FALSE(view->OnSysChar('f')) << "F opens the File menu";
    settle();
    EXPECT_NEAR(zoom(), z0 + 1, 1e-9);
    EXPECT_TRUE(view->OnSysChar('q'));
    settle();
    EXPECT_NEAR(zoom(), z0, 1e-9);
    EXPECT_FALSE(view->OnSysChar('w')) << "no entry: the menu bar gets the key";
}

TEST_F(WindowTest, WheelZoomsPerNotchAndKeepsTheRemainder) {
    api_set_zoom_level(0, 3.0, 0); // a level with room both ways (the installed chart is at 1)
    const double z0 = zoom();
    view->OnMouseWheel(60);
    EXPECT_NEAR(zoom(), z0, 1e-9);
    view->OnMouseWheel(60);
    EXPECT_NEAR(zoom(), z0 + 1, 1e-9);
    view->OnMouseWheel(-240);
    EXPECT_NEAR(zoom(), z0 - 1, 1e-9);
    view->OnMouseWheel(61);
    EXPECT_EQ(view->wheel_accumulator, -59);
    // A middle press empties what was left.
    view->OnMButtonDown(0, 10, 10);
    EXPECT_EQ(view->wheel_accumulator, 0);
    view->button_bits = 0;
}

TEST_F(WindowTest, ClickRecentresDragZoomsShiftClickZoomsOut) {
    // A click re-centres on the sky position of the pixel.
    double expected[2];
    const double pixel[2] = {200, 150};
    api_screen_to_sky(0, expected, pixel);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    settle();
    double now[2];
    centre(now);
    EXPECT_NEAR(std::remainder(now[0] - expected[0], 2 * kPi), 0.0, 1e-6);
    EXPECT_NEAR(now[1], expected[1], 1e-6);

    // Ten pixels is still a click: no zoom.
    const double z0 = zoom();
    view->OnLButtonDown(0, 300, 300);
    view->OnLButtonUp(0, 310, 305);
    settle();
    EXPECT_NEAR(zoom(), z0, 1e-9);

    // A drag zooms to the box.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(450, 350));
    QTest::mouseMove(view, QPoint(520, 400));
    const QImage during = view->window_image();
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(520, 400));
    settle();
    EXPECT_GT(zoom(), z0 + 1.0);

    // Shift+click zooms out one level.
    const double z1 = zoom();
    view->OnLButtonDown(4, 450, 350);
    view->OnLButtonUp(4, 450, 350);
    settle();
    EXPECT_NEAR(zoom(), z1 - 1, 1e-6);
    (void)during;
}

TEST_F(WindowTest, NormalDragCentresOnTheBoxMiddleAndTheMiddleButtonMirrors) {
    set_config("NORMAL_DRAG", "1");
    double expected[2];
    const double middle[2] = {200, 150};
    api_screen_to_sky(0, expected, middle);
    view->OnLButtonDown(0, 100, 100);
    view->OnMouseMove(0, 300, 200);
    view->OnLButtonUp(0, 300, 200);
    settle();
    double now[2];
    centre(now);
    EXPECT_NEAR(std::remainder(now[0] - expected[0], 2 * kPi), 0.0, 1e-6);
    EXPECT_NEAR(now[1], expected[1], 1e-6);
    set_config("NORMAL_DRAG", "");

    // A middle drag zooms out by the mirrored level: 2 x current - box level, at most 20.
    api_set_zoom_level(0, 6.0, 0);
    settle();
    const int box[4] = {400, 300, 520, 380};
    int shown[4];
    const double box_level = api_zoom_box(0, box, shown);
    view->OnMButtonDown(0, 400, 300);
    const double z = view->TrackRubberBand(520, 380);
    EXPECT_NEAR(z, std::clamp(2 * 6.0 - box_level, 1.0, 20.0), 1e-9);
    view->OnMButtonUp(0, 520, 380);
    settle();
    EXPECT_NEAR(zoom(), std::clamp(2 * 6.0 - box_level, 1.0, 20.0), 1e-6);
}

TEST_F(WindowTest, RubberBandIsDrawnAndErasedInExclusiveOr) {
    const QImage before = view->window_image().copy();
    view->OnLButtonDown(0, 300, 300);
    view->OnMouseMove(0, 380, 350);
    EXPECT_NE(view->window_image(), before) << "the box is drawn";
    view->OnMouseMove(0, 400, 360);
    view->TrackRubberBand(300, 300); // the release's erase
    view->button_bits = 0;
    EXPECT_EQ(view->window_image(), before) << "erasing leaves the chart as it was";
}

TEST_F(WindowTest, PromptAnswerIsKeptInPorlaDat) {
    // Command 2037 asks for a date first (prompt 180, kept as DLG_2180) and sets it.
    when_dialog([](QWidget* d) {
        d->findChild<QLineEdit*>("107")->setText("2000 1 1 12:00");
        static_cast<QDialog*>(d)->accept();
    });
    view->DispatchCommand(2037);
    EXPECT_STREQ(get_config("DLG_2180"), "2000 1 1 12:00");
    EXPECT_NE(read_bytes(folder / "porla.dat").find("DLG_2180=2000 1 1 12:00"), std::string::npos);
    // The next time the answer is proposed.
    std::string proposed;
    when_dialog([&proposed](QWidget* d) {
        proposed = d->findChild<QLineEdit*>("107")->text().toStdString();
        static_cast<QDialog*>(d)->reject();
    });
    view->DispatchCommand(2037);
    EXPECT_EQ(proposed, "2000 1 1 12:00");
}

TEST_F(WindowTest, EveryPromptRowReachesItsPrompt) {
    auto prompt_of = [this](int command) {
        std::string seen;
        when_dialog([&seen](QWidget* d) {
            seen = dialog_prompt(d);
            static_cast<QDialog*>(d)->reject();
        });
        view->DispatchCommand(command);
        return seen;
    };
    for (const PromptFindRow& row : kPromptFindTable) {
        const char* t = api_text(row.prompt);
        EXPECT_EQ(prompt_of(uint16_t(row.command)), t ? t : "") << "T1 command " << row.command;
    }
    for (const PromptFirstRow& row : kPromptFirstTable) {
        const char* t = api_text(row.prompt);
        EXPECT_EQ(prompt_of(row.command), t ? t : "") << "T3 command " << row.command;
    }
    // A cancelled prompt ends the command: nothing shown, nothing redrawn.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowTest, EveryToggleRowChangesItsParameter) {
    for (int i = 0; i < int(std::size(kToggleTable)); ++i) {
        const ToggleRow& row = kToggleTable[i];
        const uint32_t p22 = uint32_t(api_get_param_int(0, kParamFeatureBits)), p23 = uint32_t(api_get_param_int(0, kParamAutomarkBits));
        const uint32_t before = uint32_t(api_get_param_int(0, row.param));
        if (row.command == 186)
            when_dialog([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
        view->DispatchCommand(row.command);
        if (i < kThreeStateRows) {
            uint32_t a = p22, b = p23;
            three_state_step(row.mask, &a, &b);
            EXPECT_EQ(uint32_t(api_get_param_int(0, kParamFeatureBits)), a) << row.command;
            EXPECT_EQ(uint32_t(api_get_param_int(0, kParamAutomarkBits)), b) << row.command;
        } else {
            EXPECT_EQ(uint32_t(api_get_param_int(0, row.param)), before ^ row.mask) << row.command;
        }
    }
    // Three presses of a three-state row on a clear bit: (1,1), (1,0), (0,1).
    uint32_t a = 0, b = 0;
    three_state_step(8, &a, &b);
    EXPECT_EQ(a & 8, 8u);
    EXPECT_EQ(b & 8, 8u);
    three_state_step(8, &a, &b);
    EXPECT_EQ(b & 8, 0u);
    three_state_step(8, &a, &b);
    EXPECT_EQ(a & 8, 0u);
    EXPECT_EQ(b & 8, 8u);
}

TEST_F(WindowTest, ListRowsMarksAndLaterHandlers) {
    // Marks by number: mark07.txt loads when it is there.
    api_set_zoom_level(0, 7.0, 0);
    EXPECT_EQ(api_save_settings(0, "mark07.txt", "seven"), 0);
    api_set_zoom_level(0, 3.0, 0);
    view->DispatchCommand(9807);
    EXPECT_NEAR(zoom(), 7.0, 1e-9);
    // The marks list: the pick loads the chosen mark.
    write_bytes(folder / "marks.nam", "0002 marks\nmark07.txt     seven\nstartup.mar    start\n");
    api_set_zoom_level(0, 3.0, 0);
    when_dialog([](QWidget* d) {
        auto* list = d->findChild<QListWidget*>("109");
        list->setCurrentRow(0);
        d->findChild<QAbstractButton*>("1")->click();
    });
    view->DispatchCommand(32769);
    EXPECT_NEAR(zoom(), 7.0, 1e-9);
    EXPECT_STREQ(get_config("LIS_902"), "0");
}

// Deleting a mark asks by its name and takes only plain names in the working folder.
TEST_F(WindowTest, MarkDeletionTakesOnlyPlainNamesInTheWorkingFolder) {
    // The decoy lies in the parent folder, where the entry's "../" points; its name is the
    // test process's own, since other runs share that parent.
    const std::string decoy = "k" + std::to_string(getpid());
    const std::filesystem::path outside = folder.parent_path() / decoy;
    write_bytes(outside, "x");
    write_bytes(folder / decoy, "x");
    // A marks list whose own entry names a file outside the folder, through either separator
    // (the paths take '\\' as '/'); the pick list is made from it and that entry is chosen.
    for (const char* up : {"../", "..\\"}) {
        SCOPED_TRACE(up);
        std::string marks = "0003" + std::string(47, ' ') + "!\n";
        for (const std::string& name :
             {std::string("startup.mar"), std::string("default.mar"), up + decoy}) {
            std::string line = name;
            line.resize(15, ' ');
            line += "evil";
            line.resize(51, ' ');
            marks += line + "!\n";
        }
        write_bytes(folder / "marks.nam", marks);
        boxes.clear();
        set_message_box_handler([this](const std::string& t, const std::string& c, int f) {
            boxes.push_back({t, c, f});
            return int(ANSWER_YES);
        });
        when_dialog([](QWidget* w) {
            if (auto* list = w->findChild<QListWidget*>()) list->setCurrentRow(0);
            if (auto* ok = w->findChild<QPushButton*>("1")) ok->click();
            else QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        view->DispatchCommand(32771);
        settle();
        EXPECT_TRUE(std::filesystem::exists(outside));
        EXPECT_TRUE(std::filesystem::exists(folder / decoy));
        write_bytes(outside, "x");
        // The question names the mark by its description alone, without the list's end mark.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].text, "Delete the mark evil?");
    }
    std::error_code ec;
    std::filesystem::remove(outside, ec);
}

TEST_F(WindowTest, RightClickNamesTheObjectAndOffersItsActions) {
    // The nearest object to a pixel: pick at the centre, then click where it was found.
    char text[500] = {0};
    // The pixel the click gives: on the installed whole-sky chart two objects may lie either
    // side of half a pixel. The clock stopped at a fixed time: a tick between the pick and the
    // click would turn the sky under the pixel.
    api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~1);
    api_set_param_double(0, kParamChartJd, 2460409.25); // 2024 Apr 8 18:00 UT
    view->DispatchCommand(9999);
    settle();
    const double centre_pixel[2] = {double(view->width() / 2), double(view->height() / 2)};
    ASSERT_EQ(api_identify_object(0, centre_pixel, 0, text, 0), 0);
    const int kind = api_get_param_int(0, kParamFoundKind);
    ASSERT_NE(text[0], 0) << "something is drawn near the centre";
    std::vector<std::string> lines;
    int buttons = 0;
    when_dialog([&](QWidget* d) {
        if (auto* choice = qobject_cast<CChoiceDlg*>(d)) lines = choice->lines();
        while (d->findChild<QWidget*>(QString::number(100 + buttons))) ++buttons;
        static_cast<QDialog*>(d)->reject();
    });
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier,
                      QPoint(view->width() / 2, view->height() / 2));
    settle();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::string(text).substr(0, lines[0].size()));
    EXPECT_EQ(api_get_param_int(0, kParamFoundKind), kind);
    EXPECT_GE(buttons, 3);
    EXPECT_TRUE(boxes.empty()) << "Esc does nothing";
}

TEST_F(WindowTest, ARightClickOnABrightStarGivesTheStarFirstBesideTheClick) {
    // On the installed chart each bright star, centred by Find, is the first pick of a right
    // click on it (not its figure line or its name label, and never a pick without a text),
    // and the pick dialog opens at the click. At a fixed time: the installed chart opens on the
    // present, where an artificial satellite of the day may pass in front of the star.
    api_set_param_double(0, kParamChartJd, 2460409.25); // 2024 Apr 8 18:00 UT
    for (const char* name : {"Betelgeuse", "Sirius", "Vega", "Achernar"}) {
        SCOPED_TRACE(name);
        double star[2];
        ASSERT_EQ(api_find_object(0, -1, name, star), 0);
        api_set_centre(0, star, 1);
        view->DispatchCommand(9999);
        settle();
        double pixel[2];
        api_sky_to_screen(0, pixel, star);
        const QPoint at(int(std::lround(pixel[0])), int(std::lround(pixel[1])));
        std::vector<std::string> lines;
        QPoint opened;
        when_dialog([&](QWidget* d) {
            if (auto* choice = qobject_cast<CChoiceDlg*>(d)) lines = choice->lines();
            opened = d->geometry().topLeft();
            static_cast<QDialog*>(d)->reject();
        });
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, at);
        settle();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(api_get_param_int(0, kParamFoundKind), 10012) << lines[0]; // a star
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        EXPECT_NE(text.find("HIP "), std::string::npos) << text;
        const QPoint click = view->mapToGlobal(at);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (screen.contains(click + QPoint(300, 300))) {
            EXPECT_LE((opened - click).manhattanLength(), 40) << "opened at " << opened.x() << "," << opened.y()
                                                              << ", clicked at " << click.x() << "," << click.y();
        }
    }
}

TEST_F(WindowTest, HoverOverAToolbarButtonShowsItsDescription) {
    QMenuBar* bar = frame->menuBar();
    QAction* button = nullptr;
    for (QAction* a : bar->actions())
        if (!a->menu() && a->data().toInt() == 2276) button = a;
    ASSERT_NE(button, nullptr);
    const QPoint target = bar->mapToGlobal(bar->actionGeometry(button).center());
    QCursor::setPos(target);
    if (QCursor::pos() != target) GTEST_SKIP() << "this platform does not move the cursor";
    view->OnTimer(1);
    EXPECT_EQ(frame->windowTitle(), "Zoom in one level");
    // In tip mode the text goes into the tip window instead.
    window_state.hover_text_mode = 1;
    QCursor::setPos(target + QPoint(1, 0));
    view->OnTimer(1); // the same item: nothing changes
    QCursor::setPos(view->mapToGlobal(QPoint(300, 300)));
    view->OnTimer(1);
    EXPECT_EQ(view->tip_window, nullptr);
    QCursor::setPos(target);
    view->OnTimer(1);
    ASSERT_NE(view->tip_window, nullptr);
    EXPECT_EQ(static_cast<CTipDlg*>(view->tip_window)->text(), "Zoom in one level");
    window_state.hover_text_mode = 0;
}

TEST_F(WindowTest, RightDragMeasuresAndAppendsTheCaptureLine) {
    set_config("CAPTURE_LINES", "capture.txt");
    view->OnRButtonDown(0, 100, 100);
    view->OnMouseMove(0, 300, 200);
    view->OnRButtonUp(0, 300, 200);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].text.empty());
    const std::string line = read_bytes(folder / "capture.txt");
    ASSERT_EQ(line.size(), 41u); // four "%10.5lf" and the line end
    double values[4];
    ASSERT_EQ(std::sscanf(line.c_str(), "%10lf%10lf%10lf%10lf", &values[0], &values[1], &values[2],
                          &values[3]), 4);
    double release[2];
    const double pixel[2] = {300, 200};
    api_screen_to_sky(0, release, pixel);
    EXPECT_NEAR(values[0], std::fmod(3600 + release[0] * 180 / kPi, 360.0), 1e-5);
    EXPECT_NEAR(values[1], release[1] * 180 / kPi, 1e-5);
    // A capture file that cannot be opened is skipped; the measurement is still shown.
    set_config("CAPTURE_LINES", "no/such/folder/capture.txt");
    view->OnRButtonDown(0, 100, 100);
    view->OnRButtonUp(0, 300, 200);
    EXPECT_EQ(boxes.size(), 2u);
    set_config("CAPTURE_LINES", "");
}

TEST_F(WindowTest, CaptionClockAdvancesInClockMode) {
    api_set_param_int(0, kParamClockBits, (api_get_param_int(0, kParamClockBits) | 1) & ~2); // clock mode on
    api_set_param_double(0, kParamAnimationStep, 1.0 / 24);                          // one hour a tick
    const double jd = api_get_param_double(0, kParamChartJd);
    const QString caption = frame->windowTitle();
    view->OnTimer(1);
    settle();
    // The view's own half-second timer may tick too while the chart is drawn on a busy
    // machine: the clock moves by whole steps, at least the one asked for.
    const double ticks = (api_get_param_double(0, kParamChartJd) - jd) * 24;
    EXPECT_GE(ticks, 1 - 1e-6);
    EXPECT_NEAR(ticks, std::round(ticks), 1e-4);
    EXPECT_TRUE(frame->windowTitle().startsWith("PORLA 8.0"));
    EXPECT_NE(frame->windowTitle(), caption);
}

// Full screen hides the menu bar with the toolbar; F11 and Escape bring them back (F11 also
// goes back into it, as the hotkey file binds it), and F1 opens the help.
TEST_F(WindowTest, FullScreenIsLeftWithF11OrEscapeAndF1OpensTheHelp) {
    QAction* item = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == 2997) item = a;
    ASSERT_NE(item, nullptr);
    item->trigger();
    settle();
    ASSERT_TRUE(frame->isFullScreen());
    EXPECT_FALSE(frame->menuBar()->isVisible());
    QTest::keyClick(view, Qt::Key_F11);
    settle();
    EXPECT_FALSE(frame->isFullScreen());
    EXPECT_TRUE(frame->menuBar()->isVisible());
    QTest::keyClick(view, Qt::Key_F11);
    settle();
    ASSERT_TRUE(frame->isFullScreen());
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(frame->isFullScreen());
    EXPECT_TRUE(frame->menuBar()->isVisible());

    bool help_shown = false;
    auto give_up = answer_next_modal([&help_shown](QWidget* w) {
        if (w->objectName() != "105") return false;
        help_shown = true;
        w->close();
        return true;
    });
    QTest::keyClick(view, Qt::Key_F1);
    EXPECT_TRUE(wait_for([&help_shown] { return help_shown; }));
    give_up();
    settle();
}

// A fresh install shows right ascensions in hours, minutes and seconds (the position entry
// of View > Centre on coordinates shows the chart centre so).
TEST_F(WindowTest, AFreshInstallShowsRightAscensionInHoursMinutesAndSeconds) {
    QString ra;
    auto give_up = answer_next_modal([&ra](QWidget* w) {
        auto* d = qobject_cast<CRADecDlg*>(w);
        if (!d) return false;
        ra = d->ra_text;
        d->reject();
        return true;
    });
    view->DispatchCommand(21);
    give_up();
    EXPECT_TRUE(QRegularExpression("^\\s*\\d+h\\s*\\d+m\\s*\\d+(\\.\\d+)?s\\s*$").match(ra).hasMatch())
        << ra.toStdString();
}

} // namespace
