// The help window: page rendering through the engine's text output, links, search, history,
// the page commands and the colours dialog; and the printing of a plain text file.
#include "app/help_viewer.h"
#include "ephemkit/constants.h"
#include "platform/ascii_case.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "commands/help_links.h"
#include "engine/core/help_pages.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/markup_data.h"
#include "platform/gdi.h"
#include "platform/process.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "platform/ui.h"
#include "engine/chart/param_numbers.h"

// Shows help pages in a modal window and prints text files. A topic is built by api_build_help,
// read by LoadPage from temphelp.txt into lines_, and painted by RenderPage, which also finds the
// link under a click. Clicks, menu entries and Enter end in FollowLink or RunPageCommand, which
// load another topic, start a command or close the window. Line and page movements set first_ and
// leave its clamping to ApplyScroll. The page must be built before LoadPage runs. The dialog
// colours are shared with other dialogs, so they are switched back before one opens and after the
// window ends.
static int print_text_file(const char* file);

namespace {
// Once the search text has this many characters, further typed ones are ignored.
constexpr size_t kSearchLimit = 75;
// Counts the page being shown too, so Back can reach at most nine earlier pages.
constexpr int kHistorySize = 10;
constexpr int kFontPixels = 15;

// A steady clock, because OnSearchKey needs only the time between two keys and a change of the
// system time must not disturb it.
double process_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A colour word holds red in its lowest byte: 0xC00000 gives (0, 0, 192), a blue, and 0x0000C0
// gives (192, 0, 0), a red.
QColor colour_of(int word) {
    return QColor(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}

// The fallback serves both for a missing text and for an empty one.
QString text_of(int number, const char* fallback) {
    const char* t = api_text(number);
    return QString::fromLatin1(t && *t ? t : fallback);
}

void message(int number, const char* fallback) {
    const char* t = api_text(number);
    show_message_box(t && *t ? t : fallback, "PORLA", MB_OK_ONLY);
}

GdiFontDesc page_font(bool fixed) {
    GdiFontDesc f{};
    f.height = -kFontPixels;
    f.weight = 400;
    std::snprintf(f.face_name, sizeof f.face_name, "%s", fixed ? "Monospace" : "Sans Serif");
    if (fixed) f.pitch_and_family = 1 | 0x30;
    return f;
}

// Leading blanks of a line and the text after them.
int indentation(const char* line) {
    // Only spaces count, not tabs. The terminating zero ends the loop, so a line of blanks gives
    // its own length.
    int n = 0;
    while (line[n] == ' ') ++n;
    return n;
}

} // namespace

// Pixels between the window's left edge and the page's text and figures.
constexpr int kPageMargin = 8;

// The page area: paints the page image and hands clicks, keys and the wheel to the viewer.
class HelpPageWidget : public QWidget {
  public:
    explicit HelpPageWidget(CHelpViewer* viewer) : QWidget(viewer), viewer_(viewer) {
        // The page takes the focus by click and by Tab; without it keyPressEvent would get no
        // keys.
        setFocusPolicy(Qt::StrongFocus);
        // Qt need not clear the background first, since the image drawn in paintEvent covers the
        // whole widget.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // A null output string selects painting, and the two co-ordinates are then unused. The
        // call also brings image_ to the widget's size.
        viewer_->RenderPage(-1, -1, nullptr);
        QPainter p(this);
        p.drawImage(0, 0, viewer_->image_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            viewer_->OnLButtonDown(int(e->position().x()), int(e->position().y()));
    }
    void wheelEvent(QWheelEvent* e) override {
        viewer_->OnMouseWheel(e->angleDelta().y());
        // Accepted here, so the wheel event does not travel on to the parent window.
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override {
        switch (e->key()) {
        case Qt::Key_Escape:
            // Through Finish, which stores the window's rectangle before the dialog ends.
            viewer_->Finish(0);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            viewer_->OnCommand(1);
            return;
        // The navigation keys are handed on as the key numbers that OnKeyDown switches on; 8 and 9
        // pass from there to OnSearchKey.
        case Qt::Key_PageUp: viewer_->OnKeyDown(33); return;
        case Qt::Key_PageDown: viewer_->OnKeyDown(34); return;
        case Qt::Key_End: viewer_->OnKeyDown(35); return;
        case Qt::Key_Home: viewer_->OnKeyDown(36); return;
        case Qt::Key_Left: viewer_->OnKeyDown(37); return;
        case Qt::Key_Up: viewer_->OnKeyDown(38); return;
        case Qt::Key_Down: viewer_->OnKeyDown(40); return;
        case Qt::Key_Backspace: viewer_->OnKeyDown(8); return;
        case Qt::Key_Tab: viewer_->OnKeyDown(9); return;
        default: break;
        }
        // Only the first character counts, and it must lie between 32 and 255. Control characters
        // and anything beyond Latin-1 are dropped.
        const QString text = e->text();
        if (!text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() < 256)
            viewer_->OnSearchKey(text[0].unicode());
    }

  private:
    // Not owned: the viewer is this widget's parent and deletes it.
    CHelpViewer* viewer_;
};

// Position of the first occurrence of `pattern` in `text` without regard to case; -1 none.
static int find_text_nocase(const char* text, const char* pattern) {
    if (!text || !pattern) return -1;
    const size_t n = std::strlen(pattern);
    for (size_t i = 0; text[i]; ++i) {
        size_t k = 0;
        // The test of text[i + k] stops the comparison at the end of the text, so a pattern longer
        // than the rest of the text never reads past it.
        while (k < n && text[i + k] &&
               ascii_tolower(static_cast<unsigned char>(text[i + k])) ==
                   ascii_tolower(static_cast<unsigned char>(pattern[k])))
            ++k;
        if (k == n) return int(i);
    }
    // An empty pattern matches at 0. The loop finds that for any other text, and this line covers
    // the empty text, for which the loop does not run.
    return n == 0 ? 0 : -1;
}

namespace {

// Letters and digits of the page's Latin-1 text.
bool word_character(char c) {
    // Unsigned, because isalnum must not be given a negative value. From 0xC0 up Latin-1 has
    // letters, except the multiplication sign 0xD7 and the division sign 0xF7.
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || (u >= 0xC0 && u != 0xD7 && u != 0xF7);
}

} // namespace

// The same for the help's search: a pattern that begins with a letter or digit matches only
// where a word begins ("tel" in "telescope", not in "satellites").
static int find_word_nocase(const char* text, const char* pattern) {
    if (!text || !pattern) return -1;
    // A pattern that starts with punctuation has no word beginning to respect, so it may match
    // anywhere. An empty pattern goes this way too and gives 0.
    if (!word_character(pattern[0])) return find_text_nocase(text, pattern);
    // Tries each occurrence until one starts a word. In "satellite tel" the pattern "tel" is found
    // at 2, after the letter 'a', so the search goes on from 3 and returns 10, after the blank.
    for (int from = 0;;) {
        const int at = find_text_nocase(text + from, pattern);
        if (at < 0) return -1;
        const int i = from + at;
        if (i == 0 || !word_character(text[i - 1])) return i;
        from = i + 1;
    }
}

// The help topic after `current` (in help-file order, wrapping round, never `current`) whose
// text holds a word beginning with `word`; empty when none does.
static std::string help_topic_with_word(const char* word, const std::string& current) {
    // The topic names of a '~' line: up to a control character or '|'; a line may name
    // several, and several '~' lines may open one topic.
    auto first_name = [](const std::string& line) {
        // Starts at 1 to leave out the '~' itself.
        size_t end = 1;
        while (end < line.size() && static_cast<unsigned char>(line[end]) >= 32 && line[end] != '|')
            ++end;
        return line.substr(1, end - 1);
    };
    auto same_name = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (ascii_tolower(static_cast<unsigned char>(a[i])) !=
                ascii_tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    // Every topic that holds the word, in file order: the extension file first, as the
    // page builder looks there first.
    std::vector<std::string> found;
    bool current_seen = false;
    // Index in `found` of the first hit at or after the current topic. It stays 0 when the current
    // topic is in neither file, and the choice then starts with the first hit.
    size_t after_current = 0;
    for (const char* file : {"text\\ehelpext.dat", "text\\help.txt"}) {
        FILE* f = std::strcmp(file, "text\\help.txt") == 0 ? open_data_file(file, "rb")
                                                            : open_local_copy(file, "rb");
        if (!f) continue;
        char buffer[400];
        std::string topic;
        // topic_line_before tells a run of '~' lines from a new topic; `listed` keeps a topic from
        // entering `found` twice.
        bool topic_line_before = false, listed = false;
        while (std::fgets(buffer, sizeof buffer, f)) {
            std::string line(buffer);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (!line.empty() && line[0] == '~') {
                // Only the first '~' line of a run gives the topic its name; the others are
                // further names for the same text.
                if (!topic_line_before) {
                    topic = first_name(line);
                    listed = false;
                    if (!current_seen && same_name(topic, current)) {
                        current_seen = true;
                        after_current = found.size();
                    }
                }
                topic_line_before = true;
                continue;
            }
            topic_line_before = false;
            // Lines before the first topic, and those starting with ';' or '@', are not searched.
            // Once a topic is listed, the rest of its text is skipped.
            if (topic.empty() || listed || line.empty() || line[0] == ';' || line[0] == '@')
                continue;
            if (find_word_nocase(line.c_str(), word) >= 0) {
                found.push_back(topic);
                listed = true;
            }
        }
        std::fclose(f);
    }
    // The first after the current page, else the first of all; never the current page.
    for (size_t k = 0; k < found.size(); ++k) {
        // With found = {A, B, C} and B current, after_current is 1: B itself is passed over and C
        // is returned. With C current the index wraps from 2 to 0 and gives A. When `found` is
        // empty the loop does not run, so the division never meets a zero.
        const std::string& t = found[(after_current + k) % found.size()];
        if (!same_name(t, current)) return t;
    }
    return {};
}

// The dialog colours for a display mode: modes 2 and 3 black with the night tint's text,
// others light grey with black text.
static void restore_dialog_colors(int display_mode) {
    if (display_mode == 2 || display_mode == 3) {
        gdi_set_dialog_colours(0x000000, api_get_param_int(0, kParamNightTint));
    } else {
        gdi_set_dialog_colours(0xC0C0C0, 0x000000);
    }
}

// Runs the window to its end and returns the dialog's result, or 0 when the topic has no lines and
// the window is not opened. With from_jd above 0 the page starts at the first link time not
// earlier than it.
int show_help(const char* topic, int slot, int* closed_by_link, double from_jd) {
    // RenderPage sets this name from a page's "@h" line, so a name left by an earlier window is
    // cleared first.
    help_link_file.clear();
    const int display_mode = api_get_param_int(slot, kParamDisplayMode);
    int result = 0;
    {
        // The viewer lives in its own block, so it is gone before the dialog colours are put back.
        CHelpViewer viewer(slot, topic ? topic : "");
        if (from_jd > 0.0) viewer.ScrollToTime(from_jd);
        // For an empty page the constructor has already shown the message.
        if (viewer.total_lines() > 0) result = viewer.exec();
        if (closed_by_link) *closed_by_link = viewer.closed_by_link() ? 1 : 0;
    }
    restore_dialog_colors(display_mode);
    return result;
}

// Sets up the widgets, the line height and the menu, then builds and loads the first page. The
// window takes the active window as parent when none is given.
CHelpViewer::CHelpViewer(int slot, const char* topic, QWidget* parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), slot_(slot), key_(topic ? topic : "") {
    setObjectName("105");
    // OnSearchKey reads the time through this pointer, so another clock can take its place; with a
    // null pointer it uses process_seconds directly.
    search_clock = &process_seconds;
    display_mode_ = api_get_param_int(slot_, kParamDisplayMode);
    if (int* c = HelpColours()) gdi_set_dialog_colours(c[0], c[1]);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menu_ = new QMenuBar(this);
    // The menu bar keeps the desktop's colours: the page's background may be black.
    menu_->setPalette(QApplication::palette());
    layout->setMenuBar(menu_);
    page_ = new HelpPageWidget(this);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    layout->addWidget(page_, 0, 0);
    layout->addWidget(scroll_, 0, 1);
    // Moves made by the program come with signals blocked, so this serves the user's own
    // scrolling. Code 5 means a jump to the given position.
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int v) {
        if (v != first_) OnVScroll(5, v);
    });

    // A saved rectangle is used only if its left and right are not 0 and it has a positive width
    // and height; otherwise the window gets the default size.
    const ScreenRect& r = window_state.help_rect;
    if (r.left != 0 && r.right != 0 && r.right > r.left && r.bottom > r.top)
        setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    else
        resize(640, 560);

    // The line height of the page font.
    {
        // A small image that is never shown; it only supplies a device context in which the font
        // can be measured.
        QImage probe(8, 8, QImage::Format_RGB32);
        QtDeviceContext dc(&probe);
        GdiFontDesc f = page_font(false);
        dc.select_font(&f);
        int w = 0, h = 0;
        dc.text_metrics(&w, &h);
        // Never below 8, since resizeEvent divides the page's height by it.
        line_height_ = std::max(h, 8);
    }

    setWindowTitle(text_of(965, "Help"));
    const QString labels =
        text_of(967, "&Close^&Print^&Save^C&ontents^&Help on help^&Back^&Edit^Co&lours^");
    // Each label ends with '^', so the split leaves an empty last piece, which the loop leaves
    // out: the eight default labels give nine pieces and the command numbers 1001 to 1008.
    const QStringList pieces = labels.split('^');
    for (int j = 0; j + 1 < pieces.size() && j < 8; ++j) {
        QAction* a = menu_->addAction(pieces[j]);
        const int id = 1001 + j;
        a->setObjectName(QString::number(id));
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
        actions_.push_back(a);
    }

    // Provisional: resizeEvent works out the true number of lines when the window gets its size.
    visible_ = 1;
    first_ = 0;
    total_ = api_build_help(key_.c_str());
    if (total_ == 0) {
        // The window will not open: its box keeps the dialogs' colours, not the page's.
        restore_dialog_colors(display_mode_);
        message(1410, "There is no help on this subject.");
    }
    // Decides how links run (api_run_data_link instead of api_run_link) and keeps the search from
    // leaving for another topic.
    from_data_ = key_.compare(0, 4, "!OBJ") == 0;
    LoadPage();
    // The front entry is the page being shown; older pages follow.
    history_.assign(1, key_);
    search_.clear();
    hits_ = 0;
    UpdateMenu();
    page_->setFocus();
}

CHelpViewer::~CHelpViewer() = default;

// Points at the stored setting itself, six colour words, so writing through it changes the
// setting. It can be null, and the callers test for that.
int* CHelpViewer::HelpColours() const {
    return static_cast<int*>(api_param_address(slot_, kParamHelpColours));
}

// Reads the page file afresh, drops the line ends, widens the window if needed and adjusts the
// scroll bar. If the file cannot be opened the page has no lines. first_ is left as it is, so
// callers that want the top set it before.
void CHelpViewer::LoadPage() {
    lines_.clear();
    if (FILE* f = open_path("temphelp.txt", "rb")) {
        char line[400];
        while (std::fgets(line, sizeof line, f)) {
            size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
            lines_.emplace_back(line);
        }
        std::fclose(f);
    }
    FitPageWidth();
    // Blocked, or setting the range and value could call OnVScroll while the page is still being
    // set up.
    scroll_->blockSignals(true);
    scroll_->setRange(0, std::max(0, total_ - visible_));
    scroll_->setPageStep(std::max(1, visible_ - 1));
    scroll_->setValue(first_);
    scroll_->blockSignals(false);
}

namespace {

// The time a link of the page line sets ("j" among the commands after its "//"), or 0.
double time_of_line(const std::string& line) {
    // In "^Noon//a1;j2451545.5^" the "//" is at 5, so the first command is 'a' at 7. The ';' at 9
    // leads to the 'j' at 10, and the number after it is returned. The search within a link ends
    // at its '^', and the next "//" is then tried.
    for (size_t at = line.find("//"); at != std::string::npos; at = line.find("//", at + 2)) {
        const size_t end = line.find('^', at);
        size_t command = at + 2;
        while (command < end && command < line.size()) {
            if (line[command] == 'j') return std::atof(line.c_str() + command + 1);
            const size_t next = line.find(';', command);
            if (next == std::string::npos || next > end) break;
            command = next + 1;
        }
    }
    return 0.0;
}

} // namespace

// Scrolls to the first line whose link time is at or after `jd`. If there is none, the page stays
// where it is.
void CHelpViewer::ScrollToTime(double jd) {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const double t = time_of_line(lines_[i]);
        if (t > 0.0 && t >= jd) {
            const int old = first_;
            first_ = int(i);
            // Forced, so the page is repainted even when clamping leaves first_ unchanged.
            ApplyScroll(old, true);
            return;
        }
    }
}

// Measures the lines by the rules RenderPage draws them with: '!' switches the font, "@" command
// lines have no width, and '^' encloses links. A change to the page format has to be made in both.
int CHelpViewer::WidestLine() const {
    QImage probe(8, 8, QImage::Format_RGB32);
    QtDeviceContext dc(&probe);
    GdiFontDesc plain = page_font(false), fixed = page_font(true);
    bool fixed_on = false;
    dc.select_font(&plain);
    int widest = 0;
    for (const std::string& raw : lines_) {
        const char* line = raw.c_str();
        if (line[0] == '!') {
            fixed_on = !fixed_on;
            dc.select_font(fixed_on ? &fixed : &plain);
            ++line;
        }
        const int blanks = indentation(line);
        const char* body = line + blanks;
        // strchr also finds the string's terminating zero, hence the extra test that line[1] is
        // not zero.
        if ((body[0] == '@' && body[1] == 'h') || (line[0] == '@' && std::strchr("cmlgr", line[1]) && line[1]))
            continue;
        // The text as shown: the carets go, and a link shows what stands before its target.
        std::string shown, segment;
        bool in_link = false;
        // Closes one segment at each '^'. "See ^Moon//x^ now" gives "See ", then "Moon" cut before
        // its target, then " now", so "See Moon now" is measured.
        auto take = [&] {
            if (in_link) {
                const int at = find_link_separator(segment.c_str());
                if (at >= 0) segment.resize(size_t(at));
            }
            shown += segment;
            segment.clear();
        };
        for (const char* p = body; *p; ++p) {
            if (*p == '^') {
                take();
                in_link = !in_link;
            } else {
                // Measured as 'A', just as text_segment does, so both arrive at the same width.
                segment += static_cast<unsigned char>(*p) > 127 ? 'A' : *p;
            }
        }
        take();
        int tw = 0, th = 0;
        if (!shown.empty()) dc.text_extent(shown.c_str(), int(shown.size()), &tw, &th);
        // The same start as in text_line: a line with 4 leading blanks and 100 pixels of text
        // needs 8 + 32 + 100 = 140.
        widest = std::max(widest, kPageMargin + 8 * blanks + tw);
    }
    dc.select_font(nullptr);
    return widest;
}

// Only ever widens the window. At width 640 with a 16 pixel scroll bar the page has 624; a widest
// line of 700 needs 708 with the right margin, so the window grows by 84 to 724, or up to the
// screen's available width.
void CHelpViewer::FitPageWidth() {
    const int page_width = width() - scroll_->sizeHint().width();
    const int missing = WidestLine() + kPageMargin - page_width;
    if (missing <= 0) return;
    int wanted = width() + missing;
    if (const QScreen* screen = this->screen())
        wanted = std::min(wanted, screen->availableGeometry().width());
    if (wanted > width()) resize(wanted, height());
}

void CHelpViewer::UpdateMenu() {
    // Entry 5 is Back, which needs an earlier page behind the current one. The size is tested
    // because the menu text may yield fewer entries.
    if (actions_.size() >= 6) actions_[5]->setEnabled(history_.size() > 1);
}

void CHelpViewer::Finish(int result) {
    const QRect g = geometry();
    // QRect's right() and bottom() are the last pixels inside, while the saved rectangle ends one
    // past them. Left 100 and width 640 give right() 739, saved as 740, from which the constructor
    // gets 640 again.
    window_state.help_rect = ScreenRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    done(result);
}

// Closing from the window's frame does not pass through Finish, so the rectangle is saved here as
// well.
void CHelpViewer::closeEvent(QCloseEvent* event) {
    const QRect g = geometry();
    window_state.help_rect = ScreenRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    QDialog::closeEvent(event);
}

void CHelpViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Only whole lines count: 560 pixels with lines of 18 give 31. At least 1 remains, however low
    // the page.
    visible_ = std::max(1, page_->height() / line_height_);
    const int old = first_;
    // A taller page can leave first_ too far down, so it is clamped again, and the forced repaint
    // fills the new size.
    ApplyScroll(old, true);
}

