// The help window as a user drives it: the main page from the Help menu, a link to another
// page and Back, the type-ahead search with Tab, command and colour links, the object page
// whose links come from data, the scroll range of a short page, and the window closing on a
// topic that has no page.
#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "app/help_viewer.h"
#include "platform/gdi.h"
#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"
#include "app/tests/dialog_driver.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/help_pages.h"
#include "app/tests/event_pump.h"
#include "engine/chart/param_numbers.h"

namespace {

double fake_now = 100.0;
double fake_clock() {
    return fake_now;
}

class HelpWindowTest : public ChartWindowTest {
  protected:
    // Opens the viewer on a topic, shown but not modal, sized to hold `lines` lines.
    std::unique_ptr<CHelpViewer> open(const char* topic) {
        help_link_file.clear();
        auto v = std::make_unique<CHelpViewer>(0, topic);
        v->search_clock = &fake_clock;
        v->resize(640, 480);
        v->show();
        pump(30);
        return v;
    }
    // The client point of the first link whose text begins with `label` on the visible page:
    // found by asking the viewer's hit test along the line.
    bool find_link(CHelpViewer* v, const std::string& label, int* x, int* y) {
        for (int yy = 2; yy < 480; yy += 4)
            for (int xx = 1; xx < 600; xx += 3) {
                std::string link;
                if (v->RenderPage(xx, yy, &link) && link.rfind(label, 0) == 0) {
                    *x = xx;
                    *y = yy;
                    return true;
                }
            }
        return false;
    }
    void save(CHelpViewer* v, const char* name) {
        v->grab().save(QString::fromStdString((folder / name).string()));
        if (const char* keep = std::getenv("PORLA_KEEP_SCREENSHOT"))
            v->grab().save(QString(keep) + "_" + name);
    }
};

TEST_F(HelpWindowTest, HelpMenuOpensTheMainPageALinkOpensItsPageAndBackReturns) {
    // The Help menu's Contents runs through the dispatcher into a modal window.
    QString title;
    int lines = 0;
    answer_next_modal([&](QWidget* w) {
        auto* v = qobject_cast<CHelpViewer*>(w);
        if (!v) return false;
        title = v->windowTitle();
        lines = v->total_lines();
        v->done(0);
        return true;
    });
    view->OnCommand(2000);
    EXPECT_EQ(title, "porla8 help");
    EXPECT_GT(lines, 10);

    auto v = open("main menu");
    ASSERT_GT(v->total_lines(), 10);
    QStringList labels;
    for (QAction* a : v->menu_bar()->actions()) labels << a->text();
    EXPECT_EQ(labels, QStringList({"&Close", "&Print", "&Save", "C&ontents", "&Help on help",
                                   "&Back", "&Edit", "Co&lours"}));
    EXPECT_FALSE(v->menu_bar()->actions().at(5)->isEnabled()); // Back: no page before
    save(v.get(), "help_main.png");
    int x = 0, y = 0;
    ASSERT_TRUE(find_link(v.get(), "Using help", &x, &y));
    v->OnLButtonDown(x, y);
    EXPECT_EQ(v->page_key(), "Using help");
    EXPECT_EQ(v->history(), (std::vector<std::string>{"Using help", "main menu"}));
    EXPECT_TRUE(v->isVisible());
    pump(30);
    save(v.get(), "help_using.png");
    v->OnKeyDown(37); // Left: back
    EXPECT_EQ(v->page_key(), "main menu");
    EXPECT_EQ(v->history(), (std::vector<std::string>{"main menu"}));
    // With one page in the history Back does nothing.
    v->OnCommand(1006);
    EXPECT_EQ(v->page_key(), "main menu");
}

// A page's text and figures keep a margin from the window's left edge: no column next to
// the edge holds anything but the page's background, on pages of text, links and figures.
TEST_F(HelpWindowTest, PageKeepsAMarginFromTheWindowEdge) {
    for (const char* topic : {"main menu", "Using help"}) {
        auto v = open(topic);
        ASSERT_GT(v->total_lines(), 5) << topic;
        v->RenderPage(-1, -1, nullptr);
        const QImage& page = v->page_image();
        ASSERT_GT(page.width(), 100);
        const QRgb background = page.pixel(page.width() - 1, page.height() - 1);
        int leftmost = page.width();
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < leftmost; ++x)
                if (page.pixel(x, y) != background) {
                    leftmost = x;
                    break;
                }
        EXPECT_GE(leftmost, 6) << topic;
        EXPECT_LT(leftmost, 40) << topic << ": the page is drawn";
    }
}

