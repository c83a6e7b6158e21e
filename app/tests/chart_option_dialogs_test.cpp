// The chart option dialogs and panels driven from the window: OK without changes and Cancel
// leave every parameter as it was, the comet list is rewritten byte for byte, the panels post
// their commands, and the rules of the CCD frames, the overlay list and the asteroid limit.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/chart_option_commands.h"
#include "app/chart_option_dialogs.h"
#include "app/display_dialogs.h"
#include "app/tests/dialog_driver.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "drive/engine_startup.h"
#include "solar/asteroid_files.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

namespace {

std::vector<std::string> snapshot(int slot) {
    std::vector<std::string> out;
    for (int n = 1; n <= kParamCount; ++n) {
        const ParamInfo info = param_info(n);
        const void* p = api_param_address(slot, n);
        size_t size = 0;
        switch (info.type) {
        case PARAM_INT:
        case PARAM_UNSIGNED: size = 4; break;
        case PARAM_DOUBLE: size = 8; break;
        case PARAM_INT16: size = 2; break;
        case PARAM_TEXT: size = 1; break;
        default: continue;
        }
        if (p) out.push_back(std::to_string(n) + ":" + std::string(static_cast<const char*>(p), size * size_t(info.count)));
    }
    const ChartState* c = chart_at(slot);
    out.push_back("colours:" + std::string(reinterpret_cast<const char*>(c->colour_words_more), sizeof c->colour_words_more));
    return out;
}

std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i].substr(0, a[i].find(':'));
    return a.size() == b.size() ? "" : "size";
}

QLineEdit* edit(QWidget* w, int id) {
    return w->findChild<QLineEdit*>(QString::number(id));
}

class ChartOptionTest : public ChartWindowTest {
  protected:
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    // Runs a command; each modal dialog that opens (the first, then those it opens) is
    // answered once by `act` with its number in the run.
    void run(int command, std::function<void(QWidget*, int)> act, const char* picture = nullptr) {
        int step = 0;
        std::vector<QPointer<QWidget>> answered;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible()) return;
            for (const auto& a : answered)
                if (a == w) return;
            answered.push_back(w);
            if (picture && step == 0) save_png(w, picture);
            act(w, step++);
        });
        poll.start();
        view->DispatchCommand(command);
        poll.stop();
        settle();
    }
};

// OK the first dialog, cancel everything it leads to (lists, further dialogs).
void ok_then_cancel(QWidget* w, int step) {
    if (step == 0 && w->findChild<QAbstractButton*>("1")) press(w, 1);
    else if (auto* b = w->findChild<QAbstractButton*>("2")) b->click();
    else w->close();
}

TEST_F(ChartOptionTest, OkWithoutChangesAndCancelLeaveEveryParameter) {
    // Values the dialogs show rounded or in another unit.
    api_set_param_int(0, kParamEphemerisSunLimit, 1234);
    int* limits = static_cast<int*>(api_param_address(0, kParamClassFaintLimits));
    limits[3] = -5;
    limits[7] = 123;
    api_set_param_int(0, kParamPlanetBits, 0x14);
    api_set_param_int(0, kParamEphemerisBits, 0x70000005);
    api_set_param_double(0, kParamMotionLineDays, 0.123456789);
    api_set_param_int(0, kParamFoundDetail, 7);
    api_set_param_int(0, kParamFoundKind, 10002);
    settle();
    const struct {
        int command;
        const char* name;
    } cases[] = {{2020, "class table"}, {2135, "ephemeris items"}, {2137, "background"},
                 {2598, "deep-sky classes"}, {2599, "deep-sky outlines"}, {2896, "asteroids"},
                 {2899, "class of the picked object"}, {4, "overlay classes"},
                 {2502, "user catalogues"}};
    for (const auto& c : cases) {
        const auto before = snapshot(0);
        const std::string file = read_bytes(folder / "overlays.nam");
        const std::string picture = "option_" + std::to_string(c.command) + ".png";
        // Lists are answered by choosing their first entry once.
        run(c.command, [](QWidget* w, int step) {
            if (auto* list = w->findChild<QListWidget*>("109"); list && step == 0) {
                list->setCurrentRow(0);
                press(w, 1);
            } else if (step == 1 && w->findChild<QAbstractButton*>("1") && !w->findChild<QListWidget*>("109")) {
                press(w, 1);
            } else {
                ok_then_cancel(w, step);
            }
        }, picture.c_str());
        EXPECT_EQ(first_difference(snapshot(0), before), "") << "OK of " << c.name;
        EXPECT_EQ(read_bytes(folder / "overlays.nam"), file) << c.name;
        run(c.command, [](QWidget* w, int) {
            for (auto* e : w->findChildren<QLineEdit*>()) e->setText("3");
            for (auto* b : w->findChildren<QCheckBox*>()) b->setChecked(!b->isChecked());
            if (auto* b = w->findChild<QAbstractButton*>("2")) b->click();
            else w->close();
        });
        EXPECT_EQ(first_difference(snapshot(0), before), "") << "Cancel of " << c.name;
    }
}

