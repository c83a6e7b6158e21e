// The completion notice: a listener standing in for porla8's main window gets 2999, and only
// 2999, from its own user; the sender finds the last window titled "Porla 8.0...".
#include "platform/notify.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <vector>
#include <sys/un.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct NotifyTest : ::testing::Test {
    std::filesystem::path runtime;
    std::string old_runtime;
    bool had_runtime = false;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "notify_XXXXXX").string();
        runtime = ::mkdtemp(pattern.data());
        if (const char* v = std::getenv("XDG_RUNTIME_DIR")) {
            had_runtime = true;
            old_runtime = v;
        }
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        if (had_runtime)
            ::setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(runtime, ec);
    }
};

// A receiver counting the redraws it was asked for.
struct Receiver {
    std::atomic<int> redraws{0};
    NotifyListener* listener = nullptr;
    Receiver(const std::string& title, const NotifyListenerOptions& options = {}) {
        listener = open_notify_listener(
            title, [this] { ++redraws; }, options);
    }
    ~Receiver() { close_notify_listener(listener); }
};

mode_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(Porla8Title, FirstNineCharactersAnyCase) {
    EXPECT_TRUE(is_porla8_title("Porla 8.0"));
    EXPECT_TRUE(is_porla8_title("PORLA 8.0 - startup.mar"));
    EXPECT_TRUE(is_porla8_title("porla 8.0x"));
    EXPECT_FALSE(is_porla8_title("Porla 8"));
    EXPECT_FALSE(is_porla8_title("Porla 8.1"));
    EXPECT_FALSE(is_porla8_title(" Porla 8.0"));
    EXPECT_FALSE(is_porla8_title(""));
}

TEST_F(NotifyTest, ReceiverGetsTheRedrawFromAPrivateSocket) {
    Receiver window("Porla 8.0 - chart 1");
    ASSERT_NE(window.listener, nullptr);
    EXPECT_EQ(notify_main_window(), kNotifySent);
    EXPECT_EQ(window.redraws.load(), 1); // the answer comes after the handler was called
    const auto folder = runtime / "porla8";
    EXPECT_EQ(mode_of(folder), 0700u);
    int sockets = 0;
    for (auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() == ".sock") {
            ++sockets;
            EXPECT_EQ(mode_of(e.path()), 0600u);
        }
    }
    EXPECT_EQ(sockets, 1);
}

TEST_F(NotifyTest, OtherCommandsAndMalformedMessagesAreRefused) {
    Receiver window("Porla 8.0");
    ASSERT_NE(window.listener, nullptr);
    EXPECT_EQ(notify_main_window(2998), kNotifyRefused);
    EXPECT_EQ(notify_main_window(2999, 5), kNotifySent); // the parameter is not looked at
    const std::string messages[] = {
        "",
        "\n",
        "COMMAND 2999\n",
        "COMMAND 2999 0", // no line end
        "COMMAND 2999 0 1\n",
        "COMMAND  2999 0\n",
        "command 2999 0\n",
        "COMMAND 29990000000000000000 0\n",
        std::string("COMMAND 2999 \0 0\n", 17),
        std::string(5000, 'A'),
        "\xff\xfe\x01\x02\n",
    };
    for (const auto& m : messages)
        EXPECT_NE(send_raw_notify_message(m), "OK\n") << m.size();
    EXPECT_EQ(window.redraws.load(), 1);
    // The listener still serves after all that.
    EXPECT_EQ(notify_main_window(), kNotifySent);
    EXPECT_EQ(window.redraws.load(), 2);
}

// Idle senders (connected, sending nothing) do not hold up the notice of the downloader.
TEST_F(NotifyTest, IdleConnectionsDoNotBlockTheNotice) {
    Receiver window("Porla 8.0");
    ASSERT_NE(window.listener, nullptr);
    std::string socket_file;
    for (auto& e : std::filesystem::directory_iterator(runtime / "porla8"))
        if (e.path().extension() == ".sock") socket_file = e.path().string();
    ASSERT_FALSE(socket_file.empty());
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_file.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
    }
    // Eight idle seconds in a row would outlast the sender's own two-second wait.
    EXPECT_EQ(notify_main_window(), kNotifySent);
    EXPECT_EQ(window.redraws.load(), 1);
    for (int fd : idle)
        ::close(fd);
    EXPECT_EQ(notify_main_window(), kNotifySent);
}

TEST_F(NotifyTest, AnotherUserIsRefused) {
    NotifyListenerOptions options;
    options.allowed_uid = static_cast<long>(::getuid()) + 1; // as if we were someone else
    Receiver window("Porla 8.0", options);
    ASSERT_NE(window.listener, nullptr);
    EXPECT_EQ(notify_main_window(), kNotifyRefused);
    EXPECT_EQ(window.redraws.load(), 0);
}

TEST_F(NotifyTest, LastMatchingWindowWins) {
    EXPECT_EQ(notify_main_window(), kNotifyNoWindow);
    Receiver first("Porla 8.0 - first");
    Receiver other("Text editor");
    Receiver last("PORLA 8.0 - last");
    EXPECT_EQ(notify_main_window(), kNotifySent);
    EXPECT_EQ(last.redraws.load(), 1);
    EXPECT_EQ(first.redraws.load(), 0);
    EXPECT_EQ(other.redraws.load(), 0);
    // The last window changes its title away from porla8's: the first one is found.
    set_notify_window_title(last.listener, "Something else");
    EXPECT_EQ(notify_main_window(), kNotifySent);
    EXPECT_EQ(first.redraws.load(), 1);
    set_notify_window_title(first.listener, "Neither");
    EXPECT_EQ(notify_main_window(), kNotifyNoWindow);
}

TEST_F(NotifyTest, WindowsThatWentAwayAreSkipped) {
    Receiver alive("Porla 8.0 - alive");
    { Receiver closed("Porla 8.0 - closed"); }
    EXPECT_EQ(notify_main_window(), kNotifySent);
    EXPECT_EQ(alive.redraws.load(), 1);
}

TEST_F(NotifyTest, MainWindowListenerFollowsItsTitle) {
    ASSERT_TRUE(start_main_window_notify("Untitled", [] {}));
    EXPECT_EQ(notify_main_window(), kNotifyNoWindow);
    set_main_window_title("Porla 8.0 - sky.mar");
    EXPECT_EQ(notify_main_window(), kNotifySent);
    stop_main_window_notify();
    EXPECT_EQ(notify_main_window(), kNotifyNoWindow);
}

TEST_F(NotifyTest, FolderOpenToOthersIsClosedAndAForeignOneRefused) {
    const auto folder = runtime / "porla8";
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(notify_folder(), folder);
    EXPECT_EQ(mode_of(folder), 0700u);
    if (::getuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(notify_folder(), std::filesystem::path());
    EXPECT_EQ(open_notify_listener("Porla 8.0", [] {}), nullptr);
    EXPECT_EQ(notify_main_window(), kNotifyFailed);
}
