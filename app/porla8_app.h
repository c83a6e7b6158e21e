// The application object: start-up in its fixed order (window state, dialog colours, the
// toolbar merge, the document with its chart, the window placement and caption), the Qt
// message boxes of the engine and the system colours of the night tint.
#pragma once

#include <string>

class CMainFrame;
class CPorla8Doc;

// Show states of the main window (the old ShowWindow values).
enum ShowState : int { SHOW_HIDDEN = 0, SHOW_NORMAL = 1, SHOW_MAXIMISED = 3 };

class CPorla8App {
  public:
    CPorla8App();
    ~CPorla8App();
    CPorla8App(const CPorla8App&) = delete;
    CPorla8App& operator=(const CPorla8App&) = delete;

    // Always 1; main_window() is null when start-up failed (the program then ends).
    int InitInstance(const std::string& command_line);

    CMainFrame* main_window() const { return main_window_; }
    CPorla8Doc* document() const { return document_; }
    int show_state() const { return m_nCmdShow; }

    // The dialog background and text colours (colour words, red in the low byte).
    static void SetDialogColors(int background, int text);

    void OnFileNew() {}
    void OnFileOpen() {}
    void OnFilePrintSetup() {}

  private:
    int m_nCmdShow = SHOW_NORMAL;
    std::string m_lpCmdLine;
    CMainFrame* main_window_ = nullptr;
    CPorla8Doc* document_ = nullptr;
};

// Engine message boxes as Qt message boxes (the caption is the one the engine gives, "PORLA").
void install_qt_message_boxes();
// The working locale for numbers: the engine formats and reads numbers in the "C" locale.
void keep_c_numeric_locale();