namespace {

// One drawing (or hit test) of the help page's lines onto the viewer's image: the page's
// colours, the pen the page's commands change, the first search hit and the link found.
struct PageRender {
    QtDeviceContext& dc;
    int slot;
    int line_height; // pixels
    int first;       // the first line shown
    const std::string& search;
    const int* colours; // six colour words: background, text, link, target link, ...
    bool painting;      // false: find the link at (x, y) (x == -2: the first search hit)
    int x, y;
    // Receives the link's whole text, target included, as FollowLink expects it.
    std::string* out;
    // The pen now selected. An "@r" line replaces and deletes it, so RenderPage must delete this
    // one at the end, not the one it created.
    GdiPen* pen;
    // Set by the first match among the drawn lines, whether in a link or in plain text; later
    // segments are then no longer searched.
    bool highlight_done = false;
    int found = 0;

    // A drawing command line ("@c" circle, "@m" move, "@l" line, "@g" text mode, "@r" pen
    // colour); the co-ordinates are sixteenths of a line.
    void draw_command(const char* line) {
        // A lone "@" also arrives here, because strchr in RenderPage matches the terminating zero.
        if (!painting || line[1] == 0) return;
        int a = 0, b = 0, r = 0;
        const int got = std::sscanf(line + 2, "%d,%d,%d", &a, &b, &r);
        // With lines of 18 pixels, a = 32 gives 36 pixels and px = 44 with the margin. The
        // vertical position counts from the top of the page, so the lines scrolled away are
        // subtracted.
        const int px = kPageMargin + a * line_height / 16, py = b * line_height / 16 - first * line_height;
        switch (line[1]) {
        case 'c':
            if (got == 3) {
                // Steps of 5 degrees: point 72 falls on point 0 again and closes the circle.
                int points[73][2];
                const int rr = r * line_height / 16;
                for (int i = 0; i <= 72; ++i) {
                    const double t = i * kPi / 36;
                    points[i][0] = px + int(rr * std::cos(t));
                    points[i][1] = py + int(rr * std::sin(t));
                }
                dc.polyline(points, 73);
            }
            break;
        case 'm':
            if (got >= 2) dc.move_to(px, py);
            break;
        case 'l':
            if (got >= 2) dc.line_to(px, py);
            break;
        case 'g':
            // Switches the text mode for the lines that follow; RenderPage sets the mode again at
            // its end.
            api_set_param_int(slot, kParamTextMode, api_get_param_int(slot, kParamTextMode) ? 0 : 1);
            break;
        case 'r': {
            const int word = int(std::strtoul(line + 2, nullptr, 16));
            GdiPen* next = gdi_create_pen(0, 1, word);
            // The new pen is selected before the old one is deleted, so the context never holds a
            // deleted pen.
            dc.select_pen(next);
            gdi_delete_pen(pen);
            pen = next;
            break;
        }
        }
    }

