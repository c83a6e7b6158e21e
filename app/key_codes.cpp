// The Qt key to virtual-key table and the hotkey lookups.
#include "app/key_codes.h"

#include <Qt>
#include <cstdlib>

namespace {

// Several Qt keys may share one code, as Key_Semicolon and Key_Colon both give 0xBA, so the table
// can only be read from Qt key to code.
struct KeyPair {
    int qt;
    int vk;
};

// Keys whose code is not their character. Shifted symbols give the code of the key that
// carries them on a US layout, as the old key messages did.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},       {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},     {Qt::Key_Return, 0x0D},    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Shift, 0x10},     {Qt::Key_Control, 0x11},   {Qt::Key_Alt, 0x12},
    {Qt::Key_Pause, 0x13},     {Qt::Key_CapsLock, 0x14},  {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21},    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},      {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},
    {Qt::Key_Select, 0x29},    {Qt::Key_Print, 0x2C},     {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},    {Qt::Key_Help, 0x2F},      {Qt::Key_Meta, 0x5B},
    {Qt::Key_Menu, 0x5D},      {Qt::Key_NumLock, 0x90},   {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA},     {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB},      {Qt::Key_Comma, 0xBC},     {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},     {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE},
    {Qt::Key_Greater, 0xBE},   {Qt::Key_Slash, 0xBF},     {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE},  {Qt::Key_Exclam, '1'},     {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},     {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},  {Qt::Key_ParenRight, '0'},
};

// The keypad's own codes: digits 0x60.., '*' 0x6A, '+' 0x6B, '-' 0x6D, '.' 0x6E, '/' 0x6F.
int keypad_key(int qt_key) {
    // Counts up from the keypad's zero: Key_7 gives 0x60 + 7 = 0x67, while the same digit on the
    // main row gives '7' (0x37).
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return 0x60 + (qt_key - Qt::Key_0);
    switch (qt_key) {
    case Qt::Key_Asterisk: return 0x6A;
    case Qt::Key_Plus: return 0x6B;
    case Qt::Key_Minus: return 0x6D;
    case Qt::Key_Period:
    case Qt::Key_Comma: return 0x6E;
    case Qt::Key_Slash: return 0x6F;
    // Zero sends the caller on to its general lookups, so keypad Enter or Home still gets its
    // ordinary code.
    default: return 0;
    }
}

} // namespace

// The keypad test must come first, because Qt reports the same key value for a digit on either
// block and the later range test would return the main-row code.
int virtual_key_of(int qt_key, bool keypad) {
    if (keypad)
        if (int k = keypad_key(qt_key)) return k;
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
    // F1 to F24 are consecutive in Qt and map to 0x70 to 0x87.
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 0x70 + (qt_key - Qt::Key_F1);
    for (const KeyPair& k : kKeys)
        if (k.qt == qt_key) return k.vk;
    return 0;
}

// Shift wins when both are held. With key 'S' (83), Ctrl gives 512 + 83 + 512 = 1107, and Shift
// with or without Ctrl gives 851.
int key_down_code(int virtual_key, bool shift, bool ctrl) {
    return kKeyDown + virtual_key + (shift ? 256 : ctrl ? 512 : 0);
}

// A null table gives an empty list. Code 0 never matches, since it ends the scan before the
// comparison.
std::vector<int> hotkey_commands(const int16_t* table, int code, bool first_only) {
    std::vector<int> commands;
    for (const int16_t* p = table; p && p[0] != 0; p += 2) {
        if (p[0] != code) continue;
        // The cast keeps commands above 32767 positive: a stored -1 comes out as 65535.
        commands.push_back(uint16_t(p[1]));
        if (first_only) break;
    }
    return commands;
}

int wheel_unit_of(const char* setting) {
    // Text without a leading number reads as 0 and so takes the default, while "60x" gives 60.
    const int unit = setting ? std::atoi(setting) : 0;
    return unit > 0 ? unit : 120;
}
