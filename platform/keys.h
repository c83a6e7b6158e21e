// The asynchronous key state the redraw abort asks for (a held Space or Esc stops a long
// redraw). On X11 the keyboard map of the X server is queried (xcb, platform/qt/keys_x11.cpp);
// elsewhere, and in addition, the view reports its key presses and releases here. The shell
// hands one of the two queries to the engine's abort test (app/abort_keys.cpp).
//
// A state is returned as the engine's key test expects it: 0x8000 the key is down now,
// 0x0001 it was pressed since the last query. Virtual keys: 0x20 Space, 0x1B Esc.
#pragma once

constexpr int kVirtualKeySpace = 0x20;
constexpr int kVirtualKeyEscape = 0x1B;

// ---- the flag path (porla_platform) ----
// The view calls this on every key press (down true) and release of Space and Esc.
void note_key_event(int virtual_key, bool down);
// State of a key from the reported events; clears its "pressed since" bit.
int event_key_state(int virtual_key);
// Whether the view reported a press of the key since the last query (of either kind); the
// reported release plays no part.
bool take_key_press(int virtual_key);
// Forgets every reported key (tests, focus loss).
void reset_key_events();

// ---- the X11 path (porla_platform_qt) ----
// Connects to the X server of `display` (null: $DISPLAY) and finds the key codes of Space and
// Esc. True when the keymap can be queried; false leaves the X11 path off.
bool open_x11_keymap(const char* display);
void close_x11_keymap();
bool x11_keymap_open();
// State of a key from the server's keymap (a held key counts as pressed), or'ed with the
// reported events (keys the server does not show, such as those of a window it does not own).
int x11_key_state(int virtual_key);