    // The colour of a text segment: text, a link, a link with a target, or the colour the
    // target names ("ch<k>" one of the page's colours, "c<hex>" a colour word).
    int segment_colour(bool link, const std::string& target) const {
        if (!link) return colours[1];
        if (target.empty()) return colours[2];
        if (target[0] != 'c') return colours[3];
        if (target.size() > 1 && target[1] == 'h') {
            const int k = std::atoi(target.c_str() + 2);
            // Clamped to the six colours: "ch7" gives colours[5], and "ch" without a number gives
            // colours[0].
            return colours[std::clamp(k, 0, 5)];
        }
        return int(std::strtoul(target.c_str() + 1, nullptr, 16));
    }

    // The segment drawn at *sx with its link's underline and the search hit, or the link
    // under the cursor taken; *sx moves past it.
    void text_segment(const std::string& segment, bool link, int n, int row_y, int* sx) {
        // A copy with a terminating zero, because show_markup_literals changes the text in place.
        std::vector<char> buffer(segment.begin(), segment.end());
        buffer.push_back(0);
        show_markup_literals(buffer.data());
        const std::string whole = buffer.data();
        std::string shown = whole, target;
        if (link) {
            const int at = find_link_separator(whole.c_str());
            if (at >= 0) {
                shown = whole.substr(0, size_t(at));
                // The separator is two characters long, so the target starts two after it.
                target = whole.substr(size_t(at) + 2);
            }
        }
        if (oem_conversion && api_get_param_int(slot, kParamTextMode))
            for (char& c : shown)
                if (static_cast<unsigned char>(c) == 241) c = char(177);
        // Replaced one for one, so a match position found in `shown` is also valid in `measured`.
        std::string measured = shown;
        for (char& c : measured)
            if (static_cast<unsigned char>(c) > 127) c = 'A';
        int tw = 0, th = 0;
        dc.text_extent(measured.c_str(), int(measured.size()), &tw, &th);
        const int colour = segment_colour(link, target);
        int match = -1;
        if (!highlight_done && !search.empty()) {
            match = find_word_nocase(shown.c_str(), search.c_str());
            if (match >= 0) highlight_done = true;
        }
        if (painting) {
            if (!shown.empty()) api_draw_text(slot, &dc, shown.c_str(), *sx, row_y, colour, 0);
            if (link && tw > 0) {
                // The underline has the segment's colour and lies on the line's lowest pixel row.
                // The earlier pen is selected again before this one is deleted, so the page's own
                // pen stays in force.
                GdiPen* under = gdi_create_pen(0, 1, colour);
                GdiPen* kept = dc.select_pen(under);
                dc.move_to(*sx, row_y + line_height - 1);
                dc.line_to(*sx + tw, row_y + line_height - 1);
                dc.select_pen(kept);
                gdi_delete_pen(under);
            }
            if (match >= 0) {
                int mx = 0, mw = 0, mh = 0;
                dc.text_extent(measured.c_str(), match, &mx, &mh);
                dc.text_extent(measured.c_str() + match, int(search.size()), &mw, &mh);
                // XOR with white inverts the pixels: black text on white turns white on black, and
                // no second drawing of the text is needed.
                GdiBrush* white = gdi_create_solid_brush(0xFFFFFF);
                const int old_rop = dc.set_rop(GDI_ROP_XOR);
                dc.fill_rect(*sx + mx, row_y, *sx + mx + mw, row_y + line_height, white);
                dc.set_rop(old_rop);
                gdi_delete_brush(white);
            }
        } else if (link && !found) {
            // For x == -2 the link is taken only if it holds the first search match. If that match
            // is in plain text, no link is found.
            const bool hit = x == -2 ? match >= 0
                                     : (x > *sx && x < *sx + tw && y > row_y && y < row_y + line_height);
            if (hit) {
                *out = whole;
                found = 1;
                help_link_line = n;
            }
        }
        *sx += tw;
    }

