// What a new user can reach: the installed menus (the sky chart's, the other variant's and the
// Earth map's), the toolbar and the hotkeys are walked as the window builds them, and every
// command the shell has a handler for must be among them; the Chart menu keeps its
// projections, grids, figures and names in both sky-chart variants.
#include <QAbstractButton>
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QMenuBar>
#include <algorithm>
#include <iterator>
#include <functional>
#include <set>
#include <vector>
#include <string>

#include "app/command_tables.h"
#include "app/tests/dialog_driver.h"
#include "engine/chart/params.h"
#include "engine/core/hotkeys.h"
#include "drive/chart_api.h"
#include "engine/chart/param_numbers.h"

namespace {

// The commands of the shell's own handlers after its tables (the view, option, dialog,
// animation and telescope command switches), grouped as their menus group them. Left out
// are the commands that only the shell's own windows and timers send: the redraw notices
// (2998, 9999), the recorded frame after each rendering (2374), the overlay window's (2356)
// and the CCD and animation panels' buttons (2013, 2040, 2897, 2898, 2704, 2705, 2504,
// 294..300, 65535), the pad's close (2133), the overlay list edits that need an overlay
// window's text (2, 3), the draw-to-screen debugging switch (2055), the engine action 2146
// (which no engine has), the survey-image deletion (2049), and the language switches, whose
// language files the installation does not ship.
const int kShellCommands[] = {
    // File, File > Data
    2023, 2056, 2416, 2118, 2052, 2009, 2119, 2355, 2502, 2376, 32770, 2313,
    // View
    19, 2701, 31, 21, 2007, 2029, 2030, 2551, 2116, 2115, 2114, 2997,
    // Chart
    148, 4, 140, 2318, 2896, 2020, 2379, 2899, 145, 2140, 2141, 2142, 2143,
    // Find
    2418, 11, 2507, 2366, 2508,
    // Time
    105, 2412, 2790, 2156, 2419, 2423, 2424, 2503, 181, 2452, 2453, 2454, 2455, 2456,
    // Events and tables
    2003, 190, 2135, 189, 188, 2359, 2400, 2362, 2058, 2059, 2060, 2061, 2301, 2064, 2065,
    2062, 2063, 28, 29, 106, 25, 47, 54, 27, 69, 85, 22, 2543, 2546,
    // Telescope
    108, 2421, 2422, 2706, 2708, 2709, 2369, 2370, 2371, 2372, 2373, 2500, 2501,
    // Options
    2308, 2181, 2031, 144, 146, 2022, 2137, 2509, 2505, 2506, 2032,
    // Help
    2000, 2001, 2002, 2138, 2361, 2005, 2004,
};

void walk(QMenu* menu, std::set<int>& reached) {
    for (QAction* a : menu->actions()) {
        if (a->menu()) walk(a->menu(), reached);
        else if (!a->isSeparator()) reached.insert(a->data().toInt());
    }
}

void walk_bar(QMenuBar* bar, std::set<int>& reached) {
    for (QAction* a : bar->actions()) {
        if (a->menu()) walk(a->menu(), reached);
        else reached.insert(a->data().toInt()); // toolbar buttons and telescope items
    }
}

std::set<int> chart_menu_commands(QMenuBar* bar) {
    std::set<int> found;
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == "&Chart") walk(a->menu(), found);
    return found;
}

class MenuReachTest : public ChartWindowTest {
  protected:
    // Every command that the installed menus (both sky menus and the Earth map's), the
    // toolbar and the keys reach.
    std::set<int> reached_commands() {
        std::set<int> reached;
        walk_bar(frame->menuBar(), reached);
        view->OnCommand(2031);
        walk_bar(frame->menuBar(), reached);
        view->OnCommand(2031);
        api_set_param_int(0, kParamEarthMap, 1);
        window_state.menu_file_name[7] = 'g';
        view->RebuildMenu();
        walk_bar(frame->menuBar(), reached);
        api_set_param_int(0, kParamEarthMap, 0);
        window_state.menu_file_name[7] = 'u';
        view->RebuildMenu();
        for (const int16_t* p = loaded_hotkeys(); p && p[0]; p += 2) reached.insert(uint16_t(p[1]));
        return reached;
    }
};

