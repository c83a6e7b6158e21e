// Qt keys as the virtual-key codes that the hotkey file's key numbers count in, and the
// lookups of the hotkey table by key code.
#pragma once

#include <cstdint>
#include <vector>

// The virtual-key code of a Qt key (Qt::Key), 0 when the key has none. `keypad` marks keys
// of the numeric keypad (digits and operators there have codes of their own).
int virtual_key_of(int qt_key, bool keypad);

// Key codes of the hotkey table by kind of key event.
constexpr int kKeyCharacter = 0;    // 1..255: the character
constexpr int kKeyAltCharacter = 256;
constexpr int kKeyDown = 512;
constexpr int kKeyShift = 768;
constexpr int kKeyCtrl = 1024;
constexpr int kKeyAlt = 1280;

// The key code of a key press: 512 + key, plus 256 with Shift, else plus 512 with Ctrl.
int key_down_code(int virtual_key, bool shift, bool ctrl);

// Commands of the table (pairs ending with a key code of 0) for a code: every matching entry
// in table order, or only the first.
std::vector<int> hotkey_commands(const int16_t* table, int code, bool first_only);

// The wheel unit of a WHEEL setting: its integer value; empty, 0 or negative give 120 (a
// negative unit would never bring the wheel's accumulator back into range).
int wheel_unit_of(const char* setting);
