// The display-option dialogs driven from the window: OK without changes leaves every engine
// parameter as it was, Cancel changes nothing, and each dialog's controls reach the chart as
// its command stores them; then the dialogs' own rules.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "app/display_dialogs.h"
#include "app/tests/dialog_driver.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/texts.h"
#include "layers/legend.h"
#include "solar/planet_maps.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

namespace {

// Every parameter's bytes (texts of the caption list by value), the grids and the map bytes.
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
        case PARAM_TEXT_LIST: {
            std::string all = std::to_string(n) + ":";
            auto* const* lines = static_cast<char* const*>(p);
            for (int i = 0; lines && i < info.count; ++i) all += (lines[i] ? lines[i] : "-") + std::string("|");
            out.push_back(all);
            continue;
        }
        default: continue;
        }
        if (!p) continue;
        out.push_back(std::to_string(n) + ":" +
                      std::string(static_cast<const char*>(p), size * size_t(info.count)));
    }
    const ChartState* c = chart_at(slot);
    out.push_back(std::string(reinterpret_cast<const char*>(c->grids), sizeof c->grids));
    out.push_back(std::string(reinterpret_cast<const char*>(c->colour_words_more), sizeof c->colour_words_more));
    out.push_back(std::string(reinterpret_cast<const char*>(&c->planet_parallel_spacing), 8));
    out.push_back(std::string(reinterpret_cast<const char*>(planet_map_choice), 173));
    return out;
}

// The first parameter whose bytes differ, for the failure message.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return a[i].substr(0, a[i].find(':'));
    return a.size() == b.size() ? "" : "size";
}

class DisplayDialogTest : public ChartWindowTest {
  protected:
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    // Runs a command whose dialog `act` answers; the dialog is saved as a picture.
    void run(int command, std::function<void(QWidget*)> act, const char* picture = nullptr) {
        bool answered = false;
        answer_next_dialog([&, act, picture](QWidget* w) {
            if (picture) save_png(w, picture);
            act(w);
            answered = true;
        });
        view->DispatchCommand(command);
        EXPECT_TRUE(answered) << command;
        settle();
    }
    void distinctive_settings() {
        api_set_param_double(0, kParamUserRotation, 0.3);          // rotation, radians
        api_set_param_int(0, kParamPositionFormat, 0x400 | 2 | 0x20); // a bit the format dialog has no control for
        api_set_param_int(0, kParamPlaceFormat, 0x21);
        api_set_param_int(0, kParamColourScheme, 2);
        auto* m = static_cast<int*>(api_param_address(0, kParamMargins));
        for (int i = 0; i < 4; ++i) m[i] = 37 + i;
        api_set_param_int(0, kParamMapStretchLow, 11);
        api_set_param_int(0, kParamMapStretchHigh, 200);
        api_set_param_double(0, kParamPlanetContrast, 12.3);
        api_add_caption(0, "First line");
        api_add_caption(0, "Second line");
        api_set_param_double(0, kParamAnimationStep, 0.123456789);
        // Jupiter is the found object: the planet display opens on it.
        api_set_param_int(0, kParamFoundKind, 10000);
        api_set_param_int(0, kParamFoundNumber, 5);
        planet_map_choice[5] = 0x21;
        settle();
    }
};

QLineEdit* edit(QWidget* w, int id) {
    return w->findChild<QLineEdit*>(QString::number(id));
}

TEST_F(DisplayDialogTest, OkWithoutChangesAndCancelLeaveEveryParameter) {
    distinctive_settings();
    const int commands[] = {140, 144, 146, 148, 2022, 2379, 2509, 189, 2318};
    for (int command : commands) {
        const auto before = snapshot(0);
        const std::string picture = "display_" + std::to_string(command) + ".png";
        run(command, [](QWidget* w) { press(w, 1); }, picture.c_str());
        EXPECT_EQ(first_difference(snapshot(0), before), "") << "OK of " << command;
        EXPECT_EQ(boxes.size(), 0u) << command;
        // Every edit and box touched, then Cancel: nothing is stored.
        run(command, [](QWidget* w) {
            for (auto* e : w->findChildren<QLineEdit*>()) e->setText("7");
            for (auto* b : w->findChildren<QCheckBox*>()) b->setChecked(!b->isChecked());
            press(w, 2);
        });
        EXPECT_EQ(first_difference(snapshot(0), before), "") << "Cancel of " << command;
    }
}