TEST_F(MenuReachTest, EveryCommandWithAHandlerIsReachedByTheInstalledMenusToolbarOrKeys) {
    const std::set<int> reached = reached_commands();

    std::set<int> handled(std::begin(kShellCommands), std::end(kShellCommands));
    for (const PromptFindRow& row : kPromptFindTable) handled.insert(uint16_t(row.command));
    for (const ToggleRow& row : kToggleTable) handled.insert(row.command);
    // The list picks but 65534 (the overlay window's) and 6, whose pick leads nowhere.
    for (const ListPickRow& row : kListPickTable)
        if (row.command != int16_t(-2) && row.command != 6) handled.insert(uint16_t(row.command));
    std::string missing;
    for (int command : handled)
        if (!reached.count(command)) missing += " " + std::to_string(command);
    EXPECT_EQ(missing, "") << "commands no menu, button or key reaches";
}

// Only the English text table is installed: no menu, button or key offers another language.
TEST_F(MenuReachTest, NoLanguageButEnglishIsOffered) {
    const std::set<int> reached = reached_commands();
    std::vector<int> languages = {2021, 2028, 2033, 2034, 2092, 2093, 2094};
    for (int command = 2162; command <= 2178; ++command) languages.push_back(command); // j..z
    std::string offered;
    for (int command : languages)
        if (reached.count(command)) offered += " " + std::to_string(command);
    EXPECT_EQ(offered, "");
}

TEST_F(MenuReachTest, BothSkyMenusKeepTheChartMenuWithProjectionsGridsFiguresAndNames) {
    // Projections (2083 equirectangular, 2086 stereographic, 2439 Winkel tripel), chart
    // frames (2152 horizon), grids (148), figures (4), names (126).
    const int wanted[] = {2083, 2086, 2439, 2151, 2152, 148, 4, 126, 127, 143};
    for (int variant = 0; variant < 2; ++variant) {
        const std::set<int> chart = chart_menu_commands(frame->menuBar());
        for (int command : wanted) EXPECT_TRUE(chart.count(command)) << command << " variant " << variant;
        view->OnCommand(2031);
    }
}

TEST_F(MenuReachTest, ProjectionItemsAreNamedAndCheckedAndSwitchTheChart) {
    QMenu* projections = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->text() == "&Chart")
            for (QAction* a : top->menu()->actions())
                if (a->menu() && a->text() == "&Projection") projections = a->menu();
    ASSERT_NE(projections, nullptr);
    frame->OnInitMenuPopup(projections, 0, false);
    QStringList names;
    for (QAction* a : projections->actions()) {
        EXPECT_FALSE(a->text().isEmpty()) << a->data().toInt();
        names << a->text();
    }
    EXPECT_EQ(names.size(), 17);
    EXPECT_TRUE(names.contains("&Stereographic"));
    EXPECT_TRUE(names.contains("&Winkel tripel"));
    for (QAction* a : projections->actions())
        if (a->data().toInt() == 2439) a->trigger();
    EXPECT_TRUE(wait_until([] { return api_get_param_int(0, kParamProjectionType) == 17; }));
    frame->OnInitMenuPopup(projections, 0, false);
    for (QAction* a : projections->actions())
        EXPECT_EQ(a->isChecked(), a->data().toInt() == 2439) << a->text().toStdString();
}

// An item opens its list or dialog, or says what it needs: the double stars' list, the event
// tables' list and a planet for the planet display.
TEST_F(MenuReachTest, ItemsOpenTheirListOrNameWhatTheyNeed) {
    struct Case {
        int command;
        const char* needed;
    };
    for (const Case& c : {Case{50, "double.nam"}, Case{2362, "events.dat"}, Case{2318, "planet"}}) {
        boxes.clear();
        bool dialog = false;
        auto give_up = answer_next_modal([&dialog](QWidget* w) {
            dialog = true;
            w->close();
            return true;
        }, 5000);
        view->DispatchCommand(c.command);
        give_up();
        const bool named = !boxes.empty() && boxes.back().text.find(c.needed) != std::string::npos;
        EXPECT_TRUE(dialog || named) << c.command << " neither opened a window nor named " << c.needed;
    }
}