    // A text line, indented by its blanks: segments between '^', the odd ones links.
    void text_line(const char* line, int blanks, int n) {
        // The first line shown lies at 0; a line above it would get a negative position.
        const int row_y = (n - first) * line_height;
        int sx = kPageMargin + 8 * blanks;
        std::string segment;
        bool in_link = false;
        for (const char* p = line; *p; ++p) {
            if (*p == '^') {
                text_segment(segment, in_link, n, row_y, &sx);
                segment.clear();
                in_link = !in_link;
            } else {
                segment += *p;
            }
        }
        // The text after the last '^', or the whole line when it has none.
        text_segment(segment, in_link, n, row_y, &sx);
    }
};

} // namespace

// One pass serves painting (`out` null) and the search for a link, so links are found exactly
// where they are drawn. Returns 1 when a link was found and stored in `out`, otherwise 0.
int CHelpViewer::RenderPage(int x, int y, std::string* out) {
    const bool painting = out == nullptr;
    if (out) out->clear();
    // At least one pixel each way, since a QImage of zero size is null and cannot be drawn on.
    const int w = std::max(1, page_->width()), h = std::max(1, page_->height());
    if (image_.width() != w || image_.height() != h) image_ = QImage(w, h, QImage::Format_RGB32);
    int colours[6] = {0xFFFFFF, 0, 0xC00000, 0x0000C0, 0x008000, 0x808080};
    if (const int* c = HelpColours()) std::copy(c, c + 6, colours);
    if (painting) image_.fill(colour_of(colours[0]));

    // The slot's background and text mode are changed for the drawing and set again below, so no
    // return may come in between.
    const int old_background = api_get_param_int(slot_, kParamSurfaceBackground);
    const int old_text_mode = api_get_param_int(slot_, kParamTextMode);
    api_set_param_int(slot_, kParamSurfaceBackground, colours[0]);
    api_set_param_int(slot_, kParamTextMode, 1);

    QtDeviceContext dc(&image_);
    dc.set_antialias(true);
    dc.set_background_colour(colours[0]);
    dc.set_background_transparent(true);
    GdiFontDesc plain = page_font(false), fixed = page_font(true);
    bool fixed_on = false;
    dc.select_font(&plain);
    GdiPen* pen = gdi_create_pen(0, 1, colours[1]);
    GdiPen* old_pen = dc.select_pen(pen);
    PageRender render{dc, slot_, line_height_, first_, search_, colours, painting, x, y, out, pen};
    // Numbers the page's lines from 0. "@h" lines are not counted, but drawing commands are;
    // OnSearchKey counts the same way.
    int n = -1;
    for (const std::string& raw : lines_) {
        const char* line = raw.c_str();
        // Handled for lines above the window too, or a scrolled page could start in the wrong
        // font.
        if (line[0] == '!') {
            fixed_on = !fixed_on;
            dc.select_font(fixed_on ? &fixed : &plain);
            ++line;
        }
        const int blanks = indentation(line);
        const char* body = line + blanks;
        if (body[0] == '@' && body[1] == 'h') {
            const char* name = body + 2;
            while (*name == ' ') ++name;
            help_link_file = name;
            continue;
        }
        ++n;
        // Before the test for visible lines: a pen colour or position set further up must still
        // hold for what is shown.
        if (line[0] == '@' && std::strchr("cmlgr", line[1])) {
            render.draw_command(line);
            continue;
        }
        // One line more than fits, so that the bottom line appears even when only part of it has
        // room.
        if (n < first_ || n >= first_ + visible_ + 1) continue;
        render.text_line(line, blanks, n);
    }
    // The context lets go of the page's pen before that pen is deleted.
    dc.select_pen(old_pen);
    gdi_delete_pen(render.pen);
    dc.select_font(nullptr);
    dc.flush();
    api_set_param_int(slot_, kParamSurfaceBackground, old_background);
    api_set_param_int(slot_, kParamTextMode, old_text_mode ? old_text_mode : 1);
    return render.found;
}