TEST_F(ChartOptionTest, ClassTableAndClassSettingsStoreWhatTheControlsSay) {
    int* words = static_cast<int*>(api_param_address(0, kParamClassBits));
    int* limits = static_cast<int*>(api_param_address(0, kParamClassFaintLimits));
    words[7] = 1;
    limits[7] = 100;
    run(2020, [](QWidget* w, int) {
        w->findChild<QRadioButton*>(QString::number(401 + 4 * 7 + 2))->click();
        EXPECT_TRUE(edit(w, 471 + 7)->isEnabled());
        edit(w, 471 + 7)->setText("-0.4");
        press(w, 1);
    });
    EXPECT_EQ(words[7] & 3, 2);
    EXPECT_EQ(limits[7], -4);
    // The picked object's class opens its own row of the table.
    api_set_param_int(0, kParamFoundKind, 10002);
    api_set_param_int(0, kParamFoundDetail, 7);
    run(2899, [](QWidget* w, int) {
        EXPECT_EQ(edit(w, 471)->text(), "-0.4");
        w->findChild<QRadioButton*>("552")->click();
        w->findChild<QCheckBox*>("501")->setChecked(true);
        press(w, 1);
    });
    EXPECT_EQ(words[7] & 7, 1 | 4);
}

TEST_F(ChartOptionTest, CometListIsRewrittenLineForLine) {
    const std::string head = "3 comets\n";
    const std::string c1 = "C/2020 F3 (NEOWISE)                         3.68110  7 2020 ...........   0.2946400   0.9991700 128.9375000  37.2786000  61.0104000 2000.0    6.5   4.00  \n";
    const std::string a1 = "(1) Ceres                                  14.50000  5 2024 243.3000000   2.5500000   0.0785000  10.5870000  73.4230000  80.2550000 2000.0    3.3   0.12 A\n";
    const std::string c2 = "(new comet)\n";
    write_bytes(folder / "comets.dat", head + c1 + a1 + c2);
    // Replacing an entry keeps the count and changes that line only.
    CAddCometDlg d(frame);
    d.name = "(1) Ceres";
    d.index = 1;
    d.minor_planet = true;
    d.q = 2;
    d.e = 0.5;
    d.date_text = "11.5 Jul 2001";
    d.init_once();
    EXPECT_EQ(edit(&d, 474)->text(), "4");
    ASSERT_TRUE(d.findChild<QLineEdit*>("472"));
    d.accept();
    ASSERT_EQ(d.SaveComet(1), 0);
    std::string after = read_bytes(folder / "comets.dat");
    const std::string written = after.substr(head.size() + c1.size(), after.find('\n', head.size() + c1.size()) + 1 - head.size() - c1.size());
    EXPECT_EQ(written.substr(0, 41), std::string("(1) Ceres").append(32, ' '));
    EXPECT_EQ(written.substr(42, 17), " 11.50000  7 2001");
    EXPECT_EQ(written.substr(72, 11), "  2.0000000");
    EXPECT_EQ(written.substr(132, 6), "2000.0");
    EXPECT_EQ(written.back(), '\n');
    EXPECT_EQ(written[152], 'A');
    EXPECT_EQ(after, head + c1 + written + c2);
    // An entry at the count's number or beyond is added after the counted lines.
    d.index = -1;
    ASSERT_EQ(d.SaveComet(3), 0);
    after = read_bytes(folder / "comets.dat");
    EXPECT_EQ(after, "4 comets\n" + c1 + written + c2 + written);
    // A month word that names no month is refused and writes nothing.
    const std::string kept = read_bytes(folder / "comets.dat");
    d.date_text = "11.5 Smarch 2001";
    EXPECT_EQ(d.SaveComet(0), -2);
    EXPECT_EQ(read_bytes(folder / "comets.dat"), kept);
    edit(&d, 472)->setText("11.5 Smarch 2001");
    d.show();
    d.accept();
    EXPECT_FALSE(boxes.empty());
    EXPECT_TRUE(d.isVisible());
    d.hide();
    // Delete leaves the line out and lowers the count.
    d.index = 0;
    d.name = "C/2020 F3 (NEOWISE)";
    set_message_box_handler([](const std::string&, const std::string&, int) { return int(ANSWER_YES); });
    d.OnDelete();
    after = read_bytes(folder / "comets.dat");
    EXPECT_EQ(after, "3 comets\n" + written + c2 + written);
    EXPECT_FALSE(std::filesystem::exists(folder / "now_comt.dat"));
}

