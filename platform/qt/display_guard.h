// Start-up without a display. Qt ends a program with an abort and a page of its own messages
// when no platform plugin can be initialised (no X11 or Wayland display to open). While a
// program constructs its QApplication, a DisplayGuard turns that into one line saying that a
// display is needed and exit status 1; the platform's other messages pass as usual.
#pragma once

class DisplayGuard {
  public:
    // `program` names the program in the line ("porla8", "fetchsky2"); kept, not copied.
    explicit DisplayGuard(const char* program);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// Exit status of a program that found no display.
constexpr int kNoDisplayExitStatus = 1;
