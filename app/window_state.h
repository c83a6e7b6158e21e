// The shell's window-state values and their file "maximum.dat": window placement, the
// draw-to-screen flag, the menu variant, the two text fonts, the help-window rectangle, the
// kept dialog positions and the menu, toolbar and hover modes. The file is 179 bytes,
// little-endian, no header; the reader works over a plain buffer field by field and keeps
// the default of every field the buffer is too short for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi.h"

constexpr size_t kWindowStateFileSize = 179;

// Screen rectangles as the old window calls gave them: left, top, right, bottom in pixels.
struct ScreenRect {
    int32_t left, top, right, bottom;
};

struct WindowState {
    int draw_to_screen = 1;                   // 1: render onto the window, 0: through a bitmap
    char menu_file_name[16] = "win_menu.dat"; // index 7 is the menu variant letter
    GdiFontDesc chart_font{};                 // all zero = unset
    GdiFontDesc printer_font{};
    ScreenRect help_rect{}; // left 0 or right 0: none kept
    int16_t dialog_x[10]{}; // (0, 0): none kept
    int16_t dialog_y[10]{};
    uint8_t toolbar_mode = 1;      // 0 none, 2 large bitmaps, else normal bitmaps
    uint8_t menu_title_length = 0; // 0: titles are not cut
    int text_alternative = 0;      // 0 or 1
    uint8_t hover_text_mode = 0;   // 0 caption, else popup tip
};

// The program-wide values (read at start-up, written at shutdown).
extern WindowState window_state;

// What the reader found about the main window.
struct MainWindowPlacement {
    bool file_read = false;    // the file was there
    bool maximised = false;    // first byte '1'
    bool rect_present = false; // all 16 bytes read and any value non-zero
    ScreenRect rect{};
};

// Reads the fields in file order from `data` (size bytes; fewer than 179 keeps the defaults
// of the fields not covered).
MainWindowPlacement read_window_state(const uint8_t* data, size_t size, WindowState* state);
// The 179 bytes of a state; `rect` is written as it is (all zero for a minimised window).
void write_window_state(const WindowState& state, bool maximised, const ScreenRect& rect,
                        uint8_t out[kWindowStateFileSize]);

// "maximum.dat" in the working folder. Loading a missing file leaves `state` as it is and
// answers file_read = false. Saving goes through a scratch file renamed over the old one;
// false when it could not be written (the old file then stays).
MainWindowPlacement load_window_state_file(WindowState* state);
bool save_window_state_file(const WindowState& state, bool maximised, const ScreenRect& rect);
