// The main frame: the top-level window around the view. It forwards commands to the view,
// fills menu labels from the engine when a menu opens, and at its destruction writes the
// window state, saves the start-up settings and shuts the engine down, in that order.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <string>

class CPorla8Doc;
class CPorla8View;
class QMenu;

// True for the commands the frame posts on to the view: below 9900, or 0x8001..0x8003.
// Commands with a notification code in the high word are not posted.
bool frame_forwards_command(uint32_t wparam);

// A menu label as the engine gives it: a leading '@' grays the item, then a leading '$'
// checks it; the rest is the label.
std::string menu_label_from_text(const char* text, bool* grayed, bool* checked);

class CMainFrame : public QMainWindow {
    Q_OBJECT

  public:
    explicit CMainFrame(CPorla8Doc* document);
    ~CMainFrame() override;

    CPorla8View* view() const { return view_; }

    // Always 1.
    int OnCommand(uint32_t wparam, intptr_t lparam = 0);
    void OnInitMenuPopup(QMenu* popup, int index, bool is_system_menu);
    void OnExitMenuLoop();
    // Shutdown (runs once, from the close of the window or the end of the program).
    void OnDestroy();
    bool destroyed_once() const { return destroyed_; }

    // Starts the downloader's notice listener under the window title.
    void StartNotify();

    // While the window still has its first size, shrinks and moves it so that it lies with
    // its decorations within the screen's free area; also for a while after, as the window
    // manager adds the decorations.
    void FitFirstSizeToScreen();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void BuildPlaceholderMenu();

    CPorla8Doc* document_;
    CPorla8View* view_;
    bool destroyed_ = false;
    bool fit_pending_ = false;
};
