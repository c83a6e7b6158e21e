// The downloader's completion notice to porla8 (the Windows program posted WM_COMMAND 2999 to
// the main window it found by its title).
//
// porla8's end listens on a Unix socket in a folder private to the user
// ($XDG_RUNTIME_DIR/porla8, else /tmp/porla8-<uid>; folder 0700, socket 0600) and registers
// the socket with its window title in that folder. Connections from another user (SO_PEERCRED)
// are refused, and so is every command but 2999, which reaches the application as "redraw".
// fetchsky2's end reads the registry and sends 2999 to the last registered window whose title
// begins with "Porla 8.0" (first nine characters, any case).
//
// Wire form: one line "COMMAND <number> <parameter>\n", or "ARGS <command line>\n" from a
// second porla8 on the same working folder; the answer is "OK\n" or "REFUSED\n".
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The private folder of sockets and registry entries. Empty when no safe folder can be had
// (it exists but belongs to someone else, or is open to others and is not ours to fix).
std::filesystem::path notify_folder();

// ---- porla8's end ----

// Called on the listener's own thread for each accepted 2999; post it to the event loop.
using NotifyRedrawHandler = std::function<void()>;
// Called on the listener's thread with the command line a second porla8 on the same working
// folder handed over (printable text of at most 1024 characters).
using NotifyCommandLineHandler = std::function<void(const std::string& command_line)>;

struct NotifyListener;

struct NotifyListenerOptions {
    long allowed_uid = -1; // -1: the uid of this process (tests set another to see a refusal)
    NotifyCommandLineHandler on_command_line; // empty: "ARGS" lines are refused
};

// Opens a listener registered under `window_title`; nullptr when the folder or socket cannot
// be made.
NotifyListener* open_notify_listener(const std::string& window_title, NotifyRedrawHandler on_redraw,
                                     const NotifyListenerOptions& options = {});
// Updates the title the listener is found by.
void set_notify_window_title(NotifyListener* listener, const std::string& window_title);
// Stops the listener and removes its socket and registry entry.
void close_notify_listener(NotifyListener* listener);

// The main window's listener, one per process: started once, its title set whenever the
// window title changes, stopped when the window goes.
bool start_main_window_notify(const std::string& window_title, NotifyRedrawHandler on_redraw,
                              NotifyCommandLineHandler on_command_line = {});
// The name of the main window's socket in the private folder ("" when it has none).
std::string main_window_socket_name();
void set_main_window_title(const std::string& window_title);
void stop_main_window_notify();

// ---- fetchsky2's end ----

enum NotifyResult : int {
    kNotifySent = 0,     // the window accepted the command
    kNotifyNoWindow = 1, // no registered window matches
    kNotifyRefused = 2,  // the window answered REFUSED
    kNotifyFailed = -1,  // no safe folder, or the exchange failed
};

// True when the first nine characters of the title are "Porla 8.0", ignoring case.
bool is_porla8_title(std::string_view title);
// Sends command 2999 (or `command`, which a listener refuses unless it is 2999) with its
// parameter to the last registered porla8 window.
int notify_main_window(int command = 2999, int parameter = 0);
// Hands a command line to the porla8 listening on `socket_name` of the private folder.
int send_command_line(const std::string& socket_name, const std::string& command_line);
// Sends a raw message to the last porla8 window and returns its answer ("" when none); for
// tests of the listener's checks.
std::string send_raw_notify_message(std::string_view message);