TEST_F(ChartOptionTest, CcdFramePanelKeepsInchesAndStepsTheAngle) {
    set_config("CCD_ANGLE_STEP", "");
    api_set_param_double(0, kParamFocalLength, 10.0); // inches
    api_set_param_int(0, kParamPlaceFormat, 0);       // metric
    api_set_param_int(0, kParamCcdCamera, 10);      // the one-pixel photometer of the camera list
    api_set_param_double(0, kParamCcdRotation, 358 * kPi / 180);
    view->DispatchCommand(145);
    auto* panel = QApplication::topLevelWidgets().isEmpty() ? nullptr : frame->findChild<CCCDFrameDlg*>();
    ASSERT_NE(panel, nullptr);
    save_png(panel, "ccd_frames.png");
    EXPECT_EQ(edit(panel, 235)->text(), "254");
    EXPECT_FALSE(panel->findChild<QLabel*>("323")->text().contains(';'));
    press(panel, 231);
    EXPECT_EQ(edit(panel, 230)->text(), "3");
    edit(panel, 230)->setText("2");
    press(panel, 232);
    EXPECT_EQ(edit(panel, 230)->text(), "357");
    edit(panel, 230)->setText("30");
    view->DispatchCommand(2013);
    EXPECT_NEAR(api_get_param_double(0, kParamCcdRotation), 0.5235987755982988, 1e-12);
    // Applying in millimetres keeps the stored inches.
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamFocalLength), 10.0);
    edit(panel, 235)->setText("508");
    view->DispatchCommand(2013);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamFocalLength), 20.0);
    QPointer<CCCDFrameDlg> kept = panel;
    view->DispatchCommand(145);
    EXPECT_TRUE(wait_until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return kept.isNull();
    }));
}

TEST_F(ChartOptionTest, AnimationPanelPostsItsButtonsAndClosesOnOk) {
    api_set_param_int(0, kParamFollowedObject, 0);
    view->DispatchCommand(2503);
    auto* panel = frame->findChild<CAnimDlg*>();
    ASSERT_NE(panel, nullptr);
    save_png(panel, "animation_panel.png");
    for (int id = 551; id <= 553; ++id) EXPECT_FALSE(panel->findChild<QRadioButton*>(QString::number(id))->isChecked());
    panel->findChild<QRadioButton*>("552")->click();
    EXPECT_EQ(api_get_param_int(0, kParamFollowedObject), -2);
    api_set_param_double(0, kParamAnimationStep, 1.0);
    press(panel, 296); // run backward: clock on, the step negated
    ASSERT_TRUE(wait_until([] { return (api_get_param_int(0, kParamClockBits) & 1) != 0; }));
    EXPECT_LT(api_get_param_double(0, kParamAnimationStep), 0);
    press(panel, 298); // stop
    ASSERT_TRUE(wait_until([] { return (api_get_param_int(0, kParamClockBits) & 1) == 0; }));
    QPointer<CAnimDlg> kept = panel;
    press(panel, 1);
    EXPECT_TRUE(wait_until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return kept.isNull();
    }));
}

