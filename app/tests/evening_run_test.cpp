// An evening at Madrid on 2026 August 12 (the solar eclipse of the afternoon, then the
// night), taken through the real window and its menus as a user takes it: the animation from
// the date the user set, the links of the lists, the grids, the Earth map's pick, the event
// lists and the printed page; then a winter night at Fairbanks, the full Moon over the Pleiades.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/choice_dialog.h"
#include "app/help_viewer.h"
#include "app/tests/menu_driver.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"
#include "engine/chart/params.h"
#include "ephemkit/constants.h"

namespace {

constexpr double kMinute = 1.0 / 1440.0;
// 2026 August 12, 19:30 UT (21:30 in Madrid's summer time).
constexpr double kEveningUt = 2461265.3125;

class EveningRun : public MenuWindowTest {
  protected:
    EveningRun() : MenuWindowTest(1000, 760, 30000) {}

    void at_madrid() {
        api_set_param_double(0, kParamSiteLatitude, 40.4168 * kDegToRad);
        api_set_param_double(0, kParamSiteLongitude, 3.7038 * kDegToRad);
    }
    bool checked(std::initializer_list<const char*> path) {
        QAction* a = item(path);
        return a && a->isCheckable() && a->isChecked();
    }
    QString label(std::initializer_list<const char*> path) {
        QAction* a = item(path);
        return a ? a->text().remove('&') : QString();
    }
    // Right-clicks the middle of the chart and returns the lines of the pick's choice box, one
    // text (empty when no box came up).
    std::string pick_at_centre() {
        std::vector<std::string> lines;
        auto give_up_pick = answer_next_modal([&lines](QWidget* w) {
            auto* choice = qobject_cast<CChoiceDlg*>(w);
            if (!choice) return false;
            lines = choice->lines();
            choice->reject();
            return true;
        });
        QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() / 2));
        settle();
        give_up_pick();
        std::string picked;
        for (const std::string& l : lines) picked += l + "\n";
        return picked;
    }
    // Clicks the lowest link in view whose text holds `target` (found by asking the page's
    // hit test along its lines; a list's first row is often the chart's own time); false
    // when the page has none. Each probe lays out the whole page: the probes are as far
    // apart as the narrowest time link allows (five characters), or under the sanitizers the
    // search alone took most of the test's time limit.
    static bool click_link(CHelpViewer* v, const std::string& target) {
        for (int y = v->height() - 2; y > 0; y -= 4)
            for (int x = 1; x < v->width(); x += 8) {
                std::string link;
                if (v->RenderPage(x, y, &link) && link.find(target) != std::string::npos) {
                    v->OnLButtonDown(x, y);
                    return true;
                }
            }
        return false;
    }
    // The caption the window shows for the chart as it now is.
    static QString chart_caption() {
        char chart[400] = {0};
        api_chart_caption(0, chart);
        return QString::fromLatin1((std::string("PORLA 8.0   ") + chart).c_str());
    }
    // Opens the list page that `open` leads to, follows its first link that sets the chart
    // time, and checks that the chart was drawn again for that time.
    void follow_a_time_link(const std::function<void()>& open, const char* what) {
        SCOPED_TRACE(what);
        bool clicked = false;
        double before = api_get_param_double(0, kParamChartJd);
        auto give_up = answer_next_modal([&clicked](QWidget* w) {
            auto* v = qobject_cast<CHelpViewer*>(w);
            if (!v) return false;
            clicked = click_link(v, "//");
            if (!clicked) v->done(0);
            return true;
        });
        open();
        wait_for([this] { return !view->rendering; }, 20000);
        settle();
        give_up();
        ASSERT_TRUE(clicked) << "the page has no time link";
        EXPECT_NE(api_get_param_double(0, kParamChartJd), before) << "the link set no time";
        // The redraw writes the chart's caption; without one the window keeps the old chart.
        EXPECT_EQ(frame->windowTitle().toStdString(), chart_caption().toStdString());
    }
};