TEST_F(DisplayDialogTest, ControlsReachTheChartAsTheCommandsStoreThem) {
    const struct Case {
        int command;
        std::function<void(QWidget*)> change;
        std::function<bool()> stored;
        const char* what;
    } cases[] = {
        {146, [](QWidget* w) { edit(w, 119)->setText("30"); w->findChild<QRadioButton*>("103")->setChecked(true); },
         [] { return std::fabs(api_get_param_double(0, kParamUserRotation) - 0.5235987755982988) < 1e-12 &&
                     api_get_param_int(0, kParamFlipBits) == 2; },
         "rotation in degrees, mirror choice"},
        {2022, [](QWidget* w) { edit(w, 471)->setText("0.5"); w->findChild<QCheckBox*>("503")->setChecked(true); },
         [] { return static_cast<int*>(api_param_address(0, kParamMargins))[0] == 50 &&
                     (api_get_param_int(0, kParamEdgeLabelBits) & 4) == 4; },
         "margin in hundredths of an inch, side label"},
        {140, [](QWidget* w) { edit(w, 155)->setText("7.25"); edit(w, 144)->setText("0.5"); },
         [] { return api_get_param_int(0, kParamFaintLimitX10) == 73 && api_get_param_int(0, kParamStarSizeA) == 50; },
         "faint limit x 10 and star size x 100, rounded"},
        {144, [](QWidget* w) {
             w->findChild<QCheckBox*>("127")->setChecked(true);
             w->findChild<QRadioButton*>("560")->setChecked(true);
             w->findChild<QPlainTextEdit*>("367")->setPlainText("One\nTwo\nThree");
             press(w, 1);
         },
         [] {
             auto** lines = static_cast<char**>(api_param_address(0, kParamCaptionLines));
             return (unsigned(api_get_param_int(0, kParamLegendBits)) >> 21 & 1) == 1 &&
                    ((api_get_param_int(0, kParamLegendLayout) >> 1) & 3) == 2 && lines[2] &&
                    std::strcmp(lines[2], "Three") == 0 && !lines[3];
         },
         "legend item of bit 21, place, three caption lines"},
        {2509, [](QWidget* w) { w->findChild<QRadioButton*>("553")->setChecked(true); w->findChild<QRadioButton*>("566")->setChecked(true); },
         [] { return (api_get_param_int(0, kParamPositionFormat) & 0x4C0) == 0x40 && (api_get_param_int(0, kParamPlaceFormat) & 3) == 2; },
         "format mode, latitude style"},
        {2379, [](QWidget* w) { w->findChild<QCheckBox*>("501")->setChecked(!w->findChild<QCheckBox*>("501")->isChecked()); edit(w, 473)->setText("3.5"); },
         [] { return static_cast<double*>(api_param_address(0, kParamLayerWidthWindows))[3] == 3.5; },
         "image field-width window"},
    };
    for (const Case& c : cases) {
        const int bits38 = api_get_param_int(0, kParamCatalogueBits);
        run(c.command, [&c](QWidget* w) {
            c.change(w);
            if (w->isVisible()) press(w, 1);
        });
        EXPECT_TRUE(c.stored()) << c.command << ": " << c.what;
        if (c.command == 2379) { EXPECT_EQ(api_get_param_int(0, kParamCatalogueBits) ^ bits38, 0x10); }
    }
}

