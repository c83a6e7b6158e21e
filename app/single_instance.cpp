// The working folder's lock at start, and the hand-over of a second start's command line.
#include "app/single_instance.h"

#include "drive/chart_api.h"
#include "engine/core/debug_log.h"
#include "platform/folder_lock.h"
#include "platform/notify.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

constexpr int kAlreadyRunningText = 1965;
constexpr int kHandedOverText = 1966;

// The table's text, or the words it has, before the table may be readable.
std::string text_or(int number, const char* fallback) {
    const char* t = api_text(number);
    return t && *t ? t : fallback;
}

} // namespace

bool claim_working_folder(const std::string& command_line) {
    const FolderLockResult lock = lock_working_folder(working_folder());
    if (lock == kFolderUnlockable) debug_log("No lock on the working folder %s\n", working_folder().c_str());
    if (lock != kFolderHeld) return true;
    const std::string listener = folder_lock_listener(working_folder());
    const bool handed = !command_line.empty() && !listener.empty() &&
                        send_command_line(listener, command_line) == kNotifySent;
    std::string text = text_or(kAlreadyRunningText, "porla8 is already running on this working folder");
    if (handed) text += "\n" + text_or(kHandedOverText, "The command line was handed to the porla8 already running.");
    show_message_box(text, "PORLA", MB_OK_ONLY | MB_ICON_INFO);
    return false;
}

void announce_working_folder_listener() {
    set_folder_lock_listener(main_window_socket_name());
}