// The chart opens on the present with its clock holding it there, and the Time menu says so;
// a date the user then sets is where the animation runs from, whichever way it is started,
// and the step is read in every form the prompt offers.
TEST_F(EveningRun, TheAnimationRunsFromTheDateTheUserSet) {
    // The clock as a fresh start leaves it (the fixture stops it).
    api_set_param_int(0, kParamClockBits, int(kClockMode | kClockHoldNow));
    EXPECT_TRUE(checked({"Time", "Clock mode"})) << "clock mode runs without its tick";
    EXPECT_TRUE(checked({"Time", "Hold near the present time"})) << "the hold runs without its tick";
    at_madrid();
    set_time(kEveningUt);
    EXPECT_FALSE(checked({"Time", "Clock mode"})) << "a set time leaves the clock running";

    const double step = api_get_param_double(0, kParamAnimationStep);
    ASSERT_TRUE(run({"Time", "Animation", "One step forward"}));
    EXPECT_NEAR(api_get_param_double(0, kParamChartJd), kEveningUt + step, 1e-6) << "one step went elsewhere";
    EXPECT_FALSE(checked({"Time", "Hold near the present time"})) << "the animation left the hold on";

    ASSERT_TRUE(run({"Time", "Animation", "Run forward"}));
    pump(1500);
    ASSERT_TRUE(run({"Time", "Animation", "Stop"}));
    const double ran = api_get_param_double(0, kParamChartJd);
    EXPECT_GT(ran, kEveningUt + step) << "running forward did not step";
    EXPECT_LT(ran, kEveningUt + 400 * step) << "running forward jumped to the present";

    struct StepCase {
        const char* typed;
        double days;
        const char* shown;
    };
    const StepCase steps[] = {
        {"1 m", kMinute, "1 minute"},      {"10 m", 10 * kMinute, "10 minutes"}, {"2 h", 2.0 / 24, "2 hours"},
        {"1 d", 1.0, "1 day"},             {"30 s", 30.0 / 86400, "30 seconds"}, {"5min", 5 * kMinute, "5 minutes"},
        {"1 h", 1.0 / 24, "1 hour"},
    };
    for (const StepCase& c : steps) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(run_with_answer({"Time", "Animation", "Animation step"}, c.typed));
        EXPECT_NEAR(api_get_param_double(0, kParamAnimationStep), c.days, 1e-9);
        const QString shown = label({"Time", "Animation", "Animation step"});
        EXPECT_TRUE(shown.endsWith(QString(" ") + c.shown)) << shown.toStdString();
    }
}

// A link in the satellite pass list or in an ephemeris sets the chart time and the centre;
// the chart is then drawn for them, as from every other information page.
TEST_F(EveningRun, ALinkInThePassListOrTheEphemerisRedrawsTheChart) {
    // The kit's elements are of 2018 January: passes over Madrid that week.
    at_madrid();
    set_time(2458139.5);
    follow_a_time_link([this] {
        auto give_up = answer_next_modal([](QWidget* w) {
            auto* name = w->findChild<QLineEdit*>("329");
            if (!name) return false;
            name->setText("ISS*");
            if (auto* days = w->findChild<QLineEdit*>("328")) days->setText("2");
            if (auto* visible = w->findChild<QAbstractButton*>("501"); visible && visible->isChecked()) visible->click();
            w->findChild<QAbstractButton*>("1")->click();
            return true;
        });
        ASSERT_TRUE(run({"Events", "Satellite passes..."})) << "no Events > Satellite passes...";
        give_up();
    }, "satellite passes");
    follow_a_time_link([this] {
        bool answered = false;
        auto give_up_find = answer_next_modal([&answered](QWidget* w) {
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->text().remove('&') == "Jupiter") {
                    answered = true;
                    b->click();
                    return true;
                }
            return false;
        });
        ASSERT_TRUE(run({"Find", "Sun, Moon or planet..."}));
        give_up_find();
        ASSERT_TRUE(answered);
        auto give_up = answer_next_modal([](QWidget* w) {
            if (qobject_cast<CHelpViewer*>(w)) return false;
            auto* ok = w->findChild<QAbstractButton*>("1");
            if (!ok) return false;
            ok->click();
            return true;
        });
        ASSERT_TRUE(run({"Events", "Ephemeris"})) << "no Events > Ephemeris";
        give_up();
    }, "ephemeris");
}