// A link without a target names a topic and is opened in this window. With a target it starts a
// command, after which the window closes, unless the target begins with 's' or 'S'.
void CHelpViewer::FollowLink(const std::string& link) {
    const int at = find_link_separator(link.c_str());
    if (at < 0) {
        if (!link.empty()) RunPageCommand(link.c_str());
        return;
    }
    const std::string target = link.substr(size_t(at) + 2);
    // A target such as "!123" posts command 123 to the chart window.
    if (!target.empty() && target[0] == '!') {
        const int command = std::atoi(target.c_str() + 1);
        if (CPorla8View::view) CPorla8View::view->PostCommand(command);
        else show_message_box("Orphan", "PORLA", MB_OK_ONLY);
    } else if (from_data_) {
        api_run_data_link(slot_, target.c_str());
    } else {
        api_run_link(slot_, target.c_str());
    }
    if (!target.empty() && (target[0] == 's' || target[0] == 'S')) {
        // The link sorted the page file in place: show it as it now stands.
        LoadPage();
        page_->update();
        return;
    }
    // Lets the caller of show_help tell this from an ordinary close.
    closed_by_link_ = true;
    Finish(0);
}

void CHelpViewer::OnLButtonDown(int x, int y) {
    std::string link;
    if (RenderPage(x, y, &link)) FollowLink(link);
}