TEST_F(HelpWindowTest, TypeAheadSearchFindsLinesAndTabCyclesThroughThem) {
    std::string page = "~Searched\n";
    for (int i = 0; i < 60; ++i) page += i == 20 || i == 40 ? "the moon line\n" : "filler\n";
    write_bytes(folder / "text/ehelpext.dat", "18 12 2026\n" + page);
    auto v = open("Searched");
    ASSERT_EQ(v->total_lines(), 60);
    ASSERT_LT(v->visible_lines(), 40);
    fake_now = 100.0;
    v->OnKeyDown('M');
    fake_now = 100.5;
    v->OnKeyDown('O');
    EXPECT_EQ(v->search_text(), "MO");
    EXPECT_EQ(v->first_visible(), 20);
    v->OnKeyDown(9);
    EXPECT_EQ(v->first_visible(), std::min(40, 60 - v->visible_lines()));
    v->OnKeyDown(9); // past the last match: back to the first
    EXPECT_EQ(v->first_visible(), 20);
    fake_now = 103.0; // a pause: a new search
    v->OnKeyDown('F');
    EXPECT_EQ(v->search_text(), "F");
    EXPECT_EQ(v->first_visible(), 0);
    for (int i = 0; i < 100; ++i) v->OnKeyDown('x');
    EXPECT_EQ(v->search_text().size(), 75u);
    v->OnKeyDown(8);
    EXPECT_EQ(v->search_text().size(), 74u);
}

// The search matches words from their first letter, not letters inside a word, and a word
// that the page lacks opens the next help page that has it.
TEST_F(HelpWindowTest, SearchFindsWholeWordsOnThisPageOrTheNextThatHasThem) {
    std::string pages = "~Searched\n";
    for (int i = 0; i < 60; ++i)
        pages += i == 10 ? "satellites are drawn\n" : i == 30 ? "the telescope\n" : "filler\n";
    pages += "~Between\nnothing here\n~Elsewhere|Another name\n";
    for (int i = 0; i < 60; ++i) pages += i == 45 ? "an orbit computed\n" : "filler\n";
    write_bytes(folder / "text/ehelpext.dat", "18 12 2026\n" + pages);
    struct Case {
        const char* typed;
        const char* page; // shown afterwards
        int line;         // first visible line afterwards
    } cases[] = {
        {"tel", "Searched", 30}, // not in "satellites" at line 10
        {"sat", "Searched", 10},
        {"orbit", "Elsewhere", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto v = open("Searched");
        ASSERT_EQ(v->total_lines(), 60);
        fake_now += 10.0;
        for (const char* p = c.typed; *p; ++p) v->OnKeyDown(*p);
        EXPECT_EQ(v->page_key(), c.page);
        EXPECT_EQ(v->first_visible(), std::min(c.line, v->total_lines() - v->visible_lines()));
    }
    // Letters inside a word are no match: the telescope line is not the one shown.
    auto v = open("Searched");
    fake_now += 10.0;
    for (const char* p = "lescope"; *p; ++p) v->OnKeyDown(*p);
    EXPECT_FALSE(v->page_key() == "Searched" && v->first_visible() == 30);
}

TEST_F(HelpWindowTest, TypedPunctuationSearchesAndNeverPages) {
    // '!' '"' '#' '$' '%' '&' '(' share their codes with Page Up, Page Down, End, Home,
    // Back, Up and Down; typed, they are search characters like any other.
    std::string page = "~Punctuation\n";
    for (int i = 0; i < 60; ++i) page += i == 30 ? "M31 (And) 50% #7 &c $1 !\"\n" : "filler\n";
    write_bytes(folder / "text/ehelpext.dat", "18 12 2026\n" + page);
    auto v = open("main menu"); // a page to go back to
    v->RunPageCommand("Punctuation");
    pump(30);
    ASSERT_EQ(v->total_lines(), 60);
    ASSERT_LT(v->visible_lines(), 30);
    // The page area: the viewer's own child that is neither its menu bar nor its scroll bar.
    QWidget* page_widget = nullptr;
    for (QWidget* w : v->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QMenuBar*>(w) && !qobject_cast<QScrollBar*>(w)) page_widget = w;
    ASSERT_NE(page_widget, nullptr);
    struct Case {
        const char* typed;
        int line; // first visible line after typing
    } cases[] = {{"(", 30}, {"%", 30}, {"#", 30}, {"&", 30}, {"$", 30}, {"!", 30},
                 {"\"", 30}, {"50%", 30}, {"(and)", 30}};
    for (const Case& c : cases) {
        fake_now += 10.0; // a pause: each case starts a new search
        for (const char* p = c.typed; *p; ++p) QTest::keyClicks(page_widget, QString(QChar(*p)));
        EXPECT_EQ(v->search_text(), c.typed);
        EXPECT_EQ(v->first_visible(), c.line) << c.typed;
        EXPECT_EQ(v->page_key(), "Punctuation") << c.typed;
        EXPECT_TRUE(v->isVisible()) << c.typed;
    }
    // The paging keys themselves still page.
    QTest::keyClick(page_widget, Qt::Key_Home);
    EXPECT_EQ(v->first_visible(), 0);
    QTest::keyClick(page_widget, Qt::Key_Down);
    EXPECT_EQ(v->first_visible(), 1);
    QTest::keyClick(page_widget, Qt::Key_End);
    EXPECT_EQ(v->first_visible(), 60 - v->visible_lines());
}

TEST_F(HelpWindowTest, CommandAndColourLinksAndAShortPage) {
    write_bytes(folder / "text/ehelpext.dat",
                "18 12 2026\n~Links\n^green//cFF00^ and ^see//j2451600^ and ^stay//s3^\n"
                "^Night//!2055^\n");
    {
        auto v = open("Links");
        ASSERT_EQ(v->total_lines(), 2);
        // A page shorter than the window has no scroll range: End stays at line 0.
        v->OnKeyDown(35);
        EXPECT_EQ(v->first_visible(), 0);
        save(v.get(), "help_links.png");
        // "green" is drawn in the colour word its target names (red in the low byte).
        const QImage& img = v->page_image();
        bool green = false;
        for (int y = 0; y < 20 && !green; ++y)
            for (int x = 0; x < 60 && !green; ++x) green = img.pixelColor(x, y) == QColor(0, 255, 0);
        EXPECT_TRUE(green);
        int x = 0, y = 0;
        ASSERT_TRUE(find_link(v.get(), "stay", &x, &y));
        v->OnLButtonDown(x, y);
        EXPECT_TRUE(v->isVisible());
        EXPECT_FALSE(v->closed_by_link());
        ASSERT_TRUE(find_link(v.get(), "see", &x, &y));
        v->OnLButtonDown(x, y);
        EXPECT_TRUE(v->closed_by_link());
        EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamChartJd), 2451600.0);
    }
    {
        auto v = open("Links");
        int x = 0, y = 0;
        ASSERT_TRUE(find_link(v.get(), "Night", &x, &y));
        v->OnLButtonDown(x, y);
        EXPECT_TRUE(v->closed_by_link());
    }
}