TEST_F(ChartOptionTest, OverlayWindowSetsTheToolAndClosesWithTheOverlay) {
    api_set_param_int(0, kParamCurrentOverlay, 3);
    api_set_param_int(0, kParamDrawingTool, 7);
    api_set_param_int(0, kParamOverlayColour, 0x123456);
    open_overlay_window(view, 0);
    auto* window = frame->findChild<COverlayEditDlg*>();
    ASSERT_NE(window, nullptr);
    save_png(window, "overlay_window.png");
    EXPECT_TRUE(window->findChild<QRadioButton*>("552")->isChecked());
    window->findChild<QRadioButton*>("553")->click();
    ASSERT_TRUE(wait_until([] { return api_get_param_int(0, kParamDrawingTool) == 8; }));
    EXPECT_EQ(api_get_param_int(0, kParamOverlayColour), 0x123456);
    QPointer<COverlayEditDlg> kept = window;
    press(window, 1);
    EXPECT_TRUE(wait_until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return kept.isNull();
    }));
    EXPECT_EQ(api_get_param_int(0, kParamCurrentOverlay), 0);
    EXPECT_EQ(api_get_param_int(0, kParamDrawingTool), 0);
}

TEST_F(ChartOptionTest, OverlayWidthsAreWrittenInThreeCharacters) {
    EXPECT_EQ(overlay_width(12.5), " 12");
    EXPECT_EQ(overlay_width(0.5), ".50");
    EXPECT_EQ(overlay_width(2.25), "2.2");
    const std::string head = "0002                                               !\n";
    const std::string first = "constbnd     * Constellation boundaries      180 0.0\n";
    const std::string second = "milkyway       Milky Way outline               5 0.0\n";
    write_bytes(folder / "overlays.nam", head + first + second);
    // The second record: shown, its largest field 12.5 degrees; the other width keeps its
    // characters.
    answer_next_dialog([](QWidget* w) {
        w->findChild<QRadioButton*>("552")->click();
        edit(w, 473)->setText("12.5");
        press(w, 1);
    });
    EXPECT_EQ(overlay_class_dialog(frame, 0, "milkyway"), 0);
    EXPECT_EQ(read_bytes(folder / "overlays.nam"),
              head + first + "milkyway     * Milky Way outline              12 0.0\n");
    // Cancel, or a name not in the list, writes nothing.
    answer_next_dialog([](QWidget* w) { press(w, 2); });
    EXPECT_EQ(overlay_class_dialog(frame, 0, "constbnd"), -1);
    EXPECT_EQ(overlay_class_dialog(frame, 0, "nosuch"), -1);
    EXPECT_EQ(read_bytes(folder / "overlays.nam"),
              head + first + "milkyway     * Milky Way outline              12 0.0\n");
}

