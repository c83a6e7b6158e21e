// The real program as a user runs it: a build folder copied and the original moved away
// still starts on the working folder the original used, and the signals that end a session
// (the terminal closed, Ctrl+C, a TERM) save it, also while a start-up message waits.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/folder_lock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One run of a porla8 program on a working folder, offscreen, with the data tree it finds
// itself (no PORLA8_DATA) unless `data` is given.
class ProgramRun {
  public:
    ProgramRun(const fs::path& program, const fs::path& home, const fs::path& runtime, const std::string& data = "") {
        std::vector<std::string> texts = {"PORLA8_HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + runtime.string()};
        if (!data.empty()) texts.push_back("PORLA8_DATA=" + data);
        for (char** e = environ; *e; ++e) {
            const std::string item = *e;
            const std::string key = item.substr(0, item.find('='));
            if (key != "PORLA8_HOME" && key != "QT_QPA_PLATFORM" && key != "XDG_RUNTIME_DIR" && key != "PORLA8_DATA")
                texts.push_back(item);
        }
        std::vector<char*> env;
        for (std::string& s : texts) env.push_back(s.data());
        env.push_back(nullptr);
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        started_ = ::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, env.data()) == 0;
    }
    ~ProgramRun() {
        if (started_ && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Waits (up to two minutes) for `ready` while the program runs; false when it ended first.
    template <class Ready>
    bool wait_for(Ready ready) {
        for (int i = 0; i < 2400 && started_; ++i) {
            if (ready()) return true;
            if (ended()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Sends the signal and waits (up to a minute) for the end; the exit status, -1 when it
    // did not end or ended by a signal.
    int end_with(int signal_number) {
        if (!started_) return -1;
        ::kill(pid_, signal_number);
        for (int i = 0; i < 1200 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!ended_) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    bool ended() {
        if (!ended_ && started_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }

  private:
    pid_t pid_ = 0;
    int status_ = 0;
    bool started_ = false, ended_ = false;
};

class ProgramRunTest : public ::testing::Test {
  protected:
    fs::path folder;
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("porla_run_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // The window is up once the lock file names its socket.
    static bool window_up(const fs::path& home) { return !folder_lock_listener(home).empty(); }
};

// A build folder as a user copies it: the program and its data tree (hard links: the tree is
// only read).
void copy_build(const fs::path& to) {
    fs::create_directories(to / "bin");
    fs::create_directories(to / "share");
    fs::copy_file(fs::path(PORLA_BINARY_DIR) / "bin/porla8", to / "bin/porla8");
    std::error_code ec;
    fs::copy(PORLA_DATA_DIR, to / "share/porla8", fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
    if (ec) fs::copy(PORLA_DATA_DIR, to / "share/porla8", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TEST_F(ProgramRunTest, ACopiedBuildStartsOnTheWorkingFolderOfTheOriginalMovedAway) {
    const fs::path home = folder / "home";
    copy_build(folder / "first");
    {
        ProgramRun first(folder / "first/bin/porla8", home, folder / "run");
        ASSERT_TRUE(first.wait_for([&] { return window_up(home); })) << "the first build did not start";
        ASSERT_EQ(first.end_with(SIGTERM), 0);
    }
    const std::string settings = read_text(home / "startup.mar");
    ASSERT_NE(settings.find("\n18 drive    "), std::string::npos) << settings;
    EXPECT_EQ(settings.find((folder / "first").string()), std::string::npos) << settings;

    // The copy, with the original moved where no start looks. (The lock file still names
    // the first run's socket: it goes, so that the copy's own tells when it is up.)
    copy_build(folder / "copy");
    fs::rename(folder / "first", folder / "moved_away");
    fs::remove(home / "porla8.lock");
    ProgramRun copy(folder / "copy/bin/porla8", home, folder / "run");
    ASSERT_TRUE(copy.wait_for([&] { return window_up(home); })) << "the copied build did not start";
    EXPECT_EQ(copy.end_with(SIGTERM), 0);
    EXPECT_EQ(read_text(home / "startup.mar").find(folder.string()), std::string::npos);
}

// Each signal that ends a session saves it: once the window is up, and while a message of the
// start-up waits for an answer (here the box that refuses a window-state file that is a FIFO;
// the debug log says when it is shown). The settings file is the shipped one until the
// session's end writes it anew.
TEST_F(ProgramRunTest, HangupInterruptAndTermSaveTheSessionAtAnyTime) {
    const fs::path shipped = fs::path(PORLA_DATA_DIR) / "startup.mar";
    struct Case {
        const char* name;
        int signal_number;
        bool during_startup_box;
    } cases[] = {
        {"HUP with the window up", SIGHUP, false},   {"INT with the window up", SIGINT, false},
        {"TERM with the window up", SIGTERM, false}, {"HUP at a start-up box", SIGHUP, true},
        {"INT at a start-up box", SIGINT, true},     {"TERM at a start-up box", SIGTERM, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = folder / ("home" + std::to_string(n++));
        fs::create_directories(home);
        fs::copy_file(shipped, home / "startup.mar");
        const std::string before = read_text(home / "startup.mar");
        if (c.during_startup_box) {
            ASSERT_EQ(::mkfifo((home / "maximum.dat").c_str(), 0600), 0);
            std::ofstream(home / "porla.dat") << "DEBUG_FILENAME=debug.txt\n";
        }
        ProgramRun run(fs::path(PORLA_BINARY_DIR) / "bin/porla8", home, folder / "run", PORLA_DATA_DIR);
        if (c.during_startup_box)
            ASSERT_TRUE(run.wait_for([&] { return read_text(home / "debug.txt").find("maximum.dat") != std::string::npos; }))
                << "no start-up box";
        else
            ASSERT_TRUE(run.wait_for([&] { return window_up(home); })) << "porla8 did not start";
        EXPECT_EQ(run.end_with(c.signal_number), 0);
        const std::string after = read_text(home / "startup.mar");
        EXPECT_NE(after, before) << "the session was not saved";
        EXPECT_EQ(after.rfind("998 created ", 0), 0u) << after;
    }
}

} // namespace