TEST_F(DisplayDialogTest, FieldCirclesAreAddedDeletedAndAnEleventhIsRefused) {
    auto* d = static_cast<double*>(api_param_address(0, kParamFieldCircleDiameters));
    auto* col = static_cast<int*>(api_param_address(0, kParamFieldCircleColours));
    for (int i = 0; i < 3; ++i) {
        d[i] = 0.1 * (i + 1);
        col[i] = 100 + i;
    }
    api_set_param_int(0, kParamFieldCircleCount, 3);
    // The first of three deleted: the third takes its place.
    api_set_param_int(0, kParamFoundExtra, 0);
    answer_next_dialog([](QWidget* w) {
        w->findChild<QRadioButton*>("551")->setChecked(true);
        press(w, 1);
    });
    EXPECT_EQ(edit_measurement(frame, 0, 8), 1);
    EXPECT_EQ(api_get_param_int(0, kParamFieldCircleCount), 2);
    EXPECT_DOUBLE_EQ(d[0], 0.3);
    EXPECT_EQ(col[0], 102);
    // A new circle after the others, its diameter typed in arc.
    api_set_param_int(0, kParamFoundExtra, 2);
    answer_next_dialog([](QWidget* w) {
        w->findChild<QRadioButton*>("552")->setChecked(true);
        edit(w, 471)->setText("30'");
        press(w, 1);
    });
    edit_measurement(frame, 0, 8);
    EXPECT_EQ(api_get_param_int(0, kParamFieldCircleCount), 3);
    EXPECT_DOUBLE_EQ(d[2], 0.5);
    // With all ten in use a new one is refused and nothing past the table is written.
    for (int i = 0; i < 10; ++i) d[i] = 0.2;
    api_set_param_int(0, kParamFieldCircleCount, 10);
    api_set_param_int(0, kParamFoundExtra, 10);
    const auto before = snapshot(0);
    answer_next_dialog([](QWidget* w) {
        w->findChild<QRadioButton*>("552")->setChecked(true);
        edit(w, 471)->setText("1");
        press(w, 1);
    });
    edit_measurement(frame, 0, 8);
    EXPECT_EQ(first_difference(snapshot(0), before), "");
    EXPECT_FALSE(boxes.empty());
}

TEST_F(DisplayDialogTest, LegendZoneBoxSetsTheSecondTimeZoneFromTheList) {
    write_bytes(folder / "timezone.nam",
                "3\n0     UT         Universal Time\n1     CET        Central European Time\n"
                "-5    EST        Eastern Standard Time\n");
    api_set_param_double(0, kParamSecondZoneCode, -5.0);
    CLegendDlg d(0, frame);
    d.init_once();
    answer_next_dialog([](QWidget* w) {
        w->findChild<QListWidget*>("109")->setCurrentRow(1);
        press(w, 1);
    });
    d.findChild<QCheckBox*>("141")->click();
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamSecondZoneCode), 1.0);
    EXPECT_STREQ(static_cast<const char*>(api_param_address(0, kParamSecondZoneName)), "CET");
    // Cancelling the list changes nothing.
    d.findChild<QCheckBox*>("141")->setChecked(false);
    answer_next_dialog([](QWidget* w) { press(w, 2); });
    d.findChild<QCheckBox*>("141")->click();
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamSecondZoneCode), 1.0);
}