// Find > Star by common name lists the installed names (the list's count heading and its
// version 2 name column).
TEST_F(MenuReachTest, StarByCommonNameListsTheNames) {
    QStringList shown;
    auto give_up = answer_next_modal([&shown](QWidget* w) {
        if (auto* list = w->findChild<QListWidget*>())
            for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text().trimmed();
        w->close();
        return true;
    });
    view->DispatchCommand(8047);
    give_up();
    EXPECT_GT(shown.size(), 300);
    EXPECT_TRUE(shown.filter("Betelgeuse").size() == 1) << shown.mid(0, 5).join("|").toStdString();
}

// The Place dialog's search of a city is labelled as one, and Time > Place by name reaches it.
TEST_F(MenuReachTest, ThePlaceDialogLabelsItsCitySearch) {
    QString label;
    auto give_up = answer_next_modal([&label](QWidget* w) {
        auto* search = w->findChild<QAbstractButton*>("327");
        if (!search) return false;
        label = search->text();
        w->close();
        return true;
    });
    view->DispatchCommand(2156);
    give_up();
    EXPECT_TRUE(label.contains("City", Qt::CaseInsensitive)) << label.toStdString();
}

} // namespace

namespace {

// View > Field of view names each zoom level by the width of its field, and each item takes
// the chart to that level, whose width is the one named.
TEST_F(MenuReachTest, FieldOfViewItemsNameTheWidthOfTheirLevel) {
    QMenu* fields = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->menu() && a->text().remove('&') == "Field of view") fields = a->menu();
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->actions().size(), 20);
    const QRegularExpression form("^Level (\\d+): ([0-9.]+)(\u00b0|'|\") wide$");
    const int* widths = static_cast<const int*>(api_param_address(0, kParamZoomWidths)); // milliarcseconds
    for (QAction* a : fields->actions()) {
        const QString label = a->text().remove('&');
        SCOPED_TRACE(label.toStdString());
        const QRegularExpressionMatch m = form.match(label);
        ASSERT_TRUE(m.hasMatch());
        const int level = m.captured(1).toInt();
        const double unit = m.captured(3) == "'" ? 60.0 : m.captured(3) == "\"" ? 1.0 : 3600.0;
        const double named = m.captured(2).toDouble() * unit; // arc seconds
        const double drawn = widths[level] / 1000.0;
        // The label is rounded to its one decimal or whole number.
        EXPECT_NEAR(named, drawn, 0.05 * drawn + 0.05 * unit);
        a->trigger();
        wait_until([&] { return api_get_param_double(0, kParamZoomLevel) == level; }, 3000);
        EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamZoomLevel), level);
    }
}

// The items of the satellite element file name their text and the file apart ("Satellite
// elements bright.tle"): the text table's line keeps its blank before the name it is followed by.
TEST_F(MenuReachTest, SatelliteElementItemsNameTheirFileApartFromTheirText) {
    int seen = 0;
    std::function<void(QMenu*)> look = [&](QMenu* menu) {
        frame->OnInitMenuPopup(menu, 0, false);
        for (QAction* a : menu->actions()) {
            if (a->menu()) look(a->menu());
            else if (a->data().toInt() == 2546 || a->data().toInt() == 2118) {
                const QString label = a->text().remove('&');
                SCOPED_TRACE(label.toStdString());
                EXPECT_TRUE(QRegularExpression("^Satellite elements \\S+\\.tle$").match(label).hasMatch());
                ++seen;
            }
        }
        frame->OnExitMenuLoop();
    };
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu()) look(top->menu());
    EXPECT_GT(seen, 0);
}

} // namespace
