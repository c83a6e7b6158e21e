// F1 in every dialog that the menus open: each one opens the help window on a page of its own
// (never the contents, never "There is no help on this subject"); the Help menu's first-steps
// item opens its page; and every menu item that the help pages name is named as the menu
// bar spells it.
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QTest>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/choice_dialog.h"
#include "app/help_viewer.h"
#include "app/tests/dialog_driver.h"
#include "app/tests/event_pump.h"
#include "engine/core/help_pages.h"
#include "drive/chart_api.h"

namespace {

class DialogHelp : public ChartWindowTest {
  protected:
    // Every menu item with its path ("Events > Satellite passes..."), '&' marks and key
    // names left out; the engine fills each popup's labels as a user's opening would.
    void collect(QMenu* menu, const QString& path, std::vector<std::pair<QString, QAction*>>* out) {
        frame->OnInitMenuPopup(menu, 0, false);
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            const QString label = a->text().remove('&').section('\t', 0, 0);
            const QString here = path.isEmpty() ? label : path + " > " + label;
            if (a->menu()) collect(a->menu(), here, out);
            else out->push_back({here, a});
        }
    }
    std::vector<std::pair<QString, QAction*>> menu_items() {
        std::vector<std::pair<QString, QAction*>> items;
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu()) collect(top->menu(), top->text().remove('&'), &items);
        return items;
    }
    // The first line of the page the help window shows.
    static std::string page_title() {
        std::istringstream lines(help_page_text(0));
        for (std::string line; std::getline(lines, line);)
            if (line.find_first_not_of(" \r") != std::string::npos) return line.substr(0, line.find('\r'));
        return "";
    }
    // Answers the next help window: the title of its page goes to `title`, and it is closed.
    static std::function<void()> answer_help_window(std::string& title) {
        return answer_next_modal([&title](QWidget* w) {
            auto* v = qobject_cast<CHelpViewer*>(w);
            if (!v) return false;
            title = page_title();
            v->done(0);
            return true;
        });
    }
};

// Dialogs of the toolkit that are not ours (files, printers, colours, fonts): the walk below
// leaves them out; those of printing have their page, checked by a test of their own.
bool outside_dialog(QWidget* w) {
    return qobject_cast<QFileDialog*>(w) || qobject_cast<QPrintDialog*>(w) || qobject_cast<QColorDialog*>(w) ||
           qobject_cast<QFontDialog*>(w) || qobject_cast<QPageSetupDialog*>(w) ||
           qobject_cast<QPrintPreviewDialog*>(w);
}

TEST_F(DialogHelp, F1InEveryDialogOfTheMenusOpensThatDialogsOwnPage) {
    struct Seen {
        std::string key, title;
        int lines = 0;
        bool dialog = false;
    };
    std::map<std::string, Seen> seen;
    const std::string contents_title = [] {
        api_build_help("main menu");
        return page_title();
    }();
    for (const auto& [path, action] : menu_items()) {
        const std::string name = path.toStdString();
        // Items that leave the program, start downloads or talk to a telescope are not run.
        if (!path.endsWith("...") || path.startsWith("File > Download") || path.contains("Exit") ||
            path.contains("Install data sets") || path.startsWith("Telescope > Send"))
            continue;
        Seen& s = seen[name];
        bool f1 = false;
        auto stop_viewer = answer_next_modal([&](QWidget* w) {
            auto* v = qobject_cast<CHelpViewer*>(w);
            if (!v) return false;
            if (f1 && s.key.empty()) {
                s.key = v->page_key();
                s.lines = v->total_lines();
                s.title = page_title();
            }
            v->done(0);
            return false;  // stays on: an information page may come first
        });
        auto stop_dialog = answer_next_modal([&](QWidget* w) {
            if (qobject_cast<CHelpViewer*>(w)) return false;
            auto* d = qobject_cast<QDialog*>(w);
            if (!d) return false;
            if (!outside_dialog(d)) {
                s.dialog = true;
                f1 = true;
                QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F1);
            }
            d->reject();
            return true;
        });
        boxes.clear();
        action->trigger();
        pump(50);
        stop_viewer();
        stop_dialog();
        // Later dialogs of the same command (a second prompt) are closed unseen.
        while (QWidget* w = QApplication::activeModalWidget()) {
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            pump(20);
        }
        wait_until([this] { return !view->rendering; });
        if (!s.dialog) continue;
        EXPECT_FALSE(s.key.empty()) << name << ": F1 opened no help";
        EXPECT_GT(s.lines, 0) << name << ": no page for " << s.key;
        EXPECT_NE(s.title, contents_title) << name << ": the contents instead of its page";
        for (const auto& b : boxes) ADD_FAILURE() << name << ": " << b.text;
    }
    // The topics the pages give to the dialogs that users asked after.
    const struct {
        const char* item;
        const char* title;
    } topics[] = {{"Chart > Grids and lines...", "Grids and lines"},
                  {"Events > Satellite passes...", "Satellite passes"},
                  {"Find > Object by name...", "Finding objects"},
                  {"Options > Margins...", "Print margins"}};
    for (const auto& t : topics) {
        ASSERT_TRUE(seen.count(t.item)) << t.item;
        EXPECT_EQ(seen[t.item].title, t.title) << t.item << " (" << seen[t.item].key << ")";
    }
}