// Each legend box is named for what it adds: checking it alone puts the item of that name
// into the legend strip, and the layout choices put the strip where they say.
TEST_F(DisplayDialogTest, LegendBoxesAndLayoutDoWhatTheirLabelsSay) {
    ChartState* chart = chart_at(0);
    ASSERT_NE(chart, nullptr);
    const unsigned no_keys = 0x20 | 0x40 | 0x80; // no symbol key, magnitudes or compass
    auto strip_of = [&](unsigned bits, int layout) {
        chart->legend_bits = bits;
        chart->legend_layout = layout;
        chart->feature_bits |= kFeatureLegend;
        chart->key_bits = 1; // one kind of object drawn: the symbol key has a line
        std::vector<LegendItem> items(kLegendItemMax);
        items.resize(size_t(layout_legend_strip(chart, items.data())));
        return items;
    };
    auto has = [](const std::vector<LegendItem>& items, int code) {
        return std::any_of(items.begin(), items.end(), [code](const LegendItem& i) { return i.code == code; });
    };
    auto box_named = [](QDialog& d, const QString& label) -> QCheckBox* {
        for (QCheckBox* b : d.findChildren<QCheckBox*>())
            if (b->text().remove('&') == label) return b;
        return nullptr;
    };
    const struct {
        const char* label;
        int code;
    } boxes[] = {{"Date and time", 276}, {"Site", 24},          {"Moon phase", 31},
                 {"Centre position", 274}, {"Field width", 41},  {"Symbol key", 4},
                 {"Star magnitudes", 35}, {"Compass", 279},      {"SA2000 chart", -1},
                 {"U2000 chart", -2},     {"Altitude and azimuth", 38}, {"Hour angle", -7}};
    for (const auto& c : boxes) {
        CLegendDlg d(0, frame);
        d.bits = no_keys;
        d.init_once();
        QCheckBox* box = box_named(d, c.label);
        ASSERT_NE(box, nullptr) << c.label;
        box->click();
        d.accept();
        EXPECT_FALSE(has(strip_of(no_keys, 0), c.code)) << c.label;
        EXPECT_TRUE(has(strip_of(d.bits, 0), c.code)) << c.label;
    }
    // Bottom and Top: where the strip stands; Down and Across: the keys over the strip or
    // beside it.
    auto radio_named = [](QDialog& d, const QString& label) -> QRadioButton* {
        for (QRadioButton* r : d.findChildren<QRadioButton*>())
            if (r->text().remove('&') == label) return r;
        return nullptr;
    };
    const unsigned bits = 0x1 | 0x80; // the date, the keys, no compass
    for (const char* where : {"Bottom", "Top"})
        for (const char* keys : {"Down", "Across"}) {
            CLegendDlg d(0, frame);
            d.bits = bits;
            d.init_once();
            QRadioButton* a = radio_named(d, where);
            QRadioButton* b = radio_named(d, keys);
            ASSERT_TRUE(a && b) << where << " " << keys;
            a->click();
            b->click();
            d.accept();
            const std::vector<LegendItem> items =
                strip_of(bits, d.layout_a | d.layout_c << 1 | d.layout_b << 3);
            const auto date = std::find_if(items.begin(), items.end(), [](const LegendItem& i) { return i.code == 276; });
            const auto key = std::find_if(items.begin(), items.end(), [](const LegendItem& i) { return i.code == 35; });
            ASSERT_TRUE(date != items.end() && key != items.end());
            if (std::string(where) == "Top")
                EXPECT_LT(std::min(date->top, key->top), chart->height_px / 2) << where << keys;
            else
                EXPECT_GT(std::max(date->bottom, key->bottom), chart->height_px / 2) << where << keys;
            if (std::string(keys) == "Down")
                EXPECT_LE(key->bottom, date->top) << where << keys; // the keys stand above
            else
                EXPECT_GE(date->left, key->right) << where << keys; // the strip beside them
        }
}

// The mirror choices turn the chart as they say: east of the centre goes to the right only
// when mirrored left-right or turned, north goes down only when mirrored top-bottom or turned.
TEST_F(DisplayDialogTest, MirrorChoicesTurnTheChartAsTheirLabelsSay) {
    const struct {
        const char* label;
        bool east_right, north_down;
    } cases[] = {{"Normal", false, false},
                 {"Mirrored left-right", true, false},
                 {"Mirrored top-bottom", false, true},
                 {"Turned half round", true, true}};
    api_set_param_double(0, kParamUserRotation, 0.0); // no rotation
    for (const auto& c : cases) {
        bool chosen = false;
        run(146, [&](QWidget* w) {
            for (QRadioButton* r : w->findChildren<QRadioButton*>())
                if (r->text().remove('&') == c.label) {
                    r->click();
                    chosen = true;
                }
            press(w, 1);
        });
        ASSERT_TRUE(chosen) << c.label;
        view->Invalidate();
        settle();
        ASSERT_TRUE(wait_until([this] { return !view->rendering; }));
        settle();
        const double middle[2] = {view->width() / 2.0, view->height() / 2.0};
        double centre[2], east_px[2], north_px[2];
        ASSERT_EQ(api_screen_to_sky(0, centre, middle), 0) << c.label;
        const double east[2] = {centre[0] - 0.01, centre[1]}; // a larger right ascension
        const double north[2] = {centre[0], centre[1] + 0.01};
        api_sky_to_screen(0, east_px, east);
        api_sky_to_screen(0, north_px, north);
        EXPECT_EQ(east_px[0] > middle[0], c.east_right) << c.label;
        EXPECT_EQ(north_px[1] > middle[1], c.north_down) << c.label;
    }
}