TEST_F(HelpWindowTest, ASortLinkShowsTheSortedTable) {
    // A table under its sort link: "zzz" stands first until the link sorts it to the end.
    std::string page = "~Table\n^Sort by name//s1^\nzzz last after sorting\n";
    for (int i = 0; i < 58; ++i) page += "row " + std::to_string(10 + i) + "\n";
    write_bytes(folder / "text/ehelpext.dat", "18 12 2026\n" + page);
    auto v = open("Table");
    ASSERT_EQ(v->total_lines(), 60);
    ASSERT_LT(v->visible_lines(), 40);
    fake_now += 10.0;
    for (char c : std::string("zzz")) v->OnKeyDown(c);
    EXPECT_EQ(v->first_visible(), 1);
    v->OnKeyDown(36); // Home
    int x = 0, y = 0;
    ASSERT_TRUE(find_link(v.get(), "Sort by name", &x, &y));
    v->OnLButtonDown(x, y);
    EXPECT_TRUE(v->isVisible());
    EXPECT_NE(read_bytes(folder / "temphelp.txt").find("row 67\nzzz"), std::string::npos);
    // The window shows the file as the link left it: the search finds "zzz" at the end.
    fake_now += 10.0;
    for (char c : std::string("zzz")) v->OnKeyDown(c);
    EXPECT_EQ(v->first_visible(), 60 - v->visible_lines());
}