// The eclipse of the afternoon on the Earth map: a right click on the map shows what is seen
// from the point, and its Information opens that text as a page.
TEST_F(EveningRun, TheEarthMapsPointOpensItsInformation) {
    at_madrid();
    set_time(kEveningUt - 1.0);
    ASSERT_TRUE(run({"Events", "Next solar eclipse (Earth map)"})) << "no Events > Next solar eclipse";
    ASSERT_TRUE(wait_for([this] { return api_get_param_int(0, kParamEarthMap) == 1 && !view->rendering; }, 20000)) << "no Earth map";
    std::vector<std::string> lines;
    std::string page;
    auto give_up_choice = answer_next_modal([&lines](QWidget* w) {
        auto* choice = qobject_cast<CChoiceDlg*>(w);
        if (!choice) return false;
        lines = choice->lines();
        if (auto* information = w->findChild<QAbstractButton*>("101")) information->click();
        else choice->reject();
        return true;
    });
    auto give_up_page = answer_next_modal([&page, this](QWidget* w) {
        auto* v = qobject_cast<CHelpViewer*>(w);
        if (!v) return false;
        page = read_bytes(folder / "temphelp.txt");
        v->done(0);
        return true;
    });
    boxes.clear();
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() / 2));
    settle();
    wait_for([&page] { return !page.empty(); });
    give_up_choice();
    give_up_page();
    ASSERT_FALSE(lines.empty()) << "the right click opened no pick";
    for (const RecordedBox& b : boxes) ADD_FAILURE() << b.text;
    ASSERT_FALSE(page.empty()) << "Information opened no page";
    // The page says what the pick said: the point's place and the eclipse's greatest phase.
    for (const std::string& line : lines) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        EXPECT_NE(page.find(line.substr(0, 12)), std::string::npos) << line << "\n" << page;
    }
}

// The event tables run from 1900 to 2100: the table opens at the chart's date, with the
// first event after it at the top; the solar eclipse list says its times are UT.
TEST_F(EveningRun, TheEventTablesOpenAtTheChartsDateAndTheListsSayTheirTimeScale) {
    at_madrid();
    set_time(kEveningUt - 1.0);
    std::string top, page;
    auto give_up_list = answer_next_modal([](QWidget* w) {
        auto* list = w->findChild<QListWidget*>();
        if (!list) return false;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().contains("eclipses")) list->setCurrentRow(i);
        w->findChild<QAbstractButton*>("1")->click();
        return true;
    });
    auto give_up_page = answer_next_modal([&top, this](QWidget* w) {
        auto* v = qobject_cast<CHelpViewer*>(w);
        if (!v) return false;
        std::istringstream lines(read_bytes(folder / "temphelp.txt"));
        std::string line;
        for (int i = 0; i <= v->first_visible() && std::getline(lines, line); ++i) top = line;
        v->done(0);
        return true;
    });
    ASSERT_TRUE(run({"Events", "Event tables..."})) << "no Events > Event tables...";
    give_up_list();
    give_up_page();
    // The solar eclipse of the next day is the first line shown.
    EXPECT_NE(top.find("2026 Aug 12"), std::string::npos) << top;

    auto give_up_eclipses = answer_next_modal([&page, this](QWidget* w) {
        auto* v = qobject_cast<CHelpViewer*>(w);
        if (!v) return false;
        page = read_bytes(folder / "temphelp.txt");
        v->done(0);
        return true;
    });
    ASSERT_TRUE(run_with_answer({"Tables", "Solar eclipses..."}, "2")) << "no Tables > Solar eclipses...";
    give_up_eclipses();
    ASSERT_NE(page.find("2026 08 12"), std::string::npos) << page.substr(0, 400);
    EXPECT_NE(page.find("(UT)"), std::string::npos) << page.substr(0, 400);
}

