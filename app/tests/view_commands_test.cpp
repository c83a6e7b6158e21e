// The view's own commands through the dispatcher: PostScript that Ghostscript renders, a BMP
// that loads and its numbered follower, an AVI movie that ffprobe reads, the menu variant
// swap, the text command and its bit numbers, the mark list wrapping past its end, and the
// table request of command 28.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/file_size_limit.h"
#include "app/avi_writer.h"
#include "app/help_viewer.h"
#include "app/main_frame.h"
#include "app/porla8_app.h"
#include "app/porla8_view.h"
#include "app/tests/dialog_driver.h"
#include "app/window_state.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "platform/testing/oracle.h"
#include "app/tests/event_pump.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

extern int current_mark_index;

namespace {

// Answers the next one-line prompt with `text`.
void answer_prompt(const std::string& text) {
    answer_next_modal([text](QWidget* w) {
        auto* d = qobject_cast<QDialog*>(w);
        auto* edit = d ? d->findChild<QLineEdit*>() : nullptr;
        if (!edit) return false;
        edit->setText(QString::fromStdString(text));
        d->accept();
        return !d->isVisible();
    });
}

class ViewCommandsTest : public ChartWindowTest {
  protected:
    ViewCommandsTest() : ChartWindowTest(700, 500) {}
    void redraw() {
        view->Invalidate();
        pump(50);
        wait_for([this] { return !view->rendering; });
        pump(50);
    }
    // Prints the chart to name.ps through the PostScript command and renders the page with
    // Ghostscript at 100 dpi into *page; a copy of the picture is kept as `kept` where
    // PORLA_KEEP_SCREENSHOT_DIR names a folder.
    void print_and_render(const std::string& name, const std::string& kept, QImage* page) {
        const std::string ps = (folder / (name + ".ps")).string(), png = (folder / (name + ".png")).string();
        answer_file_dialog(ps);
        view->DispatchCommand(2023);
        ASSERT_TRUE(std::filesystem::exists(ps));
        ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 -dGraphicsAlphaBits=4 "
                               "-dTextAlphaBits=4 -sOutputFile='" + png + "' '" + ps + "' > /dev/null 2>&1").c_str()), 0);
        if (const char* dir = std::getenv("PORLA_KEEP_SCREENSHOT_DIR"))
            std::filesystem::copy_file(png, std::string(dir) + "/" + kept, std::filesystem::copy_options::overwrite_existing);
        *page = QImage(QString::fromStdString(png));
    }
};

TEST_F(ViewCommandsTest, PostScriptBmpAndAviOutputReadInOtherTools) {
    const std::string ps = (folder / "chart.ps").string();
    answer_file_dialog(ps);
    view->DispatchCommand(2023);
    ASSERT_TRUE(std::filesystem::exists(ps));
    EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + ps + "' > /dev/null 2>&1").c_str()), 0);

    const std::string bmp = (folder / "sky07.bmp").string();
    answer_file_dialog(bmp);
    view->DispatchCommand(2056);
    QImage image(QString::fromStdString(bmp));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), view->size());
    EXPECT_EQ(std::string(get_config("BMP_PATH")), bmp);
    // A recorded frame takes the next number of the file name, not of the folder.
    view->DispatchCommand(2374);
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "sky08.bmp").string())).isNull());
    EXPECT_EQ(std::string(get_config("BMP_PATH")), (folder / "sky08.bmp").string());
    // A BMP that cannot be written (a full disc) is said as the PostScript failure is, and
    // the name is not remembered.
    boxes.clear();
    answer_file_dialog((folder / "blocked.bmp").string());
    {
        const FileSizeLimit full_disc;
        view->DispatchCommand(2056);
    }
    // (The chart's back-history state, written by the same redraw, fails too and is said
    // once on its own.)
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const RecordedBox& b) { return b.text.find("BMP image could not be written") != std::string::npos; }),
              1);
    for (const RecordedBox& b : boxes)
        EXPECT_TRUE(b.text.find("BMP image") != std::string::npos || b.text.find("cache\\prev") != std::string::npos) << b.text;
    EXPECT_EQ(std::string(get_config("BMP_PATH")), (folder / "sky08.bmp").string());

    auto old = CAviWriter::SetCodecChooser([](const std::vector<std::string>& e, std::string* c) {
        *c = preferred_avi_encoder(e);
        return true;
    });
    const std::string avi = (folder / "movie.avi").string();
    answer_file_dialog(avi);
    view->DispatchCommand(2416);
    EXPECT_EQ(window_state.draw_to_screen, 0);
    for (int i = 0; i < 3; ++i) redraw();
    boxes.clear();
    view->DispatchCommand(2416);
    CAviWriter::SetCodecChooser(old);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ".AVI written");
    EXPECT_EQ(window_state.draw_to_screen, 0); // charts go on through the bitmap
    if (std::system("ffprobe -version > /dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("ffprobe -v error '" + avi + "' > /dev/null 2>&1").c_str()), 0);
    }
}

