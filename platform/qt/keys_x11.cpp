// The X11 path of the key state: the X server's keymap (QueryKeymap) through xcb, with the
// key codes of Space and Esc looked up once in the server's keyboard mapping. Queries are
// spaced at least a few milliseconds apart: drawing code polls inside long loops and every
// query is a round trip to the server.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/keys.h"

namespace {

constexpr uint32_t KEYSYM_SPACE = 0x0020;
constexpr uint32_t KEYSYM_ESCAPE = 0xFF1B;
constexpr auto MIN_QUERY_GAP = std::chrono::milliseconds(5);

xcb_connection_t* connection = nullptr;
std::vector<uint8_t> space_codes, escape_codes;
uint8_t last_keys[32] = {};
std::chrono::steady_clock::time_point last_query{};

void find_key_codes() {
    space_codes.clear();
    escape_codes.clear();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_cookie_t cookie = xcb_get_keyboard_mapping(
        connection, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count));
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(connection, cookie, nullptr);
    if (!reply) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per_code = reply->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
    for (int i = 0; per_code > 0 && i < total; ++i) {
        const uint8_t code = static_cast<uint8_t>(first + i / per_code);
        if (syms[i] == KEYSYM_SPACE) space_codes.push_back(code);
        if (syms[i] == KEYSYM_ESCAPE) escape_codes.push_back(code);
    }
    std::free(reply);
}

// Refreshes last_keys from the server unless the last query is very recent.
void query_keymap() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_query < MIN_QUERY_GAP) return;
    last_query = now;
    xcb_query_keymap_reply_t* reply =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!reply) {
        std::memset(last_keys, 0, sizeof last_keys);
        return;
    }
    std::memcpy(last_keys, reply->keys, sizeof last_keys);
    std::free(reply);
}

bool any_down(const std::vector<uint8_t>& codes) {
    for (uint8_t code : codes)
        if (last_keys[code / 8] & (1u << (code % 8))) return true;
    return false;
}

} // namespace

bool open_x11_keymap(const char* display) {
    if (connection) return true;
    if (!display) {
        const char* env = std::getenv("DISPLAY");
        if (!env || !env[0]) return false;
    }
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    connection = c;
    find_key_codes();
    last_query = {};
    return true;
}

void close_x11_keymap() {
    if (connection) xcb_disconnect(connection);
    connection = nullptr;
    space_codes.clear();
    escape_codes.clear();
}

bool x11_keymap_open() {
    return connection != nullptr;
}

int x11_key_state(int virtual_key) {
    const std::vector<uint8_t>* codes = virtual_key == kVirtualKeySpace    ? &space_codes
                                        : virtual_key == kVirtualKeyEscape ? &escape_codes
                                                                           : nullptr;
    if (!connection || !codes) return event_key_state(virtual_key);
    // Whether the key is held is the server's to say, not the events': an Esc that closes the
    // window it was typed in has its release delivered to no window of ours where no window
    // manager passes the focus on, and the key would stay held for the events, stopping every
    // redraw after its first layer. The events still tell a press between two queries.
    int state = take_key_press(virtual_key) ? 0x0001 : 0;
    query_keymap();
    // A key held down counts as pressed too: the abort asks for a held key.
    if (any_down(*codes)) state |= 0x8001;
    return state;
}