// "Make trail" draws the trail at once: the track file it writes is listed among the overlays
// and shown, which is how the chart draws it.
TEST_F(DisplayDialogTest, MakeTrailListsAndShowsTheTrackOverlay) {
    api_set_param_int(0, kParamFoundKind, 10000); // Jupiter is the selected object
    api_set_param_int(0, kParamFoundNumber, 5);
    api_set_param_int(0, kParamTrackPoints, 10);   // points of the track
    settle();
    run(189, [](QWidget* w) { press(w, 324); });
    ASSERT_TRUE(std::filesystem::exists(folder / "tracks.uov"));
    const std::string list = read_bytes(folder / "overlays.nam");
    const size_t at = list.find("tracks.uov ");
    ASSERT_NE(at, std::string::npos) << list;
    EXPECT_EQ(list[at + 13], '*') << list;
    // A second trail keeps it shown: the mark is not swapped back.
    run(189, [](QWidget* w) { press(w, 324); });
    const std::string again = read_bytes(folder / "overlays.nam");
    ASSERT_NE(again.find("tracks.uov "), std::string::npos);
    EXPECT_EQ(again[again.find("tracks.uov ") + 13], '*') << again;
}

TEST_F(DisplayDialogTest, GridStepsByHandClearAutomaticAndAutomaticShowsTheResolvedSteps) {
    CSpacingDlg d(0, 0, frame);
    d.automatic = true;
    d.ra_step = 3;
    d.dec_step = 3;
    d.init_once();
    d.findChild<QRadioButton*>("160")->click();
    EXPECT_FALSE(d.findChild<QCheckBox*>("146")->isChecked());
    EXPECT_EQ(d.ra_step, 2);
    d.findChild<QCheckBox*>("146")->click();
    int resolved[2] = {-1, -1};
    api_grid_spacing(0, 0, resolved);
    EXPECT_TRUE(d.findChild<QCheckBox*>("146")->isChecked());
    EXPECT_EQ(d.ra_step, resolved[0]);
    EXPECT_EQ(d.dec_step, resolved[1]);
    EXPECT_TRUE(d.findChild<QRadioButton*>(QString::number(158 + resolved[0]))->isChecked());
}

// The switch of a grid reads "Grid 1 on", its name and the state word apart.
TEST_F(DisplayDialogTest, TheGridSwitchNamesItsGridAndTheStateApart) {
    CSpacingDlg d(0, 0, frame);
    d.init_once();
    auto* shown = d.findChild<QAbstractButton*>("173");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text().remove('&'), "Grid 1 on");
}

// The checked system radio names the system the grid follows, as the title does ("Grid 2:
// ecliptic"): the radios stand for the record's system numbers in order.
TEST_F(DisplayDialogTest, TheGridSystemRadioNamesTheSystemOfTheTitle) {
    for (int kind = 0; kind <= 2; ++kind) {
        ApiGridRecord record{};
        api_get_grid(0, kind, &record);
        CSpacingDlg d(0, kind, frame);
        d.system = record.settings[1];
        d.init_once();
        QString checked;
        for (int id = 551; id <= 554; ++id)
            if (auto* r = d.findChild<QRadioButton*>(QString::number(id)); r && r->isChecked())
                checked = r->text().remove('&').toLower();
        const QString system = d.windowTitle().section(": ", 1).toLower();
        ASSERT_FALSE(checked.isEmpty()) << kind;
        EXPECT_TRUE(system.startsWith(checked)) << kind << ": " << system.toStdString() << " / "
                                                << checked.toStdString();
    }
}