void CHelpViewer::OnCommand(int id) {
    switch (id) {
    case 1: {
        // Enter without a search closes the window as a link does; with a search it follows the
        // link that holds the first match, if there is one.
        if (search_.empty()) {
            closed_by_link_ = true;
            Finish(0);
            return;
        }
        std::string link;
        if (RenderPage(-2, -2, &link)) FollowLink(link);
        return;
    }
    case 2:
    case 1001: Finish(0); return;
    case 1002: RunPageCommand("!r"); return;
    case 1003: RunPageCommand("!s"); return;
    case 1004: RunPageCommand("page 1"); return;
    case 1005: RunPageCommand("Using help"); return;
    case 1006: RunPageCommand("!p"); return;
    case 1007: RunPageCommand("!e"); return;
    case 1008: {
        // The colour dialog appears in the dialogs' own colours; the page's are set again once it
        // ends.
        restore_dialog_colors(display_mode_);
        int* c = HelpColours();
        if (c) {
            CColorDlg dialog(c, this);
            if (dialog.exec() == QDialog::Accepted) {
                // The dialog works on a copy, so the setting changes only on OK.
                std::copy(dialog.colours, dialog.colours + 6, c);
                page_->update();
            }
            gdi_set_dialog_colours(c[0], c[1]);
        }
        return;
    }
    default: return;
    }
}