// A PostScript page on a full disc: one message, the page's own, with what stopped it; never
// that its header was not found.
TEST_F(ViewCommandsTest, APostScriptPageThatCannotBeWrittenSaysWhy) {
    const std::string ps = (folder / "full.ps").string();
    answer_file_dialog(ps);
    boxes.clear();
    {
        const FileSizeLimit full_disc;
        view->DispatchCommand(2023);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("PostScript file could not be written"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(std::strerror(EFBIG)), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(std::filesystem::exists(ps));
}

// A recording whose file cannot be written, from its first frame or only when it is closed
// (its index and last frames): the failure is said once, and stopping never says ".AVI
// written".
TEST_F(ViewCommandsTest, AnAviThatCannotBeWrittenIsSaidOnceAndNeverWritten) {
    auto old = CAviWriter::SetCodecChooser([](const std::vector<std::string>& e, std::string* c) {
        *c = preferred_avi_encoder(e);
        return true;
    });
    for (const bool at_close : {false, true}) {
        SCOPED_TRACE(at_close ? "full when the file is closed" : "full from the first frame");
        const std::string avi = (folder / (at_close ? "closed.avi" : "frames.avi")).string();
        answer_file_dialog(avi);
        view->DispatchCommand(2416);
        boxes.clear();
        {
            std::unique_ptr<FileSizeLimit> full_disc;
            if (!at_close) full_disc = std::make_unique<FileSizeLimit>();
            for (int i = 0; i < 3; ++i) redraw();
            if (at_close) full_disc = std::make_unique<FileSizeLimit>(std::filesystem::file_size(avi));
            view->DispatchCommand(2416);
        }
        // (The chart's back-history state fails on the same full disc and is said on its own.)
        int said = 0;
        for (const RecordedBox& b : boxes) {
            EXPECT_NE(b.text, ".AVI written");
            said += b.text.find("AVI file cannot be written") != std::string::npos;
        }
        EXPECT_EQ(said, 1);
    }
    CAviWriter::SetCodecChooser(old);
}

// The PostScript page of a chart with the ground below the horizon, rendered by Ghostscript:
// the ground is printed light, not as a dark field over which the labels cannot be read.
TEST_F(ViewCommandsTest, PostScriptPagePrintsTheGroundLight) {
    if (std::system("gs -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    QImage page;
    ASSERT_NO_FATAL_FAILURE(print_and_render("ground", "ground_page.png", &page));
    ASSERT_FALSE(page.isNull());
    long dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 100;
    const long area = long(page.width()) * page.height();
    EXPECT_LT(dark, area / 12) << "dark pixels of " << area;
}

// The colour PostScript pages, of the black-on-white display and of the daylight display by
// night and by day, print their labels dark on the paper: the screen's yellow magnitudes and
// pale names would hardly show on white.
TEST_F(ViewCommandsTest, PostScriptPageDrawsItsLabelsDarkOnThePaper) {
    if (std::system("gs -v > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Ghostscript";
    struct Case {
        const char* name;
        int display_mode;
        double jd; // 0: as the chart is
    } cases[] = {{"black_on_white", 1, 0.0},
                 {"daylight_night", 4, 2461265.5},  // 2026 Aug 13 0h UT at Greenwich
                 {"daylight_day", 4, 2461265.0}};   // 2026 Aug 12 12h UT
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api_set_param_int(0, kParamDisplayMode, c.display_mode);
        if (c.jd > 0) api_set_param_double(0, kParamChartJd, c.jd);
        QImage page;
        ASSERT_NO_FATAL_FAILURE(print_and_render(c.name, std::string("labels_page_") + c.name + ".png", &page));
        ASSERT_FALSE(page.isNull());
        auto luminance = [](QRgb p) { return (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000; };
        auto spread = [](QRgb p) {
            return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
        };
        // The bare paper (white or the light grey of the ground), not the painted day sky.
        auto paper = [&](int x, int y) {
            if (x < 0 || x >= page.width()) return false;
            const QRgb p = page.pixel(x, y);
            return spread(p) < 30 && luminance(p) > 200;
        };
        long vivid_light = 0, coloured = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                if (spread(p) <= 80) continue;
                ++coloured;
                vivid_light += luminance(p) > 150 && (paper(x - 3, y) || paper(x + 3, y));
            }
        ASSERT_GT(coloured, 2000) << "the page is not printed in colour";
        EXPECT_LT(vivid_light, coloured / 20) << "light and strongly coloured pixels on the paper, of " << coloured;
    }
}

// On the black-and-white display the CCD frame, drawn by exclusive or, shows black on the
// white ground (a black exclusive-or pen changes nothing, and the frame was not there).
TEST_F(ViewCommandsTest, ExclusiveOrDrawingShowsOnTheBlackAndWhiteDisplay) {
    set_config("BW_TEST", "1");
    auto* field = static_cast<double*>(api_param_address(0, kParamCcdFieldSize));
    ASSERT_NE(field, nullptr);
    field[0] = field[1] = 30.0; // degrees, on a chart 180 degrees wide
    api_set_param_int(0, kParamCcdFrameFlags, 1); // the frame follows the chart's centre
    const unsigned misc = static_cast<unsigned>(api_get_param_int(0, kParamMiscBits));
    auto chart_with_frame = [&](bool frame) {
        api_set_param_int(0, kParamMiscBits, static_cast<int>(frame ? misc | kMiscCcdFrames : misc & ~kMiscCcdFrames));
        view->drawn_once = 0;
        view->DispatchCommand(2999);
        EXPECT_TRUE(wait_for([&] { return view->drawn_once != 0; }));
        return view->window_image().copy();
    };
    const QImage without = chart_with_frame(false);
    const QImage with = chart_with_frame(true);
    set_config("BW_TEST", "");
    if (const char* dir = std::getenv("PORLA_KEEP_SCREENSHOT_DIR")) {
        with.save(QString(dir) + "/ccd_frame_bw.png");
        without.save(QString(dir) + "/ccd_frame_bw_without.png");
    }
    ASSERT_EQ(with.size(), without.size());
    long white = 0, blackened = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            white += qGray(without.pixel(x, y)) > 200;
            blackened += qGray(without.pixel(x, y)) > 200 && qGray(with.pixel(x, y)) < 60;
        }
    ASSERT_GT(white, with.width() * with.height() / 2) << "the ground is not white";
    EXPECT_GT(blackened, 100) << "pixels of the frame black on white";
}

// A PostScript chart fits the paper of both common sizes, A4 (595 x 842 points) and US
// Letter (612 x 792), upright or turned: the marks Ghostscript finds lie on the smaller of
// each side.
TEST_F(ViewCommandsTest, PostScriptPageFitsA4AndLetter) {
    if (std::system("gs -version > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Ghostscript";
    for (int portrait : {0, 1}) {
        const std::string ps = (folder / ("page" + std::to_string(portrait) + ".ps")).string();
        const std::string box = ps + ".bbox";
        // The page takes the window's shape: wider than high is a landscape page.
        frame->resize(portrait ? 420 : 700, portrait ? 600 : 420);
        redraw();
        answer_file_dialog(ps);
        view->DispatchCommand(2023);
        ASSERT_TRUE(std::filesystem::exists(ps));
        ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + ps + "' 2> '" + box + "'").c_str()), 0);
        const std::string text = read_bytes(box);
        const size_t at = text.find("%%HiResBoundingBox:");
        ASSERT_NE(at, std::string::npos) << text;
        double x0, y0, x1, y1;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4) << text;
        EXPECT_GE(x0, -0.5) << text;
        EXPECT_GE(y0, -0.5) << text;
        EXPECT_LE(x1, portrait ? 595.5 : 792.5) << portrait << " " << text;
        EXPECT_LE(y1, portrait ? 792.5 : 595.5) << portrait << " " << text;
    }
}

// The page declares its bounding box, Ghostscript finds every mark inside it, and the box
// keeps 18 points (what a printer cannot reach) from each edge of A4 and of US Letter paper,
// also with the fresh install's margins of 0, in both orientations, and with a grid's labels
// set outside the chart on all four sides.
TEST_F(ViewCommandsTest, PostScriptPageDeclaresItsBoundingBoxAwayFromThePaperEdges) {
    if (std::system("gs -version > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Ghostscript";
    ChartState* chart = chart_at(0);
    ASSERT_NE(chart, nullptr);
    const int grid_kind = chart->grids[0].kind, label_sides = chart->edge_label_bits;
    const struct {
        int margins[4];
        int width, height;
        bool side_labels;  // the equatorial grid as ticks with labels beside the chart's edges
    } cases[] = {
        {{0, 0, 0, 0}, 700, 420, false},    {{0, 0, 0, 0}, 420, 600, false},
        {{40, 90, 20, 60}, 420, 600, false}, {{0, 0, 0, 0}, 700, 420, true},
        {{0, 0, 0, 0}, 420, 600, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::copy(c.margins, c.margins + 4, chart->margins);
        chart->grids[0].kind = c.side_labels ? 3 : grid_kind;
        chart->edge_label_bits = c.side_labels ? 16 | 15 : label_sides;
        frame->resize(c.width, c.height);
        redraw();
        const std::string ps = (folder / ("page" + std::to_string(++n) + ".ps")).string(), box = ps + ".bbox";
        answer_file_dialog(ps);
        view->DispatchCommand(2023);
        const std::string page = read_bytes(ps);
        const std::string head = page.substr(0, page.find("%%EndComments"));
        const size_t declared_at = head.find("%%BoundingBox:");
        ASSERT_NE(declared_at, std::string::npos) << "no bounding box among the header comments";
        int d[4];
        ASSERT_EQ(std::sscanf(head.c_str() + declared_at, "%%%%BoundingBox: %d %d %d %d", &d[0], &d[1], &d[2], &d[3]), 4);
        EXPECT_GE(d[0], 18);
        EXPECT_GE(d[1], 18);
        // A page wider than high is turned on the paper: its sides are swapped.
        const bool across = c.width > c.height;
        EXPECT_LE(d[2], (across ? 792 : 595) - 18);
        EXPECT_LE(d[3], (across ? 595 : 792) - 18);
        ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox '" + ps + "' 2> '" + box + "'").c_str()), 0);
        const std::string found = read_bytes(box);
        const size_t at = found.find("%%HiResBoundingBox:");
        ASSERT_NE(at, std::string::npos) << found;
        double m[4];
        ASSERT_EQ(std::sscanf(found.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3]), 4);
        EXPECT_GE(m[0], d[0]) << c.width << "x" << c.height << " " << found;
        EXPECT_GE(m[1], d[1]) << c.width << "x" << c.height << " " << found;
        EXPECT_LE(m[2], d[2]) << c.width << "x" << c.height << " " << found;
        EXPECT_LE(m[3], d[3]) << c.width << "x" << c.height << " " << found;
        // The chart's border is drawn: the marks fill the page area the margins leave.
        EXPECT_GT(m[2] - m[0], 300) << found;
        if (c.side_labels) {
            EXPECT_NE(page.find("stroke gsave initclip\n"), std::string::npos) << "no side labels";
        }
    }
    chart->grids[0].kind = grid_kind;
    chart->edge_label_bits = label_sides;
}

// A word of a page as Ghostscript's text extraction places it: its text and its box's
// left and top corner in points from the top left of the paper.
struct PlacedWord {
    std::string text;
    double x, y;
};

// The words of a page (-sDEVICE=txtwrite -dTextFormat=0): characters in writing order on one
// line, each beginning within two points of the last one's end, make a word.
std::vector<PlacedWord> placed_words(const std::string& xml) {
    std::vector<PlacedWord> words;
    double last_x1 = -1e9, last_y = -1e9;
    for (size_t at = xml.find("<char bbox=\""); at != std::string::npos; at = xml.find("<char bbox=\"", at + 1)) {
        double x0, y0, x1, y1;
        const size_t c = xml.find("c=\"", at);
        if (c == std::string::npos) break;
        if (std::sscanf(xml.c_str() + at, "<char bbox=\"%lf %lf %lf %lf\"", &x0, &y0, &x1, &y1) != 4) continue;
        const char ch = xml[c + 3];
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            last_x1 = -1e9;
            continue;
        }
        if (words.empty() || std::fabs(y0 - last_y) > 1 || std::fabs(x0 - last_x1) > 2) words.push_back({"", x0, y0});
        words.back().text += ch;
        last_x1 = x1;
        last_y = y0;
    }
    return words;
}

// The PostScript page and the printed (PDF) page of one chart, each rendered by Ghostscript:
// both are turned the same way as the window's chart (across the paper for a chart wider than
// high, the chart upright on the page), show the same field (each name that both pages write
// once stands at the same place within the chart's border) and name the place.
TEST_F(ViewCommandsTest, PostScriptAndPrintedPagesShowTheSameChartTheSameWayUp) {
    if (std::system("gs -version > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Ghostscript";
    const auto gs = [](const std::string& args) {
        return std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE " + args + " 2>/dev/null").c_str());
    };
    for (const bool across : {true, false}) {
        SCOPED_TRACE(across ? "a chart wider than high" : "a chart higher than wide");
        frame->resize(across ? 760 : 460, across ? 460 : 640);
        redraw();
        const std::string stem = (folder / (across ? "across" : "upright")).string();
        const std::string ps = stem + ".ps", pdf = stem + ".pdf";
        answer_file_dialog(ps);
        view->DispatchCommand(2023);
        ASSERT_TRUE(view->PrintToPdf(pdf.c_str()));
        struct Page {
            int width = 0, height = 0;
            double left = 1e9, top = 1e9, right = -1, bottom = -1;  // the dark marks' box
            std::map<std::string, std::vector<PlacedWord>> words;
        } pages[2];
        int n = 0;
        for (const std::string& file : {ps, pdf}) {
            Page& page = pages[n++];
            const std::string pgm = file + ".pgm", xml = file + ".xml";
            ASSERT_EQ(gs("-sDEVICE=pgmraw -r72 -sOutputFile='" + pgm + "' '" + file + "'"), 0) << file;
            const std::string image = read_bytes(pgm);
            std::istringstream in(image);
            std::string magic;
            int maxval = 0;
            in >> magic;
            while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');  // comment lines
            in >> page.width >> page.height >> maxval;
            in.get();
            const size_t start = static_cast<size_t>(in.tellg());
            for (int y = 0; y < page.height; ++y)
                for (int x = 0; x < page.width; ++x)
                    if (static_cast<unsigned char>(image[start + size_t(y) * page.width + x]) < 128) {
                        page.left = std::min<double>(page.left, x);
                        page.right = std::max<double>(page.right, x);
                        page.top = std::min<double>(page.top, y);
                        page.bottom = std::max<double>(page.bottom, y);
                    }
            ASSERT_EQ(gs("-sDEVICE=txtwrite -dTextFormat=0 -sOutputFile='" + xml + "' '" + file + "'"), 0) << file;
            for (const PlacedWord& w : placed_words(read_bytes(xml))) page.words[w.text].push_back(w);
            EXPECT_EQ(page.width > page.height, across) << file << ": " << page.width << " x " << page.height;
            EXPECT_TRUE(page.words.count("Greenwich")) << file << ": the place's name";
        }
        // The names written once on each page, at their places within the chart's border.
        std::vector<double> dx, dy;
        for (const auto& [text, at] : pages[0].words) {
            const auto other = pages[1].words.find(text);
            if (text.size() < 5 || at.size() != 1 || other == pages[1].words.end() || other->second.size() != 1)
                continue;
            if (!std::isalpha(static_cast<unsigned char>(text[0]))) continue;
            const Page &a = pages[0], &b = pages[1];
            dx.push_back(std::fabs((at[0].x - a.left) / (a.right - a.left) - (other->second[0].x - b.left) / (b.right - b.left)));
            dy.push_back(std::fabs((at[0].y - a.top) / (a.bottom - a.top) - (other->second[0].y - b.top) / (b.bottom - b.top)));
        }
        ASSERT_GE(dx.size(), 10u) << "names on both pages";
        std::sort(dx.begin(), dx.end());
        std::sort(dy.begin(), dy.end());
        EXPECT_LT(dx[dx.size() / 2], 0.03) << "across the chart, of " << dx.size() << " names";
        EXPECT_LT(dy[dy.size() / 2], 0.03) << "down the chart, of " << dy.size() << " names";
    }
}

// The Milky Way on the page is filled as on the screen: around the celestial pole, where
// the Milky Way never comes (it reaches dec +75 degrees at most), the page has no grey.
TEST_F(ViewCommandsTest, PostScriptMilkyWayLeavesThePoleUnshaded) {
    if (std::system("gs -version > /dev/null 2>&1") != 0) ORACLE_MISSING() << "no Ghostscript";
    ChartState* chart = chart_at(0);
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->deep_sky_bits & kDeepSkyShading) << "the installed settings shade the Milky Way";
    frame->resize(460, 600);
    chart->projection.centre_ra = -0.3;
    chart->projection.centre_dec = 1.5707;
    api_set_zoom_level(0, 2.0, 0);
    redraw();
    ASSERT_LT(chart->field_width, 110.0);
    const std::string ps = (folder / "pole.ps").string(), pgm = (folder / "pole.pgm").string();
    answer_file_dialog(ps);
    view->DispatchCommand(2023);
    ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r36 -sOutputFile='" + pgm + "' '" + ps + "' 2>/dev/null").c_str()), 0);
    const std::string image = read_bytes(pgm);
    // A binary PGM: "P5", comment lines, width, height, the largest value, one blank.
    std::istringstream in(image);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic;
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
    in >> w >> h >> maxval;
    in.get();
    const size_t header = static_cast<size_t>(in.tellg());
    ASSERT_EQ(magic, "P5");
    ASSERT_GE(image.size(), header + size_t(w) * h);
    const unsigned char* px = reinterpret_cast<const unsigned char*>(image.data()) + header;
    // The chart's extent: the box of the dark pixels (its border).
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[y * w + x] < 100) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ASSERT_GT(x1 - x0, 100);
    // The ring from 3 to 12 degrees round the pole at the chart's centre; a shaded pixel is
    // grey with all its neighbours (the grid's grey lines are one pixel wide).
    const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
    const double per_degree = (x1 - x0) / chart->field_width;
    auto grey_at = [&](int x, int y) { return px[y * w + x] > 120 && px[y * w + x] < 245; };
    int inside = 0, grey = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const double r = std::hypot(x - cx, y - cy) / per_degree;
            if (r < 3.0 || r > 12.0) continue;
            ++inside;
            bool all = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) all = all && grey_at(x + dx, y + dy);
            if (all) ++grey;
        }
    ASSERT_GT(inside, 100);
    EXPECT_LT(grey, inside / 50) << grey << " of " << inside << " pixels grey round the pole";
}

// Events > Closest approach says what it found: the Moon and Jupiter met on 2021 January 14
// at 2:32 UT, 3.242 degrees apart (astropy's geocentric places, searched to a tenth of a
// second), and the box names both, the day and the separation.
TEST_F(ViewCommandsTest, ClosestApproachSaysWhatItFound) {
    ChartState* chart = chart_at(0);
    ASSERT_NE(chart, nullptr);
    chart->geocentric = 1;
    chart->selection_kind[0] = chart->selection_kind[1] = 10000;
    chart->selection_number[0] = 10; // the Moon
    chart->selection_number[1] = 5;  // Jupiter
    chart->chart_jd = chart->bodies_jd = 2459228.3;
    chart->pair_event_jd = 0;
    boxes.clear();
    view->DispatchCommand(2139);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(chart->pair_event_jd, 2459228.6060182652, 1.0 / 1440);
    const std::string& said = boxes[0].text;
    for (const char* part : {"Moon", "Jupiter", "14 Jan 2021 02:32", "3.24"})
        EXPECT_NE(said.find(part), std::string::npos) << part << " in: " << said;
}

TEST_F(ViewCommandsTest, MenuVariantSwapsAndLeavesTheEarthMapMenu) {
    for (const char* start : {"win_menu.dat", "win_meng.dat"}) {
        std::snprintf(window_state.menu_file_name, sizeof window_state.menu_file_name, "%s", start);
        view->DispatchCommand(2031);
        EXPECT_STREQ(window_state.menu_file_name, start[7] == 'u' ? "win_men2.dat" : "win_menu.dat");
        view->DispatchCommand(2031);
        EXPECT_STREQ(window_state.menu_file_name, start[7] == 'u' ? "win_menu.dat" : "win_men2.dat");
    }
}

// An engine action that cannot run on the chart as it is (the Earth-map object list on a sky
// chart) shows no message: the chart is only drawn again.
TEST_F(ViewCommandsTest, ActionThatCannotRunOnThisChartRedrawsWithoutAMessage) {
    ASSERT_EQ(api_do_action(0, 2311, ""), -1);
    redraw();
    boxes.clear();
    view->DispatchCommand(2311);
    redraw();
    for (const RecordedBox& b : boxes) ADD_FAILURE() << "message: " << b.text;
}

TEST_F(ViewCommandsTest, TextCommandSetsKeysParametersAndOnlyRealBits) {
    const int bits = api_get_param_int(0, kParamCatalogueBits);
    struct Case {
        const char* text;
        int bits_after;
        bool refused;
    } cases[] = {
        {"5", bits ^ 32, false},
        {"5", bits, false},
        {"31", bits ^ int(0x80000000u), false},
        {"31", bits, false},
        {"32", bits, true},
        {"-1", bits, true},
        {"q", bits, true},
    };
    for (const Case& c : cases) {
        boxes.clear();
        answer_prompt(c.text);
        view->DispatchCommand(2032);
        EXPECT_EQ(api_get_param_int(0, kParamCatalogueBits), c.bits_after) << c.text;
        EXPECT_EQ(!boxes.empty(), c.refused) << c.text;
    }
    answer_prompt("MY_KEY=some value");
    view->DispatchCommand(2032);
    EXPECT_STREQ(get_config("MY_KEY"), "some value");
    answer_prompt("i89,7");
    view->DispatchCommand(2032);
    EXPECT_EQ(api_get_param_int(0, kParamFollowedObject), 7);
    answer_prompt("d116,2.5");
    view->DispatchCommand(2032);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamClockTolerance), 2.5);
}

