// One porla8 per working folder: a second start says so, hands its command line to the first
// and writes nothing; and the close that SIGTERM starts ends the program even where it cannot
// save and would have asked the user about it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/single_instance.h"
#include "app/tests/event_pump.h"
#include "app/tests/shell_fixture.h"
#include "platform/folder_lock.h"
#include "platform/notify.h"
#include "platform/testing/closed_folder.h"

extern char** environ;

namespace {

using SingleInstanceTest = ShellFolderTest;

// Every name in the folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, long long>> folder_state(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::uintmax_t, long long>> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        out[e.path().string()] = {std::uintmax_t(st.st_size), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return out;
}

// (Short test names: the socket's path under the test's folder has a short limit.)
TEST_F(SingleInstanceTest, ASecondStartSaysSoAndHandsOver) {
    ASSERT_TRUE(claim_working_folder(""));
    std::mutex lock;
    std::vector<std::string> handed;
    ASSERT_TRUE(start_main_window_notify("Porla 8.0 first", {}, [&](const std::string& text) {
        std::lock_guard hold(lock);
        handed.push_back(text);
    }));
    announce_working_folder_listener();
    const auto before = folder_state(folder);

    // The second start is another process: the lock binds across processes.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        release_folder_lock(); // a fresh process holds no descriptor of the lock file
        set_message_box_handler([&](const std::string& text, const std::string&, int) {
            (void)!::write(report[1], text.data(), text.size());
            return int(ANSWER_OK);
        });
        const bool claimed = claim_working_folder("-t 2000 1 1");
        ::_exit(claimed ? 1 : 0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second start took the folder";
    EXPECT_NE(said.find("porla8 is already running on this working folder"), std::string::npos) << said;
    EXPECT_TRUE(wait_for([&] {
        std::lock_guard hold(lock);
        return !handed.empty();
    }));
    {
        std::lock_guard hold(lock);
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0], "-t 2000 1 1");
    }
    // Nothing the first holds was touched (the second may have copied its texts table).
    const auto after = folder_state(folder);
    for (const auto& [name, state] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_EQ(after.at(name), state) << name;
    }

    stop_main_window_notify();
    release_folder_lock();
}

// The real program: a working folder that cannot be written when SIGTERM comes, so that the
// close's saving fails and would raise its message box. It ends all the same.
TEST_F(SingleInstanceTest, SigtermEndsWhenTheCloseCannotSave) {
    const std::filesystem::path home = folder / "home";
    std::filesystem::create_directories(home);
    const std::string program = std::string(PORLA_BINARY_DIR) + "/bin/porla8";
    std::vector<std::string> env_texts = {"PORLA8_HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + (folder / "run").string(),
                                          std::string("PORLA8_DATA=") + PORLA_DATA_DIR};
    for (char** e = environ; *e; ++e) {
        const std::string item = *e;
        const std::string key = item.substr(0, item.find('='));
        if (key != "PORLA8_HOME" && key != "QT_QPA_PLATFORM" && key != "XDG_RUNTIME_DIR" && key != "PORLA8_DATA")
            env_texts.push_back(item);
    }
    std::vector<char*> env;
    for (std::string& s : env_texts) env.push_back(s.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()), 0);
    // Up once its window listens (the lock file then names the socket).
    auto ended = [&pid](int& status) { return ::waitpid(pid, &status, WNOHANG) == pid; };
    int status = 0;
    bool up = false;
    for (int i = 0; i < 1200 && !up; ++i) {
        up = !folder_lock_listener(home).empty();
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!up) ::kill(pid, SIGKILL);
    ASSERT_TRUE(up) << "porla8 did not start";
    bool gone = false;
    {
        const ClosedFolder closed(home);
        if (!closed.usable()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            GTEST_SKIP() << "no folder can be closed here";
        }
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 1200 && !gone; ++i) {
            gone = ended(status);
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!gone) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(gone) << "porla8 was still running a minute after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status)) << status;
}

} // namespace
