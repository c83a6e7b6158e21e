// SIGINT and SIGTERM end porla8 as closing its main window does, whatever window is open:
// the open dialogs and message boxes are closed first (each from inside its own loop), then
// the other windows, then the main window, which saves the window state and the start-up
// settings.
#pragma once

#include <functional>

class CMainFrame;

// Routes SIGINT and SIGTERM to close_every_window on the window's thread; `end` runs after
// the main window has closed (porla8 leaves its event loop there).
void end_on_signals(CMainFrame* frame, std::function<void()> end);