TEST_F(DisplayDialogTest, DialogRulesOfTheirOwn) {
    // The survey choice: "34" is the red POSS2 plates with the green overlay.
    set_config("DSS_SURVEY", "34");
    {
        CImageDlg d(frame);
        d.init_once();
        EXPECT_EQ(d.findChild<QComboBox*>("348")->currentText(), "POSS2/UKSTU Red ");
        EXPECT_EQ(d.findChild<QComboBox*>("349")->currentText(), "Green overlay");
        d.findChild<QComboBox*>("348")->setCurrentText("Quick-V");
        d.findChild<QComboBox*>("349")->setCurrentText("Blue overlay");
        d.OnDownload();
        EXPECT_STREQ(get_config("DSS_SURVEY"), "76");
    }
    // Legend boxes 130-132 stand for bits 5-7 and are checked when the bits are clear.
    {
        CLegendDlg d(0, frame);
        d.bits = 0;
        d.init_once();
        for (int id = 125; id <= 143; ++id)
            EXPECT_EQ(d.findChild<QCheckBox*>(QString::number(id))->isChecked(), id >= 130 && id <= 132) << id;
        d.accept();
        EXPECT_EQ(d.bits, 0u);
    }
    // The planet bars: c1 0 and c2 256 stand at 128 and 0 and come back the same.
    {
        CPlanetDispDlg d(frame);
        d.body = 5;
        d.c1 = 0;
        d.c2 = 256;
        d.init_once();
        EXPECT_EQ(d.findChild<QScrollBar*>("318")->value(), 128);
        EXPECT_EQ(d.findChild<QScrollBar*>("317")->value(), 0);
        d.findChild<QScrollBar*>("318")->setValue(100);
        d.findChild<QScrollBar*>("318")->setValue(128);
        d.accept();
        EXPECT_EQ(d.c1, 0);
        EXPECT_EQ(d.c2, 256);
    }
    // The line style: Cancel keeps the word, even after the width was changed.
    {
        CLineStyleDlg d(1, 0x200000FF, frame);
        d.init_once();
        d.OnWidth(1);
        EXPECT_EQ(unsigned(d.colour) >> 28, 3u);
        d.reject();
        EXPECT_EQ(d.result(), 2);
        for (int i = 0; i < 8; ++i) d.OnWidth(1);
        EXPECT_EQ(unsigned(d.colour) >> 28, 7u);
        EXPECT_FALSE(d.findChild<QPushButton*>("346")->isEnabled());
    }
    // Margins: the default button gives half an inch, or 1.25 cm in other languages.
    {
        CMarginsDlg d(frame);
        d.init_once();
        d.OnDefaults();
        EXPECT_EQ(edit(&d, 472)->text(), "0.5");
        set_language_letter('g');
        d.OnDefaults();
        EXPECT_EQ(edit(&d, 472)->text(), "1.25");
        set_language_letter('e');
    }
    // Star boxes: three states over two masks, and the label follows the state.
    {
        CStarDispDlg d(frame);
        d.mask_a = 16 | 32;
        d.mask_b = 32;
        d.init_once();
        auto* names = d.findChild<QCheckBox*>("145");
        EXPECT_EQ(names->checkState(), Qt::Checked);
        EXPECT_EQ(d.findChild<QCheckBox*>("146")->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(names->text().endsWith(api_text(78)));
        names->click(); // checked -> third state
        EXPECT_EQ(names->checkState(), Qt::PartiallyChecked);
        EXPECT_TRUE(names->text().endsWith(api_text(77)));
        d.accept();
        EXPECT_EQ(d.mask_a & 16, 16u);
        EXPECT_EQ(d.mask_b & 16, 16u);
    }
}

} // namespace

