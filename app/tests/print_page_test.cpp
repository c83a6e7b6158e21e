// The printed page: the whole chart inside its margins, with the magnitude labels and the
// legend that the screen shows, checked on a PDF rendered and read back by Ghostscript.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPrinter>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/tests/shell_fixture.h"
#include "app/window_state.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "engine/chart/chart_time.h"
#include "engine/core/time_zone.h"
#include "ephemkit/ephemkit.h"
#include "platform/testing/oracle.h"
#include "engine/chart/chart_bits.h"

namespace {

bool wait_for_render(CPorla8View* view) {
    QElapsedTimer t;
    t.start();
    while (!view->drawn_once && t.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return view->drawn_once != 0;
}

// Ghostscript on the file, always with -dSAFER; its exit status.
int ghostscript(const std::vector<std::string>& args) {
    std::string line = "gs -q -dSAFER -dBATCH -dNOPAUSE";
    for (const auto& a : args) line += " '" + a + "'";
    return std::system((line + " 2>/dev/null").c_str());
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// The box of the dark pixels of a binary PGM image ("P5"), one pixel a point at 72 dpi.
Box dark_box(const std::string& pgm, int* width, int* height) {
    std::istringstream in(pgm);
    std::string magic;
    int maxval = 0;
    in >> magic;
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');  // comment lines
    in >> *width >> *height >> maxval;
    in.get();
    const size_t start = static_cast<size_t>(in.tellg());
    Box b;
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x)
            if (static_cast<unsigned char>(pgm[start + size_t(y) * *width + x]) < 128) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// One character of Ghostscript's text extraction: its box in points and the character.
struct PlacedChar {
    double x0, y0, x1, y1;
    char c;
};

// The characters of a page as Ghostscript's txtwrite device places them (-dTextFormat=0).
std::vector<PlacedChar> placed_chars(const std::string& xml) {
    std::vector<PlacedChar> out;
    for (size_t at = xml.find("<char bbox=\""); at != std::string::npos; at = xml.find("<char bbox=\"", at + 1)) {
        PlacedChar p{};
        const size_t c = xml.find("c=\"", at);
        if (c == std::string::npos) break;
        if (std::sscanf(xml.c_str() + at, "<char bbox=\"%lf %lf %lf %lf\"", &p.x0, &p.y0, &p.x1, &p.y1) != 4) continue;
        p.c = xml[c + 3];
        out.push_back(p);
    }
    return out;
}

// The span of `word` written left to right on one line: its first and last character.
bool find_word(const std::vector<PlacedChar>& chars, const std::string& word, size_t* first, size_t* last) {
    for (size_t i = 0; i + word.size() <= chars.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && chars[i + k].c == word[k] && std::fabs(chars[i + k].y0 - chars[i].y0) < 1) ++k;
        if (k == word.size()) {
            *first = i;
            *last = i + k - 1;
            return true;
        }
    }
    return false;
}

using PrintPageTest = ShellFolderTest;

TEST_F(PrintPageTest, PageHoldsTheChartInsideItsMarginsWithLabelsAndLegend) {
    if (std::system("gs -q -dNODISPLAY -dBATCH -c quit 2>/dev/null") != 0)
        ORACLE_MISSING() << "no Ghostscript";
    window_state = WindowState{};
    CPorla8App app;
    ASSERT_EQ(app.InitInstance(""), 1);
    ASSERT_NE(app.main_window(), nullptr);
    CPorla8View* view = app.main_window()->view();
    ASSERT_TRUE(wait_for_render(view));
    ChartState* chart = chart_at(0);
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->feature_bits & kFeatureBorder) << "the installed settings draw the chart's border";
    // The printable area as the PDF printer has it (points from the paper's corner), the page
    // turned as the window's chart is: across the page for a chart wider than high.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    const bool across = view->width() > view->height();
    probe.setPageOrientation(across ? QPageLayout::Landscape : QPageLayout::Portrait);
    const QRectF printable = probe.pageRect(QPrinter::Point);

    struct Case {
        int margins[4];   // left, top, right, bottom: hundredths of an inch
        double inset[4];  // where the chart's border must stand, points inside the printable area
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},         // a fresh install's: the printable area itself
        {{100, 75, 50, 150}, {36, 18, 0, 72}},  // half an inch and more from its edges
    };
    for (const Case& c : cases) {
        std::copy(c.margins, c.margins + 4, chart->margins);
        const std::string pdf = (folder / "chart.pdf").string();
        ASSERT_TRUE(view->PrintToPdf(pdf.c_str()));
        ASSERT_EQ(ghostscript({"-sDEVICE=pgmraw", "-r72", "-sOutputFile=" + (folder / "page.pgm").string(), pdf}), 0);
        int w = 0, h = 0;
        const Box b = dark_box(read_bytes(folder / "page.pgm"), &w, &h);
        EXPECT_EQ(w > h, across) << w << " x " << h << " for a window of " << view->width() << " x " << view->height();
        const double left = printable.left() + c.inset[0], top = printable.top() + c.inset[1];
        const double right = printable.right() - c.inset[2], bottom = printable.bottom() - c.inset[3];
        // Everything drawn lies inside; the border stands on the edges (a point either way).
        EXPECT_NEAR(b.left, left, 1.5) << c.margins[0];
        EXPECT_NEAR(b.top, top, 1.5) << c.margins[1];
        EXPECT_NEAR(b.right, right, 1.5) << c.margins[2];
        EXPECT_NEAR(b.bottom, bottom, 1.5) << c.margins[3];

        // The texts: magnitude labels (numbers of two or three digits) and the legend's keys,
        // at a size that can be read.
        ASSERT_EQ(ghostscript({"-sDEVICE=txtwrite", "-dTextFormat=0", "-sOutputFile=" + (folder / "page.xml").string(), pdf}), 0);
        const std::string xml = read_bytes(folder / "page.xml");
        double smallest = 1e9;
        for (size_t at = xml.find("size=\""); at != std::string::npos; at = xml.find("size=\"", at + 1))
            smallest = std::min(smallest, std::atof(xml.c_str() + at + 6));
        EXPECT_GE(smallest, 6.0) << "text in points";
        ASSERT_EQ(ghostscript({"-sDEVICE=txtwrite", "-sOutputFile=" + (folder / "page.txt").string(), pdf}), 0);
        std::istringstream words(read_bytes(folder / "page.txt"));
        int numbers = 0;
        bool key = false;
        for (std::string word; words >> word;) {
            if (word.size() >= 2 && word.size() <= 3 &&
                std::all_of(word.begin(), word.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); }))
                ++numbers;
            if (word == "Boundaries" || word == "Figures") key = true;
        }
        EXPECT_GE(numbers, 3) << "magnitude labels";
        EXPECT_TRUE(key) << "the legend's overlay key";
        // The legend strip tells the chart's time, place and centre: the date as the screen
        // shows it, the site's latitude (a fresh install stands at Greenwich) and the epoch of
        // the centre's right ascension.
        std::string text;  // the page's words, one blank apart
        {
            std::istringstream all(read_bytes(folder / "page.txt"));
            for (std::string word; all >> word;) text += word + " ";
        }
        char date[kFormatJdSize];
        format_jd(date, time_to_zone(chart, chart->chart_jd), chart->time_format);
        EXPECT_NE(text.find(std::string(date, 11)), std::string::npos) << date;
        EXPECT_NE(text.find("N51.4770"), std::string::npos) << "the place";
        EXPECT_NE(text.find("J2000.0"), std::string::npos) << "the centre";

        // The key texts stand whole in their column: nothing else of the legend (the compass
        // beside the column) is written over any of their letters. The chart's own texts come
        // first in the page and lie under the legend's filled box, out of sight: only what the
        // page draws from the first of these keys on can stand over one.
        const std::vector<PlacedChar> chars = placed_chars(xml);
        const char* const keys[] = {"Boundaries", "Figures", "Galaxy"};
        size_t legend_from = chars.size();
        for (const char* word : keys) {
            size_t first = 0, last = 0;
            ASSERT_TRUE(find_word(chars, word, &first, &last)) << word;
            legend_from = std::min(legend_from, first);
        }
        for (const char* word : keys) {
            size_t first = 0, last = 0;
            ASSERT_TRUE(find_word(chars, word, &first, &last)) << word;
            for (size_t i = legend_from; i < chars.size(); ++i) {
                if (i >= first && i <= last) continue;
                const PlacedChar& o = chars[i];
                const bool same_row = std::fabs(o.y0 - chars[first].y0) < 3;
                const bool overlaps = o.x0 < chars[last].x1 - 0.5 && o.x1 > chars[first].x0 + 0.5;
                EXPECT_FALSE(same_row && overlaps)
                    << "'" << o.c << "' at " << o.x0 << " over " << word << " (" << chars[first].x0 << ".."
                    << chars[last].x1 << ")";
            }
        }
    }
    app.main_window()->close();
}

}  // namespace
