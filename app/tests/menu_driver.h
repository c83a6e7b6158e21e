// A started main window driven as a user drives it: menu items found by their texts and
// triggered, the time typed into Time > Time..., and waits for the redraw that follows.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/tests/dialog_driver.h"
#include "app/tests/event_pump.h"
#include "drive/chart_api.h"
#include "engine/chart/param_numbers.h"
#include "engine/chart/params.h"
#include "ephemkit/constants.h"

class MenuWindowTest : public ChartWindowTest {
  protected:
    using ChartWindowTest::ChartWindowTest;

    // The menu item at the end of a path of item texts ('&' marks and key names left out);
    // null when a step is missing.
    QAction* item(std::initializer_list<const char*> path) {
        QList<QAction*> actions = frame->menuBar()->actions();
        QAction* found = nullptr;
        for (const char* step : path) {
            found = nullptr;
            // The exact label, else the first that begins with it: the engine names some
            // items after the chart ("Ephemeris of ...").
            const QString wanted = QString::fromUtf8(step);
            for (QAction* a : actions)
                if (!found && a->text().remove('&').section('\t', 0, 0) == wanted) found = a;
            for (QAction* a : actions)
                if (!found && !a->isSeparator() && a->text().remove('&').startsWith(wanted)) found = a;
            if (!found) return nullptr;
            if (found->menu()) {
                frame->OnInitMenuPopup(found->menu(), 0, false);
                actions = found->menu()->actions();
            }
        }
        return found;
    }
    // Triggers the item and waits for its command, the dialogs it opens and the redraw.
    bool run(std::initializer_list<const char*> path) {
        QAction* a = item(path);
        if (!a) return false;
        a->trigger();
        settle();
        return true;
    }
    void settle() {
        pump(40);
        wait_for([this] { return !view->rendering; });
        pump(40);
    }
    // The chart centre as J2000 right ascension and declination, degrees.
    std::pair<double, double> centre() const {
        double c[2];
        api_get_centre(0, c, 0);
        return {std::fmod(720.0 - c[0] / kDegToRad, 360.0), c[1] / kDegToRad};
    }

    // Time > Time..., its Julian-date button and the typed date (UT).
    void set_time(double jd) {
        char typed[32];
        std::snprintf(typed, sizeof typed, "%.6f", jd);
        const std::string text = typed;
        bool shown = false;
        auto give_up = answer_next_modal([&shown, text](QWidget* w) {
            auto* jd_button = w->findChild<QAbstractButton*>("280");
            if (!jd_button) return false;
            shown = true;
            auto inner = answer_next_modal([text](QWidget* p) {
                auto* e = p->findChild<QLineEdit*>();
                if (!e) return false;
                e->setText(QString::fromStdString(text));
                static_cast<QDialog*>(p)->accept();
                return true;
            });
            jd_button->click();
            inner();
            w->findChild<QAbstractButton*>("1")->click();
            return true;
        });
        ASSERT_TRUE(run({"Time", "Time..."})) << "no Time > Time... item";
        give_up();
        EXPECT_TRUE(shown) << "Time > Time... opened no dialog";
        EXPECT_NEAR(api_get_param_double(0, kParamChartJd), jd, 1e-6);
    }

    // Answers the one-line prompt that the item opens with `typed`, then waits for the redraw.
    bool run_with_answer(std::initializer_list<const char*> path, const QString& typed) {
        bool asked = false;
        auto give_up = answer_next_modal([&asked, typed](QWidget* w) {
            auto* e = w->findChild<QLineEdit*>();
            if (!e) return false;
            e->setText(typed);
            asked = true;
            static_cast<QDialog*>(w)->accept();
            return true;
        });
        const bool found = run(path);
        give_up();
        return found && asked;
    }
};
