// The chart view's keys and wheel: key events become the commands the hotkey table binds to
// them (posted, so they run after the key event), the wheel becomes zoom commands.
#include <QKeyEvent>
#include <QWheelEvent>
#include <cstdlib>

#include "app/key_codes.h"
#include "app/main_frame.h"
#include "app/menu_bar.h"
#include "app/porla8_view.h"
#include "app/window_state.h"
#include "engine/core/config.h"
#include "engine/core/hotkeys.h"

namespace {

constexpr int kWheelUpCommand = 2276;   // zoom in one level
constexpr int kWheelDownCommand = 2274; // zoom out one level
constexpr int kFullScreenCommand = 2997; // full screen on or off

// The wheel unit, read from WHEEL on the first wheel movement and kept for the run.
int wheel_unit() {
    static const int unit = wheel_unit_of(get_config("WHEEL"));
    return unit;
}

} // namespace

void CPorla8View::OnChar(int character) {
    if (window_state.hover_text_mode) ShowTip(nullptr, 0, 0);
    std::vector<int> commands = hotkey_commands(loaded_hotkeys(), character, true);
    if (commands.empty() && character >= 'a' && character <= 'z')
        commands = hotkey_commands(loaded_hotkeys(), character - 32, true);
    for (int command : commands) PostCommand(command);
}

void CPorla8View::OnKeyDown(int virtual_key, bool shift, bool ctrl) {
    if (window_state.hover_text_mode) ShowTip(nullptr, 0, 0);
    for (int command : hotkey_commands(loaded_hotkeys(), key_down_code(virtual_key, shift, ctrl), false))
        PostCommand(command);
}

bool CPorla8View::OnSysChar(int character) {
    int c = character;
    if (c >= 'a' && c <= 'z') c -= 32;
    // The Alt letters of the menu titles belong to the menu bar.
    if (c >= 'A' && c <= 'Z' && menu_letters[c - 'A']) return false;
    const std::vector<int> commands = hotkey_commands(loaded_hotkeys(), kKeyAltCharacter + c, true);
    for (int command : commands) PostCommand(command);
    return !commands.empty();
}

void CPorla8View::OnSysKeyDown(int virtual_key) {
    for (int command : hotkey_commands(loaded_hotkeys(), kKeyAlt + virtual_key, false))
        PostCommand(command);
}

void CPorla8View::OnMouseWheel(int delta) {
    const int unit = wheel_unit();
    wheel_accumulator += int16_t(delta);
    while (wheel_accumulator > unit / 2) {
        DispatchCommand(kWheelUpCommand);
        wheel_accumulator -= unit;
    }
    while (wheel_accumulator < -(unit / 2)) {
        DispatchCommand(kWheelDownCommand);
        wheel_accumulator += unit;
    }
}

// One Qt key press is the old pair of messages: the key, then its character.
void CPorla8View::keyPressEvent(QKeyEvent* event) {
    // Full screen hides the menus and the toolbar: Escape and F11 always bring them back,
    // whatever the hotkey file binds to them.
    if (frame_ && frame_->isFullScreen() &&
        (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F11)) {
        DispatchCommand(kFullScreenCommand);
        return;
    }
    const Qt::KeyboardModifiers m = event->modifiers();
    const int vk = virtual_key_of(event->key(), m & Qt::KeypadModifier);
    const QString text = event->text();
    const int character = text.size() == 1 && text[0].unicode() < 256 ? text[0].unicode() : 0;
    if (m & Qt::AltModifier) {
        if (vk) OnSysKeyDown(vk);
        bool used = false;
        if (character > ' ') used = OnSysChar(character);
        else if (vk >= 'A' && vk <= 'Z') used = OnSysChar(vk);
        if (!used) QWidget::keyPressEvent(event);
        return;
    }
    if (vk) OnKeyDown(vk, m & Qt::ShiftModifier, m & Qt::ControlModifier);
    if (character > 0) OnChar(character);
}

void CPorla8View::wheelEvent(QWheelEvent* event) {
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}