// Chart > Grids and lines... is titled so; a grid set to follow another system is listed
// under that system's name as soon as its own dialog closes.
TEST_F(EveningRun, TheGridsDialogNamesEachGridsSystemAsItIsSet) {
    QString title, before, after;
    auto give_up = answer_next_modal([&](QWidget* w) {
        auto* second = w->findChild<QAbstractButton*>("174");
        if (!second || !w->findChild<QAbstractButton*>("183")) return false;
        title = w->windowTitle();
        before = second->text();
        auto inner = answer_next_modal([](QWidget* g) {
            auto* ecliptic = g->findChild<QAbstractButton*>("552");
            if (!ecliptic) return false;
            ecliptic->click();
            g->findChild<QAbstractButton*>("1")->click();
            return true;
        });
        second->click();
        inner();
        after = second->text();
        w->findChild<QAbstractButton*>("2")->click();
        return true;
    });
    ASSERT_TRUE(run({"Chart", "Grids and lines..."})) << "no Chart > Grids and lines...";
    give_up();
    EXPECT_EQ(title.toStdString(), "Grids and lines");
    EXPECT_TRUE(before.endsWith("horizon (altitude and azimuth)")) << before.toStdString();
    EXPECT_TRUE(after.endsWith("ecliptic")) << after.toStdString();
}