// The printer's dialogs are the toolkit's; F1 in them opens the page on printing, where it
// said "There is no help on this subject".
TEST_F(DialogHelp, F1InThePrintingDialogsOpensThePageOnPrinting) {
    std::map<QString, QAction*> items;
    for (const auto& [path, action] : menu_items()) items[path] = action;
    for (const char* item : {"File > Print...", "File > Print preview", "File > PostScript file..."}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(items.count(item));
        std::string title, dialog;
        auto stop_viewer = answer_help_window(title);
        auto stop_dialog = answer_next_modal([&](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || qobject_cast<CHelpViewer*>(w)) return false;
            dialog = d->metaObject()->className();
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F1);
            d->reject();
            return true;
        });
        boxes.clear();
        items[item]->trigger();
        pump(50);
        stop_viewer();
        stop_dialog();
        wait_until([this] { return !view->rendering; });
        EXPECT_FALSE(dialog.empty()) << "no dialog";
        EXPECT_EQ(title, "Printing") << dialog;
        for (const auto& b : boxes) ADD_FAILURE() << b.text;
    }
}

// F1 in the right-click pick opens a page on the pick and its buttons; it gave the page on
// choosing from a list, which the pick is not.
TEST_F(DialogHelp, F1InThePickOpensThePageOnThePick) {
    double centre[2], pixel[2];
    api_get_centre(0, centre, 0);
    api_sky_to_screen(0, pixel, centre);
    std::string title;
    bool picked = false;
    auto stop_viewer = answer_help_window(title);
    auto stop_pick = answer_next_modal([&](QWidget* w) {
        auto* pick = qobject_cast<CChoiceDlg*>(w);
        if (!pick) return false;
        picked = true;
        QTest::keyClick(pick->focusWidget() ? pick->focusWidget() : pick, Qt::Key_F1);
        pick->reject();
        return true;
    });
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(int(pixel[0]), int(pixel[1])));
    wait_until([&] { return picked && !title.empty(); });
    stop_viewer();
    stop_pick();
    ASSERT_TRUE(picked) << "a right click opened no pick";
    EXPECT_EQ(title, "The pick");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogHelp, KeysAndFirstStepsHasAPageOfItsOwn) {
    std::string key, title;
    auto stop = answer_next_modal([&](QWidget* w) {
        auto* v = qobject_cast<CHelpViewer*>(w);
        if (!v) return false;
        key = v->page_key();
        title = page_title();
        v->done(0);
        return true;
    });
    for (const auto& [path, action] : menu_items())
        if (path == "Help > Keys and first steps") action->trigger();
    wait_until([&] { return !key.empty(); });
    stop();
    EXPECT_EQ(title, "Keys and first steps") << key;
}

// "Menu, Item" in the pages: the item is one of that menu's as the menu bar spells it (the
// pages said "File, Save as mark" for "Save chart as mark...").
TEST_F(DialogHelp, TheMenuItemsThePagesNameAreTheMenusOwn) {
    std::map<std::string, std::vector<std::string>> items;  // top menu -> its items and popups
    for (const auto& [path, action] : menu_items()) {
        const QStringList steps = path.split(" > ");
        for (int i = 1; i < steps.size(); ++i) items[steps[0].toStdString()].push_back(steps[i].toStdString());
    }
    int named = 0;
    for (const char* file : {"/text/help.txt", "/text/ehelpext.dat"}) {
        std::ifstream in(std::string(PORLA_DATA_DIR) + file);
        std::string text, line;
        while (std::getline(in, line)) text += line.substr(0, line.find('\r')) + " ";  // pages wrap lines
        for (const auto& [menu, entries] : items) {
            const std::string lead = menu + ", ";
            for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
                if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))) continue;
                const std::string rest = text.substr(at + lead.size(), 80);
                if (rest.empty() || !std::isupper(static_cast<unsigned char>(rest[0]))) continue;
                bool found = false;
                for (const std::string& e : entries)
                    if (rest.compare(0, e.size(), e) == 0) found = true;
                EXPECT_TRUE(found) << file << ": " << lead << rest.substr(0, 40);
                ++named;
            }
        }
    }
    EXPECT_GE(named, 8);
}

// What the dialogs a new user met say of themselves: the grids by their coordinate systems,
// a title that fits its window, the margins' unit, no label without its field.
TEST_F(DialogHelp, DialogsNameTheirItemsAndUnitsAndShowTheirWholeTitle) {
    std::map<std::string, std::vector<std::string>> texts;  // item -> label texts of its dialog
    std::map<std::string, std::pair<int, int>> widths;      // item -> dialog width, title width
    for (const auto& [path, action] : menu_items()) {
        const std::string name = path.toStdString();
        if (name != "Chart > Grids and lines..." && name != "Options > Margins..." && name != "Events > Satellite passes...")
            continue;
        auto stop = answer_next_modal([&](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d) return false;
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) texts[name].push_back(b->text().remove('&').toStdString());
            for (QLabel* l : d->findChildren<QLabel*>()) texts[name].push_back(l->text().remove('&').toStdString());
            widths[name] = {d->width(), QFontMetrics(d->font()).horizontalAdvance(d->windowTitle())};
            d->reject();
            return true;
        });
        action->trigger();
        wait_until([&] { return texts.count(name) > 0; });
        stop();
    }
    auto has = [&](const std::string& item, const std::string& piece) {
        for (const std::string& t : texts[item])
            if (t.find(piece) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Chart > Grids and lines...", "Grid 1: equatorial"));
    int grids = 0;
    for (const std::string& t : texts["Chart > Grids and lines..."])
        if (t.rfind("Grid ", 0) == 0) {
            ++grids;
            EXPECT_NE(t.find(": "), std::string::npos) << t;  // "Grid 3: ecliptic", never "Grid 3" alone
        }
    EXPECT_EQ(grids, 7);
    EXPECT_GT(widths["Chart > Grids and lines..."].first, widths["Chart > Grids and lines..."].second + 100);
    EXPECT_TRUE(has("Options > Margins...", "Left margin (inches):"));
    ASSERT_TRUE(texts.count("Events > Satellite passes..."));
    EXPECT_FALSE(has("Events > Satellite passes...", "Items in the ephemeris"));
}

}  // namespace
