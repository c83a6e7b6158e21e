// The message-box, wait-cursor and caption callbacks.
#include "platform/ui.h"

#include "platform/paths.h"

#include <cstdio>
#include <utility>

namespace {
// The handler is built on first use, so it can be set even during another file's static
// initialisation. Setter and caller share it through the reference.
MessageBoxHandler& current_handler() {
    static MessageBoxHandler handler;
    return handler;
}
BusyCursorHandler& busy_handler() {
    static BusyCursorHandler handler;
    return handler;
}
}  // namespace

// The old handler is handed back so that a caller can reinstall it afterwards.
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler) {
    return std::exchange(current_handler(), std::move(handler));
}

int show_message_box(const std::string& text, const std::string& caption, int flags) {
    const PathLookupPause pause; // the box's event loop looks files up afresh
    if (const auto& handler = current_handler()) return handler(text, caption, flags);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // Only the yes/no bit matters here: MB_YES_NO | MB_ICON_QUESTION is 0x24, and 0x24 & 4 is
    // nonzero, so the answer is ANSWER_YES. An OK/Cancel box gets ANSWER_OK.
    return (flags & MB_YES_NO) ? ANSWER_YES : ANSWER_OK;
}

BusyCursorHandler set_busy_cursor_handler(BusyCursorHandler handler) {
    return std::exchange(busy_handler(), std::move(handler));
}

// Nothing is counted here: two nested objects send true, true, false, false, so a handler that
// must stay busy until the outer one ends has to count.
BusyCursor::BusyCursor() {
    if (const auto& handler = busy_handler()) handler(true);
}

BusyCursor::~BusyCursor() {
    if (const auto& handler = busy_handler()) handler(false);
}

namespace {
CaptionHandler& current_caption_handler() {
    static CaptionHandler handler;
    return handler;
}
}  // namespace

CaptionHandler set_caption_handler(CaptionHandler handler) {
    return std::exchange(current_caption_handler(), std::move(handler));
}

void show_caption(const std::string& caption) {
    // Calling an empty std::function throws, hence the test first.
    if (const auto& handler = current_caption_handler()) handler(caption);
}

namespace {
ProgressHandler& current_progress_handler() {
    static ProgressHandler handler;
    return handler;
}
}  // namespace

ProgressHandler set_progress_handler(ProgressHandler handler) {
    return std::exchange(current_progress_handler(), std::move(handler));
}

// Without a handler nobody can ask to stop, so the answer is true and the search runs to its end.
bool show_progress(const std::string& text) {
    if (const auto& handler = current_progress_handler()) return handler(text);
    show_caption(text);
    return true;
}