TEST_F(ViewCommandsTest, NextMarkWrapsToTheEntryAfterTheFixedOnes) {
    write_bytes(folder / "marks.nam",
                "0004\nstartup.mar    Start-up chart\ndefault.mar    Default chart\n"
                "mark0001.mar   Orion\nmark0002.mar   Pleiades\n");
    const double jd[2] = {2451600.5, 2451700.5};
    for (int i = 0; i < 2; ++i) {
        api_set_param_double(0, kParamChartJd, jd[i]);
        ASSERT_EQ(api_save_settings(0, i == 0 ? "mark0001.mar" : "mark0002.mar", i == 0 ? "Orion" : "Pleiades"), 0);
    }
    api_set_param_double(0, kParamChartJd, 2451545.0);
    current_mark_index = 2;
    view->DispatchCommand(2313); // index 3: the last entry
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamChartJd), jd[1]);
    view->DispatchCommand(2313); // past the end: index 2
    EXPECT_EQ(current_mark_index, 2);
    EXPECT_DOUBLE_EQ(api_get_param_double(0, kParamChartJd), jd[0]);
}

// An angle as the two-angle entry shows it: cut three characters after its '.'.
std::string cut_angle(double degrees) {
    std::string t = QString::number(degrees, 'g', 15).toStdString();
    const size_t dot = t.find('.');
    if (dot != std::string::npos && t.size() > dot + 4) t.resize(dot + 4);
    return t;
}