TEST_F(HelpWindowTest, ObjectPageLinksMayNotDeleteOrRunAnything) {
    write_bytes(folder / "victim.txt", "keep me");
    write_bytes(folder / "remarks.txt",
                "Sirius\n^delete//uvictim.txt^ ^run//r4touch made^ ^time//j2451700^\n");
    auto v = open("!OBJ1");
    ASSERT_EQ(v->total_lines(), 2);
    save(v.get(), "help_object.png");
    for (const char* label : {"delete", "run"}) {
        auto w = open("!OBJ1");
        int x = 0, y = 0;
        ASSERT_TRUE(find_link(w.get(), label, &x, &y)) << label;
        w->OnLButtonDown(x, y);
    }
    pump(100);
    EXPECT_TRUE(std::filesystem::exists(folder / "victim.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder / "made"));
    int x = 0, y = 0;
    ASSERT_TRUE(find_link(v.get(), "time", &x, &y));
    v->OnLButtonDown(x, y);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamChartJd), 2451700.0);
}

TEST_F(HelpWindowTest, ATopicWithoutAPageIsReportedAndTheHistoryKept) {
    auto v = open("main menu");
    boxes.clear();
    v->RunPageCommand("No such topic at all");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "There is no help on this subject.");
    EXPECT_EQ(v->history(), (std::vector<std::string>{"main menu"}));
    pump(50);
    EXPECT_FALSE(v->isVisible());
}

// F1 on a topic without a page: its box comes in the dialogs' own colours, not in those of the
// help page that never opens (it was black, in the page's colours, over a grey dialog).
TEST_F(HelpWindowTest, ATopicWithoutAPageIsReportedInTheDialogsColours) {
    int background = -1, text = -1;
    gdi_get_dialog_colours(&background, &text);
    const int dialog_background = background, dialog_text = text;
    std::vector<std::pair<int, int>> colours;
    set_message_box_handler([&](const std::string& t, const std::string& c, int f) {
        boxes.push_back({t, c, f});
        gdi_get_dialog_colours(&background, &text);
        colours.push_back({background, text});
        return int(ANSWER_OK);
    });
    show_help("No such topic at all", 0, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "There is no help on this subject.");
    EXPECT_EQ(colours[0], std::make_pair(dialog_background, dialog_text));
}

TEST_F(HelpWindowTest, F1InADialogOpensTheHelpOnItsTopic) {
    // A prompt, a list pick, an option dialog with its own topic, and a dialog without one.
    struct Case {
        int command; // 0: a bare dialog while no help key is set
        const char* topic;
    } cases[] = {{2032, "@Edit1025"}, {2412, "@TimeZoneDlg"}, {2308, "@ToolbarDlg"}, {0, ""}};
    for (const Case& c : cases) {
        std::string shown;
        auto stop = answer_next_modal([&shown](QWidget* w) {
            auto* v = qobject_cast<CHelpViewer*>(w);
            if (!v) return false;
            shown = v->page_key();
            v->done(0);
            return true;
        });
        answer_next_modal([](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || qobject_cast<CHelpViewer*>(d)) return false;
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F1);
            d->reject();
            return true;
        });
        boxes.clear();
        if (c.command) {
            view->DispatchCommand(c.command);
        } else {
            current_help_key = nullptr;
            QDialog bare;
            bare.exec();
        }
        stop();
        EXPECT_EQ(shown, c.topic) << c.command;
        EXPECT_TRUE(boxes.empty()) << c.command << ": " << (boxes.empty() ? "" : boxes[0].text);
    }
}

} // namespace
// The sky summary's table is wider than the window's first size: the window opens wide
// enough that no column runs into its right edge (the rise, transit and set times were cut).
TEST_F(HelpWindowTest, SkySummaryOpensWideEnoughForItsColumns) {
    const int* colours = static_cast<const int*>(api_param_address(0, kParamHelpColours)); // the six help colours
    ASSERT_NE(colours, nullptr);
    const QRgb background = qRgb(colours[0] & 0xFF, (colours[0] >> 8) & 0xFF, (colours[0] >> 16) & 0xFF);
    int at_edge = -1, page_width = 0, rightmost = -1;
    answer_next_modal([&](QWidget* w) {
        auto* v = qobject_cast<CHelpViewer*>(w);
        if (!v) return false;
        pump(50);
        save(v, "sky_summary.png");
        v->RenderPage(-1, -1, nullptr);
        const QImage& page = v->page_image();
        page_width = page.width();
        at_edge = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != background) {
                    rightmost = std::max(rightmost, x);
                    if (x >= page.width() - 4) ++at_edge;
                }
        v->done(0);
        return true;
    });
    view->OnCommand(2003);
    ASSERT_GE(at_edge, 0) << "no summary window";
    EXPECT_EQ(at_edge, 0) << "pixels of text in the last columns of a page " << page_width << " wide";
    EXPECT_GT(rightmost, 640) << "the table is wider than the window's first size";
}