// A '!' with one letter is a command for the current page; other text, including an unknown '!'
// pair, is taken as a topic to show.
int CHelpViewer::RunPageCommand(const char* text) {
    const std::string t = text ? text : "";
    if (t.size() == 2 && t[0] == '!') {
        int* c = HelpColours();
        switch (t[1]) {
        case 'p':
            if (history_.size() > 1) {
                const std::string previous = history_[1];
                // Removes the current page and the previous one, since showing the latter enters
                // it again: {C, B, A} becomes {A} and then {B, A}.
                history_.erase(history_.begin(), history_.begin() + 2);
                return RunPageCommand(previous.c_str());
            }
            return 0;
        case 'r':
        case 's': {
            restore_dialog_colors(display_mode_);
            int failed = 0;
            if (t[1] == 'r') {
                remove_path("z.txt");
                failed = export_help_page("z.txt", 1);
                if (failed) message(31, "The page could not be written.");
                else print_text_file("z.txt");
            } else {
                // An empty name means the dialog was cancelled, and nothing is written.
                const std::string file = choose_file(false, "", "*.*", nullptr);
                // The file dialog has asked before an existing file is replaced.
                if (!file.empty() && save_help_page(file.c_str(), 1) != 0)
                    message(31, "The page could not be written.");
            }
            if (c) gdi_set_dialog_colours(c[0], c[1]);
            return 0;
        }
        case 'e': {
            std::string editor = get_config("EDITOR") ? get_config("EDITOR") : "";
            int convert = 1;
            // A leading "d," in EDITOR asks for an export with convert 0 and is cut off: "d,nano"
            // runs nano on the unconverted page.
            if (editor.compare(0, 2, "d,") == 0) {
                convert = 0;
                editor = editor.substr(2);
            }
            remove_path("porla.txt");
            export_help_page("porla.txt", convert);
            const std::string real = resolve_path("porla.txt").string();
            if (!editor.empty()) {
                std::vector<std::string> argv = split_command_line(editor);
                // The exported file's full path follows the editor's own arguments. Without an
                // editor the desktop chooses the program.
                argv.push_back(real);
                spawn_program(argv);
            } else {
                open_with_desktop(real);
            }
            return 0;
        }
        default: break;
        }
    }
    // A topic.
    const std::string topic = t;
    key_ = topic;
    total_ = api_build_help(topic.c_str());
    // A topic text that contains a link separator fails without this message.
    if (total_ == 0 && find_link_separator(topic.c_str()) < 0)
        message(1410, "There is no help on this subject.");
    from_data_ = topic.compare(0, 4, "!OBJ") == 0;
    first_ = 0;
    LoadPage();
    if (total_ > 0) {
        history_.insert(history_.begin(), topic);
        // Drops the oldest entries beyond the limit.
        if (int(history_.size()) > kHistorySize) history_.resize(kHistorySize);
    } else {
        // Nothing to show: the window closes at its next paint.
        QMetaObject::invokeMethod(this, [this] { Finish(0); }, Qt::QueuedConnection);
    }
    if (int* c = HelpColours()) gdi_set_dialog_colours(c[0], c[1]);
    UpdateMenu();
    page_->update();
    return 0;
}

void CHelpViewer::OnKeyDown(int key) {
    const int old = first_;
    bool hit = false;
    switch (key) {
    // One line less than a full page, so the last line read stays in view. Values out of range are
    // corrected by ApplyScroll.
    case 33: first_ -= visible_ - 1; break;
    case 34: first_ += visible_ - 1; break;
    case 35: first_ = total_ - visible_; break;
    case 36: first_ = 0; break;
    // Returns at once, because the command has already loaded and positioned the earlier page.
    case 37: RunPageCommand("!p"); return;
    case 38: --first_; break;
    case 40: ++first_; break;
    default: OnSearchKey(key); return;
    }
    search_hit_shown_ = hit;
    ApplyScroll(old, hit);
}

void CHelpViewer::OnSearchKey(int key) {
    const int old = first_;
    bool hit = false;
    if (key < 1 || key > 255) return;
    const double now = search_clock ? search_clock() : process_seconds();
    // After a pause of two seconds a typed character starts a new search. Backspace and Tab still
    // work on the old text.
    if (now - search_time_ >= 2.0 && key != 8 && key != 9) {
        search_.clear();
        hits_ = 0;
    }
    search_time_ = now;
    if (key == 8) {
        if (!search_.empty()) search_.pop_back();
    } else if (key == 9) {
        // Asks for the next matching line; a number past the last match is wrapped below.
        ++hits_;
    } else if (key % 128 >= 32) {
        if (search_.size() < kSearchLimit) search_ += char(key % 128);
    } else {
        return;
    }
    if (search_.empty()) {
        first_ = 0;
        search_hit_shown_ = true;
        ApplyScroll(old, true);
        return;
    }
    // Whole words only, from their first letter ("tel" finds "telescope", not
    // "satellites"). A page without the word gives way to the next help page that has it.
    for (int page = 0; page < 2 && !hit; ++page) {
        int matches = 0;
        // The second pass is for wrapping: with 3 matching lines and hits_ = 3 the first pass
        // finds none, hits_ becomes 0, and the second pass stops at the first match.
        for (int pass = 0; pass < 2 && !hit; ++pass) {
            matches = 0;
            int n = -1;
            for (const std::string& raw : lines_) {
                const char* body = raw.c_str() + (raw[0] == '!' ? 1 : 0);
                const char* b = body + indentation(body);
                if (b[0] == '@' && b[1] == 'h') continue;
                ++n;
                if (find_word_nocase(raw.c_str(), search_.c_str()) < 0) continue;
                // Counts lines, not occurrences: a word that stands twice in one line is one
                // match.
                if (matches == hits_) {
                    first_ = n;
                    hit = true;
                    break;
                }
                ++matches;
            }
            if (hit || matches == 0) break;
            hits_ %= matches;
        }
        // Another topic is tried only when this page has no match at all, only once for each key,
        // and never from an "!OBJ" page.
        if (hit || matches > 0 || page > 0 || from_data_) break;
        const std::string topic = help_topic_with_word(search_.c_str(), key_);
        if (topic.empty()) break;
        // Replaces lines_ and key_, so the next round of the loop searches the new page from its
        // first match.
        RunPageCommand(topic.c_str());
        hits_ = 0;
        // RunPageCommand has already queued the closing of the window.
        if (total_ == 0) return;
    }
    search_hit_shown_ = hit;
    ApplyScroll(old, hit);
}