// Answers the next two-angle entry: `shown` gets its title and texts; the texts typed go in
// and OK is pressed (an empty `typed` cancels).
void answer_two_angles(std::vector<std::string>* shown, std::vector<std::string> typed) {
    answer_next_modal([shown, typed](QWidget* w) {
        auto* d = qobject_cast<QDialog*>(w);
        auto* lon = d ? d->findChild<QLineEdit*>("121") : nullptr;
        auto* lat = d ? d->findChild<QLineEdit*>("122") : nullptr;
        if (!lon || !lat) return false;
        *shown = {d->windowTitle().toStdString(), lon->text().toStdString(), lat->text().toStdString()};
        if (typed.empty()) {
            d->reject();
            return true;
        }
        lon->setText(QString::fromStdString(typed[0]));
        lat->setText(QString::fromStdString(typed[1]));
        d->findChild<QPushButton*>("1")->click();
        if (d->isVisible()) d->reject(); // refused: the test sees the centre unchanged
        return true;
    });
}

TEST_F(ViewCommandsTest, CoordinateEntryShowsAndSetsTheCentreInItsFrame) {
    constexpr double deg = kDegToRad;
    struct Case {
        int command, frame, azimuth_convention;
        const char* title;
        double lon_shift; // what the dialog adds to the frame's longitude
        double sense;     // -1: the horizon frame's longitude is minus the azimuth
    } cases[] = {
        {2007, 2, 0, "Altitude and azimuth", 0, -1},
        {2007, 2, 1, "Altitude and azimuth", 180, -1},
        {2029, 3, 0, "Ecliptic longitude and latitude", 0, 1},
        {2030, 4, 0, "Galactic longitude and latitude", 0, 1},
        {2551, 5, 0, "Supergalactic longitude and latitude", 0, 1},
    };
    for (const Case& c : cases) {
        api_set_param_int(0, kParamAzimuthConvention, c.azimuth_convention);
        double before[2];
        api_get_centre(0, before, c.frame);
        std::vector<std::string> shown;
        answer_two_angles(&shown, {"123.4567", "-12.5"});
        view->DispatchCommand(c.command);
        ASSERT_EQ(shown.size(), 3u) << c.command;
        EXPECT_EQ(shown[0], c.title);
        // Shown with three decimals, cut rather than rounded.
        const double lon = std::fmod(c.sense * before[0] / deg + c.lon_shift + 720.0, 360.0);
        EXPECT_EQ(shown[1], cut_angle(lon)) << c.command;
        EXPECT_EQ(shown[2], cut_angle(before[1] / deg)) << c.command;
        double after[2];
        api_get_centre(0, after, c.frame);
        EXPECT_NEAR(after[0] / deg, std::fmod(c.sense * (123.4567 - c.lon_shift) + 720.0, 360.0), 1e-6)
            << c.command;
        EXPECT_NEAR(after[1] / deg, -12.5, 1e-6) << c.command;
    }
    api_set_param_int(0, kParamAzimuthConvention, 0);
    // A text that is no number is refused and the centre kept.
    double before[2], after[2];
    api_get_centre(0, before, 3);
    std::vector<std::string> shown;
    boxes.clear();
    answer_two_angles(&shown, {"east", "10"});
    view->DispatchCommand(2029);
    api_get_centre(0, after, 3);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(after[0], before[0]);
    EXPECT_DOUBLE_EQ(after[1], before[1]);
}

