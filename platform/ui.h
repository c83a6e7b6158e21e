// Message boxes, the wait cursor and the window caption for the engine: the engine calls
// show_message_box, holds a BusyCursor and calls show_caption; the application sets handlers
// that show a real box (app/ with QMessageBox), the wait cursor and the title; without them
// a box text goes to standard error, the cursor stays as it is and no caption is shown.
// Tests install recording handlers.
#pragma once

#include <functional>
#include <string>

enum MessageBoxFlags : int {
    MB_OK_ONLY = 0,
    MB_OK_CANCEL = 1,
    MB_YES_NO = 4,
    MB_ICON_ERROR = 0x10,
    MB_ICON_QUESTION = 0x20,
    MB_ICON_WARNING = 0x30,
    MB_ICON_INFO = 0x40,
};
enum MessageBoxAnswer : int { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_YES = 6, ANSWER_NO = 7 };

using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, int flags)>;

// Installs a handler (an empty one restores the standard-error default); returns the old one.
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);
// Shows a box and returns the answer (ANSWER_OK from the default handler).
int show_message_box(const std::string& text, const std::string& caption, int flags = 0);

// The wait cursor while the engine blocks the user-interface thread (a telescope exchange):
// the handler gets true when the wait begins and false when it ends. Returns the old handler.
using BusyCursorHandler = std::function<void(bool busy)>;
BusyCursorHandler set_busy_cursor_handler(BusyCursorHandler handler);
// Shows the wait cursor for its lifetime.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The main window's caption while the engine runs a long search (the window sets a handler;
// without one nothing is shown). Tests install a recording handler.
using CaptionHandler = std::function<void(const std::string& caption)>;
CaptionHandler set_caption_handler(CaptionHandler handler);
void show_caption(const std::string& caption);

// The progress of a long search that the user may stop (the pass list): the handler shows the
// text and answers false once the user asked to stop; the window sets one for the length of
// the search. Without a handler the text goes to the caption and the search goes on.
using ProgressHandler = std::function<bool(const std::string& text)>;
ProgressHandler set_progress_handler(ProgressHandler handler);
// False when the search is to stop.
bool show_progress(const std::string& text);