void CHelpViewer::ApplyScroll(int old_first, bool force) {
    // The lower bound is applied last, so a page shorter than the window stays at 0. With 100
    // lines and 31 visible the largest first_ is 69.
    first_ = std::max(0, std::min(first_, total_ - visible_));
    scroll_->blockSignals(true);
    scroll_->setRange(0, std::max(0, total_ - visible_));
    scroll_->setPageStep(std::max(1, visible_ - 1));
    scroll_->setValue(first_);
    scroll_->blockSignals(false);
    // `force` is for changes that leave the top line alone, such as a new search match to mark.
    if (first_ != old_first || force) {
        if (int* c = HelpColours()) gdi_set_dialog_colours(c[0], c[1]);
        page_->update();
    }
}

void CHelpViewer::OnVScroll(int code, int position) {
    const int old = first_;
    switch (code) {
    case 0: --first_; break;
    case 1: ++first_; break;
    case 2: first_ -= visible_ - 1; break;
    case 3: first_ += visible_ - 1; break;
    case 5: first_ = position; break;
    case 6: first_ = 0; break;
    case 7: first_ = total_ - visible_; break;
    default: return;
    }
    ApplyScroll(old, false);
}

void CHelpViewer::OnMouseWheel(int delta) {
    // One line for each wheel event, whatever its size; a negative delta moves down the page.
    OnVScroll(delta < 0 ? 1 : 0, 0);
}

CColorDlg::CColorDlg(const int initial[6], QWidget* parent) : QDialog(parent) {
    setObjectName("182");
    // Edits its own copy; OnCommand takes the colours over after OK.
    std::copy(initial, initial + 6, colours);
    setWindowTitle(text_of(1474, "Help colours"));
    auto* grid = new QGridLayout(this);
    static const char* fallback[6] = {"Background", "Text", "Link", "Link with a command",
                                      "Colour 4", "Colour 5"};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(text_of(1475 + i, fallback[i]), this);
        label->setObjectName(QString::number(351 + i));
        auto* swatch = new QPushButton(this);
        swatch->setObjectName(QString::number(187 + i));
        swatch->setFixedSize(48, 20);
        // Redraws the button's sample from the current colour. The click handler keeps its own
        // copy of this lambda, which is why nothing local is captured by reference.
        auto paint = [swatch, this, i] {
            QPixmap pm(44, 16);
            pm.fill(colour_of(colours[i]));
            swatch->setIcon(QIcon(pm));
            swatch->setIconSize(pm.size());
        };
        paint();
        connect(swatch, &QPushButton::clicked, this, [this, i, paint] {
            // The help key is changed only while the colour chooser is open, then the earlier one
            // is put back.
            const char* kept = current_help_key;
            current_help_key = "@ColorDlg";
            if (choose_color(this, &colours[i])) paint();
            current_help_key = kept;
        });
        grid->addWidget(label, i, 0);
        grid->addWidget(swatch, i, 1);
    }
    auto* ok = new QPushButton(this);
    ok->setObjectName("1");
    auto* cancel = new QPushButton(this);
    cancel->setObjectName("2");
    set_ok_cancel_texts(this, 3);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(ok, 6, 0);
    grid->addWidget(cancel, 6, 1);
}

// Prints a text file on a printer the user chooses, six lines to the inch in a fixed font.
// Returns -1 (the old interface's answer whatever happened).
static int print_text_file(const char* file) {
    FILE* in = open_path(file ? file : "", "rb");
    if (!in) return -1;
    QPrinter printer;
    QPrintDialog dialog(&printer);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setMinMax(1, 65535);
    dialog.setFromTo(1, 1);
    if (dialog.exec() != QDialog::Accepted) {
        std::fclose(in);
        return -1;
    }
    const QRectF mm = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    const QRect px = printer.pageLayout().paintRectPixels(printer.resolution());
    // 0.23622047 is 6 / 25.4, the lines in a millimetre. A printable height of 297 mm gives 70
    // lines, less 6 for the margins: 64.
    const int lines_per_page = std::max(1, int(mm.height() * 0.23622047) - 6);
    // A left margin of 12 mm in printer pixels: 2100 pixels over 210 mm give 120.
    const int left = int(px.width() * 12 / std::max(1.0, mm.width()));
    // Pixels for one line at six to the inch: 2970 pixels over 297 mm give about 42.3. Kept as a
    // fraction so that rounding does not add up down the page.
    const double pitch = px.height() * 25.4 / (std::max(1.0, mm.height()) * 6);
    int first = 1, last = 65535;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    printer.setDocName("Porla Help text printing");
    QPainter painter;
    if (!painter.begin(&printer)) {
        show_message_box("Printing failed to start!", "Text Print", MB_OK_ONLY);
        std::fclose(in);
        return -1;
    }
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(std::max(1, int(pitch)));
    painter.setFont(font);
    char line[400];
    // Pages 3 to 4 with 64 lines each skip 128 lines and then print at most 128.
    long skip = long(first - 1) * lines_per_page, remaining = long(last - first + 1) * lines_per_page;
    int row = 0;
    while (remaining > 0 && std::fgets(line, sizeof line, in)) {
        if (skip > 0) {
            --skip;
            continue;
        }
        // The page is changed only when another line is there to print, so a text that just fills
        // a page is not followed by an empty one.
        if (row == lines_per_page) {
            printer.newPage();
            row = 0;
        }
        line[std::strcspn(line, "\r\n")] = 0;
        // drawText takes the baseline, so the first line stands two line heights below the top.
        painter.drawText(left, int((row + 2) * pitch), QString::fromLatin1(line));
        ++row;
        --remaining;
    }
    if (!painter.end()) show_message_box("Could not end print job!", "Text Print", MB_OK_ONLY);
    std::fclose(in);
    return -1;
}