// Answers the next font dialog: `seen` gets the font it proposes; with `chosen` it is taken,
// without it the dialog is cancelled.
void answer_font_dialog(QFont* seen, const QFont* chosen) {
    answer_next_modal([seen, chosen](QWidget* w) {
        auto* d = qobject_cast<QFontDialog*>(w);
        if (!d) return false;
        *seen = d->currentFont();
        if (chosen) {
            d->setCurrentFont(*chosen);
            QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
        } else {
            d->reject();
        }
        return !d->isVisible();
    });
}

TEST_F(ViewCommandsTest, FontDialogsKeepTheScreenFontInPixelsAndThePrinterFontInPoints) {
    QFont serif("DejaVu Serif");
    serif.setPointSize(15);
    serif.setBold(true);
    QFont seen;
    // The screen font: an unset record proposes the view's font; the choice is kept in pixels.
    window_state.chart_font = {};
    answer_font_dialog(&seen, &serif);
    view->DispatchCommand(2505);
    EXPECT_FALSE(seen.family().isEmpty());
    EXPECT_STREQ(window_state.chart_font.face_name, "DejaVu Serif");
    EXPECT_EQ(window_state.chart_font.height, -int(std::lround(15 * view->logicalDpiY() / 72.0)));
    EXPECT_EQ(window_state.chart_font.weight, 700);

    // The printer font: an unset record proposes the default font at its point size, not at a
    // printer's pixel height.
    window_state.printer_font = {};
    QFont fourteen("DejaVu Sans");
    fourteen.setPointSize(14);
    answer_font_dialog(&seen, &fourteen);
    view->DispatchCommand(2506);
    EXPECT_EQ(seen.pointSize(), QApplication::font().pointSize());
    EXPECT_STREQ(window_state.printer_font.face_name, "DejaVu Sans");
    EXPECT_EQ(window_state.printer_font.height, 14);
    // Cancelled: the record stays, and the next dialog proposes it as it is.
    answer_font_dialog(&seen, nullptr);
    view->DispatchCommand(2506);
    EXPECT_EQ(seen.pointSize(), 14);
    EXPECT_EQ(window_state.printer_font.height, 14);
    EXPECT_STREQ(window_state.printer_font.face_name, "DejaVu Sans");
}

