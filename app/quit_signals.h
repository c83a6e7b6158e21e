// SIGHUP (the terminal closed), SIGINT and SIGTERM end porla8 as closing its main window
// does, whatever window is open: the open dialogs and message boxes are closed first (each
// from inside its own loop), then the other windows, then the main window, which saves the
// window state and the start-up settings. A signal during the start-up closes its message
// boxes and ends the program once the main window is there.
#pragma once

#include <functional>

class CMainFrame;

// Catches the three signals from now on (the Qt application must exist). Until a main
// window is named by end_on_signals, a signal closes the message boxes and dialogs that are
// open and is kept for the window.
void catch_quit_signals();
// Routes the signals to close_every_window on the window's thread; `end` runs after the main
// window has closed (porla8 leaves its event loop there). A signal that came before closes
// the window at once.
void end_on_signals(CMainFrame* frame, std::function<void()> end);
// The default actions again, and no signal kept (tests).
void stop_catching_quit_signals();
