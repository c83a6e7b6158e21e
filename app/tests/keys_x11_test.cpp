// The X11 path of the abort-key state against a real X server (Xvfb), and the shell's choice
// of it for the engine's abort test, with its fallback to the reported key events when no
// server answers.
#include <gtest/gtest.h>
#include "platform/testing/oracle.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/abort_keys.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/chart_state.h"
#include "platform/keys.h"

extern char** environ;

namespace {

ChartState some_chart{};

// An Xvfb server on the first free display number from 90 on; skipped when none starts.
struct XvfbServer {
    pid_t pid = -1;
    std::string display;
    bool start() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
        for (int n = 90 + getpid() % 50; n < 200; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (access(lock.c_str(), F_OK) == 0) continue;
            display = ":" + std::to_string(n);
            const std::string number = display;
            char* argv[] = {const_cast<char*>("Xvfb"),
                            const_cast<char*>(number.c_str()),
                            const_cast<char*>("-screen"),
                            const_cast<char*>("0"),
                            const_cast<char*>("640x480x24"),
                            const_cast<char*>("-noreset"),
                            const_cast<char*>("-nolisten"),
                            const_cast<char*>("tcp"),
                            nullptr};
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            const int rc = posix_spawn(&pid, "/usr/bin/Xvfb", &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
            if (rc != 0) return false;
            // Wait for the server to accept connections.
            for (int i = 0; i < 100; ++i) {
                if (open_x11_keymap(display.c_str())) return true;
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    break; // it exited (display taken): try the next number
                }
                usleep(50000);
            }
            if (pid > 0) stop();
        }
        return false;
    }
    void stop() {
        close_x11_keymap();
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~XvfbServer() { stop(); }
};

} // namespace

TEST(KeysX11, KeymapOfARunningServer) {
    XvfbServer server;
    if (!server.start()) ORACLE_MISSING() << "Xvfb did not start";
    ASSERT_TRUE(x11_keymap_open());
    reset_key_events();
    // Nothing is held on a fresh server.
    EXPECT_EQ(x11_key_state(kVirtualKeySpace), 0);
    EXPECT_EQ(x11_key_state(kVirtualKeyEscape), 0);
    // Presses the view reports are seen through the X11 query too.
    note_key_event(kVirtualKeyEscape, true);
    note_key_event(kVirtualKeyEscape, false);
    EXPECT_EQ(x11_key_state(kVirtualKeyEscape) & 1, 1);
    EXPECT_EQ(x11_key_state(kVirtualKeyEscape), 0);
    // A press whose release reached no window (Esc closed the help window it was typed in):
    // the server says the key is up, so the redraws after it are not stopped.
    note_key_event(kVirtualKeyEscape, true);
    EXPECT_EQ(x11_key_state(kVirtualKeyEscape), 1) << "the press is told once";
    EXPECT_EQ(x11_key_state(kVirtualKeyEscape), 0) << "the key is not held";
    reset_key_events();

    // Installed for the abort test with $DISPLAY pointing at the server.
    close_x11_keymap();
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    setenv("DISPLAY", server.display.c_str(), 1);
    EXPECT_TRUE(install_key_state_query());
    EXPECT_TRUE(x11_keymap_open());
    abort_requested(nullptr);
    EXPECT_EQ(abort_requested(&some_chart), 0) << "nothing held";
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    set_key_state_query(nullptr);
    close_x11_keymap();
}

TEST(KeysX11, WithoutAServerTheEventsAreUsed) {
    close_x11_keymap();
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    EXPECT_FALSE(install_key_state_query());
    setenv("DISPLAY", ":199", 1); // no server there
    EXPECT_FALSE(install_key_state_query());
    EXPECT_FALSE(x11_keymap_open());
    reset_key_events();
    note_key_event(kVirtualKeySpace, true);
    abort_requested(nullptr);
    EXPECT_EQ(abort_requested(&some_chart), 1);
    note_key_event(kVirtualKeySpace, false);
    abort_requested(nullptr);
    EXPECT_EQ(abort_requested(&some_chart), 0);
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    set_key_state_query(nullptr);
}
