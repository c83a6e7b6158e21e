// The help window: one modal window that shows a help page (the page file "temphelp.txt",
// built for a topic by api_build_help) in the program's own mark-up, scrolled line by line,
// with links that open topics or run commands, small drawn figures, a type-ahead search, a
// history of ten pages and a menu bar (close, print, save, contents, help on help, back, edit,
// colours). Pages of the object information ("!OBJ...") copy text from data, so their link
// commands run with the source that refuses programs, downloads, deletions and documents.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>
#include <vector>

class QMenuBar;
class QScrollBar;
class QAction;
class DeviceContext;
class HelpPageWidget;

// Shows the page of `topic` for chart slot `slot`; *closed_by_link (when given) tells whether
// a link or Enter closed the window. A dated list opens at from_jd (UT Julian date; 0 opens
// at the top). Returns the dialog result.
int show_help(const char* topic, int slot, int* closed_by_link, double from_jd = 0.0);

class CHelpViewer : public QDialog {
    Q_OBJECT

  public:
    CHelpViewer(int slot, const char* topic, QWidget* parent = nullptr);
    ~CHelpViewer() override;

    // With out null: paints the page into the page image. With out: paints nothing and
    // returns 1 with the link text (target included) under the client point (x, y), or for
    // x = -2 the link that holds the search match; 0 when there is none.
    int RenderPage(int x, int y, std::string* out);
    // "!r" print, "!s" save, "!e" edit, "!p" previous; any other text is a topic. 0.
    int RunPageCommand(const char* text);
    // Scrolls to the first line with a link that sets a time (UT Julian date) at or after jd;
    // a page without one stays where it is.
    void ScrollToTime(double jd);
    // Menu ids 1001..1008 and 1 (Enter).
    void OnCommand(int id);
    // Keys as virtual-key codes (33..40 the paging and arrow keys, 8 Backspace, 9 Tab) or a
    // character code for the search.
    void OnKeyDown(int key);
    // A typed character (Latin-1 code), 8 Backspace or 9 Tab for the type-ahead search only:
    // a typed '%' or '(' shares its code with a paging key but never pages.
    void OnSearchKey(int key);
    void OnLButtonDown(int x, int y);
    // Scroll requests: 0 line up, 1 line down, 2 page up, 3 page down, 5 thumb (position),
    // 6 top, 7 bottom.
    void OnVScroll(int code, int position);
    void OnMouseWheel(int delta);

    // State a caller or test reads.
    int total_lines() const { return total_; }
    int visible_lines() const { return visible_; }
    int first_visible() const { return first_; }
    const std::string& page_key() const { return key_; }
    const std::vector<std::string>& history() const { return history_; }
    const std::string& search_text() const { return search_; }
    bool closed_by_link() const { return closed_by_link_; }
    const QImage& page_image() const { return image_; }
    QMenuBar* menu_bar() const { return menu_; }
    // The clock of the type-ahead search (seconds); tests replace it.
    double (*search_clock)() = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

  private:
    friend class HelpPageWidget;
    void LoadPage();
    // Width in pixels of the page's widest line as drawn (margin and indentation included).
    int WidestLine() const;
    // Widens the window, up to the screen's width, so that the page's widest line shows whole.
    void FitPageWidth();
    void ApplyScroll(int old_first, bool force);
    void FollowLink(const std::string& link);
    void UpdateMenu();
    void Finish(int result);
    int* HelpColours() const;

    int slot_;
    std::string key_;
    int display_mode_ = 0;
    bool closed_by_link_ = false;
    int total_ = 0, visible_ = 1, first_ = 0;
    int line_height_ = 16;
    std::string search_;
    double search_time_ = -100.0;
    int hits_ = 0;
    bool search_hit_shown_ = false;
    std::vector<std::string> history_;
    std::vector<std::string> lines_; // the page file as last built
    bool from_data_ = false;          // the page copies text from data
    QImage image_;
    QMenuBar* menu_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    HelpPageWidget* page_ = nullptr;
    std::vector<QAction*> actions_;
};

// The colours of the help window: six swatches (background, text, link, link with a command,
// two further colours) that open the colour chooser.
class CColorDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CColorDlg(const int colours[6], QWidget* parent = nullptr);
    int colours[6];
};