// Black on white through the background dialog: the stars and labels that are light on the
// black sky are drawn dark on the white one, and the ground under the horizon turns pale.
TEST_F(DisplayDialogTest, BlackOnWhiteDrawsStarsAndLabelsDarkOnLight) {
    auto fresh_chart = [&] {
        view->drawn_once = 0;
        view->DispatchCommand(2999);
        EXPECT_TRUE(wait_until([&] { return view->drawn_once != 0; }));
        return view->window_image().copy();
    };
    struct Counts {
        int vivid_light = 0; // light and strongly coloured: yellow labels, pale blue stars
        int dark = 0;
        int light = 0;
    };
    auto count = [](const QImage& image) {
        Counts n;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                const int r = qRed(p), g = qGreen(p), b = qBlue(p);
                const int luminance = (299 * r + 587 * g + 114 * b) / 1000;
                const int spread = std::max({r, g, b}) - std::min({r, g, b});
                if (luminance > 150 && spread > 80) ++n.vivid_light;
                if (luminance < 110) ++n.dark;
                else if (luminance > 200) ++n.light;
            }
        return n;
    };
    const Counts normal = count(fresh_chart());
    ASSERT_GT(normal.vivid_light, 500);

    run(2137, [](QWidget* d) {
        press(d, 552); // Inverse (black on white)
        press(d, 1);
    }, "background_inverse.png");
    ASSERT_EQ(api_get_param_int(0, kParamDisplayMode) & 3, 1);
    const QImage inverse = fresh_chart();
    if (const char* dir = std::getenv("PORLA_KEEP_SCREENSHOT_DIR")) inverse.save(QString(dir) + "/inverse_chart.png");
    const Counts white = count(inverse);
    // The ground is light as well: most of the window is light, and what is drawn on it is dark.
    EXPECT_GT(white.light, inverse.width() * inverse.height() / 2);
    EXPECT_GT(white.dark, 3000);
    EXPECT_LT(white.vivid_light, normal.vivid_light / 20) << normal.vivid_light;
}