// Each installed overlay's dialog shows the colour its lines are drawn in: the colour of the
// drawing kind of the overlay file's records (the figures are not shown in the boundaries'
// colour).
TEST_F(ChartOptionTest, OverlayDialogShowsTheColourItsLinesAreDrawnIn) {
    ChartState* c = chart_at(0);
    ASSERT_NE(c, nullptr);
    // Distinct colour words, so that a colour taken from another element shows.
    for (int i = 0; i < 10; ++i) {
        c->colour_words[i] = 0x101010 * (i + 1);
        c->colour_words_more[i] = 0x800000 + 0x010101 * (i + 1);
    }
    // The chart colour of each drawing kind, as the overlay layer takes it.
    auto colour_of_kind = [c](int kind) {
        switch (kind) {
        case 1: return c->colour_words[4];
        case 2: return c->colour_words[5];
        case 3: return c->colour_words[6];
        case 7: return c->colour_words_more[3];
        default: return -1;
        }
    };
    for (const char* name : {"constlin", "constbnd", "constlab"}) {
        const std::string path = std::string("text\\") + name + ".ove";
        FILE* f = open_data_file(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        unsigned char head[4] = {0};
        const size_t got = std::fread(head, 1, 4, f);
        std::fclose(f);
        ASSERT_EQ(got, 4u) << path;
        const int kind = int16_t(head[2] | (head[3] << 8));
        int shown = -2;
        const std::string picture = std::string("overlay_") + name + ".png";
        answer_next_dialog([&shown, &picture, this](QWidget* w) {
            if (auto* d = qobject_cast<CClassDispDlg*>(w)) shown = d->colour;
            save_png(w, picture.c_str());
            press(w, 2);
        });
        EXPECT_EQ(overlay_class_dialog(frame, 0, name), -1);
        EXPECT_EQ(shown, colour_of_kind(kind)) << name << " records of kind " << kind;
    }
}

TEST_F(ChartOptionTest, AsteroidLimitOfExactlyOneBillionStays) {
    reset_asteroid_files(1000000000L);
    CAstDispDlg d(frame);
    answer_next_dialog([](QWidget* w) {
        EXPECT_EQ(edit(w, 369)->text(), "10000");
        EXPECT_FALSE(w->findChild<QCheckBox*>("370")->isChecked());
        press(w, 1);
    });
    EXPECT_EQ(asteroid_display_dialog(frame, 0), 1);
    EXPECT_EQ(asteroid_number_limit(), 1000000000L);
}

TEST_F(ChartOptionTest, SatellitePassValuesComeBackAsTheyWere) {
    set_config("SATELL_PASS", "0,10,2.5,4,-12");
    api_set_param_int(0, kParamFoundKind, 10013);
    run(2359, [](QWidget* w, int step) {
        if (step == 0) {
            EXPECT_FALSE(w->findChild<QCheckBox*>("501")->isChecked());
            EXPECT_FALSE(w->findChild<QLineEdit*>("331")->isEnabled());
            EXPECT_EQ(edit(w, 328)->text(), "2.5");
            press(w, 1);
        } else {
            w->close();
        }
    });
    EXPECT_STREQ(get_config("SATELL_PASS"), "0,10,2.5,4,-12");
    run(2359, [](QWidget* w, int step) {
        if (step == 0) {
            w->findChild<QCheckBox*>("501")->click();
            EXPECT_TRUE(w->findChild<QLineEdit*>("331")->isEnabled());
            edit(w, 328)->setText("3");
            press(w, 2);
        } else {
            w->close();
        }
    });
    EXPECT_STREQ(get_config("SATELL_PASS"), "0,10,2.5,4,-12");
}

// A pass search over a large element file is stopped from its progress window: the search
// ends (the command returns long before the month of passes of four thousand sets would be
// searched), and the page shows what was found under the line that says the list is not
// complete, not as the whole list.
TEST_F(ChartOptionTest, CancelStopsALongPassSearchAndItsListSaysSo) {
    std::ifstream kit(std::string(PORLA_DATA_DIR) + "/satell/all.tle", std::ios::binary);
    std::stringstream sets;
    sets << kit.rdbuf();
    ASSERT_GT(sets.str().size(), 10000u) << "the data kit has no satellites";
    {
        std::ofstream many(folder / "many.tle", std::ios::binary);
        for (int copy = 0; copy < 4; ++copy) many << sets.str();
    }
    set_tle_file(chart_at(0), "many.tle");
    set_config("SATELL_PASS", "0,0,30,5,-6");
    api_set_param_int(0, kParamFoundKind, 0);
    bool cancelled = false;
    run(2359, [&cancelled](QWidget* w, int step) {
        if (step == 0) {
            edit(w, 329)->setText("*");
            press(w, 1);
        } else if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && !cancelled) {
            auto* cancel = progress->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            cancel->click();
            cancelled = true;
        } else {
            w->close();
        }
    });
    ASSERT_TRUE(cancelled);
    for (const auto& b : boxes) EXPECT_EQ(b.text.find("No pass was found"), std::string::npos) << b.text;
    const std::string page = read_bytes(folder / "remarks.txt");
    const std::string stopped = std::string(api_text(3310)) + " ";
    ASSERT_EQ(page.rfind(stopped, 0), 0u) << page.substr(0, 200);
    const long searched = std::atol(page.c_str() + stopped.size());
    EXPECT_LT(searched, 4 * 979); // stopped before the last set
}

} // namespace