// Answers the list dialogs that come one after another, one step each; a step gets the list
// and the dialog and closes it.
void answer_lists(std::vector<std::function<void(QListWidget*, QDialog*)>> steps) {
    auto next = std::make_shared<size_t>(0);
    answer_next_modal([steps, next](QWidget* w) {
        auto* d = qobject_cast<QDialog*>(w);
        auto* list = d ? d->findChild<QListWidget*>("109") : nullptr;
        if (!list) return false;
        steps[(*next)++](list, d);
        return *next == steps.size();
    });
}

void click_row(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

class DataInstallationTest : public ViewCommandsTest {
  protected:
    std::string kept_roots;
    void SetUp() override {
        ViewCommandsTest::SetUp();
        // Data root 0 offers the comet file (data set 0) and the files of three components;
        // the component needing data set 1 is not offered.
        write_bytes(folder / "root/asteroid/cometg.dat", "x");
        write_bytes(folder / "root/install/filelist.dat",
                    "a   basic/a.dat\nb   comets/b.dat\nc   big/c.dat\n");
        write_bytes(folder / "root/basic/a.dat", "A");
        write_bytes(folder / "root/comets/b.dat", "B");
        write_bytes(folder / "root/big/c.dat", "C");
        write_bytes(folder / "text/install.nam", "Components\n"
                                                 "01 0b   Comets\n"
                                                 "00 0a   Basic data\n"
                                                 "02 1c   Large catalogue\n"
                                                 "#\n");
        kept_roots = data_roots();
        set_data_roots((folder / "root").string().c_str());
        api_set_param_int(0, kParamStartupFlags, 0);
    }
    void TearDown() override {
        set_data_roots(kept_roots.c_str());
        ViewCommandsTest::TearDown();
    }
};

void press(QDialog* d, const char* button) {
    if (auto* b = d->findChild<QPushButton*>(button)) b->click();
}

TEST_F(DataInstallationTest, ClicksSwitchComponentsAndOkInstallsThemWithTheBasicSet) {
    std::vector<std::string> first, second;
    auto texts = [](QListWidget* list) {
        std::vector<std::string> t;
        for (int i = 0; i < list->count(); ++i) t.push_back(list->item(i)->text().toStdString());
        return t;
    };
    answer_lists({
        [&](QListWidget* list, QDialog*) {
            first = texts(list);
            click_row(list, 0); // the comets on: the entry the list opens on
        },
        [&](QListWidget* list, QDialog* d) {
            second = texts(list);
            press(d, "1");
        },
    });
    view->DispatchCommand(2376);
    // The large catalogue needs a data set that the root does not have: not offered.
    EXPECT_EQ(first, (std::vector<std::string>{" Comets", " Basic data"}));
    EXPECT_EQ(second, (std::vector<std::string>{"*Comets", " Basic data"}));
    EXPECT_EQ(read_bytes(folder / "basic/a.dat"), "A");
    EXPECT_EQ(read_bytes(folder / "comets/b.dat"), "B");
    EXPECT_FALSE(std::filesystem::exists(folder / "big/c.dat"));
    EXPECT_EQ(api_get_param_int(0, kParamStartupFlags), 3);
}

TEST_F(DataInstallationTest, CancelAndTheListOnlyModeInstallNothing) {
    answer_lists({[](QListWidget* list, QDialog*) { click_row(list, 1); },
                  [](QListWidget*, QDialog* d) { press(d, "2"); }});
    view->DispatchCommand(2376);
    EXPECT_FALSE(std::filesystem::exists(folder / "comets/b.dat"));
    EXPECT_EQ(api_get_param_int(0, kParamStartupFlags), 0);

    // "T": the components' letters are shown, nothing installed.
    set_config("INSTALL", "T");
    boxes.clear();
    answer_lists({[](QListWidget* list, QDialog*) { click_row(list, 1); },
                  [](QListWidget* list, QDialog*) { click_row(list, 0); },
                  [](QListWidget*, QDialog* d) { press(d, "1"); }});
    view->DispatchCommand(2376);
    set_config("INSTALL", "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ba");
    EXPECT_FALSE(std::filesystem::exists(folder / "comets/b.dat"));
    EXPECT_EQ(api_get_param_int(0, kParamStartupFlags), 0);
}

TEST_F(ViewCommandsTest, EventTablesOpenTheChosenTableWithoutItsComments) {
    write_bytes(folder / "spring.etb", ";e Spring events\n2027 03 20  equinox\n; a note\n"
                                       "2027 04 22  Lyrids\n");
    std::vector<std::string> entries;
    answer_lists({[&entries](QListWidget* list, QDialog* d) {
        for (int i = 0; i < list->count(); ++i) {
            entries.push_back(list->item(i)->text().trimmed().toStdString());
            if (entries.back() == "Spring events") list->setCurrentRow(i);
        }
        press(d, "1");
    }});
    std::string page;
    auto stop = answer_next_modal([&page](QWidget* w) {
        auto* v = qobject_cast<CHelpViewer*>(w);
        if (!v) return false;
        page = v->page_key();
        v->done(0);
        return true;
    });
    view->DispatchCommand(2362);
    stop();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Spring events"), entries.end());
    EXPECT_EQ(page, "!OBJ1");
    EXPECT_EQ(read_bytes(folder / "remarks.txt"), "2027 03 20  equinox\n2027 04 22  Lyrids\n");
}

// The zone list gives the chart's zone and the second zone their hours and abbreviations; its
// last line, which names no zone, asks for the hours instead.
TEST_F(ViewCommandsTest, TheZoneListSetsTheHoursAndTheNameOfTheChosenZone) {
    struct Case {
        int command, zone, name;
        const char* row;
        const char* typed;
        double hours;
        const char* abbreviation;
    } cases[] = {
        {2412, kParamZoneCode, kParamZoneName, "Central European Summer Time", "", 2.0, "CEST"},
        {2790, kParamSecondZoneCode, kParamSecondZoneName, "India Standard Time", "", 5.5, "IST"},
        {2412, kParamZoneCode, kParamZoneName, "Other zone", "-3.5", -3.5, ""},
    };
    for (const Case& c : cases) {
        // The list first, then any prompt: answered with the typed hours, or cancelled.
        auto listed = std::make_shared<bool>(false);
        auto stop = answer_next_modal([c, listed](QWidget* w) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d) return false;
            if (!*listed) {
                auto* list = d->findChild<QListWidget*>("109");
                if (!list) return false;
                const QList<QListWidgetItem*> rows = list->findItems(c.row, Qt::MatchContains);
                if (rows.isEmpty()) return false;
                list->setCurrentItem(rows.first());
                *listed = true;
                press(d, "1");
                return false;
            }
            auto* edit = d->findChild<QLineEdit*>();
            if (!edit) return false;
            edit->setText(c.typed);
            if (*c.typed) d->accept(); else d->reject();
            return false;
        });
        view->DispatchCommand(c.command);
        stop();
        EXPECT_TRUE(*listed) << c.row;
        EXPECT_DOUBLE_EQ(api_get_param_double(0, c.zone), c.hours) << c.row;
        const char* name = static_cast<const char*>(api_param_address(0, c.name));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.abbreviation) << c.row;
    }
}

} // namespace