// A catalogue whose definition is put into the working folder while the program runs is
// drawn once the catalogue list has shown it, without a restart.
TEST_F(DisplayDialogTest, UserCatalogueAddedWhileRunningIsDrawn) {
    constexpr double kDegree = 3.14159265358979323846 / 180;
    const double m31[2] = {-10.6847 * kDegree, 41.2690 * kDegree};
    api_set_centre(0, m31, 1);
    api_set_zoom_level(0, 8, 0);
    auto fresh_chart = [&] {
        view->drawn_once = 0;
        view->DispatchCommand(2999);
        EXPECT_TRUE(wait_until([&] { return view->drawn_once != 0; }));
        return view->window_image().copy();
    };
    const QImage before = fresh_chart();
    write_bytes(folder / "mine.txt", "00 42 44.3 +41 16 09 MINE1\n");
    write_bytes(folder / "mine.tdf", "title My own objects\nfile mine.txt\nra h 1 2\nra m 4 2\nra s 7 4\n"
                                     "de d 12 3\nde m 16 2\nde s 19 2\ntext 22 5\ntype sc5;E64;\nshown 1\nend\n");
    run(2502, [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
    const QImage after = fresh_chart();
    EXPECT_NE(read_bytes(folder / "tdf_list.dat").find("mine.tdf"), std::string::npos);
    const int cx = after.width() / 2, cy = after.height() / 2;
    int changed = 0;
    for (int y = cy - 30; y <= cy + 30; ++y)
        for (int x = cx - 30; x <= cx + 30; ++x) changed += after.pixel(x, y) != before.pixel(x, y);
    EXPECT_GT(changed, 100);
}

namespace {

// The chart before and after a drag with the right button from `from` to `to` in drawing
// tool `tool` (7 lines, 9 circles) of a new overlay, in red, with the clock stopped at a fixed
// time (2024 Apr 8 18:00 UT) and the chart on a fixed centre, so that what is drawn over the
// drawing stays the same between the two images and whenever the test runs.
std::pair<QImage, QImage> draw_in_a_new_overlay(CPorla8View* view, int tool, QPoint from, QPoint to,
                                                const std::function<void()>& settle) {
    char label[400] = {0};
    api_menu_item_text(0, label, 809); // the current overlay becomes the drawing's file
    api_set_param_int(0, kParamDrawingTool, tool);
    api_set_param_int(0, kParamOverlayColour, 0x0000FF); // red
    api_set_param_int(0, kParamClockBits, api_get_param_int(0, kParamClockBits) & ~1);
    api_set_param_double(0, kParamChartJd, 2460409.25);
    constexpr double kDegree = 3.14159265358979323846 / 180;
    // The centre too: the start-up chart looks at the zenith of the moment the test runs.
    const double centre[2] = {-180.0 * kDegree, 51.34 * kDegree}; // 12h, +51 20'
    api_set_centre(0, centre, 1);
    view->drawn_once = 0;
    view->DispatchCommand(2999);
    EXPECT_TRUE(wait_until([&] { return view->drawn_once != 0; }));
    const QImage before = view->window_image().copy();
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, to);
    settle();
    view->drawn_once = 0;
    view->DispatchCommand(2999);
    EXPECT_TRUE(wait_until([&] { return view->drawn_once != 0; }));
    api_set_param_int(0, kParamDrawingTool, 0);
    return {before, view->window_image().copy()};
}

bool turned_red(const QImage& before, const QImage& after, int x, int y) {
    return after.pixel(x, y) != before.pixel(x, y) && qRed(after.pixel(x, y)) > 200;
}

} // namespace

// A new overlay is listed shown, and a line dragged with the right button in the Lines tool
// is drawn on the chart.
TEST_F(DisplayDialogTest, NewOverlayIsShownAndTakesALineDrawnWithTheLinesTool) {
    char name[] = "mytest";
    api_do_action(0, 5, name);
    const std::string list = read_bytes(folder / "overlays.nam");
    const size_t at = list.find("mytest__.uov");
    ASSERT_NE(at, std::string::npos) << list;
    EXPECT_EQ(list[at + 13], '*') << list;
    const QPoint from(300, 300), to(500, 300);
    const auto [before, after] = draw_in_a_new_overlay(view, 7, from, to, [this] { settle(); });
    int red = 0;
    for (int x = from.x() + 10; x < to.x() - 10; ++x)
        for (int y = 298; y <= 302; ++y)
            if (turned_red(before, after, x, y)) {
                ++red;
                break;
            }
    // Most of the 180 columns: labels and symbols drawn over the line cover some of them.
    EXPECT_GT(red, 120);
}

// The Circles tool with a radius set (engine parameter 44, arc minutes) draws a circle of
// that radius about the point pressed, whatever the length of the drag.
TEST_F(DisplayDialogTest, TheCirclesToolDrawsACircleOfTheRadiusSet) {
    char name[] = "circles";
    api_do_action(0, 5, name);
    api_set_zoom_level(0, 6, 0);
    ASSERT_EQ(api_set_param_text(0, "44,60"), 0); // the text command
    ASSERT_DOUBLE_EQ(api_get_param_double(0, kParamCircleToolRadius), 60.0);
    // A drag of 40 pixels (a shorter one is a pick): the radius set stands for its length.
    const QPoint centre(400, 300);
    const auto [before, after] = draw_in_a_new_overlay(view, 9, centre, centre + QPoint(40, 0), [this] { settle(); });
    // The circle of one degree at level 6 (5.6 degrees across the chart) is a ring of some
    // hundreds of pixels, well outside the drag.
    int ring = 0, inside = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (!turned_red(before, after, x, y)) continue;
            const double r = std::hypot(x - centre.x(), y - centre.y());
            ring += r > 80;
            inside += r < 30;
        }
    EXPECT_GT(ring, 300);
    EXPECT_EQ(inside, 0) << "a circle of the drag's length, or a dot";
}
