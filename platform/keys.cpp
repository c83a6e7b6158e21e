// The flag path of the key state: the view's key events kept per key, for platforms where
// the keyboard cannot be queried (Wayland, offscreen) and to catch presses between polls.
#include "platform/keys.h"

#include <atomic>

namespace {

struct KeyFlags {
    std::atomic<bool> down{false};
    std::atomic<bool> pressed{false}; // pressed since the last query
};
KeyFlags key_flags[256];

} // namespace

void note_key_event(int virtual_key, bool down) {
    if (virtual_key < 0 || virtual_key > 255) return;
    KeyFlags& k = key_flags[virtual_key];
    k.down = down;
    if (down) k.pressed = true;
}

int event_key_state(int virtual_key) {
    if (virtual_key < 0 || virtual_key > 255) return 0;
    KeyFlags& k = key_flags[virtual_key];
    const bool pressed = k.pressed.exchange(false);
    // A key still held counts as pressed again, as the auto-repeat of a held key does.
    const bool down = k.down.load();
    return (down ? 0x8000 : 0) | (pressed || down ? 0x0001 : 0);
}

bool take_key_press(int virtual_key) {
    if (virtual_key < 0 || virtual_key > 255) return false;
    return key_flags[virtual_key].pressed.exchange(false);
}

void reset_key_events() {
    for (KeyFlags& k : key_flags) {
        k.down = false;
        k.pressed = false;
    }
}