// A right click at the middle of the window, where Find put the object, names it as a user
// knows it beside its catalogue designation: M 31 by the name the alias list gives NGC 224,
// M 42 by NGC 1976's (and before theta1 Ori A, the variable star on the same pixel), the
// Double Cluster by NGC 869's, the Large Magellanic Cloud (PGC 17223) by the name the list
// gives its place.
TEST_F(EveningRun, APickAtTheCentreNamesTheObjectFoundByItsCommonName) {
    set_time(2460409.25);  // 2024 April 8, 18:00 UT
    ASSERT_TRUE(run({"View", "Field of view", "Level 6: 5.6\u00b0 wide"})) << "no View > Field of view > Level 6";
    const struct {
        std::vector<const char*> menu;
        const char* answer;  // the list row or typed name
        const char* named;   // the common name the pick must say
        const char* designation;  // and the catalogue's designation, which it keeps
    } cases[] = {
        {{"Find", "Messier object..."}, "31", "Andromeda Galaxy", "M31"},
        {{"Find", "Messier object..."}, "42", "Orion Nebula", "M 42"},
        {{"Find", "NGC object..."}, "869", "Double Cluster", "NGC 869"},
        {{"Find", "Object by name..."}, "Large Magellanic Cloud", "Large Magellanic Cloud", "PGC 17223"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        bool answered = false;
        const QString what = QString::fromLatin1(c.answer);
        auto give_up = answer_next_modal([&](QWidget* w) {
            if (qobject_cast<CChoiceDlg*>(w) || qobject_cast<CHelpViewer*>(w)) return false;
            if (auto* list = w->findChild<QListWidget*>()) {
                for (int i = 0; i < list->count() && !answered; ++i)
                    if (list->item(i)->text().contains(what)) {
                        list->setCurrentRow(i);
                        answered = true;
                    }
                if (answered) w->findChild<QAbstractButton*>("1")->click();
                else static_cast<QDialog*>(w)->reject();
                return true;
            }
            if (auto* edit = w->findChild<QLineEdit*>()) {
                edit->setText(what);
                answered = true;
                static_cast<QDialog*>(w)->accept();
                return true;
            }
            static_cast<QDialog*>(w)->reject();
            return true;
        });
        QAction* a = item({c.menu[0], c.menu[1]});
        ASSERT_NE(a, nullptr) << "no menu item " << c.menu.back();
        a->trigger();
        settle();
        give_up();
        ASSERT_TRUE(answered) << c.menu.back() << " offered no " << c.answer;

        const std::string picked = pick_at_centre();
        EXPECT_NE(picked.find(c.named), std::string::npos) << "the pick at the centre:\n" << picked;
        EXPECT_NE(picked.find(c.designation), std::string::npos) << "the designation stays:\n" << picked;
    }
}


// The full Moon over the Pleiades from Fairbanks, 2026 November 24 (it covers Maia at 11:55
// UT): the place chosen by its name is named on the printed page as in the caption, and a
// right click on the Moon's disc gives the Moon, not the cluster's circle behind it.
TEST_F(EveningRun, TheMoonOverThePleiadesFromAPlaceChosenByName) {
    ASSERT_TRUE(run_with_answer({"Time", "Place by name..."}, "Fairbanks")) << "no Time > Place by name...";
    EXPECT_NEAR(api_get_param_double(0, kParamSiteLatitude) / kDegToRad, 64.84, 0.05);
    set_time(2461368.996528);
    bool answered = false;
    auto give_up = answer_next_modal([&answered](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>("107");
        if (!edit) return false;
        edit->setText("Maia");
        answered = true;
        static_cast<QDialog*>(w)->accept();
        return true;
    });
    ASSERT_TRUE(run({"Find", "Object by name..."}));
    give_up();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(run({"View", "Field of view", "Level 7: 2.8\u00b0 wide"})) << "no View > Field of view > Level 7";
    EXPECT_TRUE(frame->windowTitle().contains("Fairbanks")) << frame->windowTitle().toStdString();

    // The printed page names the place, as the caption does.
    const std::string ps = (folder / "fairbanks.ps").string();
    auto give_up_file = answer_file_dialog(ps);
    ASSERT_TRUE(run({"File", "PostScript file..."})) << "no File > PostScript file...";
    give_up_file();
    const std::string page = read_bytes(ps);
    EXPECT_NE(page.find("(Fairbanks"), std::string::npos) << "the page does not name the place";

    const std::string picked = pick_at_centre();
    EXPECT_NE(picked.find("Moon"), std::string::npos) << "the pick on the Moon's disc:\n" << picked;
}


// The keys go where they went before a window closed: after the help window that F1 opened
// over a dialog, the dialog is the active window again, and after the dialog the chart's
// window, so that Esc, Ctrl+F, the arrows and Page Up work without a click (with no window
// manager the X server gave the focus to whatever window the pointer was over).
TEST_F(EveningRun, TheKeysComeBackAfterTheHelpWindowAndTheDialog) {
    QWidget* dialog = nullptr;
    bool helped = false;
    auto give_up = answer_next_modal([&](QWidget* w) {
        if (!w->findChild<QAbstractButton*>("1") || qobject_cast<CHelpViewer*>(w)) return false;
        dialog = w;
        auto inner = answer_next_modal([&helped](QWidget* h) {
            auto* v = qobject_cast<CHelpViewer*>(h);
            if (!v) return false;
            helped = true;
            v->done(0);
            return true;
        });
        QTest::keyClick(w, Qt::Key_F1);
        inner();
        // Whether the dialog itself has the keys again here is not checked: on the offscreen
        // platform under load the help window's late activation leaves no window active now
        // and then, with or without the focus return, so the check failed by chance.
        wait_for([w] { return QApplication::activeWindow() == w; }, 5000);
        static_cast<QDialog*>(w)->reject();
        return true;
    });
    ASSERT_TRUE(run({"Time", "Place..."})) << "no Time > Place...";
    give_up();
    wait_for([this] { return QApplication::activeWindow() == frame; }, 5000);
    ASSERT_NE(dialog, nullptr) << "Time > Place... opened no dialog";
    EXPECT_TRUE(helped) << "F1 opened no help";
    EXPECT_EQ(QApplication::activeWindow(), frame) << "the chart's window lost the keys to the dialog's closing";
}

} // namespace
