// The message-box callback.
#include "platform/ui.h"

#include <cstdio>
#include <utility>

namespace {
MessageBoxHandler& current_handler() {
    static MessageBoxHandler handler;
    return handler;
}
}  // namespace

MessageBoxHandler set_message_box_handler(MessageBoxHandler handler) {
    return std::exchange(current_handler(), std::move(handler));
}

int show_message_box(const std::string& text, const std::string& caption, int flags) {
    if (const auto& handler = current_handler()) return handler(text, caption, flags);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return (flags & MB_YES_NO) ? ANSWER_YES : ANSWER_OK;
}
